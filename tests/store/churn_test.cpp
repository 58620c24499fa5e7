/* Eight workstations (store_churn processes, churn_client.cpp) share one store for a few
 * seconds, adding, reading and deleting locations of 40 shared codes, walking the directory and
 * keeping their remembered entries. Each checks what it sees alone (whole records, walks that
 * never go back or show an entry twice, its own remembered entry); afterwards the test checks
 * the store against all their logs:
 *   - every code holds at most one record, and every stored record is whole and exactly one
 *     that an add stored (returned 0), with no add or delete of its code begun after that add
 *     ended;
 *   - a code that holds nothing had every add that stored it followed by a delete that removed
 *     it (one that ended after the add began);
 *   - each workstation's remembered entry is the last one it remembered;
 *   - Home and End give the first and last entries of the store as it is. */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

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

class Churn : public BackendFixture {
protected:
    TempDir dir_;
};

TEST_P(Churn, EightWorkstationsAddLookUpAndDeleteTheSameCodes)
{
    const std::string target = store_.target();
    store_close();
    std::vector<pid_t> children;
    for (int w = 0; w < WORKSTATIONS; ++w) {
        std::string log = dir_.file("station" + std::to_string(w) + ".log");
        std::string station = std::to_string(w + 1), seed = std::to_string(1000 + w);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(CHURN_CLIENT_PATH, "store_churn", target.c_str(), station.c_str(), SECONDS,
                  seed.c_str(), log.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        children.push_back(child);
    }
    for (size_t w = 0; w < children.size(); ++w) {
        int status = 0;
        ASSERT_EQ(waitpid(children[w], &status, 0), children[w]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "workstation " << w + 1 << " saw something wrong (or did not run): status " << status
            << "\n" << slurp(dir_.file("station" + std::to_string(w) + ".log"), "BAD");
    }

    std::map<std::string, std::vector<Write>> writes; /* by code (3 characters) */
    std::map<std::string, Write> by_name;              /* the adds that stored, by name */
    std::map<int, std::string> remembered;             /* by station */
    long adds = 0, refused = 0, walks = 0;
    for (int w = 0; w < WORKSTATIONS; ++w) {
        std::ifstream log(dir_.file("station" + std::to_string(w) + ".log"));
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
                writes[code].push_back(x);
                if (x.status == 0) {
                    ++adds;
                    by_name[x.name] = x;
                } else {
                    ++refused;
                }
            } else if (word == "delete") {
                Write x{false, "", 0, 0, 0};
                in >> code >> x.status >> x.start >> x.end;
                writes[code].push_back(x);
            } else if (word == "remember") {
                in >> code;
                remembered[w + 1] = code;
            } else if (word == "walks") {
                long n = 0;
                in >> n;
                walks += n;
            }
        }
    }
    EXPECT_GT(adds, 0);
    EXPECT_GT(walks, 0);
    RecordProperty("adds", static_cast<int>(adds));
    RecordProperty("refused_adds", static_cast<int>(refused));

    /* on the primary: a standby may not have replayed the last writes yet */
    ASSERT_EQ(store_open(store_.primary_target().c_str()), 0) << store_last_error();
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

    for (const auto &entry : writes) {
        const std::string &code = entry.first;
        SCOPED_TRACE("code " + code);
        auto here = stored.find(code);
        if (here != stored.end()) {
            ASSERT_EQ(here->second.size(), LOCATION_SIZE);
            const std::string name = field(here->second.data(), LOCATION_NAME, LOCATION_NAME_WIDTH);
            auto add = by_name.find(name);
            ASSERT_NE(add, by_name.end()) << "stored, but no add stored it: [" << name << "]";
            for (const Write &x : entry.second)
                EXPECT_FALSE(x.status == 0 && x.start > add->second.end && (!x.add || x.name != name))
                    << (x.add ? "an add" : "a delete") << " that came later succeeded";
        } else {
            for (const Write &a : entry.second) {
                if (!a.add || a.status != 0)
                    continue;
                bool removed = false;
                for (const Write &d : entry.second)
                    removed = removed || (!d.add && d.status == 0 && d.end > a.start);
                EXPECT_TRUE(removed) << "[" << a.name << "] was stored and is gone, deleted by none";
            }
        }
    }

    for (const auto &r : remembered) {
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
    std::vector<std::string> first(order.begin(), order.begin() + std::min<size_t>(10, order.size()));
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10), first);
    ASSERT_EQ(location_list(1, 0, LAST, nullptr, 1, page.data(), 10), 0);
    std::vector<std::string> last(order.end() - std::min<size_t>(10, order.size()), order.end());
    EXPECT_EQ(page_keys(STORE_LOCATIONS, page, 10), last);
}

INSTANTIATE_TEST_SUITE_P(Backends, Churn,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer_hosts),
                         backend_test_name);

} // namespace
} // namespace store_test
