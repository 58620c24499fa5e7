/* The store's tables in SQLite: their current form, and the upgrade of a store made by an earlier
 * form. Internal to dirvault; connection.cpp calls these while it opens a store. */
#ifndef PLATFORM_STORE_SCHEMA_H
#define PLATFORM_STORE_SCHEMA_H

#include <sqlite3.h>

#include <string>

/* The form of the tables that this store writes, kept in the database's user_version. */
constexpr int SCHEMA_VERSION = 2;

/* True when db holds any of the store's tables (of any version). */
bool schema_has_tables(sqlite3 *db);

/* Creates the tables that are missing and brings those of an earlier version to the current
 * form, inside the caller's write transaction; the caller sets user_version and commits. On
 * false (with the reason) the caller rolls back and nothing has changed. */
bool schema_bring_up_to_date(sqlite3 *db, std::string *reason);

#endif
