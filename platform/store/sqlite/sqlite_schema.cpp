/* The store's tables (see sqlite_schema.h).
 *
 * Version 3, the current form. Keys and sort fields are BLOBs of exactly their field's width
 * and compare byte by byte; every record is kept whole, exactly as the host gave it:
 *   area(name PK, sort_name, record)                  index area_by_name(sort_name, name)
 *   doctor(code PK, sort_name_1, sort_name_2, record) table doctor_by_name(sort_name_1,
 *                                                           sort_name_2, code PK, entry)
 *   location(code PK, sort_name, record)              index location_by_name(sort_name, code)
 *   doctor_departed(code PK, sort_name_1, sort_name_2), location_departed(code PK, sort_name):
 *       the sort names of codes that were deleted or re-keyed away, so that a list page anchored
 *       on such a code still positions where the entry stood under the name order.
 *   setting(key PK, value): the settings store.
 * A sort name is the field up to its first NUL, blank-padded, with ASCII letters upper-cased.
 *
 * CHECK constraints hold every row of the record tables to what the list walk can place: each
 * key and sort column is a BLOB of its field's width, the record a BLOB of its layout's size, the
 * key holds no NUL and is not blank, the key is the key form of the record's own key field, and
 * an area's sort name is its name upper-cased. So another tool that writes a code as TEXT, or a
 * record cut short, is refused with SQLITE_CONSTRAINT_CHECK instead of breaking the lists. (The
 * lists still pass over such a row when a tool turns the checks off.)
 *
 * doctor_by_name holds, for every doctor row that the lists can show (kind_row_listable, written
 * out in SQL), its sort names and code as the key and its 130-byte list entry, cut from the
 * record. A page in name order thus reads one run of that table, as a page in code order reads
 * one run of the doctor table, instead of looking up each of its records at its own place in the
 * doctor table, which costs a page-cache miss each once the directory outgrows the cache.
 * Triggers on the doctor table keep it in step with every write, the store's and another
 * tool's; a row that the lists cannot show has no entry. (Version 2 had an index of that name
 * on doctor instead; areas and locations keep their indexes: their list entry is the record.)
 *
 * Version 2 to 3: the index is dropped and the table filled from the doctor rows in one sorted
 * pass, with its triggers, in the upgrade's transaction. A version 2 store read as it is keeps
 * being listed by its index (sqlite_backend.cpp).
 *
 * Version 1 had the same tables and columns as version 2 without the checks, so another tool could store any
 * value in them. Its upgrade, in one transaction, rebuilds each record table: every row whose
 * record is bytes (a BLOB, or TEXT) of the layout's size and whose key field is not blank is kept,
 * with its key and sort names derived from the record as the store derives them on every write
 * (so a code written as TEXT, or under a key that was not the record's, is stored under the
 * record's own code). The other rows, and a second row for a key that a kept row holds (the row
 * that the store wrote itself wins, then the first in key order), go unchanged, with the reason,
 * to <table>_set_aside(key, sort names..., record, reason): nothing that was stored is lost, and
 * `dirtool export` says when there are such rows. Departed codes and sort names that are bytes
 * no wider than their field are kept in key form; the rest, which were never records, are
 * dropped (a page anchored on such a code then comes back empty, as for a code never stored). */
#include "platform/store/sqlite/sqlite_schema.h"

#include <string.h>

#include "platform/store/fixed_text.h"
#include "platform/store/layout.h"
#include "platform/store/sql/sql_tables.h"
#include "platform/store/sql/sql_texts.h"
#include "platform/store/sqlite/sqlite_identity.h"
#include "platform/store/sqlite/sqlite_sql.h"
#include "platform/store/sqlite/sqlite_tables.h"

namespace {

const StoreKind ALL_KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};

const char *const SETTING_TABLE = "CREATE TABLE IF NOT EXISTS setting ("
                                  " key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL"
                                  ") WITHOUT ROWID";

std::string blank_literal(size_t width) { return sql_blank_literal(SQL_SQLITE, width); }

std::string exact_blob(const std::string &column, size_t width)
{
    return "typeof(" + column + ") = 'blob' AND length(" + column + ") = " + std::to_string(width);
}

