/* What an administrator asks of a store (admin.h), on every backend:
 *   - counts of each kind's rows and the walk of every setting, in key order, bytes as stored;
 *   - several settings removed in one transaction, all or nothing, and only those;
 *   - the store emptied only inside a transaction, and only when it commits;
 *   - a store opened only to be looked at: everything reads, every write is refused, nothing
 *     is made (a missing file, a database without the store's tables), an earlier store is not
 *     upgraded, and a SQLite file keeps its bytes;
 *   - the rows that the lists pass over or show out of place, with their keys, and the engine's
 *     own check (SQLite's doctors' name list against their rows);
 *   - the facts that dirtool info shows. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backends.h"
#include "conditions.h"
#include "tests/common/files.h"
#include "walk.h"

namespace store_test {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The visitor gets out through the void pointer and returns 0 so that the walk goes on. The pairs
// stay in the order of the visits, so comparing the result with SETTINGS checks the order as well
// as the content.
Settings all_settings()
{
    Settings out;
    EXPECT_EQ(store_setting_each(
                  [](const std::string &key, const std::string &value, void *c) -> int32_t {
                      static_cast<Settings *>(c)->emplace_back(key, value);
                      return 0;
                  },
                  &out),
              0)
        << store_last_error();
    return out;
}

// The count starts at -1, so a call that fails without writing it can't pass for an empty table.
long long count_of(StoreKind kind)
{
    // Passed by address; the last line of the first test shows that a null address is refused
    // instead.
    long long n = -1;
    EXPECT_EQ(store_record_count(kind, &n), 0) << store_last_error();
    return n;
}

/* Settings as the lookups write them, and as another program may: in key order (bytes). */
const Settings SETTINGS = {
    {"CurrentArea:1", "North               "},
    {"CurrentDoctor:1", "D1      "},
    {"CurrentDoctor:2A", "D2      "},
    {"CurrentLocation:\xC3\xFF", "\x80\xE9t\xE9 "},
    {"DocMaint:DisplayOrder", "1"},
    {"LocMaint:DisplayOrder", "0"},
};

// Shared by the tests that need a filled store; the store itself is opened by the fixture, and a
// test calls fill() only when it wants rows.
class Admin : public BackendFixture {
protected:
    // Leaves 1 area, 3 doctors, 5 locations and the six SETTINGS. The three counts differ so that
    // a call that mixes up the kinds shows in the numbers. A failed ASSERT here returns from
    // fill() alone, and the test that called it goes on.
    void fill()
    {
        add(STORE_AREAS, area("North"));
        for (int i = 0; i < 3; ++i)
            add(STORE_DOCTORS, make(STORE_DOCTORS, i));
        for (int i = 0; i < 5; ++i)
            add(STORE_LOCATIONS, make(STORE_LOCATIONS, i));
        for (const auto &s : SETTINGS)
            ASSERT_EQ(setting_put(s.first.c_str(), s.second.c_str()), 0) << store_last_error();
    }
};

// The store is read before fill() as well as after it, so an empty table has to count as 0 and an
// empty walk has to succeed with no visits.
TEST_P(Admin, CountsAndTheSettingsWalkInKeyOrder)
{
    EXPECT_EQ(count_of(STORE_DOCTORS), 0);
    EXPECT_EQ(all_settings(), Settings());
    fill();
    EXPECT_EQ(count_of(STORE_AREAS), 1);
    EXPECT_EQ(count_of(STORE_DOCTORS), 3);
    EXPECT_EQ(count_of(STORE_LOCATIONS), 5);
    EXPECT_EQ(all_settings(), SETTINGS);
    /* a visit that stops the walk: its result */
    int seen = 0;
    // The visitor returns 0 for the first setting and 77 for the second. The walk must hand back
    // that 77 as its own result, and seen staying at 2 proves that none of the other four settings
    // was visited afterwards.
    EXPECT_EQ(store_setting_each([](const std::string &, const std::string &, void *c)
                                     -> int32_t { return ++*static_cast<int *>(c) == 2 ? 77 : 0; },
                                 &seen),
              77);
    EXPECT_EQ(seen, 2);
    // A null place for the count is an error of the caller, not a request to skip the count.
    EXPECT_EQ(store_record_count(STORE_AREAS, nullptr), STORE_BAD_ARGUMENT);
}

