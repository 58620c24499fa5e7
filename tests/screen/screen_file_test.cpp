/* Screen files: the four shipped files open with a registry like the forms' and give the field
 * order and widths the forms read; names resolve through the registry; every syntax error,
 * unresolved name, broken limit and hostile byte makes the open fail with "path:line: problem";
 * a FIFO, a device or a directory is refused without waiting; '\' separators work; a missing
 * screen loads as null; loaded screens outlive their file. */
#include "platform/screen/screen_codepage.h"
#include "tests/common/form_registry.h"
#include "tests/common/temp_dir.h"
#include "tests/screen/fail_allocation.h"
#include "tests/screen/screen_test_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace screen_test;

namespace {

// The screen calls its key handler as a plain function with no place for test data, so the keys go
// into this global. It has to be emptied before each run whose keys are compared, otherwise the
// keys of the run before stand in front.
std::vector<int32_t> form_keys_seen;

// Returning 0 leaves each key unconsumed, so the screen still acts on it after it is recorded. The
// tests rely on both effects: a 'Q' shows up in form_keys_seen and is also typed into the field.
uint8_t HOST_CALL form_keys(Screen *, int32_t key)
{
    form_keys_seen.push_back(key);
    return 0;
}

/* The registry the forms pass, with the given name for the form's key handler. */
std::vector<HandlerEntry> registry_for(const char *key_handler_name)
{
    // The registry holds handlers of different signatures as one function pointer type, hence the
    // cast. C++ allows a call only through the function's real type, so whoever takes the entry
    // out has to convert it back first.
    return test_common::form_registry(&string_behaviour, &menu_behaviour, key_handler_name,
                                      reinterpret_cast<ScreenHandler>(form_keys));
}

class ScreenFileTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        form_keys_seen.clear();
        // Files that name newloc_special resolve with this registry. The refusal test for an
        // unknown key handler uses newdoc_special and depends on that name being absent here,
        // which is why the shipped-file test builds a registry of its own for each case.
        registry_ = registry_for("newloc_special");
    }

    // Binary mode and the explicit size put the bytes on disk exactly as given, including CR LF,
    // NUL and other control bytes. With the default name each call overwrites the previous file,
    // so a test that needs two files at once has to pass different names.
    std::string write(const std::string &content, const std::string &name = "test.scr")
    {
        std::string path = dir_ + "/" + name;
        FILE *file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            fwrite(content.data(), 1, content.size(), file);
            fclose(file);
        }
        return path;
    }

    /* Opens the file, expecting failure; returns what was said on standard error. */
    std::string refused(const std::string &path)
    {
        ::testing::internal::CaptureStderr();
        ScreenFile *file = scr_file_open(path.c_str(), registry_.data());
        std::string said = ::testing::internal::GetCapturedStderr();
        // A non-fatal check is needed because the ASSERT macros return without a value and this
        // function returns a string. A file that opens against expectation is therefore closed
        // below before the message is handed back.
        EXPECT_EQ(file, nullptr);
        if (file != nullptr)
            scr_file_close(file);
        return said;
    }

    std::vector<HandlerEntry> registry_;
    const test_common::TempDir temp_; /* removed with the files written into it */
    // This refers into temp_, so it has to be declared after it: members are initialised in
    // declaration order, whatever order an initialiser list might suggest.
    const std::string &dir_ = temp_.path();
};

// What one shipped file must give. The number of widths also fixes where the buttons are: save has
// the index widths.size() and cancel the one after it, so 2 and 3 for the two location widths, 13
// and 14 for the thirteen doctor widths.
struct ShippedCase {
    const char *file;
    const char *screen;
    const char *key_handler;
    std::vector<int> widths; /* the data fields, in order */
    const char *save;
    const char *cancel;
};

