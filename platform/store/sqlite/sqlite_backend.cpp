/* The SQLite backend (backend.h): a store in one database file, the default. Opening and
 * closing the database, the cache of prepared statements, and the backend's operations: each
 * seek is one query along the primary key, the name index or the doctors' entries table
 * (sql_texts.cpp, sqlite_schema.cpp), every value a bound parameter. A store read as an earlier version
 * left it (read-only) has no entries table and is listed by its name index.
 *
 * Durability: a file database runs in WAL mode with synchronous=FULL, so a write that returned 0
 * has reached the disk (the WAL is synced at every commit) and survives a crash or power loss.
 * Where WAL is not available the rollback journal with synchronous=FULL gives the same promise.
 *
 * Opening (sqlite_open.h; the tables and their versions are in sqlite_schema.cpp):
 *   - A store of the current version opens without writing anything, so it opens beside another
 *     process's write transaction (WAL readers never wait for a writer) and when the user may
 *     only read it.
 *   - A missing or empty file becomes a new store, in WAL mode, in one transaction; another
 *     program's database, and a path that is not a regular file, are refused untouched.
 *   - A store of an earlier version is upgraded in one transaction, which waits for other
 *     processes' locks no longer than the busy bound in all. When it cannot be upgraded, the
 *     store opens as it is, for reading only, saying why; the next open that can upgrades it.
 *   - A store that the user may only read (the file, or its directory) opens for reading only,
 *     beside writers through SQLite's log and index (shared_read), or, where neither is there
 *     yet, watched: opened again before a call once its file changed.
 *   - On a disk too full for the log's index, the store opens for reading, and each write
 *     first tries to open it for writing again (writable_later).
 * A store opened for reading only serves lists, reads and settings; every write is refused with
 * STORE_READ_ONLY and changes nothing. */
#include <stdlib.h>
#include <string.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/sql/sql_texts.h"
#include "platform/store/sqlite/sqlite_backend.h"
#include "platform/store/sqlite/sqlite_bulk.h"
#include "platform/store/sqlite/sqlite_open.h"
#include "platform/store/sqlite/sqlite_schema.h"
#include "platform/store/sqlite/sqlite_sql.h"
#include "platform/store/sqlite/sqlite_tables.h"

namespace {

struct Connection {
    sqlite3 *db = nullptr;        /* null while closed */
    bool entries_by_name = false; /* the doctors' entries table is there (version 3 and later) */
    bool temp_beside = false;     /* a bulk fill set SQLite's (process-wide) temporary folder */
    std::unordered_map<std::string, sqlite3_stmt *> statements; /* by SQL text */
    std::string path;                               /* the store's file, for opening it again */
    SqliteAccess access = SqliteAccess::read_write; /* how db reads it (sqlite_open.h) */
    bool writable_later = false; /* read only for a full disk: a write opens it again first */
    SqliteFileStamp stamp;       /* watched: the file as db read it */
    bool look_only = false;      /* opened only to be looked at: opened again so too */
};

Connection &connection()
{
    static Connection state;
    return state;
}

/* The status of SQLite's last failure on the connection, with its message as the reason:
 * STORE_READ_ONLY when it refused a write to a database that may only be read, else
 * STORE_DATABASE. */
int32_t failure(BackendCall &call)
{
    sqlite3 *db = connection().db;
    if (!db)
        return call.fail(STORE_NOT_OPEN, "no store is open");
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    if (code == SQLITE_FULL)
        return call.fail(STORE_DATABASE, "the disk is full; nothing was stored");
    return call.fail(code == SQLITE_READONLY ? STORE_READ_ONLY : STORE_DATABASE,
                     sqlite3_errmsg(db));
}

/* The prepared statement for sql, kept for the connection's lifetime and handed out reset and
 * with no bindings; null (the failure in call) when SQLite refuses the text. Texts are constants
 * of the store: values always go in as bound parameters. */
sqlite3_stmt *prepared(const char *sql, BackendCall &call)
{
    Connection &c = connection();
    auto found = c.statements.find(sql);
    if (found != c.statements.end())
        return found->second;
    sqlite3_stmt *statement = nullptr;
    if (!c.db || sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                    nullptr) != SQLITE_OK) {
        failure(call);
        sqlite3_finalize(statement);
        return nullptr;
    }
    c.statements.emplace(sql, statement);
    return statement;
}

