/* The PostgreSQL backend (backend.h): a store on a server that several workstations share, or on
 * a primary with streaming standbys, reached directly or through a pooler. Built as a module of
 * its own, libdirvault_postgres.so (module.h), which the registry entry (postgres_entry.cpp)
 * loads only when a target names a server: only this module links libpq.
 *
 * Tables: postgres_schema.h (created at the first open of a database that has none).
 *
 * Connections (postgres_link.h: one connection and its round trips). The backend keeps two:
 *   reading  for every call outside a write: pages, reads, settings read;
 *   writing  for the write transactions and settings stored; opened at the first write, and only
 *            where the string names several hosts and the reading connection is on a standby:
 *            everywhere else the reading connection writes too.
 * A string with one host (or none) is libpq's to connect, as it is. A string that names several
 * (postgres_hosts.h) is tried host by host by the backend itself, each host within the connect
 * bound and a query within the deadline that says what the server is (pg_is_in_recovery,
 * transaction_read_only): the reading connection takes the hosts in an order of the process's own
 * (its process id picks the first), so that the workstations' reads spread over the servers,
 * and its target_session_attrs may narrow that to standbys or to the primary; the writing
 * connection needs the primary, and tries the host last seen as the primary first. A host that
 * failed lately (no answer, a lost connection) is tried after the others, which is how a failover
 * is followed: with the primary gone and a standby promoted (pg_ctl promote), the call under way
 * returns STORE_UNAVAILABLE and the next write finds the new primary; reads go on from the
 * standbys meanwhile. libpq's own walk over the hosts would not do: a pooler in front of a server
 * that is gone accepts the connection and then waits, and libpq never moves on.
 *
 * Read-your-writes: after each write, the backend keeps the position (LSN) of the primary's
 * write-ahead log past its commit (asked in the same round trip as the COMMIT). The next read on a
 * standby first waits until the standby has replayed that far (pg_last_wal_replay_lsn), for at most
 * CATCH_UP_MS; past that it reads from the primary. So a workstation always reads back what it
 * wrote, its remembered entries included, and other workstations see it once their standby has it.
 *
 * A pooler in front (PgBouncer in transaction mode): a pooler hands each transaction the server
 * connection that is free, so nothing may rely on a session surviving between transactions. The
 * backend knows a pooler is in front when the server process that answers is not the one that
 * libpq was told at connect (PgBouncer makes up its own process id and cancel key); the
 * environment variable LOOKUPS_PG_POOLER=on or off says so instead. Through a pooler every
 * statement is unnamed (its text and the parameters' types in the same round trip as the
 * values), no session setting is made, the only advisory lock is a transaction's
 * (pg_advisory_xact_lock), and the server's timeouts are set per write transaction (SET LOCAL).
 * Straight to a server, each text is prepared once per connection (a named statement: a page then
 * costs a quarter less, docs/benchmark.md).
 *
 * Pages: a page is one query that compares the order's columns as a row value with the place to
 * start from, in index order with a LIMIT: an index scan, never OFFSET or a count. A name-order
 * page from an anchor that the walk has not handed out finds the anchor's sort names in the same
 * statement (seek_from_key): every page is one round trip.
 *
 * Writes: one transaction each (READ COMMITTED). Two workstations adding the same code at once
 * both find it missing, and the primary key refuses the second insert (unique_violation), which
 * becomes STORE_EXISTS after the whole transaction rolled back.
 *
 * Bounds: no call waits for the server without bound. The bound B is LOOKUPS_PG_TIMEOUT
 * (seconds, 0.1 to 3600, decimals allowed), else 5 seconds, like SQLite's busy wait.
 *   - The server's own: lock_timeout B and statement_timeout B + 0.5 s (so that a wait for
 *     another session's lock ends as that). Straight to a server they are set for the session at
 *     connect where nobody else set them (their source is still the server's built-in default: a
 *     value from the string's options, PGOPTIONS, ALTER ROLE / DATABASE or the server's
 *     configuration is kept); through a pooler no session setting is made, since it would stay
 *     with the server connection that other clients get next. Every write transaction sets the
 *     values again with SET LOCAL, so that a write keeps its bounds in both cases. A statement
 *     past them ends with query_canceled or lock_not_available: STORE_UNAVAILABLE, the
 *     connection kept. Through a pooler a read has the client's deadline alone (and what the
 *     role or database sets: ALTER ROLE ... SET statement_timeout). store_record_each, a walk of
 *     a whole directory, lifts statement_timeout for its one query (SET LOCAL in a transaction
 *     of its own); its rows are bounded one by one below.
 *   - The client's: every round trip is waited for for at most the deadline, half a second past
 *     the longest of B and the two timeouts as set (6 s for the defaults); past it the query is
 *     cancelled and the connection dropped (postgres_link.h): STORE_UNAVAILABLE, and the next
 *     call connects again. A frozen server, a lost network, a wait that the server's timeouts do
 *     not cover (a synchronous standby at COMMIT, a pooler waiting for a server that is gone) all
 *     end there.
 *   - Connecting: connect_timeout is the string's, else PGCONNECT_TIMEOUT's, else B (at least 2
 *     seconds, libpq's least), for each host; TCP keepalives (10 s idle, 5 s apart, 3 probes)
 *     and tcp_user_timeout (B + 0.5 s) are set where the string does not set them.
 *
 * A lost server: the connection string is kept (and shown only redacted). Before each call
 * outside a transaction the backend reads what the servers sent since the last one; a connection
 * that broke (the server stopped or restarted, the last call lost it or gave up on it) is
 * replaced by a new one. While no connection can be had every call returns STORE_UNAVAILABLE
 * within the connect bound. A call that loses the connection midway returns STORE_UNAVAILABLE; a
 * write whose COMMIT was under way may have been stored. Error texts come from the server's
 * message fields, which hold no password; a string that libpq cannot read is refused
 * (STORE_BAD_ARGUMENT) with libpq's reason stripped of the string's parts (target.h). */
