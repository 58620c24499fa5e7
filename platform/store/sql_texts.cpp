/* The SQL texts of the SQL backends (see sql_texts.h). */
#include "platform/store/sql_texts.h"

#include <string>

#include "platform/store/kinds.h"

namespace {

/* "a, b, c" (with suffix after each name: " DESC"). */
std::string column_list(const std::string *names, int count, const char *suffix = "")
{
    // The suffix goes after each name, not once at the end, because SQL's DESC applies to a single
    // column: two names a and b with " DESC" give "a DESC, b DESC". A count of 0 gives "".
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + names[i] + suffix;
    return out;
}

/* The dialect's parameter n: "?n" or "$n". */
std::string parameter(SqlDialect d, int n) { return (d == SQL_SQLITE ? "?" : "$") + std::to_string(n); }

/* "?first, ?first+1, ..." */
std::string parameter_list(SqlDialect d, int first, int count)
{
    // Numbering starts at first, so a list can follow parameters already used: first 2 and count 3
    // give "?2, ?3, ?4" for SQLite.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + parameter(d, first + i);
    return out;
}

/* "INSERT [OR REPLACE] INTO table (columns) " ... and the upsert's tail, by dialect: SQLite
 * replaces the row that has the key, PostgreSQL updates it in place (ON CONFLICT). */
std::string upsert_head(SqlDialect d, const std::string &table, const std::string &columns)
{
    return std::string(d == SQL_SQLITE ? "INSERT OR REPLACE INTO " : "INSERT INTO ") + table +
           " (" + columns + ")";
}

// Empty for SQLite, whose upsert is complete in the head. For PostgreSQL, EXCLUDED names the row
// that was to be inserted; count must be at least 1, or SET would have nothing after it.
std::string upsert_tail(SqlDialect d, const std::string &key, const std::string *others, int count)
{
    if (d == SQL_SQLITE)
        return "";
    std::string sets;
    for (int i = 0; i < count; ++i)
        sets += (i ? ", " : "") + others[i] + " = EXCLUDED." + others[i];
    return " ON CONFLICT (" + key + ") DO UPDATE SET " + sets;
}

// Owns the strings whose c_str() pointers the functions below hand out, so a built KindTexts must
// not change. A text that build() does not fill stays "".
struct KindTexts {
    std::string op[SQL_COUNT_OPS];
    std::string list[2][2][2]; /* [by_name][forward][positioned] */
    std::string entry_list[2][2]; /* [forward][positioned], SQLite's entries table */
};

KindTexts build(SqlDialect d, const KindDef &k)
{
    KindTexts t;
    const std::string table = k.table, key = k.key_column;
    std::string sorts[2];
    // sorts holds two names and order, further down, those two and the key; a kind with more sort
    // columns needs both arrays enlarged.
    for (int i = 0; i < k.sort_count; ++i)
        sorts[i] = k.sort[i].column;
    const std::string sort_list = column_list(sorts, k.sort_count);
    // Fixes the numbers of the later parameters. With two sort names, values is 3: the key is 1,
    // the names 2 and 3, the record 4 and, for an update, the previous key 5.
    const int values = 1 + k.sort_count; /* key and sort names */

    t.op[SQL_READ] = "SELECT record FROM " + table + " WHERE " + key + " = " + parameter(d, 1);
    t.op[SQL_EXISTS] = "SELECT 1 FROM " + table + " WHERE " + key + " = " + parameter(d, 1);
    t.op[SQL_INSERT] = "INSERT INTO " + table + " (" + key + ", " + sort_list + ", record) VALUES (" +
                       parameter_list(d, 1, values + 1) + ")";
    // The key is set too, so one UPDATE can move a record to a new key; the WHERE clause therefore
    // finds the row by a parameter of its own.
    std::string sets = key + " = " + parameter(d, 1);
    for (int i = 0; i < k.sort_count; ++i)
        sets += ", " + sorts[i] + " = " + parameter(d, 2 + i);
    t.op[SQL_UPDATE] = "UPDATE " + table + " SET " + sets + ", record = " +
                       parameter(d, values + 1) + " WHERE " + key + " = " + parameter(d, values + 2);
    t.op[SQL_DELETE] = "DELETE FROM " + table + " WHERE " + key + " = " + parameter(d, 1);
    t.op[SQL_EACH] = "SELECT record FROM " + table + " ORDER BY " + key;
    if (k.departed) {
        const std::string departed = k.departed;
        // Copies the names from the live row, so it has to run while that row still exists under
        // the key; without one, the SELECT is empty and nothing is kept.
        t.op[SQL_DEPART] = upsert_head(d, departed, key + ", " + sort_list) + " SELECT " + key +
                           ", " + sort_list + " FROM " + table + " WHERE " + key + " = " +
                           parameter(d, 1) + upsert_tail(d, key, sorts, k.sort_count);
        t.op[SQL_RETURN] = "DELETE FROM " + departed + " WHERE " + key + " = " + parameter(d, 1);
        // Both halves use parameter 1, so the key is bound once; LIMIT 1 keeps the answer to one
        // row when both tables hold the key.
        t.op[SQL_ANCHOR] = "SELECT " + sort_list + " FROM " + table + " WHERE " + key + " = " +
                           parameter(d, 1) + " UNION ALL SELECT " + sort_list + " FROM " +
                           departed + " WHERE " + key + " = " + parameter(d, 1) + " LIMIT 1";
    }

    for (int by_name = 0; by_name < 2; ++by_name) {
        std::string order[3];
        int n = 0;
        // A kind without a code order gets its sort columns here even when by_name is 0, so both
        // of its orders have the same text.
        if (by_name || !k.has_code_order)
            for (int i = 0; i < k.sort_count; ++i)
                order[n++] = sorts[i];
        // The key comes last to break ties: rows with equal sort names still have distinct places,
        // and a page can resume between them.
        order[n++] = key;
        const std::string columns = column_list(order, n);
        for (int forward = 0; forward < 2; ++forward) {
            const std::string direction = column_list(order, n, forward ? "" : " DESC");
            for (int positioned = 0; positioned < 2; ++positioned) {
                std::string where;
                // The comparison is strict, so the row at the given place is not returned again.
                // Going forward with two sort names it ends in "> (?2, ?3, ?4)"; parameter 1 is
                // kept for the limit.
                if (positioned)
                    where = " WHERE (" + columns + ") " + (forward ? ">" : "<") + " (" +
                            parameter_list(d, 2, n) + ")";
                t.list[by_name][forward][positioned] = "SELECT record, " + columns + " FROM " +
                                                       table + where + " ORDER BY " + direction +
                                                       " LIMIT " + parameter(d, 1);
                // Shares the WHERE, order and parameters of the record query, so a caller binds
                // both alike and only the meaning of column 0 differs.
                if (by_name && k.entries_by_name && d == SQL_SQLITE)
                    t.entry_list[forward][positioned] = "SELECT entry, " + columns + " FROM " + table +
                                                        "_by_name" + where + " ORDER BY " + direction +
                                                        " LIMIT " + parameter(d, 1);
            }
        }
    }
    return t;
}

const KindTexts &texts(SqlDialect d, StoreKind kind)
{
    // Built on the first call and kept until the program ends. Dialect and kind are used directly
    // as indexes, so the rows and their entries must stay in the order of the enum values.
    static const KindTexts all[2][3] = {
        {build(SQL_SQLITE, kind_def(STORE_AREAS)), build(SQL_SQLITE, kind_def(STORE_DOCTORS)),
         build(SQL_SQLITE, kind_def(STORE_LOCATIONS))},
        {build(SQL_POSTGRES, kind_def(STORE_AREAS)), build(SQL_POSTGRES, kind_def(STORE_DOCTORS)),
         build(SQL_POSTGRES, kind_def(STORE_LOCATIONS))}};
    return all[d][kind];
}

} // namespace

const char *sql_kind_text(SqlDialect dialect, StoreKind kind, KindSql op)
{
    return texts(dialect, kind).op[op].c_str();
}

const char *sql_list_text(SqlDialect dialect, StoreKind kind, bool by_name, bool forward,
                          bool positioned)
{
    return texts(dialect, kind).list[by_name][forward][positioned].c_str();
}

const char *sql_entry_list_text(StoreKind kind, bool forward, bool positioned)
{
    return texts(SQL_SQLITE, kind).entry_list[forward][positioned].c_str();
}

const char *sql_setting_get(SqlDialect dialect)
{
    return dialect == SQL_SQLITE ? "SELECT value FROM setting WHERE key = ?1"
                                 : "SELECT value FROM setting WHERE key = $1";
}

const char *sql_setting_put(SqlDialect dialect)
{
    // The same split as in upsert_head and upsert_tail, written out as constants because this
    // table does not depend on a KindDef.
    return dialect == SQL_SQLITE
               ? "INSERT OR REPLACE INTO setting (key, value) VALUES (?1, ?2)"
               : "INSERT INTO setting (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE "
                 "SET value = EXCLUDED.value";
}
