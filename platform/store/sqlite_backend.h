/* The SQLite backend's connection, for the store's SQLite code (sqlite_backend.cpp, sqlite_schema.cpp),
 * the dirtool command and the tests that look at the database itself. Not part of the host's
 * interface: the lookups library never includes this header. The backend's operations are in
 * sqlite_backend.cpp; the shared layer above it in layer.h.
 *
 * States: closed (sqlite_connection() is null: no SQLite store is attached), open (statements are
 * prepared on first use and kept until the store closes) and open for reading only (writes are
 * refused by the layer with STORE_READ_ONLY; see sqlite_backend.cpp for when). */
#ifndef PLATFORM_STORE_SQLITE_BACKEND_H
#define PLATFORM_STORE_SQLITE_BACKEND_H

#include <sqlite3.h>
#include <stdint.h>

#include <string>

#include "platform/store/backend.h"

/* The open SQLite connection, or null (also while another backend is attached). */
sqlite3 *sqlite_connection(void);

/* Opens the SQLite store at path (a file, or ":memory:"); on success the backend to attach and
 * *read_only says why it may only be read (empty when it takes writes). Null with the reason
 * otherwise. */
const StoreBackend *sqlite_backend_open(const char *path, std::string *read_only,
                                        std::string *reason);

/* The prepared statement for sql, kept for the connection's lifetime and handed out reset and
 * with no bindings. Null (with the error text set) when no database is open or SQLite refuses
 * the text. Texts are constants of the caller: values always go in as bound parameters. A
 * statement is in use until its SqliteStatement goes out of scope; do not ask for the same text
 * again meanwhile. */
sqlite3_stmt *sqlite_statement(const char *sql);

/* Records "what: <SQLite's message>" and returns STORE_READ_ONLY when SQLite refused a write to
 * a database that may only be read, else STORE_DATABASE (STORE_NOT_OPEN when none is open). */
int32_t sqlite_fail_database(const char *what);

/* Holds a statement from sqlite_statement and resets it (and clears its bindings) on scope exit,
 * so a cached statement never stays in the middle of a step. */
class SqliteStatement {
public:
    explicit SqliteStatement(const char *sql) : statement_(sqlite_statement(sql)) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    sqlite3_stmt *get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt *statement_; /* null when the statement could not be had */
};

#endif
