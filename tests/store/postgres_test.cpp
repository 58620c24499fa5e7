/* What only the PostgreSQL backend has to show: which targets open it, that no secret of the
 * connection string is ever shown, the query plans of its pages, the primary key deciding two
 * workstations' race for one code, a host that never answers, and a server that goes away and
 * comes back. The contract it
 * shares with the other backends is proved by the suites that run on every backend. */
#include <libpq-fe.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "backends.h"
#include "platform/store/sql/sql_texts.h"
#include "walk.h"

namespace store_test {
namespace {

struct TargetCase {
    const char *target;
    bool postgres;
};

const TargetCase TARGETS[] = {
    {"postgresql://db.example/lookups", true},
    {"postgres://user@localhost:5433/lookups?connect_timeout=3", true},
    {"host=/run/postgresql dbname=lookups", true},
    {"  dbname = lookups", true},
    {"service=practice", true},
    {"connect_timeout=2 host=db", true},
    {"/var/lib/lookups/demo.db", false},
    {"demo.db", false},
    {":memory:", false},
    {"a=b.db", false},      /* "a" is no libpq keyword: a file */
    {"./host=x.db", false}, /* a path that only looks like one */
    {"postgresql:/not-a-uri", false},
    {"host", false},
    {"", false},
};

/* The target as the store shows it. */
std::string shown(const char *target)
{
    char out[512];
    store_target_shown(target, out, sizeof out);
    return out;
}

TEST(PostgresTarget, RuleBetweenConnectionStringsAndFiles)
{
    for (const TargetCase &c : TARGETS)
        EXPECT_EQ(store_target_is_server(c.target), c.postgres ? 1 : 0) << "[" << c.target << "]";
    EXPECT_EQ(store_target_is_server(nullptr), 0);
}

const char *const SECRET_TARGETS[] = {
    "host=/nonexistent/socket-folder port=1 dbname=lookups user=clerk password=hunter2secret "
    "connect_timeout=2",
    "postgresql://clerk:hunter2secret@/lookups?host=/nonexistent/socket-folder&port=1",
    "postgresql:///lookups?host=/nonexistent/socket-folder&password=hunter2secret&port=1",
};

/* The store tells connection strings from files without loading libpq, by its own list of
 * libpq's keywords: every keyword of the libpq it runs with is on it. */
TEST(PostgresTarget, EveryKeywordOfLibpqIsKnown)
{
    PQconninfoOption *options = PQconndefaults();
    ASSERT_NE(options, nullptr);
    int n = 0;
    for (PQconninfoOption *o = options; o->keyword; ++o, ++n)
        EXPECT_EQ(store_target_is_server((std::string(o->keyword) + "=x").c_str()), 1)
            << o->keyword;
    PQconninfoFree(options);
    EXPECT_GT(n, 20);
}

TEST(PostgresTarget, SecretsAreNeverShown)
{
    for (const char *target : SECRET_TARGETS) {
        SCOPED_TRACE(target);
        std::string shown = store_test::shown(target);
        EXPECT_EQ(shown.find("hunter2secret"), std::string::npos) << shown;
        EXPECT_NE(shown.find("password=***"), std::string::npos) << shown;
        EXPECT_NE(shown.find("lookups"), std::string::npos) << "the rest is shown: " << shown;
        /* a server that cannot be reached: the failure names it, without the password */
        EXPECT_EQ(store_open(target), STORE_UNAVAILABLE);
        std::string error = store_last_error();
        EXPECT_EQ(error.find("hunter2secret"), std::string::npos) << error;
        EXPECT_NE(error.find("/nonexistent/socket-folder"), std::string::npos) << error;
        Bytes page(10 * DOCTOR_ENTRY_SIZE);
        EXPECT_EQ(doctor_list(1, 0, 0, nullptr, 0, page.data(), 10), STORE_NOT_OPEN);
    }
    EXPECT_EQ(shown("host='unterminated"), "a connection string that cannot be read");
}

class Postgres : public OnBackend<::testing::Test> {
protected:
    Backend backend() const override { return Backend::postgresql; }
};

/* "'\x4142'::bytea" of bytes. */
std::string bytea(const std::string &bytes)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out = "'\\x";
    for (unsigned char c : bytes) {
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
    return out + "'::bytea";
}

TEST_F(Postgres, PagesSeekAnIndexAndNeverSort)
{
    for (int i = 0; i < 3000; ++i) {
        std::string code = "C" + std::to_string(100000 + i);
        add(STORE_DOCTORS, doctor(code, i % 3 ? "Smith" : "Jones", "Ann " + std::to_string(i % 7)));
        add(STORE_LOCATIONS, location(code, i % 2 ? "North" : "South"));
        add(STORE_AREAS, area("Area " + std::to_string(i)));
    }
    Direct db(store_.target());
    ASSERT_TRUE(db.ok());
    ASSERT_EQ(db.run("ANALYZE"), "");
    int n = 0;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS})
        for (bool by_name : {false, true})
            for (bool forward : {false, true})
                for (bool positioned : {false, true}) {
                    /* the text the store's seek runs: direction 0 first, 1 last, 2 after, 3 before */
                    const int32_t direction = (positioned ? 2 : 0) + (forward ? 0 : 1);
                    const char *text = store_list_sql(kind, by_name ? 1 : 0, direction);
                    ASSERT_NE(text, nullptr);
                    const std::string sql = text;
                    const int columns = kind == STORE_DOCTORS && by_name      ? 3
                                        : kind == STORE_LOCATIONS && !by_name ? 1
                                                                              : 2;
                    const int place_columns = kind == STORE_AREAS ? 2 : columns;
                    std::string types = "bigint", values = "10";
                    for (int c = 0; positioned && c < place_columns; ++c) {
                        types += ", bytea";
                        values += ", " + bytea(c == place_columns - 1
                                                   ? fixed("C101500", store_key_width(kind))
                                                   : fixed("SMITH", kind == STORE_AREAS ? 20 : 30));
                    }
                    const std::string name = "plan_" + std::to_string(++n);
                    ASSERT_EQ(db.run("PREPARE " + name + " (" + types + ") AS " + sql), "") << sql;
                    for (const char *mode : {"force_generic_plan", "force_custom_plan"}) {
                        db.run(std::string("SET plan_cache_mode = ") + mode);
                        const std::string plan =
                            db.run("EXPLAIN EXECUTE " + name + " (" + values + ")");
                        SCOPED_TRACE(sql + "\n" + mode + "\n" + plan);
                        EXPECT_EQ(sql.find("OFFSET"), std::string::npos);
                        EXPECT_NE(plan.find("Index Scan"), std::string::npos);
                        EXPECT_EQ(plan.find("Sort"), std::string::npos);
                        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos);
                        if (positioned) {
                            EXPECT_NE(plan.find("Index Cond"), std::string::npos)
                                << "a positioned page seeks";
                        }
                        if (by_name && kind != STORE_AREAS) {
                            EXPECT_NE(plan.find("_by_name"), std::string::npos) << "the name index";
                        }
                    }
                }
}

