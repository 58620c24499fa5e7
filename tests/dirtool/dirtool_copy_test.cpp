/* dirtool copy FROM TO, run as a person runs it, on SQLite, PostgreSQL and through PgBouncer:
 *   - a whole store, byte for byte, with every setting, into a new file, from a file, and
 *     within the backend, and what the copy says at its end;
 *   - a TO that holds records or settings refused unless --replace, which replaces it whole; a
 *     FROM that cannot be read, and command lines that cannot be used;
 *   - interrupted for real, leaving TO as it was and saying so: SIGINT to the process group (as
 *     a terminal sends it) and SIGTERM to the copy alone, SIGKILL (the temporary file of a new
 *     store is removed by the next copy), TO's server process stopped past its bound (SIGSTOP),
 *     FROM's server process stopped, and a full disk (a small tmpfs, as root);
 *   - a progress line on a terminal only. */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <functional>

#include "dirtool_fixture.h"
#include "store_content.h"
#include "tests/store/walk.h"

namespace store_test {
namespace {

/* How a dirtool run that was let go ended. */
struct Ended {
    int status = -1; /* exit status, or -1 when a signal ended it */
    int signal = 0;
    std::string err;
    double seconds = 0;
};

double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class DirtoolCopy : public Dirtool {
protected:
    /* The SQLite file of the name, whatever the backend. */
    std::string file(const std::string &name) { return dir_.file(name + ".db"); }

    /* A connection string of the server that the backend's stores live on, for a look at its
     * processes (the primary, behind the pooler). */
    std::string server()
    {
        std::string skip;
        if (GetParam() == Backend::pgbouncer)
            return pg_cluster_conninfo(pg_test_cluster(&skip), "primary");
        return pg_test_server(&skip);
    }

    /* Starts dirtool with args in a process group of its own (as a shell's job), the extra
     * environment set; standard error to a file. */
    pid_t start(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
    {
        store_close();
        std::vector<std::string> all = {DIRTOOL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        const std::string err = dir_.file("stderr");
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            /* as in a terminal's job, whatever the test was started from (a shell's background
             * job ignores SIGINT, and what it starts inherits that) */
            for (int sig : {SIGINT, SIGTERM, SIGHUP})
                signal(sig, SIG_DFL);
            int null = ::open("/dev/null", O_RDWR);
            int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(error, 2);
            for (const std::string &e : env)
                putenv(strdup(e.c_str()));
            std::vector<char *> argv;
            for (std::string &a : all)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        setpgid(child, child);
        started_ = now_seconds();
        return child;
    }

    /* Waits for the child's end; a child that hangs is killed after a minute (and fails). */
    Ended finish(pid_t child)
    {
        int raw = 0;
        {
            Watchdog hung(60, [child] { kill(-child, SIGKILL); });
            waitpid(child, &raw, 0);
        }
        Ended e;
        e.seconds = now_seconds() - started_;
        e.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        e.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        e.err = read_all(dir_.file("stderr"));
        return e;
    }

    /* Waits (at most 60 s) until ready() says so, or the child has ended; whether ready did. */
    static bool wait_for(pid_t child, const std::function<bool()> &ready)
    {
        for (int i = 0; i < 60000; ++i) {
            if (ready())
                return true;
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child) {
                ADD_FAILURE() << "dirtool ended before the moment came (status " << raw << ")";
                return false;
            }
            usleep(1000);
        }
        return false;
    }

    /* Bytes that the process has read so far (/proc/PID/io, rchar): for dirtool copy, mostly
     * the frames of FROM that it has taken from its reading process. */
    static long long read_by(pid_t pid)
    {
        const std::string io = read_all("/proc/" + std::to_string(pid) + "/io");
        const size_t at = io.find("rchar: ");
        return at == std::string::npos ? 0 : atoll(io.c_str() + at + 7);
    }

    /* Well into a copy: it has read 8 MB of FROM's frames (of some 60). */
    static bool midway(pid_t child) { return read_by(child) > (8 << 20); }

    /* The server process of the write transaction of the dirtool whose application_name is
     * name, once it has written; -1 while there is none. */
    int writer_process(const std::string &name)
    {
        Direct look(server());
        const std::string pid =
            look.run("SELECT pid FROM pg_stat_activity WHERE application_name = '" + name +
                     "' AND backend_xid IS NOT NULL");
        return pid.empty() ? -1 : atoi(pid.c_str());
    }

    /* A store of many records, so that a copy takes a while. */
    void large_source(const std::string &target, const char *count = "150000")
    {
        ASSERT_EQ(dirtool({target, "generate", "doctors", count}).status, 0);
        fill_store(target);
    }

    double started_ = 0;
};

struct CopyCase {
    const char *what;
    bool from_backend; /* FROM is the backend's store, else a SQLite file */
    bool to_backend;   /* TO is the backend's store, else a new SQLite file */
};

const CopyCase COPIES[] = {
    {"into a new file", true, false},
    {"from a file", false, true},
    {"within the backend", true, true},
};

TEST_P(DirtoolCopy, AWholeStoreByteForByteWithEverySetting)
{
    for (const CopyCase &c : COPIES) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::string(c.what).substr(0, 4);
        const std::string from = c.from_backend ? db("from " + tag) : file("from " + tag);
        const std::string to = c.to_backend ? db("to " + tag) : file("to " + tag);
        ASSERT_EQ(dirtool({from, "generate", "locations", "5000"}).status, 0);
        fill_store(from);
        const Content source = content_of(from);
        ASSERT_EQ(source.records[STORE_LOCATIONS].size(), 5002u);

        ToolRun r = dirtool({"copy", from, to});
        ASSERT_EQ(r.status, 0) << r.err;
        char shown_from[512], shown_to[512];
        store_target_shown(from.c_str(), shown_from, sizeof shown_from);
        store_target_shown(to.c_str(), shown_to, sizeof shown_to);
        EXPECT_EQ(r.err, std::string("dirtool: copied 3 areas, 2 doctors, 5,002 locations and 9 "
                                     "settings (the remembered entries of 3 workstations among "
                                     "them) from ") +
                             shown_from + " to " + shown_to + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(content_of(to), source);
        EXPECT_EQ(content_of(from), source) << "FROM is only read";
        if (!c.to_backend) {
            EXPECT_EQ(files_named("to " + tag + ".db.new-"), std::vector<std::string>{});
        }
    }
}

TEST_P(DirtoolCopy, ATargetThatHoldsAStoreIsReplacedOnlyWithReplace)
{
    const std::string from = file("from");
    fill_store(from);
    const Content source = content_of(from);
    const struct {
        const char *what;
        std::function<void()> hold; /* what TO holds before */
        const char *holds;
    } cases[] = {
        {"a record", [] { add(STORE_AREAS, area("Elsewhere")); }, "1 area"},
        {"settings only",
         [] {
             ASSERT_EQ(setting_put("CurrentDoctor:7", "D9      "), 0);
             ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0);
         },
         "2 settings"},
        {"records and a setting",
         [] {
             add(STORE_DOCTORS, doctor("D1", "Other", "Name"));
             add(STORE_DOCTORS, doctor("D7", "Gone", "Soon"));
             add(STORE_LOCATIONS, location("L9", "Gone"));
             ASSERT_EQ(setting_put("CurrentDoctor:7", "D7      "), 0);
         },
         "2 doctors, 1 location and 1 setting"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string to = db("held " + std::to_string(++n));
        open("held " + std::to_string(n));
        c.hold();
        store_close();
        const Content before = content_of(to);
        char shown[512];
        store_target_shown(to.c_str(), shown, sizeof shown);

        ToolRun r = dirtool({"copy", from, to});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("dirtool: ") + shown + " holds " + c.holds +
                             ": copy goes only into a new or empty store (--replace replaces it "
                             "whole); nothing copied\n");
        EXPECT_EQ(content_of(to), before);

        r = dirtool({"copy", "--replace", from, to});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(content_of(to), source) << "replaced whole: nothing of what it held is left";
    }
}

TEST_P(DirtoolCopy, WhatCannotBeCopiedIsRefusedAndChangesNothing)
{
    const std::string from = db("from"), to = db("to");
    fill_store(from);
    open("to");
    store_close();
    const Content empty = content_of(to);
    /* a FROM that is not there */
    ToolRun r = dirtool({"copy", file("missing"), to});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dirtool: reading " + file("missing") + ": cannot open " +
                         file("missing") +
                         ": there is no store there (no such file); nothing "
                         "copied, and "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(content_of(to), empty);
    EXPECT_TRUE(files_named("missing").empty()) << "FROM is never made";
    /* a TO that is another program's database */
    {
        DirectDb other(file("other"));
        run_sql(other, "CREATE TABLE patients (id INTEGER)");
    }
    const std::string other_bytes = read_all(file("other"));
    r = dirtool({"copy", from, file("other")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it is another program's database"), std::string::npos) << r.err;
    EXPECT_EQ(read_all(file("other")), other_bytes);
    /* a TO of an earlier version that holds a record: refused before it is opened for writing,
     * which would upgrade it */
    make_earlier_store(file("earlier"));
    {
        DirectDb earlier(file("earlier"));
        ASSERT_EQ(
            insert_row(earlier, "location", store_row(STORE_LOCATIONS, make(STORE_LOCATIONS, 4))),
            SQLITE_OK);
    }
    const std::string earlier_bytes = read_all(file("earlier"));
    r = dirtool({"copy", from, file("earlier")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" holds 1 location: copy goes only into a new or empty store"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_all(file("earlier")), earlier_bytes) << "not upgraded";
}

struct UsageCase {
    std::vector<std::string> args; /* "@" stands for the test's store */
    const char *message;           /* part of standard error */
};

const UsageCase COPY_USAGE[] = {
    {{"copy"}, "dirtool: copy needs FROM and TO: the store to copy, then the new or empty store"},
    {{"copy", "@"}, "dirtool: copy needs TO: the store to copy, then the new or empty store"},
    {{"copy", "@", "b.db", "c.db"},
     "dirtool: unexpected argument 'c.db': copy takes one FROM and one TO"},
    {{"copy", "@", "b.db", "--force"},
     "dirtool: unknown option '--force' for copy: it takes --replace"},
    {{"copy", "@", "@"}, "dirtool: FROM and TO are the same store ("},
    {{"copy", "@", ":memory:"},
     "dirtool: TO must be a store that lasts, a file or a database: :memory: keeps nothing"},
    {{"@", "copy", "b.db"},
     "dirtool: copy names its stores itself: dirtool copy FROM TO [--replace]"},
};

TEST_P(DirtoolCopy, CommandLinesThatCannotBeUsedSayWhatWasExpected)
{
    const std::string store = db("u");
    for (const UsageCase &c : COPY_USAGE) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(on_store(c.args, store));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: dirtool copy FROM TO [--replace]\n`dirtool copy --help` says "
                             "more.\n"),
                  std::string::npos)
            << r.err;
    }
    ToolRun r = dirtool({"copy", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: dirtool copy FROM TO [--replace]\n\nCopies the store FROM", 0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("Example:\n  dirtool copy ~/.local/share/lookups-demo/demo.db "),
              std::string::npos);
}

/* What TO is left as by an interrupted copy. */
struct Target {
    const char *what;
    bool new_file; /* a SQLite file that is not there; else the backend's store, held */
};

const Target TARGETS[] = {{"a new file", true}, {"the backend's store", false}};

TEST_P(DirtoolCopy, AnInterruptedCopyLeavesTheTargetAsItWasAndSaysSo)
{
    const std::string from = file("large");
    large_source(from);
    int n = 0;
    for (const Target &t : TARGETS) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(t.what) + ", " + strsignal(sig));
            const std::string name = "to " + std::to_string(++n);
            const std::string to = t.new_file ? file(name) : db(name);
            if (!t.new_file) {
                open(name);
                add(STORE_AREAS, area("Held"));
                ASSERT_EQ(setting_put("CurrentArea:5", "Held                "), 0);
            }
            const Content before = content_of(to);
            const std::string app = "copy-test-" + std::to_string(getpid()) + "-" + name.substr(3);
            pid_t child = start({"copy", "--replace", from, to}, {"PGAPPNAME=" + app});
            const bool under_way = wait_for(child, [&] { return midway(child); });
            /* SIGINT as a terminal sends it, to the whole job; SIGTERM to dirtool alone */
            kill(sig == SIGINT ? -child : child, sig);
            Ended e = finish(child);
            ASSERT_TRUE(under_way) << e.err;
            EXPECT_EQ(e.signal, sig) << "it ends as the signal ends it; " << e.err;
            char shown[512];
            store_target_shown(to.c_str(), shown, sizeof shown);
            EXPECT_EQ(e.err, std::string("dirtool: interrupted (") +
                                 (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                                 "): nothing copied, and " +
                                 (t.new_file ? std::string("no store was made at ") + shown
                                             : std::string(shown) + " is as it was") +
                                 "\n");
            EXPECT_EQ(content_of(to), before);
            EXPECT_TRUE(files_named(name + ".db.new-").empty()) << "no temporary file is left";
        }
    }
}

TEST_P(DirtoolCopy, ACopyKilledOutrightLeavesTheTargetAsItWas)
{
    const std::string from = file("large");
    large_source(from);
    for (const Target &t : TARGETS) {
        SCOPED_TRACE(t.what);
        const std::string name = t.new_file ? "new" : "held";
        const std::string to = t.new_file ? file(name) : db(name);
        if (!t.new_file) {
            open(name);
            add(STORE_AREAS, area("Held"));
        }
        const Content before = content_of(to);
        const std::string app = "copy-test-" + std::to_string(getpid()) + "-kill" + name;
        pid_t child = start({"copy", "--replace", from, to}, {"PGAPPNAME=" + app});
        const bool under_way = wait_for(child, [&] { return midway(child); });
        kill(-child, SIGKILL); /* dirtool and the process that reads FROM */
        Ended e = finish(child);
        ASSERT_TRUE(under_way) << e.err;
        EXPECT_EQ(e.signal, SIGKILL);
        EXPECT_EQ(content_of(to), before);
        if (t.new_file) {
            /* what the killed copy left is its temporary file; the next copy removes it */
            ToolRun r = dirtool({"copy", from, to});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(content_of(to), content_of(from));
            EXPECT_EQ(files_named(name + ".db.new-"), std::vector<std::string>{});
        }
    }
}

/* TO's server process stopped while the copy writes: past its bound the copy gives up, says why
 * and that TO is as it was; once the process runs again it rolls back. */
class DirtoolCopyOnServer : public DirtoolCopy {};

TEST_P(DirtoolCopyOnServer, ATargetServerThatStopsAnsweringLeavesItAsItWas)
{
    const std::string from = file("large");
    large_source(from);
    const std::string to = db("held");
    open("held");
    add(STORE_AREAS, area("Held"));
    store_close();
    const Content before = content_of(to);
    const std::string app = "copy-test-" + std::to_string(getpid()) + "-stop";
    pid_t child =
        start({"copy", "--replace", from, to}, {"PGAPPNAME=" + app, "LOOKUPS_PG_TIMEOUT=1"});
    int process = -1;
    wait_for(child, [&] { return midway(child) && (process = writer_process(app)) > 0; });
    ASSERT_GT(process, 0);
    Ended e;
    {
        Stopped frozen(process);
        ASSERT_TRUE(frozen.stopped());
        Watchdog thaw(30, [process] { kill(process, SIGCONT); });
        e = finish(child);
    }
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find("did not answer within"), std::string::npos) << e.err;
    char shown[512];
    store_target_shown(to.c_str(), shown, sizeof shown);
    EXPECT_NE(e.err.find(std::string("; nothing copied, and ") + shown + " is as it was\n"),
              std::string::npos)
        << e.err;
    pg_wait_until_gone(server(), process);
    EXPECT_EQ(content_of(to), before);
}

