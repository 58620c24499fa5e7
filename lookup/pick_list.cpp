/* The popup selection list engine (see pick_list.h).
 *
 * A run of pick_list_run passes through these states, in order:
 *
 *   REFUSED     an impossible layout, a null argument or a nested call: result 5, nothing made, the
 *               module state untouched.
 *   STORED      source, current and row_text are in the module state; the template and the
 *               geometry are known (a template of more than 495 positions never gets here).
 *   ALLOCATED   `rows` holds room for visible_rows references (no memory: result 1).
 *   BUILT       the menu has one field per row, row j being field j; the screen is made from it
 *               and configured (no menu: result 2, no screen: result 3; `rows` released).
 *   FILLED      the source was asked for PICK_START and then PICK_NEXT until the rows were full
 *               or it stopped; earlier rows were pulled in with PICK_PREV until the start row
 *               stood on row visible_rows / 2 or the source had nothing earlier. filled_rows is
 *               set. (Nothing for PICK_START: the screen is closed unpainted, result 4.)
 *   RUNNING     screen_run; pick_list_key acts only here.
 *   DONE        a row number from 1 to filled_rows copies that row out (result 0), anything else
 *               is result -1; the screen is closed, `rows` released and set to null.
 *
 * Invariants while RUNNING, with 1 <= filled_rows <= visible_rows:
 *   - rows[0 .. filled_rows - 1] are consecutive entries of the source (rows[i + 1] is what
 *     PICK_NEXT delivers from rows[i]) and field i shows the text delivered with rows[i];
 *   - no row refers to an entry that the source has discarded, and no request is made from one;
 *   - fields from filled_rows on are below the window's height and empty, and the cursor never
 *     stands on one: every key that the library would move the cursor with is the engine's at
 *     the edge rows (Up on row 0, Down on the last filled row), and Tab and Shift-Tab are the
 *     engine's on every row, moving to the next and the previous filled row and wrapping round
 *     at the ends. On a full list that is where the library's Tab and Shift-Tab go as well; on a
 *     short one the library would step onto the hidden fields. So Enter always chooses the row
 *     under the cursor.
 *
 * Home and End when the source stops part way. PICK_START and PICK_LAST may discard every entry
 * delivered before (the record window frees its nodes then), so:
 *   - when the first request of the refill (PICK_START for Home, PICK_LAST for End) delivers
 *     nothing, every row names a discarded entry: the rows become VOID. filled_rows is set to 0,
 *     *current to null, and the screen is ended with the result 0, so the run returns -1 and
 *     nothing is copied out. Any key that still reached the handler would be consumed unread.
 *   - when a later PICK_NEXT (Home) or PICK_PREV (End) delivers nothing, the rows refilled so far
 *     are valid and every other row names an entry from before the refill, discarded by the
 *     first request: the list shrinks to the refilled rows (moved to the top for End),
 *     filled_rows and the window height become their number, the dropped fields are blanked, the
 *     window is painted afresh at its new height (giving back the cells it no longer covers), and
 *     the cursor goes to row 0 (Home) or the last row (End). filled_rows changes only here and in
 *     the VOID case; scrolling never changes it.
 *
 * The template "@f[", its positions and "]" is also the format given to menu_printf; it only
 * ever holds '#' and blanks between the brackets, never a conversion. */
#include "lookup/pick_list.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "host/keys.h"
#include "lookup/memory.h"