#include <errno.h>
#include <libpq-fe.h>
#include <math.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/module.h"
#include "platform/store/postgres/postgres_hosts.h"
#include "platform/store/postgres/postgres_link.h"
#include "platform/store/postgres/postgres_schema.h"
#include "platform/store/sql/sql_texts.h"
#include "platform/store/target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *BOUND_VARIABLE = "LOOKUPS_PG_TIMEOUT";
constexpr const char *POOLER_VARIABLE = "LOOKUPS_PG_POOLER";
constexpr int DEFAULT_BOUND_MS = 5000;
constexpr int LEAST_BOUND_MS = 100, MOST_BOUND_MS = 3600 * 1000;
/* The steps between the bounds: statement_timeout is this much longer than lock_timeout, so
 * that a wait for another session's lock is told as that, and the client waits this much longer
 * than the server's own bounds, so that the server's answer (which keeps the connection) comes
 * first where it can. */
constexpr int STEP_MS = 500;
/* How long a read on a standby waits for it to replay this workstation's last write (at most B)
 * before it reads from the primary instead. */
constexpr int CATCH_UP_MS = 1000;

enum class Pooler { detect, on, off }; /* LOOKUPS_PG_POOLER: auto (or unset), on, off */

/* What the servers of a link may be, for it to be taken. */
enum class Accept {
    any,            /* whatever answers */
    prefer_standby, /* a standby, else a primary */
    standby,        /* a server in recovery */
    read_only,      /* a server that refuses writes */
    primary,        /* a server that takes writes */
};

struct Backend {
    std::string target;             /* the connection string: secret */
    std::string shown;              /* postgres_redacted(target) */
    PgTarget servers;               /* its options and hosts */
    int bound = DEFAULT_BOUND_MS;   /* B: LOOKUPS_PG_TIMEOUT, or the default */
    Pooler pooler = Pooler::detect; /* LOOKUPS_PG_POOLER */
    int spread = 0;                 /* the host this process reads from first */
    PgLink reading, writing;        /* see the file's comment */
    PgLink *transaction = nullptr;  /* the link of the open write transaction, or null */
    std::string written;            /* the primary's LSN after this process's last write that the
                                     * reading link may not have replayed yet; "" when none */
    bool behind = false;            /* the reading link's server did not replay it within
                                     * CATCH_UP_MS: reads ask once each, without waiting */
};

Backend &backend()
{
    static Backend state;
    return state;
}

/* Several hosts, reads and writes on links of their own. */
bool split()
{
    const Backend &b = backend();
    return !b.servers.hosts.empty() && b.servers.reads != PgReads::primary;
}

void host_lost(int host)
{
    Backend &b = backend();
    if (host >= 0 && static_cast<size_t>(host) < b.servers.hosts.size())
        b.servers.hosts[static_cast<size_t>(host)].failed = Clock::now();
}