/* FROM's server process stopped while the copy reads it: the copy stops, and TO is not made. */
TEST_P(DirtoolCopyOnServer, ASourceServerThatStopsAnsweringLeavesNoTarget)
{
    const std::string from = db("large");
    large_source(from, "300000");
    const std::string to = file("new");
    const std::string app = "copy-test-" + std::to_string(getpid()) + "-source";
    pid_t child = start({"copy", from, to}, {"PGAPPNAME=" + app, "LOOKUPS_PG_TIMEOUT=1"});
    int process = -1;
    wait_for(child, [&] {
        if (!midway(child))
            return false;
        Direct look(server());
        const std::string pid =
            look.run("SELECT pid FROM pg_stat_activity WHERE application_name = '" + app + "'");
        process = pid.empty() ? -1 : atoi(pid.c_str());
        return process > 0;
    });
    ASSERT_GT(process, 0);
    Ended e;
    {
        Stopped frozen(process);
        ASSERT_TRUE(frozen.stopped());
        Watchdog thaw(30, [process] { kill(process, SIGCONT); });
        e = finish(child);
    }
    EXPECT_EQ(e.status, 1) << e.err;
    char shown[512];
    store_target_shown(from.c_str(), shown, sizeof shown);
    EXPECT_EQ(e.err.rfind(std::string("dirtool: reading ") + shown + ": ", 0), 0u) << e.err;
    EXPECT_NE(e.err.find("did not answer within"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("nothing copied, and no store was made at " + to + "\n"),
              std::string::npos)
        << e.err;
    EXPECT_TRUE(files_named("new").empty());
}

/* A full disk under a new file, and under a store that --replace is to replace. */
class DirtoolCopyOnSqlite : public DirtoolCopy {};

TEST_P(DirtoolCopyOnSqlite, AFullDiskLeavesTheTargetAsItWas)
{
    SmallDisk disk(4);
    if (!disk.skip().empty())
        GTEST_SKIP() << disk.skip();
    const std::string from = file("large");
    large_source(from, "20000");
    const std::string fresh = disk.file("new.db");
    ToolRun r = dirtool({"copy", from, fresh});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing copied, and no store was made at " + fresh + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test_common::names_in(disk.file(""), ""), std::vector<std::string>{})
        << "nothing is left on the disk";

    const std::string held = disk.file("held.db");
    fill_store(held);
    const Content before = content_of(held);
    disk.fill(64 << 10);
    r = dirtool({"copy", "--replace", from, held});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(held + " is as it was\n"), std::string::npos) << r.err;
    disk.free_space();
    EXPECT_EQ(content_of(held), before);
    EXPECT_EQ(dirtool({held, "check"}).status, 0);
}

/* On a terminal a progress line; elsewhere only the closing line. (The source is large enough
 * that its copy takes longer than the half second before the first line.) */
TEST_P(DirtoolCopyOnSqlite, ProgressOnATerminalOnly)
{
    const std::string from = file("large");
    large_source(from, "600000");
    int status = -1;
    const std::string shown = dirtool_on_terminal({"copy", from, file("seen")}, &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find(" rows ("), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r"), std::string::npos) << "rewritten in place";
    EXPECT_NE(shown.find("dirtool: copied 3 areas, 600,002 doctors"), std::string::npos) << shown;
    ToolRun r = dirtool({"copy", from, file("unseen")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Backends, DirtoolCopy,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);
INSTANTIATE_TEST_SUITE_P(Backends, DirtoolCopyOnServer,
                         ::testing::Values(Backend::postgresql, Backend::pgbouncer),
                         backend_test_name);
INSTANTIATE_TEST_SUITE_P(Backends, DirtoolCopyOnSqlite, ::testing::Values(Backend::sqlite),
                         backend_test_name);

} // namespace
} // namespace store_test
