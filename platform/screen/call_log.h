/* The call log of the headless backend: while recording is on, every screen-library operation
 * appends one line (the format is described in headless.h). These helpers build the pieces of a
 * line; they are only called when call_log_on() is true, so recording costs nothing when off. */
#ifndef PLATFORM_SCREEN_CALL_LOG_H
#define PLATFORM_SCREEN_CALL_LOG_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "host/call.h"
#include "host/screen_library.h"
#include "platform/screen/backend.h"

namespace cscape {

bool call_log_on(void);
void call_log_line(const std::string &line); /* appends line and a '\n'; tells the hook */
/* The hook is headless.h's HeadlessCallHook, spelt out so that the log stays below headless. */
void call_log_set_hook(void(HOST_CALL *hook)(const char *line, void *context), void *context);
void call_log_set(bool on);
void call_log_clear(void);
const char *call_log_text(void);
/* Names that pointer arguments equal to an address are shown by (headless_name_address); a null
 * name forgets the address. call_log_forget_names forgets them all. */
void call_log_name(const void *address, const char *name);
void call_log_forget_names(void);

/* A text in double quotes, reading at most `limit` characters and stopping at a NUL; quotes and
 * backslashes are escaped, other unprintable bytes shown as \xNN. Null shows as NULL. */
std::string log_text(const char *text, size_t limit = 1000);
std::string log_screen(const Screen *screen); /* S1, NULL, or ptr for a handle not open */
std::string log_menu(const Menu *menu);
std::string log_file(const ScreenFile *file);
std::string
log_handler(ScreenHandler handler); /* a library handler or a named address, NULL or ptr */
/* Every slot in order, the handlers as log_handler shows them and slot 6 in hexadecimal:
 * {string_field_enter, NULL, string_field_key, NULL, NULL, 0xFFF1}; NULL for no record. */
std::string log_behaviour(const FieldBehaviour *behaviour);
std::string log_pointer(const void *pointer); /* a named address by its name, else NULL or ptr */
std::string log_key(int32_t key);             /* 0x1C0D */
std::string log_attr(uint8_t attr);           /* 0x07 */
/* "mouse click at 7,10", "mouse double-click at 7,10", "mouse wheel-up", "mouse wheel-down" */
std::string log_mouse(const MouseEvent &event);

/* The names of the library's handlers by address (handlers.cpp); null when not one of them. */
const char *handler_name(ScreenHandler handler);

} /* namespace cscape */

#endif
