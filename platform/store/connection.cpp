/* Opening and closing the store's database, its schema, and the cache of prepared statements.
 *
 * Durability: a file database runs in WAL mode with synchronous=FULL, so a write that returned 0
 * has reached the disk (the WAL is synced at every commit) and survives a crash or power loss.
 * Where WAL is not available the rollback journal with synchronous=FULL gives the same promise.
 *
 * Schema (version 1 in user_version). Keys and sort fields are BLOBs of exactly their field's
 * width and compare byte by byte; every record is kept whole, exactly as the host gave it.
 *   area(name PK, sort_name, record)                  index area_by_name(sort_name, name)
 *   doctor(code PK, sort_name_1, sort_name_2, record) index doctor_by_name(sort_name_1,
 *                                                           sort_name_2, code)
 *   location(code PK, sort_name, record)              index location_by_name(sort_name, code)
 *   doctor_departed(code PK, sort_name_1, sort_name_2), location_departed(code PK, sort_name):
 *       the sort names of codes that were deleted or re-keyed away, so that a list page anchored
 *       on such a code still positions where the entry stood under the name order.
 *   setting(key PK, value): the settings store.
 * A sort name is the field up to its first NUL, blank-padded, with ASCII letters upper-cased. */
#include "platform/store/store.h"

#include <string.h>

#include <string>
#include <unordered_map>

#include "platform/store/connection.h"
#include "platform/store/status.h"

namespace {

constexpr int SCHEMA_VERSION = 1;

const char *const SCHEMA =
    "CREATE TABLE IF NOT EXISTS area ("
    " name BLOB NOT NULL PRIMARY KEY, sort_name BLOB NOT NULL, record BLOB NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS area_by_name ON area (sort_name, name);"
    "CREATE TABLE IF NOT EXISTS doctor ("
    " code BLOB NOT NULL PRIMARY KEY, sort_name_1 BLOB NOT NULL, sort_name_2 BLOB NOT NULL,"
    " record BLOB NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS doctor_by_name ON doctor (sort_name_1, sort_name_2, code);"
    "CREATE TABLE IF NOT EXISTS doctor_departed ("
    " code BLOB NOT NULL PRIMARY KEY, sort_name_1 BLOB NOT NULL, sort_name_2 BLOB NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS location ("
    " code BLOB NOT NULL PRIMARY KEY, sort_name BLOB NOT NULL, record BLOB NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS location_by_name ON location (sort_name, code);"
    "CREATE TABLE IF NOT EXISTS location_departed ("
    " code BLOB NOT NULL PRIMARY KEY, sort_name BLOB NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS setting ("
    " key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL"
    ") WITHOUT ROWID;";

struct Connection {
    sqlite3 *db = nullptr;                                     /* null while closed */
    std::unordered_map<std::string, sqlite3_stmt *> statements; /* by SQL text */
    std::string error = "no database is open";                 /* store_last_error() */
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

/* Journal and sync settings, then the schema. Returns false with the reason. */
bool prepare_database(sqlite3 *db, std::string *reason)
{
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    if (!exec(db, "PRAGMA journal_mode=WAL", reason) || !exec(db, "PRAGMA synchronous=FULL", reason) ||
        !exec(db, "PRAGMA temp_store=MEMORY", reason))
        return false;

    sqlite3_stmt *version = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) != SQLITE_OK) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    int found = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    if (found < 0) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    if (found > SCHEMA_VERSION) {
        *reason = "the database was written by a newer store (schema version " +
                  std::to_string(found) + ")";
        return false;
    }
    if (!exec(db, "BEGIN IMMEDIATE", reason))
        return false;
    std::string set_version = "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION);
    if (!exec(db, SCHEMA, reason) || !exec(db, set_version.c_str(), reason) ||
        !exec(db, "COMMIT", reason)) {
        std::string ignored;
        exec(db, "ROLLBACK", &ignored);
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
    default: break;
    }
    set_error(std::string(what) + ": " + reason);
    return status;
}

int32_t store_fail_database(const char *what)
{
    sqlite3 *db = connection().db;
    set_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database is open"));
    return db ? STORE_DATABASE : STORE_NOT_OPEN;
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
    sqlite3 *db = store_connection();
    if (!db)
        return store_fail(STORE_NOT_OPEN, "store");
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
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string reason;
    if (rc != SQLITE_OK)
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    else if (!prepare_database(db, &reason))
        rc = SQLITE_ERROR;
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        set_error(std::string("cannot open ") + path + ": " + reason);
        return STORE_DATABASE;
    }
    connection().db = db;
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
    set_error("no database is open");
}

const char *HOST_CALL store_last_error(void) { return connection().error.c_str(); }
