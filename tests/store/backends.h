/* The store's backends as the tests open them, for the suites that run on every backend: SQLite
 * on a real file in a temporary directory, the memory store (the Windows DLLs' backend),
 * PostgreSQL in a fresh schema of its own on the test server, so that tests running side by
 * side never see each other's rows, and PostgreSQL through PgBouncer in transaction mode, in a
 * database of its own on the test cluster (PgBouncer refuses the startup option that picks a
 * schema).
 *
 * The clerk backends are the same two, the store's tables made by the role that owns them and
 * the store then opened as a workstation's role that may only read and write their rows (the
 * roles and grants of docs/store.md: PgRole below).
 *
 * The test server is the one that LOOKUPS_TEST_PG names (a libpq connection string; scripts/test
 * starts a throwaway server and sets it). The test cluster is the folder that
 * LOOKUPS_TEST_PG_CLUSTER names: a primary with a streaming standby and PgBouncer in front of
 * each (scripts/pg-server start DIR --standby --pooler; scripts/test starts one). Without them a
 * PostgreSQL test is skipped with a message that says what to install and how to run it. */
#ifndef TESTS_STORE_BACKENDS_H
#define TESTS_STORE_BACKENDS_H

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "support.h"

struct pg_conn; /* libpq's PGconn */

namespace store_test {

enum class Backend {
    sqlite,           /* a file */
    memory,           /* the memory store, kept in plain files */
    postgresql,       /* a schema on the test server */
    sqlite_in_memory, /* ":memory:", for the suites that ran on it before */
    pgbouncer,        /* a database of the test cluster, through PgBouncer (transaction mode) */
    pgbouncer_hosts,  /* the same, through the PgBouncers of the primary and of the standby */
    postgresql_clerk, /* postgresql, opened as the clerk's role (PgRole::clerk) */
    pgbouncer_clerk,  /* pgbouncer, opened as the clerk's role */
};

inline const Backend ALL_BACKENDS[] = {Backend::sqlite, Backend::memory, Backend::postgresql,
                                       Backend::pgbouncer};
/* The suites of what a workstation does (records, lists, settings, the administrator's calls)
 * run on these too: a clerk's role does all of it. */
inline const Backend CLERK_BACKENDS[] = {Backend::postgresql_clerk, Backend::pgbouncer_clerk};

const char *backend_name(Backend b);
inline void PrintTo(Backend b, std::ostream *os) { *os << backend_name(b); }

/* The test server's connection string, or "" (then *skip says why and what to do). */
std::string pg_test_server(std::string *skip);

/* The test cluster's folder, or "" (then *skip says why and what to do). */
std::string pg_test_cluster(std::string *skip);
/* The connection string of a server of a cluster's folder (scripts/pg-server conninfo): primary,
 * standby, hosts, pooler, pooler-standby, pooler-hosts; "" when it has none. */
std::string pg_cluster_conninfo(const std::string &dir, const char *what);

/* The roles of a least-privilege deployment (docs/store.md), cluster-wide: scripts/pg-server
 * makes them on its servers (and lists them in PgBouncer's auth_file), pg_roles_ready on any
 * other. A schema or database made for them (PgSchema, PgDatabase with for_roles) is the
 * owner's, with the grants of docs/store.md for the other two. */
enum class PgRole {
    superuser, /* the test server's own user (postgres): what the connection strings name */
    owner,     /* lookups_owner: owns the schema, makes and upgrades the store's tables */
    clerk,     /* lookups_clerk: a workstation's, reads and writes the tables' rows */
    reader,    /* lookups_reader: a workstation that may only look, reads them */
};
const char *pg_role_name(PgRole r); /* "lookups_clerk"; "" for the superuser */
inline void PrintTo(PgRole r, std::ostream *os)
{
    *os << (*pg_role_name(r) ? pg_role_name(r) : "superuser");
}
/* A keyword connection string as the role: its user replaced (the superuser's: as it is). */
std::string pg_as_role(const std::string &target, PgRole r);
/* Makes the three roles on the server of a superuser's target where they are missing, once per
 * server and process (others making them at the same moment are no failure); "" or the
 * failure. */
std::string pg_roles_ready(const std::string &target);
/* The grants of docs/store.md on a schema that the owner's role owns: what the clerk and the
 * reader may do there, now and on the tables the owner makes later. */
std::string pg_grants_sql(const std::string &schema);
/* What the owner revokes once its tables are made (docs/store.md): the clerk reads the tables'
 * version but does not write it. */
constexpr const char *PG_AFTER_INIT_SQL =
    "REVOKE INSERT, UPDATE, DELETE ON store_schema FROM lookups_clerk";

/* A fresh database on a cluster's primary (CREATE DATABASE), dropped when this goes away. */
class PgDatabase {
public:
    PgDatabase() = default;
    ~PgDatabase();
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;
    /* Makes it on the cluster of dir; "" then, else the failure. for_roles: owned by the owner's
     * role, its schema public with the grants of docs/store.md (pg_grants_sql). */
    std::string create(const std::string &dir, bool for_roles = false);
    /* The connection string of the database through the cluster's WHAT (pg_cluster_conninfo), as
     * the role. */
    std::string target(const char *what, PgRole role = PgRole::superuser) const;
    const std::string &name() const { return name_; }

private:
    std::string dir_, primary_, name_;
};

/* A fresh schema on the test server, dropped with everything in it when this goes away. */
class PgSchema {
public:
    PgSchema() = default;
    ~PgSchema();
    PgSchema(const PgSchema &) = delete;
    PgSchema &operator=(const PgSchema &) = delete;
    /* Creates it; "" then, else the reason to skip (no server) or the failure. for_roles: owned
     * by the owner's role, with the grants of docs/store.md (pg_grants_sql). */
    std::string create(bool for_roles = false);
    /* The connection string of the store in the schema, as the test server's user. */
    const std::string &target() const { return target_; }
    /* The same as the role. */
    std::string target(PgRole role) const { return pg_as_role(target_, role); }
    const std::string &name() const { return name_; }

private:
    std::string server_; /* LOOKUPS_TEST_PG */
    std::string name_;   /* of the schema, or "" */
    std::string target_;
};

/* A place for a store that the roles share, made for them (PgSchema or PgDatabase with
 * for_roles) and holding nothing yet: a schema of the test server (Backend::postgresql), or a
 * database of the test cluster reached through PgBouncer (Backend::pgbouncer). Dropped when
 * this goes away. */
class PgRoleStore {
public:
    /* "" when made; else why the test must be skipped (or the failure, added to the test). */
    std::string create(Backend b);
    /* The store as the role, as a workstation reaches it (through the pooler on pgbouncer). */
    std::string target(PgRole role) const;
    /* The store as the test server's user, straight to the server: for what the test does
     * behind the store's back. */
    std::string admin() const;

private:
    Backend backend_ = Backend::postgresql;
    PgSchema schema_;
    PgDatabase database_;
};

/* Runs SQL through a connection of its own to target (a PostgreSQL store's string); "" or the
 * server's message. */
std::string pg_run(const std::string &target, const std::string &sql);

/* A connection of the test's own to a store's schema (or any server), as another session, another
 * tool or an administrator has one. */
class Direct {
public:
    explicit Direct(const std::string &target);
    ~Direct();
    Direct(const Direct &) = delete;
    Direct &operator=(const Direct &) = delete;
    bool ok() const;
    /* Runs sql; the text of every row's cells joined by '|', rows by '\n' (or the error). */
    std::string run(const std::string &sql);

private:
    ::pg_conn *conn_;
};

/* A relay between the store and a server (or PgBouncer) that watches the protocol: it listens on
 * a Unix socket of its own, passes every byte on to the socket of the target's host and port,
 * and notes the server's ReadyForQuery messages, which end each of a client's round trips and
 * say whether a transaction is open at its end: 'I' none, 'T' one is open, 'E' a failed one is
 * open. A transaction left open between round trips is what holds a pooler's server connection
 * while the client does something else ("idle in transaction" on the server). */
class WireWatch {
public:
    /* Relays to the socket of target (a libpq keyword string whose host is a socket folder). */
    explicit WireWatch(const std::string &target);
    ~WireWatch();
    WireWatch(const WireWatch &) = delete;
    WireWatch &operator=(const WireWatch &) = delete;
    /* "" when it relays, else why not. */
    const std::string &error() const { return error_; }
    /* The target, through the relay; the relay's socket folder (its host). */
    const std::string &target() const { return target_; }
    const std::string &folder() const { return dir_.path(); }
    /* The sessions opened through the relay so far (connections that a cancel request did not
     * open), and the transaction states that ended the round trips since the last call, in
     * order ("I", "TTTI"), forgotten by the call. */
    int sessions();
    std::string take_round_trips();

private:
    void relay();