/* The name-order page from a key's place, one statement: the anchor's sort names once, then one
 * seek along the name index, in both kinds of plan. */
TEST_F(Postgres, APageFromAKeyIsOneSeek)
{
    for (int i = 0; i < 3000; ++i) {
        std::string code = "C" + std::to_string(100000 + i);
        add(STORE_DOCTORS, doctor(code, i % 3 ? "Smith" : "Jones", "Ann " + std::to_string(i % 7)));
        add(STORE_LOCATIONS, location(code, i % 2 ? "North" : "South"));
    }
    Direct db(store_.target());
    ASSERT_TRUE(db.ok());
    ASSERT_EQ(db.run("ANALYZE"), "");
    int n = 0;
    for (StoreKind kind : {STORE_DOCTORS, STORE_LOCATIONS})
        for (bool forward : {false, true}) {
            const std::string sql = sql_list_from_key_text(kind, forward);
            const std::string name = "from_key_" + std::to_string(++n);
            ASSERT_EQ(db.run("PREPARE " + name + " (bigint, bytea) AS " + sql), "") << sql;
            for (const char *mode : {"force_generic_plan", "force_custom_plan"}) {
                db.run(std::string("SET plan_cache_mode = ") + mode);
                const std::string plan =
                    db.run("EXPLAIN EXECUTE " + name + " (10, " + bytea(fixed("C101500", 8)) + ")");
                SCOPED_TRACE(sql + "\n" + mode + "\n" + plan);
                EXPECT_EQ(plan.find("Sort"), std::string::npos);
                EXPECT_NE(plan.find(std::string("using ") +
                                    (kind == STORE_DOCTORS ? "doctor" : "location") +
                                    "_by_name on"),
                          std::string::npos);
                EXPECT_NE(plan.find("Index Cond: (ROW("), std::string::npos) << "the page seeks";
                std::string rest = plan; /* only the (empty) departed table is read whole */
                const std::string departed = std::string("Seq Scan on ") +
                                             (kind == STORE_DOCTORS ? "doctor" : "location") +
                                             "_departed";
                for (size_t at = rest.find(departed); at != std::string::npos;
                     at = rest.find(departed))
                    rest.erase(at, departed.size());
                EXPECT_EQ(rest.find("Seq Scan"), std::string::npos);
            }
            Bytes page(10 * store_entry_size(kind));
            const int32_t direction = forward ? 2 : 3;
            ASSERT_EQ(kind == STORE_DOCTORS
                          ? doctor_list(1, 0, direction, "C101500 ", 1, page.data(), 10)
                          : location_list(1, 0, direction, "C101500 ", 1, page.data(), 10),
                      0);
            EXPECT_EQ(page_keys(kind, page, 10).size(), 10u);
        }
}

