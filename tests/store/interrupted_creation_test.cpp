/* Making a new store that is interrupted leaves nothing behind, and a new store's file is as its
 * backend's engine would have made it:
 *   - SIGINT, SIGTERM or SIGHUP while `dirtool STORE generate` or the demo's first run builds
 *     the store: the process ends by that signal, as it would have, and neither the store nor a
 *     temporary file (NAME.new-XXXXXX, with what SQLite keeps beside it) is left;
 *   - SIGKILL leaves the temporary files; the next creation of that store removes them;
 *   - the temporary store of a creation that is still under way (it holds its file locked) is
 *     never removed by another creation of the same store;
 *   - a caller's own handler of the signal is kept: it runs, and when it lets the process go
 *     on, the creation fails with the signal as its reason and leaves nothing;
 *   - the files SQLite keeps beside an abandoned temporary store go with it, files of other
 *     names stay;
 *   - a new store's file has the permissions SQLite gives a file it creates (0644 less the
 *     umask), not those of a temporary file. */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "conditions.h"
#include "programs.h"
#include "support.h"
#include "tests/common/files.h"

namespace store_test {
namespace {

using test_common::names_in;

/* The temporary store a creation of NAME is building in dir (NAME.new-XXXXXX), a tenth of a
 * second after it appeared (the fill is under way then), or "" when none came within 60 s or
 * the program ended first. */
std::string wait_for_building(const std::string &dir, const std::string &name,
                              BackgroundProgram &program)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && !program.ended()) {
        for (const std::string &n : names_in(dir, name + ".new-"))
            if (n.size() == name.size() + 11) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return n;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

std::vector<std::string> generate_doctors(const std::string &store, long count)
{
    return {DIRTOOL_PATH, store, "generate", "doctors", std::to_string(count)};
}

std::vector<std::string> demo_first_run(const std::string &store)
{
    return {DEMO_HOST_PATH, "--store",      store,    "--generate", "100000",
            "--headless",   "lookup_areas", "--keys", "/dev/null"};
}

TEST(InterruptedCreation, SignalEndsItAndLeavesNothing)
{
    const struct {
        const char *what;
        std::vector<std::string> (*command)(const std::string &store);
    } programs[] = {
        {"dirtool generate", [](const std::string &s) { return generate_doctors(s, 2000000); }},
        {"the demo's first run", demo_first_run},
    };
    for (const auto &p : programs)
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(p.what) + ", " + strsignal(signal_number));
            TempDir dir;
            const std::string store = dir.file("store.db");
            BackgroundProgram program(p.command(store));
            const std::string building = wait_for_building(dir.path(), "store.db", program);
            ASSERT_NE(building, "") << "no temporary store appeared: " << program.wait().err;
            program.signal(signal_number);
            const ProgramRun r = program.wait();
            EXPECT_EQ(r.signal, signal_number)
                << "it ended by itself, status " << r.status << ": " << r.err;
            EXPECT_EQ(names_in(dir.path(), "store.db"), std::vector<std::string>{})
                << "left after " << building;
        }
}

TEST(InterruptedCreation, NextCreationRemovesWhatAKilledOneLeft)
{
    TempDir dir;
    const std::string store = dir.file("store.db");
    std::string building;
    {
        BackgroundProgram killed(generate_doctors(store, 2000000));
        building = wait_for_building(dir.path(), "store.db", killed);
        ASSERT_NE(building, "") << killed.wait().err;
        killed.signal(SIGKILL);
        ASSERT_EQ(killed.wait().signal, SIGKILL);
    }
    const std::vector<std::string> left = names_in(dir.path(), "store.db");
    ASSERT_NE(std::find(left.begin(), left.end(), building), left.end())
        << "SIGKILL leaves the temporary store";
    /* a file of that shape that is not a temporary store's is left alone */
    std::ofstream(dir.file("store.db.new-notes.txt")) << "someone's notes";
    const ProgramRun next = run_program(generate_doctors(store, 10));
    ASSERT_EQ(next.status, 0) << next.err;
    for (const std::string &name : names_in(dir.path(), "store.db.new-"))
        EXPECT_EQ(name, "store.db.new-notes.txt") << "left beside the store";
    ASSERT_EQ(store_open(store.c_str()), 0) << store_last_error();
    long doctors = 0;
    store_record_each(
        STORE_DOCTORS,
        [](const unsigned char *, size_t, void *n) -> int32_t {
            ++*static_cast<long *>(n);
            return 0;
        },
        &doctors);
    EXPECT_EQ(doctors, 10);
    store_close();
}

