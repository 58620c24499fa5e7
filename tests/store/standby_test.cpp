/* A PostgreSQL store on a primary with a standby, and through a pooler, on clusters of the
 * tests' own (scripts/pg-server start DIR --standby --pooler), since they stop what they run on:
 *   - reads go to the standby (prefer-standby) and writes to the primary, on a second connection
 *     opened at the first write;
 *   - a workstation reads back what it wrote (its remembered entry, a record) although the
 *     standby has not replayed it: the standby's replay paused, the read waits for it a bounded
 *     time and then reads from the primary; once replay goes on, reads stay on the standby;
 *   - through PgBouncer in transaction mode (one server connection, which every client shares)
 *     the store leaves nothing on the server connection: no named statement, no session
 *     setting; LOOKUPS_PG_POOLER=off, which makes it behave as on a server of its own, leaves
 *     both (which shows that the test sees them), and a value other than auto, on or off is
 *     refused; where LOOKUPS_PG_POOLER=off meets another server connection's statement of the
 *     same name, the error names the setting. */
#include <chrono>

#include "backends.h"

namespace store_test {
namespace {

using Clock = std::chrono::steady_clock;

std::string fact(const char *name)
{
    std::string value;
    EXPECT_EQ(store_engine_fact(name, &value), 0) << store_last_error();
    return value;
}

/* Waits (at most 10 s) until the standby of dir has the store's tables of database. */
bool standby_has_tables(const OwnServer &cluster, const PgDatabase &database)
{
    for (int i = 0; i < 1000; ++i) {
        Direct standby(database.target("standby"));
        if (standby.ok() && standby.run("SELECT count(*) FROM setting").rfind("ERROR", 0) != 0)
            return true;
        usleep(10000);
    }
    ADD_FAILURE() << "the standby of " << cluster.dir() << " never had the tables";
    return false;
}

TEST(PostgresStandby, AWorkstationReadsBackWhatItWroteWhileTheStandbyLags)
{
    OwnServer cluster;
    std::string skip = cluster.start("--standby --pooler");
    if (!skip.empty())
        GTEST_SKIP() << skip;
    PgDatabase database;
    ASSERT_EQ(database.create(cluster.dir()), "");
    ASSERT_EQ(store_open(database.target("primary").c_str()), 0) << store_last_error();
    add(STORE_LOCATIONS, location("L100", "First clinic"));
    store_close();
    ASSERT_TRUE(standby_has_tables(cluster, database));

    const std::string target =
        database.target("pooler-hosts") + " target_session_attrs=prefer-standby";
    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    Bytes record(LOCATION_SIZE);
    ASSERT_EQ(location_read("L100    ", record.data()), 0) << store_last_error();
    EXPECT_EQ(fact("servers"), "read=1 standby write=-") << "no write yet: one connection";

    Direct standby(database.target("standby"));
    ASSERT_TRUE(standby.ok());
    ASSERT_EQ(standby.run("SELECT pg_wal_replay_pause()"), "\n");
    struct Case {
        const char *value;
        bool replaying;
    } cases[] = {{"L100    ", false}, {"L200    ", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        if (c.replaying) {
            ASSERT_EQ(standby.run("SELECT pg_wal_replay_resume()"), "\n");
        }
        ASSERT_EQ(setting_put("CurrentLocation:7", c.value), 0) << store_last_error();
        Bytes added = location(std::string("N") + c.value, "Added clinic");
        ASSERT_EQ(location_write("        ", added.data()), 0) << store_last_error();
        EXPECT_EQ(fact("servers"), "read=1 standby write=0 primary");
        if (!c.replaying) { /* the standby does not have them: what follows is read elsewhere */
            EXPECT_EQ(standby.run("SELECT count(*) FROM setting"), "0\n");
        }
        const Clock::time_point start = Clock::now();
        char value[100] = "";
        ASSERT_EQ(setting_get("CurrentLocation:7", value), 0) << store_last_error();
        EXPECT_STREQ(value, c.value);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0 + 3.0)
            << "the wait for the standby is bounded";
        EXPECT_EQ(location_read((std::string("N") + c.value).substr(0, 8).c_str(), record.data()),
                  0)
            << store_last_error();
        EXPECT_EQ(record, added);
        Bytes page(10 * LOCATION_SIZE);
        ASSERT_EQ(location_list(1, 0, 0, nullptr, 0, page.data(), 10), 0) << store_last_error();
        EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10).size(), c.replaying ? 3u : 2u);
        EXPECT_EQ(fact("servers").substr(0, 14), "read=1 standby") << "reads stay on the standby";
    }
    store_close();
}

