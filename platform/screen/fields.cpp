/* Fields: their texts, the cursor field and how it moves, and the editing of text fields.
 *
 * A field's text has one character per data position of its template and is owned by the
 * screen. screen_set_field_text reads the caller's text only up to a NUL or the field's width,
 * whichever comes first, so a fixed-width text without a terminator is safe; it may point into
 * another field of the same screen (or the same field), since it is copied aside first.
 * screen_field_text hands out the field's own buffer: exactly the width, NUL-terminated, valid
 * until that field changes.
 *
 * The cursor field moves by number (next / previous, wrapping) or geometrically (up / down: to
 * the nearest row above or below that holds a field, and there to the field whose first column
 * is nearest; no wrapping). Moving onto a field puts its editing cursor at its start; the view
 * scrolls vertically to keep the cursor field's row inside the interior.
 *
 * A text field is edited only when its behaviour enters it for editing (string_field_enter in
 * slot 1, as the forms' text fields have); one without (the lookups' list rows) shows its text
 * and holds the cursor but takes no typing and no editing keys, so a key that its screen's key
 * handler leaves to the library changes nothing. An edited field takes every key whose character
 * byte is a printable character of the code page (screen_codepage.h): 0x20-0x7E, and from 0x80
 * up what the code page has (0x81 is 'ü' in 850). It overwrites at its editing cursor; the
 * cursor never passes the field's width
 * (typing at the end is ignored). Backspace removes the character before the cursor, Delete the
 * one under it, pulling the rest left; Left / Right move within the text, Home / End to its start
 * and to the end of its text (after the last non-blank). */
#include <stdlib.h>

#include <algorithm>
#include <new>

#include "host/keys.h"
#include "platform/screen/call_log.h"
#include "platform/screen/internal.h"

using namespace cscape;

namespace cscape {

FieldKind field_kind_of(const FieldBehaviour *behaviour)
{
    if (behaviour == nullptr)
        return FIELD_PLAIN;
    if (behaviour->slot_3 == string_field_key)
        return FIELD_TEXT;
    if (behaviour->slot_3 == menu_field_key)
        return FIELD_MENU;
    return FIELD_PLAIN;
}

int32_t template_data_width(const std::string &tmpl)
{
    int32_t width = 0;
    for (char c : tmpl)
        if (c == '#')
            ++width;
    return width;
}

void field_fill(Field &field, const char *text)
{
    size_t width = field.text.size();
    size_t length = 0;
    if (text != nullptr)
        while (length < width && text[length] != '\0')
            ++length;
    std::string copy(text != nullptr ? text : "", length); /* aside first: text may be ours */
    copy.resize(width, ' ');
    field.text.replace(0, width, copy);
    if (field.cursor > static_cast<int32_t>(width))
        field.cursor = static_cast<int32_t>(width);
}

Field field_make(int32_t row, int32_t column, const std::string &tmpl,
                 const FieldBehaviour *behaviour, const char *initial)
{
    Field field;
    field.row = row;
    field.column = column;
    field.tmpl = tmpl;
    field.text.assign(static_cast<size_t>(template_data_width(tmpl)), ' ');
    field.behaviour = behaviour;
    field.kind = field_kind_of(behaviour);
    field_fill(field, initial);
    return field;
}

int32_t layout_width(const Layout &layout)
{
    int32_t width = 0;
    for (const Field &field : layout.fields)
        width = std::max(width, field.column + static_cast<int32_t>(field.tmpl.size()));
    for (const Label &label : layout.labels)
        width = std::max(width, label.column + static_cast<int32_t>(label.text.size()));
    return width;
}

int32_t layout_height(const Layout &layout)
{
    int32_t height = 0;
    for (const Field &field : layout.fields)
        height = std::max(height, field.row + 1);
    for (const Label &label : layout.labels)
        height = std::max(height, label.row + 1);
    return height;
}

void field_move_to(Screen *screen, int32_t field)
{
    int32_t count = static_cast<int32_t>(screen->layout.fields.size());
    if (field < 0 || field >= count)
        return;
    int32_t previous = screen->current;
    screen->current = field;
    Field &target = screen->layout.fields[static_cast<size_t>(field)];
    target.cursor = 0;
    int32_t scroll = screen->scroll_row;
    if (target.row < screen->scroll_row)
        screen->scroll_row = target.row;
    else if (target.row >= screen->scroll_row + screen->height)
        screen->scroll_row = target.row - screen->height + 1;
    screen_clamp_scroll(screen);
    if (!screen->painted)
        return;
    if (scroll != screen->scroll_row) {
        draw_interior(screen);
    } else {
        if (previous != field)
            draw_field(screen, previous);
        draw_field(screen, field);
    }
}

void field_step(Screen *screen, int32_t delta)
{
    int32_t count = static_cast<int32_t>(screen->layout.fields.size());
    if (count == 0)
        return;
    int32_t from = screen->current < 0 ? 0 : screen->current;
    field_move_to(screen, ((from + delta) % count + count) % count);
}

void field_vertical(Screen *screen, int32_t direction)
{
    const std::vector<Field> &fields = screen->layout.fields;
    if (screen->current < 0)
        return;
    const Field &from = fields[static_cast<size_t>(screen->current)];
    int32_t best = -1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        int32_t rows = (f.row - from.row) * direction; /* > 0 on the wanted side */
        if (rows <= 0)
            continue;
        if (best < 0) {
            best = static_cast<int32_t>(i);
            continue;
        }
        const Field &b = fields[static_cast<size_t>(best)];
        int32_t best_rows = (b.row - from.row) * direction;
        int32_t distance = std::abs(f.column - from.column);
        int32_t best_distance = std::abs(b.column - from.column);
        if (rows < best_rows || (rows == best_rows && distance < best_distance))
            best = static_cast<int32_t>(i);
    }
    if (best >= 0)
        field_move_to(screen, best);
}