/* The key column is the key form of the record's key field: the field itself, or, when a NUL
 * ends it early, the bytes before the NUL followed by blanks. record and key are the SQL of the
 * record's bytes and of the key column. */
std::string key_is_the_records(const KindDef &k, const std::string &record, const std::string &key)
{
    const std::string width = std::to_string(k.key_width);
    const std::string field =
        "substr(" + record + ", " + std::to_string(k.key_offset + 1) + ", " + width + ")";
    const std::string nul = "instr(" + field + ", x'00')";
    return "CASE " + nul + " WHEN 0 THEN " + field + " = " + key + " ELSE substr(" + field +
           ", 1, " + nul + " - 1) = substr(" + key + ", 1, " + nul + " - 1) AND substr(" + key +
           ", " + nul + ") = substr(" + blank_literal(k.key_width) + ", " + nul + ") END";
}

/* "key, sort..., " of the kind's columns. */
std::string key_and_sorts(const KindDef &k)
{
    std::string out = std::string(k.key_column) + ", ";
    for (int i = 0; i < k.sort_count; ++i)
        out += std::string(k.sort[i].column) + ", ";
    return out;
}

/* A term of a check (sql_tables.h) in SQLite's words. */
std::string term(const KindDef &k, const SqlTerm &t)
{
    switch (t.check) {
    case SqlCheck::width: return exact_blob(t.column, t.width);
    case SqlCheck::no_nul: return "instr(" + t.column + ", x'00') = 0";
    case SqlCheck::not_blank: return t.column + " <> " + blank_literal(t.width);
    case SqlCheck::key_of_record: return key_is_the_records(k, "record", t.column);
    case SqlCheck::upper_of_key: return t.column + " = CAST(upper(" + k.key_column + ") AS BLOB)";
    }
    return "0";
}

/* The table as SQLite makes it: BLOB columns, the described checks, no rowid. */
std::string create_table(const KindDef &k, const SqlTable &t)
{
    std::string sql = "CREATE TABLE " + t.name + " (";
    for (const SqlColumn &c : t.columns)
        sql += c.name + " BLOB NOT NULL" + (c.primary_key ? " PRIMARY KEY" : "") + ", ";
    for (size_t i = 0; i < t.checks.size(); ++i) {
        sql += i ? ", CHECK (" : "CHECK (";
        for (size_t j = 0; j < t.checks[i].size(); ++j)
            sql += (j ? " AND " : "") + term(k, t.checks[i][j]);
        sql += ")";
    }
    return sql + ") WITHOUT ROWID";
}

std::string create_records(const KindDef &k) { return create_table(k, sql_record_table(k)); }

std::string create_departed(const KindDef &k) { return create_table(k, sql_departed_table(k)); }

std::string create_index(const KindDef &k)
{
    return "CREATE INDEX " + sql_name_order_name(k) + " ON " + k.table + " (" +
           sql_order_columns(k, true) + ")";
}

/* "?first, ..., ?first+count-1" */
std::string parameters(int count)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return out;
}

/* The bytes of a BLOB or TEXT column, read without changing the type SQLite reports for it;
 * false for values of other types. */
bool column_bytes(sqlite3_stmt *s, int column, const unsigned char **bytes, size_t *size)
{
    const int type = sqlite3_column_type(s, column);
    if (type == SQLITE_BLOB)
        *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(s, column));
    else if (type == SQLITE_TEXT)
        *bytes = sqlite3_column_text(s, column);
    else
        return false;
    *size = static_cast<size_t>(sqlite3_column_bytes(s, column));
    return true;
}

const char *type_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_NULL: return "null";
    default: return "bytes";
    }
}

/* Moves the rows of the earlier table `from` into the kind's new table (see the file's
 * comment), setting aside what cannot be kept. */
