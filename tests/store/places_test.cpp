/* The memory that the store keeps between calls: the remembered places of a name-order walk
 * (places.h). Their rules on their own (a place claimed twice, forgotten, replaced; places the
 * packed form cannot hold; the oldest forgotten at the bounds; a long sequence of calls against a
 * model), the memory checked whole (store_places_check) as they go, and the heap in use after a
 * long walk of the name order (at most PLACES_BYTES a directory) and after the first page that
 * starts a new walk (returned to the heap, not only cleared), on the memory store, whose records
 * are in memory already so that the heap shows the places alone. */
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

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/store/places.h"
#include "walk.h"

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

const unsigned char *key_of(const std::string &code)
{
    return reinterpret_cast<const unsigned char *>(code.data());
}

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
    const Place north = place_of({fixed("NORTH", 30), a}),
                south = place_of({fixed("SOUTH", 30), a});
    EXPECT_TRUE(store_places_claim(STORE_LOCATIONS, key_of(a), north));
    EXPECT_TRUE(store_places_claim(STORE_LOCATIONS, key_of(a), north)) << "the same place again";
    EXPECT_FALSE(store_places_claim(STORE_LOCATIONS, key_of(a), south)) << "renamed meanwhile";
    EXPECT_TRUE(places_sound(STORE_LOCATIONS));
    EXPECT_EQ(found(a), "0:" + fixed("NORTH", 30) + "|0:" + a);
    EXPECT_EQ(found(b), "(none)");
    store_places_forget(STORE_LOCATIONS, key_of(a)); /* this workstation wrote it */
    EXPECT_TRUE(places_sound(STORE_LOCATIONS));
    EXPECT_EQ(found(a), "(none)");
    EXPECT_TRUE(store_places_claim(STORE_LOCATIONS, key_of(a), south));
    store_places_remember(STORE_LOCATIONS, key_of(a), north); /* a read places it anew */
    EXPECT_TRUE(places_sound(STORE_LOCATIONS));
    EXPECT_EQ(found(a), "0:" + fixed("NORTH", 30) + "|0:" + a);
    EXPECT_EQ(store_places_count(STORE_LOCATIONS), 1u);
    /* another backend's column types, and a place of any length, come back as they went in */
    const Place odd = place_of({std::string(300, 'x'), std::string("\0\1", 2), a}, 3);
    store_places_remember(STORE_LOCATIONS, key_of(b), odd);
    EXPECT_TRUE(places_sound(STORE_LOCATIONS));
    EXPECT_EQ(found(b), "3:" + std::string(300, 'x') + "|3:" + std::string("\0\1", 2) + "|3:" + a);
    EXPECT_FALSE(
        store_places_claim(STORE_LOCATIONS, key_of(b), place_of({std::string(300, 'x'), a}, 3)));
    /* one that the packed form cannot hold is not remembered */
    store_places_remember(STORE_LOCATIONS, key_of(b), place_of({a}, 300));
    EXPECT_TRUE(places_sound(STORE_LOCATIONS));
    EXPECT_EQ(found(b), "(none)");
    store_places_reset(STORE_LOCATIONS);
    EXPECT_TRUE(places_sound(STORE_LOCATIONS));
    EXPECT_EQ(found(a), "(none)");
    EXPECT_EQ(store_places_heap(STORE_LOCATIONS), 0u) << "reset returns the memory";
    EXPECT_TRUE(store_places_claim(STORE_AREAS, key_of(a), north)) << "areas keep no places";
    EXPECT_EQ(store_places_heap(STORE_AREAS), 0u);
    EXPECT_TRUE(places_sound(STORE_AREAS));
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
        int quarters = 0; /* times the oldest were forgotten */
        for (int i = 0; i < n; ++i) {
            const std::string k = code(i);
            const size_t before = store_places_count(c.kind);
            ASSERT_TRUE(store_places_claim(c.kind, key_of(k), place(i))) << i;
            const bool made_room = store_places_count(c.kind) != before + 1;
            quarters += made_room;
            if (i % 1000 == 7) /* this workstation's writes, now and then */
                store_places_forget(c.kind, key_of(code(i - 3)));
            /* checked whole (which reads every place) where the memory made room, and after
             * every tenth of the forgets */
            if (made_room || i % 10000 == 7) {
                ASSERT_TRUE(places_sound(c.kind)) << i;
            }
            ASSERT_LE(store_places_heap(c.kind), PLACES_BYTES) << i;
            ASSERT_LE(store_places_count(c.kind), PLACES_KEPT) << i;
        }
        EXPECT_GT(quarters, 4) << "the walk went past the bounds again and again";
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

/* Whether two places are the same, column for column. */
bool same_place(const Place &a, const Place &b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.value[i].tag != b.value[i].tag || a.value[i].bytes != b.value[i].bytes)
            return false;
    return true;
}

/* Calls in a random order (a fixed seed) on keys of a small set, the memory checked whole after
 * each, against a model of what it must hold: what was remembered or claimed last for each key,
 * less what was forgotten or reset, less the oldest places where the memory made room (then only
 * the oldest: every place that the model holds must be found as it went in, and only a call that
 * adds a place may make room). */
