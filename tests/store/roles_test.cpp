/* The store on PostgreSQL with the roles of a least-privilege deployment (docs/store.md), on a
 * schema of the test server and through PgBouncer:
 *   - the grants are what they claim: the clerk reads and writes the store's rows but makes,
 *     alters and drops no table and does not write the tables' version; the reader only reads;
 *   - a first open by a role that may not make the tables of a database that holds none, or
 *     upgrade tables of an earlier version, is refused with what their owner must do (dirtool
 *     STORE init), makes or changes nothing, and shows no password; the owner's
 *     store_target_init then makes or upgrades them and the same open works;
 *   - a clerk that opens while the owner makes the tables waits for the owner and then uses them;
 *   - a read-only workstation lists, reads and reads its settings, and every write is refused
 *     with STORE_READ_ONLY, naming the role, and changes nothing.
 * The suites of what a workstation does run as the clerk too (backends.h CLERK_BACKENDS). */
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "backends.h"
#include "support.h"

namespace store_test {
namespace {

const Backend ROLE_BACKENDS[] = {Backend::postgresql, Backend::pgbouncer};

/* A password that a connection string may carry, which no message may show (the test servers
 * trust their local connections and never ask for it). */
const char PASSWORD[] = "Thr0waway-Secret";

class Roles : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        std::string skip = store_.create(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override { store_close(); }

    /* The store as the role. */
    std::string as(PgRole role) const { return store_.target(role); }

    /* One value of a query through a connection of the test's own, as the test server's user. */
    std::string value(const std::string &sql) { return Direct(store_.admin()).run(sql); }

    /* The owner makes the tables (store_target_init) and revokes what docs/store.md says. */
    void init_as_owner()
    {
        StoreTarget owner;
        ASSERT_EQ(store_target_classify(as(PgRole::owner).c_str(), &owner), 0);
        StoreInitDone done;
        ASSERT_EQ(store_target_init(owner, &done), 0) << store_last_error();
        ASSERT_EQ(pg_run(as(PgRole::owner), PG_AFTER_INIT_SQL), "");
    }

    PgRoleStore store_;
};

/* What a role may do to the store's tables behind the store's back, as the grants make it. */
struct GrantCase {
    PgRole role;
    const char *sql;
    bool allowed;
};

const GrantCase GRANTS[] = {
    {PgRole::clerk, "SELECT count(*) FROM doctor", true},
    {PgRole::clerk, "INSERT INTO setting VALUES ('\\x6b'::bytea, '\\x76'::bytea)", true},
    {PgRole::clerk, "UPDATE setting SET value = '\\x77'::bytea", true},
    {PgRole::clerk, "DELETE FROM setting", true},
    {PgRole::clerk, "DELETE FROM location_departed", true},
    {PgRole::clerk, "SELECT max(version) FROM store_schema", true},
    {PgRole::clerk, "UPDATE store_schema SET version = 1", false},
    {PgRole::clerk, "CREATE TABLE another (a integer)", false},
    {PgRole::clerk, "ALTER TABLE area ADD COLUMN extra integer", false},
    {PgRole::clerk, "CREATE INDEX another_index ON location (record)", false},
    {PgRole::clerk, "DROP TABLE setting", false},
    {PgRole::clerk, "TRUNCATE setting", false},
    {PgRole::reader, "SELECT count(*) FROM area", true},
    {PgRole::reader, "SELECT count(*) FROM setting", true},
    {PgRole::reader, "INSERT INTO setting VALUES ('\\x6b'::bytea, '\\x76'::bytea)", false},
    {PgRole::reader, "DELETE FROM doctor", false},
    {PgRole::reader, "CREATE TABLE another (a integer)", false},
    {PgRole::owner, "CREATE TABLE another (a integer)", true},
};

TEST_P(Roles, EachRoleMayDoWhatItsGrantsSayAndNoMore)
{
    ASSERT_NO_FATAL_FAILURE(init_as_owner());
    for (const GrantCase &c : GRANTS) {
        SCOPED_TRACE(std::string(pg_role_name(c.role)) + ": " + c.sql);
        Direct db(as(c.role));
        ASSERT_TRUE(db.ok());
        EXPECT_EQ(db.run("SELECT current_user"), std::string(pg_role_name(c.role)) + "\n");
        /* each in a transaction rolled back, so that the next finds the tables as they were */
        ASSERT_EQ(db.run("BEGIN"), "");
        const std::string result = db.run(c.sql);
        db.run("ROLLBACK");
        if (c.allowed)
            EXPECT_NE(result.rfind("ERROR:", 0), 0u) << result;
        else /* the server's two words of insufficient_privilege */
            EXPECT_TRUE(result.find("ERROR:  permission denied for ") != std::string::npos ||
                        result.find("ERROR:  must be owner of table ") != std::string::npos)
                << result;
    }
}

/* How the tables are when a role that may not make or upgrade them opens the store first. */
enum class Tables { none, earlier };

struct RefusalCase {
    Tables tables;
    PgRole role;
    int32_t status;
    std::vector<const char *> said; /* parts of store_last_error() */
};

const RefusalCase REFUSALS[] = {
    {Tables::none,
     PgRole::clerk,
     STORE_NOT_FOUND,
     {": the database holds no store yet, and the role lookups_clerk may not make its tables "
      "(permission denied for schema ",
      "): a role that may create tables in the schema, their owner, must open it first: dirtool "
      "STORE init"}},
    {Tables::none,
     PgRole::reader,
     STORE_NOT_FOUND,
     {"the role lookups_reader may not make its tables", "must open it first: dirtool STORE init"}},
    {Tables::earlier,
     PgRole::clerk,
     STORE_READ_ONLY,
     {": the store's tables are of version 0, older than this store's 1, and the role "
      "lookups_clerk may not upgrade them (permission denied for schema ",
      "): their owner must upgrade them first: dirtool STORE init"}},
    {Tables::earlier,
     PgRole::reader,
     STORE_READ_ONLY,
     {"the role lookups_reader may not upgrade them", "their owner must upgrade them first"}},
};

TEST_P(Roles, AFirstOpenThatMayNotMakeTheTablesIsRefusedWithWhatTheOwnerMustDo)
{
    for (const RefusalCase &c : REFUSALS) {
        SCOPED_TRACE(std::string(c.tables == Tables::none ? "no tables, " : "earlier tables, ") +
                     pg_role_name(c.role));
        if (c.tables == Tables::earlier) {
            ASSERT_NO_FATAL_FAILURE(init_as_owner());
            /* version 1 is the first form: a store that says less is an earlier one */
            ASSERT_EQ(value("UPDATE store_schema SET version = 0"), "");
        } else {
            ASSERT_EQ(value("DROP TABLE IF EXISTS area, doctor, location, doctor_departed, "
                            "location_departed, setting, store_schema"),
                      "");
        }
        const std::string target = as(c.role) + " password=" + PASSWORD;
        EXPECT_EQ(store_open(target.c_str()), c.status);
        const std::string error = store_last_error();
        for (const char *part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << error;
        EXPECT_EQ(error.find(PASSWORD), std::string::npos) << error;
        EXPECT_NE(error.find("password=***"), std::string::npos) << error;
        EXPECT_EQ(store_open_existing(target.c_str()), c.status) << store_last_error();
        EXPECT_EQ(store_last_error(), error) << "dirtool export and delete are told the same";
        /* nothing made or changed */
        EXPECT_EQ(value("SELECT to_regclass('area') IS NULL, to_regclass('store_schema') IS NULL"),
                  c.tables == Tables::none ? "t|t\n" : "f|f\n");
        if (c.tables == Tables::earlier) {
            EXPECT_EQ(value("SELECT version FROM store_schema"), "0\n");
        }

        /* the owner's init makes or upgrades them; then the same open works */
        StoreTarget owner;
        ASSERT_EQ(store_target_classify(as(PgRole::owner).c_str(), &owner), 0);
        StoreInitDone done;
        ASSERT_EQ(store_target_init(owner, &done), 0) << store_last_error();
        EXPECT_EQ(done.made, c.tables == Tables::none);
        EXPECT_EQ(done.before, c.tables == Tables::none ? "" : "0");
        EXPECT_EQ(done.version, "1");
        EXPECT_EQ(value("SELECT version FROM store_schema"), "1\n");
        ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
        long long areas = -1;
        EXPECT_EQ(store_record_count(STORE_AREAS, &areas), 0) << store_last_error();
        EXPECT_EQ(areas, 0);
        store_close();
    }
}

TEST_P(Roles, InitOfAStoreOfTheCurrentVersionChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(init_as_owner());
    StoreTarget owner;
    ASSERT_EQ(store_target_classify(as(PgRole::owner).c_str(), &owner), 0);
    StoreInitDone done;
    ASSERT_EQ(store_target_init(owner, &done), 0) << store_last_error();
    EXPECT_FALSE(done.made);
    EXPECT_EQ(done.before, "1");
    EXPECT_EQ(done.version, "1");
    /* a clerk's init of a current store has nothing to do either */
    StoreTarget clerk;
    ASSERT_EQ(store_target_classify(as(PgRole::clerk).c_str(), &clerk), 0);
    ASSERT_EQ(store_target_init(clerk, &done), 0) << store_last_error();
    EXPECT_EQ(done.before, "1");
    EXPECT_EQ(store_open(nullptr), STORE_BAD_ARGUMENT) << "init left no store open";
}

/* What a workstation may try to write, each a refused write for a reader. */
struct WriteCase {
    const char *what;
    std::function<int32_t()> write;
};

const Bytes NEW_AREA = area("Westfield"), NEW_DOCTOR = doctor("DNEW", "Baker", "Ann"),
            NEW_LOCATION = location("LNEW", "New Clinic"), OLD_LOCATION = location("L1", "Harbour");

const WriteCase WRITES[] = {
    {"store_record_put of an area",
     [] { return store_record_put(STORE_AREAS, NEW_AREA.data(), false); }},
    {"doctor_write", [] { return doctor_write("        ", NEW_DOCTOR.data()); }},
    {"location_write", [] { return location_write("        ", NEW_LOCATION.data()); }},
    {"location_write over L1", [] { return location_write("L1      ", NEW_LOCATION.data()); }},
    {"store_record_put",
     [] { return store_record_put(STORE_LOCATIONS, OLD_LOCATION.data(), true); }},
    {"store_records_add",
     [] { return store_records_add(STORE_LOCATIONS, NEW_LOCATION.data(), 1); }},
    {"store_record_delete", [] { return store_record_delete(STORE_LOCATIONS, "L1      "); }},
    {"setting_put", [] { return setting_put("CurrentLocation:5", "L1      "); }},
    {"setting_put over one", [] { return setting_put("LocMaint:DisplayOrder", "0"); }},
    {"store_setting_remove", [] { return store_setting_remove("LocMaint:DisplayOrder"); }},
    {"store_settings_remove",
     [] {
         long long removed = 0;
         return store_settings_remove({"CurrentLocation:1", "LocMaint:DisplayOrder"}, &removed);
     }},
    {"store_clear",
     [] {
         StoreTransaction t;
         int32_t status = t.begin();
         if (status == STORE_OK)
             status = store_clear();
         return status == STORE_OK ? t.commit() : status;
     }},
};

TEST_P(Roles, AReadOnlyWorkstationLooksUpAndEveryWriteIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(init_as_owner());
    const std::string owner = as(PgRole::owner);
    ASSERT_EQ(store_open(owner.c_str()), 0) << store_last_error();
    ASSERT_NO_FATAL_FAILURE(add(STORE_LOCATIONS, location("L1", "Harbour")));
    ASSERT_NO_FATAL_FAILURE(add(STORE_LOCATIONS, location("L2", "Abbey")));
    ASSERT_NO_FATAL_FAILURE(add(STORE_AREAS, area("North")));
    ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0);
    ASSERT_EQ(setting_put("CurrentLocation:1", "L1      "), 0);
    store_close();
    const std::string before = value("SELECT (SELECT string_agg(encode(code, 'escape'), ',' "
                                     "ORDER BY code) FROM location), (SELECT count(*) FROM area), "
                                     "(SELECT string_agg(encode(key, 'escape') || '=' || "
                                     "encode(value, 'escape'), ',' ORDER BY key) FROM setting)");

    const std::string reader = as(PgRole::reader) + " password=" + PASSWORD;
    ASSERT_EQ(store_open(reader.c_str()), 0) << store_last_error();
    Bytes page(10 * LOCATION_SIZE);
    ASSERT_EQ(location_list(1, 0, PAGE_FIRST, nullptr, 1, page.data(), 10), 0)
        << store_last_error();
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10),
              (std::vector<std::string>{"L2      ", "L1      "}))
        << "the name order";
    Bytes read(LOCATION_SIZE);
    EXPECT_EQ(location_read("L1      ", read.data()), 0) << store_last_error();
    EXPECT_EQ(read, location("L1", "Harbour"));
    char setting[100];
    EXPECT_EQ(setting_get("CurrentLocation:1", setting), 0) << store_last_error();
    EXPECT_STREQ(setting, "L1      ");
    for (const WriteCase &c : WRITES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.write(), STORE_READ_ONLY) << store_last_error();
        const std::string error = store_last_error();
        EXPECT_NE(error.find("the store may only be read by the role lookups_reader (permission "
                             "denied for table "),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find(PASSWORD), std::string::npos) << error;
        /* the store goes on after each refusal */
        EXPECT_EQ(setting_get("LocMaint:DisplayOrder", setting), 0) << store_last_error();
    }
    store_close();
    EXPECT_EQ(value("SELECT (SELECT string_agg(encode(code, 'escape'), ',' ORDER BY code) FROM "
                    "location), (SELECT count(*) FROM area), (SELECT string_agg(encode(key, "
                    "'escape') || '=' || encode(value, 'escape'), ',' ORDER BY key) FROM setting)"),
              before)
        << "nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Backends, Roles, ::testing::ValuesIn(ROLE_BACKENDS), backend_test_name);

