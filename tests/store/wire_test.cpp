/* What a workstation's process sends a PostgreSQL server, watched on the wire (WireWatch, a relay
 * in front of the server or of PgBouncer):
 *   - a process that only reads a store makes one server connection: demo_host's headless
 *     lookup on a store that holds records, and store_target_open_or_create, which looks into
 *     the store and fills it (or not) on the connection it opened;
 *   - every save of a workstation (a new, replaced or re-keyed record, one that a write rule
 *     refuses, a remembered entry stored or removed, the display order) is one round trip
 *     through PgBouncer, which ends with no transaction open, so that no server connection of
 *     the pooler waits "idle in transaction" for the client's next round trip; straight to a
 *     server no round trip ends inside a transaction either. */
#include <string>
#include <vector>

#include "backends.h"
#include "programs.h"

namespace store_test {
namespace {

/* A database of the test cluster (primary, standby, PgBouncer in front of each) whose tables
 * the store made, with locations S100 to S103 and doctor D100. */
class PostgresWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip;
        cluster_ = pg_test_cluster(&skip);
        if (cluster_.empty())
            GTEST_SKIP() << skip;
        ASSERT_EQ(database_.create(cluster_), "");
        primary_ = database_.target("primary");
        ASSERT_EQ(store_open(primary_.c_str()), 0) << store_last_error();
        for (int i = 0; i < 4; ++i)
            add(STORE_LOCATIONS, location("S10" + std::to_string(i), "Wired clinic"));
        add(STORE_DOCTORS, doctor("D100", "WIRE", "ANNA"));
        store_close();
    }
    void TearDown() override { store_close(); }

    std::string cluster_, primary_;
    PgDatabase database_;
};

/* A save of a workstation and the status it returns. */
struct Save {
    const char *name;
    int32_t (*save)();
    int32_t status;
};

const Save SAVES[] = {
    {"new location", [] { return location_write("        ", location("S200", "New").data()); }, 0},
    {"replaced location",
     [] { return location_write("S101    ", location("S101", "Renamed").data()); }, 0},
    {"re-keyed location",
     [] { return location_write("S102    ", location("S202", "Moved").data()); }, 0},
    {"a code that exists",
     [] { return location_write("        ", location("S100", "Again").data()); }, STORE_EXISTS},
    {"a previous code without a record",
     [] { return location_write("S999    ", location("S999", "Gone").data()); }, STORE_NOT_FOUND},
    {"re-keyed onto a code that exists",
     [] { return location_write("S103    ", location("S100", "Clash").data()); }, STORE_EXISTS},
    {"new doctor", [] { return doctor_write("        ", doctor("D200", "NEW", "OTTO").data()); },
     0},
    {"a record put over its own",
     [] { return store_record_put(STORE_LOCATIONS, location("S100", "Put").data(), true); }, 0},
    {"remembered entry", [] { return setting_put("CurrentLocation:7", "S200    "); }, 0},
    {"display order", [] { return setting_put("LocMaint:DisplayOrder", "1"); }, 0},
    {"remembered entry removed", [] { return store_setting_remove("CurrentLocation:7"); }, 0},
};

/* Runs every save through the relay; ends[i] receives how the round trips of save i ended. */
void run_saves(WireWatch &wire, std::vector<std::string> *ends)
{
    ends->clear();
    for (const Save &s : SAVES) {
        SCOPED_TRACE(s.name);
        wire.take_round_trips();
        EXPECT_EQ(s.save(), s.status) << store_last_error();
        ends->push_back(wire.take_round_trips());
    }
}

TEST_F(PostgresWire, EverySaveThroughPgBouncerIsOneRoundTripThatLeavesNoTransactionOpen)
{
    WireWatch wire(database_.target("pooler"));
    ASSERT_EQ(wire.error(), "");
    ASSERT_EQ(store_open(wire.target().c_str()), 0) << store_last_error();
    std::vector<std::string> ends;
    run_saves(wire, &ends);
    for (size_t i = 0; i < ends.size(); ++i)
        EXPECT_EQ(ends[i], "I") << SAVES[i].name << ": one round trip, no transaction left open";
    Direct look(primary_);
    EXPECT_EQ(look.run("SELECT string_agg(convert_from(code, 'LATIN1'), ',' ORDER BY code) FROM "
                       "location"),
              "S100    ,S101    ,S103    ,S200    ,S202    \n");
    EXPECT_EQ(look.run("SELECT convert_from(code, 'LATIN1') FROM location_departed"), "S102    \n")
        << "the re-keyed code's place is kept";
    EXPECT_EQ(look.run("SELECT count(*) FROM location WHERE position('Put'::bytea IN record) > 0 "
                       "OR position('Renamed'::bytea IN record) > 0"),
              "2\n");
    EXPECT_EQ(look.run("SELECT count(*) FROM doctor"), "2\n");
    EXPECT_EQ(look.run("SELECT convert_from(key, 'LATIN1') FROM setting"),
              "LocMaint:DisplayOrder\n");
}

/* Reads on the standby's PgBouncer, writes on the primary's: each save is one round trip there
 * too (its BEGIN, the write, its COMMIT and the primary's position after it, for the reads that
 * follow), and the workstation reads back what it saved. */
