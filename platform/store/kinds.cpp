/* The three directories of the record store.
 *
 * Orders (a list call's display_order):
 *   areas      one order: by name (sort form), then by the exact name bytes
 *   doctors    0: by code; 1: by name_part_1, then name_part_2 (sort forms), then code
 *   locations  0: by code; 1: by name (sort form), then code
 * Every order ends with the key, so it is total and a key positions exactly. Each backend serves
 * each order by the primary key or by one index, paged from the anchor, never by OFFSET. */
#include "platform/store/kinds.h"

#include <string.h>

#include "platform/store/fixed_text.h"
#include "platform/store/layout.h"

namespace {

using namespace store_layout;

void copy_whole_area(const unsigned char *record, unsigned char *entry)
{
    memcpy(entry, record, AREA_SIZE);
}

void copy_whole_location(const unsigned char *record, unsigned char *entry)
{
    memcpy(entry, record, LOCATION_SIZE);
}

void cut_doctor_entry(const unsigned char *record, unsigned char *entry)
{
    memcpy(entry, record, DOCTOR_ENTRY_HEAD);
    memcpy(entry + DOCTOR_ENTRY_HEAD, record + DOCTOR_ENTRY_NAMES, DOCTOR_ENTRY_NAMES_SIZE);
}

constexpr KindDef KINDS[] = {
    /* STORE_AREAS */
    {"area",
     "name",
     nullptr,
     AREA_SIZE,
     AREA_SIZE,
     AREA_NAME,
     AREA_NAME_WIDTH,
     1,
     {{"sort_name", AREA_NAME, AREA_NAME_WIDTH}, {nullptr, 0, 0}},
     true,
     false,
     copy_whole_area},
    /* STORE_DOCTORS */
    {"doctor",
     "code",
     "doctor_departed",
     DOCTOR_SIZE,
     DOCTOR_ENTRY_SIZE,
     DOCTOR_CODE,
     CODE_WIDTH,
     2,
     {{"sort_name_1", DOCTOR_NAME_PART_1, DOCTOR_NAME_PART_WIDTH},
      {"sort_name_2", DOCTOR_NAME_PART_2, DOCTOR_NAME_PART_WIDTH}},
     false,
     true,
     cut_doctor_entry},
    /* STORE_LOCATIONS */
    {"location",
     "code",
     "location_departed",
     LOCATION_SIZE,
     LOCATION_SIZE,
     LOCATION_CODE,
     CODE_WIDTH,
     1,
     {{"sort_name", LOCATION_NAME, LOCATION_NAME_WIDTH}, {nullptr, 0, 0}},
     false,
     true,
     copy_whole_location},
};
constexpr int KIND_COUNT = 3;

constexpr bool widths_fit()
{
    for (const KindDef &k : KINDS) {
        if (k.key_width > MAX_KEY_WIDTH)
            return false;
        for (int i = 0; i < k.sort_count; ++i)
            if (k.sort[i].width > MAX_SORT_WIDTH)
                return false;
    }
    return true;
}
static_assert(widths_fit(), "a key or sort field is wider than MAX_KEY_WIDTH or MAX_SORT_WIDTH");

} // namespace

const KindDef &kind_def(StoreKind kind) { return KINDS[kind]; }

void kind_derive(const KindDef &k, const unsigned char *record, DerivedColumns *out)
{
    fixed_text_key(record + k.key_offset, k.key_width, out->key);
    for (int i = 0; i < k.sort_count; ++i)
        fixed_text_sort(record + k.sort[i].offset, k.sort[i].width, out->sort[i]);
}

int order_columns(const KindDef &k, bool by_name)
{
    return (by_name || !k.has_code_order ? k.sort_count : 0) + 1;
}

static bool same_bytes(const unsigned char *column, size_t size, const unsigned char *expected,
                       size_t width)
{
    return column && size == width && memcmp(column, expected, width) == 0;
}

bool kind_row_listable(const KindDef &k, const unsigned char *record, size_t record_size,
                       const unsigned char *key, size_t key_size, const unsigned char *sort,
                       size_t sort_size)
{
    if (!record || record_size != k.record_size)
        return false;
    DerivedColumns derived;
    kind_derive(k, record, &derived);
    return !fixed_text_blank(derived.key, k.key_width) &&
           same_bytes(key, key_size, derived.key, k.key_width) &&
           (!k.sort_from_key || same_bytes(sort, sort_size, derived.sort[0], k.sort[0].width));
}

bool kind_entry_listable(const KindDef &k, const unsigned char *entry, size_t entry_size,
                         const unsigned char *key, size_t key_size)
{
    if (!entry || entry_size != k.entry_size)
        return false;
    unsigned char form[MAX_KEY_WIDTH];
    fixed_text_key(entry + k.key_offset, k.key_width, form);
    return !fixed_text_blank(form, k.key_width) && same_bytes(key, key_size, form, k.key_width);
}

bool kind_valid(StoreKind kind) { return kind >= 0 && kind < KIND_COUNT; }

size_t store_record_size(StoreKind kind) { return kind_valid(kind) ? KINDS[kind].record_size : 0; }
size_t store_entry_size(StoreKind kind) { return kind_valid(kind) ? KINDS[kind].entry_size : 0; }
size_t store_key_width(StoreKind kind) { return kind_valid(kind) ? KINDS[kind].key_width : 0; }
