/* The PostgreSQL backend (backend.h): a store on a server that several workstations share. Built
 * as a module of its own, libdirvault_postgres.so (module.h), which the registry entry
 * (postgres_entry.cpp) loads only when a target names a server: only this module links libpq.
 *
 * Tables: postgres_schema.h (created at the first open of a database that has none).
 *
 * Statements: every text is prepared once per connection (on first use), every value is a bound
 * binary parameter and every result comes back in binary. A page is one prepared query that
 * compares the order's columns as a row value with the place to start from, in index order
 * with a LIMIT: an index scan, never OFFSET or a count.
 *
 * Writes: one transaction each (READ COMMITTED). Two workstations adding the same code at once
 * both find it missing, and the primary key refuses the second insert (unique_violation), which
 * becomes STORE_EXISTS after the whole transaction rolled back.
 *
 * Bounds: no call waits for the server without bound. The bound B is LOOKUPS_PG_TIMEOUT
 * (seconds, 0.1 to 3600, decimals allowed), else 5 seconds, like SQLite's busy wait.
 *   - The server's own: lock_timeout B and statement_timeout B + 0.5 s (so that a wait for
 *     another session's lock ends as that) are set for the session at connect where nobody
 *     else set them (their source is still the server's built-in default: a value from the
 *     string's options, PGOPTIONS, ALTER ROLE / DATABASE or the server's configuration is
 *     kept), and every write transaction sets the session's values
 *     again with SET LOCAL, so that a write keeps its bounds where session settings do not
 *     survive between transactions (a pooler in transaction mode). A statement past them
 *     ends with query_canceled or lock_not_available: STORE_UNAVAILABLE, the connection kept.
 *     store_record_each, a walk of a whole directory, lifts statement_timeout for its one
 *     query (SET LOCAL in a transaction of its own); its rows are bounded one by one below.
 *   - The client's: every round trip is sent without blocking and waited for with poll, for at
 *     most the deadline: half a second past the longest of B and the two timeouts as set (6 s
 *     for the defaults). Past it
 *     the query is cancelled (PQcancel, on a thread of its own, so that a server that does not
 *     answer that either holds up nothing) and the connection dropped: STORE_UNAVAILABLE, and
 *     the next call connects again. A frozen server, a lost network, a wait that the server's
 *     timeouts do not cover (a synchronous standby at COMMIT) all end there.
 *   - Connecting: connect_timeout is the string's, else PGCONNECT_TIMEOUT's, else B (at least 2
 *     seconds, libpq's least), for each host; TCP keepalives (10 s idle, 5 s apart, 3 probes)
 *     and tcp_user_timeout (B + 0.5 s) are set where the string does not set them.
 *
 * A lost server: the connection string is kept (and shown only redacted). Before each call
 * outside a transaction the backend reads what the server sent since the last one; a connection
 * that broke (the server stopped or restarted, the last call lost it or gave up on it) is
 * replaced by a new one, its statements prepared again. While no connection can be had every
 * call returns STORE_UNAVAILABLE within the connect bound. A call that loses the connection
 * midway returns STORE_UNAVAILABLE; a write whose COMMIT was under way may have been stored.
 * Error texts come from the server's message fields, which hold no password; a string that
 * libpq cannot read is refused (STORE_BAD_ARGUMENT) with libpq's reason stripped of the
 * string's parts (target.h). */
#include <errno.h>
#include <libpq-fe.h>
#include <limits.h>
#include <math.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/store/module.h"
#include "platform/store/postgres/postgres_schema.h"
#include "platform/store/sql_texts.h"
#include "platform/store/target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *BOUND_VARIABLE = "LOOKUPS_PG_TIMEOUT";
constexpr int DEFAULT_BOUND_MS = 5000;
constexpr int LEAST_BOUND_MS = 100, MOST_BOUND_MS = 3600 * 1000;
/* The steps between the bounds: statement_timeout is this much longer than lock_timeout, so
 * that a wait for another session's lock is told as that, and the client waits this much longer
 * than the server's own bounds, so that the server's answer (which keeps the connection) comes
 * first where it can. */
constexpr int STEP_MS = 500;
constexpr unsigned BYTEA_OID = 17;
constexpr unsigned INT8_OID = 20;

