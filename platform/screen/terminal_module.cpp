/* The terminal module's one export (terminal_module.h): the calls of terminal.h as this module
 * defines them (terminal.cpp), and, inside the module, the library's calls that terminal.cpp
 * makes, each handed on to the library through the table it gave when it loaded the module. The
 * module is built with hidden symbols, so all of these are its own and never the library's. */
#include "platform/screen/terminal_module.h"

#include "platform/screen/backend.h"
#include "platform/screen/diagnostics.h"
#include "platform/screen/internal.h"
#include "platform/screen/terminal.h"

namespace {

const TerminalHost *library = nullptr; /* set before any of the module's calls can run */

} // namespace

namespace cscape {

const ScreenBackend *backend_current(void) { return library->backend_current(); }
void backend_select(const ScreenBackend *backend) { library->backend_select(backend); }
void display_set_size(int32_t rows, int32_t columns) { library->display_set_size(rows, columns); }
int32_t display_rows(void) { return library->display_rows(); }
int32_t display_columns(void) { return library->display_columns(); }
void display_push_all(void) { library->display_push_all(); }
const CodePage &display_codepage(void) { return library->display_codepage(); }
void diagnostics_hold(void) { library->diagnostics_hold(); }
void diagnostics_release(void) { library->diagnostics_release(); }

} // namespace cscape

extern "C" __attribute__((visibility("default"))) const TerminalModule *
cscape_terminal_module(const TerminalHost *host)
{
    library = host;
    static const TerminalModule module = {
        TERMINAL_MODULE_VERSION, screen_open_terminal, screen_check_terminal,
        screen_use_terminal,     screen_end_terminal,  screen_resize_keys,
        screen_terminal_unshown, screen_visible_size,  screen_terminal_mouse,
    };
    return &module;
}