const char *kind_text(StoreKind kind, KindSql op) { return sql_kind_text(SQL_POSTGRES, kind, op); }

/* A host as a message names it: "host:port" (a host is no secret). */
std::string host_shown(int host)
{
    const PgHost &h = backend().servers.hosts[static_cast<size_t>(host)];
    std::string name = !h.host.empty() ? h.host : !h.hostaddr.empty() ? h.hostaddr : "(default)";
    return name + (h.port.empty() ? "" : ":" + h.port);
}

/* ---- Connecting --------------------------------------------------------------------------- */

/* What a new connection learns of its server in its first round trip. */
struct Server {
    bool recovery = false;  /* a standby */
    bool read_only = false; /* transaction_read_only */
};

/* The first round trip of a connection: what the server is, whether a pooler is in front, and
 * the session's statement_timeout and lock_timeout: B where nobody set them (set for the session
 * only where no pooler is in front), else as set; and the deadline that follows from them.
 * Straight to a server the session also plans each prepared statement once for all its values
 * (plan_cache_mode=force_generic_plan, where nobody set it): left to choose, the server plans
 * the name-order page from a key anew at every execution (its generic plan looks costly to it,
 * although it is the same index scan), which costs more than the second round trip it saves.
 * The list queries' generic plans are index scans (postgres_test checks both kinds of plan).
 * Such a plan does not know the page's LIMIT and reckons with a tenth of the table, which in a
 * large directory costs it past jit_above_cost: the session also turns JIT off (where nobody
 * set jit), since compiling a page's expressions took 2 to 9 ms at every execution of a page
 * that takes 50 us at 10M doctors. */
int32_t session(BackendCall &call, PgLink &l, Server *server)
{
    const Backend &b = backend();
    const int lock = b.bound, statement = b.bound + STEP_MS;
    const std::string direct = b.pooler == Pooler::on    ? "false"
                               : b.pooler == Pooler::off ? "true"
                                                         : "pg_backend_pid() = " +
                                                               std::to_string(PQbackendPID(l.conn));
    const std::string sql =
        "SELECT " + direct + ", pg_is_in_recovery(), current_setting('transaction_read_only'), "
        "s.setting, l.setting, CASE WHEN " + direct + " AND s.source = 'default' THEN "
        "set_config('statement_timeout', '" + std::to_string(statement) + "', false) END, "
        "CASE WHEN " + direct + " AND l.source = 'default' THEN set_config('lock_timeout', '" +
        std::to_string(lock) + "', false) END, s.source = 'default', l.source = 'default', "
        "CASE WHEN " + direct + " AND p.source = 'default' THEN set_config('plan_cache_mode', "
        "'force_generic_plan', false) END, CASE WHEN " + direct + " AND j.source = 'default' "
        "THEN set_config('jit', 'off', false) END FROM pg_settings s, pg_settings l, "
        "pg_settings p, pg_settings j WHERE s.name = 'statement_timeout' AND l.name = "
        "'lock_timeout' AND p.name = 'plan_cache_mode' AND j.name = 'jit'";
    PgResult r;
    int32_t status = pg_link_run(call, l, sql, &r);
    if (status != STORE_OK)
        return status;
    if (PQntuples(r.get()) != 1)
        return call.fail(STORE_DATABASE, "the server gave no settings");
    auto yes = [&](int column) { return strcmp(PQgetvalue(r.get(), 0, column), "t") == 0; };
    l.pooled = !yes(0);
    server->recovery = yes(1);
    server->read_only = strcmp(PQgetvalue(r.get(), 0, 2), "on") == 0;
    l.bounds.statement = yes(7) ? statement : atoi(PQgetvalue(r.get(), 0, 3));
    l.bounds.lock = yes(8) ? lock : atoi(PQgetvalue(r.get(), 0, 4));
    l.bounds.deadline = std::max({b.bound, l.bounds.statement, l.bounds.lock}) + STEP_MS;
    return STORE_OK;
}

/* A new connection of l to host (-1: the string as it is). Defaults for what the string does not
 * say come before it, each only where libpq's environment variable for it is not set either. */