TEST_F(ScreenFileTest, ShippedFilesGiveTheFieldsTheFormsRead)
{
    const std::vector<int> location = {8, 30};
    const std::vector<int> doctor = {8, 30, 30, 30, 10, 20, 20, 60, 60, 40, 2, 10, 20};
    const ShippedCase cases[] = {
        {"NEWLOC.L01", "newloc_screen", "newloc_special", location, "Save (F10)", "Cancel"},
        {"NEWLOC.L02", "newloc_screen", "newloc_special", location, "Speichern (F10)", "Abbrechen"},
        {"NEWDOC.L01", "NewDoctorPopup", "newdoc_special", doctor, "Save (F10)", "Cancel"},
        {"NEWDOC.L02", "NewDoctorPopup", "newdoc_special", doctor, "Speichern (F10)", "Abbrechen"},
    };
    for (const ShippedCase &c : cases) {
        SCOPED_TRACE(c.file);
        headless_reset();
        form_keys_seen.clear();
        std::vector<HandlerEntry> registry = registry_for(c.key_handler);
        std::string path = std::string(SCREENS_DIR) + "/USER/" + c.file;
        ScreenFile *file = scr_file_open(path.c_str(), registry.data());
        ASSERT_NE(file, nullptr);
        Screen *screen = scr_file_load(file, c.screen, 0);
        ASSERT_NE(screen, nullptr);
        const int data_fields = static_cast<int>(c.widths.size());
        // An untouched data field reads back as blanks over its whole width, not as an empty
        // string: field 0 of either form gives eight blanks. The length is checked on its own so
        // that a wrong width is reported as a number.
        for (int i = 0; i < data_fields; ++i) {
            EXPECT_EQ(static_cast<int>(strlen(screen_field_text(screen, i))),
                      c.widths[static_cast<size_t>(i)])
                << "field " << i;
            EXPECT_EQ(std::string(screen_field_text(screen, i)),
                      std::string(static_cast<size_t>(c.widths[static_cast<size_t>(i)]), ' '))
                << "field " << i;
        }
        std::string save = screen_field_text(screen, data_fields);
        std::string cancel = screen_field_text(screen, data_fields + 1);
        // The captions may be padded with blanks inside their template, so trailing blanks are cut
        // before comparing. For a text of blanks only, find_last_not_of gives npos, npos + 1 wraps
        // to 0 and the result is an empty string, which fails the comparison without throwing.
        EXPECT_EQ(save.substr(0, save.find_last_not_of(' ') + 1), c.save);
        EXPECT_EQ(cancel.substr(0, cancel.find_last_not_of(' ') + 1), c.cancel);
        EXPECT_STREQ(screen_field_text(screen, data_fields + 2), "") << "no field after cancel";

        /* Everything fits an 80x25 display: the box's four corners are there, and every data
         * position of every data field shows. */
        int positions = 0;
        // Each field is filled to its full width with a character the forms do not otherwise show,
        // so the number of '~' on the display must equal the sum of the widths: 8 + 30 = 38 for a
        // location, 340 for a doctor. A field that is clipped or covered by another lowers the
        // count.
        for (int i = 0; i < data_fields; ++i) {
            screen_set_field_text(
                screen,
                std::string(static_cast<size_t>(c.widths[static_cast<size_t>(i)]), '~').c_str(), i);
            positions += c.widths[static_cast<size_t>(i)];
        }
        screen_paint(screen);
        std::string text = headless_screen_text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '~'), positions);
        // This holds only as long as no label, title or prompt of a shipped form contains a '+' of
        // its own.
        EXPECT_EQ(std::count(text.begin(), text.end(), '+'), 4);

        /* Data fields are text fields, save and cancel are not; the key handler came from the
         * registry. */
        screen_goto_field(screen, data_fields - 1);
        // The first 'Q' replaces the first blank of the last data field. Tab then moves to save,
        // where the second 'Q' must change nothing. The run ends when the pushed keys run out,
        // with the cursor left on save, and the mouse check below starts from there.
        push({KEY_HOME, 'Q', KEY_TAB, 'Q'});
        screen_run(screen);
        EXPECT_EQ(screen_field_text(screen, data_fields - 1)[0], 'Q');
        EXPECT_EQ(std::string(screen_field_text(screen, data_fields)), save);
        EXPECT_EQ(form_keys_seen, (std::vector<int32_t>{KEY_HOME, 'Q', KEY_TAB, 'Q'}));

        /* The mouse works on the form: a click on Cancel, the field after the cursor's, is a Tab
         * and an Enter for the form's key handler. */
        int32_t cancel_row = -1, cancel_column = -1;
        // The row must show both captions, so the cancel word elsewhere on the form is not
        // mistaken for the button. The byte offset serves as the display column, which is right
        // only while every character before the caption takes one byte in the row's text.
        for (int32_t row = 0; row < HEADLESS_ROWS && cancel_row < 0; ++row) {
            const std::string shown = headless_row(row);
            const size_t at = shown.find(c.cancel);
            if (at != std::string::npos && shown.find(c.save) != std::string::npos) {
                cancel_row = row;
                cancel_column = static_cast<int32_t>(at);
            }
        }
        ASSERT_GE(cancel_row, 0) << "Cancel is not on the screen";
        form_keys_seen.clear();
        // Adding 1 aims at the second character of the caption, well inside the field.
        headless_push_key(headless_mouse(HEADLESS_MOUSE_CLICK, cancel_row, cancel_column + 1));
        screen_run(screen);
        EXPECT_EQ(form_keys_seen, (std::vector<int32_t>{KEY_TAB, KEY_ENTER}));
        screen_close(screen);
        scr_file_close(file);
    }
}

