/* The names of the store's own objects in a SQLite database and the version of their form: what
 * sqlite_identity.cpp (whose a database is, which objects are other programs') and
 * sqlite_schema.cpp (which makes and upgrades the objects) both need, below both of them. The
 * forms themselves are in sqlite_schema.cpp. Internal to the SQLite backend. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_TABLES_H
#define PLATFORM_STORE_SQLITE_SQLITE_TABLES_H

#include <string>

#include "platform/store/kinds.h"

/* The form of the tables that this store writes, kept in the database's user_version. */
constexpr int SQLITE_SCHEMA_VERSION = 3;

/* The store's mark in the header of its file (SQLite's application_id, "DVLT"): written in the
 * transaction that makes a store or brings it to the current form, so that the header alone
 * says, before SQLite opens the file, that it is this store's and current (sqlite_open.cpp). A
 * store made before the mark was written has 0 there and is judged by its tables, as another
 * program's database is. */
constexpr int SQLITE_STORE_MARK = 0x44564C54;

/* The suffixes of the triggers that keep the doctors' entries table, after its name. */
constexpr const char *SQLITE_ENTRY_TRIGGERS[] = {"_before_insert", "_insert", "_update", "_delete"};

/* Whether the store keeps the kind's list entries beside its name keys, in a table of their own
 * (version 3 on): doctors, whose entry is a third of the record. Areas and locations list their
 * records by the name index. */
bool sqlite_keeps_entries(const KindDef &k);

/* The name of that table, <table>_by_name (the name index's, in version 2 and for other kinds). */
std::string sqlite_entries_table(const KindDef &k);

/* Whether the object of that type ("table", "index", "trigger", "view") and name is the store's
 * own (of any version, or SQLite's), rather than another program's. */
bool sqlite_owns(const std::string &type, const std::string &name);

#endif
