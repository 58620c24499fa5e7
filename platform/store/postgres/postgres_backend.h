/* What the files of the PostgreSQL backend's module share: the process's one backend state (the
 * store it has open) and the calls between its parts:
 *   postgres_open.cpp     opening a store, the options and bounds, how each new connection is
 *                         made and set up, the facts, and the module's one exported symbol
 *   postgres_route.cpp    which connection a call goes to (hosts, standbys, read-your-writes),
 *                         and connecting again after a loss
 *   postgres_records.cpp  the record and settings operations
 *   postgres_admin.cpp    the administrator's operations (counts, walks, emptying)
 * below them postgres_link.h (the round trips of one connection), postgres_hosts.h and
 * postgres_schema.h. Internal to the PostgreSQL backend. */
#ifndef PLATFORM_STORE_POSTGRES_POSTGRES_BACKEND_H
#define PLATFORM_STORE_POSTGRES_POSTGRES_BACKEND_H

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/store/backend.h"
#include "platform/store/postgres/postgres_hosts.h"
#include "platform/store/postgres/postgres_link.h"

/* B, the bound of a call, where LOOKUPS_PG_TIMEOUT does not set it (postgres_open.cpp). */
constexpr int PG_DEFAULT_BOUND_MS = 5000;

enum class PgPooler { detect, on, off }; /* LOOKUPS_PG_POOLER: auto (or unset), on, off */

struct PgBackend {
    std::string target;                 /* the connection string: secret */
    std::string shown;                  /* the string as it may be shown, redacted */
    PgTarget servers;                   /* its options and hosts */
    int bound = PG_DEFAULT_BOUND_MS;    /* B: LOOKUPS_PG_TIMEOUT, or the default */
    PgPooler pooler = PgPooler::detect; /* LOOKUPS_PG_POOLER */
    int spread = 0;                     /* the host this process reads from first */
    PgLink reading, writing;            /* postgres_route.cpp says which call takes which */
    PgLink *transaction = nullptr;      /* the link of the open write transaction, or null */
    std::string written;                /* the primary's LSN after this process's last write that
                                         * the reading link may not have replayed yet; "" when none */
    bool behind = false;                /* the reading link's server did not replay it in time:
                                         * reads ask once each, without waiting */
    bool unconfirmed = false;           /* the last commit was stored without the synchronous
                                         * standby's confirmation: the next wait for it is short */
};

/* The state of the store this process has open: one at a time (opening one closes the last). */
PgBackend &pg_backend();

/* What a new connection learns of its server in its first round trip. */
struct PgServer {
    bool recovery = false;  /* a standby */
    bool read_only = false; /* transaction_read_only */
};

/* A new connection of l to host of the string (-1: the string as it is, libpq's to connect),
 * with the backend's defaults and bounds, its session set up and its server asked what it is
 * (postgres_open.cpp); l.lost, which hears of the host's failures, is the caller's to set.
 * STORE_OK, STORE_NO_MEMORY, STORE_UNAVAILABLE (the server refused or did not answer; the link
 * is dropped), or a status of its first round trip. */
int32_t pg_open_connect(BackendCall &call, PgLink &l, int host, PgServer *server);

/* Several hosts, reads and writes on links of their own (postgres_route.cpp). */
bool pg_route_split();
/* Connects the reading link to a server that the string's target_session_attrs takes. */
int32_t pg_route_connect_reading(BackendCall &call);
/* Before each call outside a transaction: reads what the servers sent, drops a link that broke
 * and connects the reading link again where it has none (STORE_UNAVAILABLE when it cannot). */
int32_t pg_route_ready(BackendCall &call);
/* The link for a read: that of the open write transaction, else the reading link once its
 * server has this process's last write, else the writing link. Null when none can be had (the
 * reason in call). */
PgLink *pg_route_reader(BackendCall &call);
/* The link for writes, connected: the reading link where it is on the primary or where the
 * string names one host, else the writing link, on the primary. Null when none can be had. */
PgLink *pg_route_writer(BackendCall &call);
/* Opens a write transaction on l, with the link's bounds (SET LOCAL), in one round trip. */
int32_t pg_route_begin(BackendCall &call, PgLink &l);
/* Commits the write transaction open on l in one round trip (where the reads may go to a
 * standby, the primary's LSN past it follows, kept for the reads that follow): STORE_OK when
 * stored (call.warning says where the synchronous standby has not confirmed it), else the
 * failure (call.unknown where its outcome is unknown; STORE_DATABASE when the server rolled it
 * back instead). See postgres_route.cpp's opening comment. */
int32_t pg_route_write_done(BackendCall &call, PgLink &l);
/* One write statement outside a transaction, with its parameters, in one round trip: the link's
 * bounds where no session holds them (a pooler) and the statement, committed by the Sync; where
 * the reads may go to a standby, BEGIN before them, COMMIT and (as in pg_route_write_done) the
 * LSN after. r receives the statement's result. What the commit came to as in
 * pg_route_write_done; a statement that failed is rolled back. *end (where not null) says which
 * part failed: the BEGIN or the bounds, the statement, or the commit (also the round trip's own
 * failure, after which the commit's outcome is unknown). */
int32_t pg_route_write_one(BackendCall &call, PgLink &l, const char *sql, const PgParams &p,
                           PgResult *r, BackendWriteEnd *end = nullptr);

/* The operations (postgres_records.cpp). */
extern const StoreRecordOps PG_RECORD_OPS;
extern const StoreSettingOps PG_SETTING_OPS;
/* Runs sql (no parameters) on the reading link (that of the open write transaction, where one is
 * open) and hands each row to row as it comes, one at a time, in a read-only transaction of its
 * own with statement_timeout lifted and lock_timeout set; a non-zero result of row stops the
 * walk and is returned. The walks of every record and of every row (postgres_admin.cpp). */
int32_t pg_records_stream(BackendCall &call, const char *sql,
                          const std::function<int32_t(const PgResult &)> &row);

/* The administrator's operations (postgres_admin.cpp, backend.h): the rows of a kind's table
 * counted and walked as stored, the store emptied inside the write transaction, and every
 * setting walked and removed. */
int32_t pg_admin_count(BackendCall &call, StoreKind kind, long long *count);
int32_t pg_admin_rows(BackendCall &call, StoreKind kind, BackendRowVisit visit, void *context);
int32_t pg_admin_clear(BackendCall &call);
int32_t pg_admin_setting_each(BackendCall &call, StoreSettingVisit visit, void *context);
int32_t pg_admin_setting_clear(BackendCall &call);

#endif
