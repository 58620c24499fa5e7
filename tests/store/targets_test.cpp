/* What the store makes of a target's text, whichever backend it names: the rule between
 * connection strings, files and strings that only look like connection strings (refused, never
 * made into a file), the blanks around a target, and the one redaction every target is shown
 * through. The malformed strings go through store_open, dirtool and demo_host alike: none of
 * their output, error texts or files holds the password, and none makes a file. */
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "backends.h"
#include "tests/common/files.h"

namespace store_test {
namespace {

/* The names in a directory, but . and .., and but the log files that a SQLite store keeps
 * beside itself (NAME-wal and NAME-shm beside NAME): those are the store's own. */
std::vector<std::string> names_in(const std::string &path)
{
    const std::vector<std::string> all = test_common::names_in(path);
    std::vector<std::string> names;
    for (const std::string &name : all) {
        const size_t dash = name.size() > 4 ? name.size() - 4 : 0;
        const bool log_file =
            dash > 0 &&
            (name.compare(dash, 4, "-wal") == 0 || name.compare(dash, 4, "-shm") == 0) &&
            std::find(all.begin(), all.end(), name.substr(0, dash)) != all.end();
        if (!log_file)
            names.push_back(name);
    }
    return names;
}

enum class Taken { server, refused, file };

struct RuleCase {
    const char *target;
    Taken taken;
};

const RuleCase RULES[] = {
    {"postgresql://db.example/lookups", Taken::server},
    {"  postgresql://db.example/lookups", Taken::server}, /* blanks are not part of it */
    {"\tpostgres://db/lookups \n", Taken::server},
    {"host=db dbname=lookups", Taken::server},
    {" dbname = lookups ", Taken::server},
    {"dbname=x.db", Taken::server},                        /* a keyword first: a server */
    {"hots=db dbname=lookups user=clerk", Taken::refused}, /* misspelt first keyword */
    {"hots = db", Taken::refused},
    {"host db dbname=lookups", Taken::refused},         /* the first word without its = */
    {"postgressql://clerk@db/lookups", Taken::refused}, /* misspelt scheme */
    {"mysql://db/lookups", Taken::refused},
    {"file:///tmp/x.db", Taken::refused},
    {"a=b.db", Taken::file},      /* no blank: a file */
    {"./host=x.db", Taken::file}, /* a path, whatever it holds */
    {"./notes=old copy.db", Taken::file},
    {"/srv/a b=c.db", Taken::file},
    {"/srv/x://y.db", Taken::file},
    {"my store.db", Taken::file}, /* a blank but no pair */
    {"postgresql:/not-a-uri", Taken::file},
    {"demo.db", Taken::file},
};

const char *taken_name(Taken t)
{
    return t == Taken::server ? "server" : t == Taken::refused ? "refused" : "file";
}

TEST(StoreTargets, ConnectionStringsLookAlikesAndFiles)
{
    TempDir dir;
    for (const RuleCase &c : RULES) {
        SCOPED_TRACE(std::string("[") + c.target + "] is taken as " + taken_name(c.taken));
        EXPECT_EQ(store_target_is_server(c.target), c.taken == Taken::file ? 0 : 1);
        if (c.taken != Taken::refused)
            continue;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        EXPECT_EQ(store_open(c.target), STORE_BAD_ARGUMENT);
        const std::string error = store_last_error();
        EXPECT_NE(error.find("not a file name and not a connection string: "), std::string::npos)
            << error;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>()) << "no file made";
    }
    EXPECT_EQ(chdir("/"), 0);
}

TEST(StoreTargets, TheRefusalSaysWhy)
{
    const struct {
        const char *target, *why;
    } cases[] = {
        {"hots=db dbname=lookups user=clerk", "the first word `hots` is not a connection keyword"},
        {"postgressql://clerk@db/lookups", "`postgressql://` is not postgresql:// or postgres://"},
        {"host db dbname=lookups",
         "it holds word=value pairs but its first word `host` is not followed by ="},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(store_open(c.target), STORE_BAD_ARGUMENT);
        EXPECT_EQ(store_last_error(),
                  std::string("cannot open ") + c.target +
                      ": not a file name and not a connection string: " + c.why);
    }
}

TEST(StoreTargets, ASqliteFileNameLosesItsBlanks)
{
    TempDir dir;
    const std::string path = dir.file("store.db");
    ASSERT_EQ(store_open(("  " + path + " \t").c_str()), 0) << store_last_error();
    store_close();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.db"});
    char shown[512];
    store_target_shown((" " + path + " ").c_str(), shown, sizeof shown);
    EXPECT_EQ(std::string(shown), path);
    /* the demo makes the store's directory of the same path */
    const std::string command = "cd '" + dir.path() + "' && '" DEMO_HOST_PATH "' --store '  " +
                                dir.file("sub/demo.db") +
                                " ' --generate 3 --headless lookup_areas --keys - </dev/null "
                                ">/dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "store.db and sub, nothing else";
    EXPECT_EQ(names_in(dir.file("sub")), std::vector<std::string>{"demo.db"});
}

/* What store_target_classify hands a program is what every call of store.h makes of the same
 * target: one classification serves the demo's and dirtool's messages, directory and store. */
TEST(StoreTargets, AClassifiedTargetIsWhatEveryCallMakesOfIt)
{
    std::vector<RuleCase> cases(std::begin(RULES), std::end(RULES));
    cases.push_back({":memory:", Taken::file}); /* a file of none */
    cases.push_back({" :memory:\t", Taken::file});
    cases.push_back({"  ./sub/demo.db ", Taken::file});
    cases.push_back({"postgresql://clerk:hunter2@db/lookups", Taken::server}); /* shown hidden */
    cases.push_back({"hots=db password=hunter2 user=clerk", Taken::refused});
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(std::string("[") + c.target + "] is taken as " + taken_name(c.taken));
        StoreTarget t;
        ASSERT_EQ(store_target_classify(c.target, &t), STORE_OK) << store_last_error();
        std::string text = c.target;
        text.erase(0, text.find_first_not_of(" \t\n"));
        text.erase(text.find_last_not_of(" \t\n") + 1);
        EXPECT_EQ(t.text, text);
        EXPECT_EQ(t.server, store_target_is_server(c.target) == 1);
        char shown[512];
        store_target_shown(c.target, shown, sizeof shown);
        EXPECT_EQ(t.shown, shown);
        EXPECT_EQ(t.shown.find("hunter2"), std::string::npos) << t.shown;
        EXPECT_EQ(t.file, c.taken == Taken::file && text != ":memory:" ? text : "");
        EXPECT_NE(t.entry, nullptr);
    }
    StoreTarget none;
    EXPECT_EQ(store_target_classify(nullptr, &none), STORE_BAD_ARGUMENT);
    EXPECT_EQ(none.entry, nullptr);
    StoreFill fill = {[](void *) -> int32_t { return 0; }, nullptr, nullptr};
    EXPECT_EQ(store_target_open(none, true), STORE_BAD_ARGUMENT) << "an unclassified target";
    EXPECT_EQ(store_target_create(none, &fill, true), STORE_BAD_ARGUMENT);
}

