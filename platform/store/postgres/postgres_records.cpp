/* The record and settings operations of the PostgreSQL backend (backend.h, StoreRecordOps and
 * StoreSettingOps), each on the link that postgres_route.cpp gives it.
 *
 * Pages: a page is one query that compares the order's columns as a row value with the place to
 * start from, in index order with a LIMIT: an index scan, never OFFSET or a count. A name-order
 * page from an anchor that the walk has not handed out finds the anchor's sort names in the same
 * statement (seek_from_key): every page is one round trip.
 *
 * Writes: one transaction each (READ COMMITTED). A record written outside a transaction (a
 * form's save) is one statement that checks and writes (write, sql_write_text), in one round
 * trip with its bounds and its commit; inside a transaction (dirtool's bulk runs) the layer runs
 * the steps (exists, insert or update, depart, undepart), a round trip each. Two workstations
 * adding the same code at once: the second's insert finds it held (ON CONFLICT DO NOTHING, once
 * the first committed: STORE_EXISTS) or, among the steps, the primary key refuses it
 * (unique_violation), which becomes STORE_EXISTS after the whole transaction rolled back. */
#include <libpq-fe.h>
#include <string.h>

#include <functional>
#include <string>

#include "platform/store/postgres/postgres_backend.h"
#include "platform/store/sql/sql_texts.h"

namespace {

const char *kind_text(StoreKind kind, KindSql op) { return sql_kind_text(SQL_POSTGRES, kind, op); }

/* The query a seek runs, which store_list_sql reports too. */
const char *list_sql(StoreKind kind, bool by_name, bool forward, bool positioned)
{
    return sql_list_text(SQL_POSTGRES, kind, by_name, forward, positioned);
}

/* Runs a list query and visits its rows. */
int32_t list_rows(BackendCall &call, StoreKind kind, bool by_name, const char *sql,
                  const PgParams &p, BackendRowVisit visit, void *context, size_t *rows)
{
    const SqlListLayout at = sql_list_layout(kind_def(kind), by_name);
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgResult r;
    int32_t status = pg_link_execute(call, *l, sql, p, &r);
    if (status != STORE_OK)
        return status;
    Place place;
    place.count = at.places;
    const int n = PQntuples(r.get());
    *rows = static_cast<size_t>(n);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < at.places; ++c) {
            size_t size = 0;
            const unsigned char *bytes = pg_cell(r, i, at.first_place + c, &size);
            place.value[c].bytes.assign(bytes ? reinterpret_cast<const char *>(bytes) : "",
                                        bytes ? size : 0);
        }
        BackendRow row;
        row.record = pg_cell(r, i, at.record, &row.record_size);
        row.key = pg_cell(r, i, at.key, &row.key_size);
        row.sort = nullptr;
        row.sort_size = 0;
        if (at.sort >= 0)
            row.sort = pg_cell(r, i, at.sort, &row.sort_size);
        row.place = &place;
        if (int32_t stop = visit(row, context))
            return stop;
    }
    return STORE_OK;
}

int32_t seek(BackendCall &call, StoreKind kind, bool by_name, bool forward, const Place *from,
             size_t limit, BackendRowVisit visit, void *context, size_t *rows)
{
    const SqlListLayout at = sql_list_layout(kind_def(kind), by_name);
    PgParams p;
    p.int8(limit);
    for (int c = 0; from && c < at.places; ++c)
        p.bytes(from->value[c].bytes.data(), from->value[c].bytes.size());
    return list_rows(call, kind, by_name, list_sql(kind, by_name, forward, from != nullptr), p,
                     visit, context, rows);
}

int32_t seek_from_key(BackendCall &call, StoreKind kind, bool forward, const unsigned char *key,
                      size_t limit, BackendRowVisit visit, void *context, size_t *rows)
{
    PgParams p;
    p.int8(limit);
    p.bytes(key, kind_def(kind).key_width);
    return list_rows(call, kind, true, sql_list_from_key_text(kind, forward), p, visit, context,
                     rows);
}

/* Runs a text that takes the key as its one parameter, on the link of a read (that of the open
 * write transaction, where one is open). */
int32_t with_key(BackendCall &call, StoreKind kind, KindSql op, const unsigned char *key,
                 PgResult *r)
{
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgParams p;
    p.bytes(key, kind_def(kind).key_width);
    return pg_link_execute(call, *l, kind_text(kind, op), p, r);
}

