/* What the three lookups (areas, doctors, locations) share: one run of a lookup over its record
 * window, the workstation's remembered entry in the settings store, and the display-order
 * setting. Each lookup file holds only what differs between the kinds: its remembered-start
 * procedure, its row formatter, its display-order rule and the constants in its LookupKind.
 *
 * A lookup call, in order: the display order is read (doctors and locations), the kind's
 * procedures, display order and start mode go to its window, the list runs over the window,
 * a chosen entry is copied to the caller and remembered for the workstation, and the window is
 * cleared on every path, so nothing stays allocated between calls. */
#ifndef LOOKUP_LOOKUP_COMMON_H
#define LOOKUP_LOOKUP_COMMON_H

#include <stdint.h>

#include "host/host_context.h"
#include "lookup/pick_list.h"
#include "lookup/record_window.h"

enum {
    LOOKUP_ROW_COLUMNS = 80, /* the row text that a formatter fills: columns 0-79, no terminator */
    LOOKUP_VALUE_SIZE = 100, /* the settings value buffer that setting_get fills */
    LOOKUP_KEY_SIZE = 32,    /* "CurrentLocation:" and eight hexadecimal digits fit */
    LOOKUP_LIST_TOP_ROW = 3, /* where every lookup's list opens */
    LOOKUP_LIST_LEFT_COLUMN = 5,
    LOOKUP_LIST_ROWS = 20,
};

/* The constants and module state of one lookup. */
struct LookupKind {
    int32_t kind;                /* RowKindId of its window */
    const char *station_prefix;  /* settings key of the remembered entry, before the station */
    const char *title;           /* the list's title */
    int32_t row_columns;         /* columns of row text that a list row shows (43 or 22) */
    RowSource source;            /* window_source for this kind */
    WindowProcedures procedures; /* the kind's remembered-start procedure and row formatter */
    char *row_text;              /* LOOKUP_ROW_COLUMNS characters, shared with the list */
    char *station_key;           /* LOOKUP_KEY_SIZE characters */
    char *value;                 /* LOOKUP_VALUE_SIZE characters */
};

/* Runs the lookup: opens the list over the kind's window with the given start mode (0 = on the
 * remembered entry) and display order, and on a choice copies the entry (entry-size bytes) to
 * out and remembers its key. Returns 1 when an entry was chosen, else 0 (Escape, nothing to list,
 * the list not created, or a null context, display settings or out, when nothing is opened). */
uint8_t lookup_run(const LookupKind *lookup, const HostContext *context, int32_t start_mode,
                   int32_t display_order, void *out);

/* Reads the remembered key of the workstation ("%s%lX" of the prefix and host_station_number)
 * into lookup->value. Returns false when there is none. A value shorter than `width` is padded
 * with blanks to the width, so the store always gets a whole fixed-width key. */
bool lookup_remembered_key(const LookupKind *lookup, int32_t width);

/* The display order kept under `key`: `if_missing` when there is no such setting, `if_unusable`
 * when its value is no number from 0 to 1 (lookup_parse_int), else that number. */
int32_t lookup_display_order(const LookupKind *lookup, const char *key, int32_t if_missing,
                             int32_t if_unusable);

/* Reads a decimal number the way "%d" does: leading white space skipped, an optional sign, at
 * least one digit; whatever follows is ignored. Returns false when there is no number or it lies
 * outside the 32-bit signed range (then *number is not written). */
bool lookup_parse_int(const char *text, int32_t *number);

#endif
