/* The handlers whose addresses the lookups library hands back to the screen library: the window
 * class, the prompt border, the mouse handler and the string- and menu-field handlers. What
 * matters about them is their addresses: a field behaviour whose slot 3 is string_field_key makes
 * a text field, menu_field_key a menu field, bd_prompt given to screen_set_border draws the
 * prompt border, and sedmou_GreedyClick given to screen_set_mouse_handler (or named by a screen
 * file's "mouse") makes the mouse work on the screen (mouse.cpp). Called directly they do
 * nothing. */
#include "host/screen_library.h"
#include "platform/screen/call_log.h"

extern "C" {
void HOST_CALL sedwin_Class(void) {}
void HOST_CALL bd_prompt(void) {}
void HOST_CALL sedmou_GreedyClick(void) {}
void HOST_CALL string_field_enter(void) {}
void HOST_CALL string_field_key(void) {}
void HOST_CALL menu_field_enter(void) {}
void HOST_CALL menu_field_exit(void) {}
void HOST_CALL menu_field_key(void) {}
}

namespace cscape {
namespace {

struct NamedHandler {
    ScreenHandler handler; /* the address */
    const char *name;      /* as the call log and screen files spell it */
};

const NamedHandler named_handlers[] = {
    {sedwin_Class, "sedwin_Class"},
    {bd_prompt, "bd_prompt"},
    {sedmou_GreedyClick, "sedmou_GreedyClick"},
    {string_field_enter, "string_field_enter"},
    {string_field_key, "string_field_key"},
    {menu_field_enter, "menu_field_enter"},
    {menu_field_exit, "menu_field_exit"},
    {menu_field_key, "menu_field_key"},
};

} /* namespace */

const char *handler_name(ScreenHandler handler)
{
    for (const NamedHandler &named : named_handlers)
        if (named.handler == handler)
            return named.name;
    return nullptr;
}

} /* namespace cscape */