TEST_F(ScreenFileTest, BackslashSeparatorsAreAccepted)
{
    // Only the last two separators are backslashes; the directory in front keeps its own, so the
    // path mixes both kinds.
    std::string path = std::string(SCREENS_DIR) + "\\USER\\NEWLOC.L01";
    ScreenFile *file = scr_file_open(path.c_str(), registry_.data());
    ASSERT_NE(file, nullptr);
    // The count shows that opening registers one file and that closing gives it back, also when
    // the path had to be converted.
    EXPECT_EQ(headless_open_files(), 1);
    scr_file_close(file);
    EXPECT_EQ(headless_open_files(), 0);
}

TEST_F(ScreenFileTest, ScreensAreBuiltAsTheFileDescribesThem)
{
    // The third field is given after the second but lies a row above it, so that numbering by file
    // order and numbering by row give different results. CR LF and plain LF endings are mixed in
    // one file, and '#' after a directive starts a comment while the quotes and the backslash in
    // the title are escaped.
    std::string path = write("# two screens, CR LF line ends, tabs, comments after directives\r\n"
                             "screen first\r\n"
                             "\ttitle \"T \\\"q\\\" \\\\\"   # the title\r\n"
                             "\tprompt \"P\"\r\n"
                             "\tposition 2 3\r\n"
                             "\tsize 12 3\r\n"
                             "\tborder bd_prompt\r\n"
                             "\tlabel 0 0 \"A\"\r\n"
                             "\tfield 0 2 \"###\" my_string_funcs \"ab\"\r\n"
                             "\tlabel 1 0 \"B\"\r\n"
                             "\tfield 2 2 \"[##]\" my_gmenu_funcs\r\n"
                             "\tfield 1 2 \"#\" my_string_funcs \"z\"\r\n"
                             "end # first\r\n"
                             "\r\n"
                             "screen second\n"
                             "  label 0 0 \"only a label\"\n"
                             "end\n");
    ScreenFile *file = scr_file_open(path.c_str(), registry_.data());
    ASSERT_NE(file, nullptr);
    Screen *first = scr_file_load(file, "first", 0);
    Screen *second = scr_file_load(file, "second", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    scr_file_close(file); /* the screens stay valid */
    EXPECT_STREQ(screen_field_text(first, 0), "ab ");
    // The brackets of "[##]" are fixed characters of the template and not part of the field's
    // text, which leaves two data positions, both blank.
    EXPECT_STREQ(screen_field_text(first, 1), "  ");
    EXPECT_STREQ(screen_field_text(first, 2), "z")
        << "fields are numbered in file order, not by row";
    screen_paint(first);
    // The position 2 3 is the first interior cell, so the border starts one row up and one column
    // left, at 1,2. Width 12 plus two sides makes 14 columns, and height 3 puts the bottom border
    // on row 5. The 7-character title is centred in the 12: two dashes before it, three after.
    EXPECT_EQ(grid(1, 2, 14), "+--T \"q\" \\---+");
    EXPECT_EQ(grid(2, 2, 14), "|A ab        |");
    EXPECT_EQ(grid(3, 2, 14), "|B z         |");
    EXPECT_EQ(grid(4, 2, 14), "|  [  ]      |");
    EXPECT_EQ(grid(5, 2, 14), "+P-----------+");
    screen_close(first);
    // The second screen names no position or border, so the test places it itself and the label
    // begins right at row 10, column 0. The thirteenth cell read is the blank after its 12
    // characters.
    screen_set_position(second, 10, 0);
    screen_paint(second);
    EXPECT_EQ(grid(10, 0, 13), "only a label ");
    screen_close(second);
}

TEST_F(ScreenFileTest, MissingScreenLoadsAsNullAndTheFileStaysUsable)
{
    std::string path = write("screen here\nlabel 0 0 \"x\"\nend\n");
    ScreenFile *file = scr_file_open(path.c_str(), registry_.data());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(scr_file_load(file, "elsewhere", 0), nullptr);
    EXPECT_EQ(scr_file_load(file, "HERE", 0), nullptr) << "names are matched exactly";
    EXPECT_EQ(scr_file_load(file, nullptr, 0), nullptr);
    Screen *a = scr_file_load(file, "here", 0);
    Screen *b = scr_file_load(file, "here", 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b) << "each load builds a screen of its own";
    // The name exists and has just loaded twice, so a null here can come only from the forced
    // failure.
    headless_fail_next("scr_file_load");
    EXPECT_EQ(scr_file_load(file, "here", 0), nullptr);
    screen_close(a);
    screen_close(b);
    scr_file_close(file);
    // The closed handle is used again on purpose: a load must give null, and a second close must
    // be survived.
    EXPECT_EQ(scr_file_load(file, "here", 0), nullptr) << "a closed file loads nothing";
    scr_file_close(file);
    headless_fail_next("scr_file_open");
    EXPECT_EQ(scr_file_open(path.c_str(), registry_.data()), nullptr);
}

struct RefusedCase {
    const char *what;
    std::string content;
    int line;            /* the line the message names */
    const char *problem; /* part of the message */
};

TEST_F(ScreenFileTest, BrokenFilesAreRefusedNamingFileLineAndProblem)
{
    // Where a limit is tested, the content goes just past it: a template of 6 at column 995 would
    // need column 1001, and "#-#" has 2 data positions for a text of 3. The NUL case passes its
    // length of 29, since a string built from the literal alone would stop at the NUL.
    const RefusedCase cases[] = {
        {"unknown behaviour", "screen s\nfield 0 0 \"##\" no_such_funcs\nend\n", 2,
         "field behaviour \"no_such_funcs\" is not in the registry"},
        {"unknown key handler", "screen s\nkeys newdoc_special\nend\n", 2,
         "key handler \"newdoc_special\" is not in the registry"},
        {"unknown class", "screen s\nclass other_Class\nend\n", 2,
         "window class \"other_Class\" is not"},
        {"group marker as a name", "screen s\nborder $5\nend\n", 2,
         "border \"$5\" is not in the registry"},
        {"unknown mouse handler", "screen s\nmouse sedmou_OtherClick\nend\n", 2,
         "mouse handler \"sedmou_OtherClick\" is not in the registry"},
        {"behaviour used as mouse handler", "screen s\nmouse my_gmenu_funcs\nend\n", 2,
         "mouse handler \"my_gmenu_funcs\" names no handler"},
        {"mouse handler twice",
         "screen s\nmouse sedmou_GreedyClick\nmouse sedmou_GreedyClick\nend\n", 3,
         "\"mouse\" given twice"},
        {"mouse without a name", "screen s\nmouse\nend\n", 2, "usage: mouse NAME"},
        {"handler used as behaviour", "screen s\nfield 0 0 \"#\" bd_prompt\nend\n", 2,
         "\"bd_prompt\" names no field behaviour"},
        {"behaviour used as handler", "screen s\nkeys my_string_funcs\nend\n", 2,
         "key handler \"my_string_funcs\" names no handler"},
        {"missing end", "screen s\ntitle \"t\"\n", 1, "screen \"s\" has no \"end\""},
        {"directive outside a screen", "# c\ntitle \"t\"\n", 2, "\"title\" outside a screen"},
        {"screen inside a screen", "screen a\nscreen b\nend\n", 2, "inside screen \"a\""},
        {"end outside a screen", "screen a\nend\nend\n", 3, "\"end\" outside a screen"},
        {"unclosed text", "screen s\ntitle \"abc\nend\n", 2, "not closed"},
        {"text glued to a word", "screen s\ntitle \"a\"b\nend\n", 2, "followed by a blank"},
        {"bad escape", "screen s\ntitle \"a\\n\"\nend\n", 2, "backslash"},
        {"word where a text belongs", "screen s\ntitle abc\nend\n", 2, "must be a text"},
        {"text where a name belongs", "screen \"s\"\nend\n", 1, "must be a name"},
        {"long name", "screen " + std::string(65, 'n') + "\nend\n", 1, "longer than 64"},
        {"long label", "screen s\nlabel 0 0 \"" + std::string(201, 'x') + "\"\nend\n", 2,
         "longer than 200"},
        {"letters for a number", "screen s\nposition 1 x\nend\n", 2, "column must be a number"},
        {"negative number", "screen s\nlabel -1 0 \"x\"\nend\n", 2, "row must be a number"},
        {"huge number", "screen s\nposition 99999999999999999999 0\nend\n", 2, "must be a number"},
        {"row off the display", "screen s\nposition 25 0\nend\n", 2, "outside 0 to 24"},
        {"zero size", "screen s\nsize 0 4\nend\n", 2, "width 0 is outside 1 to 1000"},
        {"unknown directive", "screen s\ncolour 1\nend\n", 2, "unknown directive \"colour\""},
        {"duplicate screen", "screen s\nend\nscreen s\nend\n", 3,
         "defined twice (first on line 1)"},
        {"duplicate title", "screen s\ntitle \"a\"\ntitle \"b\"\nend\n", 3,
         "\"title\" given twice"},
        {"too few parts", "screen s\nlabel 1 2\nend\n", 2, "usage: label"},
        {"too many parts", "screen s\nend now\nend\n", 2, "usage: end"},
        {"control character", "screen s\x01\nend\n", 1, "control character (code 1)"},
        {"NUL byte", std::string("screen s\nlabel 0 0 \"a\0b\"\nend\n", 29), 2,
         "control character (code 0)"},
        {"escape byte in a text", "screen s\nlabel 0 0 \"a\x1b[2J\"\nend\n", 2,
         "control character (code 27)"},
        {"line too long", "screen s\n# " + std::string(1500, 'x') + "\nend\n", 2,
         "line longer than 1000"},
        {"initial text too long", "screen s\nfield 0 0 \"#-#\" my_string_funcs \"abc\"\nend\n", 2,
         "initial text longer than the field's 2 data positions"},
        {"empty template", "screen s\nfield 0 0 \"\" my_string_funcs\nend\n", 2,
         "empty field template"},
        {"field past the content", "screen s\nfield 0 995 \"######\" my_string_funcs\nend\n", 2,
         "reaches past column 1000"},
        {"label past the content", "screen s\nlabel 0 999 \"ab\"\nend\n", 2,
         "reaches past column 1000"},
        {"empty file", "", 0, "holds no screen"},
        {"only comments", "# nothing\n\n", 2, "holds no screen"},
    };
    for (const RefusedCase &c : cases) {
        std::string path = write(c.content);
        std::string said = refused(path);
        std::string where = path + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(said.find(where), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(c.problem), std::string::npos) << c.what << ": " << said;
        // Exactly one newline shows that the message stays on one line, even for content with
        // control bytes in it.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1)
            << c.what << ": one line: " << said;
    }
}

/* A file that names its code page is shown in the screen library's code page, whichever that is:
 * each character as that page has it, '?' where it has none. */
TEST_F(ScreenFileTest, AFileInOneCodePageIsShownInAnother)
{
    /* in 850: 0xE1 is 'ß', 0x80 'Ç', 0xD5 'ı' (dotless i, which 437, 858 and 1252 lack), 0x8E 'Ä' */
    std::string path = write("codepage 850\nscreen s\ntitle \"\x8E\"\nborder bd_prompt\nsize 12 1\n"
                             "label 0 0 \"Stra\xE1"
                             "e \x80\xD5\"\nend\n");
    struct Case {
        int32_t codepage;
        const char *shown; /* UTF-8 */
    };
    // The file's bytes stay the same and only the display's code page changes. All four pages have
    // the ß, Ç and Ä, but only 850 has the dotless i, so the last character becomes '?' in the
    // other three.
    const Case cases[] = {
        {850, "Straße Çı"}, {1252, "Straße Ç?"}, {437, "Straße Ç?"}, {858, "Straße Ç?"}};
    char why[200];
    for (const Case &c : cases) {
        // The code page is a setting of the whole library and not of a file, so it is set before
        // the open and stays in force until the next call.
        ASSERT_EQ(screen_set_codepage(c.codepage, why, sizeof why), SCREEN_CODEPAGE_OK) << why;
        ScreenFile *file = scr_file_open(path.c_str(), registry_.data());
        ASSERT_NE(file, nullptr) << c.codepage;
        Screen *screen = scr_file_load(file, "s", 0);
        ASSERT_NE(screen, nullptr) << c.codepage;
        screen_set_position(screen, 5, 0);
        screen_paint(screen);
        // The 9 counts display cells, not bytes: the expected UTF-8 text is longer than nine bytes
        // because of its accented letters. The title is looked for on row 4, as the border lies
        // one row above the position.
        EXPECT_EQ(grid(5, 0, 9), c.shown) << "code page " << c.codepage;
        EXPECT_NE(grid(4, 0, 14).find("Ä"), std::string::npos)
            << "the title too, in code page " << c.codepage << ": " << grid(4, 0, 14);
        screen_close(screen);
        scr_file_close(file);
    }
    // The loop leaves 858 set; the refusals below are checked with 850 again.
    ASSERT_EQ(screen_set_codepage(850, why, sizeof why), SCREEN_CODEPAGE_OK) << why;
    const RefusedCase refused_cases[] = {
        {"code page after a screen", "screen s\nend\ncodepage 850\n", 3,
         "must come before the first screen"},
        {"code page twice", "codepage 850\ncodepage 850\nscreen s\nend\n", 2, "given twice"},
        {"unknown code page", "codepage 866\nscreen s\nend\n", 1, "code page 866 is not one of"},
        {"code page without a number", "codepage\nscreen s\nend\n", 1, "usage: codepage NUMBER"},
    };
    for (const RefusedCase &c : refused_cases) {
        std::string said = refused(write(c.content));
        EXPECT_NE(said.find(":" + std::to_string(c.line) + ": "), std::string::npos)
            << c.what << ": " << said;
        EXPECT_NE(said.find(c.problem), std::string::npos) << c.what << ": " << said;
    }
}

TEST_F(ScreenFileTest, HostileAndOversizedFilesAreRefusedSafely)
{
    // One field more than the limit of 500. Each has a row of its own, 0 to 500, and a single
    // character, so no row or column limit is reached first.
    std::string many_fields = "screen s\n";
    for (int i = 0; i < 501; ++i)
        many_fields += "field " + std::to_string(i) + " 0 \"#\" my_string_funcs\n";
    many_fields += "end\n";
    EXPECT_NE(refused(write(many_fields)).find("more than 500 fields"), std::string::npos);

    // The names s0 to s100 all differ, otherwise the duplicate check would refuse the file before
    // the count of screens does.
    std::string many_screens;
    for (int i = 0; i < 101; ++i)
        many_screens += "screen s" + std::to_string(i) + "\nend\n";
    EXPECT_NE(refused(write(many_screens)).find("more than 100 screens"), std::string::npos);

    // Each added line has 902 characters, below the limit of 1000, and is a comment, so nothing
    // but the total size can be the reason for refusal. The loop stops as soon as the text exceeds
    // 1048576 bytes.
    std::string huge = "screen s\n";
    while (huge.size() <= (1u << 20))
        huge += "# " + std::string(900, 'x') + "\n";
    huge += "end\n";
    EXPECT_NE(refused(write(huge)).find("larger than"), std::string::npos);

    std::string garbage;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and bits 16 to 23 are used because the low bits of such a
    // generator repeat after short periods.
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        garbage += static_cast<char>(state >> 16);
    }
    // Which problem is met first depends on the bytes, so only the path is looked for in the
    // message.
    EXPECT_NE(refused(write(garbage)).find(dir_), std::string::npos);

    // This breaks the limits for both line and file. The message must name the file's size, so the
    // size has to be judged before the line.
    std::string one_long_line(5000000, 'a');
    EXPECT_NE(refused(write(one_long_line)).find("larger than"), std::string::npos);

    EXPECT_NE(refused(dir_ + "/no_such_file").find("cannot open"), std::string::npos);
    EXPECT_NE(refused(dir_).find(dir_), std::string::npos) << "a directory is not a screen file";
    ::testing::internal::CaptureStderr();
    // For a null, an empty and an overlong path only the null result is checked. The messages are
    // captured merely to keep them out of the test output.
    EXPECT_EQ(scr_file_open(nullptr, registry_.data()), nullptr);
    EXPECT_EQ(scr_file_open("", registry_.data()), nullptr);
    std::string long_path(5000, 'p');
    EXPECT_EQ(scr_file_open(long_path.c_str(), registry_.data()), nullptr);
    ::testing::internal::GetCapturedStderr();
}

