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
 * failed lately (no answer, a lost connection) is tried after the others, which is how a failover
 * is followed: with the primary gone and a standby promoted, the call under way returns
 * STORE_UNAVAILABLE and the next write finds the new primary; reads go on from the standbys
 * meanwhile.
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
 * STORE_UNAVAILABLE; a write whose COMMIT was under way may have been stored. */
#include <libpq-fe.h>
#include <poll.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/postgres/postgres_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

/* How long a read on a standby waits for it to replay this workstation's last write (at most B)
 * before it reads from the primary instead. */
constexpr int CATCH_UP_MS = 1000;

/* The statement that follows a write's last one in the same round trip, where the reads may go
 * to a standby: the primary's WAL position past it. */
const char *const WRITTEN_QUERY = "; SELECT pg_current_wal_insert_lsn()";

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
    if (host >= 0 && static_cast<size_t>(host) < b.servers.hosts.size())
        b.servers.hosts[static_cast<size_t>(host)].failed = Clock::now();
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
            pg_link_run(call, l,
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

/* The primary's LSN in results[1] after a write's COMMIT (or the statement) in results[0]:
 * kept for the reads that follow. */
void keep_written(const std::vector<PGresult *> &results)
{
    PgBackend &b = pg_backend();
    if (results.size() < 2 || PQresultStatus(results[1]) != PGRES_TUPLES_OK ||
        PQntuples(results[1]) != 1 || PQgetisnull(results[1], 0, 0))
        return;
    const std::string lsn = PQgetvalue(results[1], 0, 0);
    if (!lsn.empty() && lsn.size() < 20 &&
        lsn.find_first_not_of("0123456789ABCDEFabcdef/") == std::string::npos)
        b.written = lsn;
}

void clear(std::vector<PGresult *> &results)
{
    for (PGresult *r : results)
        PQclear(r);
    results.clear();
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

int32_t pg_route_write_done(BackendCall &call, PgLink &l, const std::string &first, bool commit)
{
    std::vector<PGresult *> results;
    int32_t status =
        pg_link_run_each(call, l, first + (pg_route_split() ? WRITTEN_QUERY : ""), &results);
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
