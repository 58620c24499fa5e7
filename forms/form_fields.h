/* Taking a form's field texts into records, and remembering the code of a new record as the
 * workstation's current entry. Both forms take every field text through one work buffer of 99
 * characters and a terminator. */
#ifndef FORMS_FORM_FIELDS_H
#define FORMS_FORM_FIELDS_H

#include <stdint.h>

#include "host/screen_library.h"

enum { FORM_WORK_SIZE = 100 };

/* Copies the text of the screen's field into work (FORM_WORK_SIZE bytes): at most 99 characters,
 * then a terminator. A longer text is cut after 99 characters; a field without text gives "". */
void form_take_text(Screen *screen, int32_t field, char *work);

/* Takes the field's text into work, normalises it there to width (at most 99) and copies exactly
 * width characters to destination. */
void form_store_text(Screen *screen, int32_t field, char *work, char *destination, int32_t width);

/* Remembers an 8-character code under prefix plus the workstation number ("%s%lX"): the value is
 * written from work, cleared to zero bytes and holding the code at its start, so the stored text
 * ends after the 8 characters. The settings store's result is not examined. */
void form_remember_code(const char *prefix, const char *code, char *work);

#endif
