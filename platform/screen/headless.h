/* Control of the screen library stand-in's headless backend, for tests and for the demo host's
 * headless mode. Not part of the real screen library's interface: the lookups library never
 * includes this header.
 *
 * The headless backend is an 80x25 grid of character cells, each with a colour attribute, that
 * shows exactly what a person would see on the terminal (borders, titles, rows, the highlighted
 * cursor field, prompt lines). A cell shows a byte as the terminal does: printable ASCII as it
 * is, NUL as a blank, a byte from 0x80 up as its printable character in the code page
 * (screen_codepage.h: 'ü' for 0x81 in 850) and any other byte (a line feed, a tab, DEL, a byte
 * without a printable character) as '?', so a row of the grid is always 80 printable characters.
 * The grid's texts are UTF-8 (a character from 0x80 up takes two or three bytes). Keys come from
 * a script. A screen that is closed
 * gives back the cells it covered, as a terminal would.
 *
 * Key script: screen_run takes its keys from the front of the script, and mouse events
 * (headless_mouse) as the terminal reports them: a click at a display cell of the grid, a double
 * click, a notch of the wheel. When the script runs out
 * during a run, the run ends as if Escape had been pressed (so a test never hangs). The pseudo key
 * HEADLESS_SNAPSHOT is not delivered to any screen: when it comes up, the grid as it stands is
 * saved as the next snapshot, so a test can read what a person saw in the middle of a run. Only
 * the newest HEADLESS_SNAPSHOTS_KEPT snapshots are kept (about 4 KB each): a script that takes one
 * after every key, however long, needs no more memory than that, and its last snapshot is always
 * there.
 *
 * Call log: while recording is on, every screen-library operation appends one line, e.g.
 *   menu_create() = M1
 *   menu_printf(M1, "@p[0,1]")
 *   menu_printf(M1, "@f[ ### ]", NULL, {NULL, NULL, string_field_key, NULL, NULL, 0xFFF1})
 *   screen_from_menu(M1) = S1
 *   screen_set_border(S1, bd_prompt)
 *   screen_set_position(S1, 3, 5)
 *   screen_set_key_handler(S1, pick_list_key)     (an address that the test named)
 *   screen_set_title(S1, "< Select Area >")
 *   screen_set_field_text(S1, "text as given", 4)
 *   screen_run(S1) = 0
 *   key 0x5100 -> S1 consumed            (each key delivered: consumed by the key handler or not)
 * Every argument of a call is shown, in order. Handles are numbered in order of creation per
 * kind (S screens, M menus, F files); texts are quoted as given; the library's own handlers are
 * shown by name, as is any other address that headless_name_address named (a key handler, a
 * registry); other pointers show as NULL or ptr. In more detail:
 *   - numbering restarts at 1 with headless_reset; a handle that is not open shows as ptr;
 *   - integers are decimal, colour attributes 0x%02X, key codes 0x%04X;
 *   - operations that answer show it after " = ": screen_field_text(S1, 0) = "abc",
 *     screen_current_field(S1) = 2, key_char(0x1C0D) = 13, scr_file_open("p", ptr) = F1;
 *   - menu_printf shows its format with the %d / %s arguments filled in, then for each field in
 *     order its data (the initial text, quoted no further than the field's data positions, or
 *     NULL) and its behaviour record: every slot in order, the handlers as above and slot 6 in
 *     hexadecimal, or NULL for none; a malformed format, which is ignored whole, shows as
 *     menu_printf(M1, "the format") ignored;
 *   - screen_set_field_text quotes no more of the text than the field's width (the text may have
 *     no terminator); for a field number out of range the text shows as ptr;
 *   - a run logs its keys, and the calls its key handler makes before each key line, then
 *     screen_run(S1) = result; a script that runs out during a run logs
 *     "keys ran out -> S1 ends as on Escape";
 *   - a mouse event logs what the screen's mouse handler makes of it, then the keys it
 *     delivers for it, each as above:
 *       mouse click at 7,10 -> S1 sedmou_GreedyClick on field 4
 *       mouse double-click at 0,0 -> S1 sedmou_GreedyClick on no field
 *       mouse wheel-down -> S1 sedmou_GreedyClick
 *       mouse click at 7,10 -> S1 has no mouse handler          (nothing follows)
 * headless_reset also removes the key hook, the call hook and the names of addresses. */
#ifndef PLATFORM_SCREEN_HEADLESS_H
#define PLATFORM_SCREEN_HEADLESS_H

#include <stdint.h>

#include "host/call.h"

typedef struct Screen Screen;

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HEADLESS_ROWS = 25,
    HEADLESS_COLUMNS = 80,
    HEADLESS_SNAPSHOT = -1,
    HEADLESS_SNAPSHOTS_KEPT = 32
};

/* Selects the headless backend (the default), clears the grid to blanks with attribute 0x07,
 * empties the key script, the snapshots and the call log, zeroes the tone count, turns recording
 * off. Screens and files still open stay open (headless_open_screens tells). */
