/* A walk through the name order while another workstation changes the directory (another
 * process: dirtool, on the same SQLite file or PostgreSQL schema). An anchor is only a code, so
 * when the other workstation deletes the anchor's record and adds the code again under another
 * name, the store would place the anchor at the new name: the next page would repeat entries
 * (a name that sorts earlier) or skip them (later). The store places an anchor where it handed
 * the entry out, and passes over a code that the walk has shown at another place, so one walk
 * shows every entry once; Home and End start new walks that show the store as it is now. A key
 * that this workstation writes itself is placed where the record it wrote sorts, a code that it
 * adds anew after the other workstation deleted it too. */
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "backends.h"
#include "platform/store/layer.h"
#include "walk.h"

namespace store_test {
namespace {

enum { PAGE = 10 };

class WalkBesideAWriter : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (IsSkipped())
            return;
        for (int i = 0; i < 30; ++i)
            add(STORE_LOCATIONS, location(code(i), "Name " + two(i)));
    }

    static std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
    static std::string code(int i) { return fixed("W" + two(i), CODE_WIDTH); }
    static std::vector<std::string> codes(int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back(code(i));
        return out;
    }

    /* A page of the name order, the remembered places checked after it. */
    std::vector<std::string> page(int32_t direction, const std::string &anchor)
    {
        Bytes out(PAGE * LOCATION_SIZE);
        EXPECT_EQ(location_list(1, 0, direction, anchor.empty() ? nullptr : anchor.c_str(), 1,
                                out.data(), PAGE),
                  0)
            << store_last_error();
        EXPECT_TRUE(places_sound(STORE_LOCATIONS));
        return page_keys(STORE_LOCATIONS, out, PAGE);
    }

    /* The other workstation: dirtool on the same store, with these arguments. */
    void elsewhere(const std::string &args)
    {
        std::string command =
            "'" DIRTOOL_PATH "' '" + store_.target() + "' " + args + " >/dev/null";
        int raw = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    }

    /* The other workstation deletes the code and adds it again under another name. */
    void renamed_elsewhere(const std::string &code, const std::string &name)
    {
        std::string csv = dir_.file("again.csv");
        std::ofstream(csv) << "code,flags,name\r\n" << rtrim(code) << ",1," << name << "\r\n";
        for (const std::string &args :
             {"delete locations '" + rtrim(code) + "'", "import locations '" + csv + "'"}) {
            elsewhere(args);
            if (HasFatalFailure())
                return;
        }
    }

    TempDir dir_;
};

TEST_P(WalkBesideAWriter, AnchorKeepsItsPlaceAndNoEntryComesTwice)
{
    std::vector<std::string> walk = page(FIRST, "");
    ASSERT_EQ(walk, codes(0, 10));

    /* the anchor's name now sorts first: without its place the page would repeat W00-W08 */
    renamed_elsewhere(code(9), "AAA now first");
    std::vector<std::string> next = page(AFTER, code(9));
    EXPECT_EQ(next, codes(10, 20));
    walk.insert(walk.end(), next.begin(), next.end());

    /* the anchor's name now sorts last: without its place the page would skip W20-W29, and the
     * walk would then show W19 a second time */
    renamed_elsewhere(code(19), "ZZZ now last");
    next = page(AFTER, code(19));
    EXPECT_EQ(next, codes(20, 30));
    walk.insert(walk.end(), next.begin(), next.end());
    EXPECT_EQ(page(AFTER, code(29)), std::vector<std::string>{}) << "W19 was shown already";
    EXPECT_EQ(walk, codes(0, 30)) << "every entry once, in the order the walk met them";

    /* backwards from W10: W09 stands elsewhere now, and this walk has shown it already */
    EXPECT_EQ(page(BEFORE, code(10)), codes(0, 9));

    /* Home and End show the store as it is now */
    std::vector<std::string> first = page(FIRST, "");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), code(9));
    std::vector<std::string> last = page(LAST, "");
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), code(19));
}

TEST_P(WalkBesideAWriter, ARememberedEntryReadBackKeepsItsPlace)
{
    /* a lookup that opens on its remembered entry reads it, then pages around it */
    Bytes out(LOCATION_SIZE);
    ASSERT_EQ(location_read(code(15).c_str(), out.data()), 0);
    renamed_elsewhere(code(15), "AAA now first");
    EXPECT_EQ(page(AFTER, code(15)), codes(16, 26));
    EXPECT_EQ(page(BEFORE, code(15)), codes(5, 15));
}

/* A key that this workstation writes itself is forgotten from the walk's places: the walk places
 * it where it now stands, as the record the workstation just wrote says, not where it was handed
 * out. */
TEST_P(WalkBesideAWriter, AKeyThisWorkstationWroteStandsWhereItNowSorts)
{
    ASSERT_EQ(page(FIRST, ""), codes(0, 10));
    Bytes renamed = location(rtrim(code(9)), "AAA now first");
    ASSERT_EQ(location_write(code(9).c_str(), renamed.data()), STORE_OK) << store_last_error();
    std::vector<std::string> after = codes(0, 9);
    after.push_back(code(10));
    EXPECT_EQ(page(AFTER, code(9)), after) << "the page after its new name";
    EXPECT_EQ(page(BEFORE, code(9)), std::vector<std::string>{}) << "nothing sorts before it now";

    /* re-keyed onto a code that another record holds: refused as such, and nothing moves */
    Bytes onto = location(rtrim(code(20)), "Taken");
    EXPECT_EQ(location_write(code(21).c_str(), onto.data()), STORE_EXISTS);
    EXPECT_EQ(page(AFTER, code(19)), codes(20, 30));
}

