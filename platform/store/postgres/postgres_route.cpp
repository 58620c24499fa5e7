/* Which connection each call of the PostgreSQL backend goes to, and connecting again after a loss
 * (see postgres_backend.h).
 *
 * The backend keeps two links (postgres_link.h):
 *   reading  for every call outside a write: pages, reads, settings read;
 *   writing  for the write transactions and settings stored; opened at the first write, and only
 *            where the string names several hosts and the reading link is not on the primary:
 *            everywhere else the reading link writes too.
 * A string with one host (or none) is libpq's to connect, as it is. A string that names several
 * (postgres_hosts.h) is tried here host by host, each within the connect bound and each server
 * asked what it is (pg_open_connect): the reading link takes the hosts in an order of the
 * process's own (its process id picks the first), so that the workstations' reads spread over
 * the servers, and its target_session_attrs may narrow that to standbys or to the primary; the
 * writing link needs the primary, and tries the host last seen as the primary first. A host that
 * failed (no answer, a lost connection) is remembered for the process's life, across opening
 * the store again, and tried after the others until it answers again, so that a host that
 * never answers costs one process one connect_timeout, not one per connection it makes; that is
 * also how a failover is followed: with the primary gone and a standby promoted, the call under
 * way returns STORE_UNAVAILABLE and the next write finds the new primary; reads go on from the
 * standbys meanwhile.
 *
 * Read-your-writes: after each write, the backend keeps the position (LSN) of the primary's
 * write-ahead log past its commit (asked in the same round trip as the COMMIT). The next read on a
 * standby first waits until the standby has replayed that far (pg_last_wal_replay_lsn), for at most
 * CATCH_UP_MS; past that it reads from the primary. So a workstation always reads back what it
 * wrote, its remembered entries included, and other workstations see it once their standby has it.
 *
 * A lost server: before each call outside a transaction the backend reads what the servers sent
 * since the last one; a link that broke (the server stopped or restarted, the last call lost it
 * or gave up on it) is replaced by a new one. While no connection can be had every call returns
 * STORE_UNAVAILABLE within the connect bound. A call that loses the connection midway returns
 * STORE_UNAVAILABLE.
 *
 * Commits (pg_route_write_done, pg_route_write_one) tell what the server did:
 *   - the COMMIT answered within the deadline: stored (and confirmed by a synchronous standby
 *     where the server has one), or refused and rolled back, as the server said;
 *   - past the deadline the COMMIT is cancelled (postgres_link.h). Where the server answers that
 *     with success and its warning (SQLSTATE 01000, "canceling wait for synchronous
 *     replication"), the write is stored on the primary but its synchronous standby has not
 *     confirmed it: STORE_OK, with BackendCall::warning. The backend then remembers that the
 *     standby is not confirming, and the commits that follow wait for it at most CONFIRM_MS,
 *     until one is confirmed again: one user action (a save and its remembered entry) waits about
 *     one bound, not one per commit. A COMMIT that the cancel ends with an error is not stored;
 *   - the connection lost while the COMMIT was under way, or the server answering neither it nor
 *     the cancel: the outcome is unknown (STORE_UNAVAILABLE with BackendCall::unknown, the reason
 *     saying so in those words). */
#include <libpq-fe.h>
#include <poll.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/postgres/postgres_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

/* How long a read on a standby waits for it to replay this workstation's last write (at most B)
 * before it reads from the primary instead. */
constexpr int CATCH_UP_MS = 1000;

/* How long a COMMIT waits for a synchronous standby that did not confirm the last one, before
 * it is cancelled (at most B). */
constexpr int CONFIRM_MS = 1000;

/* The statement that follows a write's COMMIT in the same round trip, where the reads may go to
 * a standby: the primary's WAL position past it. */
const char *const WRITTEN_QUERY = "SELECT pg_current_wal_insert_lsn()";

/* A host as the process remembers it: the parts of the string that name it. */
std::string host_identity(const PgHost &h) { return h.host + '\n' + h.hostaddr + '\n' + h.port; }

/* The hosts that failed in this process and have not answered since, with when they failed:
 * kept for the process's life, whatever store it opens. */
std::vector<std::pair<std::string, Clock::time_point>> &failed_hosts()
{
    static std::vector<std::pair<std::string, Clock::time_point>> hosts;
    return hosts;
}