TEST_F(Places, ASequenceOfCallsAgainstAModel)
{
    const struct {
        const char *name;
        StoreKind kind;
        int keys;           /* distinct codes the calls use */
        size_t least, most; /* bytes of a name column */
        int calls;
        bool past_the_bounds; /* whether the memory must make room on the way */
    } cases[] = {
        {"locations: within the bounds", STORE_LOCATIONS, 300, 1, 40, 20000, false},
        {"doctors: places of up to 120 KiB, past PLACES_BYTES", STORE_DOCTORS, 160, 20000, 60000,
         3000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store_places_reset(c.kind);
        std::mt19937 rng(23);
        auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        const int columns = c.kind == STORE_DOCTORS ? 2 : 1; /* the name columns */
        auto code = [](size_t i) { return fixed("R" + std::to_string(i), 8); };
        auto a_place = [&](const std::string &key) {
            std::vector<std::string> values;
            for (int i = 0; i < columns; ++i) /* few names, so that claims meet again */
                values.push_back(std::string(c.least + below(4) * (c.most - c.least) / 3,
                                             static_cast<char>('a' + below(3))));
            values.push_back(key);
            return place_of(values, below(8) == 0 ? 7 : 0);
        };
        struct Held {
            Place place;
            unsigned long age; /* when it went in */
        };
        std::map<std::string, Held> model;
        unsigned long clock = 0, made_room = 0;
        for (int call = 0; call < c.calls; ++call) {
            const std::string key = code(below(static_cast<size_t>(c.keys)));
            const size_t what = below(100);
            std::string done;
            bool adds = false;
            if (what < 40) {
                const Place p = a_place(key);
                auto held = model.find(key);
                const bool expected = held == model.end() || same_place(held->second.place, p);
                done = "claim";
                EXPECT_EQ(store_places_claim(c.kind, key_of(key), p), expected) << call;
                if (held == model.end()) {
                    model[key] = {p, ++clock};
                    adds = true;
                }
            } else if (what < 62) {
                const Place p = a_place(key);
                done = "remember";
                store_places_remember(c.kind, key_of(key), p);
                model[key] = {p, ++clock};
                adds = true;
            } else if (what < 66) { /* one that the packed form cannot hold: the old one goes */
                done = "remember (unholdable)";
                store_places_remember(c.kind, key_of(key), place_of({key}, 256));
                model.erase(key);
            } else if (what < 82) {
                done = "forget";
                store_places_forget(c.kind, key_of(key));
                model.erase(key);
            } else if (what < 99) {
                done = "find";
            } else {
                done = "reset";
                store_places_reset(c.kind);
                model.clear();
                EXPECT_EQ(store_places_heap(c.kind), 0u);
            }
            ASSERT_TRUE(places_sound(c.kind)) << "after call " << call << ", " << done;
            /* where the memory made room, the model lets the oldest go */
            const size_t count = store_places_count(c.kind);
            ASSERT_LE(count, model.size()) << "after call " << call << ", " << done;
            if (count < model.size()) {
                ASSERT_TRUE(adds) << "call " << call << " (" << done << ") forgot other places";
                ++made_room;
            }
            while (model.size() > count) {
                auto oldest = model.begin();
                for (auto i = model.begin(); i != model.end(); ++i)
                    if (i->second.age < oldest->second.age)
                        oldest = i;
                ASSERT_NE(oldest->first, key) << "call " << call << " forgot its own place";
                model.erase(oldest);
            }
            /* the key of the call, and now and then every key, found as the model holds it */
            for (int k = 0; k < c.keys; ++k) {
                const std::string other = code(static_cast<size_t>(k));
                if (other != key && call % 50 != 0)
                    continue;
                Place out;
                auto held = model.find(other);
                const bool found = store_places_find(c.kind, key_of(other), &out);
                ASSERT_EQ(found, held != model.end())
                    << "call " << call << ", " << done << ", " << other;
                if (found) {
                    ASSERT_TRUE(same_place(out, held->second.place))
                        << "call " << call << ", " << other;
                }
            }
        }
        if (c.past_the_bounds)
            EXPECT_GT(made_room, 10u) << "the calls went past the bounds again and again";
        else
            EXPECT_EQ(made_room, 0u);
        store_places_reset(c.kind);
    }
}

/* A walk of the whole name order, page by page, on the memory store. */
class PlacesOfAWalk : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(store_open_memory(nullptr, nullptr), 0) << store_last_error();
    }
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
        ASSERT_EQ(store_records_add(kind, all.data(), static_cast<size_t>(n)), 0)
            << store_last_error();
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
            EXPECT_EQ(list(kind, direction, anchor.c_str(), 1, page.data(), 10), 0)
                << store_last_error();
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
    EXPECT_TRUE(places_sound(kind)) << "after the walk";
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
    EXPECT_TRUE(places_sound(kind)) << "after Home";
    ASSERT_EQ(list(kind, 1, nullptr, 1, page.data(), 10), 0); /* End: a new walk too */
    EXPECT_LE(store_places_heap(kind), 8u * 1024);
    EXPECT_TRUE(places_sound(kind)) << "after End";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlacesOfAWalk, ::testing::Values(STORE_DOCTORS, STORE_LOCATIONS),
                         [](const ::testing::TestParamInfo<StoreKind> &info) {
                             return std::string(info.param == STORE_DOCTORS ? "doctors"
                                                                            : "locations");
                         });

} // namespace
} // namespace store_test
