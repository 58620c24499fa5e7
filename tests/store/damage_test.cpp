/* What a store gives after harm from outside: its writer killed with SIGKILL part way through a
 * stream of writes (every backend), and a store file damaged on disk (SQLite files cut short or
 * overwritten in places; memory-store files cut or garbled).
 *
 * After a kill, every write that returned 0 is stored whole, at most the one write under way
 * besides it, nothing half; the store opens again and lists every entry once, in order. A damaged
 * file is either refused at open with a message, or it opens and then every call answers with a
 * status: no crash, no read past a buffer (the sanitizer build runs these too), and every walk
 * through it ends. */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "backends.h"
#include "tests/common/files.h"
#include "tools/generate/generate.h"

namespace store_test {
namespace {

/* The code of the n-th record the killed writer adds in a round: "K", the round, six digits. */
std::string killed_code(int round, int n)
{
    char code[16];
    snprintf(code, sizeof code, "K%d%06d", round, n);
    return code;
}

Bytes killed_record(int round, int n)
{
    return doctor(killed_code(round, n), "Killed " + std::to_string(n % 7), std::to_string(n));
}

/* Every entry of the order, walked page by page from the first entry forward or from the last
 * one backward, in the order's sense; *ended false when the walk did not end within `most`
 * pages, *status the status of the last list call. */
std::vector<std::string> walk_order(StoreKind kind, int32_t order, bool forward, size_t most,
                                    bool *ended, int32_t *status)
{
    const size_t entry = store_entry_size(kind);
    const size_t key = key_offset(kind);
    const size_t width = store_key_width(kind);
    std::vector<std::string> keys;
    Bytes page(10 * entry);
    *status = list(kind, forward ? 0 : 1, nullptr, order, page.data(), 10);
    *ended = false;
    for (size_t pages = 0; pages < most; ++pages) {
        std::vector<std::string> got = page_keys(kind, page, 10);
        keys.insert(forward ? keys.end() : keys.begin(), got.begin(), got.end());
        if (*status != STORE_OK || got.size() < 10) {
            *ended = true;
            break;
        }
        /* the next page is anchored on the last entry of this one, or on its first going back */
        const unsigned char *edge = page.data() + (forward ? 9 * entry : 0) + key;
        std::string anchor(reinterpret_cast<const char *>(edge), width);
        *status = list(kind, forward ? 2 : 3, anchor.c_str(), order, page.data(), 10);
    }
    return keys;
}

class KilledWriter : public BackendFixture {};

TEST_P(KilledWriter, EveryWriteReportedDoneIsStoredWholeAndNothingHalf)
{
    /* Killed this long after the given number of writes was reported done, while the next one
     * is under way: at different moments of a write in different rounds. */
    const struct {
        int writes;
        useconds_t delay;
    } kills[] = {{1, 0},    {6, 50},   {20, 150},   {35, 300},
                 {60, 500}, {90, 900}, {120, 1500}, {150, 2500}};
    std::set<std::string> stored; /* codes reported done in earlier rounds */
    for (int round = 0; round < 8; ++round) {
        const int target = kills[round].writes;
        store_close();
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(acks[0]);
            int32_t opened = GetParam() == Backend::memory
                                 ? store_open_memory(store_.file("records.txt").c_str(),
                                                     store_.file("settings.txt").c_str())
                                 : store_open(store_.target().c_str());
            if (opened != 0)
                _exit(2);
            for (int n = 0;; ++n) {
                Bytes d = killed_record(round, n);
                if (doctor_write("        ", d.data()) != 0)
                    _exit(3);
                std::string code = killed_code(round, n);
                setting_put("CurrentDoctor:K", code.c_str());
                if (write(acks[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
                    _exit(4);
            }
        }
        close(acks[1]);
        int done = 0, n = 0;
        while (done < target && read(acks[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
            done = n + 1;
        if (kills[round].delay)
            usleep(kills[round].delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with status "
                                         << WEXITSTATUS(status) << " after " << done << " writes";
        ASSERT_GE(done, target);
        while (read(acks[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
            done = n + 1; /* reported before the kill arrived */
        close(acks[0]);

        store_.reopen();
        Bytes out(DOCTOR_SIZE);
        for (int i = 0; i < done; ++i) {
            ASSERT_EQ(doctor_read(killed_code(round, i).c_str(), out.data()), 0)
                << "round " << round << ": write " << i << " was reported done";
            EXPECT_EQ(out, killed_record(round, i)) << "round " << round << ", write " << i;
            stored.insert(killed_code(round, i));
        }
        /* the write under way at the kill is there whole, or not at all */
        int32_t in_flight = doctor_read(killed_code(round, done).c_str(), out.data());
        if (in_flight == 0) {
            EXPECT_EQ(out, killed_record(round, done)) << "round " << round << ": half written";
            stored.insert(killed_code(round, done));
        } else {
            EXPECT_EQ(in_flight, STORE_NOT_FOUND);
        }
        EXPECT_EQ(doctor_read(killed_code(round, done + 1).c_str(), out.data()), STORE_NOT_FOUND);

        char value[100] = {0};
        ASSERT_EQ(setting_get("CurrentDoctor:K", value), 0);
        std::string remembered = value;
        EXPECT_TRUE(remembered == killed_code(round, done - 1) ||
                    (in_flight == 0 && remembered == killed_code(round, done)))
            << "round " << round << ": remembered " << remembered;

        for (int32_t order = 0; order < 2; ++order) {
            bool ended = false;
            int32_t status_walk = 0;
            std::vector<std::string> keys =
                walk_order(STORE_DOCTORS, order, true, 1000, &ended, &status_walk);
            ASSERT_TRUE(ended);
            EXPECT_EQ(status_walk, STORE_OK);
            std::set<std::string> listed(keys.begin(), keys.end());
            EXPECT_EQ(listed.size(), keys.size()) << "an entry listed twice, order " << order;
            std::set<std::string> expected;
            for (const std::string &code : stored)
                expected.insert(fixed(code, 8));
            EXPECT_EQ(listed, expected) << "order " << order;
            if (order == 0) {
                EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, KilledWriter, ::testing::ValuesIn(ALL_BACKENDS),
                         backend_test_name);

/* Every byte of the file at path (none when it cannot be read). */
Bytes file_bytes(const std::string &path)
{
    const std::string bytes = test_common::read_all(path);
    return Bytes(bytes.begin(), bytes.end());
}

void write_bytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

/* What a damage does to a good store file's bytes. */
struct Damage {
    const char *what;
    void (*apply)(Bytes &file);
};

constexpr size_t PAGE = 4096;

const Damage SQLITE_DAMAGES[] = {
    {"cut to nothing", [](Bytes &f) { f.clear(); }},
    {"cut inside its header", [](Bytes &f) { f.resize(60); }},
    {"cut after its first page", [](Bytes &f) { f.resize(PAGE); }},
    {"cut to half", [](Bytes &f) { f.resize(f.size() / PAGE / 2 * PAGE); }},
    {"its last page cut off", [](Bytes &f) { f.resize(f.size() - PAGE); }},
    {"cut in the middle of a page", [](Bytes &f) { f.resize(f.size() - PAGE / 2 - 7); }},
    {"header overwritten", [](Bytes &f) { memset(f.data(), 'x', 100); }},
    {"page size field wrong", [](Bytes &f) { f[16] = 0x03, f[17] = 0x00; }},
    {"page count field too large", [](Bytes &f) { f[28] = 0x7F; }},
    {"schema page zeroed", [](Bytes &f) { memset(f.data() + 100, 0, PAGE - 100); }},
    {"a page in the middle zeroed",
     [](Bytes &f) { memset(f.data() + f.size() / PAGE / 2 * PAGE, 0, PAGE); }},
    {"a page in the middle filled with 0xFF",
     [](Bytes &f) { memset(f.data() + (f.size() / PAGE / 3) * PAGE, 0xFF, PAGE); }},
    {"one byte in 997 flipped from the second page on",
     [](Bytes &f) {
         for (size_t i = PAGE + 13; i < f.size(); i += 997)
             f[i] ^= 0x5A;
     }},
    {"cell pointers of every page past the first scrambled",
     [](Bytes &f) {
         for (size_t p = PAGE; p + PAGE <= f.size(); p += PAGE)
             for (size_t i = 12; i < 40; ++i)
                 f[p + i] = static_cast<unsigned char>(f[p + i] * 31 + 7);
     }},
};

/* Every kind and order walked both ways, reads, a write and the settings: each call gives a
 * status and every walk ends (300 entries are 30 pages; 400 pages is a walk that does not end). */
void exercise_damaged_store(const char *what)
{
    const StoreKind kinds[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
    for (StoreKind kind : kinds) {
        for (int32_t order = 0; order < 2; ++order) {
            bool ended = false;
            int32_t status = 0;
            std::vector<std::string> keys = walk_order(kind, order, true, 400, &ended, &status);
            EXPECT_TRUE(ended) << what << ": a forward walk did not end, kind " << kind;
            std::set<std::string> distinct(keys.begin(), keys.end());
            EXPECT_EQ(distinct.size(), keys.size()) << what << ": an entry listed twice";
            keys = walk_order(kind, order, false, 400, &ended, &status);
            EXPECT_TRUE(ended) << what << ": a backward walk did not end, kind " << kind;
        }
    }
    Bytes out(DOCTOR_SIZE);
    doctor_read("D1000000", out.data());
    location_read("L1000000", out.data());
    area_read("Upper Ashford       ", out.data());
    Bytes d = doctor("ZZDAMAGE", "After", "Damage");
    int32_t wrote = doctor_write("        ", d.data());
    if (wrote == STORE_OK) {
        Bytes back(DOCTOR_SIZE);
        EXPECT_EQ(doctor_read("ZZDAMAGE", back.data()), STORE_OK) << what << ": stored, not found";
        EXPECT_EQ(back, d) << what;
    }
    char value[100];
    setting_put("DocMaint:DisplayOrder", "1");
    setting_get("DocMaint:DisplayOrder", value);
}

TEST(DamagedStoreFile, IsRefusedWithAMessageOrAnswersEveryCallWithAStatus)
{
    TempDir dir;
    const std::string good = dir.file("good.db");
    ASSERT_EQ(store_open(good.c_str()), 0) << store_last_error();
    std::string error;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS})
        ASSERT_EQ(generate_directory(kind, 300, 1, &error), 0) << error;
    store_close(); /* the log is folded into the file: the file alone is the store */
    const Bytes original = file_bytes(good);
    ASSERT_GT(original.size(), 20 * PAGE);

    for (const Damage &damage : SQLITE_DAMAGES) {
        SCOPED_TRACE(damage.what);
        const std::string path = dir.file("damaged.db");
        unlink((path + "-wal").c_str());
        unlink((path + "-shm").c_str());
        Bytes bytes = original;
        damage.apply(bytes);
        write_bytes(path, bytes);
        if (store_open(path.c_str()) != STORE_OK) {
            EXPECT_STRNE(store_last_error(), "") << damage.what;
            Bytes page(10 * DOCTOR_ENTRY_SIZE);
            EXPECT_NE(list(STORE_DOCTORS, 0, nullptr, 0, page.data(), 10), STORE_OK)
                << damage.what << ": a refused store lists nothing";
            continue;
        }
        exercise_damaged_store(damage.what);
        store_close();
    }
}

const Damage MEMORY_FILE_DAMAGES[] = {
    {"cut in the middle of a record line", [](Bytes &f) { f.resize(f.size() / 2); }},
    {"first line changed", [](Bytes &f) { f[0] = 'X'; }},
    {"a hexadecimal digit made a letter",
     [](Bytes &f) {
         for (size_t i = f.size() / 2; i < f.size(); ++i)
             if (f[i] >= '0' && f[i] <= '9') {
                 f[i] = 'g';
                 break;
             }
     }},
    {"a record line one byte short",
     [](Bytes &f) {
         size_t end = std::find(f.begin() + 20, f.end(), '\n') - f.begin();
         f.erase(f.begin() + static_cast<long>(end) - 2, f.begin() + static_cast<long>(end));
     }},
    {"a record line twice",
     [](Bytes &f) {
         size_t first = std::find(f.begin(), f.end(), '\n') - f.begin() + 1;
         size_t end =
             std::find(f.begin() + static_cast<long>(first), f.end(), '\n') - f.begin() + 1;
         Bytes line(f.begin() + static_cast<long>(first), f.begin() + static_cast<long>(end));
         f.insert(f.end(), line.begin(), line.end());
     }},
    {"NUL bytes in the middle", [](Bytes &f) { memset(f.data() + f.size() / 3, 0, 64); }},
};

TEST(DamagedMemoryStoreFile, IsRefusedWithAMessageAndLeftAsItWas)
{
    TempDir dir;
    const std::string records = dir.file("records.txt"), settings = dir.file("settings.txt");
    ASSERT_EQ(store_open_memory(records.c_str(), settings.c_str()), 0) << store_last_error();
    for (int i = 0; i < 30; ++i) {
        Bytes d = doctor("M" + std::to_string(100 + i), "Name", "Given");
        ASSERT_EQ(doctor_write("        ", d.data()), 0) << store_last_error();
    }
    store_close();
    const Bytes original = file_bytes(records);
    ASSERT_FALSE(original.empty());

    for (const Damage &damage : MEMORY_FILE_DAMAGES) {
        SCOPED_TRACE(damage.what);
        Bytes bytes = original;
        damage.apply(bytes);
        write_bytes(records, bytes);
        EXPECT_EQ(store_open_memory(records.c_str(), settings.c_str()), STORE_BAD_FILE)
            << damage.what;
        EXPECT_STRNE(store_last_error(), "");
        Bytes page(10 * DOCTOR_ENTRY_SIZE);
        EXPECT_EQ(list(STORE_DOCTORS, 0, nullptr, 0, page.data(), 10), STORE_NOT_OPEN)
            << damage.what;
        EXPECT_EQ(file_bytes(records), bytes) << damage.what << ": the file was changed";
        store_close();
    }
}

} // namespace
} // namespace store_test
