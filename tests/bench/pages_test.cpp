/* The store benchmark's pages and its check, on SQLite and on PostgreSQL (the test server, when
 * there is one): on a generated directory the store's keyset pages and PgDn walks deliver
 * exactly OFFSET's entries at every place and in both orders, and the check names a difference
 * of any kind (a changed byte, a missing, an extra or a moved entry, a page that starts one
 * entry off). */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "backends.h"
#include "bench/pages.h"
#include "platform/store/layout.h"
#include "platform/store/store.h"
#include "tools/generate/generate.h"

namespace {

using namespace store_layout;

// The walk cases lean on this size: a tail at 1250 leaves 1249 entries, enough for the 1000 of 50
// PgDn, while a tail at 1800 leaves 699, too few. BenchPlaces spells 2500 out on its own.
constexpr long DOCTORS = 2500;

using store_test::Backend;

class BenchPages : public store_test::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        ASSERT_EQ(generate_directory(STORE_DOCTORS, DOCTORS, 3, &error), 0) << error;
        offsets_ = GetParam() == Backend::postgresql
                       ? bench_postgresql_offsets(store_.target(), &error)
                       : bench_sqlite_offsets(store_.target(), &error);
        ASSERT_TRUE(offsets_) << error;
    }

    // A failed fetch is recorded but does not stop the test, since a fatal assertion cannot return
    // a value. Near the end of the directory fewer than limit entries come back.
    Entries by_offset(int order, long long offset, int limit)
    {
        Entries e;
        EXPECT_TRUE(offsets_->fetch(order, offset, limit, &e)) << offsets_->error();
        return e;
    }

    std::unique_ptr<OffsetSource> offsets_;
};

TEST_P(BenchPages, OffsetSourceCountsTheDirectory) { EXPECT_EQ(offsets_->count(), DOCTORS); }

TEST_P(BenchPages, KeysetPagesAreOffsetsAtEveryPlaceInBothOrders)
{
    for (int order = 0; order < 2; ++order)
        for (BenchPlace place : {PLACE_START, PLACE_MIDDLE, PLACE_END}) {
            SCOPED_TRACE("order " + std::to_string(order) + ", place " + std::to_string(place));
            const long long offset = bench_place_offset(place, DOCTORS);
            const std::string anchor =
                place == PLACE_MIDDLE ? bench_code_at(offsets_.get(), order, offset - 1) : "";
            Entries page;
            ASSERT_EQ(bench_keyset_page(place, order, anchor, &page), 0);
            const Entries want = by_offset(order, offset, BENCH_PAGE);
            ASSERT_EQ(want.size(), BENCH_PAGE * DOCTOR_ENTRY_SIZE);
            EXPECT_EQ(bench_difference(page, want), "");
        }
}

TEST(BenchPlaces, AreTheStartTheMiddleAndTheLastTen)
{
    struct Case {
        BenchPlace place;
        long long n, offset;
    } cases[] = {
        {PLACE_START, 2500, 0},         {PLACE_MIDDLE, 2500, 1250},
        {PLACE_END, 2500, 2490},        {PLACE_MIDDLE, 10000001, 5000000},
        {PLACE_END, 10000000, 9999990}, {PLACE_END, 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bench_place_offset(c.place, c.n), c.offset)
            << "place " << c.place << " of " << c.n;
}

/* 50 PgDn from the middle bring the 1000 entries after the tail; near the end of the
 * directory they bring what is left and stop. */
TEST_P(BenchPages, PgDnWalksDeliverTheEntriesAfterTheTail)
{
    struct Case {
        long long tail; /* offset of the list's tail */
        int pgdns;
    } cases[] = {{DOCTORS / 2, 50}, {0, 1}, {DOCTORS - 700, 50}, {DOCTORS - 1, 3}};
    for (int order = 0; order < 2; ++order)
        for (const Case &c : cases) {
            SCOPED_TRACE("order " + std::to_string(order) + ", tail " + std::to_string(c.tail) +
                         ", " + std::to_string(c.pgdns) + " PgDn");
            Entries walked;
            ASSERT_EQ(bench_keyset_pgdns(order, bench_code_at(offsets_.get(), order, c.tail),
                                         c.pgdns, &walked),
                      0);
            const Entries want =
                by_offset(order, c.tail + 1, c.pgdns * BENCH_PGDN_CALLS * BENCH_PAGE);
            EXPECT_EQ(bench_difference(walked, want), "");
            EXPECT_EQ(
                walked.size() / DOCTOR_ENTRY_SIZE,
                std::min<long long>(DOCTORS - c.tail - 1, c.pgdns * BENCH_PGDN_CALLS * BENCH_PAGE));
        }
}

/* The check is what makes the figures trustworthy: it must see every kind of wrong page. */
TEST_P(BenchPages, CheckNamesEveryKindOfDifference)
{
    const Entries right = by_offset(1, 1000, BENCH_PAGE);
    const Entries next = by_offset(1, 1001, BENCH_PAGE);
    auto changed = [&](size_t at) {
        Entries e = right;
        e[at] ^= 0x20;
        return e;
    };
    Entries swapped = right;
    std::swap_ranges(swapped.begin() + 4 * DOCTOR_ENTRY_SIZE,
                     swapped.begin() + 5 * DOCTOR_ENTRY_SIZE,
                     swapped.begin() + 5 * DOCTOR_ENTRY_SIZE);
    Entries short_page(right.begin(), right.end() - DOCTOR_ENTRY_SIZE);
    Entries long_page = right;
    long_page.insert(long_page.end(), next.end() - DOCTOR_ENTRY_SIZE, next.end());
    auto code = [&](const Entries &e, size_t slot) {
        return std::string(reinterpret_cast<const char *>(e.data()) + slot * DOCTOR_ENTRY_SIZE,
                           CODE_WIDTH);
    };
    struct Case {
        const char *what;
        Entries keyset;
        std::string difference;
    } cases[] = {
        {"the same entries", right, ""},
        {"a byte of a name in slot 3", changed(3 * DOCTOR_ENTRY_SIZE + 40),
         "slot 3: keyset " + code(right, 3) + ", OFFSET " + code(right, 3)},
        {"the flags of the last slot", changed(9 * DOCTOR_ENTRY_SIZE + CODE_WIDTH),
         "slot 9: keyset " + code(right, 9) + ", OFFSET " + code(right, 9)},
        {"two entries swapped", swapped,
         "slot 4: keyset " + code(right, 5) + ", OFFSET " + code(right, 4)},
        {"a page one entry off", next,
         "slot 0: keyset " + code(next, 0) + ", OFFSET " + code(right, 0)},
        {"the last entry missing", short_page, "keyset 9 entries, OFFSET 10"},
        {"an entry too many", long_page, "keyset 11 entries, OFFSET 10"},
        {"nothing", Entries(), "keyset 0 entries, OFFSET 10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bench_difference(c.keyset, right), c.difference) << c.what;
}

TEST(BenchOffsets, OnAMissingDatabaseSayWhyAndMakeNothing)
{
    store_test::TempDir dir;
    std::string error;
    EXPECT_FALSE(bench_sqlite_offsets(dir.file("missing.db"), &error));
    EXPECT_NE(error.find("unable to open"), std::string::npos) << error;
    // SQLite's plain open creates a missing file, so a failed call alone would not prove that
    // nothing was left behind.
    EXPECT_EQ(access(dir.file("missing.db").c_str(), F_OK), -1) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(Backends, BenchPages,
                         ::testing::Values(Backend::sqlite, Backend::postgresql),
                         store_test::backend_test_name);

} // namespace
