/* dirtool STORE init, and dirtool run as the roles of a least-privilege deployment
 * (docs/store.md), as a person runs it:
 *   - init on SQLite, PostgreSQL and through PgBouncer: a new store made, one of the current
 *     version left as it is (what it holds too), an earlier one upgraded, another program's
 *     database refused and left as it was, and the command lines it cannot use;
 *   - a clerk's commands on a database without the store's tables, or with tables of an earlier
 *     version, refused with what the owner must do, making nothing; the owner's init, and then
 *     every command of the clerk's works (copy in and out and --replace, import, export,
 *     generate, delete, settings, info, check);
 *   - a read-only workstation's role: export, info, check and settings list work, every writing
 *     command is refused as a store that may only be read, naming the role, and nothing
 *     changes. */
#include "dirtool_fixture.h"
#include "store_content.h"
#include "tests/store/walk.h"

namespace store_test {
namespace {

class DirtoolInit : public Dirtool {
protected:
    const char *current() const { return on_server() ? "1" : "3"; }
};

TEST_P(DirtoolInit, MakesANewStoreAndLeavesACurrentOneAsItIs)
{
    const std::string store = db("new"); /* a file not there, a schema or database of no table */
    ToolRun r = dirtool({store, "init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "dirtool: made the store at " + shown(store) + " (version " + current() + ")\n");
    EXPECT_EQ(r.out, "");
    Content made = content_of(store);
    EXPECT_TRUE(made.there);
    EXPECT_EQ(made, (Content{true, {}, {}}));

    fill_store(store);
    const Content filled = content_of(store);
    r = dirtool({store, "init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: the store at " + shown(store) + " is of the current version (" +
                         current() + "): nothing to do\n");
    EXPECT_EQ(content_of(store), filled) << "init reads and writes no record or setting";
}

TEST_P(DirtoolInit, UpgradesAnEarlierStore)
{
    const std::string store = db("earlier");
    std::string before;
    Content held; /* what the store holds, read before it is made earlier (a read upgrades) */
    if (on_server()) {
        ASSERT_EQ(dirtool({store, "init"}).status, 0);
        fill_store(store);
        held = content_of(store);
        /* version 1 is the first form of the server's tables: one that says less is earlier */
        ASSERT_EQ(pg_run(store, "UPDATE store_schema SET version = 0"), "");
        before = "0";
    } else {
        const Bytes l7 = location("L7", "Harbour Clinic");
        make_earlier_store(store);
        DirectDb earlier(store);
        ASSERT_EQ(insert_row(earlier, "location", store_row(STORE_LOCATIONS, l7)), SQLITE_OK);
        held.there = true;
        held.records[STORE_LOCATIONS] = {std::string(l7.begin(), l7.end())};
        before = "1";
    }
    ToolRun r = dirtool({store, "init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: upgraded the store at " + shown(store) + " from version " + before +
                         " to version " + current() + "\n");
    EXPECT_EQ(content_of(store), held) << "every record and setting kept";
    r = dirtool({store, "info"});
    EXPECT_NE(r.out.find("\nschema     version " + std::string(current()) + "\n"),
              std::string::npos)
        << r.out;
}

struct InitUsage {
    std::vector<std::string> args; /* "@" stands for the test's store */
    int status;
    const char *said; /* part of standard error, or of standard output for help */
};

const InitUsage INIT_USAGE[] = {
    {{"@", "init", "extra"}, 2, "dirtool: unexpected argument 'extra': init takes none\n"},
    {{"@", "init", "--force"}, 2, "dirtool: unknown option '--force': init takes none\n"},
    {{":memory:", "init"},
     2,
     "dirtool: init makes a store that lasts, a file or a database: :memory: keeps nothing after "
     "dirtool ends\n"},
    {{"init", "@"}, 2, "dirtool: STORE comes first, then the command: dirtool STORE init ...\n"},
    {{"@", "init", "--help"}, 0, "usage: dirtool STORE init\n"},
    {{"init", "-h"}, 0, "  dirtool 'host=dbhost dbname=lookups user=lookups_owner' init\n"},
};

TEST_P(DirtoolInit, CommandLinesThatCannotBeUsedSayWhatWasExpected)
{
    const std::string store = db("u");
    for (const InitUsage &c : INIT_USAGE) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(on_store(c.args, store));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos)
            << r.out << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: dirtool STORE init\n"), std::string::npos) << r.err;
        }
    }
    if (on_server()) {
        EXPECT_EQ(Direct(store).run("SELECT to_regclass('store_schema') IS NULL"), "t\n")
            << "nothing was made";
    } else {
        EXPECT_TRUE(files_named("u").empty()) << "nothing was made";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolInit,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);

class DirtoolInitSqlite : public Dirtool {};

TEST_P(DirtoolInitSqlite, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas)
{
    const std::string other = db("other");
    {
        DirectDb db(other);
        run_sql(db, "CREATE TABLE patients (id INTEGER)");
    }
    const std::string bytes = read_all(other);
    ToolRun r = dirtool({other, "init"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it is another program's database"), std::string::npos) << r.err;
    EXPECT_EQ(read_all(other), bytes);
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolInitSqlite, ::testing::Values(Backend::sqlite),
                         backend_test_name);

/* dirtool as the roles, on a store place made for them (backends.h PgRoleStore). */
class DirtoolRoles : public Dirtool {
protected:
    void SetUp() override
    {
        Dirtool::SetUp();
        if (IsSkipped())
            return;
        std::string skip = place_.create(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }

    std::string as(PgRole role) const { return place_.target(role); }

    /* The owner's init, and what docs/store.md has it revoke after. */
    void init_as_owner()
    {
        ToolRun r = dirtool({as(PgRole::owner), "init"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(pg_run(as(PgRole::owner), PG_AFTER_INIT_SQL), "");
    }

    /* Whether the store's tables are there, as the test server's user sees it. */
    bool tables_there()
    {
        return Direct(place_.admin()).run("SELECT to_regclass('store_schema') IS NOT NULL") ==
               "t\n";
    }

    PgRoleStore place_;
};

/* A command of a workstation's role, "@" standing for the store as that role and "FILE" for a
 * SQLite store of the test's own. */
struct RoleCommand {
    std::vector<std::string> args;
    std::string input; /* standard input */
};

const char AREAS_CSV[] = "name,bytes_0_3,bytes_24_83\nHarbour,01000000,Coast\n";

const RoleCommand WRITING_COMMANDS[] = {
    {{"@", "import", "areas"}, AREAS_CSV},    {{"@", "generate", "locations", "3"}, ""},
    {{"@", "delete", "locations", "L1"}, ""}, {{"@", "settings", "forget", "--station", "1"}, ""},
    {{"copy", "FILE", "@", "--replace"}, ""},
};

TEST_P(DirtoolRoles, AClerksCommandsAreRefusedUntilTheOwnerHasMadeTheTables)
{
    const std::string file = dir_.file("source.db");
    fill_store(file);
    const std::string clerk = as(PgRole::clerk) + " password=Thr0waway-Secret";
    std::vector<RoleCommand> commands(std::begin(WRITING_COMMANDS), std::end(WRITING_COMMANDS));
    commands.push_back({{"@", "export", "areas"}, ""});
    commands.push_back({{"@", "init"}, ""});
    for (const RoleCommand &c : commands) {
        std::vector<std::string> args = c.args;
        for (std::string &a : args)
            a = a == "@" ? clerk : a == "FILE" ? file : a;
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(args, c.input);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("the database holds no store yet, and the role lookups_clerk may "
                             "not make its tables (permission denied for schema "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("their owner, must open it first: dirtool STORE init"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("Thr0waway"), std::string::npos) << r.err;
        EXPECT_FALSE(tables_there()) << "nothing made";
    }
    /* the commands that only look say that there is no store */
    ToolRun r = dirtool({clerk, "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the database holds no store (none of its tables)"), std::string::npos)
        << r.err;

    r = dirtool({as(PgRole::owner), "init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: made the store at " + shown(as(PgRole::owner)) + " (version 1)\n");
    r = dirtool({clerk, "export", "areas"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_P(DirtoolRoles, AClerkIsRefusedTablesOfAnEarlierVersionUntilTheOwnerUpgrades)
{
    ASSERT_NO_FATAL_FAILURE(init_as_owner());
    ASSERT_EQ(Direct(place_.admin()).run("UPDATE store_schema SET version = 0"), "");
    const std::string clerk = as(PgRole::clerk);
    ToolRun r = dirtool({clerk, "import", "areas"}, AREAS_CSV);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the store's tables are of version 0, older than this store's 1, and "
                         "the role lookups_clerk may not upgrade them"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("their owner must upgrade them first: dirtool STORE init"),
              std::string::npos)
        << r.err;
    r = dirtool({clerk, "info"});
    EXPECT_EQ(r.status, 0) << "info only looks: " << r.err;
    EXPECT_NE(r.out.find("\nschema     version 0 (the current version is 1"), std::string::npos)
        << r.out;

    r = dirtool({as(PgRole::owner), "init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: upgraded the store at " + shown(as(PgRole::owner)) +
                         " from version 0 to version 1\n");
    r = dirtool({clerk, "import", "areas"}, AREAS_CSV);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" imported\n"), std::string::npos) << r.err;
}

TEST_P(DirtoolRoles, AClerkCopiesImportsExportsAndForgets)
{
    ASSERT_NO_FATAL_FAILURE(init_as_owner());
    const std::string clerk = as(PgRole::clerk), file = dir_.file("source.db");
    fill_store(file);
    const Content source = content_of(file);

    ToolRun r = dirtool({"copy", file, clerk});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(content_of(clerk), source) << "into the clerk's store, whole";
    r = dirtool({"copy", file, clerk, "--replace"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(content_of(clerk), source);
    r = dirtool({"copy", clerk, dir_.file("back.db")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(content_of(dir_.file("back.db")), source) << "out of it, whole";

    r = dirtool({clerk, "export", "locations"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nL1,"), std::string::npos) << r.out;
    r = dirtool({clerk, "import", "areas"}, AREAS_CSV);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(content_of(clerk).records[STORE_AREAS].size(),
              source.records[STORE_AREAS].size() + 1);

    r = dirtool({clerk, "generate", "locations", "5", "--seed", "9"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = dirtool({clerk, "delete", "locations", "L1"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = dirtool({clerk, "settings", "list", "--station", "0x2A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CurrentLocation:2A"), std::string::npos) << r.out;
    r = dirtool({clerk, "settings", "forget", "--station", "0x2A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: forgot 1 remembered entry of station 42 (0x2A)\n");
    r = dirtool({clerk, "check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = dirtool({clerk, "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nlocations  6\n"), std::string::npos) << r.out;
    /* what a clerk may not do stays the owner's: the tables are as init made them */
    EXPECT_EQ(Direct(place_.admin())
                  .run("SELECT string_agg(DISTINCT tableowner, ',') FROM pg_tables WHERE "
                       "schemaname = current_schema()"),
              "lookups_owner\n");
}

TEST_P(DirtoolRoles, AReadOnlyWorkstationsRoleLooksAndIsRefusedEveryWrite)
{
    ASSERT_NO_FATAL_FAILURE(init_as_owner());
    const std::string file = dir_.file("source.db");
    fill_store(file);
    ASSERT_EQ(dirtool({"copy", file, as(PgRole::owner), "--replace"}).status, 0);
    const Content held = content_of(as(PgRole::owner));
    const std::string reader = as(PgRole::reader) + " password=Thr0waway-Secret";

    ToolRun r = dirtool({reader, "export", "locations", "--encoding", "raw"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nL1,"), std::string::npos) << r.out;
    for (const char *look : {"info", "check"}) {
        r = dirtool({reader, look});
        EXPECT_EQ(r.status, 0) << look << ": " << r.out << r.err;
    }
    r = dirtool({reader, "settings", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("station 42 (0x2A)"), std::string::npos) << r.out;

    for (const RoleCommand &c : WRITING_COMMANDS) {
        std::vector<std::string> args = c.args;
        for (std::string &a : args)
            a = a == "@" ? reader : a == "FILE" ? file : a;
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = dirtool(args, c.input);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("the store may only be read by the role lookups_reader (permission "
                             "denied for table "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("Thr0waway"), std::string::npos) << r.err;
    }
    EXPECT_EQ(content_of(as(PgRole::owner)), held) << "nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolRoles,
                         ::testing::Values(Backend::postgresql, Backend::pgbouncer),
                         backend_test_name);

} // namespace
} // namespace store_test
