/* One run of a lookup, the workstation's remembered entry, the display-order setting (see
 * lookup_common.h). */
#include "lookup/lookup_common.h"

#include <stdio.h>
#include <string.h>

#include "host/host_library.h"

// Reading and remembering both build the key here, so they meet on the same setting: station 26
// under "CurrentLocation:" gives "CurrentLocation:1A". The result stays in the lookup's own buffer
// until the next call.
static void station_key(const LookupKind *lookup)
{
    snprintf(lookup->station_key, LOOKUP_KEY_SIZE, "%s%lX", lookup->station_prefix,
             (unsigned long)host_station_number());
}

/* setting_get into the lookup's value buffer, which is cleared first and always ends in a NUL
 * inside its 100 bytes. Returns true when the setting exists. */
static bool setting_read(const LookupKind *lookup, const char *key)
{
    // One buffer serves both the display order and the remembered key, so clearing it keeps text
    // of an earlier read out of this one.
    memset(lookup->value, 0, LOOKUP_VALUE_SIZE);
    if (setting_get(key, lookup->value) != 0)
        return false;
    lookup->value[LOOKUP_VALUE_SIZE - 1] = '\0';
    return true;
}

bool lookup_remembered_key(const LookupKind *lookup, int32_t width)
{
    station_key(lookup);
    if (!setting_read(lookup, lookup->station_key))
        return false;
    // With width 8, a stored "AB" gets blanks at 2 to 7. The second bound spares the final NUL; a
    // value longer than the width is left uncut.
    for (size_t i = strlen(lookup->value); i < (size_t)width && i < LOOKUP_VALUE_SIZE - 1; ++i)
        lookup->value[i] = ' ';
    return true;
}

/* The value is the key field as stored, trailing blanks included, in a buffer of zero bytes. */
static void remember_current(const LookupKind *lookup, const char *key_field, int32_t width)
{
    station_key(lookup);
    // The key field is copied without a terminator, so the zero bytes after it end the string;
    // width must stay below LOOKUP_VALUE_SIZE.
    memset(lookup->value, 0, LOOKUP_VALUE_SIZE);
    memcpy(lookup->value, key_field, (size_t)width);
    setting_put(lookup->station_key, lookup->value); /* a failure is not reported */
}

bool lookup_parse_int(const char *text, int32_t *number)
{
    const int64_t limit = (int64_t)INT32_MAX + 1; /* the magnitude of INT32_MIN */
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Testing after each digit keeps the magnitude at or below 2147483648 before the next
        // multiplication, so the 64-bit value cannot overflow however many digits follow.
        if (magnitude > limit)
            return false;
    }
    // "-2147483648" passes, while "2147483648" is one above INT32_MAX and is refused.
    if (!negative && magnitude == limit)
        return false;
    *number = (int32_t)(negative ? -magnitude : magnitude);
    return true;
}

int32_t lookup_display_order(const LookupKind *lookup, const char *key, int32_t if_missing,
                             int32_t if_unusable)
{
    if (!setting_read(lookup, key))
        return if_missing;
    int32_t number;
    // "1 x" gives 1, since text after the digits is ignored; "2" and "-1" give if_unusable. A
    // failed parse ends the test before the unset number is read.
    if (!lookup_parse_int(lookup->value, &number) || number < 0 || number > 1)
        return if_unusable;
    return number;
}

uint8_t lookup_run(const LookupKind *lookup, const HostContext *context, int32_t start_mode,
                   int32_t display_order, void *out)
{
    const DisplaySettings *settings = context ? host_context_settings(context) : nullptr;
    if (!settings || !out)
        return 0;
    const RowKind *kind = window_kind(lookup->kind);
    RecordWindow *window = window_of(lookup->kind);

    // The window must be set up before pick_list_run, which requests PICK_START before the list is
    // painted.
    window_set_procedures(lookup->kind, &lookup->procedures);
    window_set_display_order(lookup->kind, display_order);
    window->start_mode = start_mode;

    // Only odd-numbered segments carry row text, and zero widths are skipped. A 43-column row at
    // left column 5 fits (5 + 43 + 3 < 78), giving a window 45 columns wide.
    const int32_t segment_widths[3] = {0, lookup->row_columns, 0};
    PickListSpec layout;
    layout.colour_1 = settings->colour_a;
    layout.colour_2 = settings->colour_a;
    layout.colour_3 = settings->colour_d;
    layout.border_colour = settings->colour_border;
    layout.top_row = LOOKUP_LIST_TOP_ROW;
    layout.left_column = LOOKUP_LIST_LEFT_COLUMN;
    layout.title = lookup->title;
    layout.visible_rows = LOOKUP_LIST_ROWS;
    layout.segment_count = 3;
    layout.segment_widths = segment_widths;

    const bool chosen = pick_list_run(lookup->source, &window->current, lookup->row_text,
                                      &layout) == PICK_LIST_CHOSEN &&
                        window->current != nullptr;
    if (chosen) {
        const unsigned char *entry =
            window_node_entry(static_cast<const WindowNode *>(window->current));
        // The entry lies in a window node, so both copies must be made before window_clear; out
        // needs room for entry_size bytes.
        memcpy(out, entry, (size_t)kind->entry_size);
        remember_current(lookup, reinterpret_cast<const char *>(entry) + kind->key_offset,
                         kind->key_width);
    }
    window_clear(lookup->kind);
    return chosen ? 1 : 0;
}