bool copy_records(sqlite3 *db, const KindDef &k, const std::string &from, std::string *reason)
{
    const int columns = 2 + k.sort_count; /* key, sorts, record */
    const std::string names = key_and_sorts(k) + "record";
    const std::string aside = std::string(k.table) + "_set_aside";
    if (!sqlite_exec(
            db, "CREATE TABLE IF NOT EXISTS " + aside + " (" + names + ", reason TEXT NOT NULL)",
            reason))
        return false;
    SqliteScopedStatement insert(db,
                                 "INSERT INTO " + std::string(k.table) + " (" + names +
                                     ") VALUES (" + parameters(columns) + ")",
                                 reason);
    SqliteScopedStatement set_aside(db,
                                    "INSERT INTO " + aside + " (" + names + ", reason) VALUES (" +
                                        parameters(columns + 1) + ")",
                                    reason);
    if (!insert || !set_aside)
        return false;

    /* Pass 0 keeps the rows the store wrote itself (key already the record's, as a BLOB), pass
     * 1 the others, so that a converted row never takes a key from one the store wrote. */
    for (int pass = 0; pass < 2; ++pass) {
        SqliteScopedStatement read(db, "SELECT " + names + " FROM " + from, reason);
        if (!read)
            return false;
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            sqlite3_stmt *row = read.get();
            const int key_type = sqlite3_column_type(row, 0);
            const int record_type = sqlite3_column_type(row, columns - 1);
            const unsigned char *record = nullptr;
            size_t size = 0;
            std::string why;
            DerivedColumns derived = {};
            if (!column_bytes(row, columns - 1, &record, &size))
                why = std::string("the record is ") + type_name(record_type) + ", not bytes";
            else if (size != k.record_size)
                why = "the record has " + std::to_string(size) + " bytes, a " + k.table +
                      " record " + std::to_string(k.record_size);
            if (why.empty()) {
                kind_derive(k, record, &derived);
                if (fixed_text_blank(derived.key, k.key_width))
                    why = std::string("the record's ") + k.key_column + " is blank";
            }
            const bool as_stored =
                why.empty() && key_type == SQLITE_BLOB &&
                static_cast<size_t>(sqlite3_column_bytes(row, 0)) == k.key_width &&
                memcmp(sqlite3_column_blob(row, 0), derived.key, k.key_width) == 0;
            if (as_stored != (pass == 0))
                continue;
            if (why.empty()) {
                sqlite3_stmt *s = insert.get();
                sqlite3_reset(s);
                bool bound = sqlite3_bind_blob(s, 1, derived.key, static_cast<int>(k.key_width),
                                               SQLITE_TRANSIENT) == SQLITE_OK;
                for (int i = 0; i < k.sort_count; ++i)
                    bound = bound && sqlite3_bind_blob(s, 2 + i, derived.sort[i],
                                                       static_cast<int>(k.sort[i].width),
                                                       SQLITE_TRANSIENT) == SQLITE_OK;
                bound = bound && sqlite3_bind_blob(s, columns, record, static_cast<int>(size),
                                                   SQLITE_TRANSIENT) == SQLITE_OK;
                int stored = bound ? sqlite3_step(s) : SQLITE_ERROR;
                if (stored == SQLITE_DONE)
                    continue;
                if (sqlite3_extended_errcode(db) != SQLITE_CONSTRAINT_PRIMARYKEY) {
                    *reason = sqlite3_errmsg(db);
                    return false;
                }
                why = std::string("another record has the same ") + k.key_column;
            }
            sqlite3_stmt *s = set_aside.get();
            sqlite3_reset(s);
            bool bound = true;
            for (int c = 0; c < columns; ++c)
                bound = bound &&
                        sqlite3_bind_value(s, c + 1, sqlite3_column_value(row, c)) == SQLITE_OK;
            bound = bound && sqlite3_bind_text(s, columns + 1, why.c_str(), -1, SQLITE_TRANSIENT) ==
                                 SQLITE_OK;
            if (!bound || sqlite3_step(s) != SQLITE_DONE) {
                *reason = sqlite3_errmsg(db);
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            *reason = sqlite3_errmsg(db);
            return false;
        }
    }
    sqlite3_reset(insert.get());
    sqlite3_reset(set_aside.get());
    sqlite3_int64 set_aside_rows = -1;
    {
        SqliteScopedStatement count(db, "SELECT count(*) FROM " + aside, reason);
        if (!count || sqlite3_step(count.get()) != SQLITE_ROW)
            return false;
        set_aside_rows = sqlite3_column_int64(count.get(), 0);
    }
    return set_aside_rows > 0 || sqlite_exec(db, "DROP TABLE " + aside, reason);
}

