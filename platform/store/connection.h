/* The store's one SQLite connection, shared by the record store (dirvault), the settings store
 * (keyshelf, which links dirvault), the dirtool command and the tests. Not part of the host's
 * interface: the lookups library never includes this header.
 *
 * States: closed (store_connection() is null, every operation fails with STORE_NOT_OPEN), open
 * (store_open succeeded; the schema exists; statements are prepared on first use and kept until
 * store_close or the next store_open) and open for reading only (the same, but every write is
 * refused with STORE_READ_ONLY; see connection.cpp for when). Single-threaded, like the host
 * that calls the store. */
#ifndef PLATFORM_STORE_CONNECTION_H
#define PLATFORM_STORE_CONNECTION_H

#include <sqlite3.h>
#include <stdint.h>

/* The open connection, or null. */
sqlite3 *store_connection(void);

/* The prepared statement for sql, kept for the connection's lifetime and handed out reset and
 * with no bindings. Null (with store_last_error set) when no database is open or SQLite refuses
 * the text. Texts are constants of the caller: values always go in as bound parameters. A
 * statement is in use until its StoreStatement goes out of scope; do not ask for the same text
 * again meanwhile. */
sqlite3_stmt *store_statement(const char *sql);

/* Records "what: <reason>" as the text of store_last_error() and returns status. */
int32_t store_fail(int32_t status, const char *what);
/* The same with SQLite's message for the connection as the reason; returns STORE_READ_ONLY when
 * SQLite refused a write to a database that may only be read, else STORE_DATABASE (STORE_NOT_OPEN
 * when no database is open). */
int32_t store_fail_database(const char *what);

/* STORE_OK when the open store takes writes; else STORE_READ_ONLY (or STORE_NOT_OPEN), with
 * "what: " and the reason as the text of store_last_error(). Every write asks this first. */
int32_t store_check_writable(const char *what);

/* Holds a statement from store_statement and resets it (and clears its bindings) on scope exit,
 * so a cached statement never stays in the middle of a step. */
class StoreStatement {
public:
    explicit StoreStatement(const char *sql) : statement_(store_statement(sql)) {}
    ~StoreStatement();
    StoreStatement(const StoreStatement &) = delete;
    StoreStatement &operator=(const StoreStatement &) = delete;
    sqlite3_stmt *get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt *statement_; /* null when the statement could not be had */
};

/* All or nothing: begin() opens a write transaction (BEGIN IMMEDIATE), or a savepoint when the
 * caller already holds one (dirtool's import, which commits many records at once), and refuses
 * with STORE_READ_ONLY on a store that may only be read; commit() makes the work durable (or
 * folds it into the caller's transaction); anything not committed is rolled back when the object
 * goes out of scope. Both return a StoreStatus. */
class StoreTransaction {
public:
    StoreTransaction() = default;
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;
    int32_t begin();
    int32_t commit();

private:
    bool active_ = false; /* begun and neither committed nor rolled back */
    bool nested_ = false; /* a savepoint inside the caller's transaction */
};

#endif