/* Only regular files are read. A FIFO would make a plain open wait for a writer for ever: should
 * scr_file_open wait, a writer comes after a while and leaves at once, so that the test fails
 * instead of hanging. */
TEST_F(ScreenFileTest, FifosDevicesAndDirectoriesAreRefusedWithoutWaiting)
{
    const std::string fifo = dir_ + "/pipe.scr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::mutex lock;
    std::condition_variable returned;
    bool done = false, writer_came = false;
    // The predicate makes wait_for return at once if done is already set and ignore spurious
    // wakeups, so false means that ten seconds passed with the open still waiting. Only then does
    // the watchdog act as the writer.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (!returned.wait_for(held, std::chrono::seconds(10), [&] { return done; })) {
            writer_came = true;
            // With O_NONBLOCK this open fails at once if nobody reads the FIFO, so the watchdog
            // cannot hang in its turn. If a reader is waiting, the open releases it and the close
            // gives it end of file.
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
    });
    std::string said = refused(fifo);
    {
        // The flag changes under the mutex, so the change cannot fall between the watchdog's test
        // of it and its going to sleep, where the notification would be lost and the full ten
        // seconds would pass.
        std::lock_guard<std::mutex> held(lock);
        done = true;
    }
    returned.notify_one();
    // The join has to come before writer_came is read, as it orders the watchdog's write before
    // this thread's read. It also keeps the mutex, the condition variable and the flags alive for
    // as long as the thread uses them.
    watchdog.join();
    EXPECT_FALSE(writer_came) << "scr_file_open waited for a writer on a FIFO";
    EXPECT_NE(said.find(fifo + ": not a regular file"), std::string::npos) << said;

    for (const std::string &path : {std::string("/dev/null"), dir_}) {
        SCOPED_TRACE(path);
        said = refused(path);
        EXPECT_NE(said.find(path + ": not a regular file"), std::string::npos) << said;
    }
}

