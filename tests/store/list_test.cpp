/* The page contract of area_list, doctor_list and location_list, checked against a model of the
 * directory: walks through whole directories in both directions and both orders, pages around
 * entries added, deleted and re-keyed between calls, anchors that the store never held, and the
 * argument errors that leave the page untouched. */
#include <memory>
#include <tuple>

#include "backends.h"
#include "walk.h"

namespace store_test {
namespace {

/* A store of a backend for each test of an order; the test is skipped where the backend is
 * missing. */
class OrderOnBackend : public OnBackend<::testing::TestWithParam<std::tuple<OrderCase, Backend>>> {
protected:
    Backend backend() const override { return std::get<1>(GetParam()); }
    OrderCase order() const { return std::get<0>(GetParam()); }
};

std::string
order_on_backend_name(const ::testing::TestParamInfo<std::tuple<OrderCase, Backend>> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + backend_name(std::get<1>(info.param));
}

const Backend WALK_BACKENDS[] = {Backend::sqlite, Backend::memory, Backend::postgresql,
                                 Backend::pgbouncer, Backend::sqlite_in_memory};

class ListWalk : public OrderOnBackend {};

TEST_P(ListWalk, EveryEntryOnceInOrderBothWays)
{
    const OrderCase c = order();
    Model model(c);
    for (int i = 0; i < 333; ++i) {
        Bytes r = make(c.kind, i);
        add(c.kind, r);
        model.add(r);
    }
    const std::vector<std::string> expected = model.keys();
    ASSERT_EQ(expected.size(), 333u);
    for (int32_t count : {10, 1, 7, 13}) {
        EXPECT_EQ(walk_forward(c, count), expected) << "count " << count;
        EXPECT_EQ(walk_backward(c, count), expected) << "count " << count;
    }
}

TEST_P(ListWalk, EmptyDirectoryGivesBlankPages)
{
    const OrderCase c = order();
    for (int32_t direction : {FIRST, LAST, AFTER, BEFORE}) {
        Bytes page(10 * store_entry_size(c.kind), 'x');
        EXPECT_EQ(list(c.kind, direction, "ANYTHING-AT-ALL-----", c.order, page.data(), 10), 0);
        EXPECT_EQ(page, Bytes(page.size(), ' ')) << "direction " << direction;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ListWalk,
                         ::testing::Combine(::testing::ValuesIn(ORDERS),
                                            ::testing::ValuesIn(WALK_BACKENDS)),
                         order_on_backend_name);

/* Pages around changes made between two list calls, in one directory of 40 entries. */
class ListChanges : public OrderOnBackend {
protected:
    void SetUp() override
    {
        OrderOnBackend::SetUp();
        if (IsSkipped())
            return;
        for (int i = 0; i < 40; ++i) {
            Bytes r = make(order().kind, i);
            add(order().kind, r);
            model_.add(r);
        }
    }

    std::vector<std::string> page(int32_t direction, const std::string &anchor, int32_t count = 10)
    {
        const OrderCase c = order();
        Bytes out(static_cast<size_t>(count) * store_entry_size(c.kind), 0);
        std::unique_ptr<char[]> exact(new char[anchor.size()]);
        memcpy(exact.get(), anchor.data(), anchor.size());
        EXPECT_EQ(list(c.kind, direction, exact.get(), c.order, out.data(), count), 0);
        return checked_keys(c.kind, out, count);
    }

    Model model_{order()};
};

TEST_P(ListChanges, DeletedAnchorPositionsWhereItStood)
{
    const OrderCase c = order();
    for (size_t index : {size_t(0), size_t(9), size_t(20), size_t(99)}) {
        std::vector<std::string> keys = model_.keys();
        std::string anchor = keys[std::min(index, keys.size() - 1)]; /* 99: the last one */
        auto at = Model::place(c, model_.record(anchor));
        ASSERT_EQ(store_record_delete(c.kind, anchor.c_str()), 0) << store_last_error();
        model_.remove(anchor);
        EXPECT_EQ(page(AFTER, anchor), model_.around(at, true, 10)) << "deleted entry " << index;
        EXPECT_EQ(page(BEFORE, anchor), model_.around(at, false, 10)) << "deleted entry " << index;
    }
}

TEST_P(ListChanges, EntryAddedBetweenCallsAppearsInItsPlace)
{
    const OrderCase c = order();
    std::vector<std::string> keys = model_.keys();
    const std::string anchor = keys[9];
    /* a copy of the anchor's record under a key just above it keeps its names: it sorts right
     * after the anchor in every order */
    Bytes added = model_.record(anchor);
    size_t width = store_key_width(c.kind), offset = key_offset(c.kind);
    std::string key = field(added.data(), offset, width);
    size_t last = key.find_last_not_of(' ');
    if (last + 1 < width)
        key[last + 1] = '!';
    else
        key[last] = static_cast<char>(key[last] + 1);
    memcpy(added.data() + offset, key.data(), width);
    ASSERT_EQ(std::find(keys.begin(), keys.end(), key), keys.end()) << "a new key";
    add(c.kind, added);
    model_.add(added);
    std::vector<std::string> after = page(AFTER, anchor);
    EXPECT_NE(std::find(after.begin(), after.end(), key), after.end());
    EXPECT_EQ(after, model_.around(Model::place(c, model_.record(anchor)), true, 10));
    EXPECT_EQ(page(BEFORE, key), model_.around(Model::place(c, added), false, 10));
}

/* Doctors and locations only: the host never writes areas. */
class ListReKey : public ListChanges {};

TEST_P(ListReKey, ReKeyedAnchorKeepsItsOldPlace)
{
    const OrderCase c = order();
    const std::string old_key = model_.keys()[15];
    auto at = Model::place(c, model_.record(old_key));
    Bytes moved = model_.record(old_key);
    put(moved, 0, CODE_WIDTH, "ZZ-MOVED");
    int32_t status = c.kind == STORE_DOCTORS ? doctor_write(old_key.c_str(), moved.data())
                                             : location_write(old_key.c_str(), moved.data());
    ASSERT_EQ(status, 0) << store_last_error();
    model_.remove(old_key);
    model_.add(moved);
    EXPECT_EQ(page(AFTER, old_key), model_.around(at, true, 10));
    EXPECT_EQ(page(BEFORE, old_key), model_.around(at, false, 10));
}

TEST_P(ListChanges, AnchorNeverStored)
{
    const OrderCase c = order();
    const std::string anchor =
        fixed(c.kind == STORE_AREAS ? "Jones 9" : "C00500", store_key_width(c.kind));
    if (c.order == 1 && c.kind != STORE_AREAS) {
        /* under the name order a code that never was has no place */
        EXPECT_TRUE(page(AFTER, anchor).empty());
        EXPECT_TRUE(page(BEFORE, anchor).empty());
        return;
    }
    Bytes probe = c.kind == STORE_AREAS ? area("Jones 9") : location("C00500", "");
    auto at = Model::place(c, probe);
    EXPECT_EQ(page(AFTER, anchor), model_.around(at, true, 10));
    EXPECT_EQ(page(BEFORE, anchor), model_.around(at, false, 10));
}

TEST_P(ListChanges, AnchorEndsAtNul)
{
    const std::string key = model_.keys()[12];
    std::string anchor = key;
    size_t content = anchor.find_last_not_of(' ') + 1;
    if (content < anchor.size()) {
        anchor[content] = '\0';
        for (size_t i = content + 1; i < anchor.size(); ++i)
            anchor[i] = 'Q'; /* after the NUL: not part of the key */
    }
    EXPECT_EQ(page(AFTER, anchor), page(AFTER, key));
    EXPECT_EQ(page(BEFORE, anchor), page(BEFORE, key));
}

INSTANTIATE_TEST_SUITE_P(Orders, ListChanges,
                         ::testing::Combine(::testing::ValuesIn(ORDERS),
                                            ::testing::ValuesIn(ALL_BACKENDS)),
                         order_on_backend_name);
INSTANTIATE_TEST_SUITE_P(Orders, ListReKey,
                         ::testing::Combine(::testing::ValuesIn(ORDERS + 1, ORDERS + 5),
                                            ::testing::ValuesIn(ALL_BACKENDS)),
                         order_on_backend_name);
INSTANTIATE_TEST_SUITE_P(Clerks, ListChanges,
                         ::testing::Combine(::testing::ValuesIn(ORDERS),
                                            ::testing::ValuesIn(CLERK_BACKENDS)),
                         order_on_backend_name);
INSTANTIATE_TEST_SUITE_P(Clerks, ListReKey,
                         ::testing::Combine(::testing::ValuesIn(ORDERS + 1, ORDERS + 5),
                                            ::testing::ValuesIn(CLERK_BACKENDS)),
                         order_on_backend_name);

/* Calls that the store refuses: non-zero, and the page exactly as it was. */
struct BadCall {
    const char *what;
    int32_t direction;
    int32_t count;
    int32_t order;
    bool null_anchor;
};

const BadCall BAD_CALLS[] = {
    {"direction -1", -1, 10, 0, false},       {"direction 4", 4, 10, 0, false},
    {"count 0", FIRST, 0, 0, false},          {"count -5", LAST, -5, 0, false},
    {"order 2", FIRST, 10, 2, false},         {"order -1", FIRST, 10, -1, false},
    {"after, no anchor", AFTER, 10, 0, true}, {"before, no anchor", BEFORE, 10, 0, true},
};

class ListCalls : public BackendFixture {};

TEST_P(ListCalls, RefusedCallsLeaveThePageUntouched)
{
    add(STORE_DOCTORS, doctor("A1", "Smith", "Ann"));
    add(STORE_LOCATIONS, location("L1", "Clinic"));
    add(STORE_AREAS, area("North"));
    for (const BadCall &bad : BAD_CALLS)
        for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
            if (kind == STORE_AREAS && bad.order != 0)
                continue; /* areas take no order */
            Bytes page(10 * store_entry_size(kind), 0xA5);
            EXPECT_NE(list(kind, bad.direction, bad.null_anchor ? nullptr : "A1      ", bad.order,
                           page.data(), bad.count),
                      0)
                << bad.what << ", kind " << kind;
            EXPECT_EQ(page, Bytes(page.size(), 0xA5)) << bad.what << ", kind " << kind;
        }
}

/* store_list_calls: the list calls with valid arguments that reached the open store, of every
 * kind, counted from 0 at each open. */
TEST_P(ListCalls, CountsTheCallsThatReachedTheStore)
{
    const struct {
        const char *what;
        StoreKind kind;
        int32_t direction;
        int32_t count;
        int32_t counted; /* 1 when it reaches the store */
    } calls[] = {
        {"areas, first page", STORE_AREAS, FIRST, 10, 1},
        {"doctors, last page", STORE_DOCTORS, LAST, 10, 1},
        {"locations, page after an anchor", STORE_LOCATIONS, AFTER, 10, 1},
        {"doctors, count 0", STORE_DOCTORS, FIRST, 0, 0},
        {"locations, direction 4", STORE_LOCATIONS, 4, 10, 0},
        {"areas, page before an anchor", STORE_AREAS, BEFORE, 1, 1},
    };
    EXPECT_EQ(store_list_calls(), 0) << "a store just opened";
    int32_t counted = 0;
    for (const auto &c : calls) {
        Bytes page(10 * store_entry_size(c.kind));
        list(c.kind, c.direction, "A1      ", 0, page.data(), c.count);
        counted += c.counted;
        EXPECT_EQ(store_list_calls(), counted) << c.what;
    }
    store_.reopen();
    EXPECT_EQ(store_list_calls(), 0) << "the store opened again";
    store_close();
    Bytes page(10 * DOCTOR_ENTRY_SIZE);
    list(STORE_DOCTORS, FIRST, nullptr, 0, page.data(), 10);
    EXPECT_EQ(store_list_calls(), 0) << "no store open";
}

TEST(StoreClosed, ListsFailWithABlankPage)
{
    store_close();
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        Bytes page(10 * store_entry_size(kind), 0xA5);
        EXPECT_NE(list(kind, FIRST, nullptr, 0, page.data(), 10), 0);
        EXPECT_EQ(page, Bytes(page.size(), ' ')) << "kind " << kind;
    }
}

TEST_P(ListCalls, DoctorEntryIsCutFromTheRecord)
{
    Bytes r(DOCTOR_SIZE);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<unsigned char>(i * 7 + 3);
    put(r, 0, CODE_WIDTH, "D-CUT");
    add(STORE_DOCTORS, r);
    for (int32_t order : {0, 1}) {
        Bytes page(10 * DOCTOR_ENTRY_SIZE, 0);
        ASSERT_EQ(doctor_list(1, 0, FIRST, nullptr, order, page.data(), 10), 0);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 10), Bytes(r.begin(), r.begin() + 10));
        EXPECT_EQ(Bytes(page.begin() + 10, page.begin() + 130),
                  Bytes(r.begin() + 30, r.begin() + 150));
        EXPECT_EQ(Bytes(page.begin() + 130, page.end()), Bytes(9 * DOCTOR_ENTRY_SIZE, ' '));
    }
}

