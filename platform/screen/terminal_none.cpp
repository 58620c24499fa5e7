/* The terminal backend's entry points when the library is built without ncurses. */
#include "platform/screen/terminal.h"

#include <stdio.h>

namespace {

// Shared by the buffer and stderr refusals, so both give the same reason.
const char no_terminal[] = "this build of the screen library has no terminal backend";

} /* namespace */

extern "C" {

int32_t HOST_CALL screen_open_terminal(char *why, int32_t capacity)
{
    // The capacity test also keeps a negative value from becoming a huge size_t; snprintf cuts a
    // long message to fit and still ends it with a NUL.
    if (why != nullptr && capacity > 0)
        snprintf(why, (size_t)capacity, "%s", no_terminal);
    return TERMINAL_NOT_BUILT;
}

int32_t HOST_CALL screen_check_terminal(char *why, int32_t capacity)
{
    // Opening has no side effects here, so it can answer for the check too.
    return screen_open_terminal(why, capacity);
}

int32_t HOST_CALL screen_use_terminal(void)
{
    // With no buffer to fill, the reason goes to stderr.
    fprintf(stderr, "screen_use_terminal: %s\n", no_terminal);
    return TERMINAL_NOT_BUILT;
}

void HOST_CALL screen_end_terminal(void) {}

int32_t HOST_CALL screen_resize_keys(int32_t) { return 0; }

int32_t HOST_CALL screen_terminal_mouse(int32_t) { return 0; }

int32_t HOST_CALL screen_terminal_unshown(void) { return 0; }

void HOST_CALL screen_visible_size(int32_t *rows, int32_t *columns)
{
    // Either pointer may be null, and the other is still filled.
    if (rows != nullptr)
        *rows = 25;
    if (columns != nullptr)
        *columns = 80;
}

} /* extern "C" */
