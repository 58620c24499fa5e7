/* Reading and writing whole records: every byte round-trips, adds and re-keys follow the
 * previous-code rule with their status values, a refused write changes nothing, and what a write
 * stored survives closing the store and the writer's sudden end. */
#include <sys/wait.h>

#include <memory>

#include "backends.h"
#include "support.h"

namespace store_test {
namespace {

/* A record of the size with every byte different from its neighbours, 0x00 and 0xFF included. */
Bytes arbitrary(size_t size, unsigned seed)
{
    Bytes r(size);
    // The step 131 is odd, so any 256 bytes in a row hold each value once and neighbours always
    // differ by 131 modulo 256. Seed 3 starts 51, 182, 57. Another seed only shifts the starting
    // value.
    for (size_t i = 0; i < size; ++i)
        r[i] = static_cast<unsigned char>((i * 131 + seed * 17) % 256);
    return r;
}

// Sends the call to the doctor or the location function. Anything other than STORE_DOCTORS goes to
// location_write, so callers pass only those two kinds. The previous code travels as a bare
// pointer, so it must be a full 8 characters long.
int32_t write(StoreKind kind, const std::string &previous, const Bytes &record)
{
    return kind == STORE_DOCTORS ? doctor_write(previous.c_str(), record.data())
                                 : location_write(previous.c_str(), record.data());
}

// The caller sizes the buffer to the kind's record beforehand, because only its address is passed
// on and no length goes with it.
int32_t read(StoreKind kind, const std::string &key, Bytes *out)
{
    switch (kind) {
    case STORE_DOCTORS: return doctor_read(key.c_str(), out->data());
    case STORE_LOCATIONS: return location_read(key.c_str(), out->data());
    case STORE_AREAS: return area_read(key.c_str(), out->data());
    }
    // Reached only by a value that is none of the three kinds, since every case returns.
    return -1;
}

// Runs each test once for every pair of kind and backend. Areas stay out: make() and write() build
// and send only doctors and locations.
class Records : public OnBackend<::testing::TestWithParam<std::tuple<StoreKind, Backend>>> {
protected:
    StoreKind kind() const { return std::get<0>(GetParam()); }
    // The parameter is a pair here, so the base class gets the backend from its second half
    // through this override.
    Backend backend() const override { return std::get<1>(GetParam()); }
    Bytes make(const std::string &code, const std::string &name) const
    {
        return kind() == STORE_DOCTORS ? doctor(code, name, "Ann") : location(code, name);
    }
    const std::string blank = std::string(8, ' ');
};

TEST_P(Records, EveryByteRoundTrips)
{
    const StoreKind kind = this->kind();
    Bytes record = arbitrary(store_record_size(kind), 3);
    // Only the code field is overwritten, so the record can be found by a known key while the rest
    // keeps its arbitrary bytes.
    put(record, 0, CODE_WIDTH, "RT-1");
    ASSERT_EQ(write(kind, blank, record), 0) << store_last_error();
    Bytes out(record.size(), 0);
    ASSERT_EQ(read(kind, fixed("RT-1", 8), &out), 0);
    EXPECT_EQ(out, record);
    // The whole record was compared above; this repeats the range alone so that a failure there is
    // shown by itself. The end of the range is exclusive, hence 332 for ten bytes.
    if (kind == STORE_DOCTORS) { /* bytes 322-331, which no form sets, come back as they went */
        EXPECT_EQ(Bytes(out.begin() + 322, out.begin() + 332),
                  Bytes(record.begin() + 322, record.begin() + 332));
    }
}

// One row of the table: the previous code and the record's own code together decide whether the
// write is an add, a replacement or a re-key, and which status it must give.
struct WriteCase {
    const char *what;
    const char *previous; /* previous code, 8 characters */
    const char *code;     /* code in the record */
    int32_t status;       /* expected */
};

/* The store holds A1 and B2 before each row. */
const WriteCase WRITES[] = {
    {"add a new code", "        ", "C3", STORE_OK},
    {"add with a NUL-ended blank previous code", "\0XXXXXXX", "C3", STORE_OK},
    {"add an existing code", "        ", "A1", STORE_EXISTS},
    {"add a blank code", "        ", "", STORE_BLANK_KEY},
    {"replace in place", "A1      ", "A1", STORE_OK},
    {"re-key to a free code", "A1      ", "C3", STORE_OK},
    {"re-key onto another record", "A1      ", "B2", STORE_EXISTS},
    {"replace a missing code", "Z9      ", "Z9", STORE_NOT_FOUND},
    {"re-key a missing code", "Z9      ", "C3", STORE_NOT_FOUND},
    {"replace with a blank code", "A1      ", "", STORE_BLANK_KEY},
};

TEST_P(Records, PreviousCodeRule)
{
    const StoreKind kind = this->kind();
    for (const WriteCase &w : WRITES) {
        SCOPED_TRACE(w.what);
        // A new store for each row, so that no row sees what an earlier one wrote. The record
        // calls take no store argument and act on the one that is open.
        BackendStore fresh;
        ASSERT_EQ(fresh.open(backend()), "");
        const Bytes a1 = make("A1", "Alpha"), b2 = make("B2", "Beta");
        ASSERT_EQ(write(kind, blank, a1), 0);
        ASSERT_EQ(write(kind, blank, b2), 0);
        Bytes record = make(w.code, "Written");
        // The length 8 is given explicitly because one row's previous code begins with a NUL:
        // built as a plain C string it would be empty and its X characters would never reach the
        // store.
        EXPECT_EQ(write(kind, std::string(w.previous, 8), record), w.status) << store_last_error();

        Bytes out(record.size());
        // True only where A1 was moved to another code. Previous A1 with code C3 and STORE_OK
        // gives true; A1 to A1 gives false because strcmp returns 0; the Z9 rows give false by
        // their status.
        bool rekeyed =
            w.status == STORE_OK && strncmp(w.previous, "A1", 2) == 0 && strcmp(w.code, "A1");
        if (w.status == STORE_OK) {
            ASSERT_EQ(read(kind, fixed(w.code, 8), &out), 0);
            EXPECT_EQ(out, record);
        }
        /* nothing else changed: A1 is gone only after its re-key, B2 is never touched */
        EXPECT_EQ(read(kind, fixed("A1", 8), &out), rekeyed ? STORE_NOT_FOUND : STORE_OK);
        // Here out still holds what the read of A1 just above returned. Rows whose code is A1 are
        // left out because a replacement in place rightly changes that record.
        if (!rekeyed && strcmp(w.code, "A1") != 0) {
            EXPECT_EQ(out, a1);
        }
        ASSERT_EQ(read(kind, fixed("B2", 8), &out), 0);
        EXPECT_EQ(out, b2);
        // Applies to the re-key of the missing Z9 to C3: being refused, it must not have turned
        // into an add of C3.
        if (w.status != STORE_OK && strcmp(w.code, "C3") == 0) {
            EXPECT_EQ(read(kind, fixed("C3", 8), &out), STORE_NOT_FOUND);
        }
    }
}

// A key is 8 bytes with no terminator needed, and a NUL inside those 8 ends it early. Both forms
// must find the same record.
TEST_P(Records, ReadTakesExactlyTheKeyWidth)
{
    const StoreKind kind = this->kind();
    ASSERT_EQ(write(kind, blank, make("AB", "Name")), 0);
    Bytes out(store_record_size(kind), 0x5A);
    /* exactly 8 bytes on the heap: the store must not look past them */
    std::unique_ptr<char[]> key(new char[8]);
    // Copies the 8 characters without the literal's closing NUL, so a store that treated the key
    // as a C string would run off the end of the allocation.
    memcpy(key.get(), "AB      ", 8);
    EXPECT_EQ(kind == STORE_DOCTORS ? doctor_read(key.get(), out.data())
                                    : location_read(key.get(), out.data()),
              0);
    // Two letters, a NUL and five characters of junk make 8 bytes. The junk must be ignored, so
    // this is again the key AB.
    memcpy(key.get(), "AB\0junk!", 8);
    EXPECT_EQ(kind == STORE_DOCTORS ? doctor_read(key.get(), out.data())
                                    : location_read(key.get(), out.data()),
              0);
}

TEST_P(Records, MissingRecordLeavesOutputUntouched)
{
    const StoreKind kind = this->kind();
    // The fill is a marker: a store that cleared or partly filled the buffer before finding no
    // record would change it.
    Bytes out(store_record_size(kind), 0x5A);
    EXPECT_EQ(read(kind, fixed("NOPE", 8), &out), STORE_NOT_FOUND);
    EXPECT_EQ(out, Bytes(out.size(), 0x5A));
}

TEST_P(Records, NullArgumentsAreRefused)
{
    const StoreKind kind = this->kind();
    Bytes record = make("N1", "Name");
    EXPECT_EQ(kind == STORE_DOCTORS ? doctor_write(nullptr, record.data())
                                    : location_write(nullptr, record.data()),
              STORE_BAD_ARGUMENT);
    EXPECT_EQ(kind == STORE_DOCTORS ? doctor_read(nullptr, record.data())
                                    : location_read(nullptr, record.data()),
              STORE_BAD_ARGUMENT);
    // N1 was never stored, so the expected status also shows that the null output is refused
    // before a lookup could answer STORE_NOT_FOUND.
    EXPECT_EQ(kind == STORE_DOCTORS ? doctor_read("N1      ", nullptr)
                                    : location_read("N1      ", nullptr),
              STORE_BAD_ARGUMENT);
}

// Builds the readable part of each test's name. GoogleTest needs these names unique within one
// instantiation and made of letters, digits and underscores.
std::string
kind_on_backend_name(const ::testing::TestParamInfo<std::tuple<StoreKind, Backend>> &info)
{
    return std::string(std::get<0>(info.param) == STORE_DOCTORS ? "doctors_" : "locations_") +
           backend_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Records,
                         ::testing::Combine(::testing::Values(STORE_DOCTORS, STORE_LOCATIONS),
                                            ::testing::ValuesIn(ALL_BACKENDS)),
                         kind_on_backend_name);
// The same tests again on the clerk backends. The separate prefix keeps these names apart from
// those of the instantiation above.
INSTANTIATE_TEST_SUITE_P(Clerks, Records,
                         ::testing::Combine(::testing::Values(STORE_DOCTORS, STORE_LOCATIONS),
                                            ::testing::ValuesIn(CLERK_BACKENDS)),
                         kind_on_backend_name);

// Takes the backend alone as its parameter, for tests that choose their kinds themselves instead
// of running once for each kind.
class RecordStore : public BackendFixture {};

// An area has no code: its key is its name, padded to 20 characters, and it is matched with regard
// to case.
TEST_P(RecordStore, AreaReadsWholeRecordByName)
{
    Bytes r = arbitrary(AREA_SIZE, 9);
    put(r, AREA_NAME, AREA_NAME_WIDTH, "North Riverton");
    add(STORE_AREAS, r);
    Bytes out(AREA_SIZE, 0);
    ASSERT_EQ(area_read(fixed("North Riverton", 20).c_str(), out.data()), 0);
    EXPECT_EQ(out, r);
    EXPECT_EQ(area_read(fixed("north riverton", 20).c_str(), out.data()), STORE_NOT_FOUND);
}

TEST_F(StoreFixture, ClosedStoreRefusesEverything)
{
    store_close();
    Bytes record = doctor("A1", "Smith", "Ann");
    Bytes out(DOCTOR_SIZE, 0x5A);
    EXPECT_EQ(doctor_write("        ", record.data()), STORE_NOT_OPEN);
    EXPECT_EQ(doctor_read("A1      ", out.data()), STORE_NOT_OPEN);
    // A refused read must leave the caller's buffer alone, just as a missing record does.
    EXPECT_EQ(out, Bytes(DOCTOR_SIZE, 0x5A));
    EXPECT_STRNE(store_last_error(), "");
}

TEST(StoreOpen, UnusableFileIsReported)
{
    TempDir dir;
    std::string path = dir.file("not-a-database");
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("this is not an SQLite database, and it is long enough to have a header...........", f);
    fclose(f);
    EXPECT_NE(store_open(path.c_str()), 0);
    // The message must name the file, so that whoever reads it can tell which path could not be
    // used.
    EXPECT_NE(std::string(store_last_error()).find(path), std::string::npos) << store_last_error();
    // SQLite creates a missing database file but not a missing directory, so this open has to
    // fail.
    EXPECT_NE(store_open(dir.file("missing-dir/store.db").c_str()), 0);
    Bytes out(DOCTOR_SIZE);
    // A failed open leaves no store behind: the read is refused as not open, not answered as not
    // found.
    EXPECT_EQ(doctor_read("A1      ", out.data()), STORE_NOT_OPEN);
    EXPECT_NE(store_open(nullptr), 0);
}

TEST_P(RecordStore, WritesSurviveCloseAndReopen)
{
    // Different seeds give the two records different bytes, so one returned in place of the other
    // would be noticed.
    Bytes d = arbitrary(DOCTOR_SIZE, 5), l = arbitrary(LOCATION_SIZE, 6);
    put(d, 0, 8, "KEEP-D");
    put(l, 0, 8, "KEEP-L");
    ASSERT_EQ(doctor_write("        ", d.data()), 0);
    ASSERT_EQ(location_write("        ", l.data()), 0);
    ASSERT_EQ(setting_put("CurrentDoctor:1F", "KEEP-D  "), 0);
    store_.reopen();

    Bytes out_d(DOCTOR_SIZE), out_l(LOCATION_SIZE);
    char value[100];
    EXPECT_EQ(doctor_read("KEEP-D  ", out_d.data()), 0);
    EXPECT_EQ(out_d, d);
    EXPECT_EQ(location_read("KEEP-L  ", out_l.data()), 0);
    EXPECT_EQ(out_l, l);
    EXPECT_EQ(setting_get("CurrentDoctor:1F", value), 0);
    // The trailing blanks are part of the value and must not be trimmed.
    EXPECT_STREQ(value, "KEEP-D  ");
    store_close();
}

/* Many records at once (dirtool generate): more than one batch, all or nothing. */
TEST_P(RecordStore, ManyRecordsAtOnceAreAllOrNothing)
{
    const size_t n = 600; /* batches of 256, 256 and 88 */
    Bytes all;
    for (size_t i = 0; i < n; ++i) {
        // Codes run from M10000 to M10599 and names repeat from Name 0 to Name 12. The records are
        // laid end to end, as store_records_add takes them in one block with a count.
        Bytes r = doctor("M" + std::to_string(10000 + i), "Name " + std::to_string(i % 13), "");
        all.insert(all.end(), r.begin(), r.end());
    }
    /* a code deleted before keeps its departed place only until it is added again */
    add(STORE_DOCTORS, doctor("M10300", "Zzz departed", ""));
    ASSERT_EQ(store_record_delete(STORE_DOCTORS, "M10300  "), 0);
    ASSERT_EQ(store_records_add(STORE_DOCTORS, all.data(), n), 0) << store_last_error();
    Bytes out(DOCTOR_SIZE);
    ASSERT_EQ(doctor_read("M10599  ", out.data()), 0);
    // The last record, number 599, falls in the third batch, so finding it shows that the short
    // final batch was stored too.
    EXPECT_EQ(out, Bytes(all.end() - DOCTOR_SIZE, all.end()));
    Bytes page(10 * DOCTOR_ENTRY_SIZE);
    ASSERT_EQ(doctor_list(1, 0, 3, "M10300  ", 1, page.data(), 10), 0);
    ASSERT_FALSE(page_keys(STORE_DOCTORS, page, 10).empty());
    // M10300 is record number 300, and 300 % 13 is 1, hence Name 1. The entry looked at is the
    // tenth and last of the page.
    EXPECT_EQ(field(page.data() + 9 * DOCTOR_ENTRY_SIZE, 10, 30), fixed("Name 1", 30))
        << "placed by the record added, not by its departed name";

    struct Refused {
        const char *what;
        std::vector<std::string> codes;
        int32_t status;
    } refused[] = {
        {"a code stored already, in the second batch", {"N1", "N2", "M10400"}, STORE_EXISTS},
        {"a code twice", {"N1", "N2", "N1"}, STORE_EXISTS},
        {"a blank code", {"N1", "", "N3"}, STORE_BLANK_KEY},
    };
    for (const Refused &r : refused) {
        Bytes batch;
        for (size_t i = 0; i < 300; ++i) { /* the refused one comes last, past the first batch */
            // With three codes in a row of the table, i from 0 to 296 gives P1000 to P1296, and
            // 297 to 299 take the row's own codes. The first batch ends at 255, so the offending
            // code lies in the second.
            std::string code = i < 300 - r.codes.size() ? "P" + std::to_string(1000 + i)
                                                        : r.codes[i - (300 - r.codes.size())];
            Bytes d = doctor(code, "Refused", "");
            batch.insert(batch.end(), d.begin(), d.end());
        }
        EXPECT_EQ(store_records_add(STORE_DOCTORS, batch.data(), 300), r.status) << r.what;
        // P1000 belongs to the first batch, which has nothing wrong with it. Its absence shows
        // that the refusal undoes the whole call and not just the batch that failed.
        EXPECT_EQ(doctor_read("P1000   ", out.data()), STORE_NOT_FOUND)
            << r.what << ": nothing stored";
        EXPECT_EQ(doctor_read("N1      ", out.data()), STORE_NOT_FOUND) << r.what;
    }
}

/* store_fail_next_write: the host's next write returns the status and stores nothing, the one
 * after it stores again. */
TEST_P(RecordStore, NextWriteFailsOnceWhenAsked)
{
    const struct {
        const char *what;
        StoreKind kind;
        int32_t failing; /* asked for */
        bool cancelled;  /* then 0 asked for */
        bool reopened;   /* then the store opened again */
        bool seeded;     /* then a record put through the admin call */
        int32_t result;  /* of the next write */
    } cases[] = {
        {"a doctor's add", STORE_DOCTORS, 5, false, false, false, 5},
        {"a location's add", STORE_LOCATIONS, STORE_DATABASE, false, false, false, STORE_DATABASE},
        {"cancelled by 0", STORE_DOCTORS, 5, true, false, false, STORE_OK},
        {"forgotten when the store is opened", STORE_LOCATIONS, 5, false, true, false, STORE_OK},
        {"kept past a seeding put", STORE_DOCTORS, 9, false, false, true, 9},
    };
    const std::string blank(8, ' ');
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one store, so each uses its own code, FAIL1 to FAIL5, and no add can
        // collide with an earlier row's record.
        const std::string code = "FAIL" + std::to_string(++n);
        const Bytes record = c.kind == STORE_DOCTORS ? doctor(code, "Failing", "Next")
                                                     : location(code, "Failing next");
        store_fail_next_write(c.failing);
        if (c.cancelled)
            store_fail_next_write(0);
        // Opening the store drops a failure that was asked for, so the write below must succeed.
        if (c.reopened)
            store_.reopen();
        if (c.seeded) {
            const Bytes seed = doctor("SEED" + std::to_string(n), "Seeded", "Put");
            // The put succeeds while the failure is still pending and does not use it up: the
            // write below still gets the 9.
            ASSERT_EQ(store_record_put(STORE_DOCTORS, seed.data(), false), 0) << store_last_error();
        }
        EXPECT_EQ(write(c.kind, blank, record), c.result) << store_last_error();
        Bytes out(store_record_size(c.kind));
        EXPECT_EQ(read(c.kind, fixed(code, 8), &out), c.result == STORE_OK ? 0 : STORE_NOT_FOUND)
            << "stored only when the write succeeded";
        if (c.result != STORE_OK) {
            // Adding the same code again proves two things: the failure was spent by one write,
            // and the failed write left no record, which would have given STORE_EXISTS.
            EXPECT_EQ(write(c.kind, blank, record), 0)
                << "the write after it: " << store_last_error();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordStore, ::testing::ValuesIn(ALL_BACKENDS),
                         backend_test_name);
INSTANTIATE_TEST_SUITE_P(Clerks, RecordStore, ::testing::ValuesIn(CLERK_BACKENDS),
                         backend_test_name);

/* A memory store of one part (admin.h store_open_memory_records and _settings, the stores of the
 * Windows DLLs): its part works and is kept in its file; the other part's calls are refused with
 * STORE_NOT_OPEN, a list leaving a blank page; the file is its part's, which the other part's
 * open refuses, leaving no store open. */
TEST(MemoryStoreOfOnePart, KeepsItsPartAndRefusesTheOther)
{
    // Each row pairs one part's open with the other's, so a single loop body checks both
    // directions, with p.records choosing the expected results.
    const struct {
        const char *what;
        int32_t (*open)(const char *file);
        bool records;                       /* the part kept: records, else settings */
        int32_t (*other)(const char *file); /* the other part's open */
    } parts[] = {
        {"records only", store_open_memory_records, true, store_open_memory_settings},
        {"settings only", store_open_memory_settings, false, store_open_memory_records},
    };
    const int32_t refused = STORE_NOT_OPEN, first_page = 0;
    const std::string blank(8, ' ');
    for (const auto &p : parts) {
        SCOPED_TRACE(p.what);
        TempDir dir;
        const std::string file = dir.file("part.txt");
        ASSERT_EQ(p.open(file.c_str()), 0) << store_last_error();
        const Bytes d = doctor("P1", "Part", "One");
        EXPECT_EQ(doctor_write(blank.c_str(), d.data()), p.records ? 0 : refused);
        EXPECT_EQ(setting_put("k", "v"), p.records ? refused : 0);
        store_close();

        // The first store was closed, so whatever is read from here on can only have come from the
        // file.
        ASSERT_EQ(p.open(file.c_str()), 0) << "again: " << store_last_error();
        Bytes out(DOCTOR_SIZE, 0x5A);
        EXPECT_EQ(doctor_read("P1      ", out.data()), p.records ? 0 : refused);
        EXPECT_EQ(out, p.records ? d : Bytes(DOCTOR_SIZE, 0x5A));
        // The page starts out filled with a non-blank byte, so an empty key list after a refusal
        // means the call itself blanked the page.
        Bytes page(10 * DOCTOR_ENTRY_SIZE, 0xA5);
        EXPECT_EQ(list(STORE_DOCTORS, first_page, nullptr, 0, page.data(), 10),
                  p.records ? 0 : refused);
        EXPECT_EQ(page_keys(STORE_DOCTORS, page, 10),
                  p.records ? std::vector<std::string>{"P1      "} : std::vector<std::string>{});
        char value[100] = "untouched";
        EXPECT_EQ(setting_get("k", value), p.records ? refused : 0);
        // For the records store the refused call must leave the buffer's earlier text in place.
        EXPECT_STREQ(value, p.records ? "untouched" : "v");
        EXPECT_EQ(store_setting_remove("k"), p.records ? refused : 0);
        store_close();

        // The settings file has just lost the only setting this test put there, yet it must still
        // be recognised as belonging to its part.
        EXPECT_EQ(p.other(file.c_str()), STORE_BAD_FILE);
        EXPECT_NE(std::string(store_last_error()).find(file), std::string::npos)
            << store_last_error();
        EXPECT_EQ(doctor_read("P1      ", out.data()), STORE_NOT_OPEN);
        EXPECT_EQ(setting_get("k", value), STORE_NOT_OPEN);
    }
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not compile here.
    for (const char *in_memory : {static_cast<const char *>(nullptr), "", ":memory:"})
        for (const auto &p : parts) {
            ASSERT_EQ(p.open(in_memory), 0) << store_last_error();
            // The temporary record lives until the end of the full expression, so its data pointer
            // stays valid throughout the call.
            EXPECT_EQ(p.records ? doctor_write(blank.c_str(), doctor("M1", "M", "").data())
                                : setting_put("k", "v"),
                      0)
                << p.what << " in memory: " << store_last_error();
            store_close();
        }
}

/* Stores that other processes share. */
class SharedStore : public BackendFixture {};

TEST_P(SharedStore, WriteSurvivesTheWritersSuddenEnd)
{
    const std::string path = store_.target();
    // Closed before the fork so that the child does not inherit an open database connection, which
    // neither SQLite nor libpq allows two processes to share.
    store_close();
    Bytes d = doctor("CRASH1", "Smith", "Ann");
    // Empties the output buffers so that the child does not start with a copy of text still
    // waiting to be printed.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        /* the writer ends without closing anything: what it was told is stored must be there */
        int ok = store_open(path.c_str()) == 0 && doctor_write("        ", d.data()) == 0;
        // _exit skips destructors, exit handlers and the fixture's teardown, so nothing closes the
        // store on the way out. The exit code tells the parent whether both the open and the write
        // reported success.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // The parent opens the store only after the child has gone, so it sees what the finished
    // writer left behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Zero means the child was told its record was stored, so a failed read below is a lost write
    // and not a write that never happened.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    Bytes out(DOCTOR_SIZE);
    EXPECT_EQ(doctor_read("CRASH1  ", out.data()), 0);
    EXPECT_EQ(out, d);
    store_close();
}

// The backends are named one by one because the test needs a target that a second process can
// open.
INSTANTIATE_TEST_SUITE_P(Backends, SharedStore,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);

TEST(StoreDurability, FileRunsInWalWithFullSync)
{
    TempDir dir;
    ASSERT_EQ(store_open(dir.file("mode.db").c_str()), 0);
    std::string durability; /* as the store's own connection runs */
    ASSERT_EQ(store_engine_fact("durability", &durability), 0) << store_last_error();
    // In WAL mode FULL syncs the log at every commit; with NORMAL the latest commits could be lost
    // in a power failure.
    EXPECT_EQ(durability, "journal_mode=wal synchronous=2") << "2 is FULL";
    store_close();
}

} // namespace
} // namespace store_test
