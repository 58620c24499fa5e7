/* The mouse handler sedmou_GreedyClick: what the mouse does on a screen that has it (the lookups'
 * lists, the forms whose screen file names it, the demo host's menu).
 *
 * A mouse event becomes the keys that a person would press to do the same, each delivered as a
 * key of the run (key_run_deliver: the screen's key handler first, then the library's own
 * handling), so that the key handler and the fields behave exactly as they do for those keys
 * and ask nothing more of whatever stands behind them (a list's row source, a form's checks):
 *
 *   event                              keys
 *   click on a field                   Tab, or Shift-Tab for a field before the cursor field,
 *                                      until the cursor is on it; stops when a key ends the
 *                                      run or leaves the cursor where it was (a key handler
 *                                      that keeps it). Once there:
 *                                        an edited text field: none; its editing cursor goes to
 *                                        the character clicked, or to the end of its text;
 *                                        a menu field (a button, a menu item): Enter, pressing it;
 *                                        any other field (a list row): Enter when the click was
 *                                        on the cursor field already, choosing it
 *   double click on a field            as a click, and then Enter on any other field (a list
 *                                      row is chosen at once; a button is pressed only once)
 *   wheel up, wheel down               Up, Down: one per notch, wherever the pointer is
 *   a click on no field                nothing: a label, a blank cell, the border, outside the
 *                                      window, a field that shows nothing and takes no typing
 *                                      (a list row without an entry)
 *
 * The field under the pointer is the one whose template covers the cell; on a row of the
 * window that holds one field and no label (a list's row), the whole row stands for it, its
 * margins included. Only the running screen takes events, and only where it shows its content
 * (its interior, on the display). */
#include "host/keys.h"
#include "platform/screen/call_log.h"
#include "platform/screen/internal.h"

namespace cscape {
namespace {

const int32_t NO_FIELD = -1;

/* Where a click landed: the field, and the data position in it. */
struct Hit {
    int32_t field;    /* NO_FIELD when none */
    int32_t position; /* data position under the pointer, or the field's width after its end */
};

/* Whether the field shows only blanks: its template's letters and its text. */
bool shows_nothing(const Field &field)
{
    size_t data = 0;
    for (char c : field.tmpl) {
        char shown = c == '#' ? (data < field.text.size() ? field.text[data++] : ' ') : c;
        if (shown != ' ' && shown != '\0')
            return false;
    }
    return true;
}

/* The data position of template index `index` of the field: how many data positions lie before
 * it. */
int32_t data_position(const Field &field, int32_t index)
{
    int32_t position = 0;
    for (int32_t k = 0; k < index && k < static_cast<int32_t>(field.tmpl.size()); ++k)
        if (field.tmpl[static_cast<size_t>(k)] == '#')
            ++position;
    return position;
}

Hit hit_at(const Screen *screen, int32_t row, int32_t column)
{
    Hit none = {NO_FIELD, 0};
    if (row < 0 || row >= display_rows() || column < 0 || column >= display_columns())
        return none;
    int64_t view_row = static_cast<int64_t>(row) - screen->row;
    int64_t view_column = static_cast<int64_t>(column) - screen->column;
    if (view_row < 0 || view_row >= screen->height || view_column < 0 ||
        view_column >= screen->width)
        return none;
    const int64_t content_row = view_row + screen->scroll_row;
    const int64_t content_column = view_column + screen->scroll_column;
    const std::vector<Field> &fields = screen->layout.fields;
    int32_t on_row = 0, only = NO_FIELD;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &field = fields[i];
        if (field.row != content_row)
            continue;
        ++on_row;
        only = static_cast<int32_t>(i);
        int64_t index = content_column - field.column;
        if (index >= 0 && index < static_cast<int64_t>(field.tmpl.size()))
            return {only, data_position(field, static_cast<int32_t>(index))};
    }
    if (on_row != 1)
        return none;
    for (const Label &label : screen->layout.labels)
        if (label.row == content_row)
            return none;
    const Field &field = fields[static_cast<size_t>(only)];
    return {only, content_column < field.column ? 0 : template_data_width(field.tmpl)};
}

/* Tab or Shift-Tab until the cursor is on the target field. True when it got there and the run
 * goes on. */
bool move_to(KeyRun *run, int32_t target)
{
    Screen *screen = run->screen;
    const size_t count = screen->layout.fields.size();
    for (size_t step = 0; step < count && screen->current != target; ++step) {
        const int32_t before = screen->current;
        key_run_deliver(run, target > before ? KEY_TAB : KEY_SHIFT_TAB);
        if (run->ended || screen->current == before)
            return false;
    }
    return screen->current == target;
}

void click(KeyRun *run, const Hit &hit, bool twice)
{
    Screen *screen = run->screen;
    const bool was_current = screen->current == hit.field;
    if (!move_to(run, hit.field))
        return;
    const Field &field = screen->layout.fields[static_cast<size_t>(hit.field)];
    if (field_edited(field)) {
        field_place_cursor(screen, hit.position);
        return;
    }
    if (field.kind == FIELD_MENU || was_current || twice)
        key_run_deliver(run, KEY_ENTER);
}

} /* namespace */

void mouse_greedy_click(KeyRun *run, const MouseEvent &event)
{
    Screen *screen = run->screen;
    const std::string handler = call_log_on() ? " -> " + run->name + " sedmou_GreedyClick" : "";
    if (event.kind == MOUSE_WHEEL_UP || event.kind == MOUSE_WHEEL_DOWN) {
        if (call_log_on())
            call_log_line(log_mouse(event) + handler);
        key_run_deliver(run, event.kind == MOUSE_WHEEL_UP ? KEY_UP : KEY_DOWN);
        return;
    }
    Hit hit = hit_at(screen, event.row, event.column);

    if (hit.field != NO_FIELD) {
        const Field &field = screen->layout.fields[static_cast<size_t>(hit.field)];
        if (!field_edited(field) && shows_nothing(field))
            hit.field = NO_FIELD;
    }
    if (call_log_on())
        call_log_line(
            log_mouse(event) + handler +
            (hit.field == NO_FIELD ? " on no field" : " on field " + std::to_string(hit.field)));
    if (hit.field != NO_FIELD)
        click(run, hit, event.kind == MOUSE_DOUBLE_CLICK);
}

} /* namespace cscape */
