/* The demo host's command line. Every option takes its value as the next argument or after '='
 * (--store PATH, --store=PATH). Numbers are decimal, or hexadecimal after 0x.
 *
 *   --store PATH        the SQLite store; created and filled on first run
 *                       (default $XDG_DATA_HOME/lookups-demo/demo.db, or
 *                       ~/.local/share/lookups-demo/demo.db)
 *   --station N         workstation number, 0 to 0xFFFFFFFF (default 1)
 *   --language N        the user's language: 1 English, 2 German (default 1)
 *   --fallback N        the fallback language, -32768 to 32767 (default 1)
 *   --generate N        entries of each directory generated on first run, 0 to 100000 (300)
 *   --screens DIR       the directory that holds USER/NEWLOC.L01 and the other screen files
 *   --library PATH      the lookups library to load (default: the one installed beside the
 *                       program, else the one built with the demo)
 *   --start-mode N      start mode of the lookups (0: on the remembered entry; default 0)
 *   --codepage N        the host's code page: 850 (default), 437, 858 or 1252
 *   --no-mouse          ask the terminal for no mouse reports: the mouse stays the terminal's
 *   --headless EXPORT   run one export on the headless screen and print what it shows and returns
 *   --keys FILE|-       the key script of --headless (- reads standard input)
 *   -h, --help          the usage text
 * A number out of its range, or not a number, is refused with a message that says what the
 * option takes. */
#ifndef DEMO_DEMO_OPTIONS_H
#define DEMO_DEMO_OPTIONS_H

#include <stdint.h>

#include <string>

struct DemoOptions {
    std::string store;      /* database path; empty until options_default_store fills it */
    uint32_t station = 1;   /* hostkit's station number */
    int32_t language = 1;   /* user record, byte 48 */
    int16_t fallback = 1;   /* DisplaySettings bytes 97-98 */
    int32_t generate = 300; /* directory size of a new store */
    std::string screens;    /* the language root; empty: look beside the build and sources */
    std::string library;    /* empty: the library installed beside the program, or built with it */
    int32_t start_mode = 0; /* lookups' start mode */
    int32_t codepage = 850; /* the host's code page: texts, screens and records */
    bool mouse = true;      /* the terminal reports the mouse to the screens */
    std::string headless;   /* export name; empty for the interactive menu */
    std::string keys;       /* key script path, or "-" */
    bool help = false;      /* --help was given */
};

enum {
    OPTIONS_OK = 0,
    OPTIONS_BAD = 2, /* the exit status for a command line that cannot be used */
};

/* Parses argv[1..argc-1] into options. Returns OPTIONS_OK, or OPTIONS_BAD with error saying what
 * is wrong (an unknown option, a missing or bad value, --keys without --headless, an unknown
 * export, ...). */
int options_parse(int argc, char **argv, DemoOptions *options, std::string *error);

/* The usage text printed by --help. */
const char *options_usage(void);

/* The default store path from the environment; empty when neither XDG_DATA_HOME nor HOME is set. */
std::string options_default_store(void);

#endif
