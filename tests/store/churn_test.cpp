/* Eight workstations (store_churn processes, churn_client.cpp) share one store for a few
 * seconds, adding, reading and deleting locations of 40 shared codes, walking the directory and
 * keeping their remembered entries. Each checks what it sees alone (whole records, walks that
 * never go back or show an entry twice, its own remembered entry, read back at once); afterwards
 * the test checks the store against all their logs:
 *   - every code holds at most one record, and every stored record is whole and exactly one
 *     that an add stored (returned 0), with no add or delete of its code begun after that add
 *     ended;
 *   - a code that holds nothing had every add that stored it followed by a delete that removed
 *     it (one that ended after the add began);
 *   - each workstation's remembered entry is the last one it remembered;
 *   - Home and End give the first and last entries of the store as it is.
 * On every backend, on PostgreSQL through PgBouncer on a primary and its standby, and through a
 * failover: the standby promoted while the workstations write (synchronous replication). There
 * a call may return STORE_UNAVAILABLE while no server takes writes, and an add or delete that
 * did may have been stored (its COMMIT under way); every add told that it succeeded is there
 * (or deleted by a later delete), no record is there twice, and every call that a workstation
 * begins from a few seconds after the promotion on succeeds. */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "backends.h"
#include "walk.h"

namespace store_test {
namespace {

constexpr int WORKSTATIONS = 8;
constexpr const char *SECONDS = "3";

struct Write {
    bool add;         /* else a delete */
    std::string name; /* of an add */
    int status;
    long long start, end;
};

/* The lines of a log that start with prefix. */
std::string slurp(const std::string &path, const std::string &prefix)
{
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            out += line + "\n";
    return out;
}

/* The writes and remembered entries of the workstations' logs. */
struct Logs {
    std::map<std::string, std::vector<Write>> writes; /* by code (3 characters) */
    std::map<int, std::string> remembered;            /* by station */
    std::vector<std::vector<long long>> unavailable;  /* by workstation: when such calls began */
    long adds = 0, refused = 0, walks = 0;
};

/* Starts the workstations on target for seconds (failover: STORE_UNAVAILABLE allowed), runs
 * during while they work, and waits for them: each must have seen nothing wrong. */
void run_workstations(const std::string &target, const TempDir &dir, const char *seconds,
                      bool failover, const std::function<void()> &during = nullptr)
{
    std::vector<pid_t> children;
    for (int w = 0; w < WORKSTATIONS; ++w) {
        std::string log = dir.file("station" + std::to_string(w) + ".log");
        std::string station = std::to_string(w + 1), seed = std::to_string(1000 + w);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(CHURN_CLIENT_PATH, "store_churn", target.c_str(), station.c_str(), seconds,
                  seed.c_str(), log.c_str(), failover ? "failover" : static_cast<char *>(nullptr),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        children.push_back(child);
    }
    if (during)
        during();
    for (size_t w = 0; w < children.size(); ++w) {
        int status = 0;
        ASSERT_EQ(waitpid(children[w], &status, 0), children[w]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "workstation " << w + 1 << " saw something wrong (or did not run): status " << status
            << "\n"
            << slurp(dir.file("station" + std::to_string(w) + ".log"), "BAD");
    }
}

Logs read_logs(const TempDir &dir)
{
    Logs logs;
    logs.unavailable.resize(WORKSTATIONS);
    for (int w = 0; w < WORKSTATIONS; ++w) {
        std::ifstream log(dir.file("station" + std::to_string(w) + ".log"));
        std::string line;
        while (std::getline(log, line)) {
            std::istringstream in(line);
            std::string word, code;
            in >> word;
            if (word == "add") {
                Write x{true, "", 0, 0, 0};
                in >> code;
                x.name = line.substr(8, LOCATION_NAME_WIDTH); /* "add K07 " then the name */
                std::istringstream rest(line.substr(8 + LOCATION_NAME_WIDTH));
                rest >> x.status >> x.start >> x.end;
                logs.writes[code].push_back(x);
                if (x.status == 0)
                    ++logs.adds;
                else
                    ++logs.refused;
            } else if (word == "delete") {
                Write x{false, "", 0, 0, 0};
                in >> code >> x.status >> x.start >> x.end;
                logs.writes[code].push_back(x);
            } else if (word == "remember") {
                in >> code;
                logs.remembered[w + 1] = code;
            } else if (word == "walks") {
                long n = 0;
                in >> n;
                logs.walks += n;
            } else if (word == "unavailable") {
                long long start = 0;
                in >> start;
                logs.unavailable[w].push_back(start);
            }
        }
    }
    return logs;
}

/* The store that primary opens against the logs (see the file's comment). A write that returned
 * STORE_UNAVAILABLE (11) may have been stored or not. */
void check_store(const std::string &primary, const Logs &logs)
{
    std::map<std::string, Write> by_name; /* the adds that may have stored, by name */
    for (const auto &entry : logs.writes)
        for (const Write &x : entry.second)
            if (x.add && (x.status == 0 || x.status == STORE_UNAVAILABLE))
                by_name[x.name] = x;
    auto done = [](const Write &x) { return x.status == 0; };
    auto maybe = [](const Write &x) { return x.status == 0 || x.status == STORE_UNAVAILABLE; };

    ASSERT_EQ(store_open(primary.c_str()), 0) << store_last_error();
    std::map<std::string, Bytes> stored;
    store_record_each(
        STORE_LOCATIONS,
        [](const unsigned char *record, size_t size, void *context) -> int32_t {
            auto &m = *static_cast<std::map<std::string, Bytes> *>(context);
            std::string code(reinterpret_cast<const char *>(record), 3);
            EXPECT_EQ(m.count(code), 0u) << "two records for " << code;
            m[code] = Bytes(record, record + size);
            return 0;
        },
        &stored);

    for (const auto &entry : logs.writes) {
        const std::string &code = entry.first;
        SCOPED_TRACE("code " + code);
        auto here = stored.find(code);
        if (here != stored.end()) {
            ASSERT_EQ(here->second.size(), LOCATION_SIZE);
            const std::string name = field(here->second.data(), LOCATION_NAME, LOCATION_NAME_WIDTH);
            auto add = by_name.find(name);
            ASSERT_NE(add, by_name.end()) << "stored, but no add stored it: [" << name << "]";
            for (const Write &x : entry.second)
                EXPECT_FALSE(done(x) && x.start > add->second.end && (!x.add || x.name != name))
                    << (x.add ? "an add" : "a delete") << " that came later succeeded";
        } else {
            for (const Write &a : entry.second) {
                if (!a.add || !done(a))
                    continue;
                bool removed = false;
                for (const Write &d : entry.second)
                    removed = removed || (!d.add && maybe(d) && d.end > a.start);
                EXPECT_TRUE(removed)
                    << "[" << a.name << "] was stored and is gone, deleted by none";
            }
        }
    }

    for (const auto &r : logs.remembered) {
        char value[100];
        ASSERT_EQ(setting_get(("CurrentLocation:" + std::to_string(r.first)).c_str(), value), 0);
        EXPECT_EQ(std::string(value, 3), r.second) << "station " << r.first;
    }

    /* Home and End against the store as it is now */
    Model model(OrderCase{STORE_LOCATIONS, 1, "locations_by_name"});
    for (const auto &s : stored)
        model.add(s.second);
    const std::vector<std::string> order = model.keys();
    Bytes page(10 * LOCATION_SIZE);
    ASSERT_EQ(location_list(1, 0, FIRST, nullptr, 1, page.data(), 10), 0);
    std::vector<std::string> first(order.begin(),
                                   order.begin() + std::min<size_t>(10, order.size()));
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10), first);
    ASSERT_EQ(location_list(1, 0, LAST, nullptr, 1, page.data(), 10), 0);
    std::vector<std::string> last(order.end() - std::min<size_t>(10, order.size()), order.end());
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10), last);
}

