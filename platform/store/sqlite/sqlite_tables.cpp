/* The names of the store's own objects in SQLite (see sqlite_tables.h). */
#include "platform/store/sqlite/sqlite_tables.h"

#include "platform/store/sql/sql_tables.h"

namespace {

const StoreKind ALL_KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};

} // namespace

bool sqlite_keeps_entries(const KindDef &k) { return &k == &kind_def(STORE_DOCTORS); }

std::string sqlite_entries_table(const KindDef &k) { return sql_name_order_name(k); }

bool sqlite_owns(const std::string &type, const std::string &name)
{
    if (name.compare(0, 7, "sqlite_") == 0)
        return true; /* SQLite's own (autoindexes, sqlite_sequence, sqlite_stat1) */
    for (StoreKind kind : ALL_KINDS) {
        const KindDef &k = kind_def(kind);
        const std::string table = k.table, order = sqlite_entries_table(k);
        if (type == "table" &&
            (name == table || name == table + "_set_aside" || name == table + "_earlier" ||
             (k.departed && (name == k.departed || name == std::string(k.departed) + "_earlier")) ||
             (sqlite_keeps_entries(k) && name == order)))
            return true;
        if (type == "index" && name == order)
            return true;
        if (type == "trigger" && sqlite_keeps_entries(k))
            for (const char *suffix : SQLITE_ENTRY_TRIGGERS)
                if (name == order + suffix)
                    return true;
    }
    return type == "table" && name == "setting";
}
