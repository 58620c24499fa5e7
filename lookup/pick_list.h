/* The popup selection list: a bordered window of one-line rows, fed row by row from a row source,
 * which the user moves through line by line, page by page and to either end, and from which Enter
 * chooses a row. The list knows nothing of what its rows stand for; it keeps only the entry
 * references of the rows it shows (never more) and lets the screen library own the row texts.
 *
 * One list runs at a time: the engine's state is module-level, because the screen library gives
 * the key handler nothing but the screen and the key. A row source must not open another list. */
#ifndef LOOKUP_PICK_LIST_H
#define LOOKUP_PICK_LIST_H

#include <stdint.h>

#include "host/call.h"
#include "host/screen_library.h"

/* Row commands of a RowSource. */
enum {
    PICK_START = 0, /* the row at which the list starts (the source chooses it) */
    PICK_NEXT = 1,  /* the row after the entry that *current names */
    PICK_PREV = 2,  /* the row before the entry that *current names */
    PICK_LAST = 3,  /* the last row of the list */
};

/* Delivers one row for a command: writes the entry's reference into the run's *current and the
 * row's text into the run's row buffer, and returns 1; returns 0 and leaves both untouched when
 * there is no such row. PICK_NEXT and PICK_PREV keep every entry delivered before valid;
 * PICK_START and PICK_LAST may discard all of them. */
typedef int32_t (*RowSource)(int32_t command);

/* The caller's description of a list. Read during the run, never written. */
struct PickListSpec {
    uint8_t colour_1;              /* first attribute for screen_set_colours */
    uint8_t colour_2;              /* second attribute for screen_set_colours */
    uint8_t colour_3;              /* third attribute for screen_set_colours */
    uint8_t border_colour;         /* attribute for screen_set_border_colour */
    int32_t top_row;               /* screen row of the window */
    int32_t left_column;           /* screen column of the window; decides the row geometry */
    const char *title;             /* shown in the border; null for none */
    int32_t visible_rows;          /* rows of the list, at least 1 */
    int32_t segment_count;         /* entries in segment_widths */
    const int32_t *segment_widths; /* columns per segment: even segments blank, odd ones data */
};

/* Results of pick_list_run. */
enum {
    PICK_LIST_CHOSEN = 0,    /* *current names the chosen entry; row_text begins with its text */
    PICK_LIST_LEFT = -1,     /* left without a choice (Escape, or the rows became void) */
    PICK_LIST_NO_MEMORY = 1, /* no memory for the rows; the source was not called */
    PICK_LIST_NO_MENU = 2,   /* menu_create failed; the source was not called */
    PICK_LIST_NO_SCREEN = 3, /* screen_from_menu failed; the source was not called */
    PICK_LIST_NO_ROWS = 4,   /* PICK_START delivered nothing; only it was asked */
    PICK_LIST_REFUSED = 5,   /* refused before anything was allocated or drawn: a template of
                                 more than 495 positions, visible_rows below 1, a null argument
                                 (segment_widths may be null only with no segments), or a call
                                 made while another list is running */
};

/* Longest row template: "@f[", at most 495 positions, "]" and the terminator fill 500 chars. */
enum { PICK_LIST_TEMPLATE_SIZE = 500, PICK_LIST_MAX_POSITIONS = PICK_LIST_TEMPLATE_SIZE - 5 };

/* Shows the list and runs it until a row is chosen or the list is left; returns one of the
 * PICK_LIST_ results above. `current` is the address of the caller's entry reference, through
 * which the source delivers entries and the engine names the entry it steps from; `row_text` is
 * the caller's row buffer of at least as many characters as a row has data positions. Every
 * block and screen made during the run is released before it returns; no entry reference is
 * kept afterwards. */
int32_t pick_list_run(RowSource source, void **current, char *row_text, const PickListSpec *spec);

/* The key handler registered on the list's screen; non-zero = the key was consumed. Only
 * meaningful inside the screen run of pick_list_run; outside one it consumes nothing. */
uint8_t HOST_CALL pick_list_key(Screen *screen, int32_t key);

/* Row shifting, called right after the source delivered a row (which *current and row_text then
 * hold). insert_top puts it on row 0 and drops the bottom row; append_bottom puts it on the last
 * filled row and drops the top row. The number of filled rows does not change. */
void pick_list_insert_top(Screen *screen);
void pick_list_append_bottom(Screen *screen);

#endif
