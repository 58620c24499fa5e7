/* An earlier store (version 1 or 2) whose upgrade cannot finish, and other programs' objects in
 * an earlier store:
 *   - an upgrade that fails for a cause other than another process's lock (a full disk, an
 *     address-space limit, another program's view or trigger that the upgrade would break)
 *     rolls back whole: the store opens as it is, for reading, its lookups work, a write is
 *     refused with the cause in the error text, and not a byte of it changed; with the cause
 *     removed, the next open upgrades it;
 *   - other programs' views, triggers and indexes survive an upgrade and work as before (a
 *     trigger on a store table still fires on the store's own writes);
 *   - a store in rollback-journal mode beside a reader that holds its lock is upgraded, or
 *     opened as it is, within the busy bound, and the upgrade leaves it in WAL mode. */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "conditions.h"
#include "tools/generate/generate.h"
#include "walk.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace store_test {
namespace {

const OrderCase LOCATIONS_BY_NAME{STORE_LOCATIONS, 1, "locations_by_name"};
const OrderCase DOCTORS_BY_NAME{STORE_DOCTORS, 1, "doctors_by_name"};
const StoreKind KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};

/* An earlier store at path, as its version wrote it, holding `count` generated records of each
 * kind (doctors: `doctors` of them); journal is its journal mode. */
void make_earlier(int version, const std::string &path, long count, long doctors,
                  const char *journal = "WAL")
{
    const long counts[] = {count, doctors, count}; /* by StoreKind */
    if (version == 1) {
        make_earlier_store(path);
        sqlite3 *db = open_directly(path);
        run_sql(db, "BEGIN");
        for (StoreKind kind : KINDS) {
            Bytes record(store_record_size(kind));
            for (long n = 0; n < counts[kind]; ++n) {
                generate_record(kind, counts[kind], 1, n, record.data());
                ASSERT_EQ(insert_row(db, table_of(kind), store_row(kind, record)), SQLITE_OK);
            }
        }
        run_sql(db, "INSERT INTO setting VALUES ('LocMaint:DisplayOrder', '1'); COMMIT");
        sqlite3_close(db);
    } else {
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        std::string error;
        for (StoreKind kind : KINDS)
            ASSERT_EQ(generate_directory(kind, counts[kind], 1, &error), 0) << error;
        ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0);
        store_close();
        sqlite3 *db = open_directly(path);
        run_sql(db, "DROP TRIGGER doctor_by_name_before_insert; DROP TRIGGER doctor_by_name_insert;"
                    "DROP TRIGGER doctor_by_name_update; DROP TRIGGER doctor_by_name_delete;"
                    "DROP TABLE doctor_by_name;"
                    "CREATE INDEX doctor_by_name ON doctor (sort_name_1, sort_name_2, code);"
                    "PRAGMA user_version=2;");
        sqlite3_close(db);
    }
    sqlite3 *db = open_directly(path);
    run_sql(db, std::string("PRAGMA journal_mode=") + journal);
    sqlite3_close(db);
}

/* Everything the database holds: its user_version and its schema as text, and a digest (FNV-1a)
 * of every value of every row of every table, in its key order. */
std::string content_of(const std::string &path)
{
    DirectDb db(path);
    std::string out = "user_version " + std::to_string(query_number(db, "PRAGMA user_version"));
    std::vector<std::string> tables;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY name",
                       -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
        out += "\n" + type + " " + name + ": " +
               reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
        if (type == "table")
            tables.push_back(name);
    }
    sqlite3_finalize(s);
    for (const std::string &table : tables) {
        uint64_t digest = 1469598103934665603ull;
        auto mix = [&](const void *bytes, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                digest ^= static_cast<const unsigned char *>(bytes)[i];
                digest *= 1099511628211ull;
            }
        };
        long rows = 0;
        s = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY 1").c_str(), -1, &s,
                           nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const int type = sqlite3_column_type(s, c);
                const size_t size = static_cast<size_t>(sqlite3_column_bytes(s, c));
                mix(&type, sizeof type);
                mix(&size, sizeof size);
                mix(sqlite3_column_blob(s, c), size);
            }
        }
        sqlite3_finalize(s);
        out +=
            "\n" + table + ": " + std::to_string(rows) + " rows, digest " + std::to_string(digest);
    }
    return out;
}

std::string journal_mode(const std::string &path)
{
    DirectDb db(path);
    sqlite3_stmt *s = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        mode = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return mode;
}

/* The open store is the earlier one, read as it is: its lookups list what it holds, and a
 * write is refused as one to a store that may only be read, saying `cause`. */
