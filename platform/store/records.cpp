/* Reading and writing whole records: the host's area_read, doctor_read, location_read,
 * doctor_write and location_write, and the bulk operations of admin.h that dirtool uses.
 *
 * A key argument is a fixed-width field: exactly 20 (area name) or 8 (code) bytes are read, a NUL
 * ends it early and the rest counts as blanks. A record is stored exactly as given, all of its
 * bytes, under the key form of its key field; the sort columns are derived from it.
 *
 * Writes (doctor_write, location_write) by their previous-code argument:
 *   all blank            add: the record's code must be new (else STORE_EXISTS)
 *   anything else        replace the record of that code (STORE_NOT_FOUND when there is none);
 *                        when the new code differs (a re-key) it must not belong to another
 *                        record (STORE_EXISTS), and the old code's sort names go to the departed
 *                        table so that pages anchored on it keep their place
 * A blank code in the record is refused (STORE_BLANK_KEY), a null argument is STORE_BAD_ARGUMENT,
 * and on a store that may only be read every write is STORE_READ_ONLY. Each write is one
 * transaction: it is stored whole and durably when the result is 0 and not at all otherwise. */
#include <string.h>

#include <string>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/connection.h"
#include "platform/store/fixed_text.h"
#include "platform/store/kinds.h"
#include "platform/store/status.h"

namespace {

constexpr size_t MAX_KEY = 20;

enum class WriteMode {
    add,     /* the key must be new */
    replace, /* over the record of the previous key, possibly re-keying it */
    put,     /* over the record of the same key, or added when there is none */
};

bool bind_blob(sqlite3_stmt *s, int index, const void *bytes, size_t size)
{
    return sqlite3_bind_blob(s, index, bytes, static_cast<int>(size), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

/* Runs a statement that takes the key as ?1 and returns no rows. */
int32_t run_with_key(StoreKind kind, KindSql op, const unsigned char *key, const char *what)
{
    StoreStatement s(kind_sql(kind, op));
    if (!s)
        return STORE_DATABASE;
    if (!bind_blob(s.get(), 1, key, kind_def(kind).key_width) || sqlite3_step(s.get()) != SQLITE_DONE)
        return store_fail_database(what);
    return STORE_OK;
}

/* 1 when a record has the key, 0 when none has, -1 on a database error. */
int exists(StoreKind kind, const unsigned char *key)
{
    StoreStatement s(kind_sql(kind, SQL_EXISTS));
    if (!s)
        return -1;
    if (!bind_blob(s.get(), 1, key, kind_def(kind).key_width))
        return store_fail_database("looking up a key"), -1;
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW: return 1;
    case SQLITE_DONE: return 0;
    default: store_fail_database("looking up a key"); return -1;
    }
}

/* Inserts (op SQL_INSERT) or updates (SQL_UPDATE, previous key as the last parameter). */
int32_t store_row(StoreKind kind, KindSql op, const unsigned char *record,
                  const unsigned char *previous)
{
    const KindDef &k = kind_def(kind);
    DerivedColumns columns;
    kind_derive(k, record, &columns);
    StoreStatement s(kind_sql(kind, op));
    if (!s)
        return STORE_DATABASE;
    bool bound = bind_blob(s.get(), 1, columns.key, k.key_width);
    for (int i = 0; i < k.sort_count; ++i)
        bound = bound && bind_blob(s.get(), 2 + i, columns.sort[i], k.sort[i].width);
    bound = bound && bind_blob(s.get(), 2 + k.sort_count, record, k.record_size);
    if (op == SQL_UPDATE)
        bound = bound && bind_blob(s.get(), 3 + k.sort_count, previous, k.key_width);
    if (!bound || sqlite3_step(s.get()) != SQLITE_DONE)
        return store_fail_database("storing a record");
    return STORE_OK;
}

/* The one write path. previous is the key form of the previous key for WriteMode::replace. */
int32_t write_record(StoreKind kind, WriteMode mode, const unsigned char *previous,
                     const unsigned char *record)
{
    const KindDef &k = kind_def(kind);
    unsigned char key[MAX_KEY];
    fixed_text_key(record + k.key_offset, k.key_width, key);
    if (fixed_text_blank(key, k.key_width))
        return store_fail(STORE_BLANK_KEY, "storing a record");

    StoreTransaction transaction;
    int32_t status = transaction.begin();
    if (status != STORE_OK)
        return status;

    int here = exists(kind, key);
    if (here < 0)
        return STORE_DATABASE;
    if (mode == WriteMode::put) {
        mode = here ? WriteMode::replace : WriteMode::add;
        previous = key;
    }

    if (mode == WriteMode::add) {
        if (here)
            return store_fail(STORE_EXISTS, "adding a record");
        status = store_row(kind, SQL_INSERT, record, nullptr);
    } else {
        bool rekey = memcmp(key, previous, k.key_width) != 0;
        int before = rekey ? exists(kind, previous) : here;
        if (before < 0)
            return STORE_DATABASE;
        if (!before)
            return store_fail(STORE_NOT_FOUND, "replacing a record");
        if (rekey && here)
            return store_fail(STORE_EXISTS, "re-keying a record");
        if (rekey && k.departed)
            status = run_with_key(kind, SQL_DEPART, previous, "keeping a departed key");
        if (status == STORE_OK)
            status = store_row(kind, SQL_UPDATE, record, previous);
    }
    if (status == STORE_OK && k.departed)
        status = run_with_key(kind, SQL_RETURN, key, "storing a record");
    if (status == STORE_OK)
        status = transaction.commit();
    return status;
}

int32_t host_write(StoreKind kind, const char *previous_code, const void *record)
{
    if (!previous_code || !record)
        return store_fail(STORE_BAD_ARGUMENT, "writing a record");
    if (!store_connection())
        return store_fail(STORE_NOT_OPEN, "writing a record");
    const KindDef &k = kind_def(kind);
    unsigned char previous[MAX_KEY];
    fixed_text_key(previous_code, k.key_width, previous);
    WriteMode mode = fixed_text_blank(previous, k.key_width) ? WriteMode::add : WriteMode::replace;
    return write_record(kind, mode, previous, static_cast<const unsigned char *>(record));
}

int32_t host_read(StoreKind kind, const char *key_text, void *out)
{
    if (!key_text || !out)
        return store_fail(STORE_BAD_ARGUMENT, "reading a record");
    const KindDef &k = kind_def(kind);
    unsigned char key[MAX_KEY];
    fixed_text_key(key_text, k.key_width, key);
    StoreStatement s(kind_sql(kind, SQL_READ));
    if (!s)
        return store_connection() ? STORE_DATABASE : STORE_NOT_OPEN;
    if (!bind_blob(s.get(), 1, key, k.key_width))
        return store_fail_database("reading a record");
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW: break;
    case SQLITE_DONE: return store_fail(STORE_NOT_FOUND, "reading a record");
    default: return store_fail_database("reading a record");
    }
    const void *bytes = sqlite3_column_blob(s.get(), 0);
    if (!bytes || static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)) != k.record_size)
        return store_fail(STORE_CORRUPT, "reading a record");
    memcpy(out, bytes, k.record_size);
    return STORE_OK;
}