TEST_F(PostgresWire, ASaveWithReadsOnAStandbyIsOneRoundTripAndIsReadBack)
{
    WireWatch primary(database_.target("pooler")), standby(database_.target("pooler-standby"));
    ASSERT_EQ(primary.error(), "");
    ASSERT_EQ(standby.error(), "");
    const std::string hosts = "host=" + primary.folder() + "," + standby.folder() +
                              " port=6432,6433 user=postgres dbname=" + database_.name() +
                              " target_session_attrs=prefer-standby";
    ASSERT_EQ(store_open(hosts.c_str()), 0) << store_last_error();
    ASSERT_EQ(setting_put("CurrentLocation:8", "S100    "), 0) << store_last_error();
    std::vector<std::string> ends;
    run_saves(primary, &ends);
    for (size_t i = 0; i < ends.size(); ++i)
        EXPECT_EQ(ends[i], "I") << SAVES[i].name;
    Bytes record(LOCATION_SIZE);
    ASSERT_EQ(location_read("S202    ", record.data()), 0) << store_last_error();
    EXPECT_EQ(field(record.data(), LOCATION_NAME, 5), "Moved");
    char value[100] = "";
    ASSERT_EQ(setting_get("LocMaint:DisplayOrder", value), 0) << store_last_error();
    EXPECT_STREQ(value, "1");
    EXPECT_TRUE(standby.take_round_trips().find_first_not_of('I') == std::string::npos);
}

/* Straight to a server a text is prepared once per connection, before the first round trip that
 * commits with it; no round trip ends with a transaction open, and once prepared each save is
 * one round trip. */
TEST_F(PostgresWire, StraightToTheServerNoRoundTripEndsInsideATransaction)
{
    WireWatch wire(primary_);
    ASSERT_EQ(wire.error(), "");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "texts prepared" : "first use");
        ASSERT_EQ(pg_run(primary_, "DELETE FROM location WHERE code >= 'S2'::bytea; DELETE FROM "
                                   "location_departed; DELETE FROM doctor WHERE code = "
                                   "'D200    '::bytea"),
                  "");
        if (pass == 0) {
            ASSERT_EQ(store_open(wire.target().c_str()), 0) << store_last_error();
        } else {
            add(STORE_LOCATIONS, location("S102", "Wired clinic"));
        }
        std::vector<std::string> ends;
        run_saves(wire, &ends);
        for (size_t i = 0; i < ends.size(); ++i) {
            EXPECT_EQ(ends[i].find_first_not_of('I'), std::string::npos) << SAVES[i].name;
            if (pass == 1) {
                EXPECT_EQ(ends[i], "I") << SAVES[i].name;
            }
        }
    }
    EXPECT_EQ(wire.sessions(), 1);
}

/* A process that opens a store holding records and only reads it: one server connection, as
 * the demo's headless lookup makes it (open, the remembered entry, two pages, Esc), straight to
 * the server and through PgBouncer. */
TEST_F(PostgresWire, AProcessThatOnlyReadsMakesOneServerConnection)
{
    for (const char *way : {"primary", "pooler"}) {
        SCOPED_TRACE(way);
        WireWatch wire(database_.target(way));
        ASSERT_EQ(wire.error(), "");
        const ProgramRun run = run_program({DEMO_HOST_PATH, "--store", wire.target(), "--headless",
                                            "lookup_locations", "--keys", "-"},
                                           "PgDn\nEsc\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("S10"), std::string::npos) << run.out;
        EXPECT_EQ(wire.sessions(), 1) << "demo_host looked into the store and listed it on one "
                                         "connection";
    }
}

/* store_target_open_or_create on a database: an empty one is filled on the connection that
 * found it empty and stays open; one that holds records is opened once, and not filled. */
TEST_F(PostgresWire, OpenOrCreateUsesTheConnectionThatLookedIntoTheStore)
{
    ASSERT_EQ(pg_run(primary_, "DELETE FROM location; DELETE FROM doctor"), "");
    WireWatch wire(primary_);
    ASSERT_EQ(wire.error(), "");
    StoreTarget target;
    ASSERT_EQ(store_target_classify(wire.target().c_str(), &target), 0) << store_last_error();
    int fills = 0;
    StoreFill fill = {[](void *context) -> int32_t {
                          ++*static_cast<int *>(context);
                          return store_record_put(STORE_AREAS, area("FILLED").data(), false);
                      },
                      nullptr, &fills};
    struct Case {
        const char *name;
        bool created;
        int fills, sessions;
    } cases[] = {{"empty: filled", true, 1, 1}, {"holding records: opened", false, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool created = !c.created;
        ASSERT_EQ(store_target_open_or_create(target, &fill, &created), 0) << store_last_error();
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(fills, c.fills);
        Bytes record(AREA_SIZE);
        EXPECT_EQ(area_read("FILLED", record.data()), 0) << store_last_error();
        EXPECT_EQ(wire.sessions(), c.sessions) << "one connection for each call";
        store_close();
    }
    bool created = true;
    EXPECT_EQ(store_target_open_or_create(target, nullptr, &created), STORE_BAD_ARGUMENT);
    EXPECT_FALSE(created);
}

} // namespace
} // namespace store_test
