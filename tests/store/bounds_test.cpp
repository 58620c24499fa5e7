/* No call to a PostgreSQL store waits without bound (postgres/postgres_open.cpp):
 *   - the bounds as the store sets them, and as the connection string, PGOPTIONS and
 *     LOOKUPS_PG_TIMEOUT change them;
 *   - a table locked by another session: pages, reads, writes and settings return
 *     STORE_UNAVAILABLE within the bound, nothing is half-written, and the same call works once
 *     the lock is let go; through PgBouncer, where no session keeps the bounds, too, and no
 *     statement of the store is left waiting on the lock;
 *   - the store's server process stopped (SIGSTOP): every call returns within the client's
 *     deadline, the next call works on a new connection, and a write under way is not stored;
 *   - a whole server stopped: connecting, and calls on an open store, return within the connect
 *     bound, and everything works again after SIGCONT.
 * The tests set a short bound (LOOKUPS_PG_TIMEOUT=1: lock_timeout 1 s, statement_timeout 1.5 s,
 * the client's deadline 2 s) and allow a generous margin: "returns within the bound", not a
 * speed. */
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "backends.h"

namespace store_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double BOUND = 1.0;    /* LOOKUPS_PG_TIMEOUT in these tests: lock_timeout */
constexpr double DEADLINE = 2.0; /* the client's: a second past the bound */
constexpr double MARGIN = 3.0;   /* for a busy machine */

/* Seconds that call took; *status receives its result. */
double timed(const std::function<int32_t()> &call, int32_t *status)
{
    const Clock::time_point start = Clock::now();
    *status = call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/* The store's bounds as its engine fact says them. */
std::string bounds()
{
    std::string value;
    EXPECT_EQ(store_engine_fact("bounds", &value), 0) << store_last_error();
    return value;
}

/* A store in a schema of its own, opened with LOOKUPS_PG_TIMEOUT=1. */
class Bounded : public OnBackend<::testing::Test> {
protected:
    Backend backend() const override { return Backend::postgresql; }
    void SetUp() override
    {
        OnBackend<::testing::Test>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < 30; ++i)
            add(STORE_LOCATIONS,
                location("B" + std::to_string(100 + i), "Clinic " + std::to_string(i % 7)));
        ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0);
        store_.reopen(); /* with the bound of the test */
    }

    ScopedEnv bound_{"LOOKUPS_PG_TIMEOUT", "1"};
};

