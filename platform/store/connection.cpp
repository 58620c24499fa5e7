/* Opening and closing the store's database, and the cache of prepared statements.
 *
 * Durability: a file database runs in WAL mode with synchronous=FULL, so a write that returned 0
 * has reached the disk (the WAL is synced at every commit) and survives a crash or power loss.
 * Where WAL is not available the rollback journal with synchronous=FULL gives the same promise.
 *
 * Opening (the tables and their versions are in schema.cpp):
 *   - A store of the current version opens without writing anything, so it opens beside another
 *     process's write transaction (WAL readers never wait for a writer) and when the user may
 *     only read it.
 *   - A new (empty) database gets the current tables, in WAL mode, in one transaction.
 *   - A store of an earlier version is upgraded in one transaction, which waits for the write
 *     lock as long as any write does (the busy timeout). When it cannot have the lock, or the
 *     store may not be written, the store opens as it is, for reading only; the next open that
 *     can write upgrades it.
 *   - A store that the user may only read (the file, or its directory, which then cannot take
 *     the WAL's shared-memory file: such a store is opened immutable) opens for reading only.
 * A store opened for reading only serves lists, reads and settings; every write is refused with
 * STORE_READ_ONLY and changes nothing. */
#include "platform/store/store.h"

#include <string.h>

#include <string>
#include <unordered_map>

#include "platform/store/connection.h"
#include "platform/store/schema.h"
#include "platform/store/status.h"

namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;

struct Connection {
    sqlite3 *db = nullptr;                                     /* null while closed */
    std::unordered_map<std::string, sqlite3_stmt *> statements; /* by SQL text */
    std::string error = "no database is open";                 /* store_last_error() */
    std::string read_only;                                     /* why writes are refused, or empty */
};

Connection &connection()
{
    static Connection state;
    return state;
}

void set_error(const std::string &text) { connection().error = text; }

/* Runs fixed SQL text (no values in it). */
bool exec(sqlite3 *db, const char *sql, std::string *reason)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

/* Reads user_version into *version; SQLite's result code, with its message in *reason. */
int read_version(sqlite3 *db, int *version, std::string *reason)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        *version = sqlite3_column_int(s, 0);
        rc = SQLITE_OK;
    } else {
        rc = sqlite3_extended_errcode(db);
        *reason = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    return rc;
}

/* "file:" URI of a path that opens it immutable (every byte that could be read as a URI's
 * syntax is percent-encoded, so the path says nothing but where the file is). */
std::string immutable_uri(const char *path)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            strchr("/._-~", *p)) {
            uri += static_cast<char>(*p);
        } else {
            uri += '%';
            uri += HEX[*p >> 4];
            uri += HEX[*p & 15];
        }
    }
    return uri + "?immutable=1";
}

/* Opens the database file; on failure *db is closed and null, with the reason. */
bool open_file(const std::string &name, int flags, sqlite3 **db, std::string *reason)
{
    int rc = sqlite3_open_v2(name.c_str(), db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *reason = *db ? sqlite3_errmsg(*db) : sqlite3_errstr(rc);
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(*db, 1);
    sqlite3_busy_timeout(*db, BUSY_TIMEOUT_MS);
    std::string ignored; /* connection settings: they write nothing */
    exec(*db, "PRAGMA synchronous=FULL", &ignored);
    exec(*db, "PRAGMA temp_store=MEMORY", &ignored);
    return true;
}

/* Opens the store at path (see the file's comment). On success *db is the connection and
 * *read_only says why it may only be read (empty when it takes writes). */
bool open_store(const char *path, sqlite3 **db, std::string *read_only, std::string *reason)
{
    read_only->clear();
    if (!open_file(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db, reason))
        return false;
    int version = 0;
    int rc = read_version(*db, &version, reason);
    if (rc == SQLITE_READONLY_DIRECTORY) {
        /* A WAL database in a directory that may not be written: nobody can write it, and
         * without its shared-memory file it can only be read as an immutable file. */
        sqlite3_close(*db);
        if (!open_file(immutable_uri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db, reason))
            return false;
        *read_only = "its directory may not be written";
        rc = read_version(*db, &version, reason);
    }
    if (rc != SQLITE_OK)
        return false;
    if (read_only->empty() && sqlite3_db_readonly(*db, "main") == 1)
        *read_only = "the file may not be written";
    if (version > SCHEMA_VERSION) {
        *reason = "the database was written by a newer store (schema version " +
                  std::to_string(version) + ")";
        return false;
    }
    if (version == SCHEMA_VERSION)
        return true;

    const bool earlier = schema_has_tables(*db);
    if (!earlier && !read_only->empty()) {
        *reason = "it holds no store, and " + *read_only + ", so none can be made";
        return false;
    }
    std::string why;
    if (read_only->empty()) {
        exec(*db, "PRAGMA journal_mode=WAL", &why); /* stays as it is when it cannot change */
        if (!exec(*db, "BEGIN IMMEDIATE", &why)) {
            int code = sqlite3_extended_errcode(*db) & 0xFF;
            if (!earlier || (code != SQLITE_BUSY && code != SQLITE_READONLY)) {
                *reason = why;
                return false;
            }
            *read_only = "it was made by an earlier version of the store and cannot be upgraded "
                         "now (" + why + ")";
        }
    } else {
        *read_only = "it was made by an earlier version of the store and " + *read_only;
    }
    if (!read_only->empty()) /* read the earlier store as it is, and never write to it */
        return exec(*db, "PRAGMA query_only=1", reason);

    /* Another process may have brought it up to date while this one waited for the lock. */
    rc = read_version(*db, &version, reason);
    std::string set_version = "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION);
    if (rc != SQLITE_OK ||
        (version < SCHEMA_VERSION &&
         (!schema_bring_up_to_date(*db, reason) || !exec(*db, set_version.c_str(), reason))) ||
        !exec(*db, "COMMIT", reason)) {
        exec(*db, "ROLLBACK", &why);
        return false;
    }
    return true;
}

/* Runs a transaction-control statement (kept prepared: a bulk import runs one per record). */
bool step_control(const char *sql)
{
    StoreStatement s(sql);
    return s && sqlite3_step(s.get()) == SQLITE_DONE;
}

} // namespace

