/* Time per page of the doctor list at the start, the middle and the end of two directories (10k
 * and 1M doctors), in both display orders: the store's keyset pages (doctor_list) against the
 * same ten entries fetched with LIMIT/OFFSET, which walks the index from its start.
 *
 *   store_bench --db-10k=PATH --db-1m=PATH [benchmark flags]
 *
 * Both databases are made by dirtool (scripts/bench does it). Each benchmark fetches one page over
 * and over, so it measures the cost of reaching and reading that page with the database in the
 * page cache. After the runs a Markdown table of the figures (the medians, with repetitions) is
 * printed. */
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/connection.h"
#include "platform/store/layout.h"
#include "platform/store/store.h"

namespace {

using namespace store_layout;

enum { PAGE_FIRST = 0, PAGE_LAST = 1, PAGE_AFTER = 2 };
constexpr int PAGE = 10;

const char *const POSITIONS[] = {"start", "middle", "end"};
const char *const ORDER_NAMES[] = {"code", "name"};
const char *const ORDER_COLUMNS[] = {"code", "sort_name_1, sort_name_2, code"};

std::string current_path;

bool use(const std::string &path)
{
    if (path == current_path)
        return true;
    if (store_open(path.c_str()) != 0) {
        fprintf(stderr, "store_bench: %s\n", store_last_error());
        current_path.clear();
        return false;
    }
    current_path = path;
    return true;
}

long long doctor_count()
{
    sqlite3_stmt *s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(store_connection(), "SELECT count(*) FROM doctor", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

/* The OFFSET query, prepared on the store's connection: the benchmark's own comparison. */
sqlite3_stmt *offset_query(int order)
{
    std::string sql = std::string("SELECT record FROM doctor ORDER BY ") + ORDER_COLUMNS[order] +
                      " LIMIT ?1 OFFSET ?2";
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(store_connection(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return nullptr;
    return s;
}

/* Ten entries from offset on, into page, as the store would fill it. */
int fetch_by_offset(sqlite3_stmt *s, long long offset, unsigned char *page)
{
    sqlite3_bind_int(s, 1, PAGE);
    sqlite3_bind_int64(s, 2, offset);
    int got = 0;
    while (sqlite3_step(s) == SQLITE_ROW && got < PAGE) {
        const unsigned char *r = static_cast<const unsigned char *>(sqlite3_column_blob(s, 0));
        if (r && sqlite3_column_bytes(s, 0) == static_cast<int>(DOCTOR_SIZE)) {
            unsigned char *e = page + got * DOCTOR_ENTRY_SIZE;
            memcpy(e, r, DOCTOR_ENTRY_HEAD);
            memcpy(e + DOCTOR_ENTRY_HEAD, r + DOCTOR_ENTRY_NAMES, DOCTOR_ENTRY_NAMES_SIZE);
            ++got;
        }
    }
    sqlite3_reset(s);
    memset(page + got * DOCTOR_ENTRY_SIZE, ' ', (PAGE - got) * DOCTOR_ENTRY_SIZE);
    return got;
}

/* The code of the entry at offset in the order (the anchor of the middle page). */
std::string code_at(int order, long long offset)
{
    unsigned char page[PAGE * DOCTOR_ENTRY_SIZE];
    sqlite3_stmt *s = offset_query(order);
    std::string code;
    if (s && fetch_by_offset(s, offset, page) > 0)
        code.assign(reinterpret_cast<char *>(page), CODE_WIDTH);
    sqlite3_finalize(s);
    return code;
}

void page_benchmark(benchmark::State &state, std::string path, int order, int position, bool keyset)
{
    if (!use(path)) {
        state.SkipWithError("cannot open the database");
        return;
    }
    const long long n = doctor_count();
    if (n < 2 * PAGE) {
        state.SkipWithError("the directory is too small");
        return;
    }
    const long long offset = position == 0 ? 0 : position == 1 ? n / 2 : n - PAGE;
    const std::string anchor = code_at(order, offset - 1 < 0 ? 0 : offset - 1);
    unsigned char page[PAGE * DOCTOR_ENTRY_SIZE];
    sqlite3_stmt *by_offset = keyset ? nullptr : offset_query(order);
    for (auto _ : state) {
        if (keyset) {
            int32_t direction = position == 0 ? PAGE_FIRST : position == 2 ? PAGE_LAST : PAGE_AFTER;
            doctor_list(1, 0, direction, position == 1 ? anchor.c_str() : nullptr, order, page, PAGE);
        } else {
            fetch_by_offset(by_offset, offset, page);
        }
        benchmark::DoNotOptimize(page);
        benchmark::ClobberMemory();
    }
    /* both methods must deliver the same page */
    unsigned char check[PAGE * DOCTOR_ENTRY_SIZE];
    sqlite3_stmt *s = offset_query(order);
    fetch_by_offset(s, offset, check);
    sqlite3_finalize(s);
    if (memcmp(page, check, sizeof page) != 0)
        state.SkipWithError("the keyset page differs from the OFFSET page");
    sqlite3_finalize(by_offset);
}

/* Collects the figures for the summary table while the console shows the runs. */
class TableReporter : public benchmark::ConsoleReporter {
public:
    TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    /* With repetitions the median stands for the benchmark, else its one run. */
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !micros.count(run.run_name.str())))
                micros[run.run_name.str()] = run.GetAdjustedRealTime(); /* in µs: see Unit */
        }
    }
    std::map<std::string, double> micros; /* by benchmark name */
};

std::string name_of(const char *size, int order, int position, bool keyset)
{
    return std::string("page/") + size + "/" + ORDER_NAMES[order] + "/" + POSITIONS[position] + "/" +
           (keyset ? "keyset" : "offset");
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::string databases[2];
    const char *sizes[2] = {"10k", "1M"};
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--db-10k=", 9) == 0)
            databases[0] = argv[i] + 9;
        else if (strncmp(argv[i], "--db-1m=", 8) == 0)
            databases[1] = argv[i] + 8;
        else {
            fprintf(stderr, "usage: store_bench --db-10k=PATH --db-1m=PATH [benchmark flags]\n");
            return 2;
        }
    }
    for (int d = 0; d < 2; ++d) {
        if (databases[d].empty())
            continue;
        for (int order = 0; order < 2; ++order)
            for (int position = 0; position < 3; ++position)
                for (bool keyset : {true, false})
                    benchmark::RegisterBenchmark(name_of(sizes[d], order, position, keyset).c_str(),
                                                 page_benchmark, databases[d], order, position, keyset)
                        ->Unit(benchmark::kMicrosecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    store_close();

    printf("\n| order | position | keyset 10k (µs) | keyset 1M (µs) | 1M / 10k | OFFSET 10k (µs) | OFFSET 1M (µs) |\n");
    printf("|---|---|---|---|---|---|---|\n");
    for (int order = 0; order < 2; ++order)
        for (int position = 0; position < 3; ++position) {
            double k10 = reporter.micros[name_of("10k", order, position, true)];
            double k1m = reporter.micros[name_of("1M", order, position, true)];
            double o10 = reporter.micros[name_of("10k", order, position, false)];
            double o1m = reporter.micros[name_of("1M", order, position, false)];
            printf("| %s | %s | %.1f | %.1f | %.2f | %.1f | %.1f |\n", ORDER_NAMES[order],
                   POSITIONS[position], k10, k1m, k10 > 0 ? k1m / k10 : 0.0, o10, o1m);
        }
    return 0;
}
