/* A workstation that may only read the store's folder, beside writers: a reader who runs as
 * another user (65534) in a folder that it may read but not write, while the test's own user
 * imports batch after batch with dirtool (each import a process of its own, one transaction,
 * the log checkpointed into the file as it grows). Checked against the writer's log of the
 * batches it committed:
 *   - every call of the reader returns 0 and every page it gets is whole (each entry is the
 *     record stored under its code), through the checkpoints too;
 *   - a batch that the log says was committed is on the reader's very next page;
 *   - at the end the reader walks every record, once each, in order.
 * From three starts: the store's log files not there when the reader opens (a store last closed
 * by a program that removes them), the log files that the last writer left, and another
 * process holding the store open. */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "conditions.h"
#include "programs.h"
#include "walk.h"

namespace store_test {
namespace {

constexpr int INITIAL = 300; /* locations A00000..A00299 before the writer starts */
constexpr int BATCHES = 6;   /* imports of the writer */
constexpr int BATCH = 8000;  /* locations of each: W<batch><6 digits> */

std::string code_of(char letter, int batch, int n)
{
    char code[32];
    if (letter == 'A')
        snprintf(code, sizeof code, "A%05d", n % 100000);
    else
        snprintf(code, sizeof code, "W%d%06d", batch % 10, n % 1000000);
    return code;
}

std::string name_of(const std::string &code)
{
    return code[0] == 'A' ? "Initial place " + code.substr(1)
                          : "Batch " + code.substr(1, 1) + " place " + code.substr(2);
}

/* The record that the store holds under a code of this test. */
Bytes record_of(const std::string &code) { return location(code, name_of(code)); }

/* What a reader found wrong, kept short: the first few faults, and how many there were. */
struct Faults {
    long count = 0;
    std::string first;
    void add(const std::string &what)
    {
        if (++count <= 5)
            first += what + "\n";
    }
};

/* Whether slot i of a page holds the record of its key, byte for byte. */
bool whole(const Bytes &page, size_t i, const std::string &key)
{
    const Bytes record = record_of(rtrim(key));
    return memcmp(page.data() + i * LOCATION_SIZE, record.data(), LOCATION_SIZE) == 0;
}

/* The last page in code order: every entry whole; the key of its last entry. */
std::string last_page(Faults *faults)
{
    Bytes page(10 * LOCATION_SIZE);
    const int32_t status = location_list(1, 0, LAST, nullptr, 0, page.data(), 10);
    if (status != 0) {
        faults->add("the last page: status " + std::to_string(status) + ", " + store_last_error());
        return "";
    }
    const std::vector<std::string> keys = page_keys(STORE_LOCATIONS, page, 10);
    for (size_t i = 0; i < keys.size(); ++i)
        if (!whole(page, i, keys[i]))
            faults->add("the last page: the entry of " + keys[i] + " is not whole");
    return keys.empty() ? "" : keys.back();
}

/* Every record in code order, page by page: each whole, each once, rising; how many. */
long walk_all(Faults *faults)
{
    Bytes page(10 * LOCATION_SIZE);
    int32_t status = location_list(1, 0, FIRST, nullptr, 0, page.data(), 10);
    std::string previous;
    long seen = 0;
    for (int pages = 0; status == 0 && pages < 10000; ++pages) {
        std::vector<std::string> keys = page_keys(STORE_LOCATIONS, page, 10);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] <= previous)
                faults->add("the walk: " + keys[i] + " after " + previous);
            if (!whole(page, i, keys[i]))
                faults->add("the walk: the entry of " + keys[i] + " is not whole");
            previous = keys[i];
            ++seen;
        }
        if (keys.size() < 10)
            return seen;
        status = location_list(1, 0, AFTER, previous.c_str(), 0, page.data(), 10);
    }
    if (status != 0)
        faults->add("the walk: status " + std::to_string(status) + ", " + store_last_error());
    return seen;
}

/* The reader: opens the store, says so on `opened`, then reads as fast as it can until the
 * writer's log (`log`, a byte per committed batch, 'E' at the end) ends. */