INSTANTIATE_TEST_SUITE_P(Backends, WalkBesideAWriter,
                         ::testing::Values(Backend::sqlite, Backend::postgresql,
                                           Backend::pgbouncer),
                         backend_test_name);

/* A code that another workstation deleted after this walk had shown it, and that this workstation
 * then adds anew under another name, pages from where its new name sorts, not from where the walk
 * had shown it: the add forgets the old place. Kept, that place would put a page anchored on the
 * code at the old name, and the walk would pass the code over at the new one as an entry shown
 * elsewhere already. On every backend; on the memory store, which no other process can reach,
 * the other workstation is a writer beneath this layer, deleting as dirtool does. */
class WalkPastARemoval : public WalkBesideAWriter {
protected:
    /* The other workstation deletes the code (keeping its sort names as departed ones). */
    void deleted_elsewhere(const std::string &code)
    {
        if (store_.shared()) {
            elsewhere("delete locations '" + rtrim(code) + "'");
            return;
        }
        const StoreRecordOps *ops = store_layer_backend()->records;
        const unsigned char *key = reinterpret_cast<const unsigned char *>(code.data());
        BackendCall call;
        bool removed = false;
        ASSERT_EQ(ops->begin(call, false), STORE_OK) << call.reason;
        ASSERT_EQ(ops->depart(call, STORE_LOCATIONS, key), STORE_OK) << call.reason;
        ASSERT_EQ(ops->remove(call, STORE_LOCATIONS, key, &removed), STORE_OK) << call.reason;
        ASSERT_TRUE(removed) << code;
        ASSERT_EQ(ops->commit(call, false), STORE_OK) << call.reason;
    }
};

/* The ways in which this workstation adds a record: the host's write, one record stored
 * (store_record_put), records stored in a batch (store_records_add). */
enum class Adding { host, put, bulk };

int32_t add_anew(Adding how, const Bytes &record)
{
    switch (how) {
    case Adding::host: return location_write(std::string(CODE_WIDTH, ' ').c_str(), record.data());
    case Adding::put: return store_record_put(STORE_LOCATIONS, record.data(), false);
    case Adding::bulk: return store_records_add(STORE_LOCATIONS, record.data(), 1);
    }
    return -1;
}

TEST_P(WalkPastARemoval, ACodeAddedAnewHerePagesFromItsNewName)
{
    const OrderCase by_name = {STORE_LOCATIONS, 1, "locations_by_name"};
    Model model(by_name);
    for (int i = 0; i < 30; ++i)
        model.add(location(code(i), "Name " + two(i)));
    /* the page after (or before) a key, as the directory stands now */
    auto around = [&](const std::string &key, bool after) {
        return model.around(Model::place(by_name, model.record(key)), after, PAGE);
    };
    const struct {
        const char *name;
        Adding how;
        int code;         /* shown by the second page of the walk */
        const char *anew; /* its new name */
    } cases[] = {
        {"a host's add, the new name sorting later", Adding::host, 12, "Name 25 again"},
        {"a host's add, the new name sorting earlier", Adding::host, 14, "Name 03 again"},
        {"a record imported (dirtool's import)", Adding::put, 16, "Name 27 again"},
        {"records stored in a batch (the generator's)", Adding::bulk, 18, "Name 05 again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = code(c.code);
        /* this workstation walks from the first page until the walk has shown x */
        std::vector<std::string> shown = page(FIRST, "");
        const std::vector<std::string> all = model.keys();
        ASSERT_EQ(shown, std::vector<std::string>(all.begin(), all.begin() + PAGE));
        while (std::find(shown.begin(), shown.end(), x) == shown.end()) {
            std::vector<std::string> next = page(AFTER, shown.back());
            ASSERT_EQ(next, around(shown.back(), true));
            ASSERT_FALSE(next.empty());
            shown.insert(shown.end(), next.begin(), next.end());
        }

        deleted_elsewhere(x);
        ASSERT_FALSE(HasFatalFailure());
        model.remove(x);
        const Bytes anew = location(rtrim(x), c.anew);
        ASSERT_EQ(add_anew(c.how, anew), STORE_OK) << store_last_error();
        model.add(anew);

        /* a page anchored on x stands at its new name */
        EXPECT_EQ(page(AFTER, x), around(x, true)) << "the page after it";
        EXPECT_EQ(page(BEFORE, x), around(x, false)) << "the page before it";
        /* the walk goes on from where it stood: x comes where its new name sorts, if after,
         * and once */
        std::vector<std::string> rest;
        std::string anchor = shown.back();
        for (int pages = 0; pages < 10; ++pages) { /* a bound: the rest is 2 pages or 3 */
            std::vector<std::string> next = page(AFTER, anchor);
            EXPECT_EQ(next, around(anchor, true)) << "after " << anchor;
            rest.insert(rest.end(), next.begin(), next.end());
            if (next.size() < PAGE)
                break;
            anchor = next.back();
        }
        const std::vector<std::string> now = model.keys();
        const auto from = std::find(now.begin(), now.end(), shown.back());
        ASSERT_NE(from, now.end());
        EXPECT_EQ(rest, std::vector<std::string>(from + 1, now.end()));
        EXPECT_LE(std::count(rest.begin(), rest.end(), x), 1);
        std::vector<std::string> sorted = rest;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
            << "an entry came twice";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, WalkPastARemoval, ::testing::ValuesIn(ALL_BACKENDS),
                         backend_test_name);
INSTANTIATE_TEST_SUITE_P(Clerks, WalkPastARemoval, ::testing::ValuesIn(CLERK_BACKENDS),
                         backend_test_name);

} // namespace
} // namespace store_test