/* Holds a statement from prepared() and resets it (and clears its bindings) on scope exit, so a
 * cached statement never stays in the middle of a step. A statement is in use until its holder
 * goes out of scope: the same text is not asked for again meanwhile. */
class Statement {
public:
    Statement(const char *sql, BackendCall &call) : statement_(prepared(sql, call)) {}
    ~Statement()
    {
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt *statement_; /* null when the statement could not be had */
};

/* Runs a transaction-control statement (kept prepared: a bulk import runs one per record). */
int32_t step_control(BackendCall &call, const char *sql)
{
    Statement s(sql, call);
    if (!s)
        return STORE_DATABASE;
    return sqlite3_step(s.get()) == SQLITE_DONE ? STORE_OK : failure(call);
}

const char *kind_text(StoreKind kind, KindSql op) { return sql_kind_text(SQL_SQLITE, kind, op); }

bool bind_bytes(sqlite3_stmt *s, int index, const void *bytes, size_t size)
{
    return sqlite3_bind_blob(s, index, bytes, static_cast<int>(size), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

/* A column of a place as SQLite holds it: tag 0 for a BLOB (what the store writes), else the
 * SQLite type with the value in bytes (another tool's row: TEXT as its bytes, INTEGER and REAL
 * as their machine bytes). Read without converting the value, whose type would change. */
void read_value(sqlite3_stmt *s, int column, PlaceValue *out)
{
    const int type = sqlite3_column_type(s, column);
    out->tag = type == SQLITE_BLOB ? 0 : type;
    switch (type) {
    case SQLITE_BLOB:
        out->bytes.assign(static_cast<const char *>(sqlite3_column_blob(s, column)),
                          static_cast<size_t>(sqlite3_column_bytes(s, column)));
        break;
    case SQLITE_TEXT:
        out->bytes.assign(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                          static_cast<size_t>(sqlite3_column_bytes(s, column)));
        break;
    case SQLITE_INTEGER: {
        sqlite3_int64 n = sqlite3_column_int64(s, column);
        out->bytes.assign(reinterpret_cast<const char *>(&n), sizeof n);
        break;
    }
    case SQLITE_FLOAT: {
        double x = sqlite3_column_double(s, column);
        out->bytes.assign(reinterpret_cast<const char *>(&x), sizeof x);
        break;
    }
    default: out->bytes.clear(); break;
    }
}

bool bind_value(sqlite3_stmt *s, int index, const PlaceValue &v)
{
    switch (v.tag) {
    case 0: return bind_bytes(s, index, v.bytes.data(), v.bytes.size());
    case SQLITE_TEXT:
        return sqlite3_bind_text(s, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    case SQLITE_INTEGER: {
        sqlite3_int64 n = 0;
        memcpy(&n, v.bytes.data(), v.bytes.size() < sizeof n ? v.bytes.size() : sizeof n);
        return sqlite3_bind_int64(s, index, n) == SQLITE_OK;
    }
    case SQLITE_FLOAT: {
        double x = 0;
        memcpy(&x, v.bytes.data(), v.bytes.size() < sizeof x ? v.bytes.size() : sizeof x);
        return sqlite3_bind_double(s, index, x) == SQLITE_OK;
    }
    default: return sqlite3_bind_null(s, index) == SQLITE_OK;
    }
}

/* The bytes of a BLOB column of the row, or null for a value of any other type (asked first:
 * reading a value as bytes changes the type SQLite reports for it). */
const unsigned char *blob_column(sqlite3_stmt *row, int c, size_t *size)
{
    *size = 0;
    if (sqlite3_column_type(row, c) != SQLITE_BLOB)
        return nullptr;
    const void *bytes = sqlite3_column_blob(row, c);
    *size = static_cast<size_t>(sqlite3_column_bytes(row, c));
    return static_cast<const unsigned char *>(bytes);
}

/* Whether a page of the kind in that order reads the entries table (a store of version 3 or
 * later, under the name order of a kind that keeps entries) instead of the record table. */
bool lists_entries(StoreKind kind, bool by_name)
{
    return by_name && connection().entries_by_name && sqlite_keeps_entries(kind_def(kind));
}

/* The query a seek runs: the one choice, which store_list_sql reports too. */
const char *list_sql(StoreKind kind, bool by_name, bool forward, bool positioned)
{
    return lists_entries(kind, by_name)
               ? sqlite_entry_list_text(kind, forward, positioned)
               : sql_list_text(SQL_SQLITE, kind, by_name, forward, positioned);
}

int32_t seek(BackendCall &call, StoreKind kind, bool by_name, bool forward, const Place *from,
             size_t limit, BackendRowVisit visit, void *context, size_t *rows)
{
    const KindDef &k = kind_def(kind);
    const SqlListLayout at = sql_list_layout(k, by_name);
    const bool entries = lists_entries(kind, by_name);
    Statement s(list_sql(kind, by_name, forward, from != nullptr), call);
    if (!s)
        return STORE_DATABASE;
    bool bound = sqlite3_bind_int64(s.get(), 1, static_cast<sqlite3_int64>(limit)) == SQLITE_OK;
    for (int c = 0; from && c < at.places; ++c)
        bound = bound && bind_value(s.get(), 2 + c, from->value[c]);
    if (!bound)
        return failure(call);
    Place place;
    place.count = at.places;
    int rc;
    *rows = 0;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ++*rows;
        /* the place first: the other columns are then read as bytes without harm */
        for (int c = 0; c < at.places; ++c)
            read_value(s.get(), at.first_place + c, &place.value[c]);
        BackendRow row;
        row.key = blob_column(s.get(), at.key, &row.key_size);
        row.sort = nullptr;
        row.sort_size = 0;
        if (at.sort >= 0)
            row.sort = blob_column(s.get(), at.sort, &row.sort_size);
        const auto *bytes =
            static_cast<const unsigned char *>(sqlite3_column_blob(s.get(), at.record));
        const size_t size = static_cast<size_t>(sqlite3_column_bytes(s.get(), at.record));
        row.record = entries ? nullptr : bytes;
        row.record_size = entries ? 0 : size;
        row.entry = entries ? bytes : nullptr;
        row.entry_size = entries ? size : 0;
        row.place = &place;
        if (int32_t stop = visit(row, context))
            return stop;
    }
    return rc == SQLITE_DONE ? STORE_OK : failure(call);
}

int32_t anchor(BackendCall &call, StoreKind kind, const unsigned char *key, Place *at, bool *found)
{
    const KindDef &k = kind_def(kind);
    Statement s(kind_text(kind, SQL_ANCHOR), call);
    if (!s)
        return STORE_DATABASE;
    if (!bind_bytes(s.get(), 1, key, k.key_width))
        return failure(call);
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW:
        for (int i = 0; i < k.sort_count; ++i)
            read_value(s.get(), i, &at->value[i]);
        *found = true;
        return STORE_OK;
    case SQLITE_DONE: *found = false; return STORE_OK;
    default: return failure(call);
    }
}

int32_t read(BackendCall &call, StoreKind kind, const unsigned char *key, std::string *record,
             bool *found)
{
    Statement s(kind_text(kind, SQL_READ), call);
    if (!s)
        return STORE_DATABASE;
    if (!bind_bytes(s.get(), 1, key, kind_def(kind).key_width))
        return failure(call);
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW: break;
    case SQLITE_DONE: *found = false; return STORE_OK;
    default: return failure(call);
    }
    const void *bytes = sqlite3_column_blob(s.get(), 0);
    size_t size = bytes ? static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)) : 0;
    record->assign(bytes ? static_cast<const char *>(bytes) : "", size);
    *found = true;
    return STORE_OK;
}