void expect_read_as_it_is(const Model &locations, const std::string &cause)
{
    EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), locations.keys());
    EXPECT_EQ(walk_backward(LOCATIONS_BY_NAME, 10), locations.keys());
    char value[100];
    EXPECT_EQ(setting_get("LocMaint:DisplayOrder", value), 0);
    EXPECT_STREQ(value, "1");
    Bytes l = location("NEWLOC", "After the upgrade");
    EXPECT_EQ(location_write("        ", l.data()), STORE_READ_ONLY);
    const std::string error = store_last_error();
    EXPECT_NE(error.find("earlier version"), std::string::npos) << error;
    EXPECT_NE(error.find(cause), std::string::npos) << error;
}

/* The open store is upgraded and holds what the earlier one held, and takes writes. */
void expect_upgraded(const std::string &path, const Model &locations)
{
    EXPECT_EQ(query_number(DirectDb(path), "PRAGMA user_version"), 3);
    EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), locations.keys());
    Bytes l = location("NEWLOC", "After the upgrade");
    EXPECT_EQ(location_write("        ", l.data()), 0) << store_last_error();
}

class EarlierStoreFault : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { store_close(); }
    int version() const { return GetParam(); }
    TempDir dir_;
    const std::string path_ = dir_.file("earlier.db");
};

TEST_P(EarlierStoreFault, DiskWithoutRoomLeavesItAsItWasAndReadable)
{
    SmallDisk disk(16);
    if (!disk.skip().empty())
        GTEST_SKIP() << disk.skip();
    const std::string path = disk.file("earlier.db");
    make_earlier(version(), path, 3000, 3000);
    const Model locations = generated_model(LOCATIONS_BY_NAME, 3000);
    const std::string before = content_of(path);
    /* room for the log's index and a little of the log, not for the upgrade's rewrite */
    disk.fill(192 * 1024);
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    expect_read_as_it_is(locations, "the disk is full");
    store_close();
    EXPECT_EQ(content_of(path), before) << "nothing of it changed";
    disk.free_space();
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    expect_upgraded(path, locations);
}

