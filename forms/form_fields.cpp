/* Field texts into records, and the remembered code (form_fields.h). */
#include "forms/form_fields.h"

#include <stdio.h>
#include <string.h>

#include "host/host_library.h"
#include "lookup/records.h"

namespace {

const int CODE_WIDTH = 8;
const int KEY_SIZE = 48; /* the longest prefix, "CurrentLocation:", and 8 hex digits fit */

} // namespace

void form_take_text(Screen *screen, int32_t field, char *work)
{
    const char *text = screen_field_text(screen, field);
    size_t length = 0;
    while (text && length < FORM_WORK_SIZE - 1 && text[length] != '\0')
        ++length;
    // When length is 0, text may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (length > 0)
        memcpy(work, text, length);
    work[length] = '\0';
}

void form_store_text(Screen *screen, int32_t field, char *work, char *destination, int32_t width)
{
    form_take_text(screen, field, work);
    field_normalise(work, width);
    // No terminator follows the width characters, so the next record field stays untouched.
    memcpy(destination, work, (size_t)width);
}

void form_remember_code(const char *prefix, const char *code, char *work)
{
    char key[KEY_SIZE];
    // Uppercase hex without padding: station 26 under "CurrentDoctor:" gives "CurrentDoctor:1A".
    snprintf(key, sizeof key, "%s%lX", prefix, (unsigned long)host_station_number());
    // code must not point into work, which is wiped before the copy; both save procedures pass the
    // record's own code.
    memset(work, 0, FORM_WORK_SIZE);
    memcpy(work, code, CODE_WIDTH);
    setting_put(key, work);
}
