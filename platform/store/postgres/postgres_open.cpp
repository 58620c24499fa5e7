/* Opening a store of the PostgreSQL backend, its options and bounds, how each new connection is
 * made and set up, and the facts it tells (store_engine_fact); with the module's one exported
 * symbol (module.h). See postgres_backend.h for the other parts.
 *
 * Bounds: no call waits for the server without bound. The bound B is LOOKUPS_PG_TIMEOUT
 * (seconds, 0.1 to 3600, decimals allowed), else 5 seconds, like SQLite's busy wait.
 *   - The server's own: lock_timeout B and statement_timeout B + 0.5 s (so that a wait for
 *     another session's lock ends as that). Straight to a server they are set for the session at
 *     connect where nobody else set them (their source is still the server's built-in default: a
 *     value from the string's options, PGOPTIONS, ALTER ROLE / DATABASE or the server's
 *     configuration is kept); through a pooler no session setting is made, since it would stay
 *     with the server connection that other clients get next. Every write transaction sets the
 *     values again with SET LOCAL (pg_route_begin), so that a write keeps its bounds in both
 *     cases; through a pooler a statement outside a transaction (a read, a setting stored)
 *     carries them in its own round trip (set_config(..., true), postgres_link.h). A statement
 *     past them ends with query_canceled or lock_not_available: STORE_UNAVAILABLE, the
 *     connection kept. store_record_each, a walk of a whole directory, lifts statement_timeout
 *     for its one query (SET LOCAL in a transaction of its own); its rows are bounded one by one
 *     below.
 *   - The client's: every round trip is waited for for at most the deadline, half a second past
 *     the longest of B and the two timeouts as set (6 s for the defaults); past it the query is
 *     cancelled, the cancel's answer awaited for at most a second, and the connection dropped
 *     (postgres_link.h): STORE_UNAVAILABLE, and the next call connects again. A frozen server, a
 *     lost network, a wait that the server's timeouts do not cover (a pooler waiting for a
 *     server that is gone) all end there; a COMMIT waiting for a synchronous standby ends there
 *     as committed, without the standby's confirmation (postgres_route.cpp).
 *   - Connecting: connect_timeout is the string's, else PGCONNECT_TIMEOUT's, else B (at least 2
 *     seconds, libpq's least), for each host; TCP keepalives (10 s idle, 5 s apart, 3 probes)
 *     and tcp_user_timeout (B + 0.5 s) are set where the string does not set them.
 *
 * A pooler in front (PgBouncer in transaction mode) hands each transaction the server connection
 * that is free, so nothing may rely on a session surviving between transactions. The backend
 * knows a pooler is in front when the server process that answers is not the one that libpq was
 * told at connect (PgBouncer makes up its own process id and cancel key); LOOKUPS_PG_POOLER=on
 * or off says so instead. Through a pooler no session setting is made, the only advisory lock is
 * a transaction's (pg_advisory_xact_lock), and the statements are unnamed (postgres_link.h).
 *
 * The connection string is kept, and shown only redacted. Error texts come from the server's
 * message fields, which hold no password; a string that libpq cannot read is refused
 * (STORE_BAD_ARGUMENT) with libpq's reason stripped of the string's parts (target.h). */
#include <errno.h>
#include <libpq-fe.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/store/module.h"
#include "platform/store/postgres/postgres_backend.h"
#include "platform/store/postgres/postgres_schema.h"
#include "platform/store/target.h"