int32_t each(BackendCall &call, StoreKind kind, StoreVisit visit, void *context)
{
    Statement s(kind_text(kind, SQL_EACH), call);
    if (!s)
        return STORE_DATABASE;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        static const unsigned char empty = 0;
        const void *bytes = sqlite3_column_blob(s.get(), 0);
        size_t size = static_cast<size_t>(sqlite3_column_bytes(s.get(), 0));
        int32_t stop = visit(bytes ? static_cast<const unsigned char *>(bytes) : &empty,
                             bytes ? size : 0, context);
        if (stop)
            return stop;
    }
    return rc == SQLITE_DONE ? STORE_OK : failure(call);
}

int32_t exists(BackendCall &call, StoreKind kind, const unsigned char *key, bool *here)
{
    Statement s(kind_text(kind, SQL_EXISTS), call);
    if (!s)
        return STORE_DATABASE;
    if (!bind_bytes(s.get(), 1, key, kind_def(kind).key_width))
        return failure(call);
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW: *here = true; return STORE_OK;
    case SQLITE_DONE: *here = false; return STORE_OK;
    default: return failure(call);
    }
}

/* Inserts (op SQL_INSERT) or updates (SQL_UPDATE, previous key as the last parameter). */
int32_t store_row(BackendCall &call, StoreKind kind, KindSql op, const DerivedColumns &columns,
                  const unsigned char *record, const unsigned char *previous)
{
    const KindDef &k = kind_def(kind);
    Statement s(kind_text(kind, op), call);
    if (!s)
        return STORE_DATABASE;
    SqlParameter p[SQL_ROW_PARAMETERS_MOST];
    const int n = sql_row_parameters(k, columns, record, op == SQL_UPDATE ? previous : nullptr, p);
    bool bound = true;
    for (int i = 0; i < n; ++i)
        bound = bound && bind_bytes(s.get(), 1 + i, p[i].bytes, p[i].size);
    if (!bound || sqlite3_step(s.get()) != SQLITE_DONE)
        return sqlite3_extended_errcode(connection().db) == SQLITE_CONSTRAINT_PRIMARYKEY
                   ? STORE_EXISTS
                   : failure(call);
    return STORE_OK;
}

