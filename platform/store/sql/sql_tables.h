/* The store's tables as both SQL backends make them, described once: each table's columns and
 * the checks that hold every row to what the lists can place (the rule of kind_row_listable,
 * written as table constraints), from which sqlite_schema.cpp and postgres_schema.cpp make their
 * own DDL. Every column holds bytes (SQLite BLOB, PostgreSQL bytea), NOT NULL. The settings
 * table is not described here: its columns are text on SQLite and bytes on PostgreSQL, and each
 * schema file writes it itself. Internal to the store.
 *
 * A table's checks, each one CHECK constraint of terms that must all hold:
 *   record table  key: width, no NUL, not blank; each sort column: width; record: width (the
 *                 layout's size); the key is the key form of the record's key field; areas: the
 *                 sort name is the name upper-cased
 *   departed      key and each sort column: width */
#ifndef PLATFORM_STORE_SQL_SQL_TABLES_H
#define PLATFORM_STORE_SQL_SQL_TABLES_H

#include <stddef.h>

#include <string>
#include <vector>

#include "platform/store/kinds.h"

enum class SqlCheck {
    width,         /* the column holds exactly `width` bytes (SQLite: and holds a BLOB) */
    no_nul,        /* the column holds no NUL byte */
    not_blank,     /* the column is not `width` blanks */
    key_of_record, /* the column (the key) is the key form of the record's key field */
    upper_of_key,  /* the column (an area's sort name) is the key with a-z upper-cased */
};

struct SqlTerm {
    SqlCheck check;
    std::string column; /* the column it holds */
    size_t width;       /* width and not_blank: bytes */
};

struct SqlColumn {
    std::string name;
    bool primary_key; /* the table's key */
};

struct SqlTable {
    std::string name;
    std::vector<SqlColumn> columns;           /* in order */
    std::vector<std::vector<SqlTerm>> checks; /* each a CHECK of all its terms */
};

/* The kind's record table: key, sort columns, record. */
SqlTable sql_record_table(const KindDef &k);
/* The kind's departed table (doctors, locations): key, sort columns. */
SqlTable sql_departed_table(const KindDef &k);
/* The name of the index (or, for SQLite's doctors, the entries table) of the name order. */
std::string sql_name_order_name(const KindDef &k);

#endif