void read_beside_the_writer(const std::string &path, int opened, int log)
{
    Faults faults;
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    ASSERT_EQ(write(opened, "o", 1), 1);
    close(opened);
    fcntl(log, F_SETFL, O_NONBLOCK);
    int committed = 0;
    bool ended = false;
    long calls = 0, walks = 0;
    while (!ended) {
        char told[16];
        ssize_t n;
        while ((n = read(log, told, sizeof told)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                told[i] == 'E' ? static_cast<void>(ended = true) : static_cast<void>(++committed);
        const int known = committed; /* committed before this call */
        const std::string last = last_page(&faults);
        ++calls;
        if (known > 0 && last < fixed(code_of('W', known - 1, BATCH - 1), CODE_WIDTH))
            faults.add("batch " + std::to_string(known - 1) + " was committed, and the next " +
                       "page ends at " + last);
        if (calls % 200 == 0 || ended) {
            const long seen = walk_all(&faults);
            ++walks;
            if (seen < INITIAL + static_cast<long>(known) * BATCH)
                faults.add("a walk saw " + std::to_string(seen) + " records after " +
                           std::to_string(known) + " batches");
        }
    }
    const long seen = walk_all(&faults);
    EXPECT_EQ(seen, INITIAL + static_cast<long>(BATCHES) * BATCH);
    EXPECT_EQ(faults.count, 0) << faults.first << "in " << calls << " calls and " << walks
                               << " walks";
    EXPECT_GT(calls, BATCHES) << "the reader kept up with every batch";
    store_close();
}

struct Start {
    const char *name; /* of the test case */
    const char *what;
    bool log_files_removed; /* the store's -wal and -shm are not there */
    bool held_open;         /* another process holds the store open the whole time */
};

void PrintTo(const Start &start, std::ostream *os) { *os << start.what; }

const Start STARTS[] = {
    {"no_log_files", "no log files beside the store", true, false},
    {"log_files_left", "the log files the last writer left", false, false},
    {"held_open", "another process holding the store open", false, true},
};

class ReaderBesideWriters : public ::testing::TestWithParam<Start> {};

TEST_P(ReaderBesideWriters, SeesEachCommitAtOnceAndNoPartPage)
{
    struct KeepOnWriting { /* a reader that ended early must not end the test with SIGPIPE */
        void (*before)(int) = signal(SIGPIPE, SIG_IGN);
        ~KeepOnWriting() { signal(SIGPIPE, before); }
    } keep_on_writing;
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0) << "the reader may enter, not write";
    const std::string path = dir.file("store.db");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    for (int i = 0; i < INITIAL; ++i)
        add(STORE_LOCATIONS, record_of(code_of('A', 0, i)));
    store_close();
    if (GetParam().log_files_removed) {
        unlink((path + "-wal").c_str());
        unlink((path + "-shm").c_str());
    }
    std::unique_ptr<ReaderProcess> holder;
    if (GetParam().held_open) {
        holder.reset(new ReaderProcess(path, "SELECT 1 FROM location LIMIT 1;"));
        ASSERT_EQ(holder->error(), "");
    }
    std::vector<std::string> batches;
    for (int b = 0; b < BATCHES; ++b) {
        const std::string csv = dir.file("batch" + std::to_string(b) + ".csv");
        std::ofstream out(csv);
        out << "code,flags,name\n";
        for (int n = 0; n < BATCH; ++n)
            out << code_of('W', b, n) << ",1," << name_of(code_of('W', b, n)) << "\n";
        batches.push_back(csv);
    }

    int opened[2], log[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(log), 0);
    OtherUserProcess reader([&] {
        close(opened[0]);
        close(log[1]);
        read_beside_the_writer(path, opened[1], log[0]);
    });
    close(opened[1]);
    close(log[0]);
    if (!reader.skip().empty()) {
        close(opened[0]);
        close(log[1]);
        GTEST_SKIP() << reader.skip();
    }
    char c;
    ASSERT_EQ(read(opened[0], &c, 1), 1) << "the reader could not open the store";
    close(opened[0]);
    for (const std::string &csv : batches) {
        ProgramRun r = run_program({DIRTOOL_PATH, path, "import", "locations", csv});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(write(log[1], "b", 1), 1);
    }
    ASSERT_EQ(write(log[1], "E", 1), 1);
    close(log[1]);
    EXPECT_TRUE(reader.wait()) << "the reader's faults are above";
}

std::string start_name(const ::testing::TestParamInfo<Start> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Starts, ReaderBesideWriters, ::testing::ValuesIn(STARTS), start_name);

} // namespace
} // namespace store_test