/* Remembers (when, or forgets: epoch) that a host failed. */
void remember_host(const PgHost &h, Clock::time_point when)
{
    auto &hosts = failed_hosts();
    const std::string id = host_identity(h);
    auto found = std::find_if(
        hosts.begin(), hosts.end(),
        [&](const std::pair<std::string, Clock::time_point> &one) { return one.first == id; });
    if (when == Clock::time_point()) {
        if (found != hosts.end())
            hosts.erase(found);
    } else if (found != hosts.end()) {
        found->second = when;
    } else {
        hosts.emplace_back(id, when);
    }
}

/* The string's hosts as this process last found them. */
void recall_hosts(PgTarget &servers)
{
    for (PgHost &h : servers.hosts) {
        h.failed = Clock::time_point();
        for (const auto &one : failed_hosts())
            if (one.first == host_identity(h))
                h.failed = one.second;
    }
}

/* What the servers of a link may be, for it to be taken. */
enum class Accept {
    any,            /* whatever answers */
    prefer_standby, /* a standby, else a primary */
    standby,        /* a server in recovery */
    read_only,      /* a server that refuses writes */
    primary,        /* a server that takes writes */
};

void host_lost(int host)
{
    PgBackend &b = pg_backend();
    if (host < 0 || static_cast<size_t>(host) >= b.servers.hosts.size())
        return;
    PgHost &h = b.servers.hosts[static_cast<size_t>(host)];
    h.failed = Clock::now();
    try {
        remember_host(h, h.failed);
    } catch (const std::bad_alloc &) { /* remembered for this store only */
    }
}

/* A host as a message names it: "host:port" (a host is no secret). */
std::string host_shown(int host)
{
    const PgHost &h = pg_backend().servers.hosts[static_cast<size_t>(host)];
    std::string name = !h.host.empty() ? h.host : !h.hostaddr.empty() ? h.hostaddr : "(default)";
    return name + (h.port.empty() ? "" : ":" + h.port);
}

