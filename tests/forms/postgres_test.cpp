/* The forms and a lookup on a PostgreSQL store that several workstations share:
 *   - two workstations save a new location with the same code at the same moment (both have
 *     found the code free when they write): exactly one stores it and remembers it; the other
 *     posts the failure report and shows message 6, and nothing of its record is stored;
 *   - a save while the server is down is a refused write (the report, message 6), and the same
 *     save succeeds once the server is back;
 *   - a lookup whose server goes away while it is open shows what it has fetched and lets the
 *     user choose among it;
 *   - a save on a primary whose synchronous standby stops confirming is stored, and told so
 *     (with the store's note that the standby has not confirmed it), within about one bound;
 *   - with a short bound (LOOKUPS_PG_TIMEOUT=1): a lookup that pages while another session
 *     holds a lock on the table, or while the store's server process is stopped, returns
 *     within its bound and lets the user choose among what it has; a save in either case is a
 *     refused write within the bound that stores nothing, and the same save works after;
 *   - as the roles of a least-privilege deployment (docs/store.md), on the test server and
 *     through PgBouncer: a clerk's workstation saves with both forms, remembers, and opens its
 *     lookups on what it remembered; a read-only workstation's lookups list and choose but
 *     remember nothing, and both forms' saves are refused writes (the failure report with the
 *     read-only status, message 6) that store nothing, as on a store file it may only read. */
#include <libpq-fe.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backends.h"
#include "form_host.h"
#include "forms/failure_report.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tests/common/text.h"

namespace {

using form_test::FakeHost;

/* What one workstation's save came to. */
struct Outcome {
    int result = -1;   /* the export's result */
    int reports = -1;  /* failure reports posted */
    uint32_t code = 0; /* the first report's failure code */
    bool message_6 = false;
    bool only_message_6 = false;
};

class FormsOnPostgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.copy_screen("NEWLOC.L01", "NEWLOC.L01");
        prepare(0x3D);
    }
    void TearDown() override { store_close(); }

    void prepare(uint32_t station)
    {
        headless_reset();
        hostkit_reset();
        hostkit_set_station_number(station);
        hostkit_set_language_root(dir_.prefix().c_str());
        form_test::clear_message_requests();
    }

    Outcome save(const std::string &code, const std::string &name)
    {
        unsigned char out[sizeof(LocationRecord)];
        Outcome o;
        o.result =
            form_test::run_form(CreateNewLocation, out, host_, {{KEY_F10, {{0, code}, {1, name}}}});
        o.reports = hostkit_report_count();
        o.code = o.reports > 0 ? hostkit_report(0)->failure_code : 0;
        const std::vector<int32_t> &asked = form_test::message_requests();
        o.message_6 = std::find(asked.begin(), asked.end(), 5) != asked.end();
        o.only_message_6 = asked == std::vector<int32_t>{5};
        return o;
    }

    form_test::LanguageDir dir_;
    FakeHost host_;
};

/* The location of the code as stored, or "" when there is none. */
std::string stored_name(const std::string &code)
{
    LocationRecord record;
    if (location_read(test_common::fixed(code, 8).c_str(), &record) != 0)
        return "";
    return std::string(record.name, sizeof record.name);
}

/* Adds n locations LK00, LK01, ... (at most 100) named "Clinic" to the open store. */
void add_locations(int n)
{
    for (int i = 0; i < n && i < 100; ++i) {
        LocationRecord r;
        memset(&r, ' ', sizeof r);
        char code[24];
        snprintf(code, sizeof code, "LK%02d    ", i);
        memcpy(r.code, code, 8);
        r.flags[0] = 1;
        r.flags[1] = 0;
        memcpy(r.name, "Clinic", 6);
        ASSERT_EQ(location_write("        ", &r), 0) << store_last_error();
    }
}

