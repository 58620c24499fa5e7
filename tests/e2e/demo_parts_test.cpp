/* The demo host's own parts that a person's input reaches first: the key-script reader, the
 * command line, the host's message texts, the record view that decodes what the exports
 * return, and the store its first run makes. The end-to-end scripts beside this file drive the
 * whole program. */
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo/demo_options.h"
#include "demo/demo_texts.h"
#include "demo/display_order.h"
#include "demo/host_records.h"
#include "demo/key_script.h"
#include "demo/main_menu.h"
#include "demo/record_view.h"
#include "demo/store_setup.h"
#include "host/keys.h"
#include "platform/codepage/codepage.h"
#include "platform/screen/headless.h"
#include "platform/store/store.h"
#include "tests/common/temp_dir.h"

namespace {

// One accepted script. The keys are compared as a whole vector, so count and order both matter; an
// empty vector means that the script is accepted and types nothing.
struct ScriptRow {
    const char *script;        /* the script text */
    std::vector<int32_t> keys; /* what it must give */
};

// Between them the rows fix the script grammar: key names ignore case, "*n" repeats a token, '#'
// starts a comment only outside quotes, and a backslash in a text escapes a quote or a backslash.
// In text:"x*2"*2 the inner *2 is typed as it stands and the outer one repeats the whole text,
// which gives six keys.
const ScriptRow good_scripts[] = {
    {"", {}},
    {"  # only a comment\n\n", {}},
    {"Enter Esc Tab ShiftTab F10", {KEY_ENTER, KEY_ESCAPE, KEY_TAB, KEY_SHIFT_TAB, KEY_F10}},
    {"pgdn PGUP Home end", {KEY_PGDN, KEY_PGUP, KEY_HOME, KEY_END}},
    {"Down*3 Up", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP}},
    {"text:\"aB 1\"", {'a', 'B', ' ', '1'}},
    {"text:\"\"", {}},
    {"text:\"a\\\"b\\\\\"", {'a', '"', 'b', '\\'}},
    {"text:\"x*2\"*2", {'x', '*', '2', 'x', '*', '2'}},
    {"text:\"# not a comment\"",
     {'#', ' ', 'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't'}},
    {"0x4606 0x1b", {KEY_ENTER_ALT, 0x1B}},
    {"Tab # move on\nF10", {KEY_TAB, KEY_F10}},
    {"Enter2 Space Backspace Delete Insert",
     {KEY_ENTER_ALT, 0x20, KEY_BACKSPACE, KEY_DELETE, KEY_INSERT}},
    {"text:\"M\u00FCller Stra\u00DFe\"",
     {'M', 0x81, 'l', 'l', 'e', 'r', ' ', 'S', 't', 'r', 'a', 0xE1, 'e'}},
    {"text:\"\u2554\u00D8\"", {0xC9, 0x9D}}, /* box drawing and a letter only 850 has there */
    /* the mouse: the numbers are the tokens after the name, wherever they stand */
    {"click 7 10 Enter", {headless_mouse(HEADLESS_MOUSE_CLICK, 7, 10), KEY_ENTER}},
    {"Double-Click 24\n79 # the last cell", {headless_mouse(HEADLESS_MOUSE_DOUBLE_CLICK, 24, 79)}},
    {"click*2 0 0",
     {headless_mouse(HEADLESS_MOUSE_CLICK, 0, 0), headless_mouse(HEADLESS_MOUSE_CLICK, 0, 0)}},
    {"wheel-up wheel-down*2",
     {headless_mouse(HEADLESS_MOUSE_WHEEL_UP, 0, 0),
      headless_mouse(HEADLESS_MOUSE_WHEEL_DOWN, 0, 0),
      headless_mouse(HEADLESS_MOUSE_WHEEL_DOWN, 0, 0)}},
};

/* The code page a test reads texts in. */
CodePage page_of(int32_t number)
{
    // EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so cannot stand
    // in a function that returns one. After a failed load the caller still gets a page, but the
    // test is already marked as failed.
    CodePage page;
    std::string why;
    EXPECT_TRUE(codepage_load(number, &page, &why)) << why;
    return page;
}

// Code page 850 is loaded once for all rows, since the expected bytes above 0x7F, such as 0x81 for
// 'ü', hold for that page only.
TEST(KeyScript, GivesTheKeysItNames)
{
    const CodePage cp850 = page_of(850);
    for (const ScriptRow &row : good_scripts) {
        // Both outputs are new for each row, so keys left by one script cannot pass for those of
        // the next.
        std::vector<int32_t> keys;
        std::string error;
        EXPECT_EQ(key_script_parse(row.script, cp850, &keys, &error), 0)
            << row.script << ": " << error;
        EXPECT_EQ(keys, row.keys) << "script: " << row.script;
    }
}

/* A text is typed in the host's code page: the same script gives other bytes under 1252, and a
 * character that a code page lacks is an error there only. */
TEST(KeyScript, TextsAreTypedInTheCodePage)
{
    const struct {
        int32_t codepage;
        const char *script;
        // An accepted row must therefore type at least one key, or the status check below would
        // expect a refusal.
        std::vector<int32_t> keys; /* empty: refused */
        const char *message;       /* a part of the message when refused */
    } cases[] = {
        {1252,
         "text:\"M\u00FCller Stra\u00DFe\"",
         {'M', 0xFC, 'l', 'l', 'e', 'r', ' ', 'S', 't', 'r', 'a', 0xDF, 'e'},
         ""},
        {1252, "text:\"5 \u20AC\"", {'5', ' ', 0x80}, ""},
        {858, "text:\"5 \u20AC\"", {'5', ' ', 0xD5}, ""},
        {850,
         "Tab\ntext:\"5 \u20AC\"",
         {},
         "line 2: '\u20AC' (U+20AC) is not in code page 850: text:"},
        {437, "text:\"\u00D8\"", {}, "'\u00D8' (U+00D8) is not in code page 437"},
        {850, "text:\"a\xFC\"", {}, "line 1: byte 0xFC is not UTF-8"},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> keys;
        std::string error;
        int status = key_script_parse(c.script, page_of(c.codepage), &keys, &error);
        // The expected status comes from the row itself: 1 for a refusal when no keys are listed,
        // otherwise 0.
        EXPECT_EQ(status, c.keys.empty() ? 1 : 0) << c.codepage << " " << c.script << ": " << error;
        // For a refused row this also demands that nothing was delivered: the Tab on the first
        // line of the 850 row must not come through.
        EXPECT_EQ(keys, c.keys) << c.codepage << " " << c.script;
        // An accepted row has the message "", which find() meets at position 0 of any string, so
        // this check binds the refused rows only.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave: " << error;
    }
}

// One refused script. The message is searched for as a fragment, so a row can pin the line number,
// the token or just the rule that was broken.
struct BadScriptRow {
    const char *script;  /* a script with one fault */
    const char *message; /* a part of the message it must give */
};

const BadScriptRow bad_scripts[] = {
    {"Enter Jump", "line 1: unknown key: Jump"},
    {"Enter\n\nDown*0", "line 3: a repeat count"},
    {"Down*1000", "repeat count"},
    {"Down*x", "repeat count"},
    {"text:\"open", "closing quote"},
    {"text:\"split\nline\"", "line 1: text without its closing quote"},
    {"text:abc", "text:\"...\""},
    {"0x12345", "hexadecimal"},
    {"0xZ1", "hexadecimal"},
    {"click 7", "line 1: click takes a row from 0 to 24 and a column from 0 to 79"},
    {"Tab\nclick 25 0", "line 2: click takes a row from 0 to 24"},
    {"double-click 3 80", "double-click takes a row from 0 to 24 and a column from 0 to 79"},
    {"click x 3", "click takes a row"},
    {"click -1 3", "click takes a row"},
    {"click 3 Enter", "click takes a row"},
    {"wheel-left", "unknown key: wheel-left"},
};

// A refusal has three parts that are checked together: status 1, a message that points at the
// place, and an output vector left as it was.
TEST(KeyScript, NamesTheLineAndTokenOfAFault)
{
    for (const BadScriptRow &row : bad_scripts) {
        // The 7 is a mark that no script here types. In "Enter Jump" the first token is good, so a
        // parser that stored keys as it went would have changed the vector before it met the
        // second.
        std::vector<int32_t> keys = {7};
        std::string error;
        EXPECT_EQ(key_script_parse(row.script, page_of(850), &keys, &error), 1) << row.script;
        EXPECT_NE(error.find(row.message), std::string::npos) << row.script << " gave: " << error;
        EXPECT_EQ(keys, std::vector<int32_t>{7}) << "keys changed by a bad script: " << row.script;
    }
}

/* Parses an argument list given as one string split at blanks. */
int parse(const std::string &line, DemoOptions *options, std::string *error)
{
    // The first word stands where main's argv has the program name, so that options_parse sees the
    // usual layout. An empty line gives this word alone, which is how the defaults are tested.
    std::vector<std::string> words = {"demo_host"};
    size_t start = 0;
    while (start < line.size()) {
        // Each turn takes the word from start up to the next blank, or up to the end of the line
        // when there is none left.
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        // Two blanks in a row give end == start; without this test they would add an empty
        // argument.
        if (end > start)
            words.push_back(line.substr(start, end - start));
        // Steps over the blank. After the last word this is one past the line's size, which ends
        // the loop.
        start = end + 1;
    }
    // The pointers are taken only when all the words are in place: a push_back may move the
    // strings, and pointers taken earlier would then dangle. They stay good through options_parse
    // because words lives until the return.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    return options_parse((int)argv.size(), argv.data(), options, error);
}

// The line mixes "--name value" with "--name=value". It also gives negative numbers and a single
// "-" as separate words, which must be taken as values and not as further options.
TEST(Options, ReadsEveryOptionInBothSpellings)
{
    DemoOptions options;
    std::string error;
    ASSERT_EQ(parse("--store /tmp/s.db --station=0x1F --language 2 --fallback=-1 --generate 0 "
                    "--screens /s --library=/l.so --start-mode -1 --codepage=1252 --headless "
                    "lookup_areas --keys -",
                    &options, &error),
              OPTIONS_OK)
        << error;
    EXPECT_EQ(options.store, "/tmp/s.db");
    // 0x1F is 31, so the hexadecimal spelling has to be read as a number and not cut off at the
    // 'x'.
    EXPECT_EQ(options.station, 0x1Fu);
    EXPECT_EQ(options.language, 2);
    EXPECT_EQ(options.fallback, -1);
    EXPECT_EQ(options.generate, 0);
    EXPECT_EQ(options.screens, "/s");
    EXPECT_EQ(options.library, "/l.so");
    EXPECT_EQ(options.start_mode, -1);
    EXPECT_EQ(options.codepage, 1252);
    EXPECT_EQ(options.headless, "lookup_areas");
    EXPECT_EQ(options.keys, "-");
    EXPECT_TRUE(options.mouse);
    // The same object is used again, and mouse was just seen to be true, so false can only come
    // from this option.
    ASSERT_EQ(parse("--no-mouse", &options, &error), OPTIONS_OK) << error;
    EXPECT_FALSE(options.mouse);
}

// Help must parse as OPTIONS_OK with the help flag set, also when it follows another option.
TEST(Options, HelpHasAShortSpelling)
{
    for (const char *line : {"-h", "--help", "--store x.db -h"}) {
        DemoOptions options;
        std::string error;
        EXPECT_EQ(parse(line, &options, &error), OPTIONS_OK) << line << ": " << error;
        EXPECT_TRUE(options.help) << line;
    }
}

// Only fragments of the usage text are looked for, so the wording around them may change. A
// changed default, code page list or option name has to be changed here as well.
TEST(Options, TheUsageSaysWhatTheMenuNeeds)
{
    std::string usage = options_usage();
    for (const char *part :
         {"-h, --help", "hexadecimal with 0x", "at least 80x24", "TERM=dumb", "NO_COLOR",
          "--codepage N", "850 (the default", "437, 858 (850 with the euro sign) or 1252",
          "UTF-8 locale", "--no-mouse", "click ROW COL"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// With no arguments at all, what is read here are the values a plain start runs with. An empty
// headless name means that no scripted run was asked for.
TEST(Options, DefaultsServeTheMenu)
{
    DemoOptions options;
    std::string error;
    ASSERT_EQ(parse("", &options, &error), OPTIONS_OK);
    EXPECT_EQ(options.station, 1u);
    EXPECT_EQ(options.language, 1);
    EXPECT_EQ(options.fallback, 1);
    EXPECT_EQ(options.start_mode, 0);
    EXPECT_EQ(options.codepage, 850);
    EXPECT_TRUE(options.headless.empty());
}

// One refused argument line; like the scripts, it is matched by a fragment of its message.
struct BadOptionsRow {
    const char *line;    /* arguments */
    const char *message; /* a part of the message */
};

// The numeric rows go one step past a range or break the number's form: 4294967296 is 2^32, one
// more than 32 bits hold, and 32768 is one more than a signed 16-bit value holds. A leading '+', a
// bare 0x, a sign after 0x and trailing letters are refused as well. The last rows check options
// against each other, as --headless and --keys need one another.
const BadOptionsRow bad_options[] = {
    {"--verbose", "unknown option --verbose"},
    {"-x", "unknown option -x"},
    {"store.db", "unknown option store.db"},
    {"--store", "--store needs a value"},
    {"--store=", "--store needs a value"},
    {"--station 4294967296", "--station takes a workstation number from 0 to 4294967295 "
                             "(0xFFFFFFFF), decimal or hexadecimal with 0x"},
    {"--station -1", "--station takes a workstation number"},
    {"--fallback 32768",
     "--fallback takes a language number: 1 English, 2 German, or any other from -32768 to 32767"},
    {"--generate 12x", "--generate takes a count from 0 to 100000, not '12x'"},
    {"--codepage 852",
     "--codepage takes a code page: 850 (the default), 437, 858 or 1252, not '852'"},
    {"--codepage cp850",
     "--codepage takes a code page: 850 (the default), 437, 858 or 1252, not 'cp850'"},
    {"--codepage -850", "--codepage takes a code page"},
    {"--codepage", "--codepage needs a value"},
    {"--generate +5", "--generate takes a count"},
    {"--language 0x", "--language takes a language number: 1 English, 2 German, or any other from "
                      "-2147483648 to 2147483647"},
    {"--language 0x-5", "--language takes a language number"},
    {"--start-mode --1",
     "--start-mode takes 0 (open on the remembered entry) or 1 (on the first page)"},
    {"--help=yes", "--help takes no value"},
    {"--no-mouse=1", "--no-mouse takes no value"},
    {"-h=yes", "unknown option -h=yes"},
    {"-help", "unknown option -help"},
    {"--headless lookup_everything --keys k", "--headless takes one of"},
    {"--headless lookup_areas", "--headless needs --keys"},
    {"--keys k", "--keys belongs to --headless"},
};

TEST(Options, RefusesWhatCannotBeUsed)
{
    for (const BadOptionsRow &row : bad_options) {
        // New options for each row: a value kept from an earlier line could satisfy or upset the
        // checks between options.
        DemoOptions options;
        std::string error;
        EXPECT_EQ(parse(row.line, &options, &error), OPTIONS_BAD) << row.line;
        EXPECT_NE(error.find(row.message), std::string::npos) << row.line << " gave: " << error;
    }
}

// The environment belongs to the whole process, so the test keeps the two variables, changes them
// and puts them back for the tests that follow.
TEST(Options, DefaultStoreLivesInTheUsersDataFolder)
{
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    // The pointer serves later only to tell whether the variable was set. Its text is copied at
    // once, since setenv and unsetenv may invalidate what getenv returned.
    const char *xdg = getenv("XDG_DATA_HOME");
    std::string saved_xdg = xdg ? xdg : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "/data/here", 1);
    EXPECT_EQ(options_default_store(), "/data/here/lookups-demo/demo.db");
    // A relative XDG_DATA_HOME must count as if it were not set, so the path falls back to
    // .local/share under HOME, the same answer as after the unsetenv below.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(options_default_store(), "/home/someone/.local/share/lookups-demo/demo.db");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(options_default_store(), "/home/someone/.local/share/lookups-demo/demo.db");
    setenv("HOME", saved_home.c_str(), 1);
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (xdg)
        setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
}

// One question to the host's message table, with the language pair that decides which set of texts
// answers.
struct MessageRow {
    int32_t language; /* the user's */
    int32_t fallback; /* the host's fallback */
    int32_t index;    /* message number - 1 */
    const char *text; /* what the host answers */
};

// The index is one less than the message number, so index 0 without a text of its own gives
// "Message 1" and index 41 gives "Meldung 42". These numbered answers also follow the language.
const MessageRow messages[] = {
    {1, 1, 5, "Cannot store the record"},
    {1, 1, 7, "Code must not be blank"},
    {1, 1, 8, "Code already exists"},
    {2, 1, 5, "Datensatz kann nicht gespeichert werden"},
    {2, 1, 7, "Code darf nicht leer sein"},
    {2, 1, 8, "Code existiert bereits"},
    {7, 2, 7, "Code darf nicht leer sein"}, /* no texts of its own: the fallback's */
    {7, 9, 8, "Code already exists"},       /* neither has texts: English */
    {1, 1, 0, "Message 1"},
    {2, 1, 41, "Meldung 42"},
};

TEST(MessageTexts, AnswerInTheUsersLanguageAndFitTheLine)
{
    for (const MessageRow &row : messages) {
        // At 32 bytes this is shorter than some of the answers: the German "cannot store" text has
        // 39 characters. Such a text must therefore come back through the returned pointer and not
        // by way of this buffer.
        char scratch[32];
        EXPECT_STREQ(
            host_message_text(row.language, row.fallback, row.index, scratch, sizeof scratch),
            row.text)
            << "language " << row.language << " fallback " << row.fallback << " index "
            << row.index;
        // Checks the table's own expected texts, which the check above has just matched with the
        // host's, against a line of 40 characters.
        EXPECT_LE(strlen(row.text), 40u) << row.text;
    }
}

TEST(MessageTexts, TheHostFunctionNeverWritesPastItsCapacity)
{
    DemoHost host;
    // The message function takes no host argument, so it has to find the language chosen here in
    // state that outlives this call. That is also why tests further down choose English before
    // they compare texts.
    host_records_init(&host, 2, 1);
    MessageTextFn message_text = host_context_message_text(&host.context);
    ASSERT_EQ(message_text, demo_message_text);
    // The capacity counts the closing null: 5 leaves room for "Date", 1 gives an empty string, and
    // 41 holds all 39 characters of the text.
    for (int32_t capacity : {0, 1, 5, 41}) {
        char buffer[64];
        // Fills the buffer with a character that the text does not contain, so any byte written
        // beyond the capacity shows.
        memset(buffer, '@', sizeof buffer);
        message_text(5, buffer, capacity);
        std::string whole = "Datensatz kann nicht gespeichert werden";
        // With no capacity not even the null may be written. The checks below must then be left
        // out, because the buffer holds no terminated string.
        if (capacity == 0) {
            EXPECT_EQ(buffer[0], '@');
            continue;
        }
        EXPECT_EQ(std::string(buffer), whole.substr(0, (size_t)capacity - 1)) << capacity;
        EXPECT_EQ(buffer[capacity], '@') << "wrote past capacity " << capacity;
    }
}

TEST(HostRecords, TheContextCarriesWhatTheExportsRead)
{
    DemoHost host;
    host_records_init(&host, 2, -1);
    const DisplaySettings *settings = host_context_settings(&host.context);
    // The address is compared, not just the content: the context must lead to the host's own
    // settings record.
    ASSERT_EQ(settings, &host.settings);
    EXPECT_NE(settings->error_sound, 0);
    EXPECT_EQ(settings->error_tone, DEMO_ERROR_TONE);
    EXPECT_EQ(settings->colour_a, DEMO_COLOUR_A);
    EXPECT_EQ(settings->colour_border, DEMO_COLOUR_BORDER);
    EXPECT_EQ(settings->colour_c, DEMO_COLOUR_C);
    EXPECT_EQ(settings->colour_d, DEMO_COLOUR_D);
    const unsigned char *raw = (const unsigned char *)settings;
    // The -1 passed to host_records_init must arrive here as two bytes of 0xFF, its 16-bit two's
    // complement form. The bytes are read one at a time because the offset is odd.
    EXPECT_EQ(raw[97], 0xFF);
    EXPECT_EQ(raw[98], 0xFF);
    EXPECT_EQ(host_context_user_language(&host.context), 2);
    // The id is a field of eight characters filled up with a blank, so it is read by its length
    // and not up to a null.
    EXPECT_EQ(std::string(host_context_report_source_id(&host.context), 8), "DEMOSRC ");
    // Straight after the setup no screen is active, and the context must say so with a null
    // pointer.
    EXPECT_EQ(host_context_active_screen(&host.context), nullptr);
}

TEST(RecordView, ShowsEveryLocationFieldAsStored)
{
    demo_texts_use(DEMO_ENGLISH); /* other tests set the host up in German */
    // The layout that the bytes below fill in: code in 0 to 7, flags in 8 and 9, name in 10 to 39.
    unsigned char record[40];
    memcpy(record, "L12     ", 8);
    // The flags are stored low byte first: 0x03 then 0x80 reads as 0x8003.
    record[8] = 0x03;
    record[9] = 0x80;
    memset(record + 10, ' ', 30);
    // Copied over the blanks without a closing null. The tab has no printable form and must show
    // as '.', which keeps the columns of the view in line.
    memcpy(record + 10, "Quay\tSide", 9);
    std::vector<std::string> lines;
    record_view_lines(&location_record_view, record, 76, &lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  Code          code        [L12     ]");
    EXPECT_EQ(lines[1], "  Flags         flags       0x8003 (active)");
    EXPECT_EQ(lines[2], "  Name          name        [Quay.Side                     ]");
    // The key keeps its trailing blanks, since it is the stored field of eight bytes and not the
    // trimmed text.
    EXPECT_EQ(record_view_key(&location_record_view, record), "L12     ");
}

TEST(RecordView, ShowsTheDoctorRecordsFixedBytes)
{
    demo_texts_use(DEMO_ENGLISH); /* other tests set the host up in German */
    // The whole record is blank first, then the parts that are not text are set: flags at 8, ten
    // zero bytes at 322 and the marker at 332. The last field starts at 353 and its 20 characters
    // end exactly at 373.
    unsigned char record[373];
    memset(record, ' ', sizeof record);
    memcpy(record, "D1      ", 8);
    record[8] = 0;
    record[9] = 0;
    memset(record + 322, 0, 10);
    record[332] = 1;
    memcpy(record + 353, "last field end here!", 20);
    std::vector<std::string> lines;
    record_view_lines(&doctor_record_view, record, 100, &lines); /* wide enough for one line each */
    // At width 100 each field takes one line, so an index into lines is also the field's index in
    // the table. At a smaller width the lines after a wrapped value would shift.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[1], "  Flags         flags       0x0000 (inactive)");
    EXPECT_EQ(lines[13], "  Reserved      reserved    (all zero)");
    EXPECT_EQ(lines[14], "  Marker        marker      0x01");
    EXPECT_EQ(lines[15], "  Unused        blank_20    [" + std::string(20, ' ') + "]");
    EXPECT_EQ(lines[16], "  Telephone     detail_12   [last field end here!]");
}

TEST(RecordView, ShowsUninterpretedBytesReadably)
{
    demo_texts_use(DEMO_ENGLISH); /* other tests set the host up in German */
    // The record divides into 4 bytes of host data, a name of 20, and 60 more bytes of host data
    // from offset 24.
    unsigned char record[84];
    memset(record, 0, sizeof record);
    const unsigned char number[4] = {0x2A, 0x00, 0x01, 0x80};
    memcpy(record, number, 4);
    memcpy(record + 4, "North Ward          ", 20);
    // Seven bytes: the six letters and a byte of value 1. With the 53 zero bytes after them they
    // make up the 60 of the field, hence one dot and then 53 more in the expected line.
    memcpy(record + 24, "Region\001", 7);
    std::vector<std::string> lines;
    record_view_lines(&area_record_view, record, 76, &lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  Host data     host_0      hex 2A 00 01 80");
    EXPECT_EQ(lines[1], "  Area          name        [North Ward          ]");
    /* 28 columns of names and 62 of value do not fit 76: the value goes below. */
    EXPECT_EQ(lines[2], "  Host data     host_24");
    EXPECT_EQ(lines[3], "    [Region." + std::string(53, '.') + "]");
    // The same four-byte field now holds printable characters only and must show as text instead
    // of hexadecimal.
    memcpy(record, "AB12", 4);
    // Emptied so that lines[0] can only be the result of the second call.
    lines.clear();
    record_view_lines(&area_record_view, record, 76, &lines);
    EXPECT_EQ(lines[0], "  Host data     host_0      [AB12]");
}

// Walks each table in order and demands that every field starts where the one before it ended. A
// gap, an overlap or a wrong order shows at the first field it touches. For the location record
// the ends run 8, 10, 40, and 40 must be the record's size.
TEST(RecordView, EveryTableCoversItsRecordExactly)
{
    for (const RecordView *view :
         {&area_record_view, &doctor_entry_view, &doctor_record_view, &location_record_view}) {
        int next = 0;
        for (int i = 0; i < view->field_count; ++i) {
            EXPECT_EQ(view->fields[i].offset, next) << view->name << " " << view->fields[i].name;
            next = view->fields[i].offset + view->fields[i].width;
        }
        EXPECT_EQ(next, view->size) << view->name;
    }
}

/* The labels of a shipped screen file, by field number: the text of the label on the row of each
 * field, "" for a field without one (the buttons), in UTF-8 (from the code page that the file's
 * "codepage" line names). Read here from the file itself. */
std::vector<std::string> form_labels(const std::string &path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    // Labels are kept by row and joined with the fields only after the whole file is read, so a
    // label may stand before or after its field.
    std::map<int, std::string> label_of_row;
    std::vector<int> field_rows;
    CodePage page;
    // Until the file names its code page, its text is read as ASCII.
    codepage_ascii(&page);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string directive;
        int row = -1;
        // The second word is the row for a label or a field, but the page number on a "codepage"
        // line, which is why row is handed to codepage_load below.
        words >> directive >> row;
        if (directive == "codepage") {
            std::string why;
            EXPECT_TRUE(codepage_load(row, &page, &why)) << path << ": " << why;
        } else if (directive == "label") {
            // The first and the last quote of the line bound the text, so a quote inside a label
            // stays part of it.
            size_t open = line.find('"'), close = line.rfind('"');
            std::string label;
            // Each byte is one character of the file's code page. It is turned into UTF-8 because
            // the labels in the view tables, which the result is compared with, are in UTF-8.
            for (char c : line.substr(open + 1, close - open - 1))
                codepage_append_utf8(&label, codepage_char(page, static_cast<unsigned char>(c)));
            label_of_row[row] = label;
        } else if (directive == "field") {
            // Fields are numbered by the order they have in the file, so the position in this
            // vector is the field number that form_field refers to.
            field_rows.push_back(row);
        }
    }
    std::vector<std::string> labels;
    for (int row : field_rows)
        labels.push_back(label_of_row.count(row) ? label_of_row[row] : "");
    return labels;
}

// Ties the view tables to the shipped forms in both directions: a record field that names a form
// field must carry its label, and a labelled form field must be shown by some record field. A
// label changed in one place only fails here, in the language concerned.
TEST(RecordView, FieldsTakeTheFormsOwnLabels)
{
    for (const RecordView *view :
         {&doctor_entry_view, &doctor_record_view, &location_record_view}) {
        ASSERT_NE(view->form, nullptr) << view->name;
        for (int language = 0; language < DEMO_LANGUAGES; ++language) {
            // Languages count from 0 in the tables and from 1 in the file names, so language 0
            // reads the file that ends in ".L01".
            std::string path = std::string(SCREENS_DIR) + "/USER/" + view->form + ".L0" +
                               std::to_string(language + 1);
            std::vector<std::string> labels = form_labels(path);
            ASSERT_FALSE(labels.empty()) << path;
            // Marks the form fields that some record field refers to, for the check in the other
            // direction.
            std::vector<bool> shown(labels.size(), false);
            for (int i = 0; i < view->field_count; ++i) {
                const FieldView &field = view->fields[i];
                // A negative number means that the record field has no counterpart on the form.
                if (field.form_field < 0)
                    continue;
                // Stops the test here, since the number is used as an index in the next lines.
                ASSERT_LT(field.form_field, (int)labels.size()) << view->name << " " << field.name;
                EXPECT_EQ(field.labels[language], labels[(size_t)field.form_field])
                    << view->name << " " << field.name << " in " << path;
                shown[(size_t)field.form_field] = true;
            }
            if (view == &doctor_entry_view)
                continue; /* a list entry has the names only */
            // Fields with an empty label, such as the buttons, may stay unshown.
            for (size_t f = 0; f < labels.size(); ++f)
                EXPECT_TRUE(labels[f].empty() || shown[f])
                    << view->name << " shows nothing for form field " << f << " (" << labels[f]
                    << ")";
        }
    }
}

// The names take 28 columns and an address of 60 characters in brackets takes 62. Together that is
// exactly 90, so the value stays on the line at width 90 and moves below at 76.
TEST(RecordView, AValueTooWideForItsLineGoesBelowItsNames)
{
    unsigned char record[373];
    memset(record, ' ', sizeof record);
    memcpy(record + 150, "1 Quay Street", 13);
    demo_texts_use(DEMO_GERMAN);
    std::vector<std::string> narrow, wide;
    record_view_lines(&doctor_record_view, record, 76, &narrow);
    record_view_lines(&doctor_record_view, record, 90, &wide);
    // Both results are plain strings by now, so English can be put back before they are checked.
    demo_texts_use(DEMO_ENGLISH);
    std::string value = "[1 Quay Street" + std::string(47, ' ') + "]";
    /* the German label in the code page: 'ß' is 0xE1 in 850 */
    EXPECT_EQ(wide[8], "  Stra\xE1"
                       "e        detail_7    " +
                           value);
    EXPECT_EQ(narrow[8], "  Stra\xE1"
                         "e        detail_7");
    EXPECT_EQ(narrow[9], "    " + value);
    for (const std::string &line : narrow)
        EXPECT_LE(line.size(), 76u) << line;
    EXPECT_EQ(narrow.size(), wide.size() + 2) << "both addresses take two lines at 76";
}

/* The conversions of a printf format, in order ("%lu", "%s", ...). */
std::vector<std::string> conversions(const char *format)
{
    // Collects each conversion from its '%' to its letter, with any flags, width and length
    // between them, so "%lu" and "%u" differ. "%%" is kept as an entry of its own.
    std::vector<std::string> found;
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        const char *end = p + 1;
        while (*end != '\0' && strchr("diouxXscp%", *end) == nullptr)
            ++end;
        // The end character is included unless it is the closing null, so a lone '%' at the end of
        // a format gives just "%".
        found.emplace_back(p, (size_t)(end - p + (*end != '\0')));
        // The loop adds one to p afterwards. Stepping back when the null was reached makes p land
        // on that null, not behind it.
        p = *end != '\0' ? end : end - 1;
    }
    return found;
}

// One call passes the same arguments whichever language is chosen, so both formats must ask for
// the same types in the same order. A "%s" where the other language has "%lu" would make printf
// read a number as an address.
TEST(DemoTexts, BothLanguagesTakeTheSameValues)
{
    for (int text = 0; text < TEXT_COUNT; ++text) {
        demo_texts_use(DEMO_ENGLISH);
        // Copied into a string before the language changes, so the comparison does not depend on
        // what demo_text returns after the switch.
        std::string english = demo_text((DemoText)text);
        demo_texts_use(DEMO_GERMAN);
        std::string german = demo_text((DemoText)text);
        EXPECT_FALSE(english.empty()) << text;
        EXPECT_FALSE(german.empty()) << text;
        EXPECT_EQ(conversions(english.c_str()), conversions(german.c_str()))
            << english << " / " << german;
    }
    demo_texts_use(DEMO_ENGLISH);
}

/* The menu is 26 columns wide, so that the forms' windows cover it; the start mode and the list
 * order show their values in 12 after a label of at most 10. */
TEST(DemoTexts, TheMenusTextsFitIt)
{
    const DemoText items[] = {TEXT_MENU_LOCATIONS,    TEXT_MENU_DOCTORS,    TEXT_MENU_AREAS,
                              TEXT_MENU_NEW_LOCATION, TEXT_MENU_NEW_DOCTOR, TEXT_MENU_QUIT};
    const DemoText labels_with_values[] = {TEXT_MENU_START_MODE, TEXT_MENU_ORDER};
    const DemoText values[] = {TEXT_MODE_REMEMBERED, TEXT_MODE_FIRST_PAGE, TEXT_ORDER_CODE,
                               TEXT_ORDER_NAME,      TEXT_ORDER_MIXED,     TEXT_ORDER_UNKNOWN};
    for (DemoLanguage language : {DEMO_ENGLISH, DEMO_GERMAN}) {
        demo_texts_use(language);
        // The lead " 1 " takes 3 of the 26 columns and leaves 23 for the item's text.
        for (DemoText item : items)
            EXPECT_LE(strlen(demo_text(item)) + 3, 26u) << demo_text(item); /* " 1 " before it */
        // Three columns of lead, the label, one blank and a value of 12 leave the label 26 - 16 =
        // 10.
        for (DemoText label : labels_with_values)
            EXPECT_LE(strlen(demo_text(label)) + 3 + 1 + 12, 26u) << demo_text(label);
        for (DemoText value : values)
            EXPECT_LE(strlen(demo_text(value)), 12u) << demo_text(value);
        EXPECT_LE(strlen(demo_text(TEXT_MENU_PROMPT)), 26u) << demo_text(TEXT_MENU_PROMPT);
        EXPECT_LE(strlen(demo_text(TEXT_MENU_MOVE)) + 1, 26u) << demo_text(TEXT_MENU_MOVE);
    }
    demo_texts_use(DEMO_ENGLISH);
}

/* The German texts are written with their umlauts and ß and come in the host's code page: every
 * code page the demo takes has every character of them, and the same text gives each code
 * page's own bytes. */
TEST(DemoTexts, GermanIsSpeltInTheCodePage)
{
    std::string why;
    for (int32_t number : {437, 850, 858, 1252}) {
        CodePage page = page_of(number);
        for (int text = 0; text < TEXT_COUNT; ++text)
            for (DemoLanguage language : {DEMO_ENGLISH, DEMO_GERMAN}) {
                // The source texts are in UTF-8 and do not depend on the code page in use, so each
                // page can be tried here without switching the demo to it.
                std::string source = demo_text_source((DemoText)text, language), converted, back;
                ASSERT_TRUE(codepage_from_utf8(page, source, &converted, nullptr))
                    << number << ": " << source;
                ASSERT_TRUE(codepage_to_utf8(page, converted, &back, nullptr))
                    << number << ": " << source;
                // The way back must give the same text; a character replaced by a similar one
                // during the conversion would pass the first step and show only here.
                EXPECT_EQ(back, source);
                if (language == DEMO_ENGLISH) {
                    EXPECT_EQ(converted, source) << "English is ASCII: " << source;
                }
            }
    }
    // The letter 'ü' is 0x81 in 850 and 0xFC in 1252. The literals are split after it where a 'c'
    // follows, since that would be read as one more digit of the escape.
    const struct {
        int32_t codepage;
        const char *back, *prompt;
    } cases[] = {
        {850,
         " Zur\x81"
         "ck ",
         "Enter oder Esc: zur\x81"
         "ck zum Men\x81"},
        {1252,
         " Zur\xFC"
         "ck ",
         "Enter oder Esc: zur\xFC"
         "ck zum Men\xFC"},
    };
    demo_texts_use(DEMO_GERMAN);
    for (const auto &c : cases) {
        // The language stays German while the page changes under it, so the texts must be
        // converted again for each page.
        ASSERT_TRUE(demo_texts_use_codepage(c.codepage, &why)) << why;
        EXPECT_STREQ(demo_text(TEXT_RESULTS_BACK), c.back);
        EXPECT_STREQ(demo_text(TEXT_PROMPT_ONE_PAGE), c.prompt);
        EXPECT_STREQ(demo_text(TEXT_REMEMBERED_FOR), c.codepage == 850
                                                         ? "Gemerkt f\x81r Arbeitsplatz %lu:"
                                                         : "Gemerkt f\xFCr Arbeitsplatz %lu:");
    }
    // 852 is not among the demo's code pages. The page in use must stay 1252, the one that the
    // last case above set.
    EXPECT_FALSE(demo_texts_use_codepage(852, &why));
    EXPECT_EQ(demo_codepage().number, 1252) << "a refused code page changes nothing";
    // Language and code page are shared by the whole process, so both go back to what the other
    // tests expect.
    ASSERT_TRUE(demo_texts_use_codepage(850, &why)) << why;
    demo_texts_use(DEMO_ENGLISH);
}

/* A record's text shows as stored, in the code page; a byte that has no printable character
 * there shows as '.'. */
TEST(RecordView, ShowsTextInTheCodePage)
{
    demo_texts_use(DEMO_ENGLISH);
    // Eleven bytes without the closing null. 0x81, 0xE1 and 0x8D are letters in 850, while 1252
    // has a character only for 0xE1; the final 0x01 is a control byte in both.
    const unsigned char name[] = "M\x81ller \xE1\x81\x8D\x01";
    std::string why;
    ASSERT_TRUE(demo_texts_use_codepage(850, &why)) << why;
    EXPECT_EQ(record_view_text(name, 11), "[M\x81ller \xE1\x81\x8D.]");
    ASSERT_TRUE(demo_texts_use_codepage(1252, &why)) << why;
    // Three dots at the end: 0x81, 0x8D and 0x01 have no printable character in 1252. Each byte
    // still takes one column, so the width is the same as under 850.
    EXPECT_EQ(record_view_text(name, 11), "[M.ller \xE1..."
                                          "]");
    // On the way to UTF-8 a byte without a character becomes '?', not the '.' of the record view.
    EXPECT_EQ(demo_text_to_utf8("M\xFCller \x81"), "M\u00FCller ?");
    ASSERT_TRUE(demo_texts_use_codepage(850, &why)) << why;
    EXPECT_EQ(demo_text_to_utf8("M\x81ller \xE1"), "M\u00FCller \u00DF");
}

TEST(DemoTexts, FollowTheLanguageAsTheFormsDo)
{
    // The user's language decides if it has texts, then the fallback, and English if neither has.
    // So 5 with fallback 2 gives German, and 5 with fallback 9 gives English.
    struct {
        int32_t language, fallback;
        DemoLanguage chosen;
    } const cases[] = {
        {1, 2, DEMO_ENGLISH}, {2, 1, DEMO_GERMAN},   {5, 2, DEMO_GERMAN},
        {5, 9, DEMO_ENGLISH}, {-1, 1, DEMO_ENGLISH},
    };
    for (const auto &c : cases)
        EXPECT_EQ(demo_language_for(c.language, c.fallback), c.chosen)
            << "language " << c.language << " fallback " << c.fallback;
}

/* The order a lookup lists in for what its display-order setting holds, as the library reads it. */
TEST(DisplayOrder, SettingValuesGiveEachLookupItsOrder)
{
    // The value is read as a leading number: blanks and a sign before it are allowed and text
    // after it is ignored, so " 1", "+1" and "1x" are all 1. A missing setting gives order 1 for
    // both lookups. What is neither 0 nor 1, or no number at all, gives 0 for locations but 1 for
    // doctors, so "x" and "0" differ for doctors.
    struct {
        const char *value; /* null: no such setting */
        int32_t locations, doctors;
    } const cases[] = {
        {nullptr, 1, 1}, {"0", 0, 0},  {"1", 1, 1},  {" 1", 1, 1},
        {"+1", 1, 1},    {"1x", 1, 1}, {"-0", 0, 0}, {"2", 0, 1},
        {"-1", 0, 1},    {"x", 0, 1},  {"", 0, 1},   {"99999999999", 0, 1},
    };
    for (const auto &c : cases) {
        const char *shown = c.value ? c.value : "(missing)";
        EXPECT_EQ(display_order_of(c.value, true), c.locations) << "locations, " << shown;
        EXPECT_EQ(display_order_of(c.value, false), c.doctors) << "doctors, " << shown;
    }
}

TEST(StatusLine, ALongStorePathIsShortenedWhereItDoesNotFit)
{
    // The 71 columns of the lead below are counted in English, so the language must be set before
    // the lines are built.
    demo_texts_use(DEMO_ENGLISH);
    /* The line's lead, " Directory lookups demo | ... | CP850 | ", takes 71 columns. */
    struct {
        const char *store;
        // The path gets width - 71 columns. At 108 that is 37: the full 44 do not fit, the 35 with
        // "~" for the home folder do. At 98 it is 27: three dots leave 24, of which a third, 8,
        // comes from the front and 16 from the end. With one column, at 72, there is no room for
        // dots and only the first character stays.
        size_t width;
        const char *path_shown; /* what the line shows after the last "| " (in code page 850) */
    } const cases[] = {
        {"/home/anna/.local/share/lookups-demo/demo.db", 200,
         "/home/anna/.local/share/lookups-demo/demo.db"},
        {"/home/anna/.local/share/lookups-demo/demo.db", 108,
         "~/.local/share/lookups-demo/demo.db"},
        {"/home/anna/.local/share/lookups-demo/demo.db", 98, "~/.local...ups-demo/demo.db"},
        {"/home/annabel/x.db", 83, "/ho...l/x.db"}, /* not under /home/anna */
        {"/srv/stores/a-rather-long-name-for-a-store.db", 88, "/srv...a-store.db"},
        {"/home/anna", 72, "/"},
        {"rel/x\tz.db", 200, "rel/x?z.db"},
        {"/srv/M\u00FCller/\u20AC.db", 200,
         "/srv/M\x81ller/?.db"},              /* a UTF-8 name, one letter not in 850 */
        {"/srv/a\xFF.db", 200, "/srv/a?.db"}, /* not UTF-8 */
    };
    for (const auto &c : cases) {
        MenuSession session{nullptr, nullptr, 1, 0, 1, 1, c.store};
        std::string line = menu_status_text(session, "/home/anna", c.width);
        EXPECT_LE(line.size(), c.width) << c.store << " at " << c.width;
        // None of the paths contains "| ", so the last one in the line is where the path begins.
        EXPECT_EQ(line.substr(line.rfind("| ") + 2), c.path_shown) << c.store << " at " << c.width;
    }
}

/* Where the terminal cannot show the code page, the status line says so first, once; in 80
 * columns the notice is whole, whatever follows it is cut. */
TEST(StatusLine, ATerminalThatCannotShowTheCodePageIsToldFirst)
{
    const struct {
        DemoLanguage language;
        const char *notice;
    } cases[] = {
        {DEMO_ENGLISH,
         " Terminal cannot show all of CP850: use a UTF-8 locale | Directory lookups demo"},
        {DEMO_GERMAN,
         " Terminal zeigt CP850 nicht ganz: UTF-8-Locale nutzen | Verzeichnissuche-Demo"},
    };
    for (const auto &c : cases) {
        demo_texts_use(c.language);
        MenuSession session{nullptr, nullptr, 1, 0, 1, 1, "/srv/x.db"};
        // Set by hand, so the test needs no terminal and covers only how the line is composed.
        session.codepage_unshown = true;
        std::string line = menu_status_text(session, "/home/anna", 80);
        // The notice fills 79 columns in English and 77 in German, so the rest of the text must be
        // cut to make exactly 80.
        EXPECT_EQ(line.size(), 80u);
        EXPECT_EQ(line.compare(0, strlen(c.notice), c.notice), 0) << line;
        // The notice has its "CP850" before column 40, at 29 in English and 16 in German, so a hit
        // from there on would be a second mention.
        EXPECT_EQ(line.find("CP850", 40), std::string::npos) << "said once: " << line;
        // Without the flag the notice goes and the code page returns to its usual place before the
        // path, which 200 columns show in full.
        session.codepage_unshown = false;
        line = menu_status_text(session, "/home/anna", 200);
        EXPECT_EQ(line.find("UTF-8"), std::string::npos) << line;
        EXPECT_NE(line.find("| CP850 | /srv/x.db"), std::string::npos) << line;
    }
    demo_texts_use(DEMO_ENGLISH);
}

/* The store that the demo's first run makes is the store it opens, with what it generated:
 * also ":memory:", which no second open could find again. A second run opens the file as it
 * is. The target is shown as it was classified, without the blanks around it. */
TEST(StoreSetup, AFirstRunOpensTheStoreItMade)
{
    // Declared before the cases because their paths are built from it, and it must last until the
    // final store is closed.
    test_common::TempDir dir;
    const struct {
        std::string path, shown;
    } cases[] = {
        {":memory:", ":memory:"},
        {"  " + dir.file("sub/demo.db") + " ", dir.file("sub/demo.db")},
    };
    // Counts the location records of whichever store is open, without naming one, which is how the
    // test tells that store_prepare left the right store open.
    auto locations = [] {
        long count = 0;
        int32_t status = store_record_each(
            STORE_LOCATIONS,
            [](const unsigned char *, size_t, void *c) -> int32_t {
                // The callback captures nothing, so it can be passed as a plain function pointer;
                // the counter reaches it through the void pointer instead.
                ++*static_cast<long *>(c);
                return 0;
            },
            &count);
        // A failed walk gives -1, which cannot be mistaken for a count of records.
        return status == 0 ? count : -1;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        StoreTarget target;
        bool created = false;
        std::string error;
        ASSERT_EQ(store_prepare(c.path, 4, &target, &created, &error), 0) << error;
        EXPECT_TRUE(created);
        EXPECT_EQ(target.shown, c.shown);
        EXPECT_EQ(locations(), 4) << "the generated store is the open one";
        // Closed here so that the second run below has to open the file again by itself.
        store_close();
        // A store in memory has no file and is gone once closed, so there is no second run to
        // test.
        if (target.file.empty())
            continue;
        // Asks for 9 where the store already has 4. The count after it tells the outcomes apart: 4
        // if the store was left alone, 9 if it was made again.
        ASSERT_EQ(store_prepare(c.path, 9, &target, &created, &error), 0) << error;
        // The flag still held true from the first run, so the second call must have set it to
        // false.
        EXPECT_FALSE(created);
        EXPECT_EQ(locations(), 4) << "the store there, as it is";
        store_close();
    }
}

} // namespace