TEST_F(ScreenFileTest, LimitsThemselvesAreAccepted)
{
    // Each value sits exactly on its limit: "# " and 998 characters make a line of 1000 without
    // its newline, the label has 200 characters, and a 6-wide field at column 994 ends at column
    // 1000. The initial text fills all six data positions.
    std::string content = "screen s\n# " + std::string(998, 'x') + "\n";
    content += "label 0 0 \"" + std::string(200, 'y') + "\"\n";
    content += "field 1 994 \"######\" my_string_funcs \"abcdef\"\n";
    content += "position 24 79\nsize 1000 1000\nend\n";
    std::string path = write(content);
    ScreenFile *file = scr_file_open(path.c_str(), registry_.data());
    ASSERT_NE(file, nullptr);
    Screen *screen = scr_file_load(file, "s", 0);
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen_field_text(screen, 0), "abcdef");
    screen_paint(screen);
    // Position 24 79 is the last cell of an 80x25 display, so of the whole content only the
    // label's first character is visible. Painting must clip the rest.
    EXPECT_EQ(grid(24, 79, 1), "y");
    screen_close(screen);
    scr_file_close(file);
}

TEST_F(ScreenFileTest, WithoutARegistryOnlyNamelessScreensOpen)
{
    // The files need different names, since both exist before the first open. A field has to name
    // its behaviour and so needs a registry; a label names nothing and does not.
    std::string named = write("screen s\nfield 0 0 \"#\" my_string_funcs\nend\n", "named.scr");
    std::string plain = write("screen s\nlabel 0 0 \"x\"\nend\n", "plain.scr");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(scr_file_open(named.c_str(), nullptr), nullptr);
    ::testing::internal::GetCapturedStderr();
    ScreenFile *file = scr_file_open(plain.c_str(), nullptr);
    EXPECT_NE(file, nullptr);
    scr_file_close(file);
}

