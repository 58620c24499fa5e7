/* lookup_areas: the popup that picks an area. Rows show the area name; they come from the record
 * store (areas have no display-order setting), and the list can open on the area last chosen at
 * this workstation ("CurrentArea:" and the station). No flag of an area is tested. */
#include <string.h>

#include "host/host_library.h"
#include "lookup/lookup_common.h"
#include "lookup/records.h"
#include "lookups.h"

static char row_text[LOOKUP_ROW_COLUMNS];
static char station_key[LOOKUP_KEY_SIZE];
static char value[LOOKUP_VALUE_SIZE];
static AreaRecord remembered; /* the record read for the remembered name */

static int32_t area_rows(int32_t command) { return window_source(ROW_AREA, command); }

/* The remembered area, when the store still has it. */
static const unsigned char *area_remembered(void);

/* Columns: 0 blank, 1-20 name, 21-79 blank. */
static void area_format_row(const unsigned char *entry)
{
    memset(row_text, ' ', sizeof row_text);
    memcpy(row_text + 1, reinterpret_cast<const char *>(entry) + AREA_NAME, AREA_NAME_WIDTH);
}

static const LookupKind area_lookup = {
    ROW_AREA, "CurrentArea:", "< Select Area >",
    22,       area_rows,      {area_remembered, area_format_row},
    row_text, station_key,    value,
};

static const unsigned char *area_remembered(void)
{
    if (!lookup_remembered_key(&area_lookup, AREA_NAME_WIDTH))
        return nullptr;
    if (area_read(value, &remembered) != 0)
        return nullptr;
    return reinterpret_cast<const unsigned char *>(&remembered);
}

LOOKUP_API uint8_t HOST_CALL lookup_areas(HostContext *context, int32_t start_mode, int32_t ignored,
                                          void *out)
{
    (void)ignored;
    return lookup_run(&area_lookup, context, start_mode, 0, out);
}