std::string pg_value(PGconn *conn, const std::string &sql)
{
    PGresult *r = PQexec(conn, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
}

/* The forms on a store of its own in a schema of the test server, whose tables the open in
 * SetUp made. */
class FormsOnASharedStore : public store_test::OnBackend<FormsOnPostgres> {
protected:
    store_test::Backend backend() const override { return store_test::Backend::postgresql; }
};

TEST_F(FormsOnASharedStore, TwoWorkstationsSaveTheSameCodeAtOnce)
{
    store_close(); /* the workstations open their own */
    const std::string &target = store_.target();

    /* A third connection holds the code in an open transaction: both forms find the code free,
     * both inserts wait on it; when it rolls back they race, and the primary key decides. */
    PGconn *blocker = PQconnectdb(target.c_str());
    ASSERT_EQ(PQstatus(blocker), CONNECTION_OK);
    std::string blank(40, ' ');
    PQclear(PQexec(blocker, "BEGIN"));
    PGresult *held = PQexec(blocker, "INSERT INTO location (code, sort_name, record) VALUES "
                                     "('\\x5241434531202020', decode(repeat('20', 30), 'hex'), "
                                     "'\\x5241434531202020' || decode(repeat('20', 32), 'hex'))");
    ASSERT_EQ(PQresultStatus(held), PGRES_COMMAND_OK) << PQresultErrorMessage(held);
    PQclear(held);

    /* The two workstations name themselves after the schema, so that the wait below counts them
     * and not the waits of other tests on the same server. */
    const std::string workstation = target + " application_name=" + store_.schema();
    const uint32_t stations[2] = {0x3D, 0x3E};
    int pipes[2][2];
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pipe(pipes[i]), 0);
        fflush(nullptr);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            prepare(stations[i]);
            Outcome o;
            if (store_open(workstation.c_str()) == 0)
                o = save("RACE1", i == 0 ? "First workstation" : "Second workstation");
            store_close();
            ssize_t ignored = write(pipes[i][1], &o, sizeof o);
            (void)ignored;
            _exit(0);
        }
        close(pipes[i][1]);
    }
    /* until both wait on the held code (bounded: 60 s) */
    PGconn *watcher = PQconnectdb(target.c_str());
    bool both_wait = false;
    for (int tries = 0; tries < 6000 && !both_wait; ++tries) {
        both_wait = pg_value(watcher, "SELECT count(*) FROM pg_stat_activity WHERE "
                                      "wait_event_type = 'Lock' AND application_name = '" +
                                          store_.schema() + "'") == "2";
        if (!both_wait)
            usleep(10000);
    }
    PQfinish(watcher);
    EXPECT_TRUE(both_wait) << "the two saves did not both reach the store";
    PQclear(PQexec(blocker, "ROLLBACK"));
    PQfinish(blocker);

    Outcome outcome[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(read(pipes[i][0], &outcome[i], sizeof outcome[i]), (ssize_t)sizeof outcome[i]);
        close(pipes[i][0]);
        int status = 0;
        waitpid(children[i], &status, 0);
    }
    ASSERT_NE(outcome[0].result, outcome[1].result) << "exactly one of them stores";
    const int winner = outcome[0].result == 1 ? 0 : 1, loser = 1 - winner;
    EXPECT_EQ(outcome[winner].result, 1);
    EXPECT_EQ(outcome[winner].reports, 0);
    EXPECT_FALSE(outcome[winner].message_6);
    EXPECT_EQ(outcome[loser].result, 0);
    EXPECT_EQ(outcome[loser].reports, 1) << "the refused write is reported";
    EXPECT_EQ(outcome[loser].code, store_failure_code(STORE_EXISTS));
    EXPECT_TRUE(outcome[loser].only_message_6) << "message 6, and no other";

    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    const std::string names[2] = {"First workstation", "Second workstation"};
    std::string name = stored_name("RACE1");
    EXPECT_EQ(name.substr(0, names[winner].size()), names[winner]) << "the winner's record, whole";
    char value[100];
    EXPECT_EQ(setting_get(winner == 0 ? "CurrentLocation:3D" : "CurrentLocation:3E", value), 0);
    EXPECT_STREQ(value, "RACE1   ");
    EXPECT_EQ(setting_get(loser == 0 ? "CurrentLocation:3D" : "CurrentLocation:3E", value),
              STORE_NOT_FOUND)
        << "the loser remembers nothing";
}

