/* One connection of the PostgreSQL backend and its round trips (see postgres_link.h). */
#include "platform/store/postgres/postgres_link.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned BYTEA_OID = 17;
constexpr unsigned INT8_OID = 20;

int32_t no_connection(BackendCall &call)
{
    return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
}

/* Past the deadline: the query is cancelled and the connection dropped. The cancel request is a
 * connection of its own, which libpq waits on without a bound: it runs on a thread of its own
 * and holds up nothing (the server ends the query at once where it still can; where it is
 * frozen, the request waits there until it answers). */
int32_t give_up(BackendCall &call, PgLink &l)
{
    if (PGcancel *cancel = PQgetCancel(l.conn)) {
        try {
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }).detach();
        } catch (...) { /* no thread: the server's own timeouts end the query */
            PQfreeCancel(cancel);
        }
    }
    pg_link_drop(l, true);
    return call.fail(STORE_UNAVAILABLE,
                     "the database server did not answer within " + pg_seconds(l.bounds.deadline) +
                         ": the call was cancelled and the connection dropped (the next call "
                         "connects again)");
}

/* Waits until the connection's socket is ready for events (*got receives what it is ready
 * for); false when the deadline passed first. */
bool wait_socket(PGconn *conn, short events, Clock::time_point deadline, short *got)
{
    for (;;) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd socket = {PQsocket(conn), events, 0};
        if (socket.fd < 0) {
            *got = POLLERR;
            return true;
        }
        int n = poll(&socket, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (n > 0) {
            *got = socket.revents;
            return true;
        }
        if (n < 0 && errno != EINTR) {
            *got = POLLERR; /* libpq finds out what is wrong */
            return true;
        }
    }
}

/* The prepared name of a text, preparing it on this connection at first use. */
int32_t prepared(BackendCall &call, PgLink &l, const char *sql, const std::vector<unsigned> &types,
                 const char **name)
{
    auto found = l.statements.find(sql);
    if (found == l.statements.end()) {
        std::string id = "s" + std::to_string(l.statements.size());
        PgResult r;
        int32_t status =
            pg_link_receive(call, l,
                            PQsendPrepare(l.conn, id.c_str(), sql, static_cast<int>(types.size()),
                                          types.empty() ? nullptr : types.data()),
                            &r);
        if (status != STORE_OK)
            return status;
        found = l.statements.emplace(sql, id).first;
    }
    *name = found->second.c_str();
    return STORE_OK;
}

} // namespace

void PgParams::bytes(const void *p, size_t size)
{
    values.push_back(static_cast<const char *>(p));
    lengths.push_back(static_cast<int>(size));
}

void PgParams::int8(uint64_t n) /* network order */
{
    for (int i = 0; i < 8; ++i)
        limit[i] = static_cast<unsigned char>(n >> (56 - 8 * i));
    limit_first = values.empty();
    bytes(limit, 8);
}