class Churn : public BackendFixture {
protected:
    TempDir dir_;
};

TEST_P(Churn, EightWorkstationsAddLookUpAndDeleteTheSameCodes)
{
    const std::string target = store_.target();
    store_close();
    run_workstations(target, dir_, SECONDS, false);
    const Logs logs = read_logs(dir_);
    EXPECT_GT(logs.adds, 0);
    EXPECT_GT(logs.walks, 0);
    RecordProperty("adds", static_cast<int>(logs.adds));
    RecordProperty("refused_adds", static_cast<int>(logs.refused));
    for (const auto &w : logs.unavailable)
        EXPECT_TRUE(w.empty());
    /* on the primary: a standby may not have replayed the last writes yet */
    check_store(store_.primary_target(), logs);
}

INSTANTIATE_TEST_SUITE_P(Backends, Churn,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer_hosts),
                         backend_test_name);

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/* The standby is promoted while the workstations write, through the PgBouncers of both servers,
 * with synchronous replication; the test bound is short (LOOKUPS_PG_TIMEOUT=1: the deadline
 * 2 s), so that the workstations are back within a few seconds. */
TEST(PostgresFailover, AcknowledgedWritesSurviveAPromotionUnderChurn)
{
    OwnServer cluster;
    std::string skip = cluster.start("--sync --pooler");
    if (!skip.empty())
        GTEST_SKIP() << skip;
    PgDatabase database;
    ASSERT_EQ(database.create(cluster.dir()), "");
    /* the tables, made on the primary before the workstations start */
    ASSERT_EQ(store_open(database.target("primary").c_str()), 0) << store_last_error();
    store_close();
    ScopedEnv bound("LOOKUPS_PG_TIMEOUT", "1");
    constexpr long long BACK_WITHIN_NS = 4000000000ll; /* the workstations are back by then */
    TempDir dir;
    long long promoted = 0;
    run_workstations(database.target("pooler-hosts"), dir, "8", true, [&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cluster.control("pause", "primary");
        cluster.control("promote");
        promoted = now_ns();
    });
    ASSERT_GT(promoted, 0);
    const Logs logs = read_logs(dir);
    EXPECT_GT(logs.adds, 0);
    for (int w = 0; w < WORKSTATIONS; ++w) {
        SCOPED_TRACE("workstation " + std::to_string(w + 1));
        for (long long start : logs.unavailable[w])
            EXPECT_LT(start, promoted + BACK_WITHIN_NS)
                << "a call failed " << (start - promoted) / 1e9 << " s after the promotion";
    }
    long long last_write = 0;
    for (const auto &entry : logs.writes)
        for (const Write &x : entry.second)
            if (x.status == 0 || x.status == 3 || x.status == 4)
                last_write = std::max(last_write, x.start);
    EXPECT_GT(last_write, promoted + BACK_WITHIN_NS) << "writes went on after the promotion";
    /* the new primary: the promoted standby */
    check_store(database.target("standby"), logs);
    store_close();
}

} // namespace
} // namespace store_test