/* Memory running out at any allocation while a file is opened: scr_file_open gives null and says
 * so, or opens the file all the same, and keeps nothing of a file it did not open. */
TEST_F(ScreenFileTest, MemoryRunningOutWhileOpeningLeavesNothingBehind)
{
    const std::string path = std::string(SCREENS_DIR) + "/USER/NEWDOC.L02"; /* with its code page */
    const std::vector<HandlerEntry> registry = registry_for("newdoc_special");
    // Blocks that the library makes on first use and keeps would otherwise count as left behind in
    // the first rounds of the loop.
    ScreenFile *first = scr_file_open(path.c_str(), registry.data()); /* what is made once */
    ASSERT_NE(first, nullptr);
    scr_file_close(first);
    // Each round lets the next allocation fail. If an open makes 40 allocations, rounds 1 to 40
    // each hit one, and in round 41 the file opens with no failure, which ends the loop.
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        ::testing::internal::CaptureStderr();
        // Set after the trace text and the capture, which allocate themselves, so that the count
        // begins with the open.
        allocation_fail_at(n);
        ScreenFile *file = scr_file_open(path.c_str(), registry.data());
        // The result tells whether allocation n was reached at all. Failing is switched off before
        // the close and the checks, which must run with working memory.
        const bool failed = allocation_stop_failing();
        if (file != nullptr)
            scr_file_close(file);
        const long held = allocation_held(); /* before the test itself allocates again */
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (file != nullptr) {
            EXPECT_EQ(held, 0) << "blocks of a closed file stay allocated";
            if (!failed)
                break; /* every allocation of the open has had its turn */
            // The open got by without the block that failed, which is allowed; later allocations
            // still have to be tried.
            continue;
        }
        // A null without a failed allocation means that the file was refused for another reason.
        // The fatal check ends the test there, since the loop would otherwise never reach its
        // break.
        ASSERT_TRUE(failed) << said;
        EXPECT_NE(said.find("scr_file_open: out of memory"), std::string::npos) << said;
        EXPECT_EQ(held, 0) << "blocks of a file that did not open stay allocated";
        EXPECT_EQ(headless_open_files(), 0);
    }
}

} /* namespace */
