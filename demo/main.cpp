/* demo_host: loads the lookups library the way the host application does and lets a person call
 * its five exports, from a menu in the terminal or one at a time from a key script (--headless).
 *
 * Start-up, in this order, each step ending the program with a message on failure: the command
 * line (exit status 2 when it cannot be used), the code page (1), the key script of --headless
 * (2), a terminal for
 * the menu whose type is known and can move the cursor (1), the library and its five exports
 * (1), the store, generated on first run (1). Then the host services are set (station number,
 * the screen files' directory, sender id), the host's records are filled, and the menu or the
 * headless run takes over. Everything opened is closed again before exit. */
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "demo/demo_options.h"
#include "demo/demo_texts.h"
#include "demo/headless_run.h"
#include "demo/host_records.h"
#include "demo/key_script.h"
#include "demo/lookups_library.h"
#include "demo/main_menu.h"
#include "demo/phase_marks.h"
#include "demo/store_setup.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/screen_codepage.h"
#include "platform/screen/terminal.h"
#include "platform/store/store.h"

namespace {

const char sender_id[] = "DEMOHOST";

int fail(const std::string &message, int status)
{
    fprintf(stderr, "demo_host: %s\n", message.c_str());
    return status;
}

/* The directory this program lives in, with a trailing '/', or "" when it cannot be told. */
std::string program_directory(void)
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    std::string text(path, (size_t)length);
    return text.substr(0, text.find_last_of('/') + 1);
}

