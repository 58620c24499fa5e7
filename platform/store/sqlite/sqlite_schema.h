/* The store's tables in SQLite: their current form, and the upgrade of a store made by an earlier
 * form. Internal to the SQLite backend: sqlite_backend.cpp calls these while it opens a store. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_SCHEMA_H
#define PLATFORM_STORE_SQLITE_SQLITE_SCHEMA_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"

/* True when db holds any of the store's tables (of any version). */
bool sqlite_schema_has_tables(sqlite3 *db);

/* Creates the tables of a new store (one that holds none of them), or brings those of an
 * earlier version (0 to 2) to the current form, inside the caller's write transaction; the
 * caller sets user_version and commits. Other programs' views, triggers and indexes in the store
 * are kept and work as before: the upgrade fails, naming the first one, when one of them could
 * not be made again or would no longer compile. On false (with the reason) the caller rolls back
 * and nothing has changed. */
bool sqlite_schema_bring_up_to_date(sqlite3 *db, int version, std::string *reason);

/* True when db's three record tables are exactly as this version makes them: the text that
 * made each (sqlite_master) is the text the store makes it with, so their columns are the
 * store's. False when one is missing, was made otherwise (by an earlier version, or rebuilt by
 * an upgrade) or changed since (another tool's ALTER TABLE), or the schema cannot be read:
 * then their columns are to be looked at (sqlite_identity.h). */
bool sqlite_schema_in_current_form(sqlite3 *db);

/* The name-order list query over the entries table of a kind whose entries the store keeps
 * (sqlite_tables.h), laid out as the record table's (sql_list_layout) with the list entry in
 * place of the record. "" for other kinds. */
const char *sqlite_entry_list_text(StoreKind kind, bool forward, bool positioned);

/* Whether the entries table of each kind that keeps one (version 3 on) holds exactly one entry
 * for each listable row of its record table, cut from that row's record at the row's sort names,
 * and nothing else: what the triggers keep, unless another tool dropped them meanwhile. Appends
 * what differs to *problems ("doctor_by_name lacks the entries of 2 doctor rows"); false with
 * SQLite's message when the tables cannot be read. */
bool sqlite_schema_entry_faults(sqlite3 *db, std::vector<std::string> *problems,
                                std::string *reason);

/* For a bulk load into a store that no one else can see yet (dirtool's new store):
 * sqlite_schema_bulk_begin drops what every row write keeps up to date besides the record tables
 * (the name indexes, and the doctors' entries table with its triggers), so each row costs one
 * append to its table; sqlite_schema_bulk_end builds them again from the record tables, each in
 * one sorted pass. Between the two the store's name orders are incomplete: only a store that is
 * not yet in place may be loaded this way. */
bool sqlite_schema_bulk_begin(sqlite3 *db, std::string *reason);
bool sqlite_schema_bulk_end(sqlite3 *db, std::string *reason);

#endif
