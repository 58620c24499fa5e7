/* Drawing: the display's cells, and how a screen puts itself on them.
 *
 * The display is the grid that a person sees: 25 x 80, or as large as a larger terminal when the
 * terminal backend says so (display_set_size). It is kept here, so that a screen can save
 * the cells it covers when it is painted and give them back when it is closed, whatever the
 * backend; each change also goes to the current backend.
 *
 * A screen covers its interior and, with the prompt border, one cell around it:
 *
 *     +------- title -------+     row - 1: corners, '-', the title centred
 *     |labels and fields    |     rows row .. row + height - 1: the interior between '|'
 *     +prompt text----------+     row + height: the prompt from the first interior column
 *
 * The interior shows content columns [scroll_column, scroll_column + width) and rows
 * [scroll_row, scroll_row + height): background blanks and labels in c1, fields in c2 and the
 * cursor field in c3 over the whole of its template. The border, its title and its prompt are in
 * the border colour. Anything outside the display is clipped.
 *
 * Each cell of the border's lines carries the piece of the line it is (backend.h) beside its
 * character: the headless grid shows the '+', '-' and '|' drawn above, the terminal draws lines
 * where it can. The title's and the prompt's letters are no line piece. */
#include <algorithm>
#include <new>

#include "platform/screen/backend.h"
#include "platform/screen/call_log.h"
#include "platform/screen/internal.h"

namespace cscape {
namespace {

const Cell blank_cell = {' ', 0x07, LINE_NONE};
/* Only the cells of the display's size now are kept; the others are made blank when the display
 * grows over them, so that a process touches no more of the largest display than it shows. */
Cell cells[DISPLAY_MAX_ROWS][DISPLAY_MAX_COLUMNS] = {};
bool cells_ready = false;
int32_t shown_rows = DISPLAY_ROWS, shown_columns = DISPLAY_COLUMNS; /* the display's size now */

void ensure_ready(void)
{
    if (cells_ready)
        return;
    for (int32_t r = 0; r < shown_rows; ++r)
        std::fill(cells[r], cells[r] + shown_columns, blank_cell);
    cells_ready = true;
}

bool has_border(const Screen *screen) { return screen->border == bd_prompt; }

struct Rect {
    int32_t top, left, rows, columns;
};

/* The display cells the screen covers, clipped to the display (rows or columns may be 0). */
Rect covered(const Screen *screen)
{
    int64_t top = screen->row, left = screen->column;
    int64_t bottom = top + screen->height, right = left + screen->width; /* exclusive */
    if (has_border(screen)) {
        --top;
        --left;
        ++bottom;
        ++right;
    }
    top = std::max<int64_t>(top, 0);
    left = std::max<int64_t>(left, 0);
    bottom = std::min<int64_t>(bottom, shown_rows);
    right = std::min<int64_t>(right, shown_columns);
    Rect rect = {static_cast<int32_t>(top), static_cast<int32_t>(left), 0, 0};
    if (bottom > top && right > left) {
        rect.rows = static_cast<int32_t>(bottom - top);
        rect.columns = static_cast<int32_t>(right - left);
    }
    return rect;
}

/* Puts a cell of the interior given in view coordinates, when it is inside the interior. */
void put_view(const Screen *screen, int32_t view_row, int32_t view_column, char ch, uint8_t attr)
{
    if (view_row < 0 || view_row >= screen->height || view_column < 0 ||
        view_column >= screen->width)
        return;
    display_put(screen->row + view_row, screen->column + view_column, ch, attr);
}

/* A text placed on a border line: at most `room` characters from display column `left`. */
void put_border_text(const Screen *screen, int32_t row, int32_t left, const std::string &text,
                     int32_t room)
{
    int32_t length =
        std::min<int32_t>(static_cast<int32_t>(std::min<size_t>(text.size(), 100000)), room);
    for (int32_t i = 0; i < length; ++i)
        display_put(row, left + i, text[static_cast<size_t>(i)], screen->colour_border);
}

/* The border's top line (top) or bottom line, corners included. */
void draw_horizontal(const Screen *screen, int32_t row, bool top)
{
    display_put(row, screen->column - 1, '+', screen->colour_border,
                top ? LINE_TOP_LEFT : LINE_BOTTOM_LEFT);
    int32_t first = std::max<int32_t>(0, -screen->column);
    int32_t last = std::min<int32_t>(screen->width, shown_columns - screen->column);
    for (int32_t c = first; c < last; ++c)
        display_put(row, screen->column + c, '-', screen->colour_border, LINE_HORIZONTAL);
    display_put(row, screen->column + screen->width, '+', screen->colour_border,
                top ? LINE_TOP_RIGHT : LINE_BOTTOM_RIGHT);
}

} /* namespace */

void display_put(int32_t row, int32_t column, char ch, uint8_t attr, LinePiece line)
{
    ensure_ready();
    if (row < 0 || row >= shown_rows || column < 0 || column >= shown_columns)
        return;
    cells[row][column] = {ch, attr, line};
    backend_current()->put_cell(row, column, ch, attr, line);
}

Cell display_get(int32_t row, int32_t column)
{
    ensure_ready();
    if (row < 0 || row >= shown_rows || column < 0 || column >= shown_columns)
        return blank_cell;
    return cells[row][column];
}

void display_set_size(int32_t rows, int32_t columns)
{
    ensure_ready();
    rows = std::min<int32_t>(std::max<int32_t>(rows, DISPLAY_ROWS), DISPLAY_MAX_ROWS);
    columns = std::min<int32_t>(std::max<int32_t>(columns, DISPLAY_COLUMNS), DISPLAY_MAX_COLUMNS);
    /* Cells that leave the display are blank when they come back: those it grows over now. */
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = r < shown_rows ? shown_columns : 0; c < columns; ++c)
            cells[r][c] = blank_cell;
    shown_rows = rows;
    shown_columns = columns;
}

