/* The demo host's command line (see demo_options.h): a table of options, each with the kind of
 * its value and the range it must lie in, and one loop that applies it. */
#include "demo/demo_options.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "demo/lookups_library.h"
#include "platform/codepage/codepage.h"

namespace {

// The kind decides how options_parse reads an option: VALUE_NONE refuses a value, the other two
// take the text after '=' or else the next argument. An empty text is refused for VALUE_TEXT
// directly, and for VALUE_NUMBER because parse_number finds no digit in it.
enum ValueKind {
    VALUE_NONE,   /* a flag */
    VALUE_TEXT,   /* any non-empty text */
    VALUE_NUMBER, /* an integer within [low, high] */
};

// A row holds all that options_parse needs to know of an option, so a new one takes a new row here
// and a line in options_usage, whose text is not built from the table.
struct OptionRow {
    const char *name;  /* "--store" */
    const char *alias; /* a short spelling ("-h"), or null */
    ValueKind kind;    /* what follows it */
    long long low;     /* range of a number */
    long long high;
    // Must be set on a VALUE_NUMBER row, since the error message appends it without a null check.
    // It has to read on after "takes", as in "--generate takes a count from 0 to 100000, not
    // '-1'".
    const char *range; /* what a number must be, in its error: "a ... from LOW to HIGH ..." */
    // Called once the value has passed its checks, so it stores without checking again and cannot
    // report a failure. Text rows ignore the number, number rows ignore the text and flags ignore
    // both.
    void (*apply)(DemoOptions *options, const std::string &text, long long number);
    // For numbers whose valid values are not one unbroken range: 851 lies within the range of
    // --codepage, yet it is accepted only if codepage_known says so. The default lets the other
    // rows leave this member out.
    bool (*allowed)(long long number) =
        nullptr; /* a number in range must pass this too, when set */
};

// The bounds of a number row also protect the narrowing cast in its apply: --fallback stops at
// INT16_MAX because it is stored as int16_t, and --station at 0xFFFFFFFF because it is stored as
// uint32_t. Widening a range without widening the field would silently store a different number.
const OptionRow option_rows[] = {
    {"--store", nullptr, VALUE_TEXT, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &t, long long) { o->store = t; }},
    {"--station", nullptr, VALUE_NUMBER, 0, 0xFFFFFFFFLL,
     "a workstation number from 0 to 4294967295 (0xFFFFFFFF), decimal or hexadecimal with 0x",
     [](DemoOptions *o, const std::string &, long long n) { o->station = (uint32_t)n; }},
    {"--language", nullptr, VALUE_NUMBER, INT32_MIN, INT32_MAX,
     "a language number: 1 English, 2 German, or any other from -2147483648 to 2147483647 (the "
     "forms then use the fallback's screen files)",
     [](DemoOptions *o, const std::string &, long long n) { o->language = (int32_t)n; }},
    {"--fallback", nullptr, VALUE_NUMBER, INT16_MIN, INT16_MAX,
     "a language number: 1 English, 2 German, or any other from -32768 to 32767",
     [](DemoOptions *o, const std::string &, long long n) { o->fallback = (int16_t)n; }},
    {"--generate", nullptr, VALUE_NUMBER, 0, 100000, "a count from 0 to 100000",
     [](DemoOptions *o, const std::string &, long long n) { o->generate = (int32_t)n; }},
    {"--screens", nullptr, VALUE_TEXT, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &t, long long) { o->screens = t; }},
    {"--library", nullptr, VALUE_TEXT, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &t, long long) { o->library = t; }},
    {"--start-mode", nullptr, VALUE_NUMBER, INT32_MIN, INT32_MAX,
     "0 (open on the remembered entry) or 1 (on the first page), or any other number from "
     "-2147483648 to 2147483647, taken as 1",
     [](DemoOptions *o, const std::string &, long long n) { o->start_mode = (int32_t)n; }},
    {"--codepage", nullptr, VALUE_NUMBER, 0, INT32_MAX,
     "a code page: 850 (the default), 437, 858 or 1252",
     [](DemoOptions *o, const std::string &, long long n) { o->codepage = (int32_t)n; },
     [](long long n) { return codepage_known((int32_t)n); }},
    {"--no-mouse", nullptr, VALUE_NONE, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &, long long) { o->mouse = false; }},
    {"--headless", nullptr, VALUE_TEXT, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &t, long long) { o->headless = t; }},
    {"--keys", nullptr, VALUE_TEXT, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &t, long long) { o->keys = t; }},
    {"--help", "-h", VALUE_NONE, 0, 0, nullptr,
     [](DemoOptions *o, const std::string &, long long) { o->help = true; }},
};