TEST(PostgresBoundsSet, ByTheStoreTheStringAndTheEnvironment)
{
    PgSchema schema;
    std::string skip = schema.create();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const std::string server = getenv("LOOKUPS_TEST_PG");
    const std::string path = "-csearch_path=" + schema.name();
    const struct {
        const char *name;
        const char *variable;  /* LOOKUPS_PG_TIMEOUT, or null */
        std::string options;   /* after the schema's, in the string */
        const char *pgoptions; /* PGOPTIONS (then the string has no options), or null */
        const char *bounds;
    } cases[] = {
        {"the store's default", nullptr, "", nullptr,
         "statement_timeout=5500 lock_timeout=5000 deadline=6000"},
        {"LOOKUPS_PG_TIMEOUT", "1.5", "", nullptr,
         "statement_timeout=2000 lock_timeout=1500 deadline=2500"},
        {"the string's options", nullptr, " -cstatement_timeout=7000", nullptr,
         "statement_timeout=7000 lock_timeout=5000 deadline=7500"},
        {"options beside LOOKUPS_PG_TIMEOUT", "1", " -clock_timeout=0", nullptr,
         "statement_timeout=1500 lock_timeout=0 deadline=2000"},
        {"PGOPTIONS", nullptr, "", "-clock_timeout=2500",
         "statement_timeout=5500 lock_timeout=2500 deadline=6000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv variable("LOOKUPS_PG_TIMEOUT", c.variable);
        const std::string pgoptions = c.pgoptions ? path + " " + c.pgoptions : "";
        ScopedEnv environment("PGOPTIONS", c.pgoptions ? pgoptions.c_str() : nullptr);
        const std::string target =
            c.pgoptions ? server : server + " options='" + path + c.options + "'";
        ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
        EXPECT_EQ(bounds(), c.bounds);
        Direct db(target);
        EXPECT_EQ(db.run("SELECT current_schema()"), schema.name() + "\n");
        store_close();
    }
    for (const char *bad : {"0", "0.05", "3601", "five", "1s", ""}) {
        ScopedEnv variable("LOOKUPS_PG_TIMEOUT", bad);
        EXPECT_EQ(store_open(schema.target().c_str()), STORE_BAD_ARGUMENT) << bad;
        EXPECT_NE(std::string(store_last_error())
                      .find("LOOKUPS_PG_TIMEOUT must be the seconds a call to the server may "
                            "take, from 0.1 to 3600, not '" +
                            std::string(bad) + "'"),
                  std::string::npos)
            << store_last_error();
    }
}

/* Straight to a server the session plans each statement once and compiles nothing (a page's
 * plan for any LIMIT reckons with a tenth of a large table, past JIT's threshold); a setting that
 * the string gives is kept, and through a pooler the session is left as it is. */
TEST(PostgresPlanning, ByTheStoreAndTheString)
{
    PgSchema schema;
    std::string skip = schema.create();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const std::string server = getenv("LOOKUPS_TEST_PG");
    const std::string path = "-csearch_path=" + schema.name();
    Direct plain(server);
    ASSERT_TRUE(plain.ok());
    const std::string server_jit = plain.run("SHOW jit");
    ASSERT_EQ(server_jit, "on\n") << "the test server's own jit";
    const struct {
        const char *name;
        std::string options; /* after the schema's, in the string */
        const char *pooler;  /* LOOKUPS_PG_POOLER, or null */
        const char *planning;
    } cases[] = {
        {"the store's", "", nullptr, "plan_cache_mode=force_generic_plan jit=off"},
        {"jit in the string", " -cjit=on", nullptr, "plan_cache_mode=force_generic_plan jit=on"},
        {"plan_cache_mode in the string", " -cplan_cache_mode=auto", nullptr,
         "plan_cache_mode=auto jit=off"},
        {"a pooler in front", "", "on", "plan_cache_mode=auto jit=on"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv pooler("LOOKUPS_PG_POOLER", c.pooler);
        const std::string target = server + " options='" + path + c.options + "'";
        ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
        std::string planning;
        EXPECT_EQ(store_engine_fact("planning", &planning), 0) << store_last_error();
        EXPECT_EQ(planning, c.planning);
        store_close();
    }
}

/* A call of the store, and what it must have left alone. */
struct LockedCall {
    const char *name;
    const char *table; /* locked by the other session */
    std::function<int32_t()> call;
};

/* c's table locked by other (a session whose server process is holder, in a transaction of its
 * own) while c runs: the call ends within the bound, told as another session's lock. The watchdog
 * ends the holder through target should the call hang. The lock is still held on return. */
void refused_behind_a_lock(Direct &other, const std::string &target, const std::string &holder,
                           const LockedCall &c)
{
    ASSERT_EQ(other.run("BEGIN"), "");
    ASSERT_EQ(other.run(std::string("LOCK TABLE ") + c.table + " IN ACCESS EXCLUSIVE MODE"), "");
    int32_t status = 0;
    double took = 0;
    {
        Watchdog release(
            15, [&] { Direct(target).run("SELECT pg_terminate_backend(" + holder + ")"); });
        took = timed(c.call, &status);
    }
    EXPECT_EQ(status, STORE_UNAVAILABLE) << store_last_error();
    EXPECT_LT(took, BOUND + MARGIN);
    EXPECT_NE(std::string(store_last_error()).find("another session holds a lock"),
              std::string::npos)
        << store_last_error();
}

TEST_F(Bounded, ALockHeldByAnotherSessionEndsEachCallWithinTheBound)
{
    Bytes page(10 * LOCATION_SIZE), record(LOCATION_SIZE);
    char value[100];
    Bytes fresh = location("B900", "Fresh clinic"), moved = location("B950", "Moved clinic");
    const LockedCall calls[] = {
        {"first page", "location",
         [&] { return location_list(1, 0, 0, nullptr, 1, page.data(), 10); }},
        {"page after", "location",
         [&] { return location_list(1, 0, 2, "B105    ", 1, page.data(), 10); }},
        {"page before", "location",
         [&] { return location_list(1, 0, 3, "B125    ", 0, page.data(), 10); }},
        {"read", "location", [&] { return location_read("B110    ", record.data()); }},
        {"new record", "location", [&] { return location_write("        ", fresh.data()); }},
        /* the record is written, its departed names are not: none of it may stay */
        {"new record, departed locked", "location_departed",
         [&] { return location_write("        ", fresh.data()); }},
        {"re-keyed record, departed locked", "location_departed",
         [&] { return location_write("B101    ", moved.data()); }},
        {"setting read", "setting", [&] { return setting_get("LocMaint:DisplayOrder", value); }},
        {"setting write", "setting", [&] { return setting_put("CurrentLocation:1", "B101    "); }},
    };
    Direct other(store_.target()), look(store_.target());
    ASSERT_TRUE(other.ok() && look.ok());
    const std::string holder = other.run("SELECT pg_backend_pid()");
    const std::string before =
        look.run("SELECT code, sort_name, record FROM location ORDER BY code");
    for (const LockedCall &c : calls) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(refused_behind_a_lock(other, store_.target(), holder, c));
        ASSERT_EQ(other.run("ROLLBACK"), "");
        EXPECT_EQ(look.run("SELECT code, sort_name, record FROM location ORDER BY code"), before)
            << "nothing half-written";
        EXPECT_EQ(look.run("SELECT count(*) FROM location_departed"), "0\n");
        EXPECT_EQ(look.run("SELECT count(*) FROM setting WHERE key = 'CurrentLocation:1'"), "0\n");
    }
    /* with the lock let go, each call works, on the same connection */
    const int process = store_server_process();
    for (const LockedCall &c : calls) {
        if (strcmp(c.name, "new record, departed locked") == 0)
            continue; /* the same record as "new record": stored already */
        EXPECT_EQ(c.call(), 0) << c.name << ": " << store_last_error();
    }
    EXPECT_EQ(store_server_process(), process) << "a server's own timeout keeps the connection";
    EXPECT_EQ(look.run("SELECT encode(code, 'escape') FROM location WHERE code IN "
                       "('B900    ', 'B950    ', 'B101    ') ORDER BY code"),
              "B900    \nB950    \n");
    EXPECT_EQ(look.run("SELECT encode(code, 'escape') FROM location_departed"), "B101    \n")
        << "re-keyed away";
}

/* The same store through PgBouncer in transaction mode, where no session keeps the bounds. */
class BoundedThroughAPooler : public Bounded {
protected:
    Backend backend() const override { return Backend::pgbouncer; }
};

/* Through a pooler each statement carries its server-side bounds: a call behind another
 * session's lock ends with the server's lock_timeout, and nothing of it stays queued on the lock
 * (a statement that stayed would hold a server connection until the lock is let go: fifty such
 * lookups filled the server's max_connections). */
TEST_F(BoundedThroughAPooler, ALockHeldByAnotherSessionLeavesNoStatementOfTheStoreWaiting)
{
    Bytes page(10 * LOCATION_SIZE), record(LOCATION_SIZE);
    char value[100];
    Bytes fresh = location("B900", "Fresh clinic");
    const LockedCall calls[] = {
        {"first page", "location",
         [&] { return location_list(1, 0, 0, nullptr, 1, page.data(), 10); }},
        {"page after", "location",
         [&] { return location_list(1, 0, 2, "B105    ", 1, page.data(), 10); }},
        {"read", "location", [&] { return location_read("B110    ", record.data()); }},
        {"setting read", "setting", [&] { return setting_get("LocMaint:DisplayOrder", value); }},
        {"every record", "location",
         [&] {
             return store_record_each(
                 STORE_LOCATIONS, [](const unsigned char *, size_t, void *) { return 0; }, nullptr);
         }},
        {"new record", "location", [&] { return location_write("        ", fresh.data()); }},
        {"setting write", "setting", [&] { return setting_put("CurrentLocation:1", "B101    "); }},
    };
    Direct other(store_.primary_target()), look(store_.primary_target());
    ASSERT_TRUE(other.ok() && look.ok());
    const std::string holder = other.run("SELECT pg_backend_pid()");
    for (const LockedCall &c : calls) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(refused_behind_a_lock(other, store_.primary_target(), holder, c));
        EXPECT_EQ(look.run("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND wait_event_type = 'Lock'"),
                  "0\n")
            << "a statement of the store still waits on the lock";
        ASSERT_EQ(other.run("ROLLBACK"), "");
        EXPECT_EQ(c.call(), 0) << "once the lock is let go: " << store_last_error();
    }
}

