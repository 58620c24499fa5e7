/* One connection of the PostgreSQL backend to one server (or to a pooler in front of one) and
 * its round trips, each within the link's deadline (postgres_open.cpp chooses the bounds):
 *   - a statement is sent without blocking and its answer awaited with poll; past the deadline it
 *     is cancelled (PQcancel, on a thread of its own, so that a server that does not answer that
 *     either holds up nothing) and the connection dropped: STORE_UNAVAILABLE, and the backend
 *     connects again at the next call;
 *   - parameters go bound and binary, results come back binary. Straight to a server each text is
 *     prepared once per connection (a named statement, at first use); through a pooler (pooled)
 *     each goes unnamed with its parameters' types in the same round trip, since a pooler in
 *     transaction mode hands the next transaction another server connection, where a named
 *     statement is missing or already there.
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
    std::unordered_map<std::string, std::string> statements; /* text -> prepared name */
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
 * transaction or a missing privilege; else STORE_DATABASE. */
int32_t pg_link_fail(BackendCall &call, PgLink &l, const PGresult *r);

/* Sends what a PQsend call queued and waits for its next result, null in *out when all have
 * come, within the deadline. */
int32_t pg_link_next(BackendCall &call, PgLink &l, std::chrono::steady_clock::time_point deadline,
                     PGresult **out);
/* When a round trip that starts now must have ended. */
std::chrono::steady_clock::time_point pg_link_deadline(const PgLink &l);
/* Waits for every result of what was just sent (sent: what the PQsend call returned): *r
 * receives the first that failed, else the last. */
int32_t pg_link_receive(BackendCall &call, PgLink &l, int sent, PgResult *r);
/* Runs fixed text without parameters (several statements separated by ';' go in one round
 * trip); r receives the last result. */
int32_t pg_link_run(BackendCall &call, PgLink &l, const std::string &sql, PgResult *r);
int32_t pg_link_run(BackendCall &call, PgLink &l, const std::string &sql);
/* Runs fixed text of several statements in one round trip; results receives each statement's
 * result in order, failed or not (the caller's to read and clear). STORE_OK when every result
 * came, whatever they say. */
int32_t pg_link_run_each(BackendCall &call, PgLink &l, const std::string &sql,
                         std::vector<PGresult *> *results);
/* Sends a text with its parameters (prepared on this connection at first use, or unnamed
 * through a pooler), results in binary, without waiting for them: STORE_OK when sent. */
int32_t pg_link_send(BackendCall &call, PgLink &l, const char *sql, const PgParams &p);
/* Executes a text with its parameters; r receives the result. */
int32_t pg_link_execute(BackendCall &call, PgLink &l, const char *sql, const PgParams &p,
                        PgResult *r);

/* A cell's bytes (null for NULL), its size in *size. */
const unsigned char *pg_cell(const PgResult &r, int row, int column, size_t *size);

#endif