    TempDir dir_;
    std::string upstream_, target_, error_;
    int listening_ = -1, wake_[2] = {-1, -1};
    std::mutex mutex_;
    int sessions_ = 0;
    std::string ends_;
    std::thread thread_;
};

/* A throwaway server of the test's own (scripts/pg-server), which the test may stop and start
 * again; stopped and removed when this goes away. */
class OwnServer {
public:
    OwnServer() = default;
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;
    /* "" when it runs, else why not (the server binaries are missing: skip the test).
     * options go to scripts/pg-server start (--standby, --sync, --pooler). */
    std::string start(const std::string &options = "");
    /* "pause" (stop, keeping the cluster), "resume" or "promote", of which server ("primary",
     * "standby", "pooler"; "" for the primary). */
    void control(const char *action, const char *which = "");
    /* Its folder, for pg_cluster_conninfo. */
    const std::string &dir() const { return dir_; }
    /* Its connection string. */
    const std::string &target() const { return target_; }
    /* The process id of its postmaster, or -1. */
    int postmaster() const;

private:
    TempDir dir_holder_;
    std::string dir_, target_;
    bool running_ = false;
};

/* The standby of a cluster of the test's own stopped (scripts/pg-server pause DIR standby) while
 * this lives, or until resume(): on a cluster with synchronous replication (--sync) every
 * commit of the primary then waits for it. Started again after, also when a test fails midway,
 * so that the cluster's databases can be dropped (a DROP DATABASE waits for the standby too). */
class PausedStandby {
public:
    explicit PausedStandby(OwnServer &cluster);
    ~PausedStandby() { resume(); }
    PausedStandby(const PausedStandby &) = delete;
    PausedStandby &operator=(const PausedStandby &) = delete;
    void resume();

private:
    OwnServer &cluster_;
    bool paused_ = false;
};

/* How many server processes of the primary (target) wait for a synchronous standby, as the
 * server's text ("0\n"). */
std::string pg_waiting_for_standby(const std::string &primary);

/* Terminates (pg_terminate_backend), from a thread of its own, the first server process of the
 * primary that waits for the synchronous standby, within 5 s: a connection lost while its COMMIT
 * is under way. */
class StandbyWaiterTerminated {
public:
    explicit StandbyWaiterTerminated(const std::string &primary);
    ~StandbyWaiterTerminated();
    StandbyWaiterTerminated(const StandbyWaiterTerminated &) = delete;
    StandbyWaiterTerminated &operator=(const StandbyWaiterTerminated &) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

/* A process stopped with SIGSTOP (a frozen server, or one of its processes) until thaw() or the
 * end of this, which sends SIGCONT: a test that fails midway never leaves it stopped. */
class Stopped {
public:
    explicit Stopped(int pid);
    ~Stopped() { thaw(); }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;
    bool stopped() const { return stopped_; }
    void thaw();

private:
    int pid_;
    bool stopped_ = false;
};

/* Runs action on a thread of its own after the seconds, unless this goes away first: what ends
 * a wait that the code under test should have bounded itself (it lets a lock go, thaws a
 * process), so that such a fault fails the test's timed check instead of hanging it. */
class Watchdog {
public:
    Watchdog(double seconds, std::function<void()> action);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::thread thread_;
};

/* The process id of the open store's server process (its engine fact), or -1. */
int store_server_process();

/* Waits (at most 10 s; a failure after) until the server process pid has gone, seen through a
 * connection to target: a connection that the store gave up on is closed, and what it had
 * begun rolled back. */
void pg_wait_until_gone(const std::string &target, int pid);

/* Sets an environment variable for as long as this lives (unset, or as before, after). */
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_, before_;
    bool was_set_;
};

/* The store of one test on a backend: open() opens it (store_open / store_open_memory), reopen()
 * closes and opens the same store again, the destructor closes it and removes what it made. */
class BackendStore {
public:
    BackendStore() = default;
    ~BackendStore();
    BackendStore(const BackendStore &) = delete;
    BackendStore &operator=(const BackendStore &) = delete;