int32_t insert(BackendCall &call, StoreKind kind, const DerivedColumns &columns,
               const unsigned char *record)
{
    return store_row(call, kind, SQL_INSERT, columns, record, nullptr);
}

int32_t update(BackendCall &call, StoreKind kind, const DerivedColumns &columns,
               const unsigned char *record, const unsigned char *previous)
{
    return store_row(call, kind, SQL_UPDATE, columns, record, previous);
}

/* Runs a statement that takes the key as ?1 and returns no rows. */
int32_t run_with_key(BackendCall &call, StoreKind kind, KindSql op, const unsigned char *key)
{
    Statement s(kind_text(kind, op), call);
    if (!s)
        return STORE_DATABASE;
    if (!bind_bytes(s.get(), 1, key, kind_def(kind).key_width) ||
        sqlite3_step(s.get()) != SQLITE_DONE)
        return failure(call);
    return STORE_OK;
}

int32_t remove(BackendCall &call, StoreKind kind, const unsigned char *key, bool *removed)
{
    int32_t status = run_with_key(call, kind, SQL_DELETE, key);
    *removed = status == STORE_OK && sqlite3_changes(connection().db) > 0;
    return status;
}

int32_t depart(BackendCall &call, StoreKind kind, const unsigned char *key)
{
    return run_with_key(call, kind, SQL_DEPART, key);
}

