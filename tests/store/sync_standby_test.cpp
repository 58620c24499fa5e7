/* A PostgreSQL primary whose synchronous standby stops confirming (synchronous_standby_names
 * set, the standby stopped), on a cluster of the test's own (scripts/pg-server start DIR --sync
 * --pooler), straight to the primary and through PgBouncer. The server commits each write
 * locally and then waits for the standby, which no server timeout ends; the store cancels that
 * wait at its bound, and the server then says that the transaction is committed locally:
 *   - every kind of write (a new record, a replaced one, records added in bulk, a delete, a
 *     setting stored and removed) returns 0 and is on the primary, and the store's note says that
 *     the standby has not confirmed it; no server process is left waiting for the standby;
 *   - once one write has not been confirmed, the next waits for the standby a second at most;
 *     with the standby back, a write is confirmed and the note says nothing;
 *   - a write whose server process is terminated while its COMMIT waits (its connection lost
 *     with the COMMIT under way) fails, and the note says its outcome is unknown: the primary
 *     holds it, which is why "not stored" would be wrong.
 * The tests set a short bound (LOOKUPS_PG_TIMEOUT=0.5: the client's deadline 1.5 s, and half a
 * second for the standby once it did not confirm). */
#include <chrono>
#include <functional>

#include "backends.h"

namespace store_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double DEADLINE = 1.5; /* the client's, with LOOKUPS_PG_TIMEOUT=0.5 */
constexpr double CONFIRM = 0.5;  /* the wait for a standby that did not confirm the last */
constexpr double CANCEL = 1.0;   /* its cancel delivered and answered, at most */
constexpr double MARGIN = 3.0;   /* for a busy machine */

/* What the store noted of its writes since it was last asked, as "unconfirmed: TEXT". */
std::string note()
{
    std::string text;
    switch (store_take_write_note(&text)) {
    case STORE_NOTE_NONE: return "none";
    case STORE_NOTE_UNCONFIRMED: return "unconfirmed: " + text;
    case STORE_NOTE_UNKNOWN: return "unknown: " + text;
    }
    return "?";
}

class PostgresSyncStandby : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip = cluster_.start("--sync --pooler");
        if (!skip.empty())
            GTEST_SKIP() << skip;
        ASSERT_EQ(database_.create(cluster_.dir()), "");
        primary_ = database_.target("primary");
        ASSERT_EQ(store_open(primary_.c_str()), 0) << store_last_error(); /* the tables */
        store_close();
    }

    /* Opens the store through way (primary, pooler) with four locations S100 to S103 and no
     * settings, while the standby confirms, and forgets what the store noted. */
    void open_afresh(const char *way)
    {
        ASSERT_EQ(pg_run(primary_, "DELETE FROM location; DELETE FROM location_departed; "
                                   "DELETE FROM setting"),
                  "");
        ASSERT_EQ(store_open(database_.target(way).c_str()), 0) << store_last_error();
        for (int i = 0; i < 4; ++i)
            add(STORE_LOCATIONS, location("S10" + std::to_string(i), "Synced clinic"));
        store_take_write_note(nullptr);
    }
    void TearDown() override { store_close(); }

    ScopedEnv bound_{"LOOKUPS_PG_TIMEOUT", "0.5"};
    OwnServer cluster_;
    PgDatabase database_;
    std::string primary_;
};

/* A write of the store, and what the primary holds after it. */
struct SyncedWrite {
    const char *name;
    std::function<int32_t()> write;
    const char *query; /* run on the primary afterwards */
    const char *holds; /* its answer */
};

TEST_F(PostgresSyncStandby, AWriteThePrimaryCommittedIsStoredAndToldAsNotConfirmed)
{
    Bytes fresh = location("S200", "Fresh clinic"), replaced = location("S101", "Renamed clinic");
    Bytes bulk;
    for (const char *code : {"S300", "S301", "S302"}) {
        Bytes one = location(code, "Bulk clinic");
        bulk.insert(bulk.end(), one.begin(), one.end());
    }
    const SyncedWrite writes[] = {
        {"new record", [&] { return location_write("        ", fresh.data()); },
         "SELECT count(*) FROM location WHERE code = 'S200    '::bytea", "1\n"},
        {"replaced record", [&] { return location_write("S101    ", replaced.data()); },
         "SELECT count(*) FROM location WHERE position('Renamed'::bytea IN record) > 0", "1\n"},
        {"records in bulk", [&] { return store_records_add(STORE_LOCATIONS, bulk.data(), 3); },
         "SELECT count(*) FROM location WHERE code >= 'S300'::bytea", "3\n"},
        {"delete", [&] { return store_record_delete(STORE_LOCATIONS, "S102    "); },
         "SELECT count(*) FROM location WHERE code = 'S102    '::bytea", "0\n"},
        {"setting stored", [&] { return setting_put("CurrentLocation:7", "S200    "); },
         "SELECT count(*) FROM setting", "1\n"},
        {"setting removed", [&] { return store_setting_remove("CurrentLocation:7"); },
         "SELECT count(*) FROM setting", "0\n"},
    };
    for (const char *way : {"primary", "pooler"}) {
        SCOPED_TRACE(way);
        open_afresh(way);
        PausedStandby paused(cluster_);
        Direct look(primary_);
        bool first = true;
        for (const SyncedWrite &w : writes) {
            SCOPED_TRACE(w.name);
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(w.write(), 0) << store_last_error();
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            /* the first waits for the standby until the deadline; the rest much less */
            EXPECT_LT(took, (first ? DEADLINE : CONFIRM) + CANCEL + MARGIN);
            first = false;
            const std::string noted = note();
            EXPECT_EQ(noted.rfind("unconfirmed: ", 0), 0u) << noted;
            EXPECT_NE(noted.find("stored on the primary, but its synchronous standby has not "
                                 "confirmed it yet"),
                      std::string::npos)
                << noted;
            EXPECT_EQ(look.run(w.query), w.holds);
            EXPECT_EQ(pg_waiting_for_standby(primary_), "0\n")
                << "a server process still waits for the standby, holding its locks";
        }
        paused.resume();
        EXPECT_EQ(setting_put("CurrentLocation:7", "S101    "), 0) << store_last_error();
        EXPECT_EQ(note(), "none") << "confirmed by the standby, and the writes before it too";
        store_close();
    }
}

TEST_F(PostgresSyncStandby, AConnectionLostWhileTheCommitIsUnderWayIsOfUnknownOutcome)
{
    for (const char *way : {"primary", "pooler"}) {
        SCOPED_TRACE(way);
        const std::string code = std::string("U") + way[1]; /* "Ur", "Uo" */
        open_afresh(way);
        PausedStandby paused(cluster_);
        Bytes record = location(code, "Unknown clinic");
        int32_t status = 0;
        {
            StandbyWaiterTerminated terminated(primary_);
            status = location_write("        ", record.data());
        }
        EXPECT_EQ(status, STORE_UNAVAILABLE) << store_last_error();
        EXPECT_NE(std::string(store_last_error()).find("the outcome is unknown"), std::string::npos)
            << store_last_error();
        const std::string noted = note();
        EXPECT_EQ(noted.rfind("unknown: committing a write: the outcome is unknown: ", 0), 0u)
            << noted;
        EXPECT_NE(noted.find("the write may or may not have been stored"), std::string::npos)
            << noted;
        EXPECT_EQ(Direct(primary_).run("SELECT count(*) FROM location WHERE code = '" + code +
                                       "      '::bytea"),
                  "1\n")
            << "the primary committed it: only its outcome was unknown to the store";
        store_close();
    }
}

} // namespace
} // namespace store_test