int32_t display_rows(void) { return shown_rows; }
int32_t display_columns(void) { return shown_columns; }

void display_clear(void)
{
    cells_ready = false;
    ensure_ready();
    display_push_all();
}

void display_push_all(void)
{
    if (!cells_ready)
        return; /* nothing drawn yet: every backend starts blank, and blanks show alike */
    const ScreenBackend *backend = backend_current();
    for (int32_t r = 0; r < shown_rows; ++r)
        for (int32_t c = 0; c < shown_columns; ++c)
            backend->put_cell(r, c, cells[r][c].ch, cells[r][c].attr, cells[r][c].line);
}

void draw_paint(Screen *screen)
{
    if (screen->painted)
        draw_restore(screen); /* the geometry may have changed since: save afresh */
    Rect rect = covered(screen);
    screen->saved.clear();
    screen->saved.reserve(static_cast<size_t>(rect.rows) * static_cast<size_t>(rect.columns));
    for (int32_t r = 0; r < rect.rows; ++r)
        for (int32_t c = 0; c < rect.columns; ++c)
            screen->saved.push_back(display_get(rect.top + r, rect.left + c));
    screen->saved_top = rect.top;
    screen->saved_left = rect.left;
    screen->saved_rows = rect.rows;
    screen->saved_columns = rect.columns;
    screen->painted = true;
    draw_border(screen);
    draw_interior(screen);
}

void draw_restore(Screen *screen)
{
    if (!screen->painted)
        return;
    size_t i = 0;
    for (int32_t r = 0; r < screen->saved_rows; ++r)
        for (int32_t c = 0; c < screen->saved_columns; ++c, ++i)
            if (i < screen->saved.size())
                display_put(screen->saved_top + r, screen->saved_left + c, screen->saved[i].ch,
                            screen->saved[i].attr, screen->saved[i].line);
    screen->saved.clear();
    screen->painted = false;
}

void draw_border(Screen *screen)
{
    if (!has_border(screen))
        return;
    draw_horizontal(screen, screen->row - 1, true);
    int32_t title_length = static_cast<int32_t>(
        std::min<size_t>(screen->title.size(), static_cast<size_t>(screen->width)));
    int32_t title_left = screen->column + (screen->width - title_length) / 2;
    put_border_text(screen, screen->row - 1, title_left, screen->title, title_length);
    int32_t first = std::max<int32_t>(0, -screen->row);
    int32_t last = std::min<int32_t>(screen->height, shown_rows - screen->row);
    for (int32_t r = first; r < last; ++r) {
        display_put(screen->row + r, screen->column - 1, '|', screen->colour_border, LINE_VERTICAL);
        display_put(screen->row + r, screen->column + screen->width, '|', screen->colour_border,
                    LINE_VERTICAL);
    }
    draw_prompt_line(screen);
}