TEST_F(Postgres, StatementsArePreparedOncePerConnection)
{
    for (int i = 0; i < 30; ++i)
        add(STORE_LOCATIONS,
            location("P" + std::to_string(100 + i), "Name " + std::to_string(i % 4)));
    auto prepared = [] { /* as the server counts them on the store's connection */
                         std::string n;
                         EXPECT_EQ(store_engine_fact("prepared statements", &n), 0)
                             << store_last_error();
                         return n.empty() ? -1 : atoi(n.c_str());
    };
    auto pages = [] {
        Bytes page(10 * LOCATION_SIZE);
        for (int32_t order : {0, 1}) {
            EXPECT_EQ(location_list(1, 0, 0, nullptr, order, page.data(), 10), 0);
            EXPECT_EQ(location_list(1, 0, 2, "P105    ", order, page.data(), 10), 0);
            EXPECT_EQ(location_list(1, 0, 3, "P125    ", order, page.data(), 10), 0);
            EXPECT_EQ(location_list(1, 0, 1, nullptr, order, page.data(), 10), 0);
        }
        char value[100];
        setting_get("LocMaint:DisplayOrder", value);
    };
    pages();
    const int after_first = prepared();
    EXPECT_GT(after_first, 0);
    for (int i = 0; i < 5; ++i)
        pages();
    EXPECT_EQ(prepared(), after_first) << "the same texts are not prepared again";
}

TEST_F(Postgres, KeysAndValuesAreByteaWithoutCollation)
{
    Direct db(store_.target());
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(
        db.run("SELECT DISTINCT data_type FROM information_schema.columns WHERE table_schema = "
               "current_schema() AND table_name <> 'store_schema'"),
        "bytea\n");
}

TEST_F(Postgres, ThePrimaryKeyDecidesARaceForOneCode)
{
    /* Another workstation has inserted the code and not committed yet: this one's write finds
     * no such code, inserts, waits for the other, and is refused when the other commits. */
    Bytes theirs = location("RACE1", "Theirs"), ours = location("RACE1", "Ours");
    Direct other(store_.target());
    ASSERT_TRUE(other.ok());
    Row row = store_row(STORE_LOCATIONS, theirs);
    ASSERT_EQ(other.run("BEGIN"), "");
    ASSERT_EQ(other.run("INSERT INTO location (code, sort_name, record) VALUES (" +
                        bytea(row[0].bytes) + ", " + bytea(row[1].bytes) + ", " +
                        bytea(row[2].bytes) + ")"),
              "");
    std::string other_pid = other.run("SELECT pg_backend_pid()");
    other_pid.erase(other_pid.find_last_not_of('\n') + 1);
    std::thread commit_later([&] {
        Direct watcher(store_.target());
        /* until this workstation's insert waits on the other's row (bounded: 30 s); only a wait
         * on the other counts, not those of tests beside this one on the same server */
        const std::string waiting_on_other = "SELECT count(*) FROM pg_stat_activity WHERE " +
                                             other_pid + " = ANY (pg_blocking_pids(pid))";
        for (int i = 0; i < 3000; ++i) {
            if (watcher.run(waiting_on_other) != "0\n")
                break;
            usleep(10000);
        }
        other.run("COMMIT");
    });
    int32_t status = location_write("        ", ours.data());
    commit_later.join();
    EXPECT_EQ(status, STORE_EXISTS) << store_last_error();
    Bytes out(LOCATION_SIZE);
    ASSERT_EQ(location_read("RACE1   ", out.data()), 0);
    EXPECT_EQ(out, theirs) << "theirs is stored, whole; ours not at all";
    /* and the connection goes on */
    Bytes next = location("RACE2", "Next");
    EXPECT_EQ(location_write("        ", next.data()), 0) << store_last_error();
}