bool is_directory(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/* The root of the screen files (holding USER/), ending in '/': the --screens directory, else the
 * first that has a USER directory of where they are installed beside the program
 * (../share/lookups/screens from its bin folder), the build's and the source tree's screens/. */
std::string find_screens(const std::string &given)
{
    std::vector<std::string> candidates;
    if (!given.empty())
        candidates.push_back(given);
    else {
        std::string here = program_directory();
        if (!here.empty()) {
            candidates.push_back(here + DEMO_INSTALLED_SCREENS);
            candidates.push_back(here + "screens");
            candidates.push_back(here + "../screens");
        }
        candidates.push_back(DEMO_SOURCE_SCREENS);
    }
    for (std::string dir : candidates) {
        if (dir.back() != '/')
            dir += '/';
        if (is_directory(dir + "USER"))
            return dir;
    }
    std::string dir = candidates.front();
    fprintf(stderr,
            "demo_host: no screen files found (no USER directory in %s%s); the forms will "
            "report a missing screen file\n",
            dir.c_str(), given.empty() ? " or beside the build" : "");
    return dir.back() == '/' ? dir : dir + '/';
}

/* The lookups library to load without --library: the one installed beside the program
 * (../lib/liblookups.so.1 from its bin folder; in the build tree, the build's own), else the one
 * built with it. */
std::string default_library(void)
{
    const std::string here = program_directory();
    const std::string installed = here + DEMO_INSTALLED_LIBRARY;
    struct stat info;
    if (!here.empty() && stat(installed.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return installed;
    return DEMO_DEFAULT_LIBRARY;
}

/* Reads the key script named by --keys ("-": standard input). Returns 0, or 1 with error set.
 * (Through stdio: the program needs no iostreams, whose start-up every run would pay.) */
int read_script(const std::string &name, std::string *text, std::string *error)
{
    FILE *file = name == "-" ? stdin : fopen(name.c_str(), "rb");
    if (!file) {
        *error = "cannot read the key script " + name;
        return 1;
    }
    text->clear();
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    const bool failed = ferror(file) != 0;
    if (file != stdin)
        fclose(file);
    if (failed) {
        *error = "cannot read the key script " + name;
        return 1;
    }
    return 0;
}

/* What a person can do about a terminal that the menu cannot use. */
const char *terminal_advice(int32_t status)
{
    switch (status) {
    case TERMINAL_UNKNOWN:
        return "; set TERM to this terminal's type, or use --headless EXPORT --keys FILE";
    case TERMINAL_NO_CURSOR:
        return "; run the demo in a terminal such as xterm, or use --headless EXPORT --keys FILE";
    default: return " (the menu needs a terminal; or use --headless EXPORT --keys FILE)";
    }
}

int run_interactive(const LookupsLibrary &library, DemoHost *host, const DemoOptions &options,
                    const std::string &store)
{
    char why[320];
    screen_terminal_mouse(options.mouse ? 1 : 0);
    int32_t terminal = screen_open_terminal(why, sizeof why);
    if (terminal != TERMINAL_OK)
        return fail(std::string(why) + terminal_advice(terminal), 1);
    MenuSession session;
    session.library = &library;
    session.host = host;
    session.station = options.station;
    session.start_mode = options.start_mode;
    session.language = options.language;
    session.fallback = options.fallback;
    session.store = store;
    session.codepage_unshown = screen_terminal_unshown() > 0;
    main_menu_run(session);
    screen_end_terminal();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    phase_mark("loading");
    DemoOptions options;
    std::string error;
    if (options_parse(argc, argv, &options, &error) != OPTIONS_OK)
        return fail(error, OPTIONS_BAD);
    if (options.help) {
        fputs(options_usage(), stdout);
        return 0;
    }
    std::string store = options.store.empty() ? options_default_store() : options.store;
    if (store.empty())
        return fail("no --store given, and neither XDG_DATA_HOME nor HOME is set", OPTIONS_BAD);

    char why[320];
    if (screen_set_codepage(options.codepage, why, sizeof why) != SCREEN_CODEPAGE_OK)
        return fail(why, 1);
    if (!demo_texts_use_codepage(options.codepage, &error))
        return fail(error, 1);

    std::vector<int32_t> keys;
    int export_id = -1;
    if (!options.headless.empty()) {
        export_id = export_find(options.headless.c_str());
        std::string script;
        if (read_script(options.keys, &script, &error) != 0)
            return fail(error, OPTIONS_BAD);
        if (key_script_parse(script, demo_codepage(), &keys, &error) != 0)
            return fail("key script " + options.keys + ", " + error, OPTIONS_BAD);
    }
    phase_mark("code_page");

    if (export_id < 0 && !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
        return fail("the menu needs a terminal (or use --headless EXPORT --keys FILE)", 1);
    int32_t terminal = export_id < 0 ? screen_check_terminal(why, sizeof why) : TERMINAL_OK;
    if (terminal != TERMINAL_OK)
        return fail(std::string(why) + terminal_advice(terminal), 1);

    LookupsLibrary library;
    std::string library_path = options.library.empty() ? default_library() : options.library;
    if (library_open(library_path.c_str(), &library, &error) != 0)
        return fail(error, 1);
    phase_mark("lookups_library");

    StoreTarget target; /* --store, classified once */
    bool created = false;
    if (store_prepare(store, options.generate, &target, &created, &error) != 0) {
        library_close(&library);
        return fail(error, 1);
    }
    if (created && options.headless.empty())
        fprintf(stderr, "demo_host: created %s with %ld areas, doctors and locations\n",
                target.shown.c_str(), (long)options.generate);

    std::string screens = find_screens(options.screens);
    hostkit_reset();
    hostkit_set_station_number(options.station);
    hostkit_set_language_root(screens.c_str());
    hostkit_set_sender_id(sender_id);

    DemoHost host;
    host_records_init(&host, options.language, options.fallback);
    phase_mark("store_open");

    int status = 0;
    if (export_id >= 0)
        headless_run(&library, &host, (ExportId)export_id, options.start_mode, options.station,
                     keys, stdout);
    else
        status = run_interactive(library, &host, options, target.shown);
    phase_mark("lookup");

    store_close();
    hostkit_reset();
    library_close(&library);
    return status;
}