TEST(InterruptedCreation, TemporaryStoreOfALiveCreationIsKept)
{
    TempDir dir;
    const std::string store = dir.file("store.db");
    BackgroundProgram slow(generate_doctors(store, 2000000));
    const std::string building = wait_for_building(dir.path(), "store.db", slow);
    ASSERT_NE(building, "") << slow.wait().err;
    const ProgramRun quick = run_program(generate_doctors(store, 10));
    EXPECT_EQ(quick.status, 0) << quick.err;
    EXPECT_TRUE(std::ifstream(dir.file(building)).good())
        << "the live creation's temporary store was removed";
    EXPECT_FALSE(slow.ended()) << slow.wait().err;
    slow.signal(SIGTERM);
    EXPECT_EQ(slow.wait().signal, SIGTERM);
    EXPECT_EQ(names_in(dir.path(), "store.db.new-"), std::vector<std::string>{});
}

/* In the process itself: a caller that handles SIGTERM itself and goes on. */
int terms_seen = 0;
void count_term(int) { ++terms_seen; }

struct Interrupting {
    std::string dir; /* where the store is built */
    bool seen_building = false;
};

int32_t fill_then_interrupt(void *context)
{
    Interrupting &it = *static_cast<Interrupting *>(context);
    Bytes d = doctor("D1", "Signalled", "Fill");
    int32_t status = store_record_put(STORE_DOCTORS, d.data(), false);
    it.seen_building = !names_in(it.dir, "store.db.new-").empty();
    raise(SIGTERM);
    return status;
}

TEST(InterruptedCreation, CallersOwnHandlerRunsAndTheCreationFails)
{
    TempDir dir;
    const std::string store = dir.file("store.db");
    struct sigaction caller, before, after;
    memset(&caller, 0, sizeof caller);
    caller.sa_handler = count_term;
    sigemptyset(&caller.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &caller, &before), 0);
    terms_seen = 0;
    Interrupting it{dir.path()};
    StoreFill fill = {fill_then_interrupt, nullptr, &it};
    const int32_t status = store_create(store.c_str(), &fill);
    sigaction(SIGTERM, nullptr, &after);
    sigaction(SIGTERM, &before, nullptr);
    EXPECT_TRUE(it.seen_building);
    EXPECT_EQ(terms_seen, 1) << "the caller's handler ran once";
    EXPECT_EQ(after.sa_handler, count_term) << "and is the handler again";
    EXPECT_NE(status, STORE_OK);
    EXPECT_NE(std::string(store_last_error()).find("interrupted by a signal"), std::string::npos)
        << store_last_error();
    EXPECT_EQ(names_in(dir.path(), "store.db"), std::vector<std::string>{});
}

int32_t add_one_doctor(void *)
{
    Bytes d = doctor("D1", "Newly", "Made");
    return store_record_put(STORE_DOCTORS, d.data(), false);
}

TEST(InterruptedCreation, FilesBesideAnAbandonedTemporaryStoreGoWithIt)
{
    const struct {
        const char *name;
        bool removed;
    } files[] = {
        {"store.db.new-Ab12Cd", true}, /* a temporary store that no process holds */
        {"store.db.new-Ab12Cd-journal", true},
        {"store.db.new-Ab12Cd-wal", true},
        {"store.db.new-Ab12Cd-shm", true},
        {"store.db.new-Zz99Yy-wal", true}, /* its temporary store is gone already */
        {"store.db.new-Zz99Yy-shm", true},
        {"store.db.new-Ab12Cd-notes", false}, /* not a file that SQLite keeps */
        {"store.db.new-Ab12-wal", false},     /* not a temporary store's name */
        {"other.db.new-Ab12Cd-wal", false},   /* another store's */
    };
    TempDir dir;
    for (const auto &f : files)
        std::ofstream(dir.file(f.name)) << "left";
    StoreFill fill = {add_one_doctor, nullptr, nullptr};
    ASSERT_EQ(store_create(dir.file("store.db").c_str(), &fill), STORE_OK) << store_last_error();
    for (const auto &f : files)
        EXPECT_EQ(access(dir.file(f.name).c_str(), F_OK) != 0, f.removed) << f.name;
}

TEST(InterruptedCreation, NewStoreFileHasThePermissionsSqliteGivesAFile)
{
    for (mode_t mask : {022, 027, 077, 002}) {
        char trace[16];
        snprintf(trace, sizeof trace, "umask %03o", static_cast<unsigned>(mask));
        SCOPED_TRACE(trace);
        TempDir dir;
        const std::string store = dir.file("store.db");
        StoreFill fill = {add_one_doctor, nullptr, nullptr};
        const mode_t before = umask(mask);
        const int32_t status = store_create(store.c_str(), &fill);
        umask(before);
        ASSERT_EQ(status, STORE_OK) << store_last_error();
        struct stat info;
        ASSERT_EQ(stat(store.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644 & ~mask);
    }
}

} // namespace
} // namespace store_test