/* A clerk that opens a database without the store's tables while the owner makes them: the
 * clerk's attempt waits for the owner's (the schema lock), is refused the making, finds the
 * tables made and opens the store. Two processes, queued on the lock in that order behind a
 * session of the test's own that holds it. */
TEST(RolesAtOnce, AClerkWhoseOwnerMakesTheTablesMeanwhileOpensTheStore)
{
    PgRoleStore store;
    std::string skip = store.create(Backend::postgresql);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const std::string tag = "roles_at_once_" + std::to_string(getpid());
    Direct holder(store.admin()), watcher(store.admin());
    ASSERT_TRUE(holder.ok() && watcher.ok());
    ASSERT_EQ(holder.run("BEGIN"), "");
    ASSERT_EQ(holder.run("SELECT pg_advisory_xact_lock(7306310563541839)"), "\n");

    /* starts a workstation of the role that opens the store; its status comes on a pipe */
    auto start = [&](PgRole role, int *out) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const std::string target =
                store.target(role) + " application_name=" + tag + "_" + pg_role_name(role);
            int32_t status = store_open(target.c_str());
            if (status != STORE_OK)
                fprintf(stderr, "%s: %s\n", pg_role_name(role), store_last_error());
            store_close();
            ssize_t ignored = write(fds[1], &status, sizeof status);
            (void)ignored;
            _exit(0);
        }
        close(fds[1]);
        *out = fds[0];
        return child;
    };
    auto waiting =
        [&](PgRole
                role) { /* bounded: 5 s */
                        for (int i = 0; i < 500; ++i) {
                            if (watcher.run(
                                    "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                                    "'Lock' AND application_name = '" +
                                    tag + "_" + pg_role_name(role) + "'") == "1\n")
                                return true;
                            usleep(10000);
                        }
                        return false;
        };
    int owner_out = -1, clerk_out = -1;
    const pid_t owner = start(PgRole::owner, &owner_out);
    EXPECT_TRUE(waiting(PgRole::owner)) << "the owner's open waits for the lock";
    const pid_t clerk = start(PgRole::clerk, &clerk_out);
    EXPECT_TRUE(waiting(PgRole::clerk)) << "the clerk's open waits for the lock";
    ASSERT_EQ(holder.run("COMMIT"), "");

    int32_t statuses[2] = {-1, -1};
    const int outs[2] = {owner_out, clerk_out};
    const pid_t children[2] = {owner, clerk};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read(outs[i], &statuses[i], sizeof statuses[i]),
                  static_cast<ssize_t>(sizeof statuses[i]));
        close(outs[i]);
        waitpid(children[i], nullptr, 0);
    }
    EXPECT_EQ(statuses[0], STORE_OK) << "the owner made the tables";
    EXPECT_EQ(statuses[1], STORE_OK) << "the clerk opened the store the owner made";
    EXPECT_EQ(Direct(store.admin()).run("SELECT version FROM store_schema"), "1\n");
}