/* A new store that its caller asks to keep open: the records of the fill are there without
 * another open, a store filled in place keeps the very connection that filled it (the server
 * process is the fill's; ":memory:" keeps its records only so), and a file is in place under
 * its name with no temporary beside it. Without stay_open no store is open afterwards; a second
 * creation finds the store there and leaves no store open. */
class NewStore : public ::testing::TestWithParam<Backend> {
protected:
    /* A target where no store is yet; "" when the test is skipped. */
    std::string fresh_target(std::string *skip)
    {
        switch (GetParam()) {
        case Backend::sqlite: return dir_.file("new" + std::to_string(++made_) + ".db");
        case Backend::sqlite_in_memory: return ":memory:";
        default:
            schemas_.emplace_back(new PgSchema);
            *skip = schemas_.back()->create();
            return skip->empty() ? schemas_.back()->target() : "";
        }
    }
    void TearDown() override { store_close(); }

    TempDir dir_;
    int made_ = 0;
    std::vector<std::unique_ptr<PgSchema>> schemas_;
};

/* Records of the fill: its record went in, and the server process it went in through. */
struct FillSeen {
    bool filled = false;
    int server_process = -1;
};

int32_t fill_one(void *context)
{
    FillSeen &seen = *static_cast<FillSeen *>(context);
    const Bytes record = location("LNEW", "Made by the fill");
    const int32_t status = store_record_put(STORE_LOCATIONS, record.data(), false);
    seen.filled = status == STORE_OK;
    seen.server_process = store_server_process();
    return status;
}

int32_t count_one(const unsigned char *, size_t, void *context)
{
    ++*static_cast<long *>(context);
    return 0;
}

/* The locations of the open store, or -1 with no store open. */
long open_locations()
{
    long count = 0;
    return store_record_each(STORE_LOCATIONS, count_one, &count) == STORE_OK ? count : -1;
}