bool accepts(Accept accept, const PgServer &s)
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
    PgBackend &b = pg_backend();
    PgServer server;
    l.lost = host_lost;
    if (b.servers.hosts.empty())
        return pg_open_connect(call, l, -1, &server);
    PgLink spare; /* a primary that prefer_standby falls back on */
    std::string reasons;
    recall_hosts(b.servers);
    const std::vector<int> order = pg_host_order(b.servers, accept == Accept::primary, b.spread);
    for (int host : order) {
        BackendCall one;
        int32_t status = pg_open_connect(one, l, host, &server);
        if (status == STORE_NO_MEMORY) {
            pg_link_drop(spare, false);
            return call.fail(status, one.reason);
        }
        if (status == STORE_OK) {
            b.servers.hosts[static_cast<size_t>(host)].role =
                server.recovery ? PgRole::standby : PgRole::primary;
            b.servers.hosts[static_cast<size_t>(host)].failed = Clock::time_point();
            remember_host(b.servers.hosts[static_cast<size_t>(host)], Clock::time_point());
            if (accepts(accept, server)) {
                pg_link_drop(spare, false);
                return STORE_OK;
            }
            one.reason = server.recovery ? "a standby" : "takes no writes";
            if (accept == Accept::prefer_standby && !spare.conn) {
                spare = l; /* the connection moves to spare */
                l.conn = nullptr;
                l.statements.clear();
                l.named = 0;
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
    return call.fail(STORE_UNAVAILABLE, std::string("no server of the connection string ") +
                                            wanted + " (" + reasons + ")");
}

Accept reading_accepts()
{
    switch (pg_backend().servers.reads) {
    case PgReads::any: return Accept::any;
    case PgReads::prefer_standby: return Accept::prefer_standby;
    case PgReads::standby: return Accept::standby;
    case PgReads::read_only: return Accept::read_only;
    case PgReads::primary: return Accept::primary;
    }
    return Accept::any;
}

/* Whether the server of the reading link has replayed this process's last write: waits for it
 * at most CATCH_UP_MS (and B), or, once it fell behind, not at all. */
int32_t caught_up(BackendCall &call, PgLink &l, bool *yes)
{
    PgBackend &b = pg_backend();
    *yes = false;
    const Clock::time_point until =
        Clock::now() + std::chrono::milliseconds(b.behind ? 0 : std::min(CATCH_UP_MS, b.bound));
    std::chrono::milliseconds pause(1);
    for (;;) {
        PgResult r;
        int32_t status =
            pg_link_query(call, l,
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

/* The primary's LSN in r (null: none came), after a write's COMMIT: kept for the reads that
 * follow. Where it did not come (a cancel that came late ended that statement), the reads stay
 * on the primary until the next write's LSN. */
void keep_written(const PGresult *r)
{
    PgBackend &b = pg_backend();
    const std::string lsn =
        r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0)
            ? PQgetvalue(r, 0, 0)
            : "";
    if (!lsn.empty() && lsn.size() < 20 &&
        lsn.find_first_not_of("0123456789ABCDEFabcdef/") == std::string::npos) {
        b.written = lsn;
        return;
    }
    b.written = "FFFFFFFF/FFFFFFFF"; /* no standby is there yet */
    b.behind = true;
}

/* What a round trip that carried a COMMIT (at commit_step of results; past the last step where
 * the Sync commits the steps' implicit transaction) came to, as postgres_route.cpp's opening
 * comment says; status is the round trip's. */
int32_t committed(BackendCall &call, PgLink &l, int32_t status, const PgTrip &trip,
                  const PgResults &results, size_t commit_step, size_t *failed = nullptr)
{
    if (failed)
        *failed = commit_step; /* the commit, or the round trip that carried it */
    PgBackend &b = pg_backend();
    if (status != STORE_OK) {
        if (trip.sent) {
            call.unknown = true;
            call.reason = "the outcome is unknown: " + call.reason +
                          ", while the COMMIT was under way; the write may or may not have been "
                          "stored";
        }
        return status;
    }
    for (size_t i = 0; i < commit_step; ++i) /* a statement before it failed: nothing stored */
        if (PQresultStatus(results.at[i]) != PGRES_COMMAND_OK &&
            PQresultStatus(results.at[i]) != PGRES_TUPLES_OK) {
            if (failed)
                *failed = i;
            return pg_link_fail(call, l, results.at[i]);
        }
    /* past the last step: the Sync committed the steps' implicit transaction */
    const PGresult *commit = commit_step < results.at.size() ? results.at[commit_step] : nullptr;
    if (commit && PQresultStatus(commit) != PGRES_COMMAND_OK) {
        if (!trip.cancelled)
            return pg_link_fail(call, l, commit);
        const int deadline = l.bounds.deadline;
        pg_link_drop(l, false);
        return call.fail(STORE_UNAVAILABLE,
                         "the database server did not commit within " + pg_seconds(deadline) +
                             ": the COMMIT was cancelled and the write rolled back (nothing of "
                             "it was stored)");
    }
    /* a transaction that failed earlier ends with ROLLBACK even when asked to commit */
    if (commit && strcmp(PQcmdStatus(const_cast<PGresult *>(commit)), "COMMIT") != 0)
        return call.fail(STORE_DATABASE, "the server rolled it back");
    if (pg_route_split())
        keep_written(commit_step + 1 < results.at.size() ? results.at[commit_step + 1] : nullptr);
    b.unconfirmed = trip.warned;
    if (trip.warned)
        call.warning = "stored on the primary, but its synchronous standby has not confirmed it "
                       "yet (the server: " +
                       trip.warning + ")";
    return STORE_OK;
}

/* After a round trip that the store cancelled, whatever it came to, the connection goes (as
 * postgres_link.h says), so that a cancel that reached the server late touches nothing that
 * follows; the next call connects again. What the transaction had begun ends with it. */
void cancelled_drop(PgLink &l, const PgTrip &trip)
{
    if (trip.cancelled && l.conn)
        pg_link_drop(l, false);
}

/* How long a COMMIT waits for the standby: at most CONFIRM_MS while it is not confirming, else
 * the deadline (0). */
int commit_wait()
{
    const PgBackend &b = pg_backend();
    return b.unconfirmed ? std::min(CONFIRM_MS, b.bound) : 0;
}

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

} // namespace

bool pg_route_split()
{
    const PgBackend &b = pg_backend();
    return !b.servers.hosts.empty() && b.servers.reads != PgReads::primary;
}

int32_t pg_route_connect_reading(BackendCall &call)
{
    return connect_link(call, pg_backend().reading, reading_accepts());
}

int32_t pg_route_ready(BackendCall &call)
{
    PgBackend &b = pg_backend();
    b.transaction = nullptr;
    look_at(b.reading);
    look_at(b.writing);
    if (b.reading.conn)
        return STORE_OK;
    if (pg_route_connect_reading(call) != STORE_OK)
        return call.fail(STORE_UNAVAILABLE, b.shown + ": " + call.reason);
    return STORE_OK;
}

PgLink *pg_route_writer(BackendCall &call)
{
    PgBackend &b = pg_backend();
    if (!pg_route_split() || (b.reading.conn && !b.reading.standby && !pg_link_lost(b.reading))) {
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

PgLink *pg_route_reader(BackendCall &call)
{
    PgBackend &b = pg_backend();
    if (b.transaction)
        return b.transaction;
    if (!b.reading.conn) {
        if (pg_route_connect_reading(call) != STORE_OK) {
            call.reason = b.shown + ": " + call.reason;
            return nullptr;
        }
    }
    if (b.written.empty() || !b.reading.standby)
        return &b.reading;
    bool yes = false;
    if (caught_up(call, b.reading, &yes) != STORE_OK)
        return nullptr;
    return yes ? &b.reading : pg_route_writer(call);
}

int32_t pg_route_begin(BackendCall &call, PgLink &l)
{
    return pg_link_run(
        call, l,
        "BEGIN; SET LOCAL statement_timeout = " + std::to_string(l.bounds.statement) +
            "; SET LOCAL lock_timeout = " + std::to_string(l.bounds.lock));
}

int32_t pg_route_write_done(BackendCall &call, PgLink &l)
{
    std::vector<PgStep> steps = {{"COMMIT", nullptr}};
    if (pg_route_split())
        steps.push_back({WRITTEN_QUERY, nullptr});
    PgTrip trip = pg_link_trip(l);
    PgResults results;
    int32_t status = pg_link_pipeline(call, l, steps, 0, commit_wait(), &trip, &results);
    status = committed(call, l, status, trip, results, 0);
    cancelled_drop(l, trip);
    return status;
}

int32_t pg_route_write_one(BackendCall &call, PgLink &l, const char *sql, const PgParams &p,
                           PgResult *r, BackendWriteEnd *end)
{
    /* Where the reads may go to a standby, the LSN past the COMMIT follows it: BEGIN ... COMMIT,
     * LSN. Elsewhere the steps are the implicit transaction that the Sync commits, which the
     * server rolls back by itself when one fails. */
    const bool lsn = pg_route_split();
    const std::string bounds = pg_link_bounds_sql(l);
    std::vector<PgStep> steps;
    if (lsn)
        steps.push_back({"BEGIN", nullptr});
    if (l.pooled) /* no session holds them there */
        steps.push_back({bounds.c_str(), nullptr});
    steps.push_back({sql, &p});
    const size_t write = steps.size() - 1, commit = steps.size();
    if (lsn) {
        steps.push_back({"COMMIT", nullptr});
        steps.push_back({WRITTEN_QUERY, nullptr});
    }
    PgTrip trip = pg_link_trip(l);
    PgResults results;
    int32_t status =
        pg_link_pipeline(call, l, steps, static_cast<int>(commit), commit_wait(), &trip, &results);
    size_t failed = commit;
    status = committed(call, l, status, trip, results, commit, &failed);
    if (end) /* nothing sent: the statement could not be prepared, or the connection was lost */
        *end = failed < write                  ? BackendWriteEnd::begin
               : failed == write || !trip.sent ? BackendWriteEnd::record
                                               : BackendWriteEnd::commit;
    if (status == STORE_OK) {
        r->reset(results.at[write]);
        results.at[write] = nullptr;
    } else if (l.conn && !trip.cancelled && !pg_link_lost(l) &&
               PQtransactionStatus(l.conn) != PQTRANS_IDLE) {
        BackendCall ignored; /* a statement failed: the transaction is open, and ends here */
        pg_link_run(ignored, l, "ROLLBACK");
    }
    cancelled_drop(l, trip);
    return status;
}