TEST_F(FormsOnPostgres, SaveWhileTheServerIsDownIsARefusedWrite)
{
    store_test::OwnServer server;
    std::string skip = server.start();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(store_open(server.target().c_str()), 0) << store_last_error();
    server.control("pause");
    Outcome down = save("DOWN1", "Harbour");
    EXPECT_EQ(down.result, 0);
    EXPECT_EQ(down.reports, 1);
    EXPECT_EQ(down.code, store_failure_code(STORE_UNAVAILABLE));
    EXPECT_TRUE(down.only_message_6);

    server.control("resume");
    prepare(0x3D);
    Outcome back = save("DOWN1", "Harbour");
    EXPECT_EQ(back.result, 1);
    EXPECT_EQ(back.reports, 0);
    EXPECT_EQ(stored_name("DOWN1").substr(0, 7), "Harbour");
    store_close();
}

/* A save on a primary whose synchronous standby stops confirming (a cluster of the test's own,
 * the standby stopped): the server commits the record and then waits for the standby. The save
 * is a stored record (the form returns it, posts no report, remembers its code), the store's note
 * says that the standby has not confirmed it, and the record and its remembered entry wait about
 * one bound together (B = 3 s: the record until the deadline, 3.5 s, the remembered entry a
 * second), not one each. Saving the code again is refused as a code that exists. */
TEST_F(FormsOnPostgres, ASaveThePrimaryCommittedIsStoredWhenTheStandbyDoesNotConfirm)
{
    store_test::ScopedEnv bound("LOOKUPS_PG_TIMEOUT", "3");
    store_test::OwnServer cluster;
    std::string skip = cluster.start("--sync");
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(store_open(cluster.target().c_str()), 0) << store_last_error();
    store_test::PausedStandby paused(cluster);
    store_take_write_note(nullptr);
    const auto start = std::chrono::steady_clock::now();
    Outcome saved = save("SYNC1", "Harbour");
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(saved.reports, 0);
    EXPECT_FALSE(saved.message_6);
    EXPECT_LT(took, 3.5 + 1.0 + 1.5) << "one bound for the save, not one per commit";
    std::string note;
    EXPECT_EQ(store_take_write_note(&note), STORE_NOTE_UNCONFIRMED) << note;
    EXPECT_NE(note.find("its synchronous standby has not confirmed it yet"), std::string::npos)
        << note;
    EXPECT_EQ(stored_name("SYNC1").substr(0, 7), "Harbour");
    char value[100];
    EXPECT_EQ(setting_get("CurrentLocation:3D", value), 0) << store_last_error();
    EXPECT_STREQ(value, "SYNC1   ");

    prepare(0x3D);
    Outcome again = save("SYNC1", "Harbour");
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.reports, 0) << "a code that exists is the clerk's to change, not a failure";
    EXPECT_FALSE(again.message_6);
    store_close();
}

TEST_F(FormsOnPostgres, LookupShowsWhatItHasWhenTheServerGoesAway)
{
    store_test::OwnServer server;
    std::string skip = server.start();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(store_open(server.target().c_str()), 0) << store_last_error();
    ASSERT_NO_FATAL_FAILURE(add_locations(45));
    /* PgDn past the rows fetched, with the server gone: nothing more comes, the rows that are
     * there stay; Enter chooses among them */
    form_test::KeyWatch watch([&](Screen *, int key) {
        if (key == 1)
            server.control("pause");
    });
    const int32_t keys[] = {KEY_DOWN, KEY_PGDN, KEY_PGDN, KEY_ENTER};
    headless_push_keys(keys, 4);
    LocationRecord chosen;
    memset(&chosen, 0, sizeof chosen);
    EXPECT_EQ(lookup_locations(&host_.context, 1, 0, &chosen), 1);
    std::string code(chosen.code, 8);
    EXPECT_EQ(code.compare(0, 2, "LK"), 0) << "[" << code << "]";
    EXPECT_LT(atoi(code.substr(2, 2).c_str()), 30) << "one of the rows fetched before";
    EXPECT_EQ(hostkit_report_count(), 0) << "a lookup posts nothing";

    server.control("resume");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(lookup_locations(&host_.context, 1, 0, &chosen), 1)
        << "the next lookup connects again";
    EXPECT_EQ(std::string(chosen.code, 8), "LK00    ");
    store_close();
}