TEST_P(NewStore, StaysOpenAfterItsCreationWhenAskedTo)
{
    for (bool stay_open : {false, true}) {
        SCOPED_TRACE(stay_open ? "stay_open" : "closed after");
        std::string skip;
        const std::string target = fresh_target(&skip);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        StoreTarget t;
        ASSERT_EQ(store_target_classify(target.c_str(), &t), STORE_OK) << store_last_error();
        FillSeen seen;
        StoreFill fill = {fill_one, nullptr, &seen};
        ASSERT_EQ(store_target_create(t, &fill, stay_open), STORE_OK) << store_last_error();
        ASSERT_TRUE(seen.filled);
        if (!stay_open) {
            EXPECT_EQ(open_locations(), -1) << "no store is open";
        } else {
            EXPECT_EQ(store_last_error(), std::string());
            EXPECT_EQ(open_locations(), 1) << "the new store is the open one";
            if (GetParam() == Backend::postgresql) {
                EXPECT_EQ(store_server_process(), seen.server_process) << "the fill's connection";
            }
            if (GetParam() == Backend::sqlite) {
                EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"new1.db", "new2.db"}))
                    << "in place under its name, no temporary file beside it";
            }
        }
        if (GetParam() == Backend::sqlite_in_memory)
            continue; /* every open of ":memory:" is a store of its own */
        FillSeen again;
        StoreFill fill_again = {fill_one, nullptr, &again};
        EXPECT_EQ(store_target_create(t, &fill_again, true), STORE_EXISTS);
        EXPECT_FALSE(again.filled);
        EXPECT_EQ(open_locations(), -1) << "no store is open after STORE_EXISTS";
        ASSERT_EQ(store_target_open(t, false), STORE_OK) << store_last_error();
        EXPECT_EQ(open_locations(), 1);
        store_close();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, NewStore,
                         ::testing::Values(Backend::sqlite, Backend::sqlite_in_memory,
                                           Backend::postgresql),
                         backend_test_name);

/* The one redaction, on targets that no backend could parse for it. */
TEST(StoreTargets, SecretsOfUnrecognisedTargetsAreHidden)
{
    const struct {
        const char *target, *shown;
    } cases[] = {
        {"hots=db password=hunter2secret user=clerk", "hots=db password=*** user=clerk"},
        {"hots=db password = 'hunter2 secret\\' more' user=clerk",
         "hots=db password = *** user=clerk"},
        {"hots=db password='hunter2secret unclosed", "hots=db password=***"},
        {"hots=db sslpassword=hunter2secret", "hots=db sslpassword=***"},
        {"mysql://clerk:hunter2secret@db/lookups", "mysql://clerk:***@db/lookups"},
        {"mysql://clerk:hunter2@secret@db/x", "mysql://clerk:***@db/x"},
        {"mysql://db/x?user=a&password=hunter2secret&port=1", "mysql://db/x?user=a&password=***"},
        {"mysql://db/x?pass%77ord=hunter2secret", "mysql://db/x?pass%77ord=***"},
        {"/srv/password=hunter2secret/store.db", "/srv/password=***"},
        {"/srv/clerk:hunter2secret@db/store.db", "/srv/clerk:***@db/store.db"},
        {"/srv/plain/store.db", "/srv/plain/store.db"},
    };
    for (const auto &c : cases) {
        char shown[512];
        store_target_shown(c.target, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), c.shown) << c.target;
    }
}

/* Malformed connection strings: each holds a password (its marker), none may be shown. */
struct Malformed {
    const char *name;
    const char *target;
    const char *marker; /* what must appear nowhere */
    int32_t status;     /* of store_open */
    const char *reason; /* in the error text */
};

