/* The store benchmark: the cost of the doctor list's pages at the start, the middle and the end
 * of directories of several sizes, in both display orders, on each backend given, and the cost
 * of 50 PgDn from the middle (pages.h says what each is). For comparison the same ten entries
 * fetched with ORDER BY ... LIMIT 10 OFFSET k, which walks the order from its start.
 *
 *   store_bench [--sqlite=SIZE:PATH] ... [--postgresql=SIZE:CONNECTION] ... [benchmark flags]
 *
 * SIZE labels the directory in the figures' names (1k, 1M, 10M); PATH is a SQLite store and
 * CONNECTION a libpq connection string of a PostgreSQL store; both are made by dirtool
 * (scripts/bench does it). Each benchmark asks for the same pages over and over, so it
 * measures the cost of reaching and reading them with the data in memory. Names:
 *   page/BACKEND/SIZE/ORDER/PLACE/keyset   one doctor_list call
 *   page/BACKEND/SIZE/ORDER/PLACE/offset   the same ten entries by LIMIT/OFFSET
 *   pgdn50/BACKEND/SIZE/ORDER              50 PgDn in a row from the middle (100 list calls)
 * (50 PgDn only where the directory has 2,002 doctors or more, so that they do not reach its end.)
 * Every benchmark checks what it delivered against the OFFSET query's entries and fails (the
 * run ends with status 1) when they differ. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "platform/store/store.h"

namespace {

constexpr int PGDNS = 50;
constexpr long long PAGE_LEAST = 2 * BENCH_PAGE; /* doctors for a start, middle and end page */
constexpr long long PGDN_LEAST =
    2 * (PGDNS * BENCH_PGDN_CALLS * BENCH_PAGE + 1); /* from the middle */

const char *const PLACES[] = {"start", "middle", "end"};
const char *const ORDERS[] = {"code", "name"};

/* A directory to measure, and what the benchmarks learn of it once. */
struct Directory {
    std::string backend; /* "sqlite" or "postgresql" */
    std::string size;    /* "1k", "1M", "10M" */
    std::string target;  /* what store_open takes */
    std::unique_ptr<OffsetSource> offsets;
    long long count = -1;                    /* doctors */
    std::map<std::string, Entries> expected; /* OFFSET's entries, by what they are for */
};

std::vector<std::unique_ptr<Directory>> directories;
Directory *open_directory = nullptr;
bool any_difference = false;

/* Makes d the store's open directory. */
bool use(benchmark::State &state, Directory *d)
{
    if (open_directory != d) {
        if (store_open(d->target.c_str()) != 0) {
            state.SkipWithError(
                ("cannot open the " + d->backend + " store " + d->size + ": " + store_last_error())
                    .c_str());
            open_directory = nullptr;
            return false;
        }
        open_directory = d;
    }
    return true;
}

/* OFFSET's entries for a purpose, fetched once. */
const Entries *expected(benchmark::State &state, Directory *d, const std::string &purpose,
                        int order, long long offset, int limit)
{
    auto found = d->expected.find(purpose);
    if (found != d->expected.end())
        return &found->second;
    Entries entries;
    if (!d->offsets->fetch(order, offset, limit, &entries)) {
        state.SkipWithError(d->offsets->error().c_str());
        return nullptr;
    }
    return &(d->expected[purpose] = entries);
}

std::string place_key(int order, int place)
{
    return std::string(ORDERS[order]) + "/" + PLACES[place];
}

void check(benchmark::State &state, const Entries &got, const Entries *want)
{
    if (!want)
        return;
    const std::string difference = bench_difference(got, *want);
    if (!difference.empty()) {
        any_difference = true;
        state.SkipWithError(("the entries differ from OFFSET's: " + difference).c_str());
    }
}

void keyset_page(benchmark::State &state, Directory *d, int order, int place)
{
    if (!use(state, d))
        return;
    const long long offset = bench_place_offset(static_cast<BenchPlace>(place), d->count);
    const std::string anchor =
        place == PLACE_MIDDLE ? bench_code_at(d->offsets.get(), order, offset - 1) : "";
    Entries page;
    for (auto _ : state) {
        bench_keyset_page(static_cast<BenchPlace>(place), order, anchor, &page);
        benchmark::DoNotOptimize(page.data());
        benchmark::ClobberMemory();
    }
    check(state, page, expected(state, d, place_key(order, place), order, offset, BENCH_PAGE));
}

