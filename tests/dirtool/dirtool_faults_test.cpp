/* dirtool where it fails in the field:
 *   - an export to a file is whole or nothing: a symbolic link planted at the name that earlier
 *     versions wrote through is left alone, several exports to one file at once leave one whole
 *     export, a full disk (a small tmpfs, as root), a full device, a missing folder and a folder
 *     as FILE each fail with their reason and leave the file as it was, and an export ended by
 *     SIGINT or SIGTERM leaves no temporary file;
 *   - a line of any length is refused in bounded memory: a 1 GB line of commas and a 600 MB
 *     field, among others, fed through a pipe to a dirtool whose address space is limited, are
 *     refused as soon as they show what they are, naming the line;
 *   - every allocation of a command failed in turn (the countdown of fail_new.cpp): each run ends
 *     with exit status 0 or 1 and a message, never a crash, and a failed one changes nothing. */
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>

#include <functional>

#include "dirtool_fixture.h"

namespace store_test {
namespace {

/* Input made as it is fed: head, then fill_bytes copies of fill, then tail. */
struct Stream {
    std::string head;
    char fill;
    size_t fill_bytes;
    std::string tail;
};

/* How a run of dirtool went. */
struct Spawned {
    int status = -1;     /* exit status, or -1 when a signal ended it */
    int signal = 0;      /* the signal that ended it, or 0 */
    std::string err;     /* standard error */
    long max_rss_kb = 0; /* peak resident memory */
    size_t fed = 0;      /* bytes of the input it was given before it stopped reading */
};

struct SpawnOptions {
    std::vector<std::string> env;  /* NAME=VALUE added */
    rlim_t address_space = 0;      /* bytes of address space (RLIMIT_AS), or 0 for no limit */
    const Stream *input = nullptr; /* standard input, through a pipe; else /dev/null */
    std::string out = "/dev/null"; /* standard output */
};

const bool SANITIZED =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

class DirtoolFaults : public Dirtool {
protected:
    /* Runs dirtool with args as the options say, standard error to a file. */
    Spawned spawn(const std::vector<std::string> &args, const SpawnOptions &options)
    {
        store_close();
        std::vector<std::string> all = {DIRTOOL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const std::string err = dir_.file("stderr");
        int feed[2] = {-1, -1};
        if (options.input && pipe(feed) != 0)
            return Spawned();
        pid_t child = fork();
        if (child == 0) {
            int in = options.input ? feed[0] : ::open("/dev/null", O_RDONLY);
            int out = ::open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(error, 2);
            if (options.input)
                close(feed[1]);
            for (const std::string &e : options.env)
                putenv(strdup(e.c_str()));
            if (options.address_space) {
                struct rlimit limit = {options.address_space, options.address_space};
                setrlimit(RLIMIT_AS, &limit);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        Spawned run;
        if (options.input) {
            close(feed[0]);
            run.fed = feed_stream(feed[1], *options.input);
            close(feed[1]);
        }
        int raw = 0;
        struct rusage usage;
        memset(&usage, 0, sizeof usage);
        wait4(child, &raw, 0, &usage);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        run.max_rss_kb = usage.ru_maxrss;
        run.err = read_all(err);
        return run;
    }

    /* Writes the stream to fd until it is all written or the reader has gone. */
    static size_t feed_stream(int fd, const Stream &s)
    {
        struct sigaction ignore, before;
        memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &before);
        size_t fed = 0;
        auto put = [&](const char *bytes, size_t size) {
            while (size > 0) {
                ssize_t wrote = write(fd, bytes, size);
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0)
                    return false; /* EPIPE: dirtool stopped reading */
                fed += static_cast<size_t>(wrote);
                bytes += wrote;
                size -= static_cast<size_t>(wrote);
            }
            return true;
        };
        const std::string chunk(1 << 16, s.fill);
        bool open = put(s.head.data(), s.head.size());
        for (size_t left = s.fill_bytes; open && left > 0;) {
            size_t n = std::min(left, chunk.size());
            open = put(chunk.data(), n);
            left -= n;
        }
        if (open)
            put(s.tail.data(), s.tail.size());
        sigaction(SIGPIPE, &before, nullptr);
        return fed;
    }

    /* The CSV that `dirtool STORE export KIND` writes to standard output. */
    std::string exported(const std::string &store, const char *kind)
    {
        ToolRun r = dirtool({store, "export", kind});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    static std::string mode_of(const std::string &path)
    {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            return "missing";
        char text[16];
        snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return text;
    }
};

TEST_P(DirtoolFaults, ExportReplacesTheFileWholeAndFollowsNoPlantedLink)
{
    open("source");
    add(STORE_LOCATIONS, location("L1", "Riverton Clinic"));
    add(STORE_LOCATIONS, location("L2", "Kelso, West"));
    const std::string csv = exported(db("source"), "locations");
    const std::string out = dir_.file("out.csv"), victim = dir_.file("victim");
    spit(out, "an earlier export");
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    spit(victim, "someone else's file");
    /* the name that earlier versions wrote through, planted in a shared folder */
    ASSERT_EQ(symlink(victim.c_str(), (out + ".tmp").c_str()), 0);

    ToolRun r = dirtool({db("source"), "export", "locations", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_all(out), csv);
    EXPECT_EQ(mode_of(out), "0640") << "the permissions of the file it replaced";
    EXPECT_EQ(read_all(victim), "someone else's file");
    char target[4096] = {0};
    EXPECT_GT(readlink((out + ".tmp").c_str(), target, sizeof target - 1), 0)
        << "the link is left as it was";
    EXPECT_EQ(files_named("out.csv"), (std::vector<std::string>{"out.csv", "out.csv.tmp"}));

    /* a new file gets what the umask leaves of 0666 */
    const mode_t before = umask(027);
    r = dirtool({db("source"), "export", "locations", dir_.file("new.csv")});
    umask(before);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(dir_.file("new.csv")), "0640");
    EXPECT_EQ(read_all(dir_.file("new.csv")), csv);
}

/* Exports of two stores to one file at once: every one succeeds, and the file is one of them. */
TEST_P(DirtoolFaults, ExportsToOneFileAtOnceLeaveOneWholeExport)
{
    ASSERT_EQ(dirtool({db("a"), "generate", "locations", "20000", "--seed", "1"}).status, 0);
    ASSERT_EQ(dirtool({db("b"), "generate", "locations", "20000", "--seed", "2"}).status, 0);
    const std::string a = exported(db("a"), "locations"), b = exported(db("b"), "locations");
    ASSERT_NE(a, b);
    const std::string out = dir_.file("out.csv");
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const std::string store = db(i % 2 ? "b" : "a");
        pid_t child = fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execl(DIRTOOL_PATH, DIRTOOL_PATH, store.c_str(), "export", "locations", out.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int raw = 0;
        waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "raw status " << raw;
    }
    const std::string written = read_all(out);
    EXPECT_TRUE(written == a || written == b) << "a mix of " << written.size() << " bytes";
    EXPECT_EQ(files_named("out.csv"), std::vector<std::string>{"out.csv"});
}

struct FailedExport {
    const char *what;
    std::string file;    /* "@" the test's folder */
    const char *message; /* after "dirtool: " */
};

/* Each failure says why, and leaves nothing behind. */
TEST_P(DirtoolFaults, AFailedExportNamesItsReason)
{
    open("source");
    add(STORE_LOCATIONS, location("L1", "Riverton Clinic"));
    store_close();
    const FailedExport cases[] = {
        {"a full device", "/dev/full", "writing /dev/full: No space left on device"},
        {"a missing folder", "@/missing/out.csv",
         "writing @/missing/out.csv: No such file or directory"},
        {"a folder", "@", "writing @: Is a directory"},
    };
    auto placed = [&](std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, dir_.path());
        return text;
    };
    for (const FailedExport &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = dirtool({db("source"), "export", "locations", placed(c.file)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("dirtool: " + placed(c.message), 0), 0u) << r.err;
    }
    /* standard output on a full device */
    SpawnOptions full;
    full.out = "/dev/full";
    Spawned r = spawn({db("source"), "export", "locations"}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dirtool: writing standard output: No space left on device\n");
    EXPECT_EQ(files_named("missing"), std::vector<std::string>{});
}

/* A small tmpfs, mounted for the test and unmounted after it: root only. */
class SmallDisk {
public:
    explicit SmallDisk(const std::string &dir) : dir_(dir)
    {
        if (geteuid() != 0) {
            skip_ = "a full disk needs a small tmpfs of the test's own, which only root may mount";
            return;
        }
        if (mkdir(dir.c_str(), 0755) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=128k") != 0) {
            skip_ = std::string("cannot mount a small tmpfs here (") + strerror(errno) +
                    "): a full disk needs a machine where root may mount one";
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    const std::string &skip() const { return skip_; }

private:
    std::string dir_;
    std::string skip_;
    bool mounted_ = false;
};

TEST_P(DirtoolFaults, AnExportOnAFullDiskLeavesTheFileAsItWas)
{
    const std::string disk = dir_.file("disk");
    SmallDisk small(disk);
    if (!small.skip().empty())
        GTEST_SKIP() << small.skip();
    ASSERT_EQ(dirtool({db("source"), "generate", "locations", "20000"}).status, 0);
    const std::string out = disk + "/out.csv";
    spit(out, "an earlier export");
    ToolRun r = dirtool({db("source"), "export", "locations", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "dirtool: writing " + out + ": No space left on device; " + out + " is as it was\n");
    EXPECT_EQ(read_all(out), "an earlier export");
    DIR *d = opendir(disk.c_str());
    std::vector<std::string> names;
    while (dirent *e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"out.csv"}) << "no temporary file is left";
}

/* SIGINT or SIGTERM while the export is written: the temporary file goes with dirtool. */
TEST_P(DirtoolFaults, AnInterruptedExportLeavesNoTemporaryFile)
{
    ASSERT_EQ(dirtool({db("large"), "generate", "locations", "300000"}).status, 0);
    const std::string store = db("large"), out = dir_.file("out.csv");
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t child = fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(DIRTOOL_PATH, DIRTOOL_PATH, store.c_str(), "export", "locations", out.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
        /* as soon as the temporary file is there */
        bool seen = false;
        for (int polls = 0; polls < 200000 && !seen; ++polls) {
            seen = !files_named("out.csv.tmp-").empty();
            if (!seen) {
                struct timespec pause = {0, 50000};
                nanosleep(&pause, nullptr);
            }
        }
        kill(child, sig);
        int raw = 0;
        waitpid(child, &raw, 0);
        ASSERT_TRUE(seen) << "the export's temporary file never showed";
        ASSERT_TRUE(WIFSIGNALED(raw))
            << "the export ended before the signal reached it (status " << raw << ")";
        EXPECT_EQ(WTERMSIG(raw), sig) << "it ends as the signal ends it";
        EXPECT_EQ(files_named("out.csv"), std::vector<std::string>{})
            << "no temporary file, no FILE";
    }
}

struct HugeLine {
    const char *what;
    Stream input;
    const char *message; /* part of standard error */
};

const size_t GB = 1000 * 1000 * 1000, MB = 1000 * 1000;

const HugeLine HUGE_LINES[] = {
    {"a 1 GB line of commas",
     {"code,flags,name\nL1,1,x\n", ',', GB, "\n"},
     "dirtool: standard input: line 3: has more fields than the header's 3; nothing imported"},
    {"a 600 MB field",
     {"code,flags,name\nL1,1,", 'x', 600 * MB, "\n"},
     "dirtool: standard input: line 2: column name holds more characters than its width of 30; "
     "nothing imported"},
    {"a 600 MB quoted field",
     {"code,flags,name\nL1,1,\"", 'x', 600 * MB, "\"\n"},
     "line 2: column name holds more characters than its width of 30"},
    {"a 600 MB field of CRs",
     {"code,name\nL1,", '\r', 600 * MB, "\n"},
     "line 2: column name holds more characters than its width of 30"},
    {"a 600 MB code",
     {"name,code\nx,", 'L', 600 * MB, "\n"},
     "line 2: column code holds more characters than its width of 8"},
    {"a 1 GB header of commas",
     {"", ',', GB, "\n"},
     "line 1: the header has more than 19 fields; locations have the columns code, flags, name"},
    {"a 600 MB name in the header",
     {"code,", 'n', 600 * MB, "\n"},
     "line 1: a column's name is longer than 512 bytes"},
};

/* Each is refused as soon as it shows what it is, with a few MB of memory, whatever follows. */
TEST_P(DirtoolFaults, HugeLinesAreRefusedInBoundedMemory)
{
    for (const HugeLine &huge : HUGE_LINES) {
        SCOPED_TRACE(huge.what);
        SpawnOptions options;
        options.input = &huge.input;
        /* the sanitizers' shadow memory needs terabytes of address space: there the peak
         * resident memory alone shows the bound */
        options.address_space = SANITIZED ? 0 : 256 * MB;
        Spawned r = spawn({db("huge"), "import", "locations"}, options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(huge.message), std::string::npos) << r.err;
        EXPECT_LT(r.max_rss_kb, 100 * 1000) << "peak resident memory in KB";
        EXPECT_LT(r.fed, 64 * MB) << "it read on after the line showed what it is";
    }
    open("huge");
    EXPECT_TRUE(records(STORE_LOCATIONS).empty());
}

/* A command run with its Nth allocation failed, for N from 1 to past the last one it makes. */
struct AllocationCase {
    const char *what;
    const char *from;              /* the store "@" is a copy of before each run */
    std::vector<std::string> args; /* "@" the store, "%" the folder */
    /* Checks what the store and the folder hold after a run that exited with status. */
    std::function<void(int status)> check;
};

TEST_P(DirtoolFaults, EveryAllocationFailedInTurnEndsWithAMessage)
{
    if (SANITIZED)
        GTEST_SKIP()
            << "the countdown replaces operator new, which the sanitizers' runtime owns: it "
               "runs in the plain build";
    ASSERT_EQ(dirtool({db("template"), "generate", "locations", "20"}).status, 0);
    ASSERT_EQ(dirtool({db("blank"), "generate", "locations", "0"}).status, 0);
    const std::string csv = exported(db("template"), "locations");
    spit(dir_.file("in.csv"), csv);
    const std::string first_code = csv.substr(csv.find("\r\n") + 2, 8);
    const std::string store = db("store");

    auto count = [&](const std::string &target) {
        if (access(target.c_str(), F_OK) != 0)
            return -1L; /* no store there */
        if (store_open(target.c_str()) != 0)
            return -2L;
        long n = static_cast<long>(records(STORE_LOCATIONS).size());
        store_close();
        return n;
    };
    const AllocationCase cases[] = {
        {"import",
         "blank",
         {"@", "import", "locations", "%/in.csv"},
         [&](int status) { EXPECT_EQ(count(store), status == 0 ? 20 : 0); }},
        {"export",
         "template",
         {"@", "export", "locations", "%/out.csv"},
         [&](int status) {
             EXPECT_EQ(read_all(dir_.file("out.csv")), status == 0 ? csv : "");
             EXPECT_EQ(files_named("out.csv.tmp"), std::vector<std::string>{});
         }},
        {"delete",
         "template",
         {"@", "delete", "locations", first_code},
         [&](int status) { EXPECT_EQ(count(store), status == 0 ? 19 : 20); }},
        {"generate into a store",
         "template",
         {"@", "generate", "locations", "20", "--seed", "2"},
         [&](int status) { EXPECT_EQ(count(store), status == 0 ? 40 : 20); }},
    };
    for (const AllocationCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        for (std::string &a : args) {
            if (a == "@")
                a = store;
            if (a[0] == '%')
                a = dir_.path() + a.substr(1);
        }
        auto fresh = [&] {
            unlink(dir_.file("out.csv").c_str());
            for (const char *suffix : {"", "-wal", "-shm"})
                unlink((store + suffix).c_str());
            spit(store, read_all(db(c.from)));
        };
        fresh();
        SpawnOptions counting;
        counting.env = {"LD_PRELOAD=" FAIL_NEW_PATH, "FAIL_NEW_REPORT=" + dir_.file("calls")};
        Spawned clean = spawn(args, counting);
        ASSERT_EQ(clean.status, 0) << clean.err;
        const long calls = atol(read_all(dir_.file("calls")).c_str());
        ASSERT_GT(calls, 10) << "the countdown is not in the run";
        /* every one of the first 100, then about 150 spread over the rest */
        const long stride = std::max(1L, calls / 150);
        int failures = 0;
        for (long n = 1; n <= calls; n += n < 100 ? 1 : stride) {
            fresh();
            SpawnOptions failing;
            failing.env = {"LD_PRELOAD=" FAIL_NEW_PATH, "FAIL_NEW_AT=" + std::to_string(n)};
            Spawned r = spawn(args, failing);
            ASSERT_EQ(r.signal, 0) << "allocation " << n << " of " << calls << " failed: " << r.err;
            ASSERT_TRUE(r.status == 0 || r.status == 1)
                << "allocation " << n << ": status " << r.status << ": " << r.err;
            if (r.status == 1) {
                ++failures;
                EXPECT_EQ(r.err.rfind("dirtool: ", 0), 0u) << "allocation " << n << ": " << r.err;
                EXPECT_NE(r.err.find("memory"), std::string::npos)
                    << "allocation " << n << ": " << r.err;
            }
            c.check(r.status);
            if (HasFailure())
                FAIL() << "after allocation " << n << " of " << calls << " failed: " << r.err;
        }
        EXPECT_GT(failures, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolFaults, ::testing::Values(Backend::sqlite),
                         backend_test_name);

} // namespace
} // namespace store_test