const Malformed MALFORMED[] = {
    {"bad_percent_escape", "postgresql://clerk:50%off_hunter2@localhost/lookups", "hunter2",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: invalid percent-encoded token"},
    {"unclosed_bracket", "postgresql://clerk:hunter2secret@[::1/lookups", "hunter2",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: end of string reached"},
    {"empty_ipv6_host", "postgresql://clerk:hunter2secret@[]/lookups", "hunter2",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: IPv6 host address may not be"},
    {"query_password_bad_escape", "postgresql://db/lookups?password=hunter2%zz", "hunter2",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: invalid percent-encoded token"},
    {"encoded_key_bad_escape", "postgresql://db/lookups?pass%77ord=hunter2%4", "hunter2",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: invalid percent-encoded token"},
    {"unclosed_quote", "host=/nonexistent port=1 password='hunter2 secret", "hunter2",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: unterminated quoted string"},
    {"password_with_a_blank", "host=/nonexistent port=1 password=hunter2 hunter3", "hunter",
     STORE_BAD_ARGUMENT, "a connection string that cannot be read: missing \"=\" after \"***\""},
    {"misspelt_first_keyword", "hots=/nonexistent dbname=lookups user=clerk password=hunter2secret",
     "hunter2", STORE_BAD_ARGUMENT, "the first word `hots` is not a connection keyword"},
    {"misspelt_second_form", "dbnme=lookups host=/nonexistent password=hunter2secret", "hunter2",
     STORE_BAD_ARGUMENT, "the first word `dbnme` is not a connection keyword"},
    {"misspelt_scheme", "postgressql://clerk:hunter2secret@db/lookups", "hunter2",
     STORE_BAD_ARGUMENT, "`postgressql://` is not postgresql:// or postgres://"},
    {"leading_blanks",
     "  postgresql://clerk:hunter2secret@/lookups?host=/nonexistent/socket-folder&port=1",
     "hunter2", STORE_UNAVAILABLE, "/nonexistent/socket-folder"},
    {"trailing_blanks",
     "host=/nonexistent/socket-folder port=1 user=clerk password=hunter2secret \t ", "hunter2",
     STORE_UNAVAILABLE, "/nonexistent/socket-folder"},
};

class MalformedTarget : public ::testing::TestWithParam<Malformed> {
protected:
    /* Runs command in the test's directory (HOME and XDG_DATA_HOME there too); its output. */
    std::string run(const std::string &command, int *status)
    {
        const std::string out = output_.file("out");
        std::string line = "cd '" + work() + "' && HOME='" + work() + "' XDG_DATA_HOME='" + work() +
                           "' " + command + " </dev/null >'" + out + "' 2>&1";
        int raw = system(line.c_str());
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::string text = test_common::read_all(out);
        unlink(out.c_str());
        return text;
    }
    std::string name() const { return GetParam().name; }
    std::string work() const { return dir_.path(); }
    /* The target quoted for the shell. */
    static std::string quoted(const std::string &text)
    {
        std::string q = "'";
        for (char c : text)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    void expect_nothing_made(const char *who)
    {
        EXPECT_EQ(names_in(work()), std::vector<std::string>()) << who << " made a file";
    }

    TempDir dir_;
    TempDir output_; /* the command's output, outside the directory that must stay empty */
};

TEST_P(MalformedTarget, StoreOpenShowsNoSecretAndMakesNoFile)
{
    const Malformed &c = GetParam();
    ASSERT_EQ(chdir(work().c_str()), 0);
    EXPECT_EQ(store_open(c.target), c.status);
    const std::string error = store_last_error();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find(c.marker), std::string::npos) << error;
    char shown[512];
    store_target_shown(c.target, shown, sizeof shown);
    EXPECT_EQ(std::string(shown).find(c.marker), std::string::npos) << shown;
    StoreFill fill = {[](void *) -> int32_t { return 0; }, nullptr, nullptr};
    EXPECT_EQ(store_create(c.target, &fill), c.status);
    EXPECT_EQ(std::string(store_last_error()).find(c.marker), std::string::npos)
        << store_last_error();
    EXPECT_EQ(chdir("/"), 0);
    expect_nothing_made("store_open");
}

TEST_P(MalformedTarget, DirtoolShowsNoSecretAndMakesNoFile)
{
    const Malformed &c = GetParam();
    for (const char *command : {"export locations", "import locations", "generate locations 5"}) {
        int status = 0;
        const std::string out =
            run(std::string("'" DIRTOOL_PATH "' ") + quoted(c.target) + " " + command, &status);
        EXPECT_NE(status, 0) << command << ": " << out;
        EXPECT_EQ(out.find(c.marker), std::string::npos) << command << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << command << ": " << out;
    }
    expect_nothing_made("dirtool");
}

TEST_P(MalformedTarget, DemoHostShowsNoSecretAndMakesNoFile)
{
    const Malformed &c = GetParam();
    int status = 0;
    const std::string out = run(std::string("'" DEMO_HOST_PATH "' --store ") + quoted(c.target) +
                                    " --headless lookup_locations --keys -",
                                &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(out.find(c.marker), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    expect_nothing_made("demo_host");
}

INSTANTIATE_TEST_SUITE_P(Strings, MalformedTarget, ::testing::ValuesIn(MALFORMED),
                         [](const ::testing::TestParamInfo<Malformed> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace store_test