TEST_P(ListCalls, LeadingArgumentsAreNotRead)
{
    add(STORE_DOCTORS, doctor("A1", "Smith", "Ann"));
    add(STORE_LOCATIONS, location("L1", "Clinic"));
    Bytes expected(10 * DOCTOR_ENTRY_SIZE), got(10 * DOCTOR_ENTRY_SIZE);
    ASSERT_EQ(doctor_list(1, 0, FIRST, nullptr, 0, expected.data(), 10), 0);
    ASSERT_EQ(doctor_list(-7, 99, FIRST, nullptr, 0, got.data(), 10), 0);
    EXPECT_EQ(got, expected);
    Bytes loc_expected(400), loc_got(400);
    ASSERT_EQ(location_list(1, 0, LAST, nullptr, 1, loc_expected.data(), 10), 0);
    ASSERT_EQ(location_list(0, 1, LAST, nullptr, 1, loc_got.data(), 10), 0);
    EXPECT_EQ(loc_got, loc_expected);
}

/* The orders are the byte order of the sort forms (only a-z folded to upper case), whatever the
 * server's locale: bytes from 0x80 up sort after every ASCII letter, "B" after "a" and before
 * "b", a blank before any letter. The test server's default collation is an ICU one, which
 * would put "\xE9clair" beside "eclair" and "a" before "B". */
