/* The new-location form (new_location_form.h).
 *
 * Module-level state, set at the start of every CreateNewLocation call and used by the key
 * handler while the screen runs:
 *   location_output  the caller's 40-byte LocationRecord buffer: first the target of the
 *                    existence test, then the record that is offered to the store
 *   work             the work buffer that takes each field's text in turn */
#include "forms/new_location_form.h"

#include <string.h>

#include "forms/failure_report.h"
#include "forms/form_fields.h"
#include "forms/form_keys.h"
#include "forms/form_runner.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"

namespace {

enum { FIELD_CODE = 0, FIELD_NAME = 1, FIELD_SAVE = 2, FIELD_CANCEL = 3, CLEARED_FIELDS = 2 };

LocationRecord *location_output;
char work[FORM_WORK_SIZE];

/* Tab, Shift-Tab and the arrows are the screen library's. */
const FormKey location_keys[] = {
    {KEY_F10, FORM_ANY_FIELD, FORM_SAVE},       {KEY_ENTER, FIELD_SAVE, FORM_SAVE},
    {KEY_ENTER_ALT, FIELD_SAVE, FORM_SAVE},     {KEY_ENTER, FIELD_CANCEL, FORM_CANCEL},
    {KEY_ENTER_ALT, FIELD_CANCEL, FORM_CANCEL},
};

/* The registry handed to run_new_record_form, with this form's key handler as entry 13. */
FormRegistry location_form = FORM_REGISTRY(location_form, "newloc_special", newloc_special);
FORM_REGISTRY_COMPLETION(FORM_RANK_LOCATION, location_form);

} // namespace

const HandlerEntry (&location_registry)[FORM_REGISTRY_ENTRIES] = location_form.entries;
const FieldBehaviour &location_string_behaviour = location_form.string_behaviour;
const FieldBehaviour &location_menu_behaviour = location_form.menu_behaviour;

LOOKUP_API uint8_t HOST_CALL CreateNewLocation(void *out, HostContext *context)
{
    if (!out)
        return 0; /* nowhere to put a record: nothing is shown */
    location_output = static_cast<LocationRecord *>(out);
    return run_new_record_form("%sUSER\\NEWLOC.L%0.2d", "newloc_screen", location_form.entries,
                               CLEARED_FIELDS, context);
}

extern "C" uint8_t HOST_CALL newloc_special(Screen *screen, int32_t key)
{
    return form_key_dispatch(screen, key, location_keys,
                             sizeof location_keys / sizeof location_keys[0], save_new_location);
}

int save_new_location(Screen *screen)
{
    LocationRecord *out = location_output;
    form_take_text(screen, FIELD_CODE, work);
    field_normalise(work, LOCATION_CODE_WIDTH);
    if (field_all_equal(work, ' ', LOCATION_CODE_WIDTH)) {
        show_message(MSG_CODE_BLANK, screen);
        return 0;
    }
    /* Any record with this code counts, active or not. */
    if (location_read(work, out) == 0) {
        show_message(MSG_CODE_EXISTS, screen);
        return 0;
    }
    memcpy(out->code, work, LOCATION_CODE_WIDTH);
    record_set_flags(out->flags, RECORD_FLAG_ACTIVE);
    form_store_text(screen, FIELD_NAME, work, out->name, LOCATION_NAME_WIDTH);

    /* An all-blank previous code tells the store to add a record. */
    memset(work, ' ', LOCATION_CODE_WIDTH);
    int32_t status = location_write(work, out);
    if (status != 0) {
        report_failure(host_context_report_source_id(form_context), store_failure_code(status),
                       "Cannot create location");
        show_message(MSG_STORE_FAILED, screen);
        return 0;
    }
    form_remember_code("CurrentLocation:", out->code, work);
    return 1;
}
