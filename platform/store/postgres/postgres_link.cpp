/* One connection of the PostgreSQL backend and its round trips (see postgres_link.h). */
#include "platform/store/postgres/postgres_link.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned BYTEA_OID = 17;
constexpr unsigned INT8_OID = 20;

int32_t no_connection(BackendCall &call)
{
    return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
}

/* The round trip under way, whose warnings the connection's notice receiver notes; null between
 * round trips (the backend makes one at a time). */
PgTrip *listening = nullptr;

/* Notes the server's warnings (SQLSTATE 01000: at a COMMIT, that it stopped waiting for the
 * synchronous standby) for the round trip under way; everything else the server tells on the
 * side is not the host's business, since failures arrive as results. */
void notice_heard(void *, const PGresult *r)
{
    const char *severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (!listening || !severity || !state || strcmp(severity, "WARNING") != 0 ||
        strcmp(state, "01000") != 0)
        return;
    listening->warned = true;
    const char *primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    const char *detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL);
    try {
        listening->warning = pg_trimmed(primary) + (detail ? " (" + pg_trimmed(detail) + ")" : "");
    } catch (...) { /* the text is best effort: warned tells */
    }
}

/* Listens for one round trip's warnings while it lives. */
class Listening {
public:
    explicit Listening(PgTrip *trip) : before_(listening) { listening = trip; }
    ~Listening() { listening = before_; }
    Listening(const Listening &) = delete;
    Listening &operator=(const Listening &) = delete;

private:
    PgTrip *before_;
};

/* A cancel request on its way, shared by the thread that sends it and the round trip that
 * waits for it. */
struct CancelRequest {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;      /* PQcancel returned */
    bool delivered = false; /* and the server took the request */
};

/* Sends the connection's cancel request and waits for the server to take it, until `until`:
 * true when it did. The request is a connection of its own, which libpq waits on without a
 * bound, so it runs on a thread of its own; one that the server does not take by then goes on
 * there without anyone waiting (the process may end meanwhile). */
bool cancel_delivered(PGconn *conn, Clock::time_point until)
{
    PGcancel *cancel = PQgetCancel(conn);
    if (!cancel)
        return false;
    std::shared_ptr<CancelRequest> request;
    try {
        request = std::make_shared<CancelRequest>();
        std::thread([cancel, request] {
            char error[256];
            const bool delivered = PQcancel(cancel, error, sizeof error) == 1;
            PQfreeCancel(cancel);
            std::lock_guard<std::mutex> hold(request->mutex);
            request->done = true;
            request->delivered = delivered;
            request->finished.notify_all();
        }).detach();
    } catch (...) { /* no memory or no thread: the server's own timeouts end the query */
        PQfreeCancel(cancel);
        return false;
    }
    std::unique_lock<std::mutex> hold(request->mutex);
    request->finished.wait_until(hold, until, [&] { return request->done; });
    return request->delivered;
}

/* Past the deadline: the statement is cancelled, and the round trip waits on for the server's
 * answer to that, within CANCEL_MS of now in all. False when the server did not take the cancel
 * request in that time, or when it was cancelled already (the answer did not come either). */
bool cancel_trip(PgLink &l, PgTrip *trip)
{
    if (trip->cancelled)
        return false;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(CANCEL_MS);
    if (!cancel_delivered(l.conn, until))
        return false;
    trip->cancelled = true;
    trip->deadline = until;
    return true;
}

/* The server answered neither the round trip within its deadline nor the cancel after it: the
 * connection is dropped. */
int32_t give_up(BackendCall &call, PgLink &l, const PgTrip &trip)
{
    pg_link_drop(l, true);
    return call.fail(STORE_UNAVAILABLE,
                     "the database server did not answer within " + pg_seconds(l.bounds.deadline) +
                         (trip.cancelled ? ", nor the cancel request that followed within "
                                         : ", and took no cancel request within ") +
                         pg_seconds(CANCEL_MS) +
                         ": the connection was dropped (the next call connects again)");
}