/* A whole decimal or 0x-hexadecimal number, with an optional minus sign. */
bool parse_number(const std::string &text, long long *number)
{
    const char *start = text.c_str();
    // The sign is taken off before the base is chosen, so that hexadecimal can be negative too:
    // "-0x10" leaves "0x10", which is read as 16 and returned as -16.
    bool negative = *start == '-';
    const char *digits = negative ? start + 1 : start;
    // Base 10 is fixed rather than left to strtoll, so a leading zero does not mean octal: "010"
    // is 10.
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    }
    // With the sign and prefix already removed, a digit must come next. This turns away "", "-",
    // "0x", "+5", " 5" and "--5". The unsigned char keeps bytes above 127 within what isdigit and
    // isxdigit accept.
    unsigned char lead = (unsigned char)*digits; /* strtoll would skip blanks and take a sign */
    if (base == 16 ? !isxdigit(lead) : !isdigit(lead))
        return false;
    // strtoll reports overflow through errno but does not reset it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    long long value = strtoll(digits, &end, base);
    // The whole text has to be used up: "12abc" stops at 'a' and is refused, as is a number too
    // large for long long.
    if (errno != 0 || *end != '\0')
        return false;
    *number = negative ? -value : value;
    return true;
}

// Matches the full name or the alias exactly, with no abbreviations. The result points into the
// static table, so it stays valid and is not freed; null means there is no such option.
const OptionRow *find_option(const std::string &name)
{
    for (const OptionRow &row : option_rows)
        if (name == row.name || (row.alias != nullptr && name == row.alias))
            return &row;
    return nullptr;
}

} // namespace

// Returns a string literal, which the caller must not free or change. Defaults and ranges are
// written out by hand, so a change to option_rows has to be repeated here.
const char *options_usage(void)
{
    return "usage: demo_host [options]\n"
           "       demo_host --headless EXPORT --keys FILE|- [options]\n"
           "\n"
           "Loads the lookups library as the host does and lets you call its five exports from a\n"
           "menu in this terminal, or runs one export from a key script on the headless screen.\n"
           "\n"
           "options:\n"
           "  --store PATH       the SQLite store; created with a generated directory on first "
           "run\n"
           "                     (default $XDG_DATA_HOME/lookups-demo/demo.db,\n"
           "                     or ~/.local/share/lookups-demo/demo.db); a PostgreSQL connection\n"
           "                     string (postgresql://... or host=... dbname=...) opens that\n"
           "                     database instead, filled on the first run that finds it empty\n"
           "  --station N        workstation number, decimal or hexadecimal with 0x (0x2A),\n"
           "                     0 to 0xFFFFFFFF (default 1)\n"
           "  --language N       user language: 1 English, 2 German (default 1)\n"
           "  --fallback N       fallback language when the user's has no screen files (default "
           "1)\n"
           "  --generate N       areas, doctors and locations generated on first run (default "
           "300)\n"
           "  --screens DIR      directory holding USER/NEWLOC.L01 etc. (default: where they are\n"
           "                     installed, ../share/lookups/screens beside the program's\n"
           "                     folder; else the build's or the source tree's)\n"
           "  --library PATH     the lookups library to load (default: the one installed\n"
           "                     beside the program, ../lib/liblookups.so.1; else the one\n"
           "                     built with the demo)\n"
           "  --start-mode N     lookups open on the remembered entry with 0, on the first page\n"
           "                     otherwise (default 0; the menu can change it)\n"
           "  --codepage N       the host's code page, which its records, screens and texts are\n"
           "                     written in: 850 (the default: German and Western European\n"
           "                     installations), 437, 858 (850 with the euro sign) or 1252\n"
           "  --no-mouse         leave the mouse to the terminal: no clicks in the menu, lists\n"
           "                     and forms (by default they take clicks and the wheel)\n"
           "  --headless EXPORT  run EXPORT (lookup_locations, lookup_doctors, lookup_areas,\n"
           "                     CreateNewLocation, CreateNewDoctor) and print the last screen\n"
           "                     and the result\n"
           "  --keys FILE|-      key script for --headless: key names (Enter Esc Tab ShiftTab Up\n"
           "                     Down Left Right Home End PgUp PgDn Backspace Insert Delete Space\n"
           "                     F1..F10), text:\"ABC\" (UTF-8), 0x1C0D, click ROW COL,\n"
           "                     double-click ROW COL, wheel-up, wheel-down, NAME*N to\n"
           "                     repeat, # comments\n"
           "  -h, --help         this text\n"
           "\n"
           "The menu needs a terminal of at least 80x24 (a larger one gives the status line and\n"
           "the results more room) that can move the cursor: TERM names its type (xterm,\n"
           "screen, vt100, ...); TERM=dumb will not do. Without colours, or with NO_COLOR set,\n"
           "the current row, field and button are shown reversed. Characters are typed and shown\n"
           "through the terminal's locale (LANG, LC_ALL): a UTF-8 locale shows the whole code\n"
           "page; where the locale cannot, '?' stands in and the status line says so.\n";
}