/* Forms and lookups on a shared store opened with a short bound (LOOKUPS_PG_TIMEOUT=1: lock
 * waits end after 1 s, the client's deadline after 2 s); the timed checks allow a generous
 * margin. Each test fills 45 locations LK00 to LK44 first. */
class FormsOnABoundedStore : public FormsOnASharedStore {
protected:
    void SetUp() override
    {
        FormsOnASharedStore::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(add_locations(45));
    }

    /* Runs the location lookup on the keys; the seconds it took, the chosen code in *code. */
    double lookup(const std::vector<int32_t> &keys, int *result, std::string *code)
    {
        headless_push_keys(keys.data(), static_cast<int32_t>(keys.size()));
        LocationRecord chosen;
        memset(&chosen, 0, sizeof chosen);
        const auto start = std::chrono::steady_clock::now();
        *result = lookup_locations(&host_.context, 1, 0, &chosen);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *code = std::string(chosen.code, 8);
        return took;
    }

    double timed_save(const std::string &code, Outcome *o)
    {
        const auto start = std::chrono::steady_clock::now();
        *o = save(code, "Harbour");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    static constexpr double MARGIN = 3.0;
    store_test::ScopedEnv bound_{"LOOKUPS_PG_TIMEOUT", "1"};
};

/* The number in a code "LKnn    ". */
int row_of(const std::string &code) { return atoi(code.substr(2, 2).c_str()); }

/* Keys that page to the last page by PgDn and move to its last row, which only a lookup that
 * fetched every page reaches: then Enter. */
std::vector<int32_t> to_the_last_row()
{
    std::vector<int32_t> keys(4, KEY_PGDN);
    keys.insert(keys.end(), 19, KEY_DOWN);
    keys.push_back(KEY_ENTER);
    return keys;
}

TEST_F(FormsOnABoundedStore, ALookupPagesWhileAnotherSessionHoldsALock)
{
    store_test::Direct other(store_.target());
    ASSERT_TRUE(other.ok());
    const std::string holder = other.run("SELECT pg_backend_pid()");
    form_test::KeyWatch watch([&](Screen *, int key) {
        if (key == 1) { /* before the first PgDn */
            EXPECT_EQ(other.run("BEGIN"), "");
            EXPECT_EQ(other.run("LOCK TABLE location IN ACCESS EXCLUSIVE MODE"), "");
        }
    });
    int result = 0;
    std::string code;
    double took = 0;
    {
        store_test::Watchdog release(20, [&] {
            store_test::Direct(store_.target()).run("SELECT pg_terminate_backend(" + holder + ")");
        });
        took = lookup({KEY_DOWN, KEY_PGDN, KEY_PGDN, KEY_ENTER}, &result, &code);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(code.compare(0, 2, "LK"), 0) << "[" << code << "]";
    EXPECT_LT(row_of(code), 30) << "one of the rows fetched before";
    EXPECT_LT(took, 4 * 1.0 + MARGIN) << "each fetch that the lock stopped took its bound";
    EXPECT_EQ(hostkit_report_count(), 0) << "a lookup posts nothing";
    EXPECT_EQ(other.run("ROLLBACK"), "");

    took = lookup(to_the_last_row(), &result, &code);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(code, "LK44    ") << "the pages come again";
}

TEST_F(FormsOnABoundedStore, ASaveWhileAnotherSessionHoldsALock)
{
    store_test::Direct other(store_.target());
    ASSERT_TRUE(other.ok());
    const std::string holder = other.run("SELECT pg_backend_pid()");
    /* the record's own table is free, its departed names are not: the insert is made, the
     * write cannot finish, and none of it may stay */
    ASSERT_EQ(other.run("BEGIN"), "");
    ASSERT_EQ(other.run("LOCK TABLE location_departed IN ACCESS EXCLUSIVE MODE"), "");
    Outcome held;
    double took = 0;
    {
        store_test::Watchdog release(20, [&] {
            store_test::Direct(store_.target()).run("SELECT pg_terminate_backend(" + holder + ")");
        });
        took = timed_save("LOCK1", &held);
    }
    EXPECT_LT(took, 1.0 + MARGIN);
    EXPECT_EQ(held.result, 0);
    EXPECT_EQ(held.reports, 1);
    EXPECT_EQ(held.code, store_failure_code(STORE_UNAVAILABLE));
    EXPECT_TRUE(held.only_message_6);
    EXPECT_EQ(other.run("ROLLBACK"), "");
    EXPECT_EQ(stored_name("LOCK1"), "") << "nothing half-written";
    char value[100];
    EXPECT_EQ(setting_get("CurrentLocation:3D", value), STORE_NOT_FOUND) << "nor remembered";

    prepare(0x3D);
    Outcome back = save("LOCK1", "Harbour");
    EXPECT_EQ(back.result, 1);
    EXPECT_EQ(back.reports, 0);
    EXPECT_EQ(stored_name("LOCK1").substr(0, 7), "Harbour");
}

TEST_F(FormsOnABoundedStore, ALookupPagesWhileItsServerProcessIsStopped)
{
    std::unique_ptr<store_test::Stopped> frozen;
    int process = -1;
    form_test::KeyWatch watch([&](Screen *, int key) {
        if (key == 1) { /* before the first PgDn */
            process = store_test::store_server_process();
            frozen.reset(new store_test::Stopped(process));
        }
    });
    int result = 0;
    std::string code;
    double took = 0;
    {
        store_test::Watchdog thaw(20, [&] { kill(process, SIGCONT); });
        took = lookup({KEY_DOWN, KEY_PGDN, KEY_PGDN, KEY_ENTER}, &result, &code);
    }
    ASSERT_TRUE(frozen && frozen->stopped());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(code.compare(0, 2, "LK"), 0) << "[" << code << "]";
    EXPECT_LT(took, 2.0 + MARGIN) << "one fetch waited for the deadline, the next connected again";
    EXPECT_EQ(hostkit_report_count(), 0) << "a lookup posts nothing";
    frozen->thaw();

    took = lookup(to_the_last_row(), &result, &code);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(code, "LK44    ") << "the pages come again";
}

/* The connection froze before the save: its first call waits for the deadline and gives the
 * connection up, the next ones connect again, and the record is stored whole. */
TEST_F(FormsOnABoundedStore, ASaveWhoseConnectionFrozeGoesOnOnANewOne)
{
    const int process = store_test::store_server_process();
    store_test::Stopped frozen(process);
    ASSERT_TRUE(frozen.stopped());
    Outcome saved;
    double took = 0;
    {
        store_test::Watchdog thaw(20, [&] { kill(process, SIGCONT); });
        took = timed_save("FROZ1", &saved);
    }
    EXPECT_LT(took, 2.0 + MARGIN);
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(saved.reports, 0);
    EXPECT_NE(store_test::store_server_process(), process);
    frozen.thaw();
    EXPECT_EQ(stored_name("FROZ1").substr(0, 7), "Harbour");
}

/* The store's process stopped while the save's write waits on a lock that the server would wait
 * on for ever (lock_timeout=0 from the string): the client's deadline ends the save as a refused
 * write, nothing of it is stored, and the same save works once the process runs again. */
TEST_F(FormsOnABoundedStore, ASaveStoppedMidwayIsARefusedWriteThatStoresNothing)
{
    store_close();
    const std::string target = store_.target();
    const std::string waiting = target.substr(0, target.rfind('\'')) + " -clock_timeout=0'";
    ASSERT_EQ(store_open(waiting.c_str()), 0) << store_last_error();
    store_test::Direct other(target), look(target);
    ASSERT_TRUE(other.ok() && look.ok());
    ASSERT_EQ(other.run("BEGIN"), "");
    ASSERT_EQ(other.run("LOCK TABLE location_departed IN ACCESS EXCLUSIVE MODE"), "");
    const int process = store_test::store_server_process();
    std::unique_ptr<store_test::Stopped> frozen;
    std::thread stopper(
        [&] { /* stops the process once its write waits on the lock */
              for (int i = 0; i < 2000 && !frozen; ++i) {
                  if (look.run("SELECT wait_event_type FROM pg_stat_activity WHERE pid = " +
                               std::to_string(process)) == "Lock\n")
                      frozen.reset(new store_test::Stopped(process));
                  else
                      usleep(2000);
              }
        });
    Outcome stopped;
    double took = 0;
    {
        store_test::Watchdog thaw(20, [&] { kill(process, SIGCONT); });
        took = timed_save("FROZ2", &stopped);
    }
    stopper.join();
    ASSERT_TRUE(frozen && frozen->stopped()) << "the save's write waited on the lock";
    EXPECT_LT(took, 2.0 + MARGIN);
    EXPECT_EQ(stopped.result, 0);
    EXPECT_EQ(stopped.reports, 1);
    EXPECT_EQ(stopped.code, store_failure_code(STORE_UNAVAILABLE));
    EXPECT_TRUE(stopped.only_message_6);
    frozen->thaw();
    EXPECT_EQ(other.run("ROLLBACK"), "");
    store_test::pg_wait_until_gone(target, process);
    EXPECT_EQ(look.run("SELECT count(*) FROM location WHERE code = 'FROZ2   '"), "0\n")
        << "nothing half-written";

    prepare(0x3D);
    Outcome back = save("FROZ2", "Harbour");
    EXPECT_EQ(back.result, 1);
    EXPECT_EQ(stored_name("FROZ2").substr(0, 7), "Harbour");
}

/* The forms and lookups of a workstation that connects as a role (backends.h PgRoleStore),
 * on a store whose tables the owner made, holding two locations and two doctors. */
class FormsAsARole : public FormsOnPostgres,
                     public ::testing::WithParamInterface<store_test::Backend> {
protected:
    void SetUp() override
    {
        FormsOnPostgres::SetUp();
        dir_.copy_screen("NEWDOC.L01", "NEWDOC.L01");
        std::string skip = place_.create(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        using store_test::PgRole;
        ASSERT_EQ(store_open(place_.target(PgRole::owner).c_str()), 0) << store_last_error();
        for (const char *code : {"LA01", "LA02"}) {
            const store_test::Bytes r = store_test::location(code, std::string("Clinic ") + code);
            ASSERT_EQ(store_record_put(STORE_LOCATIONS, r.data(), false), 0) << store_last_error();
        }
        for (const char *code : {"DA01", "DA02"}) {
            const store_test::Bytes r = store_test::doctor(code, "Surgeon", code);
            ASSERT_EQ(store_record_put(STORE_DOCTORS, r.data(), false), 0) << store_last_error();
        }
        store_close();
        ASSERT_EQ(store_test::pg_run(place_.target(PgRole::owner), store_test::PG_AFTER_INIT_SQL),
                  "");
    }

    /* F10 on the form with a code and a name typed. */
    Outcome save_with(CreateFn create, const std::string &code)
    {
        unsigned char out[DOCTOR_RECORD_SIZE];
        Outcome o;
        o.result =
            form_test::run_form(create, out, host_, {{KEY_F10, {{0, code}, {1, "Harbour"}}}});
        o.reports = hostkit_report_count();
        o.code = o.reports > 0 ? hostkit_report(0)->failure_code : 0;
        o.only_message_6 = form_test::message_requests() == std::vector<int32_t>{5};
        return o;
    }

    /* The lookup opened on the remembered entry (start mode 0), Enter at once: the code chosen,
     * "" when it returned 0. */
    std::string choose_at_once(LookupFn lookup)
    {
        headless_push_key(KEY_ENTER);
        unsigned char chosen[DOCTOR_ENTRY_SIZE];
        memset(chosen, 0, sizeof chosen);
        return lookup(&host_.context, 0, 0, chosen)
                   ? std::string(reinterpret_cast<char *>(chosen), 8)
                   : "";
    }

    store_test::PgRoleStore place_;
};

TEST_P(FormsAsARole, AClerkSavesWithBothFormsAndItsLookupsOpenOnWhatItRemembered)
{
    ASSERT_EQ(store_open(place_.target(store_test::PgRole::clerk).c_str()), 0)
        << store_last_error();
    Outcome location = save_with(CreateNewLocation, "LC07");
    EXPECT_EQ(location.result, 1);
    EXPECT_EQ(location.reports, 0);
    prepare(0x3D);
    Outcome doctor = save_with(CreateNewDoctor, "DC07");
    EXPECT_EQ(doctor.result, 1);
    EXPECT_EQ(doctor.reports, 0);
    char value[100];
    EXPECT_EQ(setting_get("CurrentLocation:3D", value), 0) << store_last_error();
    EXPECT_STREQ(value, "LC07    ");
    EXPECT_EQ(setting_get("CurrentDoctor:3D", value), 0) << store_last_error();
    EXPECT_STREQ(value, "DC07    ");
    prepare(0x3D);
    EXPECT_EQ(choose_at_once(lookup_locations), "LC07    ") << "opened on the remembered entry";
    EXPECT_EQ(choose_at_once(lookup_doctors), "DC07    ");
    store_close();
    /* what the clerk stored is there for every workstation */
    ASSERT_EQ(store_open(place_.target(store_test::PgRole::reader).c_str()), 0);
    EXPECT_EQ(stored_name("LC07").substr(0, 7), "Harbour");
}

TEST_P(FormsAsARole, AReadOnlyWorkstationLooksUpAndItsSavesAreRefusedWrites)
{
    ASSERT_EQ(store_open(place_.target(store_test::PgRole::reader).c_str()), 0)
        << store_last_error();
    /* the lookups list and choose; the choice is not remembered */
    headless_push_keys(std::vector<int32_t>{KEY_DOWN, KEY_ENTER}.data(), 2);
    LocationRecord chosen;
    memset(&chosen, 0, sizeof chosen);
    EXPECT_EQ(lookup_locations(&host_.context, 1, 0, &chosen), 1);
    EXPECT_EQ(std::string(chosen.code, 8), "LA02    ");
    EXPECT_EQ(hostkit_report_count(), 0) << "a lookup posts nothing";
    char value[100];
    EXPECT_EQ(setting_get("CurrentLocation:3D", value), STORE_NOT_FOUND);

    const struct {
        const char *name;
        CreateFn create;
        const char *code;
        StoreKind kind;
    } forms[] = {
        {"location", CreateNewLocation, "LR07", STORE_LOCATIONS},
        {"doctor", CreateNewDoctor, "DR07", STORE_DOCTORS},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        prepare(0x3D);
        Outcome refused = save_with(f.create, f.code);
        EXPECT_EQ(refused.result, 0);
        EXPECT_EQ(refused.reports, 1) << "the refused write is reported";
        EXPECT_EQ(refused.code, store_failure_code(STORE_READ_ONLY));
        EXPECT_TRUE(refused.only_message_6) << "message 6, and no other";
        long long count = 0;
        EXPECT_EQ(store_record_count(f.kind, &count), 0) << store_last_error();
        EXPECT_EQ(count, 2) << "nothing stored";
    }
    EXPECT_EQ(setting_get("CurrentDoctor:3D", value), STORE_NOT_FOUND) << "nor remembered";
    store_close();
}

INSTANTIATE_TEST_SUITE_P(Backends, FormsAsARole,
                         ::testing::Values(store_test::Backend::postgresql,
                                           store_test::Backend::pgbouncer),
                         store_test::backend_test_name);

} // namespace