namespace {

constexpr const char *BOUND_VARIABLE = "LOOKUPS_PG_TIMEOUT";
constexpr const char *POOLER_VARIABLE = "LOOKUPS_PG_POOLER";
constexpr int LEAST_BOUND_MS = 100, MOST_BOUND_MS = 3600 * 1000;
/* The steps between the bounds: statement_timeout is this much longer than lock_timeout, so
 * that a wait for another session's lock is told as that, and the client waits this much longer
 * than the server's own bounds, so that the server's answer (which keeps the connection) comes
 * first where it can. */
constexpr int STEP_MS = 500;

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
 * that takes 50 us at 10M doctors.
 * The same round trip reads the store's tables' version (l.schema_version), in a transaction of
 * its own after the session's (a Sync between them), with B as its bounds: a database without
 * the tables fails only that one. The settings come from one scan of pg_settings, which builds
 * every setting of the server and is the dearest part of a new connection's first query. */
int32_t session(BackendCall &call, PgLink &l, PgServer *server)
{
    const PgBackend &b = pg_backend();
    const int lock = b.bound, statement = b.bound + STEP_MS;
    /* true where no pooler is in front */
    std::string direct = "pg_backend_pid() = " + std::to_string(PQbackendPID(l.conn));
    if (b.pooler != PgPooler::detect)
        direct = b.pooler == PgPooler::off ? "true" : "false";
    /* the setting (by its column prefix in s) set for the session, where it is the server's own
     * and nobody set it */
    auto set_unset = [&](const char *column, const char *name, const std::string &value) {
        return "CASE WHEN " + direct + " AND s." + column + "_default THEN set_config('" + name +
               "', '" + value + "', false) END";
    };
    auto of = [](const char *column, const char *name) {
        return std::string("max(setting) FILTER (WHERE name = '") + name + "') AS " + column +
               "_setting, bool_or(source = 'default') FILTER (WHERE name = '" + name + "') AS " +
               column + "_default";
    };
    const std::string sql =
        "SELECT " + direct + ", pg_is_in_recovery(), current_setting('transaction_read_only'), " +
        "s.statement_setting, s.lock_setting, " +
        set_unset("statement", "statement_timeout", std::to_string(statement)) + ", " +
        set_unset("lock", "lock_timeout", std::to_string(lock)) +
        ", s.statement_default, s.lock_default, " +
        set_unset("plan", "plan_cache_mode", "force_generic_plan") + ", " +
        set_unset("jit", "jit", "off") + " FROM (SELECT " + of("statement", "statement_timeout") +
        ", " + of("lock", "lock_timeout") + ", " + of("plan", "plan_cache_mode") + ", " +
        of("jit", "jit") +
        " FROM pg_settings WHERE name IN ('statement_timeout', 'lock_timeout', "
        "'plan_cache_mode', 'jit')) s";
    const std::string bounds = pg_bounds_sql(statement, lock);
    std::vector<PgStep> steps = {{sql.c_str(), nullptr, true},
                                 {bounds.c_str(), nullptr},
                                 {postgres_schema_version_query(), nullptr}};
    PgTrip trip = pg_link_trip(l);
    PgResults results;
    int32_t status = pg_link_pipeline(call, l, steps, -1, 0, &trip, &results);
    if (status != STORE_OK)
        return status;
    if (trip.cancelled)
        return pg_link_cancelled(call, l);
    PgResult r(results.at[0]);
    results.at[0] = nullptr;
    if (!r.ok())
        return pg_link_fail(call, l, r.get());
    if (PQntuples(r.get()) != 1 || PQgetisnull(r.get(), 0, 7) || PQgetisnull(r.get(), 0, 8))
        return call.fail(STORE_DATABASE, "the server gave no settings");
    auto yes = [&](int column) { return strcmp(PQgetvalue(r.get(), 0, column), "t") == 0; };
    l.pooled = !yes(0);
    l.told_direct = b.pooler == PgPooler::off;
    server->recovery = yes(1);
    server->read_only = strcmp(PQgetvalue(r.get(), 0, 2), "on") == 0;
    l.bounds.statement = yes(7) ? statement : atoi(PQgetvalue(r.get(), 0, 3));
    l.bounds.lock = yes(8) ? lock : atoi(PQgetvalue(r.get(), 0, 4));
    l.bounds.deadline = std::max({b.bound, l.bounds.statement, l.bounds.lock}) + STEP_MS;
    /* the version: a number, null for an empty store_schema (version 0 as no tables are), or
     * undefined_table; any other answer is asked again by the open, which says what it was */
    const PGresult *v = results.at[2];
    const char *state = v ? PQresultErrorField(v, PG_DIAG_SQLSTATE) : nullptr;
    l.schema_version = -1;
    l.schema_there = false;
    if (PQresultStatus(v) == PGRES_TUPLES_OK && PQntuples(v) == 1) {
        l.schema_version = PQgetisnull(v, 0, 0) ? 0 : atoi(PQgetvalue(v, 0, 0));
        l.schema_there = true;
    } else if (state && strcmp(state, "42P01") == 0) {
        l.schema_version = 0;
    }
    return STORE_OK;
}

/* insufficient_privilege: the role may not do what the statement asks. */
constexpr const char *INSUFFICIENT_PRIVILEGE = "42501";

/* The role of a link's connection, for messages (a user name is no secret). */
std::string role_of(const PgLink &l)
{
    const char *user = l.conn ? PQuser(l.conn) : nullptr;
    return user && *user ? user : "of this connection";
}

/* The server's own words for a failed result ("permission denied for schema lookups"). */
std::string server_words(const PgResult &r)
{
    const char *primary = r.get() ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return primary ? primary : "refused";
}

bool refused_for_privilege(const PgResult &r)
{
    const char *state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state && strcmp(state, INSUFFICIENT_PRIVILEGE) == 0;
}

/* The tables' version, or 0 when there are none; -1 on another failure (the reason in call).
 * *there (when not null): whether the table of the version is there (one that says 0, or
 * nothing, is a store of an earlier version, not a missing one). What the connection's first
 * round trip read is taken as it is. */
int schema_version(BackendCall &call, PgLink &l, int32_t *status, bool *there = nullptr)
{
    *status = STORE_OK;
    if (there)
        *there = l.schema_there;
    if (l.schema_version >= 0)
        return l.schema_version;
    PgResult r;
    if (there)
        *there = false;
    *status = pg_link_query(call, l, postgres_schema_version_query(), &r);
    if (*status == STORE_OK) {
        if (there)
            *there = true;
        return PQgetisnull(r.get(), 0, 0) ? 0 : atoi(PQgetvalue(r.get(), 0, 0));
    }
    const char *state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (state && strcmp(state, "42P01") == 0) { /* undefined_table: no store yet */
        *status = STORE_OK;
        call.reason.clear();
        return 0;
    }
    if (refused_for_privilege(r)) { /* no SELECT: not a store that may only be read */
        *status = STORE_DATABASE;
        call.reason = "the role " + role_of(l) + " may not read the store's tables (" +
                      server_words(r) + "): the tables' owner grants it (docs/store.md)";
        return -1;
    }
    call.reason = "reading the store's version: " + call.reason;
    return -1;
}

/* The role that the tables' owner must be where this one was refused their making or upgrade
 * (SQLSTATE 42501): a clerk's open of a database that holds no store yet, or one of an earlier
 * version. The tables as they are now are read again first, since the owner may have made them
 * while this one waited for the schema lock: then the store opens as usual (STORE_OK). Else
 * STORE_NOT_FOUND (no tables) or STORE_READ_ONLY (tables of an earlier version), with a reason
 * that says who must do what; or the status of the failed read. */
int32_t refused_upgrade(BackendCall &call, const PgLink &writer, const PgResult &failed)
{
    const std::string role = role_of(writer), why = server_words(failed);
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    int32_t status = STORE_OK;
    bool there = false;
    l->schema_version = -1; /* read again: the owner may have made the tables meanwhile */
    const int now = schema_version(call, *l, &status, &there);
    if (now < 0)
        return status;
    if (now == POSTGRES_SCHEMA_VERSION)
        return STORE_OK;
    if (!there)
        return call.fail(STORE_NOT_FOUND,
                         "the database holds no store yet, and the role " + role +
                             " may not make its tables (" + why +
                             "): a role that may create tables in the schema, their owner, must "
                             "open it first: dirtool STORE init");
    return call.fail(STORE_READ_ONLY,
                     "the store's tables are of version " + std::to_string(now) +
                         ", older than this store's " + std::to_string(POSTGRES_SCHEMA_VERSION) +
                         ", and the role " + role + " may not upgrade them (" + why +
                         "): their owner must upgrade them first: dirtool "
                         "STORE init");
}

/* A store of the current version is used as it is; otherwise its tables are made or brought up
 * to date (postgres_schema.h) on the primary in one transaction, by one workstation at a time.
 * A store opened only to be looked at (look_only) is never written: without its tables it is
 * STORE_NOT_FOUND. A role that may not make or upgrade the tables (a clerk's, which may only
 * read and write their rows: docs/store.md) is refused (refused_upgrade), *refused then true. */
int32_t bring_up_to_date(BackendCall &call, bool look_only, bool *refused)
{
    int32_t status = STORE_OK;
    bool there = false;
    int version = schema_version(call, pg_backend().reading, &status, &there);
    if (version < 0)
        return status;
    if (!there && look_only)
        return call.fail(STORE_NOT_FOUND, "the database holds no store (none of its tables)");
    if (version < POSTGRES_SCHEMA_VERSION && !look_only) {
        PgLink *l = pg_route_writer(call);
        if (!l)
            return STORE_UNAVAILABLE;
        PgResult failed;
        status = pg_route_begin(call, *l);
        for (const std::string &sql : postgres_schema_upgrade(version))
            if (status == STORE_OK)
                status = pg_link_run(call, *l, sql, &failed);
        if (status == STORE_OK) /* reads that follow wait for a standby to have the tables */
            status = pg_route_write_done(call, *l);
        if (status != STORE_OK) {
            if (!pg_link_lost(*l)) {
                BackendCall ignored;
                pg_link_run(ignored, *l, "ROLLBACK");
            }
            if (refused_for_privilege(failed)) {
                *refused = true;
                return refused_upgrade(call, *l, failed);
            }
            call.reason = "creating the store's tables: " + call.reason;
            return status;
        }
        l->schema_version = -1; /* read again, as the upgrade left it */
        version = schema_version(call, *l, &status);
        if (version < 0)
            return status;
    }
    if (version > POSTGRES_SCHEMA_VERSION)
        return call.fail(STORE_DATABASE, "its tables were made by a newer store (version " +
                                             std::to_string(version) + ")");
    return STORE_OK;
}

/* One value that the server of the reading link gives. */
int32_t server_value(BackendCall &call, const char *sql, std::string *value)
{
    PgLink *l = pg_route_reader(call);
    if (!l)
        return STORE_UNAVAILABLE;
    PgResult r;
    int32_t status = pg_link_query(call, *l, sql, &r);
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
    const PgBackend &b = pg_backend();
    *found = true;
    if (strcmp(name, "prepared statements") == 0)
        return server_value(call, "SELECT count(*) FROM pg_prepared_statements", value);
    if (strcmp(name, "planning") == 0) {
        return server_value(call,
                            "SELECT 'plan_cache_mode=' || "
                            "current_setting('plan_cache_mode') || ' jit=' || "
                            "current_setting('jit')",
                            value);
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
    if (strcmp(name, "schema version") == 0)
        return server_value(call, postgres_schema_version_query(), value);
    if (strcmp(name, "schema version current") == 0) {
        *value = std::to_string(POSTGRES_SCHEMA_VERSION);
        return STORE_OK;
    }
    if (strcmp(name, "server version") == 0)
        return server_value(call, "SHOW server_version", value);
    if (strcmp(name, "standby") == 0)
        return server_value(call, "SELECT CASE WHEN pg_is_in_recovery() THEN 'yes' ELSE 'no' END",
                            value);
    if (strcmp(name, "size") == 0)
        return server_value(call, postgres_schema_size_query(), value);
    if (strcmp(name, "servers") == 0) {
        *value =
            "read=" + link_shown(b.reading) + " write=" +
            link_shown(pg_route_split() && !(b.reading.conn && !b.reading.standby) ? b.writing
                                                                                   : b.reading);
        return STORE_OK;
    }
    *found = false;
    return STORE_OK;
}

void close_connection()
{
    PgBackend &b = pg_backend();
    pg_link_drop(b.reading, false);
    pg_link_drop(b.writing, false);
    b = PgBackend();
}

const StoreBackend BACKEND = {"postgresql",   &PG_RECORD_OPS,   &PG_SETTING_OPS,
                              pg_route_ready, close_connection, nullptr,
                              fact,           nullptr,          nullptr};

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
    *ms = PG_DEFAULT_BOUND_MS;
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
bool read_pooler(PgPooler *mode, std::string *why)
{
    const char *text = getenv(POOLER_VARIABLE);
    *mode = PgPooler::detect;
    if (!text || strcmp(text, "auto") == 0)
        return true;
    if (strcmp(text, "on") == 0 || strcmp(text, "off") == 0) {
        *mode = strcmp(text, "on") == 0 ? PgPooler::on : PgPooler::off;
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
    PgBackend &b = pg_backend();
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
    int32_t status = pg_route_connect_reading(call);
    bool refused = false; /* this role may not make or upgrade the tables */
    if (status == STORE_OK)
        status = bring_up_to_date(call, opened->look_only, &refused);
    if (status != STORE_OK) {
        close_connection();
        return refused || status == STORE_NOT_FOUND ? status : STORE_UNAVAILABLE;
    }
    opened->backend = &BACKEND;
    return STORE_OK;
}

const BackendModule MODULE = {BACKEND_MODULE_VERSION, postgres_redacted, open_target};

} // namespace

PgBackend &pg_backend()
{
    static PgBackend state;
    return state;
}

/* Defaults for what the string does not say come before it, each only where libpq's environment
 * variable for it is not set either. l.lost is kept as the caller set it. */
int32_t pg_open_connect(BackendCall &call, PgLink &l, int host, PgServer *server)
{
    const PgBackend &b = pg_backend();
    pg_link_drop(l, false);
    l.host = host;
    l.standby = false;
    l.bounds = PgBounds();
    l.schema_version = -1;
    l.bounds.deadline = b.bound + STEP_MS;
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
    /* the server's notices are not the host's business (failures arrive as statuses), but for
     * its warning that a COMMIT was not confirmed by the synchronous standby */
    pg_link_listen(l.conn);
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

/* The one symbol the module exports (module.h). */
extern "C" PLATFORM_API const BackendModule *dirvault_backend_module(void) { return &MODULE; }