int32_t undepart(BackendCall &call, StoreKind kind, const unsigned char *key)
{
    return run_with_key(call, kind, SQL_RETURN, key);
}

/* Closes the database and forgets its statements; what the connection reads (the path, how it
 * reads it) stays, for opening it again. */
void close_connection()
{
    Connection &c = connection();
    for (auto &entry : c.statements)
        sqlite3_finalize(entry.second);
    c.statements.clear();
    c.entries_by_name = false;
    if (c.db) {
        std::string ignored; /* the temporary folder back to SQLite's own choice */
        if (c.temp_beside)
            sqlite_exec(c.db, "PRAGMA temp_store_directory=''", &ignored);
        c.temp_beside = false;
        sqlite3_close(c.db);
        c.db = nullptr;
    }
}

void close_database()
{
    close_connection();
    Connection &c = connection();
    c.path.clear();
    c.access = SqliteAccess::read_write;
    c.writable_later = false;
    c.look_only = false;
}

/* Makes what sqlite_open_store opened the connection, in place of any before it. */
void attach(const std::string &path, const SqliteOpened &opened)
{
    close_connection();
    Connection &c = connection();
    c.db = opened.db;
    c.entries_by_name = opened.version >= 3;
    c.path = path;
    c.access = opened.access;
    c.writable_later = opened.writable_later;
    c.stamp = opened.stamp;
}

/* Opens the store's file again in place of the connection (closed first: connections of one
 * process to one file share SQLite's view of its log index, and the new one must not inherit
 * the old one's). STORE_OK, or the failure with the connection left closed. */
int32_t reopen(BackendCall &call, SqliteOpened *opened)
{
    Connection &c = connection();
    close_connection();
    const int32_t status =
        sqlite_open_store(c.path.c_str(), false, opened, &call.reason, c.look_only);
    if (status != STORE_OK)
        return call.fail(STORE_DATABASE, call.reason);
    attach(c.path, *opened);
    return STORE_OK;
}

/* Before each call outside a transaction: a watched file that changed (a writer came, or
 * wrote it) is opened again, so that the call reads it as it is now and sees every commit
 * (shared_read from then on, once the writer's log files are there); so is a connection that
 * could not be opened again before. When the new open fails the call fails with its reason,
 * and the next call tries again. */
int32_t ready(BackendCall &call)
{
    Connection &c = connection();
    if (c.path.empty() || (c.db && (c.access != SqliteAccess::watched ||
                                    !sqlite_watched_changed(c.path.c_str(), c.stamp))))
        return STORE_OK;
    SqliteOpened opened;
    return reopen(call, &opened);
}

/* Before a write outside a transaction: a store opened for reading because the disk was full
 * is opened again, and written when the disk has room now; else the write is refused, and the
 * store stays open for reading. Inside a transaction the store was writable at its BEGIN. */
int32_t writable(BackendCall &call)
{
    Connection &c = connection();
    if (!c.writable_later || !sqlite3_get_autocommit(c.db))
        return STORE_OK;
    SqliteOpened opened;
    const int32_t status = reopen(call, &opened);
    if (status != STORE_OK)
        return status;
    if (opened.writable_later)
        return call.fail(STORE_DATABASE, "the disk is full; nothing was stored");
    if (!opened.read_only.empty())
        return call.fail(STORE_READ_ONLY, "the store may only be read (" + opened.read_only + ")");
    return STORE_OK;
}

int32_t begin(BackendCall &call, bool nested)
{
    if (!nested) {
        int32_t status = writable(call);
        if (status != STORE_OK)
            return status;
    }
    return step_control(call, nested ? "SAVEPOINT store_write" : "BEGIN IMMEDIATE");
}

int32_t commit(BackendCall &call, bool nested)
{
    return step_control(call, nested ? "RELEASE store_write"
                                     : "COMMIT"); /* failed: the caller rolls back */
}