/* A departed column in its field's width: its bytes blank-padded, or false when it is not
 * bytes or is wider than the field. */
bool departed_field(sqlite3_stmt *s, int column, size_t width, unsigned char *out)
{
    const unsigned char *bytes = nullptr;
    size_t size = 0;
    if (!column_bytes(s, column, &bytes, &size) || size > width)
        return false;
    unsigned char padded[MAX_SORT_WIDTH];
    memset(padded, ' ', width);
    if (size)
        memcpy(padded, bytes, size);
    fixed_text_key(padded, width, out);
    return true;
}

bool copy_departed(sqlite3 *db, const KindDef &k, const std::string &from, std::string *reason)
{
    const int columns = 1 + k.sort_count;
    const std::string names = key_and_sorts(k).substr(0, key_and_sorts(k).size() - 2);
    SqliteScopedStatement read(db, "SELECT " + names + " FROM " + from, reason);
    SqliteScopedStatement insert(db,
                                 "INSERT OR IGNORE INTO " + std::string(k.departed) + " (" + names +
                                     ") VALUES (" + parameters(columns) + ")",
                                 reason);
    if (!read || !insert)
        return false;
    int rc;
    while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
        unsigned char key[MAX_KEY_WIDTH], sort[2][MAX_SORT_WIDTH];
        bool usable =
            departed_field(read.get(), 0, k.key_width, key) && !fixed_text_blank(key, k.key_width);
        for (int i = 0; usable && i < k.sort_count; ++i) {
            usable = departed_field(read.get(), 1 + i, k.sort[i].width, sort[i]);
            fixed_text_sort(sort[i], k.sort[i].width, sort[i]);
        }
        if (!usable)
            continue;
        sqlite3_stmt *s = insert.get();
        sqlite3_reset(s);
        bool bound = sqlite3_bind_blob(s, 1, key, static_cast<int>(k.key_width),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
        for (int i = 0; i < k.sort_count; ++i)
            bound = bound && sqlite3_bind_blob(s, 2 + i, sort[i], static_cast<int>(k.sort[i].width),
                                               SQLITE_TRANSIENT) == SQLITE_OK;
        if (!bound || sqlite3_step(s) != SQLITE_DONE) {
            *reason = sqlite3_errmsg(db);
            return false;
        }
    }
    if (rc != SQLITE_DONE) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

/* Creates `table` with create, or, when an earlier one exists, moves it aside, creates the new
 * one, copies its rows with copy and drops the earlier one. */
bool rebuild(sqlite3 *db, const KindDef &k, const std::string &table, const std::string &create,
             bool (*copy)(sqlite3 *, const KindDef &, const std::string &, std::string *),
             std::string *reason)
{
    if (!sqlite_table_exists(db, table))
        return sqlite_exec(db, create, reason);
    const std::string earlier = table + "_earlier";
    return sqlite_exec(db, "ALTER TABLE " + table + " RENAME TO " + earlier, reason) &&
           sqlite_exec(db, create, reason) && copy(db, k, earlier, reason) &&
           sqlite_exec(db, "DROP TABLE " + earlier, reason);
}

/* Version 3: the entry beside each name key (see the file's comment). `row` is NEW or OLD. */

/* Whether the row can be listed, as kind_row_listable says it of the bytes the lists read. */
std::string listable(const KindDef &k, const std::string &row)
{
    const std::string key = row + "." + k.key_column, record = "CAST(" + row + ".record AS BLOB)";
    return exact_blob(key, k.key_width) + " AND " + key + " <> " + blank_literal(k.key_width) +
           " AND " + row + ".record IS NOT NULL AND length(" + record +
           ") = " + std::to_string(k.record_size) + " AND " + key_is_the_records(k, record, key);
}

/* The row's list entry, cut from its record as make_entry cuts it (doctors). */
std::string entry_of(const std::string &row)
{
    using namespace store_layout;
    const std::string record = "CAST(" + row + ".record AS BLOB)";
    return "CAST(substr(" + record + ", 1, " + std::to_string(DOCTOR_ENTRY_HEAD) + ") || substr(" +
           record + ", " + std::to_string(DOCTOR_ENTRY_NAMES + 1) + ", " +
           std::to_string(DOCTOR_ENTRY_NAMES_SIZE) + ") AS BLOB)";
}

/* The name columns and the key, with a prefix ("NEW.") before each. */
std::string order_of(const KindDef &k, const std::string &prefix)
{
    return sql_order_columns(k, true, prefix);
}

/* Deletes the entry of the doctor row `row` stands for (by the entries table's key). */
std::string delete_entry(const KindDef &k, const std::string &row)
{
    return "DELETE FROM " + sqlite_entries_table(k) + " WHERE (" + order_of(k, "") + ") = (" +
           order_of(k, row + ".") + ");";
}

std::string insert_entry(const KindDef &k, const std::string &row)
{
    return "INSERT INTO " + sqlite_entries_table(k) + " (" + order_of(k, "") + ", entry) SELECT " +
           order_of(k, row + ".") + ", " + entry_of(row) + " WHERE " + listable(k, row) + ";";
}

std::string trigger(const KindDef &k, const char *suffix)
{
    return sqlite_entries_table(k) + suffix;
}

/* The triggers that keep the entries table in step with every write of the record table, the
 * store's and another tool's. A REPLACE deletes the row it replaces without running delete
 * triggers, so before an insert the entry of a row of the same key goes. */
bool create_entry_triggers(sqlite3 *db, const KindDef &k, std::string *reason)
{
    const std::string table = k.table, entries = sqlite_entries_table(k), key = k.key_column;
    return sqlite_exec(db,
                       "CREATE TRIGGER " + trigger(k, "_before_insert") + " BEFORE INSERT ON " +
                           table + " BEGIN DELETE FROM " + entries + " WHERE (" + order_of(k, "") +
                           ") IN (SELECT " + order_of(k, "") + " FROM " + table + " WHERE " + key +
                           " = NEW." + key + "); END",
                       reason) &&
           sqlite_exec(db,
                       "CREATE TRIGGER " + trigger(k, "_insert") + " AFTER INSERT ON " + table +
                           " BEGIN " + insert_entry(k, "NEW") + " END",
                       reason) &&
           sqlite_exec(db,
                       "CREATE TRIGGER " + trigger(k, "_update") + " AFTER UPDATE ON " + table +
                           " BEGIN " + delete_entry(k, "OLD") + " " + insert_entry(k, "NEW") +
                           " END",
                       reason) &&
           sqlite_exec(db,
                       "CREATE TRIGGER " + trigger(k, "_delete") + " AFTER DELETE ON " + table +
                           " BEGIN " + delete_entry(k, "OLD") + " END",
                       reason);
}

/* The entries table, filled from the record table in one sorted pass, and its triggers. */
bool create_entries(sqlite3 *db, const KindDef &k, std::string *reason)
{
    const std::string entries = sqlite_entries_table(k), key = k.key_column;
    std::string columns;
    for (int i = 0; i < k.sort_count; ++i)
        columns += std::string(k.sort[i].column) + " BLOB NOT NULL, ";
    return sqlite_exec(db,
                       "CREATE TABLE " + entries + " (" + columns + key +
                           " BLOB NOT NULL, entry BLOB NOT NULL, "
                           "PRIMARY KEY (" +
                           order_of(k, "") + ")) WITHOUT ROWID",
                       reason) &&
           sqlite_exec(db,
                       "INSERT INTO " + entries + " SELECT " + order_of(k, "NEW.") + ", " +
                           entry_of("NEW") + " FROM " + k.table + " AS NEW WHERE " +
                           listable(k, "NEW") + " ORDER BY " + order_of(k, "NEW."),
                       reason) &&
           create_entry_triggers(db, k, reason);
}

/* What keeps the name order besides the record table: the entries table or the name index. */
bool create_name_order(sqlite3 *db, const KindDef &k, std::string *reason)
{
    return sqlite_keeps_entries(k) ? create_entries(db, k, reason)
                                   : sqlite_exec(db, create_index(k), reason);
}

bool drop_name_order(sqlite3 *db, const KindDef &k, std::string *reason)
{
    if (!sqlite_keeps_entries(k))
        return sqlite_exec(db, "DROP INDEX IF EXISTS " + std::string(k.table) + "_by_name", reason);
    for (const char *suffix : SQLITE_ENTRY_TRIGGERS)
        if (!sqlite_exec(db, "DROP TRIGGER IF EXISTS " + trigger(k, suffix), reason))
            return false;
    return sqlite_exec(db, "DROP TABLE IF EXISTS " + sqlite_entries_table(k), reason);
}

} // namespace