// Follows one key from removal through a reopened store, then repeats the removal, then tries one
// that is rolled back.
TEST_P(Admin, SettingsRemovedAtOnceAreOnlyThoseAndStayGone)
{
    fill();
    long long removed = -1;
    // Of the three keys only CurrentDoctor:2A is in SETTINGS, so the call succeeds and reports 1,
    // not 3.
    ASSERT_EQ(store_settings_remove({"CurrentDoctor:2A", "CurrentArea:2A", "CurrentLocation:2A"},
                                    &removed),
              0)
        << store_last_error();
    EXPECT_EQ(removed, 1) << "the keys without a value are passed over";
    Settings left = SETTINGS;
    // Index 2 is CurrentDoctor:2A; the five others must keep their values and their order.
    left.erase(left.begin() + 2);
    EXPECT_EQ(all_settings(), left);
    // Reading again after a reopen shows that the removal was stored and was not just a state of
    // the open store.
    store_.reopen();
    EXPECT_EQ(all_settings(), left);
    // Removing a key that has gone is a success with a count of 0, so a caller may repeat a
    // removal.
    ASSERT_EQ(store_settings_remove({"CurrentDoctor:2A"}, &removed), 0);
    EXPECT_EQ(removed, 0);
    /* inside a transaction that does not commit, nothing goes */
    if (backend() != Backend::memory) { /* the memory store's settings keep each change at once */
        // The transaction object leaves its scope without commit(), which has to undo the removals
        // made through it.
        StoreTransaction transaction;
        ASSERT_EQ(transaction.begin(), 0) << store_last_error();
        ASSERT_EQ(store_settings_remove({"CurrentArea:1", "CurrentDoctor:1"}, &removed), 0);
        // The count tells what was removed inside the transaction, so it is 2 here even though
        // both settings are back after the block.
        EXPECT_EQ(removed, 2);
    }
    // Checked outside the block above because the rollback happens only when the transaction
    // object is destroyed.
    if (backend() != Backend::memory) {
        EXPECT_EQ(all_settings(), left);
    }
    EXPECT_EQ(store_settings_remove({"k"}, nullptr), STORE_BAD_ARGUMENT);
}

// Keys and values are byte strings that need not be valid UTF-8, but a zero byte in either is
// refused.
TEST_P(Admin, ASettingIsSetAsItsBytes)
{
    // The byte C3 would open a two-byte UTF-8 character and FF can't follow it, so a backend that
    // treated the key as text would reject or change it.
    ASSERT_EQ(store_setting_set("CurrentLocation:\xC3\xFF", "L1      "), 0) << store_last_error();
    // The second call on the same key replaces the value, even with a shorter one: the walk then
    // shows a single pair holding the two bytes 80 20.
    ASSERT_EQ(store_setting_set("CurrentLocation:\xC3\xFF", "\x80 "), 0) << store_last_error();
    EXPECT_EQ(all_settings(), (Settings{{"CurrentLocation:\xC3\xFF", "\x80 "}}));
    // The explicit length 3 keeps the zero byte in the string; built from the literal alone, the
    // string would end after "a" and the refusal would not be tested.
    EXPECT_EQ(store_setting_set(std::string("a\0b", 3), "v"), STORE_BAD_ARGUMENT);
    EXPECT_EQ(store_setting_set("k", std::string("v\0", 2)), STORE_BAD_ARGUMENT);
    EXPECT_EQ(all_settings().size(), 1u) << "nothing of a refused one is stored";
}

// Clears the store three ways: without a transaction, in one that is dropped, and in one that
// commits.
TEST_P(Admin, EmptiedOnlyInsideATransactionAndOnlyWhenItCommits)
{
    fill();
    // The refusal must come before anything is deleted, which the unchanged count of 3 doctors on
    // the next line confirms.
    EXPECT_EQ(store_clear(), STORE_BAD_ARGUMENT) << "not outside a transaction";
    EXPECT_EQ(count_of(STORE_DOCTORS), 3);
    {
        StoreTransaction transaction;
        ASSERT_EQ(transaction.begin(), 0) << store_last_error();
        ASSERT_EQ(store_clear(), 0) << store_last_error();
        // The transaction sees its own deletions, so the count is 0 here and 3 again once the
        // block has ended.
        EXPECT_EQ(count_of(STORE_DOCTORS), 0) << "inside the transaction";
    }
    EXPECT_EQ(count_of(STORE_DOCTORS), 3) << "rolled back";
    EXPECT_EQ(count_of(STORE_LOCATIONS), 5);
    if (backend() != Backend::memory) { /* the memory store's settings keep each change at once */
        EXPECT_EQ(all_settings(), SETTINGS);
    }
    {
        StoreTransaction transaction;
        ASSERT_EQ(transaction.begin(), 0);
        ASSERT_EQ(store_clear(), 0) << store_last_error();
        // Doctor 1 was stored by fill(), so adding it again would meet its old row if the clearing
        // had left that behind. It is also the one row that must survive the commit.
        add(STORE_DOCTORS, make(STORE_DOCTORS, 1)); /* a key it held: free again */
        ASSERT_EQ(transaction.commit(), 0) << store_last_error();
    }
    // The counts are taken from a newly opened store so that they show what was committed.
    store_.reopen();
    EXPECT_EQ(count_of(STORE_AREAS), 0);
    EXPECT_EQ(count_of(STORE_DOCTORS), 1);
    EXPECT_EQ(count_of(STORE_LOCATIONS), 0);
    EXPECT_EQ(all_settings(), Settings());
}

