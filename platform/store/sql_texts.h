/* The SQL texts of the two SQL backends (SQLite and PostgreSQL), built once from the KindDefs.
 * They agree on everything but the form of a parameter (?1 or $1) and of an upsert, which the
 * SqlDialect says. Column values always go in as bound parameters; the texts hold only the
 * store's own table and column names. Internal to the store. */
#ifndef PLATFORM_STORE_SQL_TEXTS_H
#define PLATFORM_STORE_SQL_TEXTS_H

#include "platform/store/admin.h"

enum SqlDialect { SQL_SQLITE = 0, SQL_POSTGRES = 1 };

enum KindSql {
    SQL_READ,      /* 1 key -> record */
    SQL_EXISTS,    /* 1 key -> one row when present */
    SQL_INSERT,    /* 1 key, 2.. sort names, then record */
    SQL_UPDATE,    /* as SQL_INSERT, then the previous key */
    SQL_DELETE,    /* 1 key */
    SQL_DEPART,    /* 1 key: keep its sort names in the departed table (doctors, locations) */
    SQL_RETURN,    /* 1 key: forget its departed sort names */
    SQL_ANCHOR,    /* 1 key -> sort names, of the live record or else of the departed one */
    SQL_EACH,      /* -> record, in key order */
    SQL_COUNT_OPS,
};

/* A text of the kind; "" for SQL_DEPART, SQL_RETURN and SQL_ANCHOR of areas. Stable for the
 * program's lifetime. */
const char *sql_kind_text(SqlDialect dialect, StoreKind kind, KindSql op);

/* List query: by_name selects the name order; forward pages ascend, backward pages descend;
 * positioned queries take the place to start after (or before) as parameters 2.. and compare it
 * with the order's columns as one row value; all take the limit as parameter 1. Every query
 * returns the record followed by the columns of the order (the last one the key). */
const char *sql_list_text(SqlDialect dialect, StoreKind kind, bool by_name, bool forward,
                          bool positioned);

/* The SQLite store's name-order list query of a kind that keeps its entries beside the name
 * keys (KindDef::entries_by_name, sqlite_schema.cpp): as sql_list_text's, but from <table>_by_name and
 * returning the list entry in place of the record. "" for other kinds. */
const char *sql_entry_list_text(StoreKind kind, bool forward, bool positioned);

/* The settings store: GET 1 key -> value; PUT 1 key, 2 value (replacing). */
const char *sql_setting_get(SqlDialect dialect);
const char *sql_setting_put(SqlDialect dialect);

#endif
