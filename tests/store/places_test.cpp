/* The memory that the store keeps between calls: the remembered places of a name-order walk
 * (layer.h). Their rules on their own (a place claimed twice, forgotten, replaced; places the
 * packed form cannot hold; the oldest forgotten at the bounds), and the heap in use after a long
 * walk of the name order (at most PLACES_BYTES a directory) and after the first page that starts
 * a new walk (returned to the heap, not only cleared), on the memory store, whose records are in
 * memory already so that the heap shows the places alone. */
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_FROM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_FROM_ASAN 1
#endif
#endif
#ifdef HEAP_FROM_ASAN
#include <stddef.h>
/* the sanitizer's runtime keeps the heap itself (sanitizer/allocator_interface.h, which GCC
 * does not install) */
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

#include <string>
#include <vector>

#include "platform/store/layer.h"
#include "support.h"

namespace store_test {
namespace {

/* Bytes of heap in use by this process now. */
long long heap_in_use()
{
#ifdef HEAP_FROM_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

Place place_of(std::vector<std::string> columns, int tag = 0)
{
    Place p;
    p.count = static_cast<int>(columns.size());
    for (int i = 0; i < p.count; ++i) {
        p.value[i].tag = tag;
        p.value[i].bytes = columns[static_cast<size_t>(i)];
    }
    return p;
}

const unsigned char *key_of(const std::string &code) { return reinterpret_cast<const unsigned char *>(code.data()); }

class Places : public ::testing::Test {
protected:
    void SetUp() override { store_places_reset(STORE_LOCATIONS); }
    void TearDown() override { store_places_reset(STORE_LOCATIONS); }
    std::string found(const std::string &code)
    {
        Place out;
        if (!store_places_find(STORE_LOCATIONS, key_of(code), &out))
            return "(none)";
        std::string text;
        for (int i = 0; i < out.count; ++i)
            text += (i ? "|" : "") + std::to_string(out.value[i].tag) + ":" + out.value[i].bytes;
        return text;
    }
};

TEST_F(Places, AKeyIsHandedOutAtOnePlaceAWalk)
{
    const std::string a = fixed("A1", 8), b = fixed("B2", 8);
    const Place north = place_of({fixed("NORTH", 30), a}), south = place_of({fixed("SOUTH", 30), a});
    EXPECT_TRUE(store_places_claim(STORE_LOCATIONS, key_of(a), north));
    EXPECT_TRUE(store_places_claim(STORE_LOCATIONS, key_of(a), north)) << "the same place again";
    EXPECT_FALSE(store_places_claim(STORE_LOCATIONS, key_of(a), south)) << "renamed meanwhile";
    EXPECT_EQ(found(a), "0:" + fixed("NORTH", 30) + "|0:" + a);
    EXPECT_EQ(found(b), "(none)");
    store_places_forget(STORE_LOCATIONS, key_of(a)); /* this workstation wrote it */
    EXPECT_EQ(found(a), "(none)");
    EXPECT_TRUE(store_places_claim(STORE_LOCATIONS, key_of(a), south));
    store_places_remember(STORE_LOCATIONS, key_of(a), north); /* a read places it anew */
    EXPECT_EQ(found(a), "0:" + fixed("NORTH", 30) + "|0:" + a);
    EXPECT_EQ(store_places_count(STORE_LOCATIONS), 1u);
    /* another backend's column types, and a place of any length, come back as they went in */
    const Place odd = place_of({std::string(300, 'x'), std::string("\0\1", 2), a}, 3);
    store_places_remember(STORE_LOCATIONS, key_of(b), odd);
    EXPECT_EQ(found(b), "3:" + std::string(300, 'x') + "|3:" + std::string("\0\1", 2) + "|3:" + a);
    EXPECT_FALSE(store_places_claim(STORE_LOCATIONS, key_of(b), place_of({std::string(300, 'x'), a}, 3)));
    /* one that the packed form cannot hold is not remembered */
    store_places_remember(STORE_LOCATIONS, key_of(b), place_of({a}, 300));
    EXPECT_EQ(found(b), "(none)");
    store_places_reset(STORE_LOCATIONS);
    EXPECT_EQ(found(a), "(none)");
    EXPECT_EQ(store_places_heap(STORE_LOCATIONS), 0u) << "reset returns the memory";
    EXPECT_TRUE(store_places_claim(STORE_AREAS, key_of(a), north)) << "areas keep no places";
    EXPECT_EQ(store_places_heap(STORE_AREAS), 0u);
}

/* Far more places than the bounds: the newest are kept, the oldest forgotten, the heap bounded,
 * and every key still found at its own place. */
TEST_F(Places, TheOldestAreForgottenAtTheBounds)
{
    const struct {
        const char *name;
        StoreKind kind;
        int columns; /* the sort columns of a place */
    } cases[] = {{"locations: PLACES_KEPT first", STORE_LOCATIONS, 1},
                 {"doctors: PLACES_BYTES first", STORE_DOCTORS, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store_places_reset(c.kind);
        const int n = 200000;
        auto code = [](int i) { return fixed("K" + std::to_string(i), 8); };
        auto place = [&](int i) {
            std::vector<std::string> columns(static_cast<size_t>(c.columns),
                                             fixed("NAME " + std::to_string(i), 30));
            columns.push_back(code(i));
            return place_of(columns);
        };
        for (int i = 0; i < n; ++i) {
            const std::string k = code(i);
            ASSERT_TRUE(store_places_claim(c.kind, key_of(k), place(i))) << i;
            if (i % 1000 == 7) /* this workstation's writes, now and then */
                store_places_forget(c.kind, key_of(code(i - 3)));
            ASSERT_LE(store_places_heap(c.kind), PLACES_BYTES) << i;
            ASSERT_LE(store_places_count(c.kind), PLACES_KEPT) << i;
        }
        EXPECT_GT(store_places_count(c.kind), PLACES_KEPT / 2);
        Place out;
        const std::string newest = code(n - 1), oldest = code(0);
        ASSERT_TRUE(store_places_find(c.kind, key_of(newest), &out));
        EXPECT_EQ(out.value[0].bytes, place(n - 1).value[0].bytes);
        EXPECT_FALSE(store_places_find(c.kind, key_of(oldest), &out));
        size_t kept = 0;
        for (int i = 0; i < n; ++i) {
            const std::string k = code(i);
            if (store_places_find(c.kind, key_of(k), &out)) {
                ++kept;
                EXPECT_EQ(out.value[c.columns].bytes, k);
            }
        }
        EXPECT_EQ(kept, store_places_count(c.kind));
        store_places_reset(c.kind);
    }
}

/* A walk of the whole name order, page by page, on the memory store. */
class PlacesOfAWalk : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { ASSERT_EQ(store_open_memory(nullptr, nullptr), 0) << store_last_error(); }
    void TearDown() override { store_close(); }

    /* Adds n records of distinct names. */
    void fill(int n)
    {
        const StoreKind kind = GetParam();
        StoreTransaction transaction;
        ASSERT_EQ(transaction.begin(), 0);
        Bytes all;
        for (int i = 0; i < n; ++i) {
            const std::string code = "W" + std::to_string(1000000 + i);
            const std::string name = "Name " + std::to_string(5000000 - i);
            Bytes r = kind == STORE_DOCTORS ? doctor(code, name, "Ann") : location(code, name);
            all.insert(all.end(), r.begin(), r.end());
        }
        ASSERT_EQ(store_records_add(kind, all.data(), static_cast<size_t>(n)), 0) << store_last_error();
        ASSERT_EQ(transaction.commit(), 0);
    }

    /* Pages from the first page to the end; the entries seen. */
    size_t walk()
    {
        const StoreKind kind = GetParam();
        const size_t entry = store_entry_size(kind), width = store_key_width(kind);
        Bytes page(10 * entry);
        size_t seen = 0;
        std::string anchor;
        for (int32_t direction = 0;; direction = 2) {
            EXPECT_EQ(list(kind, direction, anchor.c_str(), 1, page.data(), 10), 0) << store_last_error();
            std::vector<std::string> keys = page_keys(kind, page, 10);
            seen += keys.size();
            if (keys.size() < 10)
                return seen;
            anchor = std::string(reinterpret_cast<const char *>(page.data()) + 9 * entry, width);
        }
    }
};

TEST_P(PlacesOfAWalk, ALongWalkKeepsAtMostTheBoundAndAFirstPageReturnsIt)
{
    const StoreKind kind = GetParam();
    const int n = 70000;
    fill(n);
    Bytes page(10 * store_entry_size(kind));
    ASSERT_EQ(list(kind, 0, nullptr, 1, page.data(), 10), 0);
    const long long start = heap_in_use();
    EXPECT_EQ(walk(), static_cast<size_t>(n));
    const long long after_walk = heap_in_use();
    RecordProperty("heap_after_walk", std::to_string(after_walk - start));
    EXPECT_LE(after_walk - start, static_cast<long long>(PLACES_BYTES) + 64 * 1024)
        << "the places of a walk of " << n;
    EXPECT_GT(after_walk - start, 1 << 20) << "the walk remembered its places";
    EXPECT_LE(store_places_heap(kind), PLACES_BYTES) << "the layer's own count";

    ASSERT_EQ(list(kind, 0, nullptr, 1, page.data(), 10), 0); /* Home: a new walk */
    const long long after_first_page = heap_in_use();
    RecordProperty("heap_after_first_page", std::to_string(after_first_page - start));
    EXPECT_LE(after_first_page - start, 8 * 1024) << "the old walk's places are returned";
    EXPECT_LE(store_places_heap(kind), 8u * 1024);
    ASSERT_EQ(list(kind, 1, nullptr, 1, page.data(), 10), 0); /* End: a new walk too */
    EXPECT_LE(store_places_heap(kind), 8u * 1024);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlacesOfAWalk, ::testing::Values(STORE_DOCTORS, STORE_LOCATIONS),
                         [](const ::testing::TestParamInfo<StoreKind> &info) {
                             return std::string(info.param == STORE_DOCTORS ? "doctors" : "locations");
                         });

} // namespace
} // namespace store_test