namespace {

/* Module state: written by every run before its screen runs, read until that run returns. */
RowSource source;    /* the run's row source */
void **current;      /* the caller's entry reference */
char *row_text;      /* the caller's row buffer */
void **rows;         /* visible_rows references; null outside a run */
int32_t filled_rows; /* rows that hold an entry; 0 while RUNNING means the rows are void */
int32_t data_length; /* data positions of a row: the row-text characters that a row shows */
char row_template[PICK_LIST_TEMPLATE_SIZE]; /* the row field's template, alive until closed */

/* Every row is a text field of the library: its string-field key handler and value 0xFFF1.
 * Filled in by each run rather than at load: on Windows the handler's address is the screen
 * library's own only when read from the import table at run time (a static initialiser would
 * take the address of the import stub inside this library). Alive until the screen is closed. */
FieldBehaviour row_behaviour;

const char prompt_text[] = "ESC to exit";

struct RowGeometry {
    int32_t row_column;   /* column of a row inside the window: 1, or 0 for a row that scrolls */
    int32_t window_width; /* visible columns of the window */
};

/* Builds row_template and data_length from the segments and works out the geometry. Returns
 * false, having written nothing past the buffer, when the template would take more than
 * PICK_LIST_MAX_POSITIONS positions (a segment that starts below position 490 is taken whole, so
 * one wide segment can carry it past the buffer). */
bool build_row_template(const PickListSpec *spec, RowGeometry *geometry)
{
    int64_t next = 3; /* "@f[" takes positions 0 to 2 */
    int32_t data = 0;
    memcpy(row_template, "@f[", 3);
    for (int32_t j = 0; j < spec->segment_count && next < 490; ++j) {
        int32_t width = spec->segment_widths[j];
        if (width <= 0)
            continue;
        if (next + width > 3 + PICK_LIST_MAX_POSITIONS)
            return false;
        memset(row_template + next, (j & 1) ? '#' : ' ', (size_t)width);
        next += width;
        if (j & 1)
            data += width;
    }
    row_template[next] = ']';
    row_template[next + 1] = '\0';
    data_length = data;

    int32_t appended = (int32_t)(next - 3);
    bool fits = (int64_t)spec->left_column + data + 3 < 78;
    geometry->row_column = fits ? 1 : 0;
    geometry->window_width = fits ? appended + 2 : 77 - spec->left_column;
    return true;
}

void release_rows()
{
    lookup_free(rows);
    rows = nullptr;
}

void redraw(Screen *screen)
{
    screen_redraw_fields(screen);
    display_flush();
}

/* Copies the text of field `from` into field `to` the way the screen library hands it out. */
void copy_field_text(Screen *screen, int32_t from, int32_t to)
{
    const char *text = screen_field_text(screen, from);
    screen_set_field_text(screen, text ? text : "", to);
}

/* Names `from` in *current and asks the source for its neighbour. */
bool step_from(void *from, int32_t command)
{
    *current = from;
    return source(command) != 0;
}

/* The row's text as the user saw it, copied over the start of row_text: data_length
 * characters, blank-filled should the library hand back fewer. */
void copy_out_row_text(Screen *screen, int32_t field)
{
    const char *text = screen_field_text(screen, field);
    int32_t shown = 0;
    for (; text && shown < data_length && text[shown] != '\0'; ++shown)
        row_text[shown] = text[shown];
    for (; shown < data_length; ++shown)
        row_text[shown] = ' ';
}

/* Fills the rows from PICK_START downwards, then pulls in earlier rows until the start row
 * stands on row visible_rows / 2 or the source has nothing earlier. Returns the number of
 * filled rows (0 when PICK_START delivered nothing) and leaves the start row's row number in
 * *cursor_row. */
int32_t fill_and_centre(Screen *screen, int32_t visible_rows, int32_t *cursor_row)
{
    int32_t n = 0;
    while (n < visible_rows && source(n == 0 ? PICK_START : PICK_NEXT)) {
        rows[n] = *current;
        screen_set_field_text(screen, row_text, n);
        ++n;
    }
    if (n == 0)
        return 0;

    *cursor_row = 0;
    *current = rows[0];
    while (!(n == visible_rows && *cursor_row >= visible_rows / 2)) {
        if (!source(PICK_PREV))
            break;
        int32_t kept = n < visible_rows ? n : visible_rows - 1; /* the last slot drops out */
        memmove(rows + 1, rows, (size_t)kept * sizeof *rows);
        rows[0] = *current;
        if (n < visible_rows)
            ++n;
        for (int32_t field = n - 1; field > 0; --field)
            copy_field_text(screen, field - 1, field);
        screen_set_field_text(screen, row_text, 0);
        ++*cursor_row;
    }
    return n;
}

/* --- Home and End when the source stops part way (see the top of the file) --- */

/* Every row names a discarded entry: end the run without a choice. */
void void_rows(Screen *screen)
{
    filled_rows = 0;
    *current = nullptr;
    screen_set_result(screen, 0);
    screen_exit(screen);
}

/* Keeps only the `count` rows from `first` on, moved to the top; the rest are dropped. */
void keep_rows(Screen *screen, int32_t first, int32_t count)
{
    if (first > 0) {
        for (int32_t i = 0; i < count; ++i) {
            rows[i] = rows[first + i];
            copy_field_text(screen, first + i, i);
        }
    }
    for (int32_t field = count; field < filled_rows; ++field)
        screen_set_field_text(screen, "", field);
    filled_rows = count;
    screen_set_height(screen, count);
    screen_paint(screen); /* the window is shown: draw it afresh at its new height */
}

/* --- Key actions. Each returns true when the rows changed. --- */

typedef bool (*KeyAction)(Screen *screen, int32_t field);

bool choose_row(Screen *screen, int32_t field)
{
    screen_set_result(screen, field + 1);
    screen_exit(screen);
    return false;
}

bool step_up(Screen *screen, int32_t)
{
    if (!step_from(rows[0], PICK_PREV))
        return false;
    pick_list_insert_top(screen);
    return true;
}

bool step_down(Screen *screen, int32_t field)
{
    if (!step_from(rows[field], PICK_NEXT))
        return false;
    pick_list_append_bottom(screen);
    return true;
}

bool page_up(Screen *screen, int32_t)
{
    for (int32_t i = 0; i < filled_rows && step_from(rows[0], PICK_PREV); ++i)
        pick_list_insert_top(screen);
    screen_goto_field(screen, 0);
    return true;
}

bool page_down(Screen *screen, int32_t)
{
    for (int32_t i = 0; i < filled_rows && step_from(rows[filled_rows - 1], PICK_NEXT); ++i)
        pick_list_append_bottom(screen);
    screen_goto_field(screen, 0);
    return true;
}

bool refill_from_top(Screen *screen, int32_t)
{
    int32_t i = 0;
    for (; i < filled_rows; ++i) {
        bool delivered = i == 0 ? source(PICK_START) != 0 : step_from(rows[i - 1], PICK_NEXT);
        if (!delivered)
            break;
        rows[i] = *current;
        screen_set_field_text(screen, row_text, i);
    }
    if (i == 0) {
        void_rows(screen);
        return false;
    }
    if (i < filled_rows)
        keep_rows(screen, 0, i);
    screen_goto_field(screen, 0);
    return true;
}

bool refill_from_bottom(Screen *screen, int32_t)
{
    const int32_t last = filled_rows - 1;
    int32_t i = last;
    for (; i >= 0; --i) {
        bool delivered = i == last ? source(PICK_LAST) != 0 : step_from(rows[i + 1], PICK_PREV);
        if (!delivered)
            break;
        rows[i] = *current;
        screen_set_field_text(screen, row_text, i);
    }
    if (i == last) {
        void_rows(screen);
        return false;
    }
    if (i >= 0)
        keep_rows(screen, i + 1, last - i);
    screen_goto_field(screen, filled_rows - 1);
    return true;
}

/* Tab and Shift-Tab: the next or the previous filled row, wrapping round; no request. */
bool next_row(Screen *screen, int32_t field)
{
    screen_goto_field(screen, field >= 0 && field < filled_rows - 1 ? field + 1 : 0);
    return false;
}

bool previous_row(Screen *screen, int32_t field)
{
    screen_goto_field(screen, field > 0 && field < filled_rows ? field - 1 : filled_rows - 1);
    return false;
}

bool scroll_left(Screen *screen, int32_t)
{
    screen_scroll_left(screen, 2);
    return false;
}

bool scroll_right(Screen *screen, int32_t)
{
    screen_scroll_right(screen, 2);
    return false;
}

/* --- Conditions of the key table --- */

typedef bool (*KeyCondition)(int32_t key, int32_t field);

bool always(int32_t, int32_t) { return true; }
bool on_top_row(int32_t, int32_t field) { return field == 0; }
bool on_bottom_row(int32_t, int32_t field) { return field == filled_rows - 1; }
/* The standard printable test of the default locale, on the key's character byte. */
bool printable(int32_t key, int32_t)
{
    int32_t c = key_char(key);
    return c >= 0x20 && c <= 0x7E;
}

enum Redraw {
    REDRAW_NEVER,      /* the action draws what it needs, or nothing changes */
    REDRAW_IF_CHANGED, /* only when the rows moved */
    REDRAW_ALWAYS,     /* also when the source delivered nothing */
};

const int32_t ANY_KEY = -1;

struct KeyRow {
    int32_t key;            /* key code, or ANY_KEY */
    KeyCondition condition; /* the row applies only when this holds */
    KeyAction action;       /* null: nothing to do */
    Redraw redraw;          /* when to redraw after the action */
    bool consumed;          /* false leaves the key to the library */
};

/* Tried in order; the first row whose key and condition match decides. A key that no row names
 * goes to the library (Escape, F10, ...). Up and Down off the edge rows reach the library before
 * the printable test, and typing and the editing keys are swallowed so rows cannot be edited.
 * Tab and Shift-Tab stay on the filled rows (see the top of the file). */
const KeyRow key_table[] = {
    {KEY_ENTER, always, choose_row, REDRAW_NEVER, true},
    {KEY_ENTER_ALT, always, choose_row, REDRAW_NEVER, true},
    {KEY_UP, on_top_row, step_up, REDRAW_IF_CHANGED, true},
    {KEY_UP, always, nullptr, REDRAW_NEVER, false},
    {KEY_DOWN, on_bottom_row, step_down, REDRAW_IF_CHANGED, true},
    {KEY_DOWN, always, nullptr, REDRAW_NEVER, false},
    {KEY_TAB, always, next_row, REDRAW_NEVER, true},
    {KEY_SHIFT_TAB, always, previous_row, REDRAW_NEVER, true},
    {KEY_PGUP, always, page_up, REDRAW_ALWAYS, true},
    {KEY_PGDN, always, page_down, REDRAW_ALWAYS, true},
    {KEY_HOME, always, refill_from_top, REDRAW_ALWAYS, true},
    {KEY_END, always, refill_from_bottom, REDRAW_ALWAYS, true},
    {KEY_LEFT, always, scroll_left, REDRAW_NEVER, true},
    {KEY_RIGHT, always, scroll_right, REDRAW_NEVER, true},
    {ANY_KEY, printable, nullptr, REDRAW_NEVER, true},
    {KEY_BACKSPACE, always, nullptr, REDRAW_NEVER, true},
    {KEY_INSERT, always, nullptr, REDRAW_NEVER, true},
    {KEY_DELETE, always, nullptr, REDRAW_NEVER, true},
};

} // namespace