/* A database of the test's own on the test server, with the given settings; dropped (its
 * connections ended) when this goes away. */
class OwnDatabase {
public:
    /* "" when made, else why the test must be skipped. */
    std::string create(const std::string &settings)
    {
        std::string skip;
        server_ = pg_test_server(&skip);
        if (server_.empty())
            return skip;
        name_ = "lookups_db_" + std::to_string(getpid());
        std::string error = pg_run(server_, "CREATE DATABASE " + name_ + " TEMPLATE template0");
        if (error.empty())
            error = pg_run(server_, "ALTER DATABASE " + name_ + " SET " + settings);
        if (!error.empty()) {
            ADD_FAILURE() << error;
            return "no database";
        }
        return "";
    }
    ~OwnDatabase()
    {
        if (!name_.empty())
            pg_run(server_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    std::string target() const { return server_ + " dbname=" + name_; }

private:
    std::string server_, name_;
};

/* The store's own literals read the same whatever the database says of backslashes: its
 * tables are made, and their checks refuse what they are meant to refuse. */
TEST(PostgresSettings, ADatabaseWithoutStandardConformingStrings)
{
    OwnDatabase database;
    std::string skip = database.create("standard_conforming_strings = off");
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(store_open(database.target().c_str()), 0) << store_last_error();
    for (int i = 0; i < 12; ++i)
        add(STORE_LOCATIONS, location("S" + std::to_string(100 + i), i % 2 ? "North" : "South"));
    Bytes page(10 * LOCATION_SIZE);
    ASSERT_EQ(location_list(1, 0, 0, nullptr, 1, page.data(), 10), 0) << store_last_error();
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10).front(), "S101    ") << "North first";
    ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0) << store_last_error();
    store_close();

    Direct db(database.target());
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.run("SHOW standard_conforming_strings"), "off\n");
    const std::string blank_key = "decode(repeat('20', 8), 'hex')";
    const std::string record_of = " || decode(repeat('20', 32), 'hex')";
    const struct {
        const char *what;
        std::string code;
    } refused[] = {
        {"a blank code", blank_key},
        {"a NUL in the code", "decode('4e554c0041424344', 'hex')"},
    };
    for (const auto &r : refused)
        EXPECT_NE(db.run("INSERT INTO location (code, sort_name, record) VALUES (" + r.code +
                         ", decode(repeat('41', 30), 'hex'), " + r.code + record_of + ")")
                      .find("violates check constraint"),
                  std::string::npos)
            << r.what;
    EXPECT_EQ(
        db.run("INSERT INTO location (code, sort_name, record) VALUES (decode('5a31202020202020', "
               "'hex'), decode(repeat('41', 30), 'hex'), decode('5a31202020202020', 'hex')" +
               record_of + ")"),
        "")
        << "a row of the store's shape is taken";
}

/* A server that takes connections and never answers: a Unix socket that accepts each one and
 * holds it, counting them. */
