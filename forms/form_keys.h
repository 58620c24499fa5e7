/* Key handling of the forms as a table: each form lists its keys as const rows of {key,
 * condition, action}, and form_key_dispatch applies the first row whose key matches and whose
 * condition holds. The shared policy: a key that matches a row is consumed (1), whatever its
 * action achieved; a key that matches none is left to the screen library (0). */
#ifndef FORMS_FORM_KEYS_H
#define FORMS_FORM_KEYS_H

#include <stddef.h>
#include <stdint.h>

#include "host/screen_library.h"

enum { FORM_ANY_FIELD = -1 };

enum FormAction {
    FORM_SAVE,       /* the form's save procedure; on success the screen ends with 1 */
    FORM_CANCEL,     /* the screen ends with 0, without any check */
    FORM_FIELD_PREV, /* screen_field_prev */
    FORM_FIELD_NEXT, /* screen_field_next */
    FORM_FIELD_UP,   /* screen_field_up */
    FORM_FIELD_DOWN, /* screen_field_down */
};

struct FormKey {
    int32_t key;       /* key code (host/keys.h) */
    int32_t field;     /* the current field that the row needs, or FORM_ANY_FIELD */
    FormAction action; /* what the key does */
};

/* A form's save procedure: 1 when the record was stored and remembered, 0 when not. */
typedef int (*FormSave)(Screen *screen);

/* Looks up the key in the table (rows entries) and applies its action. Asks the screen for its
 * current field only when a row of that key needs it. Returns 1 when the key was consumed. */
uint8_t form_key_dispatch(Screen *screen, int32_t key, const FormKey *table, size_t rows,
                          FormSave save);

#endif