TEST_F(Bounded, AStoppedServerProcessEndsEachCallWithinTheDeadline)
{
    Bytes page(10 * LOCATION_SIZE), record(LOCATION_SIZE);
    char value[100];
    Bytes fresh = location("B901", "Frozen clinic");
    const std::pair<const char *, std::function<int32_t()>> calls[] = {
        {"first page", [&] { return location_list(1, 0, 0, nullptr, 1, page.data(), 10); }},
        {"page after", [&] { return location_list(1, 0, 2, "B105    ", 1, page.data(), 10); }},
        {"read", [&] { return location_read("B110    ", record.data()); }},
        {"new record", [&] { return location_write("        ", fresh.data()); }},
        {"setting read", [&] { return setting_get("LocMaint:DisplayOrder", value); }},
        {"setting write", [&] { return setting_put("CurrentLocation:1", "B101    "); }},
    };
    Direct look(store_.target());
    ASSERT_TRUE(look.ok());
    for (const auto &c : calls) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(location_read("B100    ", record.data()), 0) << "a connection to stop";
        const int process = store_server_process();
        ASSERT_GT(process, 0);
        Stopped frozen(process);
        ASSERT_TRUE(frozen.stopped());
        int32_t status = 0;
        double took = 0;
        {
            Watchdog thaw(15, [process] { kill(process, SIGCONT); });
            took = timed(c.second, &status);
        }
        EXPECT_EQ(status, STORE_UNAVAILABLE) << store_last_error();
        EXPECT_LT(took, DEADLINE + MARGIN);
        EXPECT_GE(took, DEADLINE - 0.1) << "it waited for the deadline";
        EXPECT_NE(std::string(store_last_error()).find("did not answer within 2 s"),
                  std::string::npos)
            << store_last_error();
        /* the next call connects again, while the old process is still stopped */
        EXPECT_EQ(location_read("B100    ", record.data()), 0) << store_last_error();
        EXPECT_NE(store_server_process(), process);
        frozen.thaw();
        pg_wait_until_gone(store_.target(), process);
        EXPECT_EQ(look.run("SELECT count(*) FROM location WHERE code = 'B901    '"), "0\n")
            << "nothing half-written";
        EXPECT_EQ(look.run("SELECT count(*) FROM setting WHERE key = 'CurrentLocation:1'"), "0\n");
    }
}