PLATFORM_API void HOST_CALL headless_reset(void);

PLATFORM_API void HOST_CALL
headless_push_key(int32_t key); /* appends one key (or HEADLESS_SNAPSHOT) */
PLATFORM_API void HOST_CALL headless_push_keys(const int32_t *keys, int32_t count);
/* Appends a text as its keys: each byte c becomes the key code c (character byte only); the text
 * is in the code page, as typed text reaches a field. */
PLATFORM_API void HOST_CALL headless_push_text(const char *text);
PLATFORM_API int32_t HOST_CALL headless_keys_left(void);

/* The grid now: one row of exactly 80 characters in UTF-8 (NUL-terminated, valid until the next
 * call for that row), and a cell's attribute. */
PLATFORM_API const char *HOST_CALL headless_row(int32_t row);
PLATFORM_API uint8_t HOST_CALL headless_attr(int32_t row, int32_t column);
/* The whole grid as 25 lines of 80 characters in UTF-8, each ending in '\n'. Valid until the
 * next call. */
PLATFORM_API const char *HOST_CALL headless_screen_text(void);

/* Snapshots taken by HEADLESS_SNAPSHOT keys since the reset, numbered from 0 in order; same
 * format as headless_screen_text. The count is of every snapshot taken; only the newest
 * HEADLESS_SNAPSHOTS_KEPT are kept, and one that is not (too old, or never taken) reads as null
 * (attributes as 0). */
PLATFORM_API int32_t HOST_CALL headless_snapshot_count(void);
PLATFORM_API const char *HOST_CALL headless_snapshot(int32_t index);
PLATFORM_API uint8_t HOST_CALL headless_snapshot_attr(int32_t index, int32_t row, int32_t column);

/* Called before each key of the script is delivered to a running screen (not for snapshots). */
typedef void(HOST_CALL *HeadlessKeyHook)(Screen *screen, int32_t key, void *context);
PLATFORM_API void HOST_CALL headless_set_key_hook(HeadlessKeyHook hook, void *context);

PLATFORM_API void HOST_CALL headless_record_calls(int32_t on);
PLATFORM_API const char *HOST_CALL
headless_call_log(void); /* all lines so far, each ending in '\n' */
PLATFORM_API void HOST_CALL headless_clear_call_log(void);
/* Called with each line of the call log (without its '\n') as it is added, while recording is
 * on: a test can look at its own state at the moment of a call (what the host's context held
 * when screen_close came, say). The line is valid during the call only; the hook must not call
 * the screen library's operations, whose own lines would come back to it. */
typedef void(HOST_CALL *HeadlessCallHook)(const char *line, void *context);
PLATFORM_API void HOST_CALL headless_set_call_hook(HeadlessCallHook hook, void *context);

/* Makes the next call of the named operation ("menu_create", "screen_from_menu", "scr_file_open"
 * or "scr_file_load") fail: it returns a null handle and creates nothing. Cleared by the reset. */
PLATFORM_API void HOST_CALL headless_fail_next(const char *operation);

PLATFORM_API int32_t HOST_CALL headless_open_screens(void); /* screens made and not yet closed */
PLATFORM_API int32_t HOST_CALL
headless_open_files(void); /* screen files opened and not yet closed */
PLATFORM_API int32_t HOST_CALL headless_tone_count(void); /* sound_tone calls since the reset */
PLATFORM_API int32_t HOST_CALL headless_last_tone(void);  /* tone of the last sound_tone call */

/* Of the call log, declared last so that the Windows stand-in's ordinals of the functions above
 * stay as they were. */
PLATFORM_API int32_t HOST_CALL headless_recording_calls(void); /* 1 while recording is on */
/* From now on the call log shows a pointer argument equal to address (also a behaviour's slot)
 * as name instead of ptr: a test names the key handlers and registries it expects, so that the
 * log tells them apart. The name is copied; naming an address again renames it, a null name
 * forgets it. The library's own handlers keep their names. */
PLATFORM_API void HOST_CALL headless_name_address(const void *address, const char *name);

/* Mouse events, for the key script. */
enum {
    HEADLESS_MOUSE_CLICK = 1,        /* the first button at (row, column) of the grid */
    HEADLESS_MOUSE_DOUBLE_CLICK = 2, /* a double click there */
    HEADLESS_MOUSE_WHEEL_UP = 3,     /* a notch of the wheel (row and column do not matter) */
    HEADLESS_MOUSE_WHEEL_DOWN = 4,
};
/* The script entry of a mouse event of that kind at (row, column), from 0 as the grid shows
 * them, for headless_push_key: a value that is no key code (above 0xFFFF, and neither
 * HEADLESS_SNAPSHOT nor the terminal's resize key). A row or column outside 0 to 4095 stands for
 * a cell off the display; an unknown kind gives 0. */
PLATFORM_API int32_t HOST_CALL headless_mouse(int32_t kind, int32_t row, int32_t column);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