    /* "" when open; else why the test must be skipped (a failure to open fails the test). */
    std::string open(Backend b);
    void reopen();
    /* What dirtool and other processes take to open the same store ("" for the memory store,
     * which no other process can see). */
    const std::string &target() const { return target_; }
    /* The same store on its primary only (where a check reads what every workstation wrote,
     * not a standby that may not have replayed it yet). */
    const std::string &primary_target() const { return primary_.empty() ? target_ : primary_; }
    /* The store as the role that owns its tables, straight to the server (on the clerk
     * backends; else the store's target as it is): for what a workstation may not do. */
    const std::string &owner_target() const { return owner_.empty() ? target_ : owner_; }
    Backend backend() const { return backend_; }
    /* The schema of a PostgreSQL store ("" on the other backends). */
    const std::string &schema() const { return schema_.name(); }
    /* A file in the store's temporary directory (the memory store keeps records.txt and
     * settings.txt there). */
    std::string file(const std::string &name) const { return dir_.file(name); }
    /* The database of a store through PgBouncer ("" on the other backends). */
    const std::string &database() const { return database_.name(); }
    /* Shares a store with other processes (SQLite, PostgreSQL). */
    bool shared() const { return backend_ != Backend::memory; }

private:
    Backend backend_ = Backend::sqlite;
    TempDir dir_;
    PgSchema schema_;
    PgDatabase database_;
    std::string target_, primary_, owner_;
};

/* The fixture of every test whose store is on a backend: SetUp opens store_ on backend(), or
 * skips the test with the reason where that backend is missing; TearDown closes it. Test is the
 * base fixture, whose own SetUp runs first and TearDown last (a TestWithParam, ::testing::Test
 * for a test of one backend, or a component's fixture); backend() says which backend the test's
 * parameter names. A fixture whose SetUp does more calls this one first and returns when
 * IsSkipped(). */
template <class Test> class OnBackend : public Test {
protected:
    virtual Backend backend() const = 0;
    void SetUp() override
    {
        Test::SetUp();
        if (Test::HasFatalFailure())
            return;
        std::string skip = store_.open(backend());
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override
    {
        store_close();
        Test::TearDown();
    }

    BackendStore store_;
};

/* A fixture whose every test runs on each backend, the backend being the parameter. */
class BackendFixture : public OnBackend<::testing::TestWithParam<Backend>> {
protected:
    Backend backend() const override { return GetParam(); }
};

inline std::string backend_test_name(const ::testing::TestParamInfo<Backend> &info)
{
    return backend_name(info.param);
}

} // namespace store_test

#endif