sqlite3 *store_connection(void) { return connection().db; }

sqlite3_stmt *store_statement(const char *sql)
{
    Connection &c = connection();
    if (!c.db) {
        store_fail(STORE_NOT_OPEN, "store");
        return nullptr;
    }
    auto found = c.statements.find(sql);
    if (found != c.statements.end())
        return found->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        store_fail_database("preparing a statement");
        sqlite3_finalize(statement);
        return nullptr;
    }
    c.statements.emplace(sql, statement);
    return statement;
}

int32_t store_fail(int32_t status, const char *what)
{
    const char *reason = "failed";
    switch (status) {
    case STORE_NOT_OPEN: reason = "no database is open"; break;
    case STORE_BAD_ARGUMENT: reason = "invalid argument"; break;
    case STORE_NOT_FOUND: reason = "no such record"; break;
    case STORE_EXISTS: reason = "the key exists already"; break;
    case STORE_BLANK_KEY: reason = "the key is blank"; break;
    case STORE_CORRUPT: reason = "the stored record has the wrong size"; break;
    case STORE_READ_ONLY: reason = "the store may only be read"; break;
    default: break;
    }
    set_error(std::string(what) + ": " + reason);
    return status;
}

int32_t store_fail_database(const char *what)
{
    sqlite3 *db = connection().db;
    set_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database is open"));
    if (!db)
        return STORE_NOT_OPEN;
    return (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_READONLY ? STORE_READ_ONLY : STORE_DATABASE;
}

int32_t store_check_writable(const char *what)
{
    const Connection &c = connection();
    if (!c.db)
        return store_fail(STORE_NOT_OPEN, what);
    if (c.read_only.empty())
        return STORE_OK;
    set_error(std::string(what) + ": the store may only be read (" + c.read_only + ")");
    return STORE_READ_ONLY;
}

StoreStatement::~StoreStatement()
{
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

int32_t StoreTransaction::begin()
{
    int32_t writable = store_check_writable("beginning a write");
    if (writable != STORE_OK)
        return writable;
    sqlite3 *db = store_connection();
    nested_ = !sqlite3_get_autocommit(db);
    if (!step_control(nested_ ? "SAVEPOINT store_write" : "BEGIN IMMEDIATE"))
        return store_fail_database("beginning a write");
    active_ = true;
    return STORE_OK;
}

int32_t StoreTransaction::commit()
{
    if (!active_ || !store_connection())
        return store_fail(STORE_BAD_ARGUMENT, "commit without a transaction");
    if (!step_control(nested_ ? "RELEASE store_write" : "COMMIT"))
        return store_fail_database("committing a write"); /* the destructor rolls back */
    active_ = false;
    return STORE_OK;
}

StoreTransaction::~StoreTransaction()
{
    sqlite3 *db = store_connection();
    if (!active_ || !db)
        return;
    /* SQLite may have rolled back already after an I/O error; then these fail harmlessly. */
    if (nested_) {
        step_control("ROLLBACK TO store_write");
        step_control("RELEASE store_write");
    } else if (!sqlite3_get_autocommit(db)) {
        step_control("ROLLBACK");
    }
}

int32_t HOST_CALL store_open(const char *path)
{
    store_close();
    if (!path)
        return store_fail(STORE_BAD_ARGUMENT, "store_open: no path");
    sqlite3 *db = nullptr;
    std::string read_only, reason;
    if (!open_store(path, &db, &read_only, &reason)) {
        sqlite3_close(db);
        set_error(std::string("cannot open ") + path + ": " + reason);
        return STORE_DATABASE;
    }
    Connection &c = connection();
    c.db = db;
    c.read_only = read_only;
    set_error("");
    return STORE_OK;
}

void HOST_CALL store_close(void)
{
    Connection &c = connection();
    for (auto &entry : c.statements)
        sqlite3_finalize(entry.second);
    c.statements.clear();
    if (c.db) {
        sqlite3_close(c.db);
        c.db = nullptr;
    }
    c.read_only.clear();
    set_error("no database is open");
}

const char *HOST_CALL store_last_error(void) { return connection().error.c_str(); }
