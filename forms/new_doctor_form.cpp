/* The new-doctor form (new_doctor_form.h).
 *
 * Module-level state, set at the start of every CreateNewDoctor call and used by the key handler
 * while the screen runs:
 *   doctor_output  the caller's 373-byte DoctorRecord buffer: first the target of the existence
 *                  test, then the record that is offered to the store
 *   work           the work buffer that takes each field's text in turn
 *   alnum          the 10 characters that field_keep_alnum makes of field 11 */
#include "forms/new_doctor_form.h"

#include <stddef.h>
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

enum {
    FIELD_CODE = 0,
    FIELD_DETAIL_11 = 11,
    FIELD_SAVE = 13,
    FIELD_CANCEL = 14,
    CLEARED_FIELDS = 13,
    MARKER_VALUE = 1,
};

DoctorRecord *doctor_output;
char work[FORM_WORK_SIZE];
char alnum[sizeof(DoctorRecord::detail_11)];

const FormKey doctor_keys[] = {
    {KEY_SHIFT_TAB, FORM_ANY_FIELD, FORM_FIELD_PREV},
    {KEY_LEFT, FORM_ANY_FIELD, FORM_FIELD_PREV},
    {KEY_TAB, FORM_ANY_FIELD, FORM_FIELD_NEXT},
    {KEY_RIGHT, FORM_ANY_FIELD, FORM_FIELD_NEXT},
    {KEY_UP, FORM_ANY_FIELD, FORM_FIELD_UP},
    {KEY_DOWN, FORM_ANY_FIELD, FORM_FIELD_DOWN},
    {KEY_F10, FORM_ANY_FIELD, FORM_SAVE},
    {KEY_ENTER, FIELD_SAVE, FORM_SAVE},
    {KEY_ENTER_ALT, FIELD_SAVE, FORM_SAVE},
    {KEY_ENTER, FIELD_CANCEL, FORM_CANCEL},
    {KEY_ENTER_ALT, FIELD_CANCEL, FORM_CANCEL},
};

/* The registry handed to run_new_record_form, with this form's key handler as entry 13. */
FormRegistry doctor_form = FORM_REGISTRY(doctor_form, "newdoc_special", newdoc_special);
FORM_REGISTRY_COMPLETION(FORM_RANK_DOCTOR, doctor_form);

/* A screen field whose normalised text fills a record field. */
struct TextField {
    int32_t field; /* screen field */
    size_t offset; /* record field within the DoctorRecord */
    int32_t width; /* its width */
};

#define RECORD_FIELD(screen_field, member)                                                         \
    {                                                                                              \
        screen_field, offsetof(DoctorRecord, member), (int32_t)sizeof(DoctorRecord::member)        \
    }

/* Stored in this order: the name parts, the marker, details 6 to 10, detail 11, detail 12. */
const TextField name_fields[] = {
    RECORD_FIELD(1, name_block.name_part_1), RECORD_FIELD(2, name_block.name_part_2),
    RECORD_FIELD(3, name_block.name_part_3), RECORD_FIELD(4, name_block.name_part_4),
    RECORD_FIELD(5, name_block.name_part_5),
};
const TextField detail_fields[] = {
    RECORD_FIELD(6, detail_6), RECORD_FIELD(7, detail_7),   RECORD_FIELD(8, detail_8),
    RECORD_FIELD(9, detail_9), RECORD_FIELD(10, detail_10),
};
const TextField last_field = RECORD_FIELD(12, detail_12);

#undef RECORD_FIELD

void store_fields(Screen *screen, DoctorRecord *out, const TextField *fields, size_t count)
{
    unsigned char *record = reinterpret_cast<unsigned char *>(out);
    for (size_t i = 0; i < count; ++i)
        form_store_text(screen, fields[i].field, work,
                        reinterpret_cast<char *>(record + fields[i].offset), fields[i].width);
}

} // namespace

const HandlerEntry (&doctor_registry)[FORM_REGISTRY_ENTRIES] = doctor_form.entries;
const FieldBehaviour &doctor_string_behaviour = doctor_form.string_behaviour;
const FieldBehaviour &doctor_menu_behaviour = doctor_form.menu_behaviour;

LOOKUP_API uint8_t HOST_CALL CreateNewDoctor(void *out, HostContext *context)
{
    if (!out)
        return 0; /* nowhere to put a record: nothing is shown */
    doctor_output = static_cast<DoctorRecord *>(out);
    return run_new_record_form("%sUSER\\NEWDOC.L%0.2d", "NewDoctorPopup", doctor_form.entries,
                               CLEARED_FIELDS, context);
}

/* Left and Right move between fields, never within a field's text. */
extern "C" uint8_t HOST_CALL newdoc_special(Screen *screen, int32_t key)
{
    return form_key_dispatch(screen, key, doctor_keys, sizeof doctor_keys / sizeof doctor_keys[0],
                             save_new_doctor);
}

int save_new_doctor(Screen *screen)
{
    DoctorRecord *out = doctor_output;
    form_take_text(screen, FIELD_CODE, work);
    field_normalise(work, DOCTOR_CODE_WIDTH);
    if (field_all_equal(work, ' ', DOCTOR_CODE_WIDTH)) {
        show_message(MSG_CODE_BLANK, screen);
        return 0;
    }
    /* Any record with this code counts, whatever its flags. */
    if (doctor_read(work, out) == 0) {
        show_message(MSG_CODE_EXISTS, screen);
        return 0;
    }
    memcpy(out->code, work, DOCTOR_CODE_WIDTH);
    record_set_flags(out->flags, RECORD_FLAG_ACTIVE);
    store_fields(screen, out, name_fields, sizeof name_fields / sizeof name_fields[0]);
    out->marker = MARKER_VALUE;
    store_fields(screen, out, detail_fields, sizeof detail_fields / sizeof detail_fields[0]);
    form_take_text(screen, FIELD_DETAIL_11, work);
    field_keep_alnum(work, alnum);
    memcpy(out->detail_11, alnum, sizeof out->detail_11);
    store_fields(screen, out, &last_field, 1);
    memset(out->blank_20, ' ', sizeof out->blank_20);

    /* An all-blank previous code tells the store to add a record. */
    memset(work, ' ', DOCTOR_CODE_WIDTH);
    int32_t status = doctor_write(work, out);
    if (status != 0) {
        report_failure(host_context_report_source_id(form_context), store_failure_code(status),
                       "Cannot create doctor");
        show_message(MSG_STORE_FAILED, screen);
        return 0;
    }
    form_remember_code("CurrentDoctor:", out->code, work);
    return 1;
}
