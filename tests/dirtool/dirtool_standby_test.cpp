/* dirtool on a PostgreSQL primary whose synchronous standby stops confirming, on a cluster of the
 * test's own (scripts/pg-server start DIR --sync --pooler), straight to the primary and through
 * PgBouncer, with a short bound (LOOKUPS_PG_TIMEOUT=0.5):
 *   - import, generate (into a store and into an empty database) and delete store what they
 *     were given, say that the standby has not confirmed it and end with exit status 3; no
 *     server process is left waiting for the standby once dirtool has exited (its cancel is
 *     delivered before it exits), so that nothing holds the records' locks and the same codes
 *     import again at once;
 *   - an import whose server process is terminated while its COMMIT waits says that whether its
 *     records were imported is unknown, and ends with exit status 4. */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dirtool/dirtool_fixture.h"
#include "tests/store/programs.h"

namespace store_test {
namespace {

struct StandbyRun {
    const char *name;
    const char *database;          /* "store", or "empty" */
    std::vector<std::string> args; /* after STORE */
    const char *said;              /* on standard error */
    const char *query;             /* on the primary afterwards */
    const char *holds;             /* its answer */
};

class DirtoolOnASyncStandby : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip = cluster_.start("--sync --pooler");
        if (!skip.empty())
            GTEST_SKIP() << skip;
        ASSERT_EQ(store_.create(cluster_.dir()), "");
        ASSERT_EQ(empty_.create(cluster_.dir()), "");
        spit(dir_.file("two.csv"), "code,name\nQ1,First\nQ2,Second\n");
    }

    ProgramRun dirtool(const std::string &target, const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {DIRTOOL_PATH, target};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv);
    }

    ScopedEnv bound_{"LOOKUPS_PG_TIMEOUT", "0.5"};
    test_common::TempDir dir_;
    OwnServer cluster_;
    PgDatabase store_, empty_;
};

TEST_F(DirtoolOnASyncStandby, WritesAreStoredAndToldAsNotConfirmedWithExitStatus3)
{
    const StandbyRun runs[] = {
        {"import",
         "store",
         {"import", "locations", "%two.csv"},
         "dirtool: 2 locations imported, but not confirmed yet: committing a write: stored on the "
         "primary, but its synchronous standby has not confirmed it yet",
         "SELECT count(*) FROM location WHERE code IN ('Q1      ', 'Q2      ')",
         "2\n"},
        {"the same again",
         "store",
         {"import", "locations", "--replace", "%two.csv"},
         "dirtool: 2 locations imported, but not confirmed yet",
         "SELECT count(*) FROM location WHERE code IN ('Q1      ', 'Q2      ')",
         "2\n"},
        {"generate into a store",
         "store",
         {"generate", "areas", "21"},
         "dirtool: 21 areas generated, but not confirmed yet",
         "SELECT count(*) FROM area",
         "21\n"},
        {"delete",
         "store",
         {"delete", "locations", "Q1"},
         "dirtool: the record of code \"Q1\" deleted, but not confirmed yet",
         "SELECT count(*) FROM location WHERE code = 'Q1      '",
         "0\n"},
        {"generate into an empty database",
         "empty",
         {"generate", "doctors", "5"},
         "dirtool: 5 doctors generated, but not confirmed yet",
         "SELECT count(*) FROM doctor",
         "5\n"},
    };
    for (const char *way : {"primary", "pooler"}) {
        SCOPED_TRACE(way);
        for (PgDatabase *d : {&store_, &empty_}) /* the tables, and nothing in them */
            ASSERT_EQ(dirtool(d->target(way), {"generate", "areas", "0"}).status, 0);
        for (PgDatabase *d : {&store_, &empty_})
            ASSERT_EQ(pg_run(d->target("primary"),
                             "DELETE FROM area; DELETE FROM doctor; DELETE FROM location"),
                      "");
        PausedStandby paused(cluster_);
        for (const StandbyRun &r : runs) {
            SCOPED_TRACE(r.name);
            std::vector<std::string> args = r.args;
            for (std::string &a : args)
                if (a[0] == '%')
                    a = dir_.file(a.substr(1));
            const PgDatabase &d = std::string(r.database) == "store" ? store_ : empty_;
            const ProgramRun run = dirtool(d.target(way), args);
            EXPECT_EQ(run.status, 3) << run.err;
            EXPECT_EQ(run.err.rfind(r.said, 0), 0u) << run.err;
            EXPECT_EQ(pg_waiting_for_standby(d.target("primary")), "0\n")
                << "dirtool left a server process waiting for the standby";
            EXPECT_EQ(Direct(d.target("primary")).run(r.query), r.holds);
        }
    }
}

TEST_F(DirtoolOnASyncStandby, AConnectionLostWhileItCommitsIsOfUnknownOutcomeWithExitStatus4)
{
    ASSERT_EQ(dirtool(store_.target("primary"), {"generate", "areas", "0"}).status, 0);
    PausedStandby paused(cluster_);
    ProgramRun run;
    {
        StandbyWaiterTerminated terminated(store_.target("primary"));
        run = dirtool(store_.target("primary"), {"import", "locations", dir_.file("two.csv")});
    }
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find(": committing a write: the outcome is unknown: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; whether the 2 locations were imported is unknown: look at the "
                           "store before importing again"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("nothing imported"), std::string::npos) << run.err;
    EXPECT_EQ(Direct(store_.target("primary")).run("SELECT count(*) FROM location"), "2\n")
        << "the primary committed them: only the outcome was unknown to dirtool";
}

} // namespace
} // namespace store_test