int32_t anchor(BackendCall &call, StoreKind kind, const unsigned char *key, Place *at, bool *found)
{
    const KindDef &k = kind_def(kind);
    PgResult r;
    int32_t status = with_key(call, kind, SQL_ANCHOR, key, &r);
    if (status != STORE_OK)
        return status;
    *found = PQntuples(r.get()) > 0;
    for (int i = 0; *found && i < k.sort_count; ++i) {
        size_t size = 0;
        const unsigned char *bytes = pg_cell(r, 0, i, &size);
        at->value[i].tag = 0;
        at->value[i].bytes.assign(bytes ? reinterpret_cast<const char *>(bytes) : "",
                                  bytes ? size : 0);
    }
    return STORE_OK;
}

int32_t read(BackendCall &call, StoreKind kind, const unsigned char *key, std::string *record,
             bool *found)
{
    PgResult r;
    int32_t status = with_key(call, kind, SQL_READ, key, &r);
    if (status != STORE_OK)
        return status;
    *found = PQntuples(r.get()) > 0;
    if (*found) {
        size_t size = 0;
        const unsigned char *bytes = pg_cell(r, 0, 0, &size);
        record->assign(bytes ? reinterpret_cast<const char *>(bytes) : "", bytes ? size : 0);
    }
    return STORE_OK;
}

/* A walk of every record (admin.h store_record_each), its rows one at a time
 * (pg_records_stream). */
int32_t each(BackendCall &call, StoreKind kind, StoreVisit visit, void *context)
{
    return pg_records_stream(call, kind_text(kind, SQL_EACH), [&](const PgResult &r) {
        static const unsigned char empty = 0;
        size_t size = 0;
        const unsigned char *bytes = pg_cell(r, 0, 0, &size);
        return visit(bytes ? bytes : &empty, bytes ? size : 0, context);
    });
}

/* Runs a write's text (inside the open write transaction) with its parameters. */
int32_t write_text(BackendCall &call, const char *sql, const PgParams &p, PgResult *r)
{
    PgLink *l = pg_backend().transaction;
    if (!l)
        return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
    return pg_link_execute(call, *l, sql, p, r);
}

int32_t write_with_key(BackendCall &call, StoreKind kind, KindSql op, const unsigned char *key,
                       PgResult *r)
{
    PgParams p;
    p.bytes(key, kind_def(kind).key_width);
    return write_text(call, kind_text(kind, op), p, r);
}

int32_t exists(BackendCall &call, StoreKind kind, const unsigned char *key, bool *here)
{
    PgResult r;
    int32_t status = write_with_key(call, kind, SQL_EXISTS, key, &r);
    *here = status == STORE_OK && PQntuples(r.get()) > 0;
    return status;
}

bool no_rows_changed(const PgResult &r) { return strcmp(PQcmdTuples(r.get()), "0") == 0; }