bool sqlite_schema_has_tables(sqlite3 *db)
{
    for (StoreKind kind : ALL_KINDS)
        if (sqlite_table_exists(db, kind_def(kind).table))
            return true;
    return sqlite_table_exists(db, "setting");
}

namespace {

/* Whether the rebuild of version 1 (rebuild()) makes the table again: then what belongs to it
 * (its triggers and indexes) goes with the earlier table. */
bool rebuilt_by_version_2(const std::string &table)
{
    for (StoreKind kind : ALL_KINDS) {
        const KindDef &k = kind_def(kind);
        if (table == k.table || (k.departed && table == k.departed))
            return true;
    }
    return false;
}

/* The tables, indexes and triggers in their current form, from `version` (see the file's
 * comment); the store's own objects only. */
bool bring_own_up_to_date(sqlite3 *db, int version, std::string *reason)
{
    for (StoreKind kind : ALL_KINDS) {
        const KindDef &k = kind_def(kind);
        if (version < 2) { /* new, or version 1: the tables in version 2's form */
            if (!rebuild(db, k, k.table, create_records(k), copy_records, reason) ||
                (!sqlite_keeps_entries(k) && !sqlite_exec(db, create_index(k), reason)))
                return false;
            if (k.departed &&
                !rebuild(db, k, k.departed, create_departed(k), copy_departed, reason))
                return false;
        }
        if (sqlite_keeps_entries(k) && version < 3 &&
            (!sqlite_exec(db, "DROP INDEX IF EXISTS " + sqlite_entries_table(k), reason) ||
             !create_entries(db, k, reason)))
            return false;
    }
    return sqlite_exec(db, SETTING_TABLE, reason);
}

/* "the view v of another program" */
std::string named(const SqliteOtherObject &o)
{
    return "the " + o.type + " " + o.name + " of another program";
}

} // namespace