void rollback(bool nested)
{
    /* SQLite may have rolled back already after an I/O error; then these fail harmlessly. */
    BackendCall ignored;
    if (nested) {
        step_control(ignored, "ROLLBACK TO store_write");
        step_control(ignored, "RELEASE store_write");
    } else if (!sqlite3_get_autocommit(connection().db)) {
        step_control(ignored, "ROLLBACK");
    }
}

int32_t setting_get_op(BackendCall &call, const char *key, std::string *value, bool *found)
{
    Statement s(sql_setting_get(SQL_SQLITE), call);
    if (!s)
        return STORE_DATABASE;
    if (sqlite3_bind_text(s.get(), 1, key, static_cast<int>(strlen(key)), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        return failure(call);
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW: break;
    case SQLITE_DONE: *found = false; return STORE_OK;
    default: return failure(call);
    }
    const unsigned char *text = sqlite3_column_text(s.get(), 0);
    size_t size = text ? static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)) : 0;
    value->assign(text ? reinterpret_cast<const char *>(text) : "", size);
    *found = true;
    return STORE_OK;
}

int32_t setting_put_op(BackendCall &call, const char *key, const char *value)
{
    int32_t status = writable(call);
    if (status != STORE_OK)
        return status;
    Statement s(sql_setting_put(SQL_SQLITE), call);
    if (!s)
        return STORE_DATABASE;
    if (sqlite3_bind_text(s.get(), 1, key, static_cast<int>(strlen(key)), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_bind_text(s.get(), 2, value, static_cast<int>(strlen(value)), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_step(s.get()) != SQLITE_DONE)
        return failure(call);
    return STORE_OK;
}

int32_t setting_remove_op(BackendCall &call, const char *key, bool *removed)
{
    int32_t status = writable(call);
    if (status != STORE_OK)
        return status;
    Statement s(sql_setting_remove(SQL_SQLITE), call);
    if (!s)
        return STORE_DATABASE;
    if (sqlite3_bind_text(s.get(), 1, key, static_cast<int>(strlen(key)), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_step(s.get()) != SQLITE_DONE)
        return failure(call);
    *removed = sqlite3_changes(connection().db) > 0;
    return STORE_OK;
}

/* The upgrade of an earlier store keeps rows it could not make records of in
 * <table>_set_aside (sqlite_schema.cpp). */
int32_t set_aside(BackendCall &call, StoreKind kind, long long *count, std::string *where)
{
    const std::string table = std::string(kind_def(kind).table) + "_set_aside";
    *count = 0;
    *where = "the table " + table;
    if (!sqlite_table_exists(connection().db, table))
        return STORE_OK;
    SqliteScopedStatement counting(connection().db, "SELECT count(*) FROM " + table, &call.reason);
    if (!counting)
        return STORE_DATABASE;
    if (sqlite3_step(counting.get()) != SQLITE_ROW)
        return failure(call);
    *count = sqlite3_column_int64(counting.get(), 0);
    return STORE_OK;
}

/* One value of a PRAGMA, as text. */
int32_t pragma_text(BackendCall &call, const char *sql, std::string *value)
{
    Statement s(sql, call);
    if (!s)
        return STORE_DATABASE;
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return failure(call);
    const unsigned char *text = sqlite3_column_text(s.get(), 0);
    *value = text ? reinterpret_cast<const char *>(text) : "";
    return STORE_OK;
}

int32_t fact(BackendCall &call, const char *name, std::string *value, bool *found)
{
    *found = true;
    if (strcmp(name, "durability") == 0) {
        std::string journal, synchronous;
        int32_t status = pragma_text(call, "PRAGMA journal_mode", &journal);
        if (status == STORE_OK)
            status = pragma_text(call, "PRAGMA synchronous", &synchronous);
        *value = "journal_mode=" + journal + " synchronous=" + synchronous;
        return status;
    }
    if (strcmp(name, "schema version") == 0)
        return pragma_text(call, "PRAGMA user_version", value);
    if (strcmp(name, "schema version current") == 0) {
        *value = std::to_string(SQLITE_SCHEMA_VERSION);
        return STORE_OK;
    }
    if (strcmp(name, "size") == 0) {
        std::string pages, page_size;
        int32_t status = pragma_text(call, "PRAGMA page_count", &pages);
        if (status == STORE_OK)
            status = pragma_text(call, "PRAGMA page_size", &page_size);
        *value = std::to_string(atoll(pages.c_str()) * atoll(page_size.c_str()));
        return status;
    }
    if (strcmp(name, "prepared statements") == 0) {
        long long n = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(connection().db, nullptr); s;
             s = sqlite3_next_stmt(connection().db, s))
            ++n;
        *value = std::to_string(n);
        return STORE_OK;
    }
    *found = false;
    return STORE_OK;
}

/* The administrator's operations (backend.h): counts, the rows as stored, emptying, the walk of
 * the settings and the engine's own check. */

/* "SELECT record, <the name order's columns> FROM table ORDER BY key": the layout of a list
 * query (sql_list_layout), over every row. */
const char *rows_sql(StoreKind kind)
{
    static const std::array<std::string, 3> texts = [] {
        std::array<std::string, 3> t;
        for (int i = 0; i < 3; ++i) {
            const KindDef &k = kind_def(static_cast<StoreKind>(i));
            t[static_cast<size_t>(i)] = "SELECT record, " + sql_order_columns(k, true) + " FROM " +
                                        k.table + " ORDER BY " + k.key_column;
        }
        return t;
    }();
    return texts[static_cast<size_t>(kind)].c_str();
}

int32_t count_op(BackendCall &call, StoreKind kind, long long *count)
{
    SqliteScopedStatement counting(
        connection().db, std::string("SELECT count(*) FROM ") + kind_def(kind).table, &call.reason);
    if (!counting)
        return STORE_DATABASE;
    if (sqlite3_step(counting.get()) != SQLITE_ROW)
        return failure(call);
    *count = sqlite3_column_int64(counting.get(), 0);
    return STORE_OK;
}

int32_t rows_op(BackendCall &call, StoreKind kind, BackendRowVisit visit, void *context)
{
    const KindDef &k = kind_def(kind);
    const SqlListLayout at = sql_list_layout(k, true);
    SqliteScopedStatement s(connection().db, rows_sql(kind), &call.reason);
    if (!s)
        return STORE_DATABASE;
    Place place;
    place.count = at.places;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        for (int c = 0; c < at.places; ++c)
            read_value(s.get(), at.first_place + c, &place.value[c]);
        BackendRow row;
        row.key = blob_column(s.get(), at.key, &row.key_size);
        row.sort = nullptr;
        row.sort_size = 0;
        if (at.sort >= 0)
            row.sort = blob_column(s.get(), at.sort, &row.sort_size);
        /* as the lists read it: a TEXT record as its bytes */
        row.record = static_cast<const unsigned char *>(sqlite3_column_blob(s.get(), at.record));
        row.record_size = static_cast<size_t>(sqlite3_column_bytes(s.get(), at.record));
        row.place = &place;
        if (int32_t stop = visit(row, context))
            return stop;
    }
    return rc == SQLITE_DONE ? STORE_OK : failure(call);
}

int32_t clear_op(BackendCall &call)
{
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        const KindDef &k = kind_def(kind);
        if (!sqlite_exec(connection().db, std::string("DELETE FROM ") + k.table, &call.reason) ||
            (k.departed &&
             !sqlite_exec(connection().db, std::string("DELETE FROM ") + k.departed, &call.reason)))
            return failure(call);
    }
    return STORE_OK;
}