/* Inserts (SQL_INSERT) or updates (SQL_UPDATE, previous key as the last parameter). */
int32_t store_row(BackendCall &call, StoreKind kind, KindSql op, const DerivedColumns &columns,
                  const unsigned char *record, const unsigned char *previous)
{
    SqlParameter row[SQL_ROW_PARAMETERS_MOST];
    const int n = sql_row_parameters(kind_def(kind), columns, record,
                                     op == SQL_UPDATE ? previous : nullptr, row);
    PgParams p;
    for (int i = 0; i < n; ++i)
        p.bytes(row[i].bytes, row[i].size);
    PgResult r;
    int32_t status = write_text(call, kind_text(kind, op), p, &r);
    if (status == STORE_OK && op == SQL_UPDATE && no_rows_changed(r)) /* deleted meanwhile */
        return STORE_NOT_FOUND;
    return status;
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

int32_t insert_many(BackendCall &call, StoreKind kind, const DerivedColumns *derived,
                    const unsigned char *records, size_t count)
{
    const KindDef &k = kind_def(kind);
    PgParams rows, keys;
    for (size_t i = 0; i < count; ++i) {
        SqlParameter row[SQL_ROW_PARAMETERS_MOST];
        const int n = sql_row_parameters(k, derived[i], records + i * k.record_size, nullptr, row);
        for (int c = 0; c < n; ++c)
            rows.bytes(row[c].bytes, row[c].size);
        keys.bytes(derived[i].key, k.key_width);
    }
    PgResult r;
    int32_t status = write_text(call, sql_batch_insert_text(kind, count), rows, &r);
    if (status == STORE_OK && k.departed)
        status = write_text(call, sql_batch_return_text(kind, count), keys, &r);
    return status;
}

int32_t remove(BackendCall &call, StoreKind kind, const unsigned char *key, bool *removed)
{
    PgResult r;
    int32_t status = write_with_key(call, kind, SQL_DELETE, key, &r);
    *removed = status == STORE_OK && !no_rows_changed(r);
    return status;
}

int32_t depart(BackendCall &call, StoreKind kind, const unsigned char *key)
{
    PgResult r;
    return write_with_key(call, kind, SQL_DEPART, key, &r);
}

int32_t undepart(BackendCall &call, StoreKind kind, const unsigned char *key)
{
    PgResult r;
    return write_with_key(call, kind, SQL_RETURN, key, &r);
}

/* A whole write (backend.h StoreRecordOps::write): one statement of the mode (sql_write_text),
 * which changes nothing where the write's rule refuses it, in one round trip on the primary with
 * its bounds and its commit (pg_route_write_one), so that no transaction stays open between
 * round trips. */
int32_t write(BackendCall &call, StoreKind kind, BackendWriteMode mode,
              const DerivedColumns &derived, const unsigned char *record,
              const unsigned char *previous, BackendWriteEnd *end)
{
    const KindDef &k = kind_def(kind);
    PgBackend &b = pg_backend();
    *end = BackendWriteEnd::begin;
    PgLink *l = pg_route_writer(call);
    if (!l)
        return STORE_UNAVAILABLE;
    const bool replace = mode == BackendWriteMode::replace;
    const SqlWrite op = mode == BackendWriteMode::add                     ? SQL_WRITE_ADD
                        : mode == BackendWriteMode::put                   ? SQL_WRITE_PUT
                        : memcmp(derived.key, previous, k.key_width) != 0 ? SQL_WRITE_REKEY
                                                                          : SQL_WRITE_REPLACE;
    SqlParameter row[SQL_ROW_PARAMETERS_MOST];
    const int n = sql_row_parameters(k, derived, record, replace ? previous : nullptr, row);
    PgParams p;
    for (int i = 0; i < n; ++i)
        p.bytes(row[i].bytes, row[i].size);
    const bool unconfirmed = b.unconfirmed;
    PgResult r;
    int32_t status = pg_route_write_one(call, *l, sql_write_text(kind, op), p, &r, end);
    if (status != STORE_OK)
        return status;
    size_t size = 0;
    const unsigned char *cell = PQntuples(r.get()) == 1 ? pg_cell(r, 0, 0, &size) : nullptr;
    const int written =
        cell && size == 4 ? (cell[0] << 24) | (cell[1] << 16) | (cell[2] << 8) | cell[3] : -1;
    if (written == SQL_WRITTEN)
        return STORE_OK;
    /* refused: the statement changed nothing, and its commit told nothing of the standby */
    b.unconfirmed = unconfirmed;
    call.warning.clear();
    *end = BackendWriteEnd::record;
    if (written == SQL_NO_PREVIOUS)
        return STORE_NOT_FOUND;
    if (written == SQL_KEY_HELD)
        return STORE_EXISTS;
    return call.fail(STORE_DATABASE, "the server's answer to the write was not understood");
}

/* A write transaction, on the primary, carries the link's bounds in the same round trip as its
 * BEGIN (pg_route_begin). */
int32_t begin(BackendCall &call, bool nested)
{
    PgBackend &b = pg_backend();
    if (nested)
        return b.transaction ? pg_link_run(call, *b.transaction, "SAVEPOINT store_write")
                             : call.fail(STORE_UNAVAILABLE, "no transaction is open");
    PgLink *l = pg_route_writer(call);
    if (!l)
        return STORE_UNAVAILABLE;
    int32_t status = pg_route_begin(call, *l);
    if (status == STORE_OK)
        b.transaction = l;
    return status;
}

int32_t commit(BackendCall &call, bool nested)
{
    PgBackend &b = pg_backend();
    PgLink *l = b.transaction;
    if (!l)
        return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
    if (nested)
        return pg_link_run(call, *l, "RELEASE SAVEPOINT store_write");
    int32_t status = pg_route_write_done(call, *l);
    b.transaction = nullptr;
    return status;
}

void rollback(bool nested)
{
    PgBackend &b = pg_backend();
    PgLink *l = b.transaction;
    if (!nested)
        b.transaction = nullptr;
    if (!l || pg_link_lost(*l))
        return; /* the server rolled back what the lost connection had begun */
    BackendCall ignored;
    if (nested)
        pg_link_run(ignored, *l,
                    "ROLLBACK TO SAVEPOINT store_write; RELEASE SAVEPOINT store_write");
    else if (PQtransactionStatus(l->conn) != PQTRANS_IDLE)
        pg_link_run(ignored, *l, "ROLLBACK");
}

int32_t setting_get(BackendCall &call, const char *key, std::string *value, bool *found)
{
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgParams p;
    p.bytes(key, strlen(key));
    PgResult r;
    int32_t status = pg_link_execute(call, *l, sql_setting_get(SQL_POSTGRES), p, &r);
    if (status != STORE_OK)
        return status;
    *found = PQntuples(r.get()) > 0;
    if (*found) {
        size_t size = 0;
        const unsigned char *bytes = pg_cell(r, 0, 0, &size);
        value->assign(bytes ? reinterpret_cast<const char *>(bytes) : "", bytes ? size : 0);
    }
    return STORE_OK;
}

/* Inside the open write transaction, one statement there; else one round trip on the primary,
 * a transaction of its own with its bounds and its COMMIT (pg_route_write_one), so that no
 * transaction stays open between round trips, through a pooler or not. */
int32_t setting_write(BackendCall &call, const char *sql, const PgParams &p, PgResult *r)
{
    PgBackend &b = pg_backend();
    if (b.transaction)
        return pg_link_execute(call, *b.transaction, sql, p, r);
    PgLink *l = pg_route_writer(call);
    if (!l)
        return STORE_UNAVAILABLE;
    return pg_route_write_one(call, *l, sql, p, r);
}

int32_t setting_put(BackendCall &call, const char *key, const char *value)
{
    PgParams p;
    p.bytes(key, strlen(key));
    p.bytes(value, strlen(value));
    PgResult r;
    return setting_write(call, sql_setting_put(SQL_POSTGRES), p, &r);
}

int32_t setting_remove(BackendCall &call, const char *key, bool *removed)
{
    PgParams p;
    p.bytes(key, strlen(key));
    PgResult r;
    int32_t status = setting_write(call, sql_setting_remove(SQL_POSTGRES), p, &r);
    if (status == STORE_OK)
        *removed = strcmp(PQcmdTuples(r.get()), "0") != 0;
    return status;
}

} // namespace

