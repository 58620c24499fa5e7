/* One workstation of the concurrency test (churn_test.cpp): for a few seconds it adds, reads and
 * deletes locations whose codes overlap with the other workstations', walks the whole directory
 * in both orders and directions, and keeps its own remembered entry, checking as it goes what
 * one workstation can see alone. Every write is logged with its outcome and its start and end on
 * the machine's monotonic clock, so that the test can check the store afterwards.
 *
 *   store_churn TARGET STATION SECONDS SEED LOG [failover]
 *
 * Log lines: "add CODE NAME STATUS START END", "delete CODE STATUS START END",
 * "remember CODE", "walks N", and "BAD what" for anything this workstation saw wrong. With
 * `failover` (the servers change while it runs: failover_test) a call may also return
 * STORE_UNAVAILABLE (11), which is logged as "unavailable START" (a write's outcome is then
 * unknown: it may have been stored), and at the end the remembered entry is stored again until
 * that succeeds (for at most 20 s), so that the last one is known. Exit status: 0 when it saw
 * nothing wrong, 1 otherwise, 2 when the store did not open. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <set>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/layout.h"
#include "platform/store/store.h"
#include "tests/common/text.h"

namespace {

using namespace store_layout;
using test_common::fixed;

constexpr int CODES = 40; /* K00..K39, shared by every workstation */
constexpr int PAGE = 2;   /* small pages: many anchors per walk, each a chance for a race */

long long now_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000ll + t.tv_nsec;
}