std::string pg_trimmed(const char *text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string pg_seconds(int ms)
{
    char text[32];
    snprintf(text, sizeof text, ms % 1000 ? "%.1f s" : "%.0f s", ms / 1000.0);
    return text;
}

bool pg_link_lost(const PgLink &l) { return !l.conn || PQstatus(l.conn) != CONNECTION_OK; }

void pg_link_drop(PgLink &l, bool failed)
{
    if (l.conn)
        PQfinish(l.conn); /* non-blocking: the goodbye is sent only if it fits */
    l.conn = nullptr;
    l.statements.clear();
    if (failed && l.lost)
        l.lost(l.host);
}

int32_t pg_link_fail(BackendCall &call, PgLink &l, const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string reason =
        primary ? primary : pg_trimmed(l.conn ? PQerrorMessage(l.conn) : "no connection");
    std::string code = state ? state : "";
    int32_t status = STORE_DATABASE;
    if (pg_link_lost(l) || code.compare(0, 2, "08") == 0 || code == "57P01" || code == "57P02" ||
        code == "57P03") {
        status = STORE_UNAVAILABLE;
        reason = "the connection to the database server was lost (" + reason + ")";
        if (l.lost && l.conn)
            l.lost(l.host);
    } else if (code == "55P03") { /* lock_not_available: lock_timeout */
        status = STORE_UNAVAILABLE;
        reason = "another session holds a lock that this call needs, for longer than " +
                 pg_seconds(l.bounds.lock) + " (" + reason + ")";
    } else if (code == "57014") { /* query_canceled: statement_timeout */
        status = STORE_UNAVAILABLE;
        reason = "the database server did not finish within " + pg_seconds(l.bounds.statement) +
                 " (" + reason + ")";
    } else if (code == "23505") {
        status = STORE_EXISTS;
    } else if (code == "25006" || code == "42501") {
        status = STORE_READ_ONLY;
    }
    if (!code.empty())
        reason += " [" + code + "]";
    return call.fail(status, reason);
}

int32_t pg_link_next(BackendCall &call, PgLink &l, Clock::time_point deadline, PGresult **out)
{
    PGconn *conn = l.conn;
    *out = nullptr;
    for (;;) {
        int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        short got = 0;
        if (flushed < 0)
            return pg_link_fail(call, l, nullptr);
        if (!wait_socket(conn, POLLIN | POLLOUT, deadline, &got))
            return give_up(call, l);
        if ((got & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
            return pg_link_fail(call, l, nullptr);
    }
    while (PQisBusy(conn)) {
        short got = 0;
        if (!wait_socket(conn, POLLIN, deadline, &got))
            return give_up(call, l);
        if (!PQconsumeInput(conn))
            return pg_link_fail(call, l, nullptr);
    }
    *out = PQgetResult(conn);
    return STORE_OK;
}

Clock::time_point pg_link_deadline(const PgLink &l)
{
    return Clock::now() + std::chrono::milliseconds(l.bounds.deadline);
}

int32_t pg_link_receive(BackendCall &call, PgLink &l, int sent, PgResult *r)
{
    if (!sent)
        return pg_link_fail(call, l, nullptr);
    const Clock::time_point deadline = pg_link_deadline(l);
    PgResult failed;
    for (;;) {
        PGresult *got = nullptr;
        int32_t status = pg_link_next(call, l, deadline, &got);
        if (status != STORE_OK)
            return status;
        if (!got)
            break;
        PgResult one(got);
        if (!one.ok() && !failed.get())
            failed.reset(one.release());
        else if (one.ok())
            r->reset(one.release());
    }
    if (failed.get()) {
        r->reset(failed.release());
        return pg_link_fail(call, l, r->get());
    }
    return r->get() ? STORE_OK : pg_link_fail(call, l, nullptr);
}

int32_t pg_link_run(BackendCall &call, PgLink &l, const std::string &sql, PgResult *r)
{
    if (!l.conn)
        return no_connection(call);
    return pg_link_receive(call, l, PQsendQuery(l.conn, sql.c_str()), r);
}

int32_t pg_link_run(BackendCall &call, PgLink &l, const std::string &sql)
{
    PgResult r;
    return pg_link_run(call, l, sql, &r);
}

int32_t pg_link_run_each(BackendCall &call, PgLink &l, const std::string &sql,
                         std::vector<PGresult *> *results)
{
    if (!l.conn)
        return no_connection(call);
    if (!PQsendQuery(l.conn, sql.c_str()))
        return pg_link_fail(call, l, nullptr);
    const Clock::time_point deadline = pg_link_deadline(l);
    for (;;) {
        PGresult *got = nullptr;
        int32_t status = pg_link_next(call, l, deadline, &got);
        if (status != STORE_OK)
            return status;
        if (!got)
            return STORE_OK;
        results->push_back(got);
    }
}

int32_t pg_link_send(BackendCall &call, PgLink &l, const char *sql, const PgParams &p)
{
    if (!l.conn)
        return no_connection(call);
    const int n = static_cast<int>(p.values.size());
    std::vector<unsigned> types(p.values.size(), BYTEA_OID);
    if (p.limit_first && n > 0)
        types[0] = INT8_OID;
    std::vector<int> formats(p.values.size(), 1);
    const char *const *values = n ? p.values.data() : nullptr;
    const int *lengths = n ? p.lengths.data() : nullptr;
    const int *binary = n ? formats.data() : nullptr;
    int sent = 0;
    if (l.pooled) {
        sent = PQsendQueryParams(l.conn, sql, n, n ? types.data() : nullptr, values, lengths,
                                 binary, 1);
    } else {
        const char *name = nullptr;
        int32_t status = prepared(call, l, sql, types, &name);
        if (status != STORE_OK)
            return status;
        sent = PQsendQueryPrepared(l.conn, name, n, values, lengths, binary, 1);
    }
    return sent ? STORE_OK : pg_link_fail(call, l, nullptr);
}

int32_t pg_link_execute(BackendCall &call, PgLink &l, const char *sql, const PgParams &p,
                        PgResult *r)
{
    int32_t status = pg_link_send(call, l, sql, p);
    if (status != STORE_OK)
        return status;
    return pg_link_receive(call, l, 1, r);
}

const unsigned char *pg_cell(const PgResult &r, int row, int column, size_t *size)
{
    *size = static_cast<size_t>(PQgetlength(r.get(), row, column));
    return PQgetisnull(r.get(), row, column)
               ? nullptr
               : reinterpret_cast<const unsigned char *>(PQgetvalue(r.get(), row, column));
}