bool sqlite_schema_bring_up_to_date(sqlite3 *db, int version, std::string *reason)
{
    if (!sqlite_schema_has_tables(db))
        return bring_own_up_to_date(db, 0, reason); /* a new store */
    /* Other programs' views and triggers, and their indexes on the store's tables, must work
     * after the upgrade as they did before it. Views keep naming the tables that the rebuild
     * makes again (it renames with legacy_alter_table on, which leaves every other statement
     * as it is); the triggers and indexes of a rebuilt table are made again after it. */
    std::vector<SqliteOtherObject> others;
    if (!sqlite_other_objects(db, &others, reason))
        return false;
    std::vector<std::string> worked;
    for (const SqliteOtherObject &o : others)
        worked.push_back(sqlite_compile_error(db, o));
    std::vector<const SqliteOtherObject *> lifted;
    for (const SqliteOtherObject &o : others) {
        if (version >= 2 || o.type == "view" || !rebuilt_by_version_2(o.table))
            continue;
        if (!sqlite_exec(db,
                         "DROP " + std::string(o.type == "index" ? "INDEX " : "TRIGGER ") +
                             sqlite_quoted(o.name),
                         reason))
            return false;
        lifted.push_back(&o);
    }
    if (!sqlite_exec(db, "PRAGMA legacy_alter_table=ON", reason))
        return false;
    const bool brought = bring_own_up_to_date(db, version, reason);
    std::string ignored;
    sqlite_exec(db, "PRAGMA legacy_alter_table=OFF", &ignored);
    if (!brought)
        return false;
    for (const SqliteOtherObject *o : lifted) {
        std::string why;
        if (!sqlite_exec(db, o->sql, &why)) {
            *reason = named(*o) + " cannot be made again after the upgrade (" + why + ")";
            return false;
        }
    }
    for (size_t i = 0; i < others.size(); ++i) {
        if (!worked[i].empty())
            continue; /* broken before: not the upgrade's doing */
        const std::string now = sqlite_compile_error(db, others[i]);
        if (!now.empty()) {
            *reason = "the upgrade would break " + named(others[i]) + " (" + now + ")";
            return false;
        }
    }
    return true;
}