/* Waits until the connection's socket is ready for events (*got receives what it is ready
 * for); false when the deadline passed first. */
bool wait_socket(PGconn *conn, short events, Clock::time_point deadline, short *got)
{
    for (;;) {
        // The time left is worked out anew on each pass, so a wait interrupted by a signal does
        // not extend the deadline. Less than a whole millisecond left counts as passed.
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd socket = {PQsocket(conn), events, 0};
        // Without a socket there is nothing to wait for. Reporting an error condition sends the
        // caller into PQconsumeInput, which fails with libpq's reason.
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
        std::string id = "s" + std::to_string(l.named++);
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

/* An error of the connection rather than of a statement: it was lost or is being closed (by the
 * server or a pooler in front). */
bool connection_error(const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state && (strncmp(state, "08", 2) == 0 || strcmp(state, "57P01") == 0 ||
                     strcmp(state, "57P02") == 0 || strcmp(state, "57P03") == 0);
}

/* Through a pooler outside a transaction no session holds the link's bounds. */
bool unbounded(const PgLink &l)
{
    return l.pooled && l.conn && PQtransactionStatus(l.conn) == PQTRANS_IDLE;
}

/* The types of a statement's parameters: bytea, the limit int8. */
std::vector<unsigned> parameter_types(const PgParams &p)
{
    std::vector<unsigned> types(p.values.size(), BYTEA_OID);
    if (p.limit_first && !types.empty())
        types[0] = INT8_OID;
    return types;
}

/* Queues one statement: fixed text (p null: no parameters, results as text), else its
 * parameters bound and binary, results binary; by its prepared name where it has one, else
 * unnamed. False when libpq refused it. */
bool send_one(PgLink &l, const char *sql, const PgParams *p, const char *name)
{
    if (!p)
        return PQsendQueryParams(l.conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    const int n = static_cast<int>(p->values.size());
    const std::vector<unsigned> types = parameter_types(*p);
    const std::vector<int> formats(p->values.size(), 1);
    const char *const *values = n ? p->values.data() : nullptr;
    const int *lengths = n ? p->lengths.data() : nullptr;
    const int *binary = n ? formats.data() : nullptr;
    if (name)
        return PQsendQueryPrepared(l.conn, name, n, values, lengths, binary, 1) == 1;
    return PQsendQueryParams(l.conn, sql, n, n ? types.data() : nullptr, values, lengths, binary,
                             1) == 1;
}

} // namespace

// Only the pointer is kept, so the bytes must stay valid until the statement is sent, and size
// must fit in an int. A null p is sent as SQL NULL.
void PgParams::bytes(const void *p, size_t size)
{
    values.push_back(static_cast<const char *>(p));
    lengths.push_back(static_cast<int>(size));
}

// The parameter points into this object's own limit array, so the object must not be copied or
// moved before sending, and there is room for one such value. For n = 258 the last two bytes are 1
// and 2, the others 0.
void PgParams::int8(uint64_t n) /* network order */
{
    for (int i = 0; i < 8; ++i)
        limit[i] = static_cast<unsigned char>(n >> (56 - 8 * i));
    // This is read before bytes() adds the value; pg_link_send declares the first parameter as
    // int8 only when it is set.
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
    // Whole seconds print without a decimal: 2000 gives "2 s", 1500 gives "1.5 s".
    snprintf(text, sizeof text, ms % 1000 ? "%.1f s" : "%.0f s", ms / 1000.0);
    return text;
}

// This reads the state libpq last noted and asks the server nothing, so a dead connection shows
// only after a failed send or read.
bool pg_link_lost(const PgLink &l) { return !l.conn || PQstatus(l.conn) != CONNECTION_OK; }

void pg_link_drop(PgLink &l, bool failed)
{
    if (l.conn)
        PQfinish(l.conn); /* non-blocking: the goodbye is sent only if it fits */
    l.conn = nullptr;
    l.statements.clear();
    l.named = 0;
    if (failed && l.lost)
        l.lost(l.host);
}

int32_t pg_link_cancelled(BackendCall &call, PgLink &l)
{
    const int deadline = l.bounds.deadline;
    pg_link_drop(l, false);
    return call.fail(STORE_UNAVAILABLE,
                     "the database server did not answer within " + pg_seconds(deadline) +
                         ": the call was cancelled and the connection dropped (the next call "
                         "connects again)");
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
    } else if (code == "25006") { /* read_only_sql_transaction */
        status = STORE_READ_ONLY;
    } else if (code == "42501") { /* insufficient_privilege: a role that may only read */
        status = STORE_READ_ONLY;
        const char *user = l.conn ? PQuser(l.conn) : nullptr;
        reason = "the store may only be read by the role " +
                 std::string(user && *user ? user : "of this connection") + " (" + reason + ")";
    } else if (!l.pooled && (code == "42P05" || code == "26000")) {
        /* a named statement there already, or missing: another server connection answered */
        reason += l.told_direct
                      ? ": a pooler in transaction mode seems to be in front, which hands each "
                        "transaction another server connection, but LOOKUPS_PG_POOLER=off says "
                        "that none is: set LOOKUPS_PG_POOLER to auto or on"
                      : ": a pooler in transaction mode seems to be in front that passes on "
                        "the server's process id: set LOOKUPS_PG_POOLER=on";
    }
    if (!code.empty())
        reason += " [" + code + "]";
    return call.fail(status, reason);
}

void pg_link_listen(PGconn *conn) { PQsetNoticeReceiver(conn, notice_heard, nullptr); }

PgTrip pg_link_trip(const PgLink &l)
{
    PgTrip trip;
    trip.deadline = Clock::now() + std::chrono::milliseconds(l.bounds.deadline);
    return trip;
}

int32_t pg_link_next(BackendCall &call, PgLink &l, PgTrip *trip, PGresult **out)
{
    PGconn *conn = l.conn;
    Listening listen(trip);
    *out = nullptr;
    for (;;) {
        int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        short got = 0;
        if (flushed < 0)
            return pg_link_fail(call, l, nullptr);
        if (!wait_socket(conn, POLLIN | POLLOUT, trip->deadline, &got)) {
            if (cancel_trip(l, trip))
                continue;
            return give_up(call, l, *trip);
        }
        if ((got & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
            return pg_link_fail(call, l, nullptr);
    }
    while (PQisBusy(conn)) {
        short got = 0;
        if (!wait_socket(conn, POLLIN, trip->deadline, &got)) {
            if (cancel_trip(l, trip))
                continue;
            return give_up(call, l, *trip);
        }
        if (!PQconsumeInput(conn))
            return pg_link_fail(call, l, nullptr);
    }
    *out = PQgetResult(conn);
    return STORE_OK;
}

int32_t pg_link_receive(BackendCall &call, PgLink &l, int sent, PgResult *r)
{
    if (!sent)
        return pg_link_fail(call, l, nullptr);
    PgTrip trip = pg_link_trip(l);
    trip.sent = true;
    PgResult failed;
    for (;;) {
        PGresult *got = nullptr;
        int32_t status = pg_link_next(call, l, &trip, &got);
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
    if (trip.cancelled)
        return pg_link_cancelled(call, l);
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

std::string pg_bounds_sql(int statement, int lock)
{
    return "SELECT set_config('statement_timeout', '" + std::to_string(statement) +
           "', true), set_config('lock_timeout', '" + std::to_string(lock) + "', true)";
}

std::string pg_link_bounds_sql(const PgLink &l)
{
    return pg_bounds_sql(l.bounds.statement, l.bounds.lock);
}

int32_t pg_link_query(BackendCall &call, PgLink &l, const std::string &sql, PgResult *r)
{
    return pg_link_run(call, l, unbounded(l) ? pg_link_bounds_sql(l) + "; " + sql : sql, r);
}

int32_t pg_link_send(BackendCall &call, PgLink &l, const char *sql, const PgParams &p)
{
    if (!l.conn)
        return no_connection(call);
    const char *name = nullptr;
    if (!l.pooled) {
        int32_t status = prepared(call, l, sql, parameter_types(p), &name);
        if (status != STORE_OK)
            return status;
    }
    return send_one(l, sql, &p, name) ? STORE_OK : pg_link_fail(call, l, nullptr);
}

int32_t pg_link_execute(BackendCall &call, PgLink &l, const char *sql, const PgParams &p,
                        PgResult *r)
{
    const bool bounded = l.conn && unbounded(l);
    if (bounded || (l.conn && !l.pooled && !l.statements.count(sql))) {
        const std::string bounds = bounded ? pg_link_bounds_sql(l) : std::string();
        std::vector<PgStep> steps;
        if (bounded)
            steps.push_back({bounds.c_str(), nullptr});
        steps.push_back({sql, &p});
        PgTrip trip = pg_link_trip(l);
        PgResults results;
        int32_t status = pg_link_pipeline(call, l, steps, -1, 0, &trip, &results);
        if (status != STORE_OK)
            return status;
        if (trip.cancelled)
            return pg_link_cancelled(call, l);
        for (PGresult *&each : results.at) {
            r->reset(each);
            each = nullptr;
            if (!r->ok())
                return pg_link_fail(call, l, r->get());
        }
        return STORE_OK;
    }
    int32_t status = pg_link_send(call, l, sql, p);
    if (status != STORE_OK)
        return status;
    return pg_link_receive(call, l, 1, r);
}

PgResults::~PgResults()
{
    for (PGresult *r : at)
        PQclear(r);
}

int32_t pg_link_pipeline(BackendCall &call, PgLink &l, const std::vector<PgStep> &steps,
                         int commit_step, int commit_wait_ms, PgTrip *trip, PgResults *results)
{
    if (!l.conn)
        return no_connection(call);
    /* the prepared name of each step (null: unnamed), and the steps that prepare theirs first.
     * Where the pipeline commits, a text is prepared in a round trip of its own before it, so
     * that a server that stopped answering is sent nothing that it could commit later; the
     * commit that follows is then of unknown outcome only where the server took the text. */
    std::vector<const char *> names(steps.size(), nullptr);
    std::vector<std::string> fresh(steps.size()); /* the name a step prepares, or "" */
    for (size_t i = 0; i < steps.size() && !l.pooled; ++i) {
        if (!steps[i].params)
            continue;
        auto found = l.statements.find(steps[i].sql);
        if (found != l.statements.end()) {
            names[i] = found->second.c_str();
            continue;
        }
        if (commit_step >= 0) {
            int32_t status =
                prepared(call, l, steps[i].sql, parameter_types(*steps[i].params), &names[i]);
            if (status != STORE_OK)
                return status;
            continue;
        }
        for (size_t j = 0; j < i && !names[i]; ++j) /* prepared by a step before it */
            if (!fresh[j].empty() && strcmp(steps[j].sql, steps[i].sql) == 0)
                names[i] = fresh[j].c_str();
        if (!names[i]) {
            fresh[i] = "s" + std::to_string(l.named++);
            names[i] = fresh[i].c_str();
        }
    }
    if (!PQenterPipelineMode(l.conn))
        return pg_link_fail(call, l, nullptr);
    /* a pipeline that breaks off leaves the connection in a state that only a new one mends */
    auto broken = [&](int32_t status) {
        if (l.conn)
            pg_link_drop(l, false);
        return status;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        /* the server sends its answers at the Sync; a Flush before the COMMIT has those of the
         * steps before it come first, so that the wait for the COMMIT alone can be bounded */
        const bool flush = static_cast<int>(i) == commit_step && i > 0 && commit_wait_ms > 0;
        if (flush && !PQsendFlushRequest(l.conn))
            return broken(pg_link_fail(call, l, nullptr));
        if (!fresh[i].empty()) {
            const std::vector<unsigned> types = parameter_types(*steps[i].params);
            if (!PQsendPrepare(l.conn, fresh[i].c_str(), steps[i].sql,
                               static_cast<int>(types.size()),
                               types.empty() ? nullptr : types.data()))
                return broken(pg_link_fail(call, l, nullptr));
        }
        if (!send_one(l, steps[i].sql, steps[i].params, names[i]) ||
            (steps[i].sync && i + 1 < steps.size() && !PQpipelineSync(l.conn)))
            return broken(pg_link_fail(call, l, nullptr));
        trip->sent = true;
    }
    const bool flush_last = commit_step == static_cast<int>(steps.size()) && commit_wait_ms > 0;
    if ((flush_last && !PQsendFlushRequest(l.conn)) || !PQpipelineSync(l.conn))
        return broken(pg_link_fail(call, l, nullptr));
    results->at.assign(steps.size(), nullptr);
    /* the results of each step (its Prepare's first), then of each Sync: one after every step that
     * asks for it, and the last, which counts as step steps.size() */
    auto next = [&](PGresult **got) -> int32_t {
        int32_t status = pg_link_next(call, l, trip, got);
        if (status != STORE_OK)
            return broken(status);
        if (pg_link_lost(l) || connection_error(*got)) { /* the connection broke */
            PgResult lost(*got);
            *got = nullptr;
            return broken(pg_link_fail(call, l, lost.get()));
        }
        return STORE_OK;
    };
    /* the Sync's own result, after which there is no null */
    auto synced = [&]() -> int32_t {
        PGresult *got = nullptr;
        int32_t status = next(&got);
        if (status != STORE_OK)
            return status;
        PgResult end(got);
        if (end.status() == PGRES_PIPELINE_SYNC)
            return STORE_OK;
        /* an error of the connection's own (a pooler's FATAL before it closes) */
        return broken(end.status() == PGRES_FATAL_ERROR
                          ? pg_link_fail(call, l, end.get())
                          : call.fail(STORE_DATABASE, "the server answered more statements "
                                                      "than were sent"));
    };
    for (size_t i = 0; i <= steps.size(); ++i) {
        if (static_cast<int>(i) == commit_step && commit_wait_ms > 0)
            trip->deadline =
                std::min(trip->deadline, Clock::now() + std::chrono::milliseconds(commit_wait_ms));
        if (i == steps.size()) {
            int32_t status = synced();
            if (status != STORE_OK)
                return status;
            break;
        }
        PGresult *&kept = results->at[i];
        for (int part = fresh[i].empty() ? 1 : 0; part < 2; ++part) {
            /* part 0: the Prepare's results; 1: the step's own */
            for (;;) {
                PGresult *got = nullptr;
                int32_t status = next(&got);
                if (status != STORE_OK)
                    return status;
                if (!got)
                    break;
                const ExecStatusType s = PQresultStatus(got);
                if (part == 0 && s == PGRES_COMMAND_OK) { /* prepared: known from now on */
                    PQclear(got);
                    l.statements.emplace(steps[i].sql, fresh[i]);
                } else if (s == PGRES_PIPELINE_ABORTED) { /* skipped after an earlier failure */
                    PQclear(got);
                } else if (!kept || s == PGRES_FATAL_ERROR) {
                    PQclear(kept);
                    kept = got;
                } else {
                    PQclear(got);
                }
            }
        }
        if (steps[i].sync && i + 1 < steps.size()) {
            int32_t status = synced();
            if (status != STORE_OK)
                return status;
        }
    }
    if (!PQexitPipelineMode(l.conn))
        return broken(pg_link_fail(call, l, nullptr));
    return STORE_OK;
}

const unsigned char *pg_cell(const PgResult &r, int row, int column, size_t *size)
{
    *size = static_cast<size_t>(PQgetlength(r.get(), row, column));
    // NULL and an empty value both have size 0; only the null pointer tells them apart. The bytes
    // belong to r and last until it is reset or destroyed.
    return PQgetisnull(r.get(), row, column)
               ? nullptr
               : reinterpret_cast<const unsigned char *>(PQgetvalue(r.get(), row, column));
}
