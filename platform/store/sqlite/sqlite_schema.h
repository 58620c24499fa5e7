/* The store's tables in SQLite: their current form, and the upgrade of a store made by an earlier
 * form. Internal to the SQLite backend: sqlite_backend.cpp calls these while it opens a store. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_SCHEMA_H
#define PLATFORM_STORE_SQLITE_SQLITE_SCHEMA_H

#include <sqlite3.h>

#include <string>

#include "platform/store/admin.h"

/* The form of the tables that this store writes, kept in the database's user_version. */
constexpr int SQLITE_SCHEMA_VERSION = 3;

/* True when db holds any of the store's tables (of any version). */
bool sqlite_schema_has_tables(sqlite3 *db);

/* Creates the tables of a new store (one that holds none of them), or brings those of an
 * earlier version (0 to 2) to the current form, inside the caller's write transaction; the
 * caller sets user_version and commits. Other programs' views, triggers and indexes in the store
 * are kept and work as before: the upgrade fails, naming the first one, when one of them could
 * not be made again or would no longer compile. On false (with the reason) the caller rolls back
 * and nothing has changed. */
bool sqlite_schema_bring_up_to_date(sqlite3 *db, int version, std::string *reason);

/* Whether the object of that type ("table", "index", "trigger", "view") and name is the store's
 * own (of any version, or SQLite's), rather than another program's. */
bool sqlite_schema_owns(const std::string &type, const std::string &name);

/* True for the kinds whose list entries the store keeps beside their name keys, in
 * <table>_by_name (doctors, from version 3): a page in name order reads one run of that table. */
bool sqlite_schema_keeps_entries(StoreKind kind);

/* The name-order list query of such a kind over its entries table, laid out as the record
 * table's (sql_list_layout) with the list entry in place of the record. "" for other kinds. */
const char *sqlite_entry_list_text(StoreKind kind, bool forward, bool positioned);

/* For a bulk load into a store that no one else can see yet (dirtool's new store):
 * sqlite_schema_bulk_begin drops what every row write keeps up to date besides the record tables (the
 * name indexes, and the doctors' entries table with its triggers), so each row costs one append
 * to its table; sqlite_schema_bulk_end builds them again from the record tables, each in one sorted
 * pass. Between the two the store's name orders are incomplete: only a store that is not yet in
 * place may be loaded this way. */
bool sqlite_schema_bulk_begin(sqlite3 *db, std::string *reason);
bool sqlite_schema_bulk_end(sqlite3 *db, std::string *reason);

#endif
