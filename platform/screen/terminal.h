/* Selecting the terminal backend of the screen library stand-in. Not part of the real screen
 * library's interface: the demo host calls these; the lookups library never includes this header.
 *
 * The headless backend is the default. screen_open_terminal() puts the display on the terminal
 * (ncurses, on standard input and output) until screen_end_terminal(), which gives the terminal
 * back as it was and returns to the headless backend. The terminal is also given back when the
 * process exits normally, on SIGINT and SIGTERM (after which the signal's usual action, ending
 * the process, follows), and while the process is stopped (Ctrl-Z); when it goes on (fg) the
 * terminal's modes are set again and the display is drawn afresh.
 *
 * The terminal needs at least 80 columns and 24 rows and must be able to move the cursor. A
 * terminal of 24 rows shows display rows 0-23 (see terminal.cpp for what happens to row 24); a
 * larger one makes the display as large as itself, with the 80 x 25 screen at its top-left, so
 * that a host can use the room (screen_visible_size). */
#ifndef PLATFORM_SCREEN_TERMINAL_H
#define PLATFORM_SCREEN_TERMINAL_H

#include <stdint.h>

#include "host/call.h"
#include "platform/screen/terminal_status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Puts the display on the terminal. Returns TERMINAL_OK when the terminal backend is in use (also
 * when it already was), else one of the values above with a message for the person at the
 * terminal in why (NUL-terminated, cut to capacity bytes; nothing is written when why is null or
 * capacity below 1). The message names the TERM value where that is the cause. */
PLATFORM_API int32_t HOST_CALL screen_open_terminal(char *why, int32_t capacity);

/* Whether screen_open_terminal would find a terminal it can use, without taking it: the same
 * values and messages, and nothing of the terminal changes. */
PLATFORM_API int32_t HOST_CALL screen_check_terminal(char *why, int32_t capacity);

/* The same as screen_open_terminal, with the message on standard error after
 * "screen_use_terminal: ". */
PLATFORM_API int32_t HOST_CALL screen_use_terminal(void);

PLATFORM_API void HOST_CALL screen_end_terminal(void); /* nothing when the terminal is not in use */

/* How many printable characters of the code page (screen_codepage.h) the terminal cannot show,
 * so that the backend draws '?' for them: 0 where its locale shows them all (a UTF-8 locale), all
 * of those from 0x80 up under LANG=C; 0 when the terminal is not in use. A host can tell the
 * person once that the texts will not show as written. */
PLATFORM_API int32_t HOST_CALL screen_terminal_unshown(void);

/* The part of the display that a person sees, from the top-left: 25 x 80 on the headless backend
 * and while the terminal is too small; on the terminal, its rows and columns otherwise (24 rows
 * in a terminal of 24, more in a larger one, up to the display's limit). */
PLATFORM_API void HOST_CALL screen_visible_size(int32_t *rows, int32_t *columns);

/* Mouse reports from the terminal, on (non-zero; the default) or off from now on, also for a
 * terminal opened later. Returns 1 when the terminal reports the mouse now: it is in use,
 * reports are on and its type has a mouse; else 0. While they are on, a click, a double click
 * and the wheel reach the running screen's mouse handler (sedmou_GreedyClick makes keys of
 * them); with Shift held the mouse stays the terminal's, to select text. */
PLATFORM_API int32_t HOST_CALL screen_terminal_mouse(int32_t on);

/* The key that tells the running screen of a resize, while resize keys are on: a code outside
 * the 16-bit PC key codes, so no key of the keyboard is ever taken for it. */
enum { TERMINAL_KEY_RESIZE = 0x10000 };

/* Turns resize keys on (on non-zero) or off; returns 1 when they were on before, else 0. Off at
 * the start. While they are on, a resize of the terminal (or a size found changed after fg)
 * that changes screen_visible_size reaches the running screen's key handler as
 * TERMINAL_KEY_RESIZE, once the display has been laid out and drawn again at the new size, so
 * that a host can lay its own screens out again. A terminal too small for the screens sends
 * nothing until it is large enough again. A host keeps them off while screens run that do not
 * expect the key (the lookups library's). */
PLATFORM_API int32_t HOST_CALL screen_resize_keys(int32_t on);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
