/* lookup_doctors: the popup that picks a doctor. Rows show "[code] " and the composed display
 * name; they come from the record store in the order that "DocMaint:DisplayOrder" selects, and
 * the list can open on the doctor last chosen or created at this workstation ("CurrentDoctor:"
 * and the station). */
#include "lookup/doctor_lookup.h"

#include <stddef.h>
#include <string.h>

#include "host/host_library.h"
#include "lookup/lookup_common.h"
#include "lookup/records.h"
#include "lookups.h"

enum { DISPLAY_NAME_WIDTH = 30 };

static char row_text[LOOKUP_ROW_COLUMNS];
static char station_key[LOOKUP_KEY_SIZE];
static char value[LOOKUP_VALUE_SIZE];
static DoctorRecord remembered_record; /* the record read for the remembered code */
static DoctorEntry remembered_entry;   /* the list entry made from it */

/* The order in which the parts stand in the display name. */
static const struct {
    size_t offset; /* within the name block */
    int32_t width;
    bool comma; /* a comma directly after the part */
} name_parts[] = {
    {offsetof(DoctorNameBlock, name_part_1), 30, true},
    {offsetof(DoctorNameBlock, name_part_4), 10, false},
    {offsetof(DoctorNameBlock, name_part_2), 30, false},
    {offsetof(DoctorNameBlock, name_part_3), 30, false},
    {offsetof(DoctorNameBlock, name_part_5), 20, false},
};

int32_t append_trimmed(const char *source, int32_t source_width, char *destination,
                       int32_t destination_width, int32_t position, bool comma)
{
    const int32_t length = field_trimmed_length(source, source_width);
    if (length == 0)
        return position;
    for (int32_t i = 0; i < length && position < destination_width; ++i)
        destination[position++] = source[i];
    if (comma) {
        if (destination_width - position >= 2)
            destination[position] = ',';
        ++position;
    }
    if (destination_width - position >= 1)
        destination[position] = ' ';
    return position + 1;
}

void compose_doctor_name(const char *name_block, char *destination, int32_t width)
{
    if (width > 0)
        memset(destination, ' ', (size_t)width);
    int32_t position = 0;
    for (const auto &part : name_parts)
        position = append_trimmed(name_block + part.offset, part.width, destination, width,
                                  position, part.comma);
}

static int32_t doctor_rows(int32_t command) { return window_source(ROW_DOCTOR, command); }

/* The remembered doctor's list entry, when the store still has it and it is active. */
static const unsigned char *doctor_remembered(void);

/* Columns: 0 blank, 1 '[', 2-9 code, 10 ']', 11 blank, 12-41 display name, 42-79 blank. */
static void doctor_format_row(const unsigned char *entry)
{
    const char *text = reinterpret_cast<const char *>(entry);
    memset(row_text, ' ', sizeof row_text);
    row_text[1] = '[';
    memcpy(row_text + 2, text + DOCTOR_CODE, DOCTOR_CODE_WIDTH);
    row_text[10] = ']';
    compose_doctor_name(text + DOCTOR_ENTRY_NAME_BLOCK, row_text + 12, DISPLAY_NAME_WIDTH);
}

static const LookupKind doctor_lookup = {
    ROW_DOCTOR, "CurrentDoctor:", "< Select Doctor >",
    43,         doctor_rows,      {doctor_remembered, doctor_format_row},
    row_text,   station_key,      value,
};

static const unsigned char *doctor_remembered(void)
{
    if (!lookup_remembered_key(&doctor_lookup, DOCTOR_CODE_WIDTH))
        return nullptr;
    if (doctor_read(value, &remembered_record) != 0)
        return nullptr;
    if (!(record_flags(remembered_record.flags) & RECORD_FLAG_ACTIVE))
        return nullptr;
    record_doctor_entry(&remembered_record, &remembered_entry);
    return reinterpret_cast<const unsigned char *>(&remembered_entry);
}

LOOKUP_API uint8_t HOST_CALL lookup_doctors(HostContext *context, int32_t start_mode,
                                            int32_t ignored, void *out)
{
    (void)ignored;
    /* 1 unless the setting holds a usable 0 or 1. */
    const int32_t order = lookup_display_order(&doctor_lookup, "DocMaint:DisplayOrder", 1, 1);
    return lookup_run(&doctor_lookup, context, start_mode, order, out);
}
