/* One connection of the PostgreSQL backend to one server (or to a pooler in front of one) and
 * its round trips, each within the link's deadline (postgres_open.cpp chooses the bounds):
 *   - a statement is sent without blocking and its answer awaited with poll; past the deadline
 *     it is cancelled, and the round trip waits (at most CANCEL_MS in all) until the cancel
 *     request is delivered and the server has answered it, so that no statement is left behind
 *     on the server when the connection goes (a statement queued on a lock, a COMMIT waiting
 *     for a synchronous standby); the connection is then dropped: STORE_UNAVAILABLE, and the
 *     backend connects again at the next call. A server that answers neither (frozen) is given
 *     up on once CANCEL_MS has passed; the cancel request goes on on a thread of its own, so that
 *     a server that does not take it holds up nothing;
 *   - a round trip that carries a COMMIT tells its outcome as the server gave it: a
 *     COMMIT that the cancel answered with success was committed (the cancel ended only its
 *     wait for a synchronous standby, which the server says with a WARNING: PgTrip::warned),
 *     one that it answered with an error was not; one whose connection was lost, or that the
 *     server did not answer, is of unknown outcome (PgTrip::sent says whether any of it left);
 *   - parameters go bound and binary, results come back binary. Straight to a server each text is
 *     prepared once per connection (a named statement, at first use, in the round trip of its
 *     first execution, unless that round trip commits); through a pooler (pooled)
 *     each goes unnamed with its parameters' types in the same round trip, since a pooler in
 *     transaction mode hands the next transaction another server connection, where a named
 *     statement is missing or already there;
 *   - through a pooler no session keeps the bounds, so a statement outside a transaction carries
 *     them itself: set_config(..., true), which is SET LOCAL, in the same round trip and the same
 *     transaction (pg_link_execute, pg_link_query); several statements go as one round trip in
 *     libpq's pipeline mode (pg_link_pipeline), so that no transaction stays open on the server
 *     between a client's round trips.
 * Internal to the PostgreSQL backend. */
#ifndef PLATFORM_STORE_POSTGRES_POSTGRES_LINK_H
#define PLATFORM_STORE_POSTGRES_POSTGRES_LINK_H

#include <libpq-fe.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/backend.h"

/* The bounds of a link's calls, in milliseconds. */
struct PgBounds {
    int statement = 0; /* statement_timeout as set (0: none) */
    int lock = 0;      /* lock_timeout as set (0: none) */
    int deadline = 0;  /* of one round trip, on the client */
};

struct PgLink {
    PGconn *conn = nullptr; /* null while there is none */
    int host = -1;          /* the string's host it reaches (postgres_hosts.h), -1: libpq chose */
    bool standby = false;   /* the server was a standby (in recovery) when connected */
    bool pooled = false;    /* a pooler is in front: no named statements, no session state */
    PgBounds bounds;
    bool told_direct = false; /* LOOKUPS_PG_POOLER=off said that no pooler is in front */
    std::unordered_map<std::string, std::string> statements; /* text -> prepared name */
    int named = 0; /* names given to statements on this connection so far (s0, s1, ...) */
    /* The store's tables' version as the connection's first round trip read it (0: none), for
     * the open; -1: not read. schema_there: the table of the version was there (a store of an
     * earlier version, where it says 0). */
    int schema_version = -1;
    bool schema_there = false;
    /* Called with host when the link is dropped because its server failed it (lost, or past
     * the deadline); null: nobody is told. */
    void (*lost)(int host) = nullptr;
};

/* Owns a result. */
class PgResult {
public:
    explicit PgResult(PGresult *r = nullptr) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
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

/* Parameters of one execution, all binary: bytea, and the list texts' limit (int8) first. */
struct PgParams {
    std::vector<const char *> values;
    std::vector<int> lengths;
    unsigned char limit[8];
    bool limit_first = false;