/* A write whose process is stopped while it waits on a lock that the server would wait on for
 * ever (lock_timeout=0 from the string): the client's deadline ends it, and once the process
 * runs again the cancel ends its transaction; none of the write is stored. */
TEST_F(Bounded, AWriteStoppedMidwayIsNotStored)
{
    store_close();
    const std::string target = store_.target();
    const std::string waiting = target.substr(0, target.rfind('\'')) + " -clock_timeout=0'";
    ASSERT_EQ(store_open(waiting.c_str()), 0) << store_last_error();
    EXPECT_EQ(bounds(), "statement_timeout=1500 lock_timeout=0 deadline=2000");
    Direct other(target), look(target);
    ASSERT_TRUE(other.ok() && look.ok());
    ASSERT_EQ(other.run("BEGIN"), "");
    ASSERT_EQ(other.run("LOCK TABLE location_departed IN ACCESS EXCLUSIVE MODE"), "");
    const int process = store_server_process();
    std::unique_ptr<Stopped> frozen;
    std::thread stopper(
        [&] { /* stops the process once its write waits on the lock */
              for (int i = 0; i < 1000 && !frozen; ++i) {
                  if (look.run("SELECT wait_event_type FROM pg_stat_activity WHERE pid = " +
                               std::to_string(process)) == "Lock\n")
                      frozen.reset(new Stopped(process));
                  else
                      usleep(2000);
              }
        });
    Bytes fresh = location("B902", "Half clinic");
    int32_t status = 0;
    double took = 0;
    {
        Watchdog thaw(15, [process] { kill(process, SIGCONT); });
        took = timed([&] { return location_write("        ", fresh.data()); }, &status);
    }
    stopper.join();
    EXPECT_TRUE(frozen && frozen->stopped()) << "the write waited on the lock";
    EXPECT_EQ(status, STORE_UNAVAILABLE) << store_last_error();
    EXPECT_LT(took, DEADLINE + MARGIN);
    if (frozen)
        frozen->thaw(); /* the cancel ends its wait */
    ASSERT_EQ(other.run("ROLLBACK"), "");
    pg_wait_until_gone(store_.target(), process);
    EXPECT_EQ(look.run("SELECT count(*) FROM location WHERE code = 'B902    '"), "0\n");
    EXPECT_EQ(location_write("        ", fresh.data()), 0) << store_last_error();
    EXPECT_EQ(look.run("SELECT count(*) FROM location WHERE code = 'B902    '"), "1\n");
}