// The counterpart of the RowFaults tests: rows written through the store itself must give no
// fault, or the check would raise false alarms.
TEST_P(Admin, ASoundStoreHasNoRowAtFault)
{
    fill();
    // Each kind goes through the check separately, with fresh counters, because rows and faults
    // are counted per call.
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        long long rows = -1;
        int faults = 0;
        EXPECT_EQ(store_row_faults(
                      kind,
                      [](const StoreRowFault &, void *c) -> int32_t {
                          // The visitor only counts; returning 0 lets the check go on, so that
                          // more than one fault would be seen.
                          ++*static_cast<int *>(c);
                          return 0;
                      },
                      &faults, &rows),
                  0)
            << store_last_error();
        EXPECT_EQ(faults, 0);
        // rows is the number of rows looked at. Comparing it with the table's count keeps a check
        // that skipped rows from passing as one that found no faults.
        EXPECT_EQ(rows, count_of(kind));
    }
    std::vector<std::string> problems;
    // Starts as a word that neither expected value equals, so a backend that leaves it untouched
    // fails the comparison.
    std::string how = "unset";
    ASSERT_EQ(store_integrity_check(false, &problems, &how), 0) << store_last_error();
    EXPECT_EQ(problems, std::vector<std::string>());
    EXPECT_EQ(how, backend() == Backend::sqlite ? "quick_check" : "");
    ASSERT_EQ(store_integrity_check(true, &problems, &how), 0) << store_last_error();
    EXPECT_EQ(how, backend() == Backend::sqlite ? "integrity_check" : "");
}

// One expected answer of store_engine_fact for one backend. When status is not STORE_OK the value
// is not looked at, which is why those rows hold a null.
struct FactCase {
    const char *name;
    Backend backend;
    int32_t status;    /* of store_engine_fact */
    const char *value; /* exactly, or null: any; "#": a number above 0 */
};

// Rows are picked by exact backend, so a new backend is checked for nothing until it gets rows
// here. The pooled backends still answer "postgresql" for "backend"; only the "pooler" fact tells
// them apart.
const FactCase FACTS[] = {
    {"backend", Backend::sqlite, STORE_OK, "sqlite"},
    {"backend", Backend::memory, STORE_OK, "memory"},
    {"backend", Backend::postgresql, STORE_OK, "postgresql"},
    {"backend", Backend::pgbouncer, STORE_OK, "postgresql"},
    {"schema version", Backend::sqlite, STORE_OK, "3"},
    {"schema version current", Backend::sqlite, STORE_OK, "3"},
    {"schema version", Backend::postgresql, STORE_OK, "1"},
    {"schema version current", Backend::pgbouncer, STORE_OK, "1"},
    {"schema version", Backend::memory, STORE_NOT_FOUND, nullptr},
    {"size", Backend::sqlite, STORE_OK, "#"},
    {"size", Backend::postgresql, STORE_OK, "#"},
    {"size", Backend::pgbouncer, STORE_OK, "#"},
    {"size", Backend::memory, STORE_NOT_FOUND, nullptr},
    {"server version", Backend::postgresql, STORE_OK, nullptr},
    {"server version", Backend::sqlite, STORE_NOT_FOUND, nullptr},
    {"standby", Backend::postgresql, STORE_OK, "no"},
    {"pooler", Backend::postgresql, STORE_OK, "no"},
    {"pooler", Backend::pgbouncer, STORE_OK, "yes"},
    {"schema version", Backend::postgresql_clerk, STORE_OK, "1"},
    {"size", Backend::postgresql_clerk, STORE_OK, "#"},
    {"size", Backend::pgbouncer_clerk, STORE_OK, "#"},
    {"pooler", Backend::pgbouncer_clerk, STORE_OK, "yes"},
};

