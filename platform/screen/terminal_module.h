/* The terminal backend as a module of its own: a shared object beside libcscape.so
 * (libcscape_terminal.so: terminal.cpp and its parts terminal_*.cpp, and ncurses with them) that
 * the library loads (dlopen) only when a host asks for the terminal, so that a process that
 * never uses one, a headless run, loads no ncurses. The terminal's calls of terminal.h in the
 * library (terminal_loader.cpp) load the module at the first call that needs the terminal and
 * hand every call on to it; until then they answer for the headless display. The module stays
 * loaded for the process's lifetime. Nothing outside platform/screen includes this header. */
#ifndef PLATFORM_SCREEN_TERMINAL_MODULE_H
#define PLATFORM_SCREEN_TERMINAL_MODULE_H

#include <stdint.h>

/* The layout of TerminalModule; a module built for another refuses to load. */
enum { TERMINAL_MODULE_VERSION = 1 };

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
};

#define TERMINAL_MODULE_FILE "libcscape_terminal.so"
#define TERMINAL_MODULE_SYMBOL "cscape_terminal_module"
extern "C" typedef const TerminalModule *(*TerminalModuleFunction)(void);

#endif