void draw_prompt_line(Screen *screen)
{
    if (!has_border(screen))
        return;
    int32_t row = screen->row + screen->height;
    draw_horizontal(screen, row, false);
    put_border_text(screen, row, screen->column, screen->prompt, screen->width);
}

void draw_interior(Screen *screen)
{
    /* Only the part of the interior that lies on the display is drawn. */
    int32_t first_row = std::max<int32_t>(0, -screen->row);
    int32_t last_row = std::min<int32_t>(screen->height, shown_rows - screen->row);
    int32_t first_column = std::max<int32_t>(0, -screen->column);
    int32_t last_column = std::min<int32_t>(screen->width, shown_columns - screen->column);
    for (int32_t r = first_row; r < last_row; ++r)
        for (int32_t c = first_column; c < last_column; ++c)
            put_view(screen, r, c, ' ', screen->colour_window);
    for (const Label &label : screen->layout.labels) {
        int32_t view_row = label.row - screen->scroll_row;
        if (view_row < first_row || view_row >= last_row)
            continue;
        for (size_t k = 0; k < label.text.size(); ++k)
            put_view(screen, view_row,
                     label.column + static_cast<int32_t>(k) - screen->scroll_column, label.text[k],
                     screen->colour_window);
    }
    draw_fields(screen);
}

void draw_field(Screen *screen, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(screen->layout.fields.size()))
        return;
    const Field &field = screen->layout.fields[static_cast<size_t>(index)];
    int32_t view_row = field.row - screen->scroll_row;
    if (view_row < 0 || view_row >= screen->height)
        return;
    uint8_t attr = index == screen->current ? screen->colour_cursor : screen->colour_field;
    size_t data = 0;
    for (size_t k = 0; k < field.tmpl.size(); ++k) {
        char ch = field.tmpl[k];
        if (ch == '#')
            ch = data < field.text.size() ? field.text[data++] : ' ';
        put_view(screen, view_row, field.column + static_cast<int32_t>(k) - screen->scroll_column,
                 ch, attr);
    }
}

void draw_fields(Screen *screen)
{
    for (size_t i = 0; i < screen->layout.fields.size(); ++i)
        draw_field(screen, static_cast<int32_t>(i));
}

void draw_place_cursor(Screen *screen)
{
    const ScreenBackend *backend = backend_current();
    if (screen->current < 0) {
        backend->place_cursor(-1, -1);
        return;
    }
    const Field &field = screen->layout.fields[static_cast<size_t>(screen->current)];
    if (field.kind != FIELD_TEXT || field.tmpl.empty()) {
        backend->place_cursor(-1, -1);
        return;
    }
    /* The template index of data position `cursor`, or just after the last one at the end. */
    size_t index = 0, data = 0, after_last = 0;
    bool found = false;
    for (size_t k = 0; k < field.tmpl.size(); ++k) {
        if (field.tmpl[k] != '#')
            continue;
        if (static_cast<int32_t>(data) == field.cursor && !found) {
            index = k;
            found = true;
        }
        ++data;
        after_last = k + 1;
    }
    if (!found)
        index = std::min(after_last, field.tmpl.size() - 1);
    int32_t view_row = field.row - screen->scroll_row;
    int32_t view_column = field.column + static_cast<int32_t>(index) - screen->scroll_column;
    int32_t row = screen->row + view_row, column = screen->column + view_column;
    if (view_row < 0 || view_row >= screen->height || view_column < 0 ||
        view_column >= screen->width || row < 0 || row >= shown_rows || column < 0 ||
        column >= shown_columns)
        backend->place_cursor(-1, -1);
    else
        backend->place_cursor(row, column);
}

} /* namespace cscape */

using namespace cscape;

extern "C" {

void HOST_CALL screen_paint(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_paint(" + log_screen(screen) + ")");
    if (!handle_live(screen))
        return;
    try {
        draw_paint(screen);
    } catch (const std::bad_alloc &) {
        screen->saved.clear(); /* nothing could be saved: the screen stays off the display */
        screen->painted = false;
    }
}

void HOST_CALL screen_redraw_fields(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_redraw_fields(" + log_screen(screen) + ")");
    if (handle_live(screen) && screen->painted)
        draw_fields(screen);
}

void HOST_CALL display_flush(void)
{
    if (call_log_on())
        call_log_line("display_flush()");
    backend_current()->flush();
}

} /* extern "C" */