/* The bounds of the connection's calls (see the file's comment), in milliseconds. */
struct Bounds {
    int bound = DEFAULT_BOUND_MS;                /* B: LOOKUPS_PG_TIMEOUT, or the default */
    int statement = 0;                           /* statement_timeout as set (0: none) */
    int lock = 0;                                /* lock_timeout as set (0: none) */
    int deadline = DEFAULT_BOUND_MS + STEP_MS;  /* of one round trip, on the client */
};

struct Connection {
    PGconn *conn = nullptr;                                  /* null while none could be had */
    std::string target;                                      /* the connection string: secret */
    std::string shown;                                       /* postgres_redacted(target) */
    std::unordered_map<std::string, std::string> statements; /* text -> prepared name */
    Bounds bounds;
};

Connection &connection()
{
    static Connection state;
    return state;
}

/* Owns a result. */
class Result {
public:
    explicit Result(PGresult *r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    void reset(PGresult *r)
    {
        PQclear(r_);
        r_ = r;
    }
    PGresult *release()
    {
        PGresult *r = r_;
        r_ = nullptr;
        return r;
    }
    PGresult *get() const { return r_; }
    ExecStatusType status() const { return r_ ? PQresultStatus(r_) : PGRES_FATAL_ERROR; }
    bool ok() const
    {
        return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK ||
               status() == PGRES_SINGLE_TUPLE;
    }

private:
    PGresult *r_;
};

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string seconds(int ms)
{
    char text[32];
    snprintf(text, sizeof text, ms % 1000 ? "%.1f s" : "%.0f s", ms / 1000.0);
    return text;
}

bool connection_lost()
{
    PGconn *c = connection().conn;
    return !c || PQstatus(c) != CONNECTION_OK;
}

/* Maps a failed result (or a failure without one) to a status, with its reason in call. */
int32_t fail_result(BackendCall &call, const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string reason =
        primary ? primary
                : trimmed(connection().conn ? PQerrorMessage(connection().conn) : "no connection");
    std::string code = state ? state : "";
    int32_t status = STORE_DATABASE;
    if (connection_lost() || code.compare(0, 2, "08") == 0 || code == "57P01" || code == "57P02" ||
        code == "57P03") {
        status = STORE_UNAVAILABLE;
        reason = "the connection to the database server was lost (" + reason + ")";
    } else if (code == "55P03") { /* lock_not_available: lock_timeout */
        status = STORE_UNAVAILABLE;
        reason = "another session holds a lock that this call needs, for longer than " +
                 seconds(connection().bounds.lock) + " (" + reason + ")";
    } else if (code == "57014") { /* query_canceled: statement_timeout */
        status = STORE_UNAVAILABLE;
        reason = "the database server did not finish within " +
                 seconds(connection().bounds.statement) + " (" + reason + ")";
    } else if (code == "23505") {
        status = STORE_EXISTS;
    } else if (code == "25006" || code == "42501") {
        status = STORE_READ_ONLY;
    }
    if (!code.empty())
        reason += " [" + code + "]";
    return call.fail(status, reason);
}

/* ---- Round trips, each within the client's deadline ------------------------------------- */

/* Drops the connection (the next call connects again). */
void drop_connection()
{
    Connection &c = connection();
    if (c.conn)
        PQfinish(c.conn); /* non-blocking: the goodbye is sent only if it fits */
    c.conn = nullptr;
    c.statements.clear();
}

/* Past the deadline: the query is cancelled and the connection dropped. The cancel request is a
 * connection of its own, which libpq waits on without a bound: it runs on a thread of its own
 * and holds up nothing (the server ends the query at once where it still can; where it is
 * frozen, the request waits there until it answers). */
int32_t give_up(BackendCall &call)
{
    Connection &c = connection();
    if (PGcancel *cancel = PQgetCancel(c.conn)) {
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
    drop_connection();
    return call.fail(STORE_UNAVAILABLE,
                     "the database server did not answer within " + seconds(c.bounds.deadline) +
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

/* Sends what a PQsend call queued and waits for its next result, null in *out when all have
 * come, within the deadline. */
int32_t next_result(BackendCall &call, Clock::time_point deadline, PGresult **out)
{
    PGconn *conn = connection().conn;
    *out = nullptr;
    for (;;) {
        int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        short got = 0;
        if (flushed < 0)
            return fail_result(call, nullptr);
        if (!wait_socket(conn, POLLIN | POLLOUT, deadline, &got))
            return give_up(call);
        if ((got & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
            return fail_result(call, nullptr);
    }
    while (PQisBusy(conn)) {
        short got = 0;
        if (!wait_socket(conn, POLLIN, deadline, &got))
            return give_up(call);
        if (!PQconsumeInput(conn))
            return fail_result(call, nullptr);
    }
    *out = PQgetResult(conn);
    return STORE_OK;
}

Clock::time_point round_trip_deadline()
{
    return Clock::now() + std::chrono::milliseconds(connection().bounds.deadline);
}

/* Waits for every result of what was just sent (sent: what the PQsend call returned): *r
 * receives the first that failed, else the last. */
int32_t receive(BackendCall &call, int sent, Result *r)
{
    if (!sent)
        return fail_result(call, nullptr);
    const Clock::time_point deadline = round_trip_deadline();
    Result failed;
    for (;;) {
        PGresult *got = nullptr;
        int32_t status = next_result(call, deadline, &got);
        if (status != STORE_OK)
            return status;
        if (!got)
            break;
        Result one(got);
        if (!one.ok() && !failed.get())
            failed.reset(one.release());
        else if (one.ok())
            r->reset(one.release());
    }
    if (failed.get()) {
        r->reset(failed.release());
        return fail_result(call, r->get());
    }
    return r->get() ? STORE_OK : fail_result(call, nullptr);
}

int32_t no_connection(BackendCall &call)
{
    return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
}

/* Runs fixed text without parameters (transaction control, the tables' definitions; several
 * statements separated by ';' go in one round trip); r receives the last result. */
int32_t run(BackendCall &call, const std::string &sql, Result *r)
{
    if (!connection().conn)
        return no_connection(call);
    return receive(call, PQsendQuery(connection().conn, sql.c_str()), r);
}

int32_t run(BackendCall &call, const std::string &sql)
{
    Result r;
    return run(call, sql, &r);
}

/* The prepared name of a text, preparing it on this connection at first use. The types: the
 * list texts take the limit (int8) first, every other parameter is bytea. */
int32_t prepared(BackendCall &call, const char *sql, int params, bool limit_first,
                 const char **name)
{
    Connection &c = connection();
    if (!c.conn)
        return no_connection(call);
    auto found = c.statements.find(sql);
    if (found == c.statements.end()) {
        std::string id = "s" + std::to_string(c.statements.size());
        std::vector<unsigned> types(static_cast<size_t>(params), BYTEA_OID);
        if (limit_first && params > 0)
            types[0] = INT8_OID;
        Result r;
        int32_t status = receive(call,
                                 PQsendPrepare(c.conn, id.c_str(), sql, params,
                                               types.empty() ? nullptr : types.data()),
                                 &r);
        if (status != STORE_OK)
            return status;
        found = c.statements.emplace(sql, id).first;
    }
    *name = found->second.c_str();
    return STORE_OK;
}

/* Parameters of one execution, all binary. */
struct Params {
    std::vector<const char *> values;
    std::vector<int> lengths;
    unsigned char limit[8];

    void bytes(const void *p, size_t size)
    {
        values.push_back(static_cast<const char *>(p));
        lengths.push_back(static_cast<int>(size));
    }
    void int8(uint64_t n) /* network order */
    {
        for (int i = 0; i < 8; ++i)
            limit[i] = static_cast<unsigned char>(n >> (56 - 8 * i));
        bytes(limit, 8);
    }
};

/* Sends a prepared text with its parameters, results in binary (1 when sent). */
int send_prepared(const char *name, const Params &p)
{
    const int n = static_cast<int>(p.values.size());
    std::vector<int> formats(p.values.size(), 1);
    return PQsendQueryPrepared(connection().conn, name, n, n ? p.values.data() : nullptr,
                               n ? p.lengths.data() : nullptr, n ? formats.data() : nullptr, 1);
}

/* Executes a prepared text; r receives the result. */
int32_t execute(BackendCall &call, const char *sql, const Params &p, bool limit_first, Result *r)
{
    const char *name = nullptr;
    int32_t status =
        prepared(call, sql, static_cast<int>(p.values.size()), limit_first, &name);
    if (status != STORE_OK)
        return status;
    return receive(call, send_prepared(name, p), r);
}

const unsigned char *cell(const Result &r, int row, int column, size_t *size)
{
    *size = static_cast<size_t>(PQgetlength(r.get(), row, column));
    return PQgetisnull(r.get(), row, column)
               ? nullptr
               : reinterpret_cast<const unsigned char *>(PQgetvalue(r.get(), row, column));
}

const char *kind_text(StoreKind kind, KindSql op) { return sql_kind_text(SQL_POSTGRES, kind, op); }

/* The tables' version, or 0 when there are none; -1 on another failure (the reason in call). */
int schema_version(BackendCall &call, int32_t *status)
{
    Result r;
    *status = run(call, postgres_schema_version_query(), &r);
    if (*status == STORE_OK)
        return PQgetisnull(r.get(), 0, 0) ? 0 : atoi(PQgetvalue(r.get(), 0, 0));
    const char *state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (state && strcmp(state, "42P01") == 0) { /* undefined_table: no store yet */
        *status = STORE_OK;
        call.reason.clear();
        return 0;
    }
    call.reason = "reading the store's version: " + call.reason;
    return -1;
}

/* A store of the current version is used as it is; otherwise its tables are made or brought up
 * to date (postgres_schema.h) in one transaction, by one workstation at a time. */
int32_t bring_up_to_date(BackendCall &call)
{
    int32_t status = STORE_OK;
    int version = schema_version(call, &status);
    if (version < 0)
        return status;
    if (version < POSTGRES_SCHEMA_VERSION) {
        status = run(call, "BEGIN");
        for (const std::string &sql : postgres_schema_upgrade(version))
            if (status == STORE_OK)
                status = run(call, sql);
        if (status == STORE_OK)
            status = run(call, "COMMIT");
        if (status != STORE_OK) {
            if (!connection_lost()) {
                BackendCall ignored;
                run(ignored, "ROLLBACK");
            }
            call.reason = "creating the store's tables: " + call.reason;
            return status;
        }
        version = schema_version(call, &status);
        if (version < 0)
            return status;
    }
    if (version > POSTGRES_SCHEMA_VERSION)
        return call.fail(STORE_DATABASE, "its tables were made by a newer store (version " +
                                             std::to_string(version) + ")");
    return STORE_OK;
}

/* The session's statement_timeout and lock_timeout: B where nobody set them, else as set; and
 * the deadline of the client's round trips that follows from them. */
int32_t session_bounds(BackendCall &call)
{
    Connection &c = connection();
    const int lock = c.bounds.bound, statement = c.bounds.bound + STEP_MS;
    Result r;
    int32_t status = run(call,
                         "SELECT name, setting, CASE WHEN source = 'default' THEN set_config(name, "
                         "CASE name WHEN 'lock_timeout' THEN '" +
                             std::to_string(lock) + "' ELSE '" + std::to_string(statement) +
                             "' END, false) END FROM pg_settings WHERE name IN "
                             "('statement_timeout', 'lock_timeout')",
                         &r);
    if (status != STORE_OK)
        return status;
    c.bounds.lock = lock;
    c.bounds.statement = statement;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const bool is_lock = strcmp(PQgetvalue(r.get(), i, 0), "lock_timeout") == 0;
        const int value = !PQgetisnull(r.get(), i, 2) ? (is_lock ? lock : statement)
                                                      : atoi(PQgetvalue(r.get(), i, 1));
        (is_lock ? c.bounds.lock : c.bounds.statement) = value;
    }
    c.bounds.deadline =
        std::max({c.bounds.bound, c.bounds.statement, c.bounds.lock}) + STEP_MS;
    return STORE_OK;
}

/* A new connection to the target, replacing any old one. Defaults for what the string does not
 * say come before it (libpq lets the string's own values win), each only where libpq's
 * environment variable for it is not set either. */
int32_t connect(BackendCall &call)
{
    Connection &c = connection();
    drop_connection();
    c.bounds.deadline = c.bounds.bound + STEP_MS;
    const std::string connect_timeout =
        std::to_string(std::max(2, (c.bounds.bound + 999) / 1000));
    const std::string user_timeout = std::to_string(c.bounds.bound + STEP_MS);
    const struct {
        const char *keyword, *variable, *value;
    } defaults[] = {
        {"connect_timeout", "PGCONNECT_TIMEOUT", connect_timeout.c_str()},
        {"keepalives", nullptr, "1"},
        {"keepalives_idle", nullptr, "10"},
        {"keepalives_interval", nullptr, "5"},
        {"keepalives_count", nullptr, "3"},
        {"tcp_user_timeout", nullptr, user_timeout.c_str()},
        {"fallback_application_name", nullptr, "lookups-store"},
    };
    std::vector<const char *> keys, values;
    for (const auto &d : defaults) {
        if (d.variable && getenv(d.variable))
            continue;
        keys.push_back(d.keyword);
        values.push_back(d.value);
    }
    keys.push_back("dbname");
    values.push_back(c.target.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c.conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!c.conn)
        return call.fail(STORE_NO_MEMORY, "out of memory");
    if (PQstatus(c.conn) != CONNECTION_OK) {
        const std::string why = trimmed(PQerrorMessage(c.conn));
        drop_connection();
        return call.fail(STORE_UNAVAILABLE, "connecting to the database server: " + why);
    }
    /* the server's notices are not the host's business: failures arrive as statuses */
    PQsetNoticeProcessor(
        c.conn, [](void *, const char *) {}, nullptr);
    if (PQsetnonblocking(c.conn, 1) != 0) {
        drop_connection();
        return call.fail(STORE_UNAVAILABLE, "the connection cannot be used without blocking");
    }
    int32_t status = session_bounds(call);
    if (status != STORE_OK)
        call.reason = "setting the session's bounds: " + call.reason;
    return status;
}

/* ---- The operations ------------------------------------------------------------------------ */

int32_t ready(BackendCall &call)
{
    Connection &c = connection();
    /* Between calls the server sends nothing unless it is going away: whatever can be read now
     * is read, and a connection that it closed (stopped, restarted) shows as lost. */
    for (int i = 0; i < 8 && c.conn && PQstatus(c.conn) == CONNECTION_OK; ++i) {
        struct pollfd readable = {PQsocket(c.conn), POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0 || !PQconsumeInput(c.conn))
            break;
        while (PGnotify *n = PQnotifies(c.conn))
            PQfreemem(n);
    }
    if (!connection_lost()) {
        if (PQtransactionStatus(c.conn) != PQTRANS_IDLE) { /* left over from a broken call */
            BackendCall ignored;
            run(ignored, "ROLLBACK");
        }
        if (!connection_lost())
            return STORE_OK;
    }
    int32_t status = connect(call);
    if (status != STORE_OK)
        return call.fail(STORE_UNAVAILABLE, c.shown + ": " + call.reason);
    return STORE_OK;
}

/* The query a seek runs, which store_list_sql reports too. */
const char *list_sql(StoreKind kind, bool by_name, bool forward, bool positioned)
{
    return sql_list_text(SQL_POSTGRES, kind, by_name, forward, positioned);
}

int32_t seek(BackendCall &call, StoreKind kind, bool by_name, bool forward, const Place *from,
             size_t limit, BackendRowVisit visit, void *context, size_t *rows)
{
    const SqlListLayout at = sql_list_layout(kind_def(kind), by_name);
    Params p;
    p.int8(limit);
    for (int c = 0; from && c < at.places; ++c)
        p.bytes(from->value[c].bytes.data(), from->value[c].bytes.size());
    Result r;
    int32_t status = execute(call, list_sql(kind, by_name, forward, from != nullptr), p, true, &r);
    if (status != STORE_OK)
        return status;
    Place place;
    place.count = at.places;
    const int n = PQntuples(r.get());
    *rows = static_cast<size_t>(n);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < at.places; ++c) {
            size_t size = 0;
            const unsigned char *bytes = cell(r, i, at.first_place + c, &size);
            place.value[c].bytes.assign(bytes ? reinterpret_cast<const char *>(bytes) : "",
                                        bytes ? size : 0);
        }
        BackendRow row;
        row.record = cell(r, i, at.record, &row.record_size);
        row.key = cell(r, i, at.key, &row.key_size);
        row.sort = nullptr;
        row.sort_size = 0;
        if (at.sort >= 0)
            row.sort = cell(r, i, at.sort, &row.sort_size);
        row.place = &place;
        if (int32_t stop = visit(row, context))
            return stop;
    }
    return STORE_OK;
}

int32_t anchor(BackendCall &call, StoreKind kind, const unsigned char *key, Place *at, bool *found)
{
    const KindDef &k = kind_def(kind);
    Params p;
    p.bytes(key, k.key_width);
    Result r;
    int32_t status = execute(call, kind_text(kind, SQL_ANCHOR), p, false, &r);
    if (status != STORE_OK)
        return status;
    *found = PQntuples(r.get()) > 0;
    for (int i = 0; *found && i < k.sort_count; ++i) {
        size_t size = 0;
        const unsigned char *bytes = cell(r, 0, i, &size);
        at->value[i].tag = 0;
        at->value[i].bytes.assign(bytes ? reinterpret_cast<const char *>(bytes) : "",
                                  bytes ? size : 0);
    }
    return STORE_OK;
}

/* Runs a text that takes the key as its one parameter. */
int32_t with_key(BackendCall &call, StoreKind kind, KindSql op, const unsigned char *key, Result *r)
{
    Params p;
    p.bytes(key, kind_def(kind).key_width);
    return execute(call, kind_text(kind, op), p, false, r);
}

int32_t read(BackendCall &call, StoreKind kind, const unsigned char *key, std::string *record,
             bool *found)
{
    Result r;
    int32_t status = with_key(call, kind, SQL_READ, key, &r);
    if (status != STORE_OK)
        return status;
    *found = PQntuples(r.get()) > 0;
    if (*found) {
        size_t size = 0;
        const unsigned char *bytes = cell(r, 0, 0, &size);
        record->assign(bytes ? reinterpret_cast<const char *>(bytes) : "", bytes ? size : 0);
    }
    return STORE_OK;
}

/* One query, its rows fetched one at a time (single-row mode), so that a directory of millions
 * is never held in memory whole. It may well take longer than statement_timeout: it runs with
 * that lifted (SET LOCAL, in a read-only transaction of its own outside the caller's), each row
 * waited for within the client's deadline, lock_timeout kept. */
int32_t each(BackendCall &call, StoreKind kind, StoreVisit visit, void *context)
{
    const char *name = nullptr;
    int32_t status = prepared(call, kind_text(kind, SQL_EACH), 0, false, &name);
    if (status != STORE_OK)
        return status;
    PGconn *conn = connection().conn;
    const bool own = PQtransactionStatus(conn) == PQTRANS_IDLE;
    status = run(call, own ? "BEGIN READ ONLY; SET LOCAL statement_timeout = 0"
                           : "SET LOCAL statement_timeout = 0");
    if (status != STORE_OK)
        return status;
    if (!send_prepared(name, Params()) || !PQsetSingleRowMode(conn))
        return fail_result(call, nullptr);
    int32_t stop = STORE_OK;
    for (;;) {
        PGresult *got = nullptr;
        status = next_result(call, round_trip_deadline(), &got);
        if (status != STORE_OK)
            return status; /* the connection is gone, and its transaction with it */
        if (!got)
            break;
        Result r(got);
        if (r.status() == PGRES_SINGLE_TUPLE && stop == STORE_OK) {
            static const unsigned char empty = 0;
            size_t size = 0;
            const unsigned char *bytes = cell(r, 0, 0, &size);
            stop = visit(bytes ? bytes : &empty, bytes ? size : 0, context);
        } else if (r.status() != PGRES_SINGLE_TUPLE && r.status() != PGRES_TUPLES_OK &&
                   stop == STORE_OK) {
            stop = fail_result(call, r.get());
        }
    }
    BackendCall after;
    status = run(after, own ? std::string(stop == STORE_OK ? "COMMIT" : "ROLLBACK")
                            : "SET LOCAL statement_timeout = " +
                                  std::to_string(connection().bounds.statement));
    if (stop == STORE_OK && status != STORE_OK)
        call.reason = after.reason;
    return stop != STORE_OK ? stop : status;
}

int32_t exists(BackendCall &call, StoreKind kind, const unsigned char *key, bool *here)
{
    Result r;
    int32_t status = with_key(call, kind, SQL_EXISTS, key, &r);
    *here = status == STORE_OK && PQntuples(r.get()) > 0;
    return status;
}

bool no_rows_changed(const Result &r) { return strcmp(PQcmdTuples(r.get()), "0") == 0; }

/* Inserts (SQL_INSERT) or updates (SQL_UPDATE, previous key as the last parameter). */
int32_t store_row(BackendCall &call, StoreKind kind, KindSql op, const DerivedColumns &columns,
                  const unsigned char *record, const unsigned char *previous)
{
    SqlParameter row[SQL_ROW_PARAMETERS_MOST];
    const int n = sql_row_parameters(kind_def(kind), columns, record,
                                     op == SQL_UPDATE ? previous : nullptr, row);
    Params p;
    for (int i = 0; i < n; ++i)
        p.bytes(row[i].bytes, row[i].size);
    Result r;
    int32_t status = execute(call, kind_text(kind, op), p, false, &r);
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
    Params rows, keys;
    for (size_t i = 0; i < count; ++i) {
        SqlParameter row[SQL_ROW_PARAMETERS_MOST];
        const int n = sql_row_parameters(k, derived[i], records + i * k.record_size, nullptr, row);
        for (int c = 0; c < n; ++c)
            rows.bytes(row[c].bytes, row[c].size);
        keys.bytes(derived[i].key, k.key_width);
    }
    Result r;
    int32_t status = execute(call, sql_batch_insert_text(kind, count), rows, false, &r);
    if (status == STORE_OK && k.departed)
        status = execute(call, sql_batch_return_text(kind, count), keys, false, &r);
    return status;
}

int32_t remove(BackendCall &call, StoreKind kind, const unsigned char *key, bool *removed)
{
    Result r;
    int32_t status = with_key(call, kind, SQL_DELETE, key, &r);
    *removed = status == STORE_OK && !no_rows_changed(r);
    return status;
}

int32_t depart(BackendCall &call, StoreKind kind, const unsigned char *key)
{
    Result r;
    return with_key(call, kind, SQL_DEPART, key, &r);
}

int32_t undepart(BackendCall &call, StoreKind kind, const unsigned char *key)
{
    Result r;
    return with_key(call, kind, SQL_RETURN, key, &r);
}

/* A write transaction carries the session's bounds (see the file's comment), in the same round
 * trip as its BEGIN. */
int32_t begin(BackendCall &call, bool nested)
{
    if (nested)
        return run(call, "SAVEPOINT store_write");
    const Bounds &b = connection().bounds;
    return run(call, "BEGIN; SET LOCAL statement_timeout = " + std::to_string(b.statement) +
                         "; SET LOCAL lock_timeout = " + std::to_string(b.lock));
}

int32_t commit(BackendCall &call, bool nested)
{
    if (nested)
        return run(call, "RELEASE SAVEPOINT store_write");
    Result r;
    int32_t status = run(call, "COMMIT", &r);
    if (status != STORE_OK)
        return status;
    /* a transaction that failed earlier ends with ROLLBACK even when asked to commit */
    if (strcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
        return call.fail(STORE_DATABASE, "the server rolled it back");
    return STORE_OK;
}

void rollback(bool nested)
{
    if (connection_lost())
        return; /* the server rolled back what the lost connection had begun */
    BackendCall ignored;
    if (nested)
        run(ignored, "ROLLBACK TO SAVEPOINT store_write; RELEASE SAVEPOINT store_write");
    else if (PQtransactionStatus(connection().conn) != PQTRANS_IDLE)
        run(ignored, "ROLLBACK");
}

int32_t setting_get(BackendCall &call, const char *key, std::string *value, bool *found)
{
    Params p;
    p.bytes(key, strlen(key));
    Result r;
    int32_t status = execute(call, sql_setting_get(SQL_POSTGRES), p, false, &r);
    if (status != STORE_OK)
        return status;
    *found = PQntuples(r.get()) > 0;
    if (*found) {
        size_t size = 0;
        const unsigned char *bytes = cell(r, 0, 0, &size);
        value->assign(bytes ? reinterpret_cast<const char *>(bytes) : "", bytes ? size : 0);
    }
    return STORE_OK;
}

int32_t setting_put(BackendCall &call, const char *key, const char *value)
{
    Params p;
    p.bytes(key, strlen(key));
    p.bytes(value, strlen(value));
    Result r;
    return execute(call, sql_setting_put(SQL_POSTGRES), p, false, &r);
}

void close_connection()
{
    Connection &c = connection();
    drop_connection();
    c.target.clear();
    c.shown.clear();
    c.bounds = Bounds();
}

const StoreRecordOps RECORDS = {seek,     anchor, read,        each,     exists,
                                insert,   update, insert_many, remove,   depart,
                                undepart, begin,  commit,      rollback, list_sql};
const StoreSettingOps SETTINGS = {setting_get, setting_put};
/* One value that the server gives for this session. */
int32_t server_value(BackendCall &call, const char *sql, std::string *value)
{
    Result r;
    int32_t status = run(call, sql, &r);
    if (status != STORE_OK)
        return status;
    if (PQntuples(r.get()) != 1)
        return call.fail(STORE_DATABASE, "the server gave no value");
    *value = PQgetvalue(r.get(), 0, 0);
    return STORE_OK;
}

int32_t fact(BackendCall &call, const char *name, std::string *value, bool *found)
{
    *found = true;
    if (strcmp(name, "prepared statements") == 0)
        return server_value(call, "SELECT count(*) FROM pg_prepared_statements", value);
    if (strcmp(name, "durability") == 0) {
        int32_t status = server_value(call, "SHOW synchronous_commit", value);
        *value = "synchronous_commit=" + *value;
        return status;
    }
    if (strcmp(name, "server process") == 0) {
        *value = std::to_string(PQbackendPID(connection().conn));
        return STORE_OK;
    }
    if (strcmp(name, "bounds") == 0) {
        const Bounds &b = connection().bounds;
        *value = "statement_timeout=" + std::to_string(b.statement) +
                 " lock_timeout=" + std::to_string(b.lock) +
                 " deadline=" + std::to_string(b.deadline);
        return STORE_OK;
    }
    *found = false;
    return STORE_OK;
}

const StoreBackend BACKEND = {"postgresql",     &RECORDS, &SETTINGS, ready,
                              close_connection, nullptr,  fact,      nullptr};

/* The connection string as it may be shown: every keyword libpq reads from it, the password (and
 * any other secret) replaced by "***". Never shows what libpq cannot parse. */
std::string postgres_redacted(const char *target)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(target ? target : "", &error);
    if (!options) {
        PQfreemem(error);
        return "a connection string that cannot be read";
    }
    std::string shown;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        /* libpq marks its secrets ("*" in dispchar): the password, and anything like it */
        bool secret = o->dispchar && strchr(o->dispchar, '*');
        std::string value = secret ? std::string("***") : std::string(o->val);
        if (value.empty() || value.find_first_of(" '\\") != std::string::npos) {
            std::string quoted = "'";
            for (char ch : value)
                quoted += (ch == '\'' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
            value = quoted + "'";
        }
        shown += (shown.empty() ? "" : " ") + std::string(o->keyword) + "=" + value;
    }
    PQconninfoFree(options);
    return shown.empty() ? "(the defaults of libpq)" : shown;
}

/* The bound B of LOOKUPS_PG_TIMEOUT: seconds, 0.1 to 3600; the default when it is unset. */
bool read_bound(int *ms, std::string *why)
{
    const char *text = getenv(BOUND_VARIABLE);
    *ms = DEFAULT_BOUND_MS;
    if (!text)
        return true;
    char *end = nullptr;
    errno = 0;
    const double value = strtod(text, &end);
    const double millis = value * 1000;
    if (end == text || *end != '\0' || errno != 0 || !(millis >= LEAST_BOUND_MS) ||
        !(millis <= MOST_BOUND_MS)) {
        *why = std::string(BOUND_VARIABLE) +
               " must be the seconds a call to the server may take, from 0.1 to 3600, not '" +
               std::string(text).substr(0, 40) + "'";
        return false;
    }
    *ms = static_cast<int>(lround(millis));
    return true;
}

int32_t open_target(BackendCall &call, const char *target, BackendOpened *opened)
{
    close_connection();
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(target, &error);
    if (!options) {
        const bool unreadable = error != nullptr; /* else out of memory */
        const std::string why = unreadable ? target_reason_redacted(error) : "out of memory";
        PQfreemem(error);
        return call.fail(unreadable ? STORE_BAD_ARGUMENT : STORE_NO_MEMORY, why);
    }
    PQconninfoFree(options);
    Connection &c = connection();
    std::string why;
    if (!read_bound(&c.bounds.bound, &why))
        return call.fail(STORE_BAD_ARGUMENT, why);
    c.target = target;
    c.shown = postgres_redacted(target);
    int32_t status = connect(call);
    if (status == STORE_OK)
        status = bring_up_to_date(call);
    if (status != STORE_OK) {
        close_connection();
        return STORE_UNAVAILABLE;
    }
    opened->backend = &BACKEND;
    return STORE_OK;
}

const BackendModule MODULE = {BACKEND_MODULE_VERSION, postgres_redacted, open_target};

} // namespace

/* The one symbol the module exports (module.h). */
extern "C" __attribute__((visibility("default"))) const BackendModule *dirvault_backend_module(void)
{
    return &MODULE;
}