/* One server connection behind PgBouncer, shared by the store and the test's own client. */
class PostgresPooler : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip = cluster_.start("--pooler");
        if (!skip.empty())
            GTEST_SKIP() << skip;
        ASSERT_EQ(database_.create(cluster_.dir()), "");
        target_ = database_.target("pooler");
    }

    /* A workstation's calls of every kind, on 12 new codes from base on. */
    void work(int base)
    {
        for (int i = 0; i < 12; ++i)
            add(STORE_LOCATIONS,
                location("P" + std::to_string(base + i), "Name " + std::to_string(i % 4)));
        Bytes page(10 * LOCATION_SIZE), record(LOCATION_SIZE);
        for (int32_t order : {0, 1}) {
            EXPECT_EQ(location_list(1, 0, 0, nullptr, order, page.data(), 10), 0)
                << store_last_error();
            EXPECT_EQ(location_list(1, 0, 2, "P105    ", order, page.data(), 10), 0)
                << store_last_error();
        }
        EXPECT_EQ(location_read("P103    ", record.data()), 0) << store_last_error();
        EXPECT_EQ(setting_put("CurrentLocation:1", "P103    "), 0) << store_last_error();
        char value[100];
        EXPECT_EQ(setting_get("CurrentLocation:1", value), 0) << store_last_error();
    }

    ScopedEnv one_connection_{"PG_POOL_SIZE", "1"};
    OwnServer cluster_;
    PgDatabase database_;
    std::string target_;
};

TEST_F(PostgresPooler, NothingOfTheStoreStaysWithTheServerConnection)
{
    const struct {
        const char *mode; /* LOOKUPS_PG_POOLER */
        const char *pooler;
        const char *left; /* on the server connection after the store's calls */
    } cases[] = {
        {nullptr, "yes", "f|0|0\n"},
        {"on", "yes", "f|0|0\n"},
        {"off", "no", "t|5500ms|5s\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "unset");
        ScopedEnv mode("LOOKUPS_PG_POOLER", c.mode);
        ASSERT_EQ(store_open(target_.c_str()), 0) << store_last_error();
        EXPECT_EQ(fact("pooler"), c.pooler);
        work(100 + 100 * static_cast<int>(&c - cases));
        Direct other(target_);
        ASSERT_TRUE(other.ok());
        EXPECT_EQ(other.run("SELECT count(*) > 0, current_setting('statement_timeout'), "
                            "current_setting('lock_timeout') FROM pg_prepared_statements"),
                  c.left);
        store_close();
        /* what the last case left goes with the server connection */
        pg_run(database_.target("primary"),
               "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
               "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    }
    ScopedEnv bad("LOOKUPS_PG_POOLER", "yes");
    EXPECT_EQ(store_open(target_.c_str()), STORE_BAD_ARGUMENT);
    EXPECT_NE(std::string(store_last_error())
                  .find("LOOKUPS_PG_POOLER must be auto, on or off, not 'yes'"),
              std::string::npos)
        << store_last_error();
}

/* Told that no pooler is there (LOOKUPS_PG_POOLER=off) where one in transaction mode is, the
 * store names its statements as it does on a server of its own, and the server connection that
 * the pooler hands it holds a statement of that name already (another client's, here): the
 * error names the setting that is wrong, not only the server's complaint. */
TEST_F(PostgresPooler, ANamedStatementThroughAPoolerSaysLookupsPgPoolerIsOff)
{
    {
        Direct other(target_); /* through the pooler, to its one server connection */
        ASSERT_TRUE(other.ok());
        ASSERT_EQ(other.run("PREPARE s0 AS SELECT 1"), "");
    }
    ScopedEnv mode("LOOKUPS_PG_POOLER", "off");
    ASSERT_EQ(store_open(target_.c_str()), 0) << store_last_error();
    Bytes record(LOCATION_SIZE);
    EXPECT_EQ(location_read("P100    ", record.data()), STORE_DATABASE);
    const std::string error = store_last_error();
    EXPECT_NE(error.find("prepared statement \"s0\" already exists"), std::string::npos) << error;
    EXPECT_NE(error.find("a pooler in transaction mode seems to be in front, which hands each "
                         "transaction another server connection, but LOOKUPS_PG_POOLER=off says "
                         "that none is: set LOOKUPS_PG_POOLER to auto or on"),
              std::string::npos)
        << error;
    store_close();
}

} // namespace
} // namespace store_test
