/* The store's tables on PostgreSQL: their current form, and the way a store of an earlier form
 * is brought to it, in the shape of SQLite's (sqlite_schema.h): a version kept with the tables,
 * a store of a newer version refused, the tables made or upgraded in one transaction by one
 * workstation at a time. Internal to the PostgreSQL backend: postgres_open.cpp runs these texts
 * while it opens a store (this file only writes them: it calls no libpq).
 *
 * Tables (in the first schema of the search path; store_schema(version) says their form):
 *   area(name PK, sort_name, record)                  index area_by_name(sort_name, name)
 *   doctor(code PK, sort_name_1, sort_name_2, record) index doctor_by_name(sort_name_1,
 *                                                           sort_name_2, code)
 *   location(code PK, sort_name, record)              index location_by_name(sort_name, code)
 *   doctor_departed(code PK, sort_name_1, sort_name_2), location_departed(code PK, sort_name)
 *   setting(key PK, value)
 * Every column is bytea: keys and sort names compare byte by byte (bytea has no collation, so
 * the server's locale plays no part in the orders) and setting values are bytes that the
 * server's encoding never checks. The columns and checks of the record and departed tables are
 * those of sql_tables.h, as SQLite's are: the widths and sizes, and a key that is not blank,
 * holds no NUL and is the record's own. Two of the rule's checks are weaker here than on SQLite
 * (postgres_schema.cpp says which); the lists pass over a row that breaks them
 * (kind_row_listable), as over any row another tool wrote.
 *
 * Version 1 is the first form: there is no earlier one to upgrade yet; a store_schema that says
 * less is brought to it as a missing store is made (the tables made where missing, the version
 * set). Making or upgrading the tables needs a role that may create tables in the schema and
 * owns the tables there (their owner); a clerk's role, which may only read and write their rows,
 * is refused at open with what the owner must do (postgres_open.cpp, docs/store.md). */
#ifndef PLATFORM_STORE_POSTGRES_POSTGRES_SCHEMA_H
#define PLATFORM_STORE_POSTGRES_POSTGRES_SCHEMA_H

#include <string>
#include <vector>

/* The form of the tables that this store writes, kept in the table store_schema. */
constexpr int POSTGRES_SCHEMA_VERSION = 1;

/* The query of the tables' version: one row, null when store_schema is empty; the server's
 * undefined_table (42P01) when there are no tables: version 0. */
const char *postgres_schema_version_query(void);

/* The query of the store's size: one row, the bytes of its tables with their indexes (and
 * TOAST), as pg_total_relation_size counts them; tables that are not there count 0. */
const char *postgres_schema_size_query(void);

/* The statements that bring the tables of a store of the version (0: none) to the current form,
 * to be run in turn in one transaction of the caller's; the first takes the lock that makes
 * workstations doing the same wait for each other (they then find the tables made). Empty for
 * the current version. */
std::vector<std::string> postgres_schema_upgrade(int version);

#endif