int32_t pick_list_run(RowSource row_source, void **current_ref, char *text,
                      const PickListSpec *spec)
{
    if (rows || !row_source || !current_ref || !text || !spec || spec->visible_rows < 1 ||
        (spec->segment_count > 0 && !spec->segment_widths))
        return PICK_LIST_REFUSED;
    RowGeometry geometry;
    if (!build_row_template(spec, &geometry))
        return PICK_LIST_REFUSED;
    const int32_t visible_rows = spec->visible_rows;

    source = row_source;
    current = current_ref;
    row_text = text;
    filled_rows = 0;

    if ((uint64_t)visible_rows > SIZE_MAX / sizeof *rows)
        return PICK_LIST_NO_MEMORY;
    rows = (void **)lookup_alloc((size_t)visible_rows * sizeof *rows);
    if (!rows)
        return PICK_LIST_NO_MEMORY;

    row_behaviour = FieldBehaviour{};
    row_behaviour.slot_3 = string_field_key;
    row_behaviour.slot_6 = 0xFFF1;

    Menu *menu = menu_create();
    if (!menu) {
        release_rows();
        return PICK_LIST_NO_MENU;
    }
    for (int32_t j = 0; j < visible_rows; ++j) {
        menu_printf(menu, "@p[%d,%d]", (int)j, (int)geometry.row_column);
        menu_printf(menu, row_template, (void *)NULL, &row_behaviour);
    }
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen) {
        release_rows();
        return PICK_LIST_NO_SCREEN;
    }

    screen_set_mode(screen, 0);
    screen_set_border(screen, bd_prompt);
    screen_set_mouse_handler(screen, sedmou_GreedyClick);
    screen_set_key_handler(screen, pick_list_key);
    screen_set_position(screen, spec->top_row, spec->left_column);
    screen_set_width(screen, geometry.window_width);
    screen_set_colours(screen, spec->colour_1, spec->colour_2, spec->colour_3);
    screen_set_border_colour(screen, spec->border_colour);
    if (spec->title)
        screen_set_title(screen, spec->title);
    screen_set_style(screen, 1);

    int32_t cursor_row = 0;
    int32_t n = fill_and_centre(screen, visible_rows, &cursor_row);
    if (n == 0) {
        screen_close(screen);
        release_rows();
        return PICK_LIST_NO_ROWS;
    }
    filled_rows = n;
    if (n < visible_rows)
        screen_set_height(screen, n);

    screen_paint(screen);
    screen_set_prompt(screen, prompt_text);
    screen_goto_field(screen, cursor_row);
    int32_t r = screen_run(screen);

    bool chosen = r >= 1 && r <= filled_rows;
    if (chosen) {
        *current = rows[r - 1];
        copy_out_row_text(screen, r - 1);
    }
    screen_close(screen);
    release_rows();
    return chosen ? PICK_LIST_CHOSEN : PICK_LIST_LEFT;
}