bool valid_kind(StoreKind kind)
{
    return kind == STORE_AREAS || kind == STORE_DOCTORS || kind == STORE_LOCATIONS;
}

} // namespace

int32_t store_record_put(StoreKind kind, const void *record, bool replace)
{
    if (!valid_kind(kind) || !record)
        return store_fail(STORE_BAD_ARGUMENT, "storing a record");
    if (!store_connection())
        return store_fail(STORE_NOT_OPEN, "storing a record");
    return write_record(kind, replace ? WriteMode::put : WriteMode::add, nullptr,
                        static_cast<const unsigned char *>(record));
}

int32_t store_record_delete(StoreKind kind, const char *key_text)
{
    if (!valid_kind(kind) || !key_text)
        return store_fail(STORE_BAD_ARGUMENT, "deleting a record");
    const KindDef &k = kind_def(kind);
    unsigned char key[MAX_KEY];
    fixed_text_key(key_text, k.key_width, key);
    StoreTransaction transaction;
    int32_t status = transaction.begin();
    if (status != STORE_OK)
        return status;
    if (k.departed)
        status = run_with_key(kind, SQL_DEPART, key, "keeping a departed key");
    if (status == STORE_OK)
        status = run_with_key(kind, SQL_DELETE, key, "deleting a record");
    if (status == STORE_OK && sqlite3_changes(store_connection()) == 0)
        status = store_fail(STORE_NOT_FOUND, "deleting a record");
    if (status == STORE_OK)
        status = transaction.commit();
    return status;
}

int32_t store_record_each(StoreKind kind, StoreVisit visit, void *context)
{
    if (!valid_kind(kind) || !visit)
        return store_fail(STORE_BAD_ARGUMENT, "listing records");
    StoreStatement s(kind_sql(kind, SQL_EACH));
    if (!s)
        return store_connection() ? STORE_DATABASE : STORE_NOT_OPEN;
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
    return rc == SQLITE_DONE ? STORE_OK : store_fail_database("listing records");
}

const char *store_set_aside_table(StoreKind kind)
{
    static const std::string names[] = {std::string(kind_def(STORE_AREAS).table) + "_set_aside",
                                        std::string(kind_def(STORE_DOCTORS).table) + "_set_aside",
                                        std::string(kind_def(STORE_LOCATIONS).table) + "_set_aside"};
    return valid_kind(kind) ? names[kind].c_str() : "";
}

long long store_set_aside_count(StoreKind kind)
{
    sqlite3 *db = store_connection();
    if (!valid_kind(kind) || !db)
        return 0;
    const std::string table = store_set_aside_table(kind);
    long long count = 0;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &s, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        sqlite3_finalize(s);
        s = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &s, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    return count;
}

int32_t HOST_CALL area_read(const char *name, void *out) { return host_read(STORE_AREAS, name, out); }
int32_t HOST_CALL doctor_read(const char *code, void *out)
{
    return host_read(STORE_DOCTORS, code, out);
}
int32_t HOST_CALL location_read(const char *code, void *out)
{
    return host_read(STORE_LOCATIONS, code, out);
}

int32_t HOST_CALL doctor_write(const char *previous_code, const void *record)
{
    return host_write(STORE_DOCTORS, previous_code, record);
}
int32_t HOST_CALL location_write(const char *previous_code, const void *record)
{
    return host_write(STORE_LOCATIONS, previous_code, record);
}