/* One query, its rows fetched one at a time (single-row mode), so that a directory of millions
 * is never held in memory whole. It may well take longer than statement_timeout: it runs with
 * that lifted (SET LOCAL, in a read-only transaction of its own outside the caller's), each row
 * waited for within the client's deadline, lock_timeout set again (no session holds it through
 * a pooler). */
int32_t pg_records_stream(BackendCall &call, const char *sql,
                          const std::function<int32_t(const PgResult &)> &row)
{
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    const bool own = PQtransactionStatus(l->conn) == PQTRANS_IDLE;
    const std::string lock = "SET LOCAL lock_timeout = " + std::to_string(l->bounds.lock);
    int32_t status = pg_link_run(call, *l,
                                 (own ? "BEGIN READ ONLY; SET LOCAL statement_timeout = 0; "
                                      : "SET LOCAL statement_timeout = 0; ") +
                                     lock);
    if (status != STORE_OK)
        return status;
    status = pg_link_send(call, *l, sql, PgParams());
    if (status != STORE_OK)
        return status;
    if (!PQsetSingleRowMode(l->conn))
        return pg_link_fail(call, *l, nullptr);
    int32_t stop = STORE_OK;
    for (;;) {
        PGresult *got = nullptr;
        PgTrip trip = pg_link_trip(*l);
        status = pg_link_next(call, *l, &trip, &got);
        if (status == STORE_OK && trip.cancelled) {
            PQclear(got);
            status = pg_link_cancelled(call, *l);
        }
        if (status != STORE_OK)
            return status; /* the connection is gone, and its transaction with it */
        if (!got)
            break;
        PgResult r(got);
        if (r.status() == PGRES_SINGLE_TUPLE && stop == STORE_OK)
            stop = row(r);
        else if (r.status() != PGRES_SINGLE_TUPLE && r.status() != PGRES_TUPLES_OK &&
                 stop == STORE_OK)
            stop = pg_link_fail(call, *l, r.get());
    }
    BackendCall after;
    status =
        pg_link_run(after, *l,
                    own ? std::string(stop == STORE_OK ? "COMMIT" : "ROLLBACK")
                        : "SET LOCAL statement_timeout = " + std::to_string(l->bounds.statement));
    if (stop == STORE_OK && status != STORE_OK)
        call.reason = after.reason;
    return stop != STORE_OK ? stop : status;
}

const StoreRecordOps PG_RECORD_OPS = {
    seek,        anchor,        read,           each,          exists,         insert, update,
    insert_many, remove,        depart,         undepart,      begin,          commit, rollback,
    list_sql,    seek_from_key, pg_admin_count, pg_admin_rows, pg_admin_clear, write};
const StoreSettingOps PG_SETTING_OPS = {setting_get, setting_put, setting_remove,
                                        pg_admin_setting_each, pg_admin_setting_clear};