/* The roles on the test cluster, through the PgBouncers of the primary and of the standby with
 * reads on the standby: the roles and grants reached the standby with the primary's catalogs,
 * both PgBouncers know the roles, the clerk reads on the standby and writes on the primary, and
 * the reader reads there too and has its write refused by the primary. */
TEST(RolesOnTheCluster, TheClerkAndTheReaderReadOnTheStandbyAndWriteToThePrimary)
{
    std::string skip;
    const std::string cluster = pg_test_cluster(&skip);
    if (cluster.empty())
        GTEST_SKIP() << skip;
    PgDatabase database;
    ASSERT_EQ(database.create(cluster, true), "");
    ASSERT_EQ(store_open(database.target("primary", PgRole::owner).c_str()), 0)
        << store_last_error();
    add(STORE_LOCATIONS, location("L1", "Harbour"));
    store_close();
    ASSERT_EQ(pg_run(database.target("primary", PgRole::owner), PG_AFTER_INIT_SQL), "");
    bool replayed = false; /* bounded: 10 s; a connection each time, since the standby may not
                            * have the database itself yet */
    for (int i = 0; i < 1000 && !replayed; ++i) {
        replayed = Direct(database.target("standby")).run("SELECT count(*) FROM location") == "1\n";
        if (!replayed)
            usleep(10000);
    }
    ASSERT_TRUE(replayed) << "the standby has the owner's record";

    auto fact = [](const char *name) {
        std::string value;
        EXPECT_EQ(store_engine_fact(name, &value), 0) << store_last_error();
        return value;
    };
    const char *prefer = " target_session_attrs=prefer-standby";
    ASSERT_EQ(store_open((database.target("pooler-hosts", PgRole::clerk) + prefer).c_str()), 0)
        << store_last_error();
    Bytes record(LOCATION_SIZE);
    EXPECT_EQ(location_read("L1      ", record.data()), 0) << store_last_error();
    EXPECT_EQ(fact("servers"), "read=1 standby write=-");
    ASSERT_EQ(setting_put("CurrentLocation:9", "L1      "), 0) << store_last_error();
    char value[100] = "";
    EXPECT_EQ(setting_get("CurrentLocation:9", value), 0) << store_last_error();
    EXPECT_STREQ(value, "L1      ");
    EXPECT_EQ(fact("servers"), "read=1 standby write=0 primary");
    store_close();

    ASSERT_EQ(store_open((database.target("pooler-hosts", PgRole::reader) + prefer).c_str()), 0)
        << store_last_error();
    EXPECT_EQ(location_read("L1      ", record.data()), 0) << store_last_error();
    EXPECT_EQ(fact("servers").substr(0, 14), "read=1 standby");
    EXPECT_EQ(setting_put("CurrentLocation:A", "L1      "), STORE_READ_ONLY);
    EXPECT_NE(std::string(store_last_error())
                  .find("the store may only be read by the role "
                        "lookups_reader"),
              std::string::npos)
        << store_last_error();
    store_close();
}

} // namespace
} // namespace store_test
