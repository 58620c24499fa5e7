/* The statements of the two SQL backends (SQLite and PostgreSQL), built once from the KindDefs,
 * with what a backend must know to run them: the order of their parameters and the layout of
 * the columns a list query returns. The dialects differ in the form of a parameter (?1 or $1),
 * of an upsert (INSERT OR REPLACE, ON CONFLICT) and of a bytes literal (x'..', E'\\x..'::bytea,
 * which reads the same whatever standard_conforming_strings says);
 * SQLite also lists doctors from a table of its own (sqlite_schema.h), with a query made here by
 * sql_list_query. Column values always go in as bound parameters; the texts hold only the
 * store's own table and column names. The tables themselves are described in sql_tables.h.
 * Internal to the store. */
#ifndef PLATFORM_STORE_SQL_SQL_TEXTS_H
#define PLATFORM_STORE_SQL_SQL_TEXTS_H

#include <stddef.h>

#include <string>

#include "platform/store/kinds.h"

enum SqlDialect { SQL_SQLITE = 0, SQL_POSTGRES = 1 };

enum KindSql {
    SQL_READ,   /* 1 key -> record */
    SQL_EXISTS, /* 1 key -> one row when present */
    SQL_INSERT, /* the row's parameters (sql_row_parameters) */
    SQL_UPDATE, /* the row's parameters, then the previous key */
    SQL_DELETE, /* 1 key */
    SQL_DEPART, /* 1 key: keep its sort names in the departed table (doctors, locations) */
    SQL_RETURN, /* 1 key: forget its departed sort names */
    SQL_ANCHOR, /* 1 key -> sort names, of the live record or else of the departed one */
    SQL_EACH,   /* -> record, in key order */
    SQL_COUNT_OPS,
};

/* A text of the kind; "" for SQL_DEPART, SQL_RETURN and SQL_ANCHOR of areas. Stable for the
 * program's lifetime. */
const char *sql_kind_text(SqlDialect dialect, StoreKind kind, KindSql op);

/* The parameters of a row's write, in the order SQL_INSERT (and a batch insert, row by row)
 * takes them: the key, the sort names, the record; SQL_UPDATE takes the previous key after them
 * (pass previous only for an update). out receives pointers into derived, record and previous;
 * returns the count. */
constexpr int SQL_ROW_PARAMETERS_MOST = 5;
struct SqlParameter {
    const unsigned char *bytes;
    size_t size;
};
int sql_row_parameters(const KindDef &k, const DerivedColumns &derived, const unsigned char *record,
                       const unsigned char *previous, SqlParameter out[SQL_ROW_PARAMETERS_MOST]);

/* What a list query takes and returns. Parameter 1 is the limit; a positioned query takes the
 * place to start after (or before) as parameters 2.. and compares it with the order's columns as
 * one row value. Every row holds, in its columns: */
struct SqlListLayout {
    int record;      /* 0: the record (or, from an entries table, the list entry) */
    int first_place; /* 1: the order's columns follow, most significant first */
    int places;      /* how many (order_columns) */
    int key;         /* the last of them: the key */
    int sort;        /* areas: the sort column (its rule is checked by the lists); else -1 */
};
SqlListLayout sql_list_layout(const KindDef &k, bool by_name);

/* The list query of a kind's record table: by_name selects the name order; forward pages
 * ascend, backward pages descend. Stable for the program's lifetime. */
const char *sql_list_text(SqlDialect dialect, StoreKind kind, bool by_name, bool forward,
                          bool positioned);

/* PostgreSQL's list query of the name order (doctors, locations) from the place of a key, as
 * SQL_ANCHOR finds it, in one statement: parameter 1 is the limit, 2 the key; the rows as
 * sql_list_layout says. The anchor's sort names are found once (a CTE) and reach the index seek as
 * the values of scalar subqueries, so that the page is one index scan from there; a key without
 * a place gives no rows. "" for areas. Stable for the program's lifetime. */
const char *sql_list_from_key_text(StoreKind kind, bool forward);

/* PostgreSQL's whole writes of one record, each one statement that changes nothing when the
 * write's rule refuses it (records.cpp's rules; backend.h StoreRecordOps::write):
 *   SQL_WRITE_ADD      a new key: inserted where no record holds it, its departed sort names
 *                      forgotten
 *   SQL_WRITE_REPLACE  the record of the same key replaced, its departed sort names forgotten
 *   SQL_WRITE_REKEY    the record of the previous key moved to the record's new key, where no
 *                      record holds that: the previous key's sort names as they were kept as its
 *                      departed ones (its row locked first, so that they are those it had when
 *                      replaced), the new key's departed ones forgotten
 *   SQL_WRITE_PUT      the record of its key replaced, or inserted where there is none
 * Parameters as sql_row_parameters gives them (REPLACE and REKEY with the previous key). One row
 * of one int4 column: SQL_WRITTEN, SQL_NO_PREVIOUS (no record has the previous key, or it went
 * meanwhile: STORE_NOT_FOUND), SQL_KEY_HELD (the record's key belongs to another record:
 * STORE_EXISTS). A key taken by another workstation in the same moment ends the statement with
 * unique_violation. Stable for the program's lifetime. */
enum SqlWrite { SQL_WRITE_ADD, SQL_WRITE_REPLACE, SQL_WRITE_REKEY, SQL_WRITE_PUT, SQL_WRITE_COUNT };
enum SqlWritten { SQL_WRITTEN = 0, SQL_NO_PREVIOUS = 1, SQL_KEY_HELD = 2 };
const char *sql_write_text(StoreKind kind, SqlWrite op);

/* The same query over another table that holds the order's columns under the same names (with
 * `first` for the record's column): for a backend's own table. */
std::string sql_list_query(SqlDialect dialect, const KindDef &k, bool by_name,
                           const std::string &table, const std::string &first, bool forward,
                           bool positioned);

/* PostgreSQL's multi-row insert of n records (n times the row's parameters) and the removal of
 * the departed sort names of their n keys (1..n: the keys). Stable for the program's lifetime. */
const char *sql_batch_insert_text(StoreKind kind, size_t n);
const char *sql_batch_return_text(StoreKind kind, size_t n);

/* The dialect's literal of width blanks (bytes 0x20). */
std::string sql_blank_literal(SqlDialect dialect, size_t width);

/* The order's columns and key ("sort_name_1, sort_name_2, code"), each after prefix ("NEW."). */
std::string sql_order_columns(const KindDef &k, bool by_name, const std::string &prefix = "");

/* The settings store: GET 1 key -> value; PUT 1 key, 2 value (replacing); REMOVE 1 key. */
const char *sql_setting_get(SqlDialect dialect);
const char *sql_setting_put(SqlDialect dialect);
const char *sql_setting_remove(SqlDialect dialect);

#endif