class SilentServer {
public:
    SilentServer()
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s/.s.PGSQL.5999",
                 dir_.path().c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 16), 0);
        thread_ = std::thread([this] {
            for (;;) {
                int one = accept(fd_, nullptr, nullptr);
                if (one < 0)
                    return;
                held_.push_back(one);
                ++accepted_;
            }
        });
    }
    ~SilentServer()
    {
        shutdown(fd_, SHUT_RDWR); /* ends the accept */
        thread_.join();
        close(fd_);
        for (int one : held_)
            close(one);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    /* Its folder, as the host of a connection string (port 5999). */
    const std::string &dir() const { return dir_.path(); }
    int accepted() const { return accepted_; }

private:
    TempDir dir_;
    int fd_ = -1;
    std::vector<int> held_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

/* A value of a libpq string ("" when it does not set it). */
std::string conninfo_value(const std::string &target, const char *keyword)
{
    std::string value;
    PQconninfoOption *options = PQconninfoParse(target.c_str(), nullptr);
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        if (strcmp(o->keyword, keyword) == 0 && o->val)
            value = o->val;
    PQconninfoFree(options);
    return value;
}

/* A host first in the string that takes connections and never answers costs one process one
 * connect_timeout, however often it opens the store and connects: the process remembers the
 * host as failed for its life and tries the others first. */
TEST(PostgresHosts, AHostThatNeverAnswersCostsAProcessOneConnectTimeout)
{
    PgSchema schema;
    std::string skip = schema.create();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    SilentServer silent;
    const std::string server = getenv("LOOKUPS_TEST_PG");
    const std::string real_port = conninfo_value(server, "port");
    const std::string target = schema.target() + " host=" + silent.dir() + "," +
                               conninfo_value(server, "host") + " port=5999," +
                               (real_port.empty() ? "5432" : real_port) +
                               " connect_timeout=2 target_session_attrs=read-write";
    Bytes page(10 * LOCATION_SIZE), record(LOCATION_SIZE);
    const auto start = std::chrono::steady_clock::now();
    /* as a program does: the store made, then opened again, written and read */
    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    add(STORE_LOCATIONS, location("H100", "Host clinic"));
    store_close();
    for (int again = 0; again < 2; ++again) {
        ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
        EXPECT_EQ(location_list(1, 0, 0, nullptr, 0, page.data(), 10), 0) << store_last_error();
        EXPECT_EQ(setting_put("CurrentLocation:1", "H100    "), 0) << store_last_error();
        EXPECT_EQ(location_read("H100    ", record.data()), 0) << store_last_error();
        store_close();
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(silent.accepted(), 1) << "the silent host was tried again";
    EXPECT_LT(took, 2 * 2.0) << "less than two connect_timeouts in all";
}

TEST(PostgresLostServer, CallsFailWhileItIsDownAndReconnectAfter)
{
    OwnServer server;
    std::string skip = server.start();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    /* the server trusts local users; the password is there to show that it is never shown */
    const std::string target = server.target() + " password=hunter2secret connect_timeout=3";
    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    for (int i = 0; i < 15; ++i)
        add(STORE_LOCATIONS, location("L" + std::to_string(10 + i), "Clinic " + std::to_string(i)));
    ASSERT_EQ(setting_put("CurrentLocation:1", "L10     "), 0);

    server.control("pause");
    Bytes page(10 * LOCATION_SIZE, 'x'), record(LOCATION_SIZE, 'x');
    char value[100] = "untouched";
    Bytes added = location("L99", "Added while down");
    const std::vector<std::function<int32_t()>> calls = {
        [&] { return location_list(1, 0, 0, nullptr, 1, page.data(), 10); },
        [&] { return location_list(1, 0, 2, "L14     ", 0, page.data(), 10); },
        [&] { return location_read("L10     ", record.data()); },
        [&] { return location_write("        ", added.data()); },
        [&] { return setting_get("CurrentLocation:1", value); },
        [&] { return setting_put("CurrentLocation:1", "L99     "); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), STORE_UNAVAILABLE) << "call " << i << ": " << store_last_error();
        std::string error = store_last_error();
        EXPECT_EQ(error.find("hunter2secret"), std::string::npos) << error;
    }
    EXPECT_EQ(page, Bytes(page.size(), ' ')) << "a failed page is blank";
    EXPECT_EQ(record, Bytes(LOCATION_SIZE, 'x'));
    EXPECT_STREQ(value, "untouched");

    server.control("resume");
    ASSERT_EQ(location_list(1, 0, 0, nullptr, 1, page.data(), 10), 0) << store_last_error();
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10).size(), 10u);
    ASSERT_EQ(setting_get("CurrentLocation:1", value), 0);
    EXPECT_STREQ(value, "L10     ") << "the write while it was down was not stored";
    EXPECT_EQ(location_read("L99     ", record.data()), STORE_NOT_FOUND);
    EXPECT_EQ(location_write("        ", added.data()), 0) << store_last_error();

    /* restarted between two calls: the next call finds the new server at once */
    server.control("pause");
    server.control("resume");
    EXPECT_EQ(location_read("L99     ", record.data()), 0) << store_last_error();
    EXPECT_EQ(record, added);
    store_close();
}

} // namespace
} // namespace store_test