    void bytes(const void *p, size_t size);
    void int8(uint64_t n); /* the limit: the first parameter */
};

/* "5 s", "1.5 s". */
std::string pg_seconds(int ms);
/* libpq's text without its trailing blanks and newlines. */
std::string pg_trimmed(const char *text);

/* No connection, or one that libpq found broken. */
bool pg_link_lost(const PgLink &l);
/* Drops the connection (failed: because the server failed it, which lost is told). */
void pg_link_drop(PgLink &l, bool failed);
/* Maps a failed result (or a failure without one) to a status, its reason (and SQLSTATE, if any)
 * in call: STORE_UNAVAILABLE for a lost connection (lost is told), lock_timeout or
 * statement_timeout; STORE_EXISTS for unique_violation; STORE_READ_ONLY for a read-only
 * transaction or a missing privilege (a role that may only read the store's tables: the reason
 * names the role); else STORE_DATABASE. */
int32_t pg_link_fail(BackendCall &call, PgLink &l, const PGresult *r);

/* How long a round trip past its deadline waits for its cancel to be delivered and answered. */
constexpr int CANCEL_MS = 1000;

/* One round trip: when its answer must have come, and what became of it. */
struct PgTrip {
    std::chrono::steady_clock::time_point deadline; /* of the answer; moved on by a cancel */
    bool sent = false;      /* something of it was handed to libpq to send */
    bool cancelled = false; /* the deadline passed and the server took the cancel request */
    bool warned = false;    /* the server warned (SQLSTATE 01000) during it: at a COMMIT, that
                               * it committed without the synchronous standby's confirmation */
    std::string warning;    /* that warning's text, as the server gave it */
};

/* A round trip that starts now, within the link's deadline. */
PgTrip pg_link_trip(const PgLink &l);
/* Sets a new connection up to hear the server's warnings during the round trips (PgTrip). */
void pg_link_listen(PGconn *conn);

/* A round trip whose cancel the server answered (PgTrip::cancelled): the statement ended there,
 * and the connection is dropped all the same (the next call connects again), so that a cancel
 * that came late can touch nothing that follows. STORE_UNAVAILABLE, saying so. */
int32_t pg_link_cancelled(BackendCall &call, PgLink &l);
/* Sends what a PQsend call queued and waits for its next result, null in *out when all have
 * come, within the trip's deadline (past it the statement is cancelled: see above). */
int32_t pg_link_next(BackendCall &call, PgLink &l, PgTrip *trip, PGresult **out);
/* Waits for every result of what was just sent (sent: what the PQsend call returned): *r
 * receives the first that failed, else the last. */
int32_t pg_link_receive(BackendCall &call, PgLink &l, int sent, PgResult *r);
/* Runs fixed text without parameters (several statements separated by ';' go in one round
 * trip); r receives the last result. */
int32_t pg_link_run(BackendCall &call, PgLink &l, const std::string &sql, PgResult *r);
int32_t pg_link_run(BackendCall &call, PgLink &l, const std::string &sql);
/* A read of fixed text: as pg_link_run, with the link's bounds set before it in the same round
 * trip where no session keeps them (through a pooler, outside a transaction). */
int32_t pg_link_query(BackendCall &call, PgLink &l, const std::string &sql, PgResult *r);
/* Sends a text with its parameters (prepared on this connection at first use, or unnamed
 * through a pooler), results in binary, without waiting for them: STORE_OK when sent. */
int32_t pg_link_send(BackendCall &call, PgLink &l, const char *sql, const PgParams &p);
/* Executes a text with its parameters in one round trip; r receives the result. Through a
 * pooler outside a transaction the link's bounds go before it in the same round trip; straight
 * to a server a text that this connection has not prepared yet is prepared in that round trip
 * too (pg_link_pipeline). */
int32_t pg_link_execute(BackendCall &call, PgLink &l, const char *sql, const PgParams &p,
                        PgResult *r);

/* The statement that sets these bounds (ms) for the rest of the transaction (SET LOCAL); a
 * link's own. */
std::string pg_bounds_sql(int statement, int lock);
std::string pg_link_bounds_sql(const PgLink &l);

/* One statement of a pipeline: fixed text (params null) or a text with its parameters; sync: a
 * Sync follows it, so that it and the steps before it since the last Sync are a transaction of
 * their own (implicit, where no BEGIN opened one), which a failure of a later step leaves as it
 * ended, and whose failure does not skip the steps after it. */
struct PgStep {
    const char *sql;
    const PgParams *params;
    bool sync = false;
};

/* Results of a pipeline, one per step (null where the server skipped the step after an
 * earlier one failed), cleared with it. */
class PgResults {
public:
    PgResults() = default;
    ~PgResults();
    PgResults(const PgResults &) = delete;
    PgResults &operator=(const PgResults &) = delete;
    std::vector<PGresult *> at;
};

/* Sends the steps in one round trip (libpq's pipeline mode: a Sync after the last, and after
 * each step that asks for one) and waits for every result within the trip's deadline. Straight
 * to a server a text with parameters that this connection has not prepared yet is prepared in
 * the same round trip, just before its step (the Prepare's failure is the step's result); in a
 * pipeline that commits, in a round trip of its own before it, so that a server that stopped
 * answering has been sent nothing it could commit after the client gave up. commit_step (or -1) is the step that commits, or steps.size() where the last Sync commits the
 * steps' implicit transaction: once the steps before it have answered, the wait for it is at
 * most commit_wait_ms (where not 0). STORE_OK when every result came, whatever they say; else the
 * round trip's failure, the connection dropped. */
int32_t pg_link_pipeline(BackendCall &call, PgLink &l, const std::vector<PgStep> &steps,
                         int commit_step, int commit_wait_ms, PgTrip *trip, PgResults *results);

/* A cell's bytes (null for NULL), its size in *size. */
const unsigned char *pg_cell(const PgResult &r, int row, int column, size_t *size);

#endif
