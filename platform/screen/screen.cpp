/* Screens: making and freeing them, their set-up operations, sideways scrolling and closing.
 *
 * A screen is made (screen_from_menu, scr_file_load) with its position at (1, 1) and its interior
 * as large as its content, no border and the colours 0x07 / 0x07 / 0x70. Set-up operations may
 * come before or after screen_paint; those that change what the border shows (title, prompt)
 * redraw it at once when the screen is on the display, the others take effect at the next paint.
 * screen_close gives back the cells the screen covered and frees it; closing a screen while its
 * own screen_run is under way ends that run, which frees it on its way out. */
#include <new>

#include "platform/screen/call_log.h"
#include "platform/screen/internal.h"

using namespace cscape;

namespace {

// A value past either limit is pulled to that limit rather than refused, so a host's odd position
// still places the screen.
int32_t clamp_position(int32_t value)
{
    if (value < -POSITION_LIMIT)
        return -POSITION_LIMIT;
    if (value > POSITION_LIMIT)
        return POSITION_LIMIT;
    return value;
}

// The operation's text is built only when the log is on. The number logged is the one the caller
// passed, not the one kept, so an ignored width of 0 still shows as 0.
void log_numbers(const char *operation, const Screen *screen, int32_t a)
{
    if (call_log_on())
        call_log_line(std::string(operation) + "(" + log_screen(screen) + ", " + std::to_string(a) +
                      ")");
}

} /* namespace */

namespace cscape {

// Takes over the layout's contents and returns null when memory runs out, so no bad_alloc leaves
// the try block. The size comes from the layout, so the layout must be complete when it is handed
// in.
Screen *screen_make(Layout &&layout)
{
    Screen *screen = nullptr;
    try {
        screen = new Screen;
        screen->layout = std::move(layout);
        // Registration sits inside the try block too, so a bad_alloc from it also frees the new
        // screen.
        handle_add(screen);
    } catch (const std::bad_alloc &) {
        // When the allocation itself failed, screen is still null and the delete does nothing.
        delete screen;
        return nullptr;
    }
    // The number is drawn only once the try block has succeeded, so a failed creation uses none
    // up.
    screen->number = handle_next_number('S');
    screen->width = screen_natural_width(screen);
    screen->height = screen_natural_height(screen);
    // A natural size below 1 is raised to 1, which keeps the same minimum as the width and height
    // setters.
    if (screen->width < 1)
        screen->width = 1;
    if (screen->height < 1)
        screen->height = 1;
    // The current field is an index into layout.fields; -1 stands for a screen without fields.
    screen->current = screen->layout.fields.empty() ? -1 : 0;
    return screen;
}

// The handle goes first, so the pointer is no longer registered as live when its memory is
// released.
void screen_destroy(Screen *screen)
{
    handle_remove(screen);
    delete screen;
}

int32_t screen_natural_width(const Screen *screen) { return layout_width(screen->layout); }
int32_t screen_natural_height(const Screen *screen) { return layout_height(screen->layout); }

// Must follow a change of width, height or scroll offset. The upper limit is applied before the
// lower one because it is negative when the window is larger than the content: content 30 wide in
// a window of 40 gives -10, a scroll of 5 becomes -10, and the second test brings it to 0.
void screen_clamp_scroll(Screen *screen)
{
    int32_t max_column = screen_natural_width(screen) - screen->width;
    int32_t max_row = screen_natural_height(screen) - screen->height;
    if (screen->scroll_column > max_column)
        screen->scroll_column = max_column;
    if (screen->scroll_column < 0)
        screen->scroll_column = 0;
    if (screen->scroll_row > max_row)
        screen->scroll_row = max_row;
    if (screen->scroll_row < 0)
        screen->scroll_row = 0;
}

} /* namespace cscape */