TEST_P(ListCalls, NamesSortByTheirBytesWhateverTheCollation)
{
    const char *const names[] = {"\xE9"
                                 "clair",
                                 "eclair",
                                 "Eclair",
                                 "B",
                                 "a",
                                 "b",
                                 "A",
                                 "a b",
                                 "ab",
                                 "\x80"
                                 "z",
                                 "\xFF",
                                 "Zed",
                                 "zed",
                                 "_under",
                                 "[bracket"};
    const OrderCase by_name{STORE_LOCATIONS, 1, "locations_by_name"};
    Model model(by_name);
    int n = 0;
    for (const char *name : names) {
        char code[16];
        snprintf(code, sizeof code, "N%02d", n++);
        Bytes r = location(code, name);
        add(STORE_LOCATIONS, r);
        model.add(r);
    }
    const std::vector<std::string> expected = model.keys();
    EXPECT_EQ(walk_forward(by_name, 4), expected);
    EXPECT_EQ(walk_backward(by_name, 4), expected);
    /* spelled out, the sort forms in order */
    std::vector<std::string> sorted;
    for (const std::string &key : expected)
        sorted.push_back(rtrim(fold(field(model.record(key).data(), LOCATION_NAME, 30))));
    EXPECT_EQ(sorted, (std::vector<std::string>{"A", "A", "A B", "AB", "B", "B", "ECLAIR", "ECLAIR",
                                                "ZED", "ZED", "[BRACKET", "_UNDER",
                                                "\x80"
                                                "Z",
                                                "\xE9"
                                                "CLAIR",
                                                "\xFF"}));
}

