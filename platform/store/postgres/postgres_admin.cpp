/* The PostgreSQL backend's operations for an administrator (backend.h; postgres_backend.h):
 * counting and walking a kind's rows as they are stored, emptying the store inside the write
 * transaction, and walking and removing every setting.
 *
 * A walk of every row is one query whose rows come one at a time (single-row mode), in a
 * read-only transaction of its own with statement_timeout lifted for it and lock_timeout set,
 * each row waited for within the client's deadline, by the walk of store_record_each
 * (pg_records_stream, postgres_records.cpp): a directory of millions is never held in memory
 * whole, and a walk that takes minutes is not cut short.
 *
 * Emptying deletes each table's rows in batches along its key (each batch after the last key
 * the one before removed, so no batch passes over the rows its predecessors deleted), so that
 * every statement stays within the store's bound however large the table; the rows go only when
 * the caller's transaction commits. The settings of a workstation are a few rows, and are read
 * in one statement. */
#include <libpq-fe.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "platform/store/postgres/postgres_backend.h"
#include "platform/store/sql/sql_texts.h"

namespace {

constexpr int CLEAR_BATCH = 10000; /* rows one statement of an emptying deletes */

/* The bytes of a cell, "" for a null one. */
std::string cell(const PgResult &r, int column)
{
    size_t size = 0;
    const unsigned char *bytes = pg_cell(r, 0, column, &size);
    return bytes ? std::string(reinterpret_cast<const char *>(bytes), size) : std::string();
}

/* Deletes every row of table, in batches along its key column, inside the write transaction. */
int32_t clear_table(BackendCall &call, const std::string &table, const std::string &key)
{
    PgLink *l = pg_backend().transaction;
    if (!l)
        return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
    const std::string sql = "WITH gone AS (DELETE FROM " + table + " WHERE " + key +
                            " IN (SELECT " + key + " FROM " + table + " WHERE " + key +
                            " > $1 ORDER BY " + key + " LIMIT " + std::to_string(CLEAR_BATCH) +
                            ") RETURNING " + key + ") SELECT " + key + " FROM gone ORDER BY " +
                            key + " DESC LIMIT 1";
    std::string after; /* the last key deleted: "" sorts before every key */
    for (;;) {
        PgParams p;
        p.bytes(after.data(), after.size());
        PgResult r;
        int32_t status = pg_link_execute(call, *l, sql.c_str(), p, &r);
        if (status != STORE_OK)
            return status;
        if (PQntuples(r.get()) == 0)
            return STORE_OK; /* nothing was left after the last key */
        after = cell(r, 0);
    }
}

} // namespace

int32_t pg_admin_count(BackendCall &call, StoreKind kind, long long *count)
{
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgResult r;
    int32_t status =
        pg_link_run(call, *l, std::string("SELECT count(*) FROM ") + kind_def(kind).table, &r);
    if (status != STORE_OK)
        return status;
    if (PQntuples(r.get()) != 1)
        return call.fail(STORE_DATABASE, "the server gave no count");
    *count = atoll(PQgetvalue(r.get(), 0, 0));
    return STORE_OK;
}

int32_t pg_admin_rows(BackendCall &call, StoreKind kind, BackendRowVisit visit, void *context)
{
    const KindDef &k = kind_def(kind);
    const SqlListLayout at = sql_list_layout(k, true);
    const std::string sql = "SELECT record, " + sql_order_columns(k, true) + " FROM " + k.table +
                            " ORDER BY " + k.key_column;
    Place place;
    place.count = at.places;
    return pg_records_stream(call, sql.c_str(), [&](const PgResult &r) -> int32_t {
        for (int c = 0; c < at.places; ++c) {
            place.value[c].tag = 0;
            place.value[c].bytes = cell(r, at.first_place + c);
        }
        BackendRow row;
        row.record = pg_cell(r, 0, at.record, &row.record_size);
        row.key = pg_cell(r, 0, at.key, &row.key_size);
        row.sort = nullptr;
        row.sort_size = 0;
        if (at.sort >= 0)
            row.sort = pg_cell(r, 0, at.sort, &row.sort_size);
        row.place = &place;
        return visit(row, context);
    });
}

int32_t pg_admin_clear(BackendCall &call)
{
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        const KindDef &k = kind_def(kind);
        int32_t status = clear_table(call, k.table, k.key_column);
        if (status == STORE_OK && k.departed)
            status = clear_table(call, k.departed, k.key_column);
        if (status != STORE_OK)
            return status;
    }
    return STORE_OK;
}

int32_t pg_admin_setting_each(BackendCall &call, StoreSettingVisit visit, void *context)
{
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgResult r;
    int32_t status =
        pg_link_execute(call, *l, "SELECT key, value FROM setting ORDER BY key", PgParams(), &r);
    if (status != STORE_OK)
        return status;
    std::string key, value;
    for (int i = 0, n = PQntuples(r.get()); i < n; ++i) {
        size_t size = 0;
        const unsigned char *bytes = pg_cell(r, i, 0, &size);
        key.assign(bytes ? reinterpret_cast<const char *>(bytes) : "", bytes ? size : 0);
        bytes = pg_cell(r, i, 1, &size);
        value.assign(bytes ? reinterpret_cast<const char *>(bytes) : "", bytes ? size : 0);
        if (int32_t stop = visit(key, value, context))
            return stop;
    }
    return STORE_OK;
}

int32_t pg_admin_setting_clear(BackendCall &call) { return clear_table(call, "setting", "key"); }