// Runs the rows of FACTS that belong to the current backend against a filled store.
TEST_P(Admin, FactsOfTheStore)
{
    fill();
    for (const FactCase &c : FACTS) {
        if (c.backend != backend())
            continue;
        // Names the fact in the message of a failed check, since the loop uses the same lines for
        // every row.
        SCOPED_TRACE(c.name);
        std::string value;
        EXPECT_EQ(store_engine_fact(c.name, &value), c.status) << store_last_error();
        // For a fact that the backend does not have, the status was the whole check.
        if (c.status != STORE_OK)
            continue;
        if (c.value && std::string(c.value) == "#") {
            // atoll gives 0 for text that does not start with a number, so an answer in words
            // fails here too.
            EXPECT_GT(atoll(value.c_str()), 0) << value;
        } else if (c.value) {
            EXPECT_EQ(value, c.value);
        } else {
            // A null value in the table accepts whatever the server says, as for "server version",
            // but not an empty answer.
            EXPECT_FALSE(value.empty());
        }
    }
}

// The same tests run under two prefixes, Backends and Clerks; the second list holds the backends
// where the store is opened as the clerk role and not as the owner of the tables.
INSTANTIATE_TEST_SUITE_P(Backends, Admin, ::testing::ValuesIn(ALL_BACKENDS), backend_test_name);
INSTANTIATE_TEST_SUITE_P(Clerks, Admin, ::testing::ValuesIn(CLERK_BACKENDS), backend_test_name);

/* A store opened only to be looked at, on the backends that a target names. */
class LookOnly : public BackendFixture {
protected:
    // Turns a target's text into the StoreTarget that the open calls take. A failure is reported
    // here and the caller still gets a StoreTarget, so its own open call is checked as well.
    StoreTarget classified(const std::string &target)
    {
        StoreTarget t;
        EXPECT_EQ(store_target_classify(target.c_str(), &t), 0) << store_last_error();
        return t;
    }
};

