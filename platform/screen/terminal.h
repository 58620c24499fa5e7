/* Selecting the terminal backend of the screen library stand-in. Not part of the real screen
 * library's interface: the demo host calls these; the lookups library never includes this header.
 *
 * The headless backend is the default. screen_use_terminal() puts the display on the terminal
 * (ncurses, on standard input and output) until screen_end_terminal(), which gives the terminal
 * back as it was and returns to the headless backend. The terminal is also given back when the
 * process exits normally and on SIGINT and SIGTERM (after which the signal's usual action, ending
 * the process, follows). */
#ifndef PLATFORM_SCREEN_TERMINAL_H
#define PLATFORM_SCREEN_TERMINAL_H

#include <stdint.h>

#include "host/call.h"

extern "C" {

/* Returns 0 when the terminal backend is in use, else non-zero with a message on standard error:
 * 1 when standard input or output is not a terminal, 2 when the terminal cannot be set up, 3 when
 * the library was built without ncurses. Calling it again while in use returns 0. */
int32_t HOST_CALL screen_use_terminal(void);
void HOST_CALL screen_end_terminal(void); /* nothing when the terminal is not in use */

} /* extern "C" */

#endif