extern "C" {

// As in the other setters, a handle that is not live changes nothing, but the call is still
// logged.
void HOST_CALL screen_set_mode(Screen *screen, int32_t mode)
{
    if (handle_live(screen))
        screen->mode = mode;
    log_numbers("screen_set_mode", screen, mode);
}

void HOST_CALL screen_set_style(Screen *screen, int32_t style)
{
    if (handle_live(screen))
        screen->style = style;
    log_numbers("screen_set_style", screen, style);
}

void HOST_CALL screen_set_border(Screen *screen, ScreenHandler border)
{
    if (handle_live(screen))
        screen->border = border;
    if (call_log_on())
        call_log_line("screen_set_border(" + log_screen(screen) + ", " + log_handler(border) + ")");
}

void HOST_CALL screen_set_mouse_handler(Screen *screen, ScreenHandler handler)
{
    if (handle_live(screen))
        screen->mouse_handler = handler;
    if (call_log_on())
        call_log_line("screen_set_mouse_handler(" + log_screen(screen) + ", " +
                      log_handler(handler) + ")");
}

void HOST_CALL screen_set_key_handler(Screen *screen, KeyHandler handler)
{
    if (handle_live(screen))
        screen->key_handler = handler;
    if (call_log_on())
        call_log_line("screen_set_key_handler(" + log_screen(screen) + ", " +
                      log_pointer(reinterpret_cast<const void *>(handler)) + ")");
}

void HOST_CALL screen_set_position(Screen *screen, int32_t row, int32_t column)
{
    if (handle_live(screen)) {
        // The stored position is the clamped one, while the log line below shows the arguments as
        // given.
        screen->row = clamp_position(row);
        screen->column = clamp_position(column);
    }
    if (call_log_on())
        call_log_line("screen_set_position(" + log_screen(screen) + ", " + std::to_string(row) +
                      ", " + std::to_string(column) + ")");
}

/* Widths and heights below 1 are ignored: a screen always shows at least one cell. */
void HOST_CALL screen_set_width(Screen *screen, int32_t columns)
{
    if (handle_live(screen) && columns >= 1) {
        screen->width = columns > POSITION_LIMIT ? static_cast<int32_t>(POSITION_LIMIT) : columns;
        // Widening lowers the largest possible scroll. With content 80 wide, a window of 40 and a
        // scroll of 40, a new width of 60 leaves room for 20, so the scroll drops to 20.
        screen_clamp_scroll(screen);
    }
    log_numbers("screen_set_width", screen, columns);
}

void HOST_CALL screen_set_height(Screen *screen, int32_t rows)
{
    if (handle_live(screen) && rows >= 1) {
        screen->height = rows > POSITION_LIMIT ? static_cast<int32_t>(POSITION_LIMIT) : rows;
        screen_clamp_scroll(screen);
    }
    log_numbers("screen_set_height", screen, rows);
}

void HOST_CALL screen_set_colours(Screen *screen, uint8_t c1, uint8_t c2, uint8_t c3)
{
    if (handle_live(screen)) {
        screen->colour_window = c1;
        screen->colour_field = c2;
        screen->colour_cursor = c3;
    }
    if (call_log_on())
        call_log_line("screen_set_colours(" + log_screen(screen) + ", " + log_attr(c1) + ", " +
                      log_attr(c2) + ", " + log_attr(c3) + ")");
}

void HOST_CALL screen_set_border_colour(Screen *screen, uint8_t colour)
{
    if (handle_live(screen))
        screen->colour_border = colour;
    if (call_log_on())
        call_log_line("screen_set_border_colour(" + log_screen(screen) + ", " + log_attr(colour) +
                      ")");
}

void HOST_CALL screen_set_title(Screen *screen, const char *text)
{
    if (call_log_on())
        call_log_line("screen_set_title(" + log_screen(screen) + ", " + log_text(text) + ")");
    if (!handle_live(screen))
        return;
    try {
        // A null text counts as an empty one, so null removes the title.
        screen->title = text != nullptr ? text : "";
    } catch (const std::bad_alloc &) {
        // No exception may pass out to the host through this C interface, so running out of memory
        // leaves an empty title instead.
        screen->title.clear();
    }
    if (screen->painted)
        draw_border(screen);
}

void HOST_CALL screen_set_prompt(Screen *screen, const char *text)
{
    if (call_log_on())
        call_log_line("screen_set_prompt(" + log_screen(screen) + ", " + log_text(text) + ")");
    if (!handle_live(screen))
        return;
    try {
        screen->prompt = text != nullptr ? text : "";
    } catch (const std::bad_alloc &) {
        screen->prompt.clear();
    }
    // Only the prompt line is redrawn here, where a new title redraws the border.
    if (screen->painted)
        draw_prompt_line(screen);
}

void HOST_CALL screen_scroll_left(Screen *screen, int32_t columns)
{
    log_numbers("screen_scroll_left", screen, columns);
    // Zero and negative counts do nothing; they do not scroll the other way.
    if (!handle_live(screen) || columns <= 0)
        return;
    int64_t scroll = static_cast<int64_t>(screen->scroll_column) - columns;
    screen->scroll_column = scroll < 0 ? 0 : static_cast<int32_t>(scroll);
    screen_clamp_scroll(screen);
    if (screen->painted)
        draw_interior(screen);
}

void HOST_CALL screen_scroll_right(Screen *screen, int32_t columns)
{
    log_numbers("screen_scroll_right", screen, columns);
    if (!handle_live(screen) || columns <= 0)
        return;
    // The sum is made in 64 bits because a huge count, such as INT32_MAX added to a scroll of 5,
    // would overflow 32. It is capped before it is narrowed again.
    int64_t scroll = static_cast<int64_t>(screen->scroll_column) + columns;
    screen->scroll_column = scroll > CONTENT_MAX_COLUMNS ? static_cast<int32_t>(CONTENT_MAX_COLUMNS)
                                                         : static_cast<int32_t>(scroll);
    // With content 100 wide in a window of 80, a scroll of 15 moved right by 10 gives 25 and is
    // cut to 20 here.
    screen_clamp_scroll(screen);
    if (screen->painted)
        draw_interior(screen);
}

void HOST_CALL screen_close(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_close(" + log_screen(screen) + ")");
    if (!handle_live(screen))
        return;
    // The covered cells are given back before anything is freed, and at once even when a run is
    // still under way.
    if (screen->painted)
        draw_restore(screen);
    if (screen->running > 0) {
        // With the handle gone, later calls on this pointer, a second close included, stop at
        // their handle_live test while the memory stays valid for the run.
        handle_remove(screen); /* screen_run frees it when it unwinds */
        screen->close_pending = true;
        return;
    }
    screen_destroy(screen);
}

} /* extern "C" */
