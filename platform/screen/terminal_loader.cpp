/* The calls of terminal.h in the library: they load the terminal module (terminal_module.h) at
 * the first call that needs the terminal (open, check, use) and hand every call on to it once it
 * is loaded. Before that the headless backend is current, and they answer as the module would
 * while the terminal is off: no terminal to end, nothing unshown, the display's 25 x 80; the
 * switches of the resize keys and of the mouse are kept here and handed to the module when it
 * loads. A module that cannot
 * be loaded (missing, or ncurses missing) is TERMINAL_NOT_BUILT with the reason, which names the
 * module's path or the Debian package to install; the failure is remembered. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <new>
#include <string>

#include "platform/screen/backend.h"
#include "platform/screen/diagnostics.h"
#include "platform/screen/internal.h"
#include "platform/screen/terminal.h"
#include "platform/screen/terminal_module.h"

namespace {

struct Loaded {
    bool tried = false;
    const TerminalModule *module = nullptr; /* null: not loaded (yet, or for the reason) */
    std::string reason;
    bool resize_keys = false; /* the switch until the module is loaded */
    bool mouse = true;        /* mouse reports wanted (the terminal's default), until then */
};

Loaded &loaded(void)
{
    static Loaded state;
    return state;
}

/* The directory of the shared object that holds this code (libcscape.so), where the module lies,
 * in the build tree as when installed. */
std::string own_directory(void)
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&own_directory), &info) || !info.dli_fname)
        return ".";
    const std::string self = info.dli_fname;
    const size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

std::string load_reason(const std::string &path)
{
    const std::string what = "the terminal backend cannot be loaded: ";
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return what + path + " is missing (it is built and installed beside libcscape.so)";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        std::string reason = what + (error ? error : path);
        if (error && strstr(error, "libncursesw"))
            reason += " (libncursesw is in the Debian package libncursesw6: apt-get install "
                      "libncursesw6)";
        return reason;
    }
    static const TerminalHost library = {
        cscape::backend_current,  cscape::backend_select,   cscape::display_set_size,
        cscape::display_rows,     cscape::display_columns,  cscape::display_push_all,
        cscape::display_codepage, cscape::diagnostics_hold, cscape::diagnostics_release,
    };
    auto get = reinterpret_cast<TerminalModuleFunction>(dlsym(handle, TERMINAL_MODULE_SYMBOL));
    const TerminalModule *module = get ? get(&library) : nullptr;
    if (!module || module->version != TERMINAL_MODULE_VERSION) {
        dlclose(handle);
        return what + path + " is not a terminal module of this library (" +
               (module ? "it was built for another version" : "it has no " TERMINAL_MODULE_SYMBOL) +
               ")";
    }
    loaded().module = module; /* for the process's lifetime: ncurses keeps its state */
    return std::string();
}

/* The module, loaded now if need be; null with *reason when it cannot be. */
const TerminalModule *module_or_reason(std::string *reason)
{
    Loaded &l = loaded();
    if (!l.tried) {
        l.tried = true;
        try {
            l.reason = load_reason(own_directory() + "/" + TERMINAL_MODULE_FILE);
        } catch (const std::bad_alloc &) {
            l.reason = "the terminal backend cannot be loaded: out of memory";
        }
        if (l.module) {
            l.module->resize_keys(l.resize_keys ? 1 : 0);
            l.module->mouse(l.mouse ? 1 : 0);
        }
    }
    if (!l.module)
        *reason = l.reason;
    return l.module;
}

int32_t not_loaded(const std::string &reason, char *why, int32_t capacity)
{
    if (why != nullptr && capacity > 0)
        snprintf(why, static_cast<size_t>(capacity), "%s", reason.c_str());
    return TERMINAL_NOT_BUILT;
}

} /* namespace */

extern "C" {

int32_t HOST_CALL screen_open_terminal(char *why, int32_t capacity)
{
    std::string reason;
    const TerminalModule *module = module_or_reason(&reason);
    return module ? module->open(why, capacity) : not_loaded(reason, why, capacity);
}

int32_t HOST_CALL screen_check_terminal(char *why, int32_t capacity)
{
    std::string reason;
    const TerminalModule *module = module_or_reason(&reason);
    return module ? module->check(why, capacity) : not_loaded(reason, why, capacity);
}

int32_t HOST_CALL screen_use_terminal(void)
{
    std::string reason;
    const TerminalModule *module = module_or_reason(&reason);
    if (module)
        return module->use();
    fprintf(stderr, "screen_use_terminal: %s\n", reason.c_str());
    return TERMINAL_NOT_BUILT;
}

void HOST_CALL screen_end_terminal(void)
{
    if (loaded().module)
        loaded().module->end();
}

int32_t HOST_CALL screen_resize_keys(int32_t on)
{
    Loaded &l = loaded();
    if (l.module)
        return l.module->resize_keys(on);
    const int32_t before = l.resize_keys ? 1 : 0;
    l.resize_keys = on != 0;
    return before;
}

int32_t HOST_CALL screen_terminal_mouse(int32_t on)
{
    Loaded &l = loaded();
    if (l.module)
        return l.module->mouse(on);
    l.mouse = on != 0;
    return 0; /* no terminal is in use, so none reports the mouse */
}

int32_t HOST_CALL screen_terminal_unshown(void)
{
    return loaded().module ? loaded().module->unshown() : 0;
}

void HOST_CALL screen_visible_size(int32_t *rows, int32_t *columns)
{
    if (loaded().module) {
        loaded().module->visible_size(rows, columns);
        return;
    }
    if (rows != nullptr)
        *rows = cscape::DISPLAY_ROWS;
    if (columns != nullptr)
        *columns = cscape::DISPLAY_COLUMNS;
}

} /* extern "C" */