std::string fold(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

FILE *logfile;
int bad = 0;
bool failover = false; /* STORE_UNAVAILABLE is allowed */

/* Whether status is one the call may return (besides those the caller allows itself); an
 * unavailable server is logged when allowed. */
bool unavailable(int32_t status, long long start)
{
    if (!failover || status != 11)
        return false;
    fprintf(logfile, "unavailable %lld\n", start);
    return true;
}

void report_bad(const std::string &what)
{
    fprintf(logfile, "BAD %s\n", what.c_str());
    ++bad;
}

/* A whole record: a code of the pool and a name written by add_one for that code. */
bool whole(const unsigned char *record)
{
    std::string code(reinterpret_cast<const char *>(record), CODE_WIDTH);
    std::string name(reinterpret_cast<const char *>(record) + LOCATION_NAME, LOCATION_NAME_WIDTH);
    return code[0] == 'K' && record[LOCATION_FLAGS] == 1 && name.find(code.substr(0, 3)) == 4;
}

/* Walks the whole order one way: no code twice, places strictly in the order's sense. */
void walk(int32_t order, bool forward)
{
    std::vector<unsigned char> page(PAGE * LOCATION_SIZE);
    std::set<std::string> seen;
    std::string last_place;
    int32_t direction = forward ? 0 : 1;
    std::string anchor;
    for (int pages = 0; pages < 1000; ++pages) {
        const long long start = now_ns();
        const int32_t status = location_list(
            1, 0, direction, anchor.empty() ? nullptr : anchor.c_str(), order, page.data(), PAGE);
        if (status != 0) {
            if (!unavailable(status, start))
                report_bad(std::string("a list call failed: ") + store_last_error());
            return;
        }
        std::vector<std::string> keys, places;
        for (int i = 0; i < PAGE; ++i) {
            const unsigned char *entry = page.data() + i * LOCATION_SIZE;
            std::string code(reinterpret_cast<const char *>(entry), CODE_WIDTH);
            if (code == std::string(CODE_WIDTH, ' '))
                break;
            if (!whole(entry))
                report_bad("a listed entry is not whole: " + code);
            std::string name(reinterpret_cast<const char *>(entry) + LOCATION_NAME,
                             LOCATION_NAME_WIDTH);
            keys.push_back(code);
            places.push_back(order == 1 ? fold(name) + code : code);
        }
        /* in the walk's sense: a backward page holds its entries in the order's sense too */
        for (size_t j = 0; j < keys.size(); ++j) {
            size_t i = forward ? j : keys.size() - 1 - j;
            if (!last_place.empty() &&
                (forward ? places[i] <= last_place : places[i] >= last_place))
                report_bad("a walk went back at " + keys[i]);
            last_place = places[i];
            if (!seen.insert(keys[i]).second)
                report_bad("a walk showed " + keys[i] + " twice");
        }
        if (keys.empty())
            return;
        anchor = forward ? keys.back() : keys.front();
        direction = forward ? 2 : 3;
    }
    report_bad("a walk did not end");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6 && !(argc == 7 && strcmp(argv[6], "failover") == 0)) {
        fprintf(stderr, "usage: store_churn TARGET STATION SECONDS SEED LOG [failover]\n");
        return 2;
    }
    failover = argc == 7;
    const std::string station = argv[2];
    const long long end = now_ns() + atoll(argv[3]) * 1000000000ll;
    srand(static_cast<unsigned>(atoi(argv[4])));
    logfile = fopen(argv[5], "w");
    if (!logfile || store_open(argv[1]) != 0) {
        fprintf(stderr, "store_churn: %s\n", store_last_error());
        return 2;
    }
    const std::string remember_key = "CurrentLocation:" + station;
    std::string remembered;
    long seq = 0, walks = 0;
    while (now_ns() < end) {
        char number[8];
        snprintf(number, sizeof number, "%02d", rand() % CODES);
        const std::string code = fixed(std::string("K") + number, CODE_WIDTH);
        const int what = rand() % 100;
        if (what < 35) {
            /* the name differs by workstation: the same code stands elsewhere in the name order
             * depending on who added it last */
            std::string name = std::string(1, static_cast<char>('A' + rand() % 26)) + "st " +
                               code.substr(0, 3) + " " + station + "/" + std::to_string(++seq);
            std::vector<unsigned char> record(LOCATION_SIZE, ' ');
            memcpy(record.data(), code.data(), CODE_WIDTH);
            record[LOCATION_FLAGS] = 1;
            record[LOCATION_FLAGS + 1] = 0;
            memcpy(record.data() + LOCATION_NAME, fixed(name, LOCATION_NAME_WIDTH).data(),
                   LOCATION_NAME_WIDTH);
            long long start = now_ns();
            int32_t status = location_write("        ", record.data());
            fprintf(logfile, "add %s %s %d %lld %lld\n", code.substr(0, 3).c_str(),
                    fixed(name, LOCATION_NAME_WIDTH).c_str(), status, start, now_ns());
            if (status != 0 && status != 4 && !unavailable(status, start))
                report_bad("an add failed otherwise than with STORE_EXISTS: " +
                           std::string(store_last_error()));
        } else if (what < 55) {
            long long start = now_ns();
            int32_t status = store_record_delete(STORE_LOCATIONS, code.c_str());
            fprintf(logfile, "delete %s %d %lld %lld\n", code.substr(0, 3).c_str(), status, start,
                    now_ns());
            if (status != 0 && status != 3 && !unavailable(status, start))
                report_bad("a delete failed otherwise than with STORE_NOT_FOUND: " +
                           std::string(store_last_error()));
        } else if (what < 65) {
            std::vector<unsigned char> out(LOCATION_SIZE);
            long long start = now_ns();
            int32_t status = location_read(code.c_str(), out.data());
            if (status == 0 &&
                (!whole(out.data()) || memcmp(out.data(), code.data(), CODE_WIDTH) != 0))
                report_bad("a read record is not whole: " + code);
            else if (status != 0 && status != 3 && !unavailable(status, start))
                report_bad(std::string("a read failed: ") + store_last_error());
        } else if (what < 85) {
            walk(rand() % 2, rand() % 2 == 0);
            ++walks;
        } else {
            long long start = now_ns();
            int32_t status = setting_put(remember_key.c_str(), code.c_str());
            if (status == 0) {
                remembered = code;
            } else {
                if (!unavailable(status, start))
                    report_bad(std::string("remembering failed: ") + store_last_error());
                continue; /* what is stored is not known */
            }
            /* read back at once: from the primary, or from a standby that has replayed it */
            char value[100];
            start = now_ns();
            status = setting_get(remember_key.c_str(), value);
            if (!unavailable(status, start) && (status != 0 || remembered != value))
                report_bad("the remembered entry is not this workstation's own");
        }
    }
    /* after a failover: the last entry remembered is stored again, so that it is known */
    for (int tries = 0; failover && !remembered.empty() && tries < 200; ++tries) {
        if (setting_put(remember_key.c_str(), remembered.c_str()) == 0)
            break;
        if (tries == 199)
            report_bad(std::string("remembering failed for 20 s: ") + store_last_error());
        struct timespec pause = {0, 100000000};
        nanosleep(&pause, nullptr);
    }
    if (!remembered.empty())
        fprintf(logfile, "remember %s\n", remembered.substr(0, 3).c_str());
    fprintf(logfile, "walks %ld\n", walks);
    store_close();
    fclose(logfile);
    return bad ? 1 : 0;
}
