/* Files that are not a store, and stores that must not appear:
 *   - another program's SQLite database (its own tables, a user_version of its own) is refused
 *     by every way into the store (store_open, dirtool's export and import, the demo), with its
 *     reason, and not a byte of it, nor a file beside it, is written;
 *   - a store to which another program added a table of its own is still a store, and the table
 *     stays as it was;
 *   - the store's mark in a file's header: new and upgraded stores bear it, and a database that
 *     bears it is still judged by its tables;
 *   - a path that is not a regular file (/dev/null, a directory, a FIFO) is refused at once and
 *     nothing is made beside it;
 *   - the commands that only read or delete (store_open_existing, dirtool export and delete)
 *     never make a store of a missing or empty file; import and store_open still may. */
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "conditions.h"
#include "programs.h"
#include "support.h"
#include "tests/common/files.h"

namespace store_test {
namespace {

using test_common::read_all;

/* Every file of a directory and its bytes. */
std::map<std::string, std::string> files_of(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : test_common::names_in(dir))
        files[name] = read_all(dir + "/" + name);
    return files;
}

void run_sql_at(const std::string &path, const std::string &sql)
{
    sqlite3 *db = open_directly(path);
    run_sql(db, sql);
    sqlite3_close(db);
}

ProgramRun dirtool(const std::vector<std::string> &args, const std::string &input = "")
{
    std::vector<std::string> argv = {DIRTOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input);
}

ProgramRun demo_lookup(const std::string &store)
{
    return run_program(
        {DEMO_HOST_PATH, "--store", store, "--headless", "lookup_locations", "--keys", "-"}, "Esc");
}

const char LOCATIONS_CSV[] = "code,flags,name\nL1,1,Harbour Clinic\n";

struct ForeignCase {
    const char *what;
    const char *sql;  /* makes the other program's database */
    const char *says; /* part of the refusal */
};

const ForeignCase FOREIGN[] = {
    {"another program's table, user_version 1",
     "CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL);"
     "INSERT INTO invoices VALUES (1, 9.5); PRAGMA user_version=1;",
     "invoices"},
    {"the same in WAL mode, closed",
     "PRAGMA journal_mode=WAL; CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL);"
     "INSERT INTO invoices VALUES (1, 9.5); PRAGMA user_version=1;",
     "invoices"},
    {"another program's tables, user_version 0",
     "CREATE TABLE customers (name TEXT); CREATE TABLE orders (id, customer);", "customers"},
    {"a table named like the store's, with other columns",
     "CREATE TABLE location (id INTEGER, street TEXT); PRAGMA user_version=3;", "location"},
    {"no table, and a user_version of its own", "PRAGMA user_version=7;", "user_version is 7"},
    {"only a view", "CREATE VIEW answer AS SELECT 42;", "lacks the store's tables"},
};

TEST(ForeignDatabase, IsRefusedByEveryWayInAndLeftAsItWas)
{
    for (const ForeignCase &c : FOREIGN) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("theirs.db");
        run_sql_at(path, c.sql);
        const auto before = files_of(dir.path());
        ASSERT_EQ(before.size(), 1u) << "the other program's file alone";

        EXPECT_NE(store_open(path.c_str()), 0);
        const std::string error = store_last_error();
        EXPECT_NE(error.find("cannot open " + path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(files_of(dir.path()), before) << "store_open";

        for (const auto &args : {std::vector<std::string>{path, "export", "locations"},
                                 std::vector<std::string>{path, "import", "locations"},
                                 std::vector<std::string>{path, "delete", "locations", "L1"},
                                 std::vector<std::string>{path, "generate", "locations", "5"}}) {
            ProgramRun r = dirtool(args, LOCATIONS_CSV);
            EXPECT_EQ(r.status, 1) << args[1] << ": " << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << args[1] << ": " << r.err;
            EXPECT_EQ(files_of(dir.path()), before) << "dirtool " << args[1];
        }
        ProgramRun demo = demo_lookup(path);
        EXPECT_EQ(demo.status, 1) << demo.out << demo.err;
        EXPECT_NE(demo.err.find(c.says), std::string::npos) << demo.err;
        EXPECT_EQ(files_of(dir.path()), before) << "the demo";
    }
}

/* A store that another program keeps a table of its own in: the store works, the table stays. */
TEST(ForeignDatabase, StoreWithAnotherProgramsTableIsStillAStore)
{
    TempDir dir;
    const std::string path = dir.file("store.db");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    store_close();
    run_sql_at(path, "CREATE TABLE audit (what TEXT); INSERT INTO audit VALUES ('kept');");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    add(STORE_LOCATIONS, location("L7", "Harbour Clinic"));
    Bytes out(LOCATION_SIZE);
    EXPECT_EQ(location_read("L7      ", out.data()), 0);
    store_close();
    EXPECT_EQ(query_number(DirectDb(path), "SELECT count(*) FROM audit WHERE what = 'kept'"), 1);
    ProgramRun r = dirtool({path, "export", "locations"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Harbour Clinic"), std::string::npos) << r.out;
}

TEST(ForeignDatabase, StoreOfANewerVersionIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("newer.db");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    add(STORE_LOCATIONS, location("L7", "Harbour Clinic"));
    store_close();
    run_sql_at(path, "PRAGMA user_version=9");
    const auto before = files_of(dir.path());
    EXPECT_NE(store_open(path.c_str()), 0);
    EXPECT_NE(std::string(store_last_error()).find("newer store (schema version 9)"),
              std::string::npos)
        << store_last_error();
    EXPECT_EQ(files_of(dir.path()), before);
}

/* The store's mark in the header of its file (SQLite's application_id, "DVLT"): a store made now
 * and an earlier store once upgraded bear it (an upgrade that cannot be made leaves it unmarked
 * with its version: the mark is written in the upgrade's transaction). */
constexpr sqlite3_int64 STORE_MARK = 0x44564C54;

TEST(StoreMark, NewAndUpgradedStoresBearIt)
{
    TempDir dir;
    const std::string made = dir.file("made.db"), earlier = dir.file("earlier.db");
    ASSERT_EQ(store_open(made.c_str()), 0) << store_last_error();
    store_close();
    EXPECT_EQ(query_number(DirectDb(made), "PRAGMA application_id"), STORE_MARK);

    make_earlier_store(earlier);
    EXPECT_EQ(query_number(DirectDb(earlier), "PRAGMA application_id"), 0);
    ASSERT_EQ(store_open(earlier.c_str()), 0) << store_last_error();
    store_close();
    EXPECT_EQ(query_number(DirectDb(earlier), "PRAGMA user_version"), 3);
    EXPECT_EQ(query_number(DirectDb(earlier), "PRAGMA application_id"), STORE_MARK);
}

/* A header that bears the mark spares the open a look at the file before its connection, not
 * the judgement: a database that claims it and holds something else is refused as ever, and a
 * marked store whose record table another tool changed is judged by its columns. */
struct MarkedCase {
    const char *what;
    const char *sql;  /* run on a store made by the store (marked), or on an empty file */
    bool on_store;    /* whether sql runs on a store the store made */
    const char *says; /* part of the refusal */
};

const MarkedCase MARKED[] = {
    {"another program's tables under the mark and the current version",
     "CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL);"
     "PRAGMA user_version=3; PRAGMA application_id=1146506324;",
     false, "invoices"},
    {"a location table of other columns under the mark",
     "CREATE TABLE location (id INTEGER, street TEXT);"
     "PRAGMA user_version=3; PRAGMA application_id=1146506324;",
     false, "location"},
    {"a marked store whose doctor table another tool gave a column",
     "ALTER TABLE doctor ADD COLUMN note TEXT;", true, "does not have the store's columns"},
    {"a marked store whose area table another tool made again otherwise",
     "DROP TABLE area; CREATE TABLE area (name BLOB, sort BLOB, record BLOB);", true,
     "does not have the store's columns"},
};

TEST(StoreMark, DatabasesThatBearItAreStillJudgedByTheirTables)
{
    for (const MarkedCase &c : MARKED) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("marked.db");
        if (c.on_store) {
            ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
            add(STORE_LOCATIONS, location("L7", "Harbour Clinic"));
            store_close();
        }
        run_sql_at(path, c.sql);
        ASSERT_EQ(query_number(DirectDb(path), "PRAGMA application_id"), STORE_MARK);
        const auto before = files_of(dir.path());
        EXPECT_NE(store_open(path.c_str()), 0);
        EXPECT_NE(std::string(store_last_error()).find(c.says), std::string::npos)
            << store_last_error();
        if (!c.on_store) { /* another program's file in its own journal mode: not a byte written */
            EXPECT_EQ(files_of(dir.path()), before);
        }
        ProgramRun demo = demo_lookup(path);
        EXPECT_EQ(demo.status, 1) << demo.out << demo.err;
        EXPECT_NE(demo.err.find(c.says), std::string::npos) << demo.err;
    }
}

/* Paths that name something other than a regular file are refused before anything opens them
 * (a FIFO would block the open for ever), and nothing appears beside them. */
TEST(NotAStoreFile, PathThatIsNotARegularFileIsRefusedAndNothingIsMadeBesideIt)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe"), folder = dir.file("folder");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    struct Case {
        std::string path;
        const char *says;
    } const cases[] = {
        {"/dev/null", "a character device"},
        {fifo, "a FIFO"},
        {folder, "a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            ASSERT_FALSE(std::ifstream(c.path + suffix).good()) << "there before the test";
        for (bool existing : {false, true}) {
            EXPECT_NE(existing ? store_open_existing(c.path.c_str()) : store_open(c.path.c_str()),
                      0);
            EXPECT_NE(std::string(store_last_error()).find(c.says), std::string::npos)
                << store_last_error();
        }
        ProgramRun r = dirtool({c.path, "export", "areas"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        r = dirtool({c.path, "import", "locations"}, LOCATIONS_CSV);
        EXPECT_EQ(r.status, 1) << r.err;
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(std::ifstream(c.path + suffix).good()) << c.path << suffix << " was made";
    }
    EXPECT_EQ(files_of(folder).size(), 0u);
}

/* What the commands that only read or delete do where there is no store yet. */
TEST(NoStoreYet, CommandsThatOnlyReadOrDeleteNeverMakeOne)
{
    for (bool empty_file : {false, true}) {
        SCOPED_TRACE(empty_file ? "an empty file" : "no file");
        TempDir dir;
        const std::string path = dir.file("store.db");
        if (empty_file)
            std::ofstream(path).close();
        const auto before = files_of(dir.path());

        EXPECT_EQ(store_open_existing(path.c_str()), STORE_NOT_FOUND);
        EXPECT_NE(std::string(store_last_error()).find(path), std::string::npos)
            << store_last_error();
        Bytes page(10 * LOCATION_SIZE);
        EXPECT_EQ(location_list(1, 0, 0 /* the first page */, nullptr, 0, page.data(), 10),
                  STORE_NOT_OPEN);
        EXPECT_EQ(files_of(dir.path()), before) << "store_open_existing";
        for (const auto &args : {std::vector<std::string>{path, "export", "locations"},
                                 std::vector<std::string>{path, "delete", "locations", "L1"}}) {
            ProgramRun r = dirtool(args);
            EXPECT_EQ(r.status, 1) << args[1] << ": " << r.err;
            EXPECT_NE(r.err.find("no store"), std::string::npos) << args[1] << ": " << r.err;
            EXPECT_EQ(files_of(dir.path()), before) << "dirtool " << args[1];
        }
        /* an import makes the store, as store_open does */
        ProgramRun r = dirtool({path, "import", "locations"}, LOCATIONS_CSV);
        EXPECT_EQ(r.status, 0) << r.err;
        r = dirtool({path, "export", "locations"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Harbour Clinic"), std::string::npos) << r.out;
    }
}

} // namespace
} // namespace store_test
