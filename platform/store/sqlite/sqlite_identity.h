/* Whose a SQLite database is, and what in a store belongs to other programs. Internal to the
 * SQLite backend: sqlite_open.cpp asks before it writes anything to a file it opens, and
 * sqlite_schema.cpp keeps other programs' objects through an upgrade.
 *
 * A database is
 *   empty    when its schema holds nothing and its user_version is 0: a file that SQLite made
 *            and nobody filled (or a file of no bytes), which may become a new store;
 *   a store  when it holds the store's three record tables (area, doctor, location) with the
 *            store's columns, whatever else other programs added beside them (tables, views,
 *            triggers, indexes: they are theirs, and the store keeps them);
 *   foreign  otherwise: another program's database (tables that are not the store's, or a
 *            user_version on a schema that holds none of its tables). The store never writes it.
 * Which of the store's versions a store is, is its user_version's business (sqlite_tables.h). */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_IDENTITY_H
#define PLATFORM_STORE_SQLITE_SQLITE_IDENTITY_H

#include <sqlite3.h>

#include <string>
#include <vector>

enum class SqliteIdentity { empty, store, foreign };

/* What db holds, with its user_version as `version`. false (with SQLite's message) when its
 * schema cannot be read; for a foreign database *why says what it holds instead of a store. */
bool sqlite_identity(sqlite3 *db, int version, SqliteIdentity *identity, std::string *why);

/* A view, trigger or index in a store that the store did not make: another program's. */
struct SqliteOtherObject {
    std::string type;  /* "view", "trigger" or "index" */
    std::string name;  /* its name */
    std::string table; /* the table (or view) it belongs to; a view's own name */
    std::string sql;   /* the statement that made it */
};

/* Every object of other programs in db, in the order they were made (sqlite_master's); false,
 * with SQLite's message, when the schema cannot be read. */
bool sqlite_other_objects(sqlite3 *db, std::vector<SqliteOtherObject> *objects,
                          std::string *reason);

/* Why SQLite cannot compile the object now, or "" when it can: a view when a query of it
 * prepares, a trigger when the writes that fire it (an insert, an update of every column, a
 * delete of its table) prepare; an index always compiles. An upgrade asks before and after, so
 * that it never leaves broken an object of another program that worked before it. */
std::string sqlite_compile_error(sqlite3 *db, const SqliteOtherObject &object);

/* name as a quoted SQL identifier ("a""b"). */
std::string sqlite_quoted(const std::string &name);

#endif