int32_t setting_each_op(BackendCall &call, StoreSettingVisit visit, void *context)
{
    SqliteScopedStatement s(connection().db, "SELECT key, value FROM setting ORDER BY key",
                            &call.reason);
    if (!s)
        return STORE_DATABASE;
    int rc;
    std::string key, value;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const unsigned char *k = sqlite3_column_text(s.get(), 0);
        key.assign(k ? reinterpret_cast<const char *>(k) : "",
                   static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
        const unsigned char *v = sqlite3_column_text(s.get(), 1);
        value.assign(v ? reinterpret_cast<const char *>(v) : "",
                     static_cast<size_t>(sqlite3_column_bytes(s.get(), 1)));
        if (int32_t stop = visit(key, value, context))
            return stop;
    }
    return rc == SQLITE_DONE ? STORE_OK : failure(call);
}

int32_t setting_clear_op(BackendCall &call)
{
    return sqlite_exec(connection().db, "DELETE FROM setting", &call.reason) ? STORE_OK
                                                                             : failure(call);
}

/* SQLite's own check of the file (quick_check, or integrity_check when full: every row of each
 * table and index against the others), and whether the doctors' name list holds exactly the
 * entries of their listable rows (sqlite_schema.h). */
int32_t integrity_op(BackendCall &call, bool full, std::vector<std::string> *problems,
                     std::string *how)
{
    Connection &c = connection();
    *how = full ? "integrity_check" : "quick_check";
    SqliteScopedStatement s(c.db, full ? "PRAGMA integrity_check" : "PRAGMA quick_check",
                            &call.reason);
    if (!s)
        return STORE_DATABASE;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(s.get(), 0);
        const std::string found = text ? reinterpret_cast<const char *>(text) : "";
        for (size_t at = 0; found != "ok" && at < found.size();) { /* one finding a line */
            size_t end = found.find('\n', at);
            if (end == std::string::npos)
                end = found.size();
            if (end > at)
                problems->push_back(found.substr(at, end - at));
            at = end + 1;
        }
    }
    if (rc != SQLITE_DONE && (sqlite3_extended_errcode(c.db) & 0xFF) == SQLITE_CORRUPT) {
        problems->push_back(sqlite3_errmsg(c.db)); /* too damaged to be checked further */
        return STORE_OK;
    }
    if (rc != SQLITE_DONE)
        return failure(call);
    if (c.entries_by_name && !sqlite_schema_entry_faults(c.db, problems, &call.reason))
        return STORE_DATABASE;
    return STORE_OK;
}