/* The size of the process's address space now, in bytes. */
rlim_t address_space_in_use()
{
    FILE *f = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        fclose(f);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST_P(EarlierStoreFault, AddressSpaceLimitLeavesItAsItWasAndReadable)
{
#if defined(UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer ends a process whose allocation fails instead of letting "
                    "it return null, so an address-space limit is tested in the plain build";
#endif
    /* The upgrade sorts every doctor's name keys and entry in memory (some 200 bytes each, 10 MB
     * for these), more than the limit leaves; reading the store needs its page cache (2 MB). */
    make_earlier(version(), path_, 1000, 50000);
    const Model locations = generated_model(LOCATIONS_BY_NAME, 1000);
    const std::string before = content_of(path_);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = address_space_in_use() + (8u << 20);
        struct rlimit bound = {limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0)
            _exit(3);
        if (store_open(path_.c_str()) != 0) {
            fprintf(stderr, "%s\n", store_last_error());
            _exit(4);
        }
        expect_read_as_it_is(locations, "out of memory");
        store_close();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit could be set, 4: the store did not open, "
                                         "1: the failures above";
    EXPECT_EQ(content_of(path_), before) << "nothing of it changed";
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    expect_upgraded(path_, locations);
}

/* Other programs' objects that the upgrade cannot keep working: it refuses, naming the object,
 * and changes nothing; once the other program's object is gone, the store is upgraded. */
TEST_P(EarlierStoreFault, ObjectOfAnotherProgramThatWouldBreakIsNamed)
{
    const struct {
        const char *what;
        const char *sql;  /* makes it */
        const char *drop; /* removes it */
        const char *says;
    } objects[] = {
        {"a view that names the doctors' name index",
         "CREATE VIEW doctor_codes AS SELECT code FROM doctor INDEXED BY doctor_by_name",
         "DROP VIEW doctor_codes", "the view doctor_codes of another program"},
        {"a trigger that names the doctors' name index",
         "CREATE TRIGGER location_seen AFTER INSERT ON location BEGIN "
         "SELECT code FROM doctor INDEXED BY doctor_by_name; END",
         "DROP TRIGGER location_seen", "the trigger location_seen of another program"},
    };
    int n = 0;
    for (const auto &o : objects) {
        SCOPED_TRACE(o.what);
        const std::string path = dir_.file("object-" + std::to_string(n++) + ".db");
        make_earlier(version(), path, 300, 300);
        run_sql(DirectDb(path), o.sql);
        const Model locations = generated_model(LOCATIONS_BY_NAME, 300);
        const std::string before = content_of(path);
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        expect_read_as_it_is(locations, o.says);
        store_close();
        EXPECT_EQ(content_of(path), before) << "nothing of it changed";
        run_sql(DirectDb(path), o.drop);
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        expect_upgraded(path, locations);
        store_close();
    }
}

/* Another program's view, trigger and index on the store's tables, and a table of its own:
 * all there after the upgrade and working as before. */
TEST_P(EarlierStoreFault, ObjectsOfAnotherProgramSurvive)
{
    make_earlier(version(), path_, 300, 300);
    run_sql(DirectDb(path_), "CREATE TABLE seen (code BLOB);"
                             "CREATE VIEW location_names AS SELECT code, sort_name FROM location;"
                             "CREATE TRIGGER location_seen AFTER INSERT ON location BEGIN "
                             "INSERT INTO seen VALUES (NEW.code); END;"
                             "CREATE INDEX location_by_record ON location (record);"
                             "CREATE VIEW doctor_count AS SELECT count(*) AS n FROM doctor;");
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    const Model locations = generated_model(LOCATIONS_BY_NAME, 300);
    expect_upgraded(path_, locations);
    DirectDb db(path_);
    EXPECT_EQ(query_number(db, "SELECT count(*) FROM location_names"), 301);
    EXPECT_EQ(query_number(db, "SELECT n FROM doctor_count"), 300);
    EXPECT_EQ(query_number(db, "SELECT count(*) FROM seen WHERE code = CAST('NEWLOC  ' AS BLOB)"),
              1)
        << "the trigger fired on the store's own write after the upgrade";
    EXPECT_EQ(query_number(db, "SELECT count(*) FROM sqlite_master WHERE name IN "
                               "('location_names', 'location_seen', 'location_by_record', "
                               "'doctor_count', 'seen')"),
              5);
    EXPECT_EQ(query_number(db, "SELECT count(*) FROM pragma_index_list('location') WHERE name = "
                               "'location_by_record'"),
              1)
        << "the index is on the new table";
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* A store in rollback-journal mode beside a reader that holds its shared lock: the open waits
 * no longer than the busy bound (5 s) in all, whatever the upgrade's steps, and reads the store
 * as it is; once the reader is gone, the next open upgrades it, into WAL mode. */
TEST_P(EarlierStoreFault, RollbackJournalBesideAReaderWaitsNoLongerThanTheBound)
{
    make_earlier(version(), path_, 2000, 2000, "DELETE");
    const Model locations = generated_model(LOCATIONS_BY_NAME, 2000);
    ASSERT_EQ(journal_mode(path_), "delete");
    const std::string before = content_of(path_);
    {
        ReaderProcess reader(path_, "SELECT count(*) FROM location;");
        ASSERT_EQ(reader.error(), "");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
        const double waited = seconds_since(start);
        EXPECT_LT(waited, 6.5) << "the busy bound is 5 s";
        EXPECT_GT(waited, 4.0) << "it waited for the reader";
        expect_read_as_it_is(locations, "cannot be upgraded now");
        store_close();
    }
    EXPECT_EQ(content_of(path_), before) << "nothing of it changed";
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    expect_upgraded(path_, locations);
    store_close();
    EXPECT_EQ(journal_mode(path_), "wal");
}

/* The same with a reader that lets go within the bound: the open waits for it and upgrades. */
TEST_P(EarlierStoreFault, RollbackJournalIsBroughtUpOnceTheReaderLetsGo)
{
    make_earlier(version(), path_, 2000, 2000, "DELETE");
    const Model locations = generated_model(LOCATIONS_BY_NAME, 2000);
    std::unique_ptr<ReaderProcess> reader(
        new ReaderProcess(path_, "SELECT count(*) FROM location;"));
    ASSERT_EQ(reader->error(), "");
    std::thread letting_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        reader.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    const int32_t opened = store_open(path_.c_str());
    const double waited = seconds_since(start);
    letting_go.join();
    ASSERT_EQ(opened, 0) << store_last_error();
    EXPECT_LT(waited, 5.5);
    expect_upgraded(path_, locations);
    store_close();
    EXPECT_EQ(journal_mode(path_), "wal");
}

std::string version_name(const ::testing::TestParamInfo<int> &info)
{
    return "version_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Earlier, EarlierStoreFault, ::testing::Values(1, 2), version_name);

} // namespace
} // namespace store_test
