/* dirtool STORE info, check and settings, run as a person runs them, on SQLite, PostgreSQL and
 * through PgBouncer:
 *   - info says what the store is and holds, as text and as JSON, shows no password, and makes
 *     no store where there is none; on a standby it says so;
 *   - check finds a sound store sound, and lists what is wrong with the keys of the rows at fault
 *     (rows another program wrote, a row listed out of place, tables of an earlier version, rows
 *     an upgrade set aside, a damaged file), with exit status 1, and changes nothing, not a byte
 *     of a SQLite file;
 *   - settings list shows the settings by workstation, the display orders and the rest, the
 *     values turned from the code page; forget removes one workstation's remembered entries and
 *     nothing else, and refuses a workstation that has none;
 *   - every command line that cannot be used says what was expected, and each command's help has
 *     an example. */
#include <sys/stat.h>

#include "dirtool_fixture.h"
#include "store_content.h"
#include "tests/store/walk.h"

namespace store_test {
namespace {

// Adds nothing to Dirtool: its own name gives these tests a suite of their own, instantiated at
// the end of the file on all three backends, while DirtoolInspectSqlite runs on SQLite alone.
class DirtoolInspect : public Dirtool {};

TEST_P(DirtoolInspect, InfoSaysWhatTheStoreIsAndHolds)
{
    const std::string store = db("s");
    fill_store(store);
    ToolRun r = dirtool({store, "info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Ends just after the size label, because the size itself varies between runs and backends;
    // substr then compares this much of the output. The 9 settings are those that
    // SettingsListedByWorkstation prints: 3 + 1 + 1 for stations 1, 42 and 4294967295, 2 under
    // directory and 2 under other. An entry under other names no workstation, hence 3 of them.
    std::string expected = "store      " + shown(store) + "\nbackend    " +
                           (on_server() ? "postgresql" : "sqlite") + "\nschema     version " +
                           (on_server() ? "1" : "3") +
                           "\nareas      3\ndoctors    2\nlocations  2\nsettings   9, of 3 "
                           "workstations\nsize       ";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    if (on_server()) {
        EXPECT_NE(r.out.find("\nserver     PostgreSQL "), std::string::npos) << r.out;
        // The backend line reads postgresql with and without PgBouncer, so the pooler line is what
        // tells the two runs apart.
        EXPECT_NE(r.out.find("\nstandby    no\npooler     " +
                             std::string(GetParam() == Backend::pgbouncer ? "yes" : "no") + "\n"),
                  std::string::npos)
            << r.out;
    } else {
        EXPECT_EQ(r.out.find("server"), std::string::npos) << "only what the backend knows";
    }

    r = dirtool({store, "info", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Again a prefix that stops where the size begins. The schema version and the current version
    // are equal here because the store has just been made by the current code.
    const std::string json_store =
        "{\"store\": \"" + shown(store) + "\", \"backend\": \"" +
        (on_server() ? "postgresql" : "sqlite") +
        "\", \"schema_version\": " + (on_server() ? "1" : "3") +
        ", \"schema_version_current\": " + (on_server() ? "1" : "3") +
        ", \"areas\": 3, \"doctors\": 2, \"locations\": 2, \"settings\": "
        "9, \"workstations\": 3, \"size_bytes\": ";
    EXPECT_EQ(r.out.substr(0, json_store.size()), json_store) << r.out;
    // For SQLite the fixed text runs to the closing brace, since the server fields are all null
    // there; on a server the version text varies, so the match starts after it.
    EXPECT_NE(r.out.find(on_server() ? ", \"standby\": false, \"pooler\": "
                                     : ", \"server_version\": "
                                       "null, \"standby\": "
                                       "null, \"pooler\": "
                                       "null}\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    // Together with the check that the last character is a newline, a count of 1 proves that the
    // whole JSON object stands on a single line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line";
}

TEST_P(DirtoolInspect, InfoShowsNoPasswordAndMakesNoStore)
{
    const std::string empty = db("empty"); /* a file not there, a schema or database of no table */
    ToolRun r = dirtool({empty, "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dirtool: cannot open " + shown(empty) + ": "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("no store"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    if (!on_server()) {
        // The prefix also catches files that SQLite would put beside the database, such as
        // empty.db-journal. The rest of the test needs a connection string, so SQLite stops here.
        EXPECT_TRUE(files_named("empty").empty()) << "no file is made";
        return;
    }
    Direct look(empty);
    // pg_tables lists the tables of every schema in the database, so the query is held to the
    // connection's own schema; a doctor table of another store would otherwise be counted.
    EXPECT_EQ(look.run("SELECT count(*) FROM pg_tables WHERE tablename = 'doctor' AND schemaname = "
                       "current_schema()"),
              "0\n")
        << "no table is made";
    const std::string store = db("s");
    fill_store(store);
    // The target is a keyword=value connection string, so one more keyword can simply be appended.
    // The run has to succeed, so that the store line really is printed and has a password to mask.
    const std::string secret = store + " password=hunter2secret";
    r = dirtool({secret, "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("password=***"), std::string::npos) << r.out;
    // Both streams are searched, since a password could leak through a message on standard error
    // as well as through the store line.
    EXPECT_EQ((r.out + r.err).find("hunter2secret"), std::string::npos);
}

TEST_P(DirtoolInspect, ASoundStoreIsSoundAndCheckChangesNothing)
{
    const std::string store = db("s");
    fill_store(store);
    // Read before content_of opens the store, and compared after both check runs, so the bytes
    // have to survive that reading too. On a server there is no file to compare, and the contents
    // at the end stand in for it.
    const std::string before = on_server() ? "" : read_all(store);
    const Content content = content_of(store);
    // The empty string stands for a plain check. It is not passed on, because the fixture would
    // quote it and dirtool would receive an empty argument.
    for (const char *full : {"", "--full"}) {
        SCOPED_TRACE(full);
        std::vector<std::string> args = {store, "check"};
        if (*full)
            args.push_back(full);
        ToolRun r = dirtool(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::string integrity =
            on_server()
                ? "integrity  not checked: the postgresql server keeps its own files sound (no "
                  "check for a client to run)\n"
                : std::string("integrity  ok (") + (*full ? "integrity_check" : "quick_check") +
                      ")\n";
        // The whole output is compared, not a part of it, so an extra line about any table fails
        // the test.
        EXPECT_EQ(r.out, integrity + "schema     version " + (on_server() ? "1" : "3") +
                             "\nareas      3 rows, each listed where its record stands\n"
                             "doctors    2 rows, each listed where its record stands\n"
                             "locations  2 rows, each listed where its record stands\n"
                             "set aside  none\nsound\n");
    }
    if (!on_server()) {
        EXPECT_EQ(read_all(store), before) << "not a byte of the file changes";
    }
    EXPECT_EQ(content_of(store), content);
}

/* A location whose sort name another program changed: listed where its record does not stand. */
TEST_P(DirtoolInspect, CheckFindsARowListedOutOfPlace)
{
    const std::string store = db("s");
    fill_store(store);
    // The key is padded with blanks to its 8 bytes and cast to BLOB: SQLite never finds a TEXT
    // equal to a BLOB, so without the cast the update would match no row and the store would stay
    // sound.
    const std::string where = "code = CAST('L1      ' AS BLOB)";
    if (on_server()) {
        Direct other(
            store); /* another program's connection, through the pooler where there is one */
        ASSERT_TRUE(other.ok());
        // convert_to turns the text into bytea, as the columns hold bytes. The new sort name keeps
        // the width of 30 bytes, ZZZ and 27 blanks here and thirty Zs on SQLite, so its content is
        // what is wrong, not its length.
        EXPECT_EQ(other.run("UPDATE location SET sort_name = convert_to(rpad('ZZZ', 30), 'UTF8') "
                            "WHERE code = convert_to('L1      ', 'UTF8')"),
                  "");
    } else {
        DirectDb other(store);
        run_sql(other, "UPDATE location SET sort_name = CAST('" + std::string(30, 'Z') +
                           "' AS BLOB) WHERE " + where);
    }
    ToolRun r = dirtool({store, "check"});
    EXPECT_EQ(r.status, 1);
    // The faulty row comes first, its key shown without the padding, and then the table's tally,
    // which still counts both rows.
    EXPECT_NE(r.out.find("\nlocations  \"L1\": its sort names are not its record's names, so the "
                         "name order lists it where its record does not stand\nlocations  2 rows, "
                         "1 of them at fault\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nnot sound: 1 problem\n"), std::string::npos) << r.out;
    // Standard error gets just the verdict and the count; the details stay on standard output,
    // where a caller can redirect them.
    EXPECT_EQ(r.err,
              "dirtool: " + shown(store) + " is not sound: 1 problem, listed on standard output\n");
}

/* Rows that another program wrote into a SQLite file with the schema's checks turned off. */
struct ForeignRow {
    const char *what;
    StoreKind kind;
    // A function and not a finished row, so that the row is built when the test asks for it and
    // not while this static table is initialised.
    std::function<Row()> row;
    const char *line; /* what check says of it */
};

// Starts each case from the row that store_row makes of a record. The cases then spoil one column:
// front() is the key, back() the record, and for an area [1] is the sort name.
Row with_record(StoreKind kind, Bytes record) { return store_row(kind, record); }

// Each line expected from check names the row by its key column, with trailing blanks left out,
// and then gives the reason that the row is not listed.
const ForeignRow FOREIGN_ROWS[] = {
    {"a record of 12 bytes", STORE_DOCTORS,
     [] {
         // The key column stays whole while the record is cut, so check can still name the row as
         // D9.
         Row r = with_record(STORE_DOCTORS, doctor("D9", "Short", "Record"));
         r.back().bytes.resize(12);
         return r;
     },
     "doctors    \"D9\": not listed: its record has 12 bytes, where a doctor record has 373"},
    {"a key that is not its record's", STORE_LOCATIONS,
     [] {
         // The record says LX and the column LY; the report goes by the column, the key under
         // which the row can be found.
         Row r = with_record(STORE_LOCATIONS, location("LX", "Elsewhere"));
         r.front().bytes = fixed("LY", 8);
         return r;
     },
     "locations  \"LY\": not listed: its code column is not the code that its record holds"},
    {"a key as TEXT", STORE_LOCATIONS,
     [] {
         // The bytes are the right ones and just the storage type differs: SQLite keeps a type
         // with each value, and a TEXT key does not compare equal to the same bytes as a BLOB.
         Row r = with_record(STORE_LOCATIONS, location("LT", "Text key"));
         r.front() = text_value(fixed("LT", 8));
         return r;
     },
     "locations  \"LT\": not listed: its code column is not stored as bytes"},
    {"a blank key", STORE_AREAS,
     [] {
         // Nothing is spoiled afterwards: the name in the record is itself blank, so the row
         // agrees with its record and is still at fault.
         Row r = with_record(STORE_AREAS, area("        "));
         return r;
     },
     "areas      \"\": not listed: its record's name is blank"},
    {"an area's sort name that is not its name", STORE_AREAS,
     [] {
         // The sort name that belongs to West is WEST, padded to 20 bytes; EAST has the right
         // width but would list the area in the wrong place.
         Row r = with_record(STORE_AREAS, area("West"));
         r[1].bytes = fixed("EAST", 20);
         return r;
     },
     "areas      \"West\": not listed: its sort name is not its name in capitals"},
    {"a key with a control byte, shown escaped", STORE_DOCTORS,
     [] {
         // The record cut to 300 bytes is the fault that gets the row reported; the case is about
         // the key, whose byte 0x1B has to appear as the four characters \x1B and not reach the
         // terminal raw.
         Row r = with_record(STORE_DOCTORS, doctor("D\x1B", "Escape", "Code"));
         r.back().bytes.resize(300);
         return r;
     },
     "doctors    \"D\\x1B\": not listed: its record has 300 bytes, where a doctor record has 373"},
};

// For the tests that write to the database file itself or compare it byte by byte, which a
// server's store does not allow.
class DirtoolInspectSqlite : public Dirtool {};

TEST_P(DirtoolInspectSqlite, CheckListsRowsThatAnotherProgramWroteAndChangesNothing)
{
    int n = 0;
    for (const ForeignRow &f : FOREIGN_ROWS) {
        SCOPED_TRACE(f.what);
        // A new store for each case, so that one bad row cannot account for the report on another.
        // The blank in the name also shows that a path with a space works.
        const std::string store = db("foreign " + std::to_string(++n));
        fill_store(store);
        {
            // The block ends the other program's connection before the file is read and dirtool
            // runs.
            DirectDb other(store);
            run_sql(other, "PRAGMA ignore_check_constraints=ON");
            ASSERT_EQ(insert_row(other, table_of(f.kind), f.row()), SQLITE_OK);
        }
        const std::string before = read_all(store);
        ToolRun r = dirtool({store, "check"});
        EXPECT_EQ(r.status, 1);
        // The newline on either side makes f.line match a complete line, not a part of a longer
        // one.
        EXPECT_NE(r.out.find(std::string("\n") + f.line + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" of them at fault\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nnot sound: "), std::string::npos) << r.out;
        EXPECT_EQ(read_all(store), before) << "not a byte of the file changes";
    }
}

TEST_P(DirtoolInspectSqlite, CheckSaysAnEarlierStoreIsBehindAndLeavesItSo)
{
    const std::string store = db("earlier");
    make_earlier_store(store);
    {
        // Inside this block db is the connection and hides the fixture's method of that name; the
        // block closes it before the bytes are read.
        DirectDb db(store);
        ASSERT_EQ(insert_row(db, "location", store_row(STORE_LOCATIONS, make(STORE_LOCATIONS, 3))),
                  SQLITE_OK);
    }
    const std::string before = read_all(store);
    ToolRun r = dirtool({store, "check"});
    EXPECT_EQ(r.status, 1);
    // An old version counts as a problem, hence status 1, yet check goes on to the rows in the old
    // tables, as the locations line below shows.
    EXPECT_NE(r.out.find("\nschema     version 1, older than the current 3: the next open that "
                         "may write upgrades it\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nlocations  1 row, listed where its record stands\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(read_all(store), before) << "not upgraded";
    // info has to open the store without upgrading it as well, so the bytes are compared once more
    // after it.
    r = dirtool({store, "info"});
    EXPECT_NE(r.out.find("schema     version 1 (the current version is 3: the next open that may "
                         "write upgrades it)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_all(store), before) << "not upgraded";
}

TEST_P(DirtoolInspectSqlite, CheckListsRowsThatAnUpgradeSetAside)
{
    const std::string store = db("earlier");
    make_earlier_store(store);
    {
        DirectDb db(store);
        // A doctor's record cut to 20 bytes. The insert has to succeed, so the earlier schema must
        // accept what the upgrade will later refuse to keep.
        Row short_record = store_row(STORE_DOCTORS, make(STORE_DOCTORS, 1));
        short_record.back().bytes.resize(20);
        ASSERT_EQ(insert_row(db, "doctor", short_record), SQLITE_OK);
    }
    // This open through the store library does the upgrade; check would not, as the test above
    // shows. The block before it has already closed the other connection.
    open("earlier"); /* upgraded: the row goes to doctor_set_aside */
    store_close();
    ToolRun r = dirtool({store, "check"});
    EXPECT_EQ(r.status, 1);
    // A count of 1 problem says that the row set aside is all that is wrong: the upgraded tables
    // are otherwise sound and at the current version.
    EXPECT_NE(r.out.find("\nset aside  1 row of doctors that the store's upgrade could not keep as "
                         "records, in the table doctor_set_aside\nnot sound: 1 problem\n"),
              std::string::npos)
        << r.out;
}

TEST_P(DirtoolInspectSqlite, CheckOfADamagedFileSaysSo)
{
    const std::string store = db("damaged");
    // 3000 records of 373 bytes come to over a million bytes, so the range overwritten below lies
    // well inside the file and in pages that are in use.
    ASSERT_EQ(dirtool({store, "generate", "doctors", "3000"}).status, 0);
    std::string bytes = read_all(store);
    ASSERT_GT(bytes.size(), 40960u);
    // 16384 / 4096 = 4, so four whole pages stay intact before the damage. Page 1 holds the file
    // header and the root of the schema table; with that destroyed SQLite could not open the file
    // as a database at all.
    for (size_t i = 16384; i < 32768; ++i)
        bytes[i] = static_cast<char>(0xA5); /* pages 5 to 8 of 4096 bytes */
    spit(store, bytes);
    for (const char *how : {"", "--full"}) {
        SCOPED_TRACE(how);
        std::vector<std::string> args = {store, "check"};
        if (*how)
            args.push_back(how);
        ToolRun r = dirtool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\nintegrity  Page "), std::string::npos) << r.out;
        // The walk over the doctors fails, but check has to carry on to the set-aside line and the
        // verdict instead of stopping at the first error.
        EXPECT_NE(r.out.find("\ndoctors    cannot be read: walking the rows: database disk image "
                             "is malformed\n"),
                  std::string::npos)
            << "what can be checked still is: " << r.out;
        EXPECT_NE(r.out.find("\nset aside  none\nnot sound: "), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(" is not sound: "), std::string::npos) << r.err;
    }
    // Compared with the damaged bytes that the test wrote, not with the file as generated.
    EXPECT_EQ(read_all(store), bytes) << "check repairs nothing";
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolInspectSqlite, ::testing::Values(Backend::sqlite),
                         backend_test_name);

/* info through a standby of the cluster (the pooler's database, read there). */
TEST(DirtoolInfoOnAStandby, SaysItIsAStandby)
{
    std::string skip;
    const std::string cluster = pg_test_cluster(&skip);
    if (cluster.empty())
        GTEST_SKIP() << skip;
    PgDatabase database;
    ASSERT_EQ(database.create(cluster), "");
    // Opening the store on the primary creates its tables; a standby is read-only and gets them by
    // replication.
    ASSERT_EQ(store_open(database.target("primary").c_str()), 0) << store_last_error();
    store_close();
    const std::string standby = database.target("standby");
    std::string out;
    // Replication takes a moment, so info is run again until it succeeds: up to 500 times with 10
    // ms between, at least 5 seconds before giving up. A standby that has no tables yet makes info
    // fail, which leaves out empty and keeps the loop going.
    for (int i = 0; i < 500 && out.find("standby    yes") == std::string::npos; ++i) {
        usleep(10000); /* until the standby has the tables */
        TempDir dir;
        // Runs the tool without the fixture's dirtool(), as this test is not a TEST_P of that
        // class; errors are dropped because failures are expected while waiting.
        const int raw = system(
            ("'" DIRTOOL_PATH "' '" + standby + "' info >'" + dir.file("out") + "' 2>/dev/null")
                .c_str());
        out = WIFEXITED(raw) && WEXITSTATUS(raw) == 0 ? read_all(dir.file("out")) : "";
    }
    EXPECT_NE(out.find("\nstandby    yes\n"), std::string::npos) << out;
}

TEST_P(DirtoolInspect, SettingsListedByWorkstation)
{
    const std::string store = db("s");
    fill_store(store);
    ToolRun r = dirtool({store, "settings", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Stations come in numeric order with their keys in hexadecimal, so 42 is 2A. CurrentArea:02A
    // has a leading zero, so it goes under other and not to station 42. In the values, bytes of
    // the code page become UTF-8, while control bytes, and the byte E9 in a key, are shown
    // escaped.
    EXPECT_EQ(r.out, "station 1 (0x1)\n"
                     "  CurrentArea:1            [\xC3\x84rztehaus           ]\n"
                     "  CurrentDoctor:1          [D2      ]\n"
                     "  CurrentLocation:1        [L1      ]\n"
                     "station 42 (0x2A)\n"
                     "  CurrentLocation:2A       [L2      ]\n"
                     "station 4294967295 (0xFFFFFFFF)\n"
                     "  CurrentArea:FFFFFFFF     [North               ]\n"
                     "directory\n"
                     "  DocMaint:DisplayOrder    [1] name order\n"
                     "  LocMaint:DisplayOrder    [0] code order\n"
                     "other\n"
                     "  CurrentArea:02A          [not the lookups' form]\n"
                     "  Printer \\xE9             [\xE2\x96\xA0\\x01 LPT1 ]\n");
    // Lower-case 0x2a is 2 * 16 + 10 = 42, the station whose key is written 2A. With --station the
    // directory and other groups are left out.
    r = dirtool({store, "settings", "list", "--station", "0x2a", "--codepage", "1252"});
    EXPECT_EQ(r.out, "station 42 (0x2A)\n  CurrentLocation:2A       [L2      ]\n");
    // The option joined to its value by an equals sign. The same stored byte 0x8E that read as A
    // with diaeresis in the default code page 850 reads differently here.
    r = dirtool({store, "settings", "list", "--station=1", "--codepage", "1252"});
    EXPECT_NE(r.out.find("[\xC5\xBDrztehaus           ]"), std::string::npos)
        << "0x8E is Z with caron in 1252: " << r.out;
    // For list, a station without entries is an answer and not a failure, so the status is 0;
    // forget gives 1 in the same situation.
    r = dirtool({store, "settings", "list", "--station", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "station 5 (0x5): no remembered entries\n");
}

TEST_P(DirtoolInspect, ForgetRemovesOneWorkstationsEntriesAndNothingElse)
{
    const std::string store = db("s");
    fill_store(store);
    const Content before = content_of(store);
    ToolRun r = dirtool({store, "settings", "forget", "--station", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: forgot 3 remembered entries of station 1 (0x1)\n");
    EXPECT_EQ(r.out, "");
    Content expected = before;
    auto &s = expected.settings;
    // Builds the expected contents by taking the three keys of station 1 out of a copy of the
    // contents before; remove_if keeps the order of the rest, so the two can be compared as a
    // whole.
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](const std::pair<std::string, std::string> &kv) {
                               return kv.first == "CurrentArea:1" ||
                                      kv.first == "CurrentDoctor:1" ||
                                      kv.first == "CurrentLocation:1";
                           }),
            s.end());
    // Makes sure that all three keys were there to begin with; a key missing from the filled store
    // would otherwise weaken the comparison below without a sign.
    ASSERT_EQ(s.size(), before.settings.size() - 3);
    EXPECT_EQ(content_of(store), expected);

    // 0x1 names the same station as 1, whose entries are now gone. Forgetting nothing is a
    // failure, so that a mistyped number does not pass for a success.
    r = dirtool({store, "settings", "forget", "--station", "0x1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dirtool: station 1 (0x1) has no remembered entries in " + shown(store) +
                         "; nothing removed\n");
    r = dirtool({store, "settings", "forget", "--station", "0x2A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dirtool: forgot 1 remembered entry of station 42 (0x2A)\n");
    // 3 entries of station 1 and 1 of station 42 make 4. CurrentArea:02A stays, although 02A read
    // as a number would be 42 too.
    EXPECT_EQ(content_of(store).settings.size(), before.settings.size() - 4);
}

struct UsageCase {
    std::vector<std::string> args; /* "@" stands for the test's store */
    const char *message;           /* part of standard error */
    const char *usage;             /* the usage line that follows it */
};

// The numbers are chosen at the edge: 4294967296 and 0x100000000 are both 2^32, one past the
// largest station. x2A lacks the leading 0 of a hexadecimal number. Code page 850 is valid for
// list, but forget refuses the option itself.
const UsageCase USAGE[] = {
    {{"@"},
     "dirtool: no command after STORE: expected export, import, delete or generate (with a KIND), "
     "or init, info, check or settings\n",
     "usage: dirtool STORE export KIND"},
    {{"info", "@"},
     "dirtool: STORE comes first, then the command: dirtool STORE info ...\n",
     "usage: dirtool STORE info [--json]\n"},
    {{"@", "info", "extra"},
     "dirtool: unexpected argument 'extra': info takes no argument but "
     "--json\n",
     "usage: dirtool STORE info [--json]\n"},
    {{"@", "info", "--yaml"},
     "dirtool: unknown option '--yaml' for info: it takes --json\n",
     "usage: dirtool STORE info [--json]\n"},
    {{"@", "check", "--fast"},
     "dirtool: unknown option '--fast' for check: it takes --full\n",
     "usage: dirtool STORE check [--full]\n"},
    {{"@", "settings"},
     "dirtool: settings needs list or forget\n",
     "usage: dirtool STORE settings list [--station N] [--codepage N]\n       dirtool STORE "
     "settings forget --station N\n"},
    {{"@", "settings", "show"},
     "dirtool: settings takes list or forget, not 'show'\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "forget"},
     "dirtool: settings forget needs --station N: the workstation to forget\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "forget", "--station", "x2A"},
     "dirtool: --station takes a workstation number from 0 to 4294967295 (0xFFFFFFFF), decimal or "
     "hexadecimal with 0x, not 'x2A'\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "forget", "--station", "4294967296"},
     ", not '4294967296'\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "forget", "--station", "0x100000000"},
     ", not '0x100000000'\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "forget", "--station"},
     "dirtool: --station takes a workstation number from 0 to 4294967295 (0xFFFFFFFF), decimal or "
     "hexadecimal with 0x\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "forget", "--station", "1", "--codepage", "850"},
     "dirtool: unknown option '--codepage' for settings forget: it takes --station N\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "list", "--codepage", "852"},
     "dirtool: --codepage takes 850 (the default), 437, 858 or 1252, not '852'\n",
     "usage: dirtool STORE settings list"},
    {{"@", "settings", "list", "all"},
     "dirtool: unexpected argument 'all': settings list takes no argument\n",
     "usage: dirtool STORE settings list"},
};

TEST_P(DirtoolInspect, CommandLinesThatCannotBeUsedSayWhatWasExpected)
{
    const std::string store = db("u");
    for (const UsageCase &c : USAGE) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(on_store(c.args, store));
        // Status 2 is for a command line that cannot be used, apart from the 1 of a command that
        // ran and failed or found a fault.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    if (!on_server()) {
        // db() only makes up a path on SQLite, so any file that starts with u would have been made
        // by dirtool.
        EXPECT_TRUE(files_named("u").empty())
            << "a command line that cannot be used touches no store";
    }
}

struct HelpCase {
    std::vector<std::string> args;
    const char *starts; /* standard output starts with it */
    const char *example;
};

// Help is given with STORE in front and without it, as in check -h, where the command is the first
// argument. Both settings commands share one help text, so asking about forget shows the usage of
// list too.
const HelpCase HELPS[] = {
    {{"@", "info", "--help"},
     "usage: dirtool STORE info [--json]\n\nSays what STORE is",
     "Example:\n  dirtool ~/.local/share/lookups-demo/demo.db info\n"},
    {{"check", "-h"},
     "usage: dirtool STORE check [--full]\n\nChecks whether STORE is sound",
     "Example:\n  dirtool ~/.local/share/lookups-demo/demo.db check\n"},
    {{"@", "settings", "forget", "--help"},
     "usage: dirtool STORE settings list [--station N] [--codepage N]\n       dirtool STORE "
     "settings forget --station N\n\nlist shows",
     "Example:\n  dirtool ~/.local/share/lookups-demo/demo.db settings list\n"},
};

TEST_P(DirtoolInspect, HelpOfEachCommandWithAnExample)
{
    for (const HelpCase &c : HELPS) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(on_store(c.args, db("h")));
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can match at the very start and nowhere else, so this tests a
        // prefix without searching the whole text.
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nSTORE is a SQLite file or a PostgreSQL connection string.\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(c.example), std::string::npos) << r.out;
        // Help that was asked for is the result, so it goes to standard output with status 0; the
        // usage shown after a mistake goes to standard error.
        EXPECT_EQ(r.err, "");
    }
}

// Every DirtoolInspect test runs once for each backend. Where no PostgreSQL server or cluster can
// be had, the fixture's SetUp skips that run and gives the reason.
INSTANTIATE_TEST_SUITE_P(Backends, DirtoolInspect,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);

} // namespace
} // namespace store_test