void offset_page(benchmark::State &state, Directory *d, int order, int place)
{
    if (!use(state, d))
        return;
    const long long offset = bench_place_offset(static_cast<BenchPlace>(place), d->count);
    Entries page;
    for (auto _ : state) {
        if (!d->offsets->fetch(order, offset, BENCH_PAGE, &page)) {
            state.SkipWithError(d->offsets->error().c_str());
            return;
        }
        benchmark::DoNotOptimize(page.data());
        benchmark::ClobberMemory();
    }
    d->expected[place_key(order, place)] = page;
}

void pgdn50(benchmark::State &state, Directory *d, int order)
{
    if (!use(state, d))
        return;
    const long long middle = bench_place_offset(PLACE_MIDDLE, d->count);
    const std::string tail = bench_code_at(d->offsets.get(), order, middle);
    Entries walked;
    for (auto _ : state) {
        bench_keyset_pgdns(order, tail, PGDNS, &walked);
        benchmark::DoNotOptimize(walked.data());
        benchmark::ClobberMemory();
    }
    const int entries = PGDNS * BENCH_PGDN_CALLS * BENCH_PAGE;
    check(state, walked,
          expected(state, d, std::string(ORDERS[order]) + "/pgdn", order, middle + 1, entries));
}

void register_directory(Directory *d)
{
    const std::string prefix = d->backend + "/" + d->size + "/";
    for (int order = 0; order < 2; ++order)
        for (int place = 0; place < 3; ++place) {
            /* OFFSET first: the keyset page is then checked against the entries it measured */
            const std::string name = "page/" + prefix + place_key(order, place);
            benchmark::RegisterBenchmark((name + "/offset").c_str(), offset_page, d, order, place)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/keyset").c_str(), keyset_page, d, order, place)
                ->Unit(benchmark::kMicrosecond);
        }
    if (d->count < PGDN_LEAST)
        return; /* the walk would reach the end */
    for (int order = 0; order < 2; ++order)
        benchmark::RegisterBenchmark(("pgdn50/" + prefix + ORDERS[order]).c_str(), pgdn50, d, order)
            ->Unit(benchmark::kMicrosecond);
}

int usage()
{
    fprintf(stderr,
            "usage: store_bench [--sqlite=SIZE:PATH] ... [--postgresql=SIZE:CONNECTION] ... "
            "[benchmark flags]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::string postgresql_version;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *colon = strchr(arg, ':');
        const bool sqlite = strncmp(arg, "--sqlite=", 9) == 0;
        const bool postgresql = strncmp(arg, "--postgresql=", 13) == 0;
        if ((!sqlite && !postgresql) || !colon)
            return usage();
        auto d = std::make_unique<Directory>();
        d->backend = sqlite ? "sqlite" : "postgresql";
        d->size.assign(arg + (sqlite ? 9 : 13), colon);
        d->target = colon + 1;
        std::string error;
        d->offsets = sqlite ? bench_sqlite_offsets(d->target, &error)
                            : bench_postgresql_offsets(d->target, &error);
        if (!d->offsets) {
            fprintf(stderr, "store_bench: %s store %s: %s\n", d->backend.c_str(), d->size.c_str(),
                    error.c_str());
            return 1;
        }
        if ((d->count = d->offsets->count()) < PAGE_LEAST) {
            fprintf(stderr, "store_bench: %s store %s: %s\n", d->backend.c_str(), d->size.c_str(),
                    d->count < 0 ? d->offsets->error().c_str() : "fewer than 20 doctors");
            return 1;
        }
        if (postgresql && postgresql_version.empty())
            postgresql_version = bench_postgresql_version(d->target);
        directories.push_back(std::move(d));
    }
    if (directories.empty())
        return usage();
    benchmark::AddCustomContext("sqlite_version", sqlite3_libversion());
    if (!postgresql_version.empty())
        benchmark::AddCustomContext("postgresql_version", postgresql_version);
    for (auto &d : directories)
        register_directory(d.get());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store_close();
    if (any_difference)
        fprintf(stderr, "store_bench: some pages differ from OFFSET's entries (see above)\n");
    return any_difference ? 1 : 0;
}