bool field_edited(const Field &field)
{
    return field.kind == FIELD_TEXT && field.behaviour->slot_1 == string_field_enter;
}

/* Where the field's text ends: after its last non-blank. */
static int32_t text_end(const Field &field)
{
    int32_t end = static_cast<int32_t>(field.text.size());
    while (end > 0 && field.text[static_cast<size_t>(end - 1)] == ' ')
        --end;
    return end;
}

void field_place_cursor(Screen *screen, int32_t position)
{
    if (screen->current < 0)
        return;
    Field &field = screen->layout.fields[static_cast<size_t>(screen->current)];
    field.cursor = std::max<int32_t>(0, std::min(position, text_end(field)));
}

bool field_edit_key(Screen *screen, int32_t key)
{
    if (screen->current < 0)
        return false;
    Field &field = screen->layout.fields[static_cast<size_t>(screen->current)];
    if (!field_edited(field))
        return false; /* not a text field, or one that is shown and not edited */
    std::string &text = field.text;
    int32_t width = static_cast<int32_t>(text.size());
    int32_t end = text_end(field);
    int32_t &cursor = field.cursor;
    int32_t c = key & 0xFF;
    switch (key) {
    case KEY_LEFT:
        if (cursor > 0)
            --cursor;
        break;
    case KEY_RIGHT:
        if (cursor < end)
            ++cursor;
        break;
    case KEY_HOME: cursor = 0; break;
    case KEY_END: cursor = end; break;
    case KEY_BACKSPACE:
        if (cursor == 0)
            return true;
        --cursor;
        text.erase(static_cast<size_t>(cursor), 1);
        text.push_back(' ');
        break;
    case KEY_DELETE:
        if (cursor >= width)
            return true;
        text.erase(static_cast<size_t>(cursor), 1);
        text.push_back(' ');
        break;
    default:
        if (key < 0 || key > 0xFFFF || !display_typeable(static_cast<unsigned char>(c)))
            return false;
        if (cursor >= width)
            return true; /* full: the character is dropped */
        text[static_cast<size_t>(cursor)] = static_cast<char>(c);
        ++cursor;
        break;
    }
    if (screen->painted)
        draw_field(screen, screen->current);
    return true;
}

} /* namespace cscape */

extern "C" {

void HOST_CALL screen_set_field_text(Screen *screen, const char *text, int32_t field)
{
    bool live = handle_live(screen);
    bool in_range =
        live && field >= 0 && field < static_cast<int32_t>(screen->layout.fields.size());
    if (call_log_on()) {
        std::string shown =
            in_range ? log_text(text, screen->layout.fields[static_cast<size_t>(field)].text.size())
                     : log_pointer(text);
        call_log_line("screen_set_field_text(" + log_screen(screen) + ", " + shown + ", " +
                      std::to_string(field) + ")");
    }
    if (!in_range)
        return;
    try {
        field_fill(screen->layout.fields[static_cast<size_t>(field)], text);
    } catch (const std::bad_alloc &) {
        /* the field keeps its old text */
    }
}

const char *HOST_CALL screen_field_text(Screen *screen, int32_t field)
{
    const char *text = "";
    if (handle_live(screen) && field >= 0 &&
        field < static_cast<int32_t>(screen->layout.fields.size()))
        text = screen->layout.fields[static_cast<size_t>(field)].text.c_str();
    if (call_log_on())
        call_log_line("screen_field_text(" + log_screen(screen) + ", " + std::to_string(field) +
                      ") = " + log_text(text));
    return text;
}

int32_t HOST_CALL screen_current_field(Screen *screen)
{
    int32_t current = handle_live(screen) ? screen->current : -1;
    if (call_log_on())
        call_log_line("screen_current_field(" + log_screen(screen) +
                      ") = " + std::to_string(current));
    return current;
}

void HOST_CALL screen_goto_field(Screen *screen, int32_t field)
{
    if (call_log_on())
        call_log_line("screen_goto_field(" + log_screen(screen) + ", " + std::to_string(field) +
                      ")");
    if (handle_live(screen))
        field_move_to(screen, field);
}

void HOST_CALL screen_field_next(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_field_next(" + log_screen(screen) + ")");
    if (handle_live(screen))
        field_step(screen, 1);
}

void HOST_CALL screen_field_prev(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_field_prev(" + log_screen(screen) + ")");
    if (handle_live(screen))
        field_step(screen, -1);
}

void HOST_CALL screen_field_up(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_field_up(" + log_screen(screen) + ")");
    if (handle_live(screen))
        field_vertical(screen, -1);
}

void HOST_CALL screen_field_down(Screen *screen)
{
    if (call_log_on())
        call_log_line("screen_field_down(" + log_screen(screen) + ")");
    if (handle_live(screen))
        field_vertical(screen, 1);
}

} /* extern "C" */
