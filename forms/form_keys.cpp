/* The dispatcher of the forms' key tables (form_keys.h). */
#include "forms/form_keys.h"

namespace {

/* Save and exit: the screen ends with 1 only when the save succeeded; otherwise the form stays
 * open for the user to correct what the message on the prompt line names. */
void save_and_exit(Screen *screen, FormSave save)
{
    if (save(screen) == 1) {
        screen_set_result(screen, 1);
        screen_exit(screen);
    }
}

void apply(Screen *screen, FormAction action, FormSave save)
{
    switch (action) {
    case FORM_SAVE: save_and_exit(screen, save); break;
    case FORM_CANCEL:
        screen_set_result(screen, 0);
        screen_exit(screen);
        break;
    case FORM_FIELD_PREV: screen_field_prev(screen); break;
    case FORM_FIELD_NEXT: screen_field_next(screen); break;
    case FORM_FIELD_UP: screen_field_up(screen); break;
    case FORM_FIELD_DOWN: screen_field_down(screen); break;
    }
}

} // namespace

uint8_t form_key_dispatch(Screen *screen, int32_t key, const FormKey *table, size_t rows,
                          FormSave save)
{
    bool have_field = false;
    int32_t current = 0;
    for (size_t i = 0; i < rows; ++i) {
        const FormKey &row = table[i];
        if (row.key != key)
            continue;
        if (row.field != FORM_ANY_FIELD) {
            if (!have_field) {
                current = screen_current_field(screen);
                have_field = true;
            }
            if (row.field != current)
                continue;
        }
        apply(screen, row.action, save);
        return 1;
    }
    return 0;
}
