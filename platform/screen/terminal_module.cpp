/* The terminal module's one export (terminal_module.h): the calls of terminal.h as this module
 * defines them (terminal.cpp). The module is built with hidden symbols, so these are its own and
 * never the library's calls of the same names. */
#include "platform/screen/terminal_module.h"

#include "platform/screen/terminal.h"

extern "C" __attribute__((visibility("default"))) const TerminalModule *cscape_terminal_module(void)
{
    static const TerminalModule module = {
        TERMINAL_MODULE_VERSION, screen_open_terminal, screen_check_terminal,   screen_use_terminal,
        screen_end_terminal,     screen_resize_keys,   screen_terminal_unshown, screen_visible_size,
    };
    return &module;
}