int32_t connect_host(BackendCall &call, PgLink &l, int host, Server *server)
{
    const Backend &b = backend();
    pg_link_drop(l, false);
    l.host = host;
    l.standby = false;
    l.bounds = PgBounds();
    l.bounds.deadline = b.bound + STEP_MS;
    l.lost = host_lost;
    const std::string connect_timeout = std::to_string(std::max(2, (b.bound + 999) / 1000));
    const std::string user_timeout = std::to_string(b.bound + STEP_MS);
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
    std::vector<std::pair<const char *, const char *>> unset;
    for (const auto &d : defaults)
        if (!d.variable || !getenv(d.variable))
            unset.emplace_back(d.keyword, d.value);
    std::vector<const char *> keys, values;
    pg_target_params(b.servers, host, unset, &keys, &values);
    l.conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!l.conn)
        return call.fail(STORE_NO_MEMORY, "out of memory");
    if (PQstatus(l.conn) != CONNECTION_OK) {
        const std::string why = pg_trimmed(PQerrorMessage(l.conn));
        pg_link_drop(l, true);
        return call.fail(STORE_UNAVAILABLE, "connecting to the database server: " + why);
    }
    /* the server's notices are not the host's business: failures arrive as statuses */
    PQsetNoticeProcessor(
        l.conn, [](void *, const char *) {}, nullptr);
    if (PQsetnonblocking(l.conn, 1) != 0) {
        pg_link_drop(l, false);
        return call.fail(STORE_UNAVAILABLE, "the connection cannot be used without blocking");
    }
    int32_t status = session(call, l, server);
    if (status != STORE_OK) {
        call.reason = "setting the session's bounds: " + call.reason;
        if (l.conn)
            pg_link_drop(l, true);
        return status;
    }
    l.standby = server->recovery;
    return STORE_OK;
}

bool accepts(Accept accept, const Server &s)
{
    switch (accept) {
    case Accept::any: return true;
    case Accept::prefer_standby:
    case Accept::standby: return s.recovery;
    case Accept::read_only: return s.recovery || s.read_only;
    case Accept::primary: return !s.recovery && !s.read_only;
    }
    return false;
}

/* A new connection of l to a server that accept takes: the string's one (libpq's to find), or
 * the first of its hosts in their order that answers and fits. */
int32_t connect_link(BackendCall &call, PgLink &l, Accept accept)
{
    Backend &b = backend();
    Server server;
    if (b.servers.hosts.empty())
        return connect_host(call, l, -1, &server);
    PgLink spare; /* a primary that prefer_standby falls back on */
    std::string reasons;
    const std::vector<int> order = pg_host_order(b.servers, accept == Accept::primary, b.spread);
    for (int host : order) {
        BackendCall one;
        int32_t status = connect_host(one, l, host, &server);
        if (status == STORE_NO_MEMORY) {
            pg_link_drop(spare, false);
            return call.fail(status, one.reason);
        }
        if (status == STORE_OK) {
            b.servers.hosts[static_cast<size_t>(host)].role =
                server.recovery ? PgRole::standby : PgRole::primary;
            b.servers.hosts[static_cast<size_t>(host)].failed = Clock::time_point();
            if (accepts(accept, server)) {
                pg_link_drop(spare, false);
                return STORE_OK;
            }
            one.reason = server.recovery ? "a standby" : "takes no writes";
            if (accept == Accept::prefer_standby && !spare.conn) {
                spare = l; /* the connection moves to spare */
                l.conn = nullptr;
                l.statements.clear();
                continue;
            }
            pg_link_drop(l, false);
        }
        reasons += (reasons.empty() ? "" : "; ") + host_shown(host) + ": " + one.reason;
    }
    if (spare.conn) {
        l = spare;
        return STORE_OK;
    }
    const char *wanted = accept == Accept::primary ? "takes writes" : "answers as asked";
    return call.fail(STORE_UNAVAILABLE,
                     std::string("no server of the connection string ") + wanted + " (" +
                         reasons + ")");
}

Accept reading_accepts()
{
    switch (backend().servers.reads) {
    case PgReads::any: return Accept::any;
    case PgReads::prefer_standby: return Accept::prefer_standby;
    case PgReads::standby: return Accept::standby;
    case PgReads::read_only: return Accept::read_only;
    case PgReads::primary: return Accept::primary;
    }
    return Accept::any;
}

/* The link for writes, connected: the reading one where it is on the primary (or where the
 * string names one host); else a link of its own to the primary. Null when none can be had (the
 * reason in call). */
PgLink *writer(BackendCall &call)
{
    Backend &b = backend();
    if (!split() || (b.reading.conn && !b.reading.standby && !pg_link_lost(b.reading))) {
        if (b.reading.conn)
            return &b.reading;
        call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
        return nullptr;
    }
    if (b.writing.conn && !pg_link_lost(b.writing))
        return &b.writing;
    if (connect_link(call, b.writing, Accept::primary) != STORE_OK) {
        call.reason = b.shown + ": " + call.reason;
        return nullptr;
    }
    return &b.writing;
}