// Builds the path from the environment and creates nothing. With XDG_DATA_HOME=/data the result is
// /data/lookups-demo/demo.db. An empty string means that neither variable gave a usable base,
// which the caller has to handle.
std::string options_default_store(void)
{
    const char *data = getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is passed over as if unset, so the store's place does not depend on
    // the current directory; HOME is tried next.
    if (data && data[0] == '/')
        base = data;
    else if (const char *home = getenv("HOME"); home && home[0] != '\0')
        base = std::string(home) + "/.local/share";
    else
        return std::string();
    return base + "/lookups-demo/demo.db";
}

// Applies options from left to right, so a repeated one keeps its last value. On OPTIONS_BAD,
// error holds the reason and the options before the bad one have already been applied; on
// OPTIONS_OK, error is left untouched.
int options_parse(int argc, char **argv, DemoOptions *options, std::string *error)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string name = argument, value;
        bool has_value = false;
        size_t equals = argument.find('=');
        // The split is at the first '=', so a value may contain more of them: "--store=host=db
        // dbname=x" gives the value "host=db dbname=x". An argument without the leading "--" stays
        // whole, hence "-h=1" is an unknown option.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            has_value = true;
        }
        const OptionRow *row = find_option(name);
        if (!row) {
            *error = "unknown option " + argument + " (demo_host --help lists the options)";
            return OPTIONS_BAD;
        }
        if (row->kind == VALUE_NONE) {
            // has_value is tested rather than the text, so "--no-mouse=" is refused even though
            // nothing follows the sign.
            if (has_value) {
                *error = name + " takes no value";
                return OPTIONS_BAD;
            }
            row->apply(options, std::string(), 0);
            continue;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return OPTIONS_BAD;
            }
            // The next argument is taken whatever it looks like, which is what lets "--language
            // -5" work. It also means that "--store --help" names a store called "--help".
            value = argv[++i];
        }
        long long number = 0;
        if (row->kind == VALUE_TEXT && value.empty()) {
            *error = name + " needs a value";
            return OPTIONS_BAD;
        }
        // parse_number has to come first, as it fills the number that the range test and allowed
        // then look at. The range test in turn comes before allowed, whose cast to int32_t relies
        // on it.
        if (row->kind == VALUE_NUMBER &&
            (!parse_number(value, &number) || number < row->low || number > row->high ||
             (row->allowed && !row->allowed(number)))) {
            *error = std::string(row->name) + " takes " + row->range + ", not '" + value + "'";
            return OPTIONS_BAD;
        }
        row->apply(options, value, number);
    }
    // Help skips the checks between options below, so "--help --keys FILE" is accepted. A bad
    // option anywhere on the line has still been reported by the loop.
    if (options->help)
        return OPTIONS_OK;
    // These checks wait until the loop is done because --headless and --keys may come in either
    // order. An empty string can stand for "not given" since VALUE_TEXT refuses empty values.
    if (!options->headless.empty() && export_find(options->headless.c_str()) < 0) {
        *error = "--headless takes one of lookup_locations, lookup_doctors, lookup_areas, "
                 "CreateNewLocation, CreateNewDoctor, not '" +
                 options->headless + "'";
        return OPTIONS_BAD;
    }
    if (!options->headless.empty() && options->keys.empty()) {
        *error = "--headless needs --keys FILE (or --keys - for standard input)";
        return OPTIONS_BAD;
    }
    if (options->headless.empty() && !options->keys.empty()) {
        *error = "--keys belongs to --headless";
        return OPTIONS_BAD;
    }
    return OPTIONS_OK;
}
