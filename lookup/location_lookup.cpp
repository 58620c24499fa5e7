/* lookup_locations: the popup that picks a location. Rows show "[code] name"; they come from the
 * record store in the order that "LocMaint:DisplayOrder" selects, and the list can open on the
 * location last chosen or created at this workstation ("CurrentLocation:" and the station). */
#include <string.h>

#include "host/host_library.h"
#include "lookup/lookup_common.h"
#include "lookup/records.h"
#include "lookups.h"

static char row_text[LOOKUP_ROW_COLUMNS];
static char station_key[LOOKUP_KEY_SIZE];
static char value[LOOKUP_VALUE_SIZE];
static LocationRecord remembered; /* the record read for the remembered code */

static int32_t location_rows(int32_t command) { return window_source(ROW_LOCATION, command); }

/* The remembered location, when the store still has it and it is active. */
static const unsigned char *location_remembered(void);

/* Columns: 0 blank, 1 '[', 2-9 code, 10 ']', 11 blank, 12-41 name, 42-79 blank. */
static void location_format_row(const unsigned char *entry)
{
    const char *text = reinterpret_cast<const char *>(entry);
    memset(row_text, ' ', sizeof row_text);
    row_text[1] = '[';
    memcpy(row_text + 2, text + LOCATION_CODE, LOCATION_CODE_WIDTH);
    row_text[10] = ']';
    memcpy(row_text + 12, text + LOCATION_NAME, LOCATION_NAME_WIDTH);
}

static const LookupKind location_lookup = {
    ROW_LOCATION, "CurrentLocation:", "< Select Location >",
    43,           location_rows,      {location_remembered, location_format_row},
    row_text,     station_key,        value,
};

static const unsigned char *location_remembered(void)
{
    if (!lookup_remembered_key(&location_lookup, LOCATION_CODE_WIDTH))
        return nullptr;
    if (location_read(value, &remembered) != 0)
        return nullptr;
    if (!(record_flags(remembered.flags) & RECORD_FLAG_ACTIVE))
        return nullptr;
    return reinterpret_cast<const unsigned char *>(&remembered);
}

LOOKUP_API uint8_t HOST_CALL lookup_locations(HostContext *context, int32_t start_mode,
                                              int32_t ignored, void *out)
{
    (void)ignored;
    /* A missing setting gives 1, a present but unusable one 0. */
    const int32_t order = lookup_display_order(&location_lookup, "LocMaint:DisplayOrder", 1, 0);
    return lookup_run(&location_lookup, context, start_mode, order, out);
}
