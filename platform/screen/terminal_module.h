/* The terminal backend as a module of its own: a shared object beside libcscape.so
 * (libcscape_terminal.so: terminal.cpp and its parts terminal_*.cpp, and ncurses with them) that
 * the library loads (dlopen) only when a host asks for the terminal, so that a process that
 * never uses one, a headless run, loads no ncurses. The terminal's calls of terminal.h in the
 * library (terminal_loader.cpp) load the module at the first call that needs the terminal and
 * hand every call on to it; until then they answer for the headless display. The module stays
 * loaded for the process's lifetime. What the module calls in the library (the current backend,
 * the display, the diagnostics) reaches it through a table that the library hands over when it
 * loads the module (TerminalHost), so that the library exports nothing beyond its interface.
 * Nothing outside platform/screen includes this header. */
#ifndef PLATFORM_SCREEN_TERMINAL_MODULE_H
#define PLATFORM_SCREEN_TERMINAL_MODULE_H

#include <stdint.h>

struct CodePage;
namespace cscape {
struct ScreenBackend;
}

/* The layout of TerminalModule; a module built for another refuses to load. */
enum { TERMINAL_MODULE_VERSION = 3 };

/* The module's calls, one for each of terminal.h (the same meaning). */
struct TerminalModule {
    uint32_t version; /* TERMINAL_MODULE_VERSION of the library it was built with */
    int32_t (*open)(char *why, int32_t capacity);
    int32_t (*check)(char *why, int32_t capacity);
    int32_t (*use)(void);
    void (*end)(void);
    int32_t (*resize_keys)(int32_t on);
    int32_t (*unshown)(void);
    void (*visible_size)(int32_t *rows, int32_t *columns);
    int32_t (*mouse)(int32_t on);
};

/* The library's calls that the module makes (backend.h, internal.h, diagnostics.h: the same
 * meaning), one field each. */
struct TerminalHost {
    const cscape::ScreenBackend *(*backend_current)(void);
    void (*backend_select)(const cscape::ScreenBackend *backend); /* null: the headless grid */
    void (*display_set_size)(int32_t rows, int32_t columns);
    int32_t (*display_rows)(void);
    int32_t (*display_columns)(void);
    void (*display_push_all)(void);
    const CodePage &(*display_codepage)(void);
    void (*diagnostics_hold)(void);
    void (*diagnostics_release)(void);
};

#define TERMINAL_MODULE_FILE "libcscape_terminal.so"
#define TERMINAL_MODULE_SYMBOL "cscape_terminal_module"
extern "C" typedef const TerminalModule *(*TerminalModuleFunction)(const TerminalHost *host);

#endif