bool sqlite_schema_in_current_form(sqlite3 *db)
{
    static const std::string made[3] = {create_records(kind_def(STORE_AREAS)),
                                        create_records(kind_def(STORE_DOCTORS)),
                                        create_records(kind_def(STORE_LOCATIONS))};
    std::string ignored;
    SqliteScopedStatement s(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'",
                            &ignored);
    if (!s)
        return false;
    bool alike[3] = {false, false, false};
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0));
        const char *sql = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1));
        for (StoreKind kind : ALL_KINDS)
            if (name && strcmp(name, kind_def(kind).table) == 0)
                alike[kind] = sql && made[kind] == sql;
    }
    return rc == SQLITE_DONE && alike[STORE_AREAS] && alike[STORE_DOCTORS] &&
           alike[STORE_LOCATIONS];
}

const char *sqlite_entry_list_text(StoreKind kind, bool forward, bool positioned)
{
    struct Texts {
        std::string of[3][2][2]; /* [kind][forward][positioned] */
    };
    static const Texts texts = [] {
        Texts t;
        for (StoreKind each : ALL_KINDS)
            for (int ahead = 0; ahead < 2; ++ahead)
                for (int from = 0; from < 2; ++from)
                    if (sqlite_keeps_entries(kind_def(each)))
                        t.of[each][ahead][from] = sql_list_query(
                            SQL_SQLITE, kind_def(each), true, sqlite_entries_table(kind_def(each)),
                            "entry", ahead, from);
        return t;
    }();
    return texts.of[kind][forward][positioned].c_str();
}

bool sqlite_schema_entry_faults(sqlite3 *db, std::vector<std::string> *problems,
                                std::string *reason)
{
    for (StoreKind kind : ALL_KINDS) {
        const KindDef &k = kind_def(kind);
        if (!sqlite_keeps_entries(k))
            continue;
        const std::string entries = sqlite_entries_table(k), table = k.table;
        std::string same_place; /* the entry e stands at the place of the row NEW */
        for (int i = 0; i < k.sort_count; ++i)
            same_place +=
                std::string("e.") + k.sort[i].column + " = NEW." + k.sort[i].column + " AND ";
        same_place += std::string("e.") + k.key_column + " = NEW." + k.key_column;
        const std::string list = "the name list of the " + table + " table (" + entries + ")";
        const struct {
            std::string sql;
            std::string before, one, many; /* what is said before and after the count */
        } questions[] = {
            {"SELECT count(*) FROM " + table + " AS NEW WHERE " + listable(k, "NEW") +
                 " AND NOT EXISTS (SELECT 1 FROM " + entries + " AS e WHERE " + same_place +
                 " AND e.entry = " + entry_of("NEW") + ")",
             list + " has no entry, or not the entry of its record, for ",
             " row that the lists show", " rows that the lists show"},
            {"SELECT count(*) FROM " + entries + " AS e WHERE NOT EXISTS (SELECT 1 FROM " + table +
                 " AS NEW WHERE " + same_place + " AND " + listable(k, "NEW") + ")",
             list + " holds ", " entry of no row that the lists show",
             " entries of no row that the lists show"},
        };
        for (const auto &q : questions) {
            SqliteScopedStatement counting(db, q.sql, reason);
            if (!counting)
                return false;
            if (sqlite3_step(counting.get()) != SQLITE_ROW) {
                *reason = sqlite3_errmsg(db);
                return false;
            }
            const sqlite3_int64 n = sqlite3_column_int64(counting.get(), 0);
            if (n > 0)
                problems->push_back(q.before + std::to_string(n) + (n == 1 ? q.one : q.many));
        }
    }
    return true;
}

bool sqlite_schema_bulk_begin(sqlite3 *db, std::string *reason)
{
    for (StoreKind kind : ALL_KINDS)
        if (!drop_name_order(db, kind_def(kind), reason))
            return false;
    return true;
}

bool sqlite_schema_bulk_end(sqlite3 *db, std::string *reason)
{
    for (StoreKind kind : ALL_KINDS)
        if (!create_name_order(db, kind_def(kind), reason))
            return false;
    return true;
}