/* German surnames in code page 850, as the demo and dirtool store them: a letter outside ASCII
 * sorts by its byte, after every ASCII letter ("M\x81ller" after "Myers" and "Mz",
 * "\x8Erztehaus" after "Zimmermann"), and "\x81" is not folded to "\x9A". The doctors' name
 * order, as the documentation gives it for an example. */
TEST_P(ListCalls, CodePageLettersSortAfterEveryAsciiLetter)
{
    const char *const surnames[] = {"Zimmermann",
                                    "M\x9A"
                                    "LLER",
                                    "\x8E"
                                    "rztehaus",
                                    "Myers",
                                    "M\x81"
                                    "ller",
                                    "Mz"};
    int n = 0;
    for (const char *surname : surnames) {
        char code[16];
        snprintf(code, sizeof code, "D%02d", n++);
        add(STORE_DOCTORS, doctor(code, surname, "Anna"));
    }
    const OrderCase by_name{STORE_DOCTORS, 1, "doctors_by_name"};
    std::vector<std::string> shown;
    for (const std::string &code : walk_forward(by_name, 4))
        shown.push_back(surnames[std::stoi(code.substr(1))]);
    EXPECT_EQ(shown, (std::vector<std::string>{"Myers", "Mz",
                                               "M\x81"
                                               "ller",
                                               "M\x9A"
                                               "LLER",
                                               "Zimmermann",
                                               "\x8E"
                                               "rztehaus"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ListCalls, ::testing::ValuesIn(ALL_BACKENDS), backend_test_name);
INSTANTIATE_TEST_SUITE_P(Clerks, ListCalls, ::testing::ValuesIn(CLERK_BACKENDS), backend_test_name);

} // namespace
} // namespace store_test