/* The whole server stopped (its postmaster and the store's process): connecting is bounded by
 * connect_timeout (2 s, libpq's least, for a bound of 1 s), a call on an open store by the
 * deadline and then by connect_timeout; after SIGCONT everything works. */
TEST(PostgresBoundsFrozen, AStoppedServerWhileConnectingAndWhileOpen)
{
    ScopedEnv bound("LOOKUPS_PG_TIMEOUT", "1");
    ScopedEnv no_connect_timeout("PGCONNECT_TIMEOUT", nullptr);
    OwnServer server;
    std::string skip = server.start();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const std::string target = server.target() + " password=hunter2secret";
    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    add(STORE_LOCATIONS, location("F100", "Frozen"));
    Bytes record(LOCATION_SIZE);
    const int process = store_server_process();
    store_close();

    {
        Stopped postmaster(server.postmaster());
        ASSERT_TRUE(postmaster.stopped());
        int32_t status = 0;
        double took = 0;
        {
            const int pid = server.postmaster();
            Watchdog thaw(15, [pid] { kill(pid, SIGCONT); });
            took = timed([&] { return store_open(target.c_str()); }, &status);
        }
        EXPECT_EQ(status, STORE_UNAVAILABLE) << store_last_error();
        EXPECT_LT(took, 2.0 + MARGIN) << "connect_timeout";
        EXPECT_EQ(std::string(store_last_error()).find("hunter2secret"), std::string::npos);
    }
    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    ASSERT_EQ(location_read("F100    ", record.data()), 0);
    {
        Stopped postmaster(server.postmaster());
        Stopped backend(store_server_process());
        ASSERT_TRUE(postmaster.stopped() && backend.stopped());
        const int pids[2] = {server.postmaster(), store_server_process()};
        for (double most : {DEADLINE, 2.0}) { /* the deadline, then connect_timeout */
            int32_t status = 0;
            double took = 0;
            {
                Watchdog thaw(15, [pids] {
                    kill(pids[0], SIGCONT);
                    kill(pids[1], SIGCONT);
                });
                took = timed([&] { return location_read("F100    ", record.data()); }, &status);
            }
            EXPECT_EQ(status, STORE_UNAVAILABLE) << store_last_error();
            EXPECT_LT(took, most + MARGIN) << store_last_error();
        }
    }
    EXPECT_EQ(location_read("F100    ", record.data()), 0) << store_last_error();
    EXPECT_NE(store_server_process(), process);
    store_close();
}

} // namespace
} // namespace store_test