// Writes one doctor and one setting normally, closes, opens the same target to look, tries each
// kind of write, then opens it normally again to see that nothing has changed.
TEST_P(LookOnly, ReadsAndRefusesEveryWrite)
{
    add(STORE_DOCTORS, make(STORE_DOCTORS, 1));
    ASSERT_EQ(setting_put("DocMaint:DisplayOrder", "1"), 0);
    // Empty on the server backends, which have no file to compare; both byte checks below depend
    // on it.
    const std::string file = backend() == Backend::sqlite ? store_.target() : "";
    // Closed before the bytes are read, so that the copy is taken while the store does not have
    // the file open.
    store_close();
    const std::string before = file.empty() ? "" : test_common::read_all(file);
    ASSERT_EQ(store_target_open_to_look(classified(store_.target())), 0) << store_last_error();
    EXPECT_EQ(count_of(STORE_DOCTORS), 1);
    EXPECT_EQ(all_settings(), (Settings{{"DocMaint:DisplayOrder", "1"}}));
    // Must hold a whole doctor record, since doctor_read gets only its address and no size.
    Bytes record(DOCTOR_SIZE);
    EXPECT_EQ(
        doctor_read(reinterpret_cast<const char *>(make(STORE_DOCTORS, 1).data()), record.data()),
        0);
    Bytes fresh = make(STORE_DOCTORS, 2);
    long long removed = 0;
    // Each entry goes in by a different call, since each of them has to refuse for itself. The
    // lambdas run only in the loop below and capture fresh and removed by reference, so both must
    // outlive the loop.
    const std::pair<const char *, std::function<int32_t()>> writes[] = {
        {"record", [&] { return store_record_put(STORE_DOCTORS, fresh.data(), false); }},
        {"setting", [&] { return store_setting_set("CurrentDoctor:1", "D1      "); }},
        {"host's setting", [&] { return setting_put("CurrentDoctor:1", "D1      "); }},
        {"removal", [&] { return store_settings_remove({"DocMaint:DisplayOrder"}, &removed); }},
        {"transaction",
         [&] {
             // Refused already at begin(), so a caller learns it before it has done any work in
             // the transaction.
             StoreTransaction t;
             return t.begin();
         }},
    };
    for (const auto &w : writes) {
        EXPECT_EQ(w.second(), STORE_READ_ONLY) << w.first;
        // The text is checked as well as the status, to show that the refusal comes from the way
        // the store was opened and not from some other read-only condition.
        EXPECT_NE(std::string(store_last_error()).find("opened only to be looked at"),
                  std::string::npos)
            << store_last_error();
    }
    std::vector<std::string> problems;
    std::string how;
    // The full check only reads, so it has to work in this mode too.
    EXPECT_EQ(store_integrity_check(true, &problems, &how), 0);
    store_close();
    if (!file.empty()) {
        EXPECT_EQ(test_common::read_all(file), before) << "the file keeps its bytes";
    }
    // The last look goes through an ordinary open: still one doctor and one setting, so none of
    // the refused writes was kept back and stored later.
    ASSERT_EQ(store_target_open(classified(store_.target()), false), 0);
    EXPECT_EQ(count_of(STORE_DOCTORS), 1);
    EXPECT_EQ(all_settings().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, LookOnly,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);

/* A target that holds no store: a missing or empty file, a schema without the store's tables. */
class LookOnlyNothing : public LookOnly {};

// Uses its own target and not the fixture's, because the fixture's store already has its tables.
TEST_P(LookOnlyNothing, AStoreThatIsNotThereIsNotMade)
{
    store_close();
    std::string target;
    PgSchema schema;
    if (backend() == Backend::sqlite) {
        target = store_.file("missing.db");
    } else {
        // A new schema has no tables, which is the server's counterpart of a missing file.
        ASSERT_EQ(schema.create(), "");
        target = schema.target();
    }
    // The status must be "not found" and not a general failure, so a caller can tell an absent
    // store from one that can't be reached.
    EXPECT_EQ(store_target_open_to_look(classified(target)), STORE_NOT_FOUND);
    EXPECT_NE(std::string(store_last_error()).find("no store"), std::string::npos)
        << store_last_error();
    if (backend() == Backend::sqlite) {
        EXPECT_NE(access(target.c_str(), F_OK), 0) << "no file is made";
        // Opening for writing and closing at once leaves a file of 0 bytes. SQLite takes such a
        // file for a valid empty database, so this case is separate from the missing file.
        fclose(fopen(target.c_str(), "w"));
        EXPECT_EQ(store_target_open_to_look(classified(target)), STORE_NOT_FOUND);
        EXPECT_EQ(test_common::read_all(target), "") << "an empty file stays empty";
    } else {
        // A connection apart from the store's counts the tables, so the answer does not depend on
        // the store's own view. Direct::run ends each row with a line break, hence "0\n".
        Direct look(schema.target());
        EXPECT_EQ(look.run("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                           schema.name() + "'"),
                  "0\n")
            << "no table is made";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LookOnlyNothing,
                         ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_test_name);

/* An earlier store, looked at: read as it is, and never upgraded. */
TEST(LookOnlyEarlier, AnEarlierStoreIsReadAsItIs)
{
    TempDir dir;
    const std::string path = dir.file("earlier.db");
    // The earlier layout is built first, and the inner block then adds one location by SQL, since
    // opening it through the store in the ordinary way could upgrade it.
    make_earlier_store(path);
    {
        DirectDb db(path);
        ASSERT_EQ(insert_row(db, "location", store_row(STORE_LOCATIONS, make(STORE_LOCATIONS, 3))),
                  SQLITE_OK);
    }
    // Taken after the inner block has ended, so the inserted row is part of the bytes compared at
    // the end.
    const std::string before = test_common::read_all(path);
    StoreTarget target;
    ASSERT_EQ(store_target_classify(path.c_str(), &target), 0);
    ASSERT_EQ(store_target_open_to_look(target), 0) << store_last_error();
    std::string version;
    EXPECT_EQ(store_engine_fact("schema version", &version), 0);
    // FACTS expects 3 from a current SQLite store; 1 here shows that the old version is reported
    // as it stands.
    EXPECT_EQ(version, "1");
    EXPECT_EQ(count_of(STORE_LOCATIONS), 1);
    store_close();
    EXPECT_EQ(test_common::read_all(path), before) << "not upgraded";
}

/* Rows out of place and a name list that lost an entry, written with SQL behind the store. */
class RowFaults : public BackendFixture {};

// The two vectors run in parallel: listed[i] belongs to keys[i].
struct Found {
    std::vector<std::string> keys;
    std::vector<bool> listed;
};

// Collects what store_row_faults reports for one kind. The key is copied into the result at each
// visit, and rows receives the number of rows looked at, whether at fault or not.
Found faults_of(StoreKind kind, long long *rows)
{
    Found found;
    EXPECT_EQ(store_row_faults(
                  kind,
                  [](const StoreRowFault &f, void *c) -> int32_t {
                      Found &into = *static_cast<Found *>(c);
                      into.keys.push_back(f.key);
                      into.listed.push_back(f.listed);
                      return 0;
                  },
                  &found, rows),
              0)
        << store_last_error();
    return found;
}

// Changes the stored sort name of one of four locations behind the store's back; the check has to
// report that row and no other.
TEST_P(RowFaults, ARowListedUnderAnotherNameIsFoundWithItsKey)
{
    for (int i = 0; i < 4; ++i)
        add(STORE_LOCATIONS, make(STORE_LOCATIONS, i));
    // The first column of a location's row is its code. It is trimmed and then padded to 8 bytes,
    // the width at which the keys are stored: a code of 2 characters gets 6 blanks. The code must
    // not be longer than 8, or the unsigned subtraction would wrap.
    const std::string key = rtrim(store_row(STORE_LOCATIONS, make(STORE_LOCATIONS, 2))[0].bytes);
    const std::string padded = key + std::string(8 - key.size(), ' ');
    const std::string other(30, 'Z');
    if (backend() == Backend::sqlite) {
        DirectDb db(store_.target());
        // Sixty digits 5 in a hex literal make 30 bytes of 0x55, the letter U, as long as the 30
        // letters Z used for PostgreSQL. The CAST matters because SQLite never finds a text equal
        // to a blob.
        run_sql(db, "UPDATE location SET sort_name = x'" + std::string(60, '5') +
                        "' WHERE code = CAST('" + padded + "' AS BLOB)");
    } else {
        // Uses the primary target and not the one the store was opened with, so the change does
        // not pass through a pooler.
        Direct db(store_.primary_target());
        // convert_to turns the text into bytes (bytea), the type of both columns. An empty answer
        // from run() means that the command succeeded.
        ASSERT_EQ(db.run("UPDATE location SET sort_name = convert_to('" + other +
                         "', 'UTF8') WHERE code = convert_to('" + padded + "', 'UTF8')"),
                  "");
    }
    long long rows = 0;
    Found found = faults_of(STORE_LOCATIONS, &rows);
    EXPECT_EQ(rows, 4);
    // The fault carries the key with its blanks, exactly as stored, so it can be used to find the
    // row.
    ASSERT_EQ(found.keys, std::vector<std::string>{padded});
    EXPECT_TRUE(found.listed[0]) << "the lists show it, out of place";
    // No doctor was added, so a fault under this kind would mean that the kinds are mixed up.
    EXPECT_TRUE(faults_of(STORE_DOCTORS, &rows).keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, RowFaults,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);

/* SQLite: the doctors' name list against their rows, after another tool dropped the trigger
 * that keeps it. */
TEST(IntegrityOnSqlite, TheNameListThatLacksAnEntryIsFound)
{
    TempDir dir;
    const std::string path = dir.file("store.db");
    // The first open makes the tables and the trigger; doctor 1 is added while the trigger still
    // works and so gets its entry in the name list.
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    add(STORE_DOCTORS, make(STORE_DOCTORS, 1));
    store_close();
    {
        DirectDb db(path);
        // With the trigger gone, the next insert adds the row of doctor 2 but no entry for it.
        run_sql(db, "DROP TRIGGER doctor_by_name_insert");
        ASSERT_EQ(insert_row(db, "doctor", store_row(STORE_DOCTORS, make(STORE_DOCTORS, 2))),
                  SQLITE_OK);
    }
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    std::vector<std::string> problems;
    std::string how;
    // The quick check is enough to find this: the name list is compared with the rows even when
    // the full check is not asked for.
    ASSERT_EQ(store_integrity_check(false, &problems, &how), 0) << store_last_error();
    ASSERT_EQ(problems.size(), 1u);
    // The message counts 1 row, doctor 2; doctor 1, whose entry is in place, must not be counted.
    EXPECT_EQ(problems[0], "the name list of the doctor table (doctor_by_name) has no entry, or "
                           "not the entry of its record, for 1 row that the lists show");
    store_close();
}

} // namespace
} // namespace store_test
