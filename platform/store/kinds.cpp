/* The three directories of the record store and the SQL texts built from their descriptions.
 *
 * Orders (a list call's display_order):
 *   areas      one order: by name (sort form), then by the exact name bytes
 *   doctors    0: by code; 1: by name_part_1, then name_part_2 (sort forms), then code
 *   locations  0: by code; 1: by name (sort form), then code
 * Every order ends with the key, so it is total and a key positions exactly. Each order is served
 * by the primary key or by one index, paged by row-value comparison from the anchor, never by
 * OFFSET. */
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

const KindDef KINDS[] = {
    /* STORE_AREAS */
    {"area", "name", nullptr, AREA_SIZE, AREA_SIZE, AREA_NAME, AREA_NAME_WIDTH, 1,
     {{"sort_name", AREA_NAME, AREA_NAME_WIDTH}, {nullptr, 0, 0}}, true, false, copy_whole_area},
    /* STORE_DOCTORS */
    {"doctor", "code", "doctor_departed", DOCTOR_SIZE, DOCTOR_ENTRY_SIZE, DOCTOR_CODE, CODE_WIDTH, 2,
     {{"sort_name_1", DOCTOR_NAME_PART_1, DOCTOR_NAME_PART_WIDTH},
      {"sort_name_2", DOCTOR_NAME_PART_2, DOCTOR_NAME_PART_WIDTH}},
     false, true, cut_doctor_entry},
    /* STORE_LOCATIONS */
    {"location", "code", "location_departed", LOCATION_SIZE, LOCATION_SIZE, LOCATION_CODE,
     CODE_WIDTH, 1, {{"sort_name", LOCATION_NAME, LOCATION_NAME_WIDTH}, {nullptr, 0, 0}}, false,
     true, copy_whole_location},
};
constexpr int KIND_COUNT = 3;

/* "a, b, c" (with suffix after each name: " DESC"). */
std::string column_list(const std::string *names, int count, const char *suffix = "")
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + names[i] + suffix;
    return out;
}

/* "?first, ?first+1, ..." */
std::string parameter_list(int first, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? ", ?" : "?") + std::to_string(first + i);
    return out;
}

struct KindTexts {
    std::string op[SQL_COUNT_OPS];
    std::string list[2][2][2]; /* [by_name][forward][positioned] */
};

KindTexts build(const KindDef &k)
{
    KindTexts t;
    const std::string table = k.table, key = k.key_column;
    std::string sorts[2];
    for (int i = 0; i < k.sort_count; ++i)
        sorts[i] = k.sort[i].column;
    const std::string sort_list = column_list(sorts, k.sort_count);
    const int values = 1 + k.sort_count; /* key and sort names */

    t.op[SQL_READ] = "SELECT record FROM " + table + " WHERE " + key + " = ?1";
    t.op[SQL_EXISTS] = "SELECT 1 FROM " + table + " WHERE " + key + " = ?1";
    t.op[SQL_INSERT] = "INSERT INTO " + table + " (" + key + ", " + sort_list + ", record) VALUES (" +
                       parameter_list(1, values + 1) + ")";
    std::string sets = key + " = ?1";
    for (int i = 0; i < k.sort_count; ++i)
        sets += ", " + sorts[i] + " = ?" + std::to_string(2 + i);
    t.op[SQL_UPDATE] = "UPDATE " + table + " SET " + sets + ", record = ?" +
                       std::to_string(values + 1) + " WHERE " + key + " = ?" +
                       std::to_string(values + 2);
    t.op[SQL_DELETE] = "DELETE FROM " + table + " WHERE " + key + " = ?1";
    t.op[SQL_EACH] = "SELECT record FROM " + table + " ORDER BY " + key;
    if (k.departed) {
        const std::string departed = k.departed;
        t.op[SQL_DEPART] = "INSERT OR REPLACE INTO " + departed + " (" + key + ", " + sort_list +
                           ") SELECT " + key + ", " + sort_list + " FROM " + table + " WHERE " +
                           key + " = ?1";
        t.op[SQL_RETURN] = "DELETE FROM " + departed + " WHERE " + key + " = ?1";
        t.op[SQL_ANCHOR] = "SELECT " + sort_list + " FROM " + table + " WHERE " + key +
                           " = ?1 UNION ALL SELECT " + sort_list + " FROM " + departed + " WHERE " +
                           key + " = ?1 LIMIT 1";
    }

    for (int by_name = 0; by_name < 2; ++by_name) {
        std::string order[3];
        int n = 0;
        if (by_name || !k.has_code_order)
            for (int i = 0; i < k.sort_count; ++i)
                order[n++] = sorts[i];
        order[n++] = key;
        const std::string columns = column_list(order, n);
        for (int forward = 0; forward < 2; ++forward) {
            const std::string direction = column_list(order, n, forward ? "" : " DESC");
            for (int positioned = 0; positioned < 2; ++positioned) {
                std::string where;
                if (positioned)
                    where = " WHERE (" + columns + ") " + (forward ? ">" : "<") + " (" +
                            parameter_list(2, n) + ")";
                t.list[by_name][forward][positioned] = "SELECT record, " + columns + " FROM " +
                                                       table + where + " ORDER BY " + direction +
                                                       " LIMIT ?1";
            }
        }
    }
    return t;
}

const KindTexts &texts(StoreKind kind)
{
    static const KindTexts all[KIND_COUNT] = {build(KINDS[0]), build(KINDS[1]), build(KINDS[2])};
    return all[kind];
}

bool valid_kind(StoreKind kind) { return kind >= 0 && kind < KIND_COUNT; }

} // namespace

const KindDef &kind_def(StoreKind kind) { return KINDS[kind]; }

void kind_derive(const KindDef &k, const unsigned char *record, DerivedColumns *out)
{
    fixed_text_key(record + k.key_offset, k.key_width, out->key);
    for (int i = 0; i < k.sort_count; ++i)
        fixed_text_sort(record + k.sort[i].offset, k.sort[i].width, out->sort[i]);
}

const char *kind_sql(StoreKind kind, KindSql op) { return texts(kind).op[op].c_str(); }

const char *kind_list_sql(StoreKind kind, bool by_name, bool forward, bool positioned)
{
    return texts(kind).list[by_name][forward][positioned].c_str();
}

size_t store_record_size(StoreKind kind) { return valid_kind(kind) ? KINDS[kind].record_size : 0; }
size_t store_entry_size(StoreKind kind) { return valid_kind(kind) ? KINDS[kind].entry_size : 0; }
size_t store_key_width(StoreKind kind) { return valid_kind(kind) ? KINDS[kind].key_width : 0; }

const char *store_list_sql(StoreKind kind, int32_t order, int32_t direction)
{
    if (!valid_kind(kind) || order < 0 || order > 1 || direction < 0 || direction > 3)
        return nullptr;
    bool forward = direction == 0 || direction == 2; /* first page, page after */
    bool positioned = direction >= 2;
    return kind_list_sql(kind, order == 1, forward, positioned);
}