int32_t bulk_begin(BackendCall &call)
{
    return sqlite_bulk_begin(connection().db, call, &connection().temp_beside);
}

int32_t bulk_end(BackendCall &call)
{
    return sqlite_bulk_end(connection().db, call, &connection().temp_beside);
}

void large_cache(void) { sqlite_bulk_large_cache(connection().db); }

const StoreBulkOps BULK = {bulk_begin, bulk_end, large_cache};

const StoreRecordOps RECORDS = {seek,     anchor,  read,     each,     exists,  insert, update,
                                nullptr,  remove,  depart,   undepart, begin,   commit, rollback,
                                list_sql, nullptr, count_op, rows_op,  clear_op};
const StoreSettingOps SETTINGS = {setting_get_op, setting_put_op, setting_remove_op,
                                  setting_each_op, setting_clear_op};
const StoreBackend BACKEND = {"sqlite",  &RECORDS, &SETTINGS, ready,       close_database,
                              set_aside, fact,     &BULK,     integrity_op};

} // namespace

int32_t sqlite_backend_open(BackendCall &call, const char *path, BackendOpened *opened)
{
    SqliteOpened store;
    const int32_t status =
        sqlite_open_store(path, opened->may_create, &store, &call.reason, opened->look_only);
    if (status != STORE_OK)
        return status;
    close_database();
    attach(path, store);
    connection().look_only = opened->look_only;
    opened->read_only = store.read_only;
    opened->backend = &BACKEND;
    return STORE_OK;
}