uint8_t HOST_CALL pick_list_key(Screen *screen, int32_t key)
{
    if (!rows)
        return 0; /* no list is running */
    const int32_t field = screen_current_field(screen);
    if (filled_rows == 0) {
        /* The rows are void and the run is ending: read nothing, ask nothing. */
        screen_set_result(screen, 0);
        screen_exit(screen);
        return 1;
    }
    for (const KeyRow &row : key_table) {
        if ((row.key != ANY_KEY && row.key != key) || !row.condition(key, field))
            continue;
        bool changed = row.action ? row.action(screen, field) : false;
        if (filled_rows > 0 &&
            (row.redraw == REDRAW_ALWAYS || (row.redraw == REDRAW_IF_CHANGED && changed)))
            redraw(screen);
        return row.consumed ? 1 : 0;
    }
    return 0;
}

void pick_list_insert_top(Screen *screen)
{
    if (!rows || filled_rows < 1)
        return;
    for (int32_t i = filled_rows - 2; i >= 0; --i) {
        copy_field_text(screen, i, i + 1);
        rows[i + 1] = rows[i];
    }
    screen_set_field_text(screen, row_text, 0);
    rows[0] = *current;
}

void pick_list_append_bottom(Screen *screen)
{
    if (!rows || filled_rows < 1)
        return;
    for (int32_t i = 1; i < filled_rows; ++i) {
        copy_field_text(screen, i, i - 1);
        rows[i - 1] = rows[i];
    }
    screen_set_field_text(screen, row_text, filled_rows - 1);
    rows[filled_rows - 1] = *current;
}
