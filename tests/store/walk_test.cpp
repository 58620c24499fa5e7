/* A walk through the name order while another workstation changes the directory (another
 * process: dirtool, on the same SQLite file or PostgreSQL schema). An anchor is only a code, so
 * when the other workstation deletes the anchor's record and adds the code again under another
 * name, the store would place the anchor at the new name: the next page would repeat entries
 * (a name that sorts earlier) or skip them (later). The store places an anchor where it handed
 * the entry out, and passes over a code that the walk has shown at another place, so one walk
 * shows every entry once; Home and End start new walks that show the store as it is now. A key
 * that this workstation writes itself is placed where the record it wrote sorts. */
#include <sys/wait.h>

#include <fstream>

#include "backends.h"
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

    std::vector<std::string> page(int32_t direction, const std::string &anchor)
    {
        Bytes out(PAGE * LOCATION_SIZE);
        EXPECT_EQ(location_list(1, 0, direction, anchor.empty() ? nullptr : anchor.c_str(), 1,
                                out.data(), PAGE),
                  0)
            << store_last_error();
        return page_keys(STORE_LOCATIONS, out, PAGE);
    }

    /* The other workstation deletes the code and adds it again under another name. */
    void renamed_elsewhere(const std::string &code, const std::string &name)
    {
        std::string csv = dir_.file("again.csv");
        std::ofstream(csv) << "code,flags,name\r\n" << rtrim(code) << ",1," << name << "\r\n";
        for (const std::string &args : {"delete locations '" + rtrim(code) + "'",
                                        "import locations '" + csv + "'"}) {
            std::string command = "'" DIRTOOL_PATH "' '" + store_.target() + "' " + args + " >/dev/null";
            int raw = system(command.c_str());
            ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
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
                         ::testing::Values(Backend::sqlite, Backend::postgresql), backend_test_name);

} // namespace
} // namespace store_test