/* Whether the server of the reading link has replayed this process's last write: waits for it
 * at most CATCH_UP_MS (and B), or, once it fell behind, not at all. */
int32_t caught_up(BackendCall &call, PgLink &l, bool *yes)
{
    Backend &b = backend();
    *yes = false;
    const Clock::time_point until =
        Clock::now() + std::chrono::milliseconds(b.behind ? 0 : std::min(CATCH_UP_MS, b.bound));
    std::chrono::milliseconds pause(1);
    for (;;) {
        PgResult r;
        int32_t status = pg_link_run(call, l,
                                     "SELECT NOT pg_is_in_recovery() OR pg_last_wal_replay_lsn() >= '" +
                                         b.written + "'::pg_lsn",
                                     &r);
        if (status != STORE_OK)
            return status;
        if (PQntuples(r.get()) == 1 && strcmp(PQgetvalue(r.get(), 0, 0), "t") == 0) {
            b.written.clear();
            b.behind = false;
            *yes = true;
            return STORE_OK;
        }
        if (Clock::now() + pause >= until) {
            b.behind = true;
            return STORE_OK;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

/* The link for a read: that of the open write transaction; else the reading link, once its
 * server has replayed this process's last write (else the writing link). Null when none can be
 * had (the reason in call). */
PgLink *reader(BackendCall &call)
{
    Backend &b = backend();
    if (b.transaction)
        return b.transaction;
    if (!b.reading.conn) {
        if (connect_link(call, b.reading, reading_accepts()) != STORE_OK) {
            call.reason = b.shown + ": " + call.reason;
            return nullptr;
        }
    }
    if (b.written.empty() || !b.reading.standby)
        return &b.reading;
    bool yes = false;
    if (caught_up(call, b.reading, &yes) != STORE_OK)
        return nullptr;
    return yes ? &b.reading : writer(call);
}

/* The primary's LSN in results[1] after a write's COMMIT (or the statement) in results[0]:
 * kept for the reads that follow (see the file's comment). */
void keep_written(const std::vector<PGresult *> &results)
{
    Backend &b = backend();
    if (results.size() < 2 || PQresultStatus(results[1]) != PGRES_TUPLES_OK ||
        PQntuples(results[1]) != 1 || PQgetisnull(results[1], 0, 0))
        return;
    const std::string lsn = PQgetvalue(results[1], 0, 0);
    if (!lsn.empty() && lsn.size() < 20 && lsn.find_first_not_of("0123456789ABCDEFabcdef/") == std::string::npos)
        b.written = lsn;
}

/* The statement that follows a write's last one in the same round trip, where the reads may go
 * to a standby: the primary's WAL position past it. */
const char *const WRITTEN_QUERY = "; SELECT pg_current_wal_insert_lsn()";

void clear(std::vector<PGresult *> &results)
{
    for (PGresult *r : results)
        PQclear(r);
    results.clear();
}

/* Ends a write with sql in one round trip: its COMMIT (commit) or, outside a transaction, a
 * first statement whose result says nothing; when the reads may go to a standby, the primary's
 * LSN past the write follows (WRITTEN_QUERY, kept by keep_written). */
int32_t write_done(BackendCall &call, PgLink &l, const std::string &sql, bool commit)
{
    std::vector<PGresult *> results;
    int32_t status = pg_link_run_each(call, l, sql, &results);
    if (status == STORE_OK) {
        if (results.empty() || (PQresultStatus(results[0]) != PGRES_COMMAND_OK &&
                                PQresultStatus(results[0]) != PGRES_TUPLES_OK))
            status = pg_link_fail(call, l, results.empty() ? nullptr : results[0]);
        /* a transaction that failed earlier ends with ROLLBACK even when asked to commit */
        else if (commit && strcmp(PQcmdStatus(results[0]), "COMMIT") != 0)
            status = call.fail(STORE_DATABASE, "the server rolled it back");
        else
            keep_written(results);
    }
    clear(results);
    return status;
}

/* ---- Opening -------------------------------------------------------------------------------- */

/* The tables' version, or 0 when there are none; -1 on another failure (the reason in call). */
int schema_version(BackendCall &call, PgLink &l, int32_t *status)
{
    PgResult r;
    *status = pg_link_run(call, l, postgres_schema_version_query(), &r);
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

/* "BEGIN" with the link's bounds for the transaction (see the file's comment). */
std::string begin_text(const PgLink &l)
{
    return "BEGIN; SET LOCAL statement_timeout = " + std::to_string(l.bounds.statement) +
           "; SET LOCAL lock_timeout = " + std::to_string(l.bounds.lock);
}

/* A store of the current version is used as it is; otherwise its tables are made or brought up
 * to date (postgres_schema.h) on the primary in one transaction, by one workstation at a time. */
int32_t bring_up_to_date(BackendCall &call)
{
    int32_t status = STORE_OK;
    int version = schema_version(call, backend().reading, &status);
    if (version < 0)
        return status;
    if (version < POSTGRES_SCHEMA_VERSION) {
        PgLink *l = writer(call);
        if (!l)
            return STORE_UNAVAILABLE;
        status = pg_link_run(call, *l, begin_text(*l));
        for (const std::string &sql : postgres_schema_upgrade(version))
            if (status == STORE_OK)
                status = pg_link_run(call, *l, sql);
        if (status == STORE_OK) /* reads that follow wait for a standby to have the tables */
            status = write_done(call, *l, std::string("COMMIT") + (split() ? WRITTEN_QUERY : ""), true);
        if (status != STORE_OK) {
            if (!pg_link_lost(*l)) {
                BackendCall ignored;
                pg_link_run(ignored, *l, "ROLLBACK");
            }
            call.reason = "creating the store's tables: " + call.reason;
            return status;
        }
        version = schema_version(call, *l, &status);
        if (version < 0)
            return status;
    }
    if (version > POSTGRES_SCHEMA_VERSION)
        return call.fail(STORE_DATABASE, "its tables were made by a newer store (version " +
                                             std::to_string(version) + ")");
    return STORE_OK;
}

/* ---- The operations ------------------------------------------------------------------------ */

/* Between calls a server sends nothing unless it is going away: whatever can be read now is
 * read, and a connection that it closed (stopped, restarted) shows as lost and is dropped. A
 * transaction left over from a broken call is rolled back. */
void look_at(PgLink &l)
{
    for (int i = 0; i < 8 && l.conn && PQstatus(l.conn) == CONNECTION_OK; ++i) {
        struct pollfd readable = {PQsocket(l.conn), POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0 || !PQconsumeInput(l.conn))
            break;
        while (PGnotify *n = PQnotifies(l.conn))
            PQfreemem(n);
    }
    if (!pg_link_lost(l) && PQtransactionStatus(l.conn) != PQTRANS_IDLE) {
        BackendCall ignored;
        pg_link_run(ignored, l, "ROLLBACK");
    }
    if (l.conn && pg_link_lost(l))
        pg_link_drop(l, true);
}

int32_t ready(BackendCall &call)
{
    Backend &b = backend();
    b.transaction = nullptr;
    look_at(b.reading);
    look_at(b.writing);
    if (b.reading.conn)
        return STORE_OK;
    if (connect_link(call, b.reading, reading_accepts()) != STORE_OK)
        return call.fail(STORE_UNAVAILABLE, b.shown + ": " + call.reason);
    return STORE_OK;
}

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
    PgLink *l = reader(call);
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

/* Runs a text that takes the key as its one parameter, on the link of a read (for_read) or of
 * the open write transaction. */
int32_t with_key(BackendCall &call, StoreKind kind, KindSql op, const unsigned char *key, PgResult *r)
{
    PgLink *l = reader(call);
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

/* One query, its rows fetched one at a time (single-row mode), so that a directory of millions
 * is never held in memory whole. It may well take longer than statement_timeout: it runs with
 * that lifted (SET LOCAL, in a read-only transaction of its own outside the caller's), each row
 * waited for within the client's deadline, lock_timeout kept. */
int32_t each(BackendCall &call, StoreKind kind, StoreVisit visit, void *context)
{
    PgLink *l = reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    const bool own = PQtransactionStatus(l->conn) == PQTRANS_IDLE;
    int32_t status = pg_link_run(call, *l, own ? "BEGIN READ ONLY; SET LOCAL statement_timeout = 0"
                                               : "SET LOCAL statement_timeout = 0");
    if (status != STORE_OK)
        return status;
    status = pg_link_send(call, *l, kind_text(kind, SQL_EACH), PgParams());
    if (status != STORE_OK)
        return status;
    if (!PQsetSingleRowMode(l->conn))
        return pg_link_fail(call, *l, nullptr);
    int32_t stop = STORE_OK;
    for (;;) {
        PGresult *got = nullptr;
        status = pg_link_next(call, *l, pg_link_deadline(*l), &got);
        if (status != STORE_OK)
            return status; /* the connection is gone, and its transaction with it */
        if (!got)
            break;
        PgResult r(got);
        if (r.status() == PGRES_SINGLE_TUPLE && stop == STORE_OK) {
            static const unsigned char empty = 0;
            size_t size = 0;
            const unsigned char *bytes = pg_cell(r, 0, 0, &size);
            stop = visit(bytes ? bytes : &empty, bytes ? size : 0, context);
        } else if (r.status() != PGRES_SINGLE_TUPLE && r.status() != PGRES_TUPLES_OK &&
                   stop == STORE_OK) {
            stop = pg_link_fail(call, *l, r.get());
        }
    }
    BackendCall after;
    status = pg_link_run(after, *l,
                         own ? std::string(stop == STORE_OK ? "COMMIT" : "ROLLBACK")
                             : "SET LOCAL statement_timeout = " + std::to_string(l->bounds.statement));
    if (stop == STORE_OK && status != STORE_OK)
        call.reason = after.reason;
    return stop != STORE_OK ? stop : status;
}

/* Runs a write's text (inside the open write transaction) with its parameters. */
int32_t write_text(BackendCall &call, const char *sql, const PgParams &p, PgResult *r)
{
    PgLink *l = backend().transaction;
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

/* A write transaction, on the primary, carries the link's bounds (see the file's comment), in
 * the same round trip as its BEGIN. */
int32_t begin(BackendCall &call, bool nested)
{
    Backend &b = backend();
    if (nested)
        return b.transaction ? pg_link_run(call, *b.transaction, "SAVEPOINT store_write")
                             : call.fail(STORE_UNAVAILABLE, "no transaction is open");
    PgLink *l = writer(call);
    if (!l)
        return STORE_UNAVAILABLE;
    int32_t status = pg_link_run(call, *l, begin_text(*l));
    if (status == STORE_OK)
        b.transaction = l;
    return status;
}

int32_t commit(BackendCall &call, bool nested)
{
    Backend &b = backend();
    PgLink *l = b.transaction;
    if (!l)
        return call.fail(STORE_UNAVAILABLE, "the connection to the database server was lost");
    if (nested)
        return pg_link_run(call, *l, "RELEASE SAVEPOINT store_write");
    int32_t status = write_done(call, *l, std::string("COMMIT") + (split() ? WRITTEN_QUERY : ""), true);
    b.transaction = nullptr;
    return status;
}

void rollback(bool nested)
{
    Backend &b = backend();
    PgLink *l = b.transaction;
    if (!nested)
        b.transaction = nullptr;
    if (!l || pg_link_lost(*l))
        return; /* the server rolled back what the lost connection had begun */
    BackendCall ignored;
    if (nested)
        pg_link_run(ignored, *l, "ROLLBACK TO SAVEPOINT store_write; RELEASE SAVEPOINT store_write");
    else if (PQtransactionStatus(l->conn) != PQTRANS_IDLE)
        pg_link_run(ignored, *l, "ROLLBACK");
}

int32_t setting_get(BackendCall &call, const char *key, std::string *value, bool *found)
{
    PgLink *l = reader(call);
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

/* One statement on the primary. Through a pooler it is a transaction of its own with the
 * bounds of a write (no session carries them there); where reads may go to a standby, the
 * primary's LSN past it follows in the next round trip. */
int32_t setting_put(BackendCall &call, const char *key, const char *value)
{
    Backend &b = backend();
    PgLink *l = b.transaction ? b.transaction : writer(call);
    if (!l)
        return STORE_UNAVAILABLE;
    const bool own = !b.transaction && l->pooled;
    int32_t status = own ? pg_link_run(call, *l, begin_text(*l)) : STORE_OK;
    PgParams p;
    p.bytes(key, strlen(key));
    p.bytes(value, strlen(value));
    PgResult r;
    if (status == STORE_OK)
        status = pg_link_execute(call, *l, sql_setting_put(SQL_POSTGRES), p, &r);
    if (status != STORE_OK || b.transaction || (!own && !split()))
        return status;
    return write_done(call, *l,
                      (own ? std::string("COMMIT") : std::string("SELECT 1")) +
                          (split() ? WRITTEN_QUERY : ""),
                      own);
}

void close_connection()
{
    Backend &b = backend();
    pg_link_drop(b.reading, false);
    pg_link_drop(b.writing, false);
    b = Backend();
}

const StoreRecordOps RECORDS = {seek,     anchor, read,        each,     exists,
                                insert,   update, insert_many, remove,   depart,
                                undepart, begin,  commit,      rollback, list_sql,
                                seek_from_key};
const StoreSettingOps SETTINGS = {setting_get, setting_put};

/* One value that the server of the reading link gives. */
int32_t server_value(BackendCall &call, const char *sql, std::string *value)
{
    PgLink *l = reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgResult r;
    int32_t status = pg_link_run(call, *l, sql, &r);
    if (status != STORE_OK)
        return status;
    if (PQntuples(r.get()) != 1)
        return call.fail(STORE_DATABASE, "the server gave no value");
    *value = PQgetvalue(r.get(), 0, 0);
    return STORE_OK;
}

/* A link as the fact "servers" shows it: "HOST standby|primary", "-" when it has no
 * connection; HOST is the host's place in the string (0 the first), or "*" for libpq's one. */
std::string link_shown(const PgLink &l)
{
    if (!l.conn)
        return "-";
    return (l.host < 0 ? std::string("*") : std::to_string(l.host)) +
           (l.standby ? " standby" : " primary");
}

int32_t fact(BackendCall &call, const char *name, std::string *value, bool *found)
{
    const Backend &b = backend();
    *found = true;
    if (strcmp(name, "prepared statements") == 0)
        return server_value(call, "SELECT count(*) FROM pg_prepared_statements", value);
    if (strcmp(name, "planning") == 0) {
        return server_value(call, "SELECT 'plan_cache_mode=' || "
                                  "current_setting('plan_cache_mode') || ' jit=' || "
                                  "current_setting('jit')", value);
    }
    if (strcmp(name, "durability") == 0) {
        int32_t status = server_value(call, "SHOW synchronous_commit", value);
        *value = "synchronous_commit=" + *value;
        return status;
    }
    if (strcmp(name, "server process") == 0) {
        *value = std::to_string(b.reading.conn ? PQbackendPID(b.reading.conn) : 0);
        return STORE_OK;
    }
    if (strcmp(name, "bounds") == 0) {
        const PgBounds &l = b.reading.bounds;
        *value = "statement_timeout=" + std::to_string(l.statement) +
                 " lock_timeout=" + std::to_string(l.lock) +
                 " deadline=" + std::to_string(l.deadline);
        return STORE_OK;
    }
    if (strcmp(name, "pooler") == 0) {
        *value = b.reading.pooled ? "yes" : "no";
        return STORE_OK;
    }
    if (strcmp(name, "servers") == 0) {
        *value = "read=" + link_shown(b.reading) + " write=" +
                 link_shown(split() && !(b.reading.conn && !b.reading.standby) ? b.writing
                                                                               : b.reading);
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

/* LOOKUPS_PG_POOLER: auto (or unset) to find out whether a pooler is in front, on or off to say. */
bool read_pooler(Pooler *mode, std::string *why)
{
    const char *text = getenv(POOLER_VARIABLE);
    *mode = Pooler::detect;
    if (!text || strcmp(text, "auto") == 0)
        return true;
    if (strcmp(text, "on") == 0 || strcmp(text, "off") == 0) {
        *mode = strcmp(text, "on") == 0 ? Pooler::on : Pooler::off;
        return true;
    }
    *why = std::string(POOLER_VARIABLE) + " must be auto, on or off, not '" +
           std::string(text).substr(0, 40) + "'";
    return false;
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
    Backend &b = backend();
    std::string why;
    bool bad_attrs = false;
    if (!read_bound(&b.bound, &why) || !read_pooler(&b.pooler, &why))
        return call.fail(STORE_BAD_ARGUMENT, why);
    if (!pg_target_read(target, &b.servers, &why, &bad_attrs)) {
        close_connection();
        return call.fail(bad_attrs ? STORE_BAD_ARGUMENT : STORE_NO_MEMORY, why);
    }
    b.target = target;
    b.shown = postgres_redacted(target);
    if (!b.servers.hosts.empty())
        b.spread = static_cast<int>(getpid() % static_cast<pid_t>(b.servers.hosts.size()));
    int32_t status = connect_link(call, b.reading, reading_accepts());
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
