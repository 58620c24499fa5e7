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
 *     with exit status 0 or 1 and a message, never a crash, and a failed one changes nothing;
 *   - an import from a slow source (`(sleep 3; cat file) | dirtool STORE import ...`) holds no
 *     lock while it waits for its input: another workstation's save meanwhile succeeds, whether
 *     the import then stores its records or refuses a bad last line; an input larger than the
 *     import keeps in memory waits in a file without a name in the store's folder, gone after,
 *     and where the disk has no room for it the import stores nothing and leaves nothing;
 *   - an export killed outright (SIGKILL) leaves its temporary file, which the next export to
 *     that FILE removes; one that a live export holds, another user's and a link stay. */
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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
    explicit SmallDisk(const std::string &dir, const char *size = "128k") : dir_(dir)
    {
        if (geteuid() != 0) {
            skip_ = "a full disk needs a small tmpfs of the test's own, which only root may mount";
            return;
        }
        if (mkdir(dir.c_str(), 0755) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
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

/* dirtool reading its standard input from a pipe that the test feeds when it likes, as a slow
 * source does. Killed when this goes away before finish(). */
class SlowSource {
public:
    SlowSource(const std::vector<std::string> &args, const std::string &err) : err_(err)
    {
        std::vector<std::string> all = {DIRTOOL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int feed[2];
        if (pipe(feed) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open("/dev/null", O_WRONLY);
            int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(feed[0], 0);
            dup2(out, 1);
            dup2(error, 2);
            close(feed[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(feed[0]);
        in_ = feed[1];
    }
    ~SlowSource()
    {
        if (in_ >= 0)
            close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SlowSource(const SlowSource &) = delete;
    SlowSource &operator=(const SlowSource &) = delete;

    pid_t pid() const { return pid_; }

    /* Writes bytes to dirtool's input; false when it stopped reading. */
    bool feed(const std::string &bytes)
    {
        void (*before)(int) = signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (in_ >= 0 && done < bytes.size()) {
            ssize_t wrote = write(in_, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                break;
            done += static_cast<size_t>(wrote);
        }
        signal(SIGPIPE, before);
        return done == bytes.size();
    }

    /* Whether dirtool has read all that was fed (within a minute), and then had a moment to
     * act on it. */
    bool drained()
    {
        for (int polls = 0; polls < 60000; ++polls) {
            int left = 0;
            if (ioctl(in_, FIONREAD, &left) != 0)
                return false;
            if (left == 0) {
                usleep(200000);
                return true;
            }
            usleep(1000);
        }
        return false;
    }

    /* Ends the input and waits for dirtool's end. */
    Spawned finish()
    {
        Spawned run;
        close(in_);
        in_ = -1;
        int raw = 0;
        if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_) {
            run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        }
        pid_ = -1;
        run.err = read_all(err_);
        return run;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;     /* the pipe to its standard input */
    std::string err_; /* its standard error */
};

/* The files that process pid holds open in folder and that have no name there any more. */
std::vector<std::string> unnamed_files_of(pid_t pid, const std::string &folder)
{
    std::vector<std::string> found;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &fd : test_common::names_in(fds)) {
        char target[4096] = {0};
        const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        const std::string link(target, n > 0 ? static_cast<size_t>(n) : 0);
        const std::string deleted = " (deleted)";
        if (link.rfind(folder + "/", 0) == 0 && link.size() > deleted.size() &&
            link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0)
            found.push_back(link);
    }
    return found;
}

struct SlowImport {
    const char *what;
    const char *last_line; /* fed after the other workstation saved */
    int status;            /* dirtool's exit status */
    size_t imported;       /* of the input's records, stored */
};

const SlowImport SLOW_IMPORTS[] = {
    {"a whole input", "L9999,1,Last one\n", 0, 1001},
    {"a bad last line", "L9999,1,Last one,and more\n", 1, 0},
};

/* A slow source: while the import waits for the rest of its input, another workstation's save
 * succeeds; the import then stores its records or nothing, and the save stays. */
TEST_P(DirtoolFaults, ASaveDuringASlowImportSucceeds)
{
    for (const SlowImport &c : SLOW_IMPORTS) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("slow-") + std::to_string(&c - SLOW_IMPORTS);
        open(name);
        add(STORE_LOCATIONS, location("L0", "Stored before"));
        store_close();
        std::string head = "code,flags,name\n";
        for (int i = 1; i <= 1000; ++i)
            head += "L" + std::to_string(i) + ",1,Imported " + std::to_string(i) + "\n";
        SlowSource source({db(name), "import", "locations"}, dir_.file("stderr"));
        ASSERT_TRUE(source.feed(head));
        ASSERT_TRUE(source.drained()) << "dirtool did not read its input";

        open(name);
        Bytes saved = location("W1", "Saved meanwhile");
        EXPECT_EQ(location_write("        ", saved.data()), 0) << store_last_error();
        store_close();

        ASSERT_TRUE(source.feed(c.last_line));
        Spawned r = source.finish();
        EXPECT_EQ(r.status, c.status) << r.err;
        open(name);
        std::map<std::string, Bytes> all = records(STORE_LOCATIONS);
        EXPECT_EQ(all.size(), 2 + c.imported);
        EXPECT_EQ(all[fixed("W1", 8)], saved);
        EXPECT_EQ(all[fixed("L0", 8)], location("L0", "Stored before"));
        store_close();
    }
}

struct SpoolCase {
    const char *what;
    bool store_there; /* the import adds to a store, or makes a new one */
};

const SpoolCase SPOOL_CASES[] = {
    {"into a store", true},
    {"into a new store", false},
};

/* An input larger than an import keeps in memory waits in a file of the store's folder that
 * has no name (so that nothing is left of it, however dirtool ends), while other workstations
 * save; afterwards only the store's files are there. */
TEST_P(DirtoolFaults, ALargeImportWaitsInAFileBesideTheStore)
{
    ASSERT_EQ(dirtool({db("source"), "generate", "doctors", "60000"}).status, 0);
    const std::string csv = exported(db("source"), "doctors");
    for (const SpoolCase &c : SPOOL_CASES) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.file(std::string("folder-") + (c.store_there ? "a" : "b"));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string store = folder + "/large.db";
        if (c.store_there) {
            ASSERT_EQ(dirtool({store, "generate", "locations", "1"}).status, 0);
        }
        SlowSource source({store, "import", "doctors"}, dir_.file("stderr"));
        ASSERT_TRUE(source.feed(csv.substr(0, csv.size() - 2))); /* all but the last line end */
        ASSERT_TRUE(source.drained());
        std::vector<std::string> spool;
        for (int polls = 0; polls < 1000 && spool.empty(); ++polls) {
            spool = unnamed_files_of(source.pid(), folder);
            if (spool.empty())
                usleep(10000);
        }
        EXPECT_EQ(spool.size(), 1u) << "the input kept in the store's folder";
        if (c.store_there) {
            ASSERT_EQ(store_open(store.c_str()), 0) << store_last_error();
            Bytes saved = location("W1", "Saved meanwhile");
            EXPECT_EQ(location_write("        ", saved.data()), 0) << store_last_error();
            store_close();
        }
        ASSERT_TRUE(source.feed(csv.substr(csv.size() - 2)));
        Spawned r = source.finish();
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> left = test_common::names_in(folder);
        for (const std::string &file : left)
            EXPECT_TRUE(file == "large.db" || file == "large.db-wal" || file == "large.db-shm")
                << file;
        ASSERT_EQ(store_open(store.c_str()), 0) << store_last_error();
        EXPECT_EQ(records(STORE_DOCTORS).size(), 60000u);
        EXPECT_EQ(records(STORE_LOCATIONS).size(), c.store_there ? 2u : 0u);
        store_close();
    }
}

/* An input larger than the import keeps in memory, on a disk without room for it: the import
 * says so, stores nothing and leaves nothing, into a store and into a new one. */
TEST_P(DirtoolFaults, AnImportOnAFullDiskStoresNothingAndLeavesNothing)
{
    const std::string disk = dir_.file("disk");
    SmallDisk small(disk, "1m"); /* room for a store, not for 60,000 doctors */
    if (!small.skip().empty())
        GTEST_SKIP() << small.skip();
    ASSERT_EQ(dirtool({db("source"), "generate", "doctors", "60000"}).status, 0);
    spit(dir_.file("doctors.csv"), exported(db("source"), "doctors"));
    const std::string store = disk + "/store.db";
    ASSERT_EQ(dirtool({store, "generate", "locations", "1"}).status, 0);
    exported(store, "locations"); /* opened once: its log files beside it, as a store has them */
    const std::vector<std::string> before = test_common::names_in(disk);
    for (const char *name : {"store.db", "new.db"}) {
        SCOPED_TRACE(name);
        ToolRun r = dirtool({disk + "/" + name, "import", "doctors", dir_.file("doctors.csv")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(": cannot keep the records read in the folder of " + disk + "/" +
                             name + ": No space left on device"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("; nothing imported"), std::string::npos) << r.err;
        EXPECT_EQ(test_common::names_in(disk), before);
    }
    ASSERT_EQ(store_open(store.c_str()), 0) << store_last_error();
    EXPECT_EQ(records(STORE_DOCTORS).size(), 0u);
    EXPECT_EQ(records(STORE_LOCATIONS).size(), 1u);
}

/* An export killed outright leaves its temporary file; the next export to that FILE removes
 * it, and only it: a temporary file that a live process holds locked, another user's and a
 * symbolic link of that form stay. */
TEST_P(DirtoolFaults, AnExportRemovesWhatAKilledOneLeft)
{
    ASSERT_EQ(dirtool({db("large"), "generate", "locations", "300000"}).status, 0);
    const std::string store = db("large"), out = dir_.file("out.csv");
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
    std::vector<std::string> killed;
    for (int polls = 0; polls < 200000 && killed.empty(); ++polls) {
        killed = files_named("out.csv.tmp-");
        if (killed.empty()) {
            struct timespec pause = {0, 50000};
            nanosleep(&pause, nullptr);
        }
    }
    kill(child, SIGKILL);
    int raw = 0;
    waitpid(child, &raw, 0);
    ASSERT_EQ(killed.size(), 1u) << "the export's temporary file never showed";
    ASSERT_TRUE(WIFSIGNALED(raw)) << "the export ended before it was killed";
    ASSERT_EQ(files_named("out.csv"), killed) << "what the killed export left";

    const std::string held = out + ".tmp-Held01", link = out + ".tmp-Link01",
                      theirs = out + ".tmp-Other1", victim = dir_.file("victim");
    spit(held, "a live export's");
    int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    spit(victim, "someone else's file");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    std::vector<std::string> stay = {"out.csv", "out.csv.tmp-Held01", "out.csv.tmp-Link01"};
    if (geteuid() == 0) { /* a file of another user: only root can make one */
        spit(theirs, "another user's");
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        stay.push_back("out.csv.tmp-Other1");
    }
    std::sort(stay.begin(), stay.end());

    ToolRun r = dirtool({store, "export", "locations", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_named("out.csv"), stay);
    EXPECT_EQ(read_all(held), "a live export's");
    EXPECT_EQ(read_all(victim), "someone else's file");
    close(holder); /* now nothing holds it: it is as a killed export's */
    ASSERT_EQ(dirtool({store, "export", "locations", out}).status, 0);
    stay.erase(std::find(stay.begin(), stay.end(), "out.csv.tmp-Held01"));
    EXPECT_EQ(files_named("out.csv"), stay);
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolFaults, ::testing::Values(Backend::sqlite),
                         backend_test_name);

} // namespace
} // namespace store_test
