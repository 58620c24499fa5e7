/* The list's keys: line steps at the edge rows, pages, both ends, sideways scrolling, and the
 * keys that are swallowed or left to the screen library. Each case reads the rows, the cursor
 * and the source's requests after its keys, and the call log of its last key. */
#include "pick_list_support.h"

#include <string>

namespace pick_list_test {
namespace {

std::vector<int32_t> repeat(int32_t key, int times)
{
    return std::vector<int32_t>((size_t)times, key);
}

std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum Redrawn { NO_REDRAW, REDRAW };

struct KeyCase {
    const char *name;
    int entries, start;
    std::vector<int32_t> setup; /* keys before the one under test */
    int32_t key;
    bool consumed;
    Redrawn redrawn;
    int first_shown, filled, cursor; /* after the key */
    int starts, nexts, prevs, lasts; /* requests made by the key */
    int from;                        /* the entry the key's first request stepped from (0: none) */
};

const KeyCase key_cases[] = {
    /* 100 from 1: rows 1-20, cursor 0 */
    {"Up on row 0, nothing earlier", 100, 1, {}, KEY_UP, true, NO_REDRAW, 1, 20, 0, 0, 0, 1, 0, 1},
    {"Up in the middle goes to the library",
     100,
     50,
     {},
     KEY_UP,
     false,
     NO_REDRAW,
     40,
     20,
     9,
     0,
     0,
     0,
     0,
     0},
    /* 100 from 50: rows 40-59, cursor 10; ten Ups reach row 0 without a request */
    {"Up on row 0 brings in the entry before", 100, 50, repeat(KEY_UP, 10), KEY_UP, true, REDRAW,
     39, 20, 0, 0, 0, 1, 0, 40},
    {"Down on the last row brings in the entry after", 100, 1, repeat(KEY_DOWN, 19), KEY_DOWN, true,
     REDRAW, 2, 20, 19, 0, 1, 0, 0, 20},
    {"Down in the middle goes to the library",
     100,
     1,
     {},
     KEY_DOWN,
     false,
     NO_REDRAW,
     1,
     20,
     1,
     0,
     0,
     0,
     0,
     0},
    /* 100 from 95: rows 81-100, cursor 14 */
    {"Down on the last row, nothing after", 100, 95, repeat(KEY_DOWN, 5), KEY_DOWN, true, NO_REDRAW,
     81, 20, 19, 0, 1, 0, 0, 100},
    {"Down on the last row of a short list", 5, 1, repeat(KEY_DOWN, 4), KEY_DOWN, true, NO_REDRAW,
     1, 5, 4, 0, 1, 0, 0, 5},
    {"PgDn on a full list", 100, 1, {KEY_DOWN}, KEY_PGDN, true, REDRAW, 21, 20, 0, 0, 20, 0, 0, 20},
    {"PgDn with only 7 rows after", 27, 1, repeat(KEY_DOWN, 5), KEY_PGDN, true, REDRAW, 8, 20, 0, 0,
     8, 0, 0, 20},
    {"PgDn at the end still moves the cursor to row 0",
     100,
     95,
     {},
     KEY_PGDN,
     true,
     REDRAW,
     81,
     20,
     0,
     0,
     1,
     0,
     0,
     100},
    {"PgUp from the middle", 100, 50, {}, KEY_PGUP, true, REDRAW, 20, 20, 0, 0, 0, 20, 0, 40},
    {"PgUp with the first row on top", 100, 1, repeat(KEY_DOWN, 3), KEY_PGUP, true, REDRAW, 1, 20,
     0, 0, 0, 1, 0, 1},
    /* 100 from 16: rows 6-25, cursor 10 */
    {"PgUp with 5 rows before", 100, 16, {}, KEY_PGUP, true, REDRAW, 1, 20, 0, 0, 0, 6, 0, 6},
    {"Home refills from the first row",
     100,
     50,
     {},
     KEY_HOME,
     true,
     REDRAW,
     1,
     20,
     0,
     1,
     19,
     0,
     0,
     0},
    {"End refills from the last row",
     100,
     50,
     {},
     KEY_END,
     true,
     REDRAW,
     81,
     20,
     19,
     0,
     0,
     19,
     1,
     0},
    {"Home on a short list", 5, 1, repeat(KEY_DOWN, 2), KEY_HOME, true, REDRAW, 1, 5, 0, 1, 4, 0, 0,
     0},
    {"End on a short list", 5, 1, {}, KEY_END, true, REDRAW, 1, 5, 4, 0, 0, 4, 1, 0},
    {"Home after End", 100, 50, {KEY_END}, KEY_HOME, true, REDRAW, 1, 20, 0, 1, 19, 0, 0, 0},
};

class KeyTest : public PickListTest {};

TEST_F(KeyTest, EachKeyMovesTheRowsAndAsksTheSourceAsItShould)
{
    for (const KeyCase &c : key_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(c.entries, c.start, true);
        EXPECT_EQ(run(c.setup + std::vector<int32_t>{c.key}), PICK_LIST_LEFT);

        ASSERT_EQ(views.size(), c.setup.size() + 2);
        const View &before = views[views.size() - 2];
        const View &after = final_view();
        std::vector<int> expected = range(c.first_shown, c.first_shown + c.filled - 1);
        expected.resize(20, 0);
        EXPECT_EQ(shown(after, 20), expected);
        EXPECT_EQ(after.cursor, c.cursor);
        int made[4];
        for (int k = 0; k < 4; ++k)
            made[k] = after.requests[k] - before.requests[k];
        EXPECT_EQ(made[PICK_START], c.starts);
        EXPECT_EQ(made[PICK_NEXT], c.nexts);
        EXPECT_EQ(made[PICK_PREV], c.prevs);
        EXPECT_EQ(made[PICK_LAST], c.lasts);
        int total = c.starts + c.nexts + c.prevs + c.lasts;
        if (total > 0 && c.from != 0) {
            const Request &first = source.log[source.log.size() - (size_t)total];
            EXPECT_EQ(first.from, c.from) << "first request of the key";
        }
        /* The key's own calls: consumed or not, redrawn or not. */
        std::vector<KeyCalls> keys = key_calls();
        ASSERT_EQ(keys.size(), c.setup.size() + 2);
        const KeyCalls &calls = keys[keys.size() - 2];
        EXPECT_EQ(calls.consumed, c.consumed);
        bool redrew = calls.calls.find("screen_redraw_fields(S1)") != std::string::npos;
        EXPECT_EQ(redrew, c.redrawn == REDRAW) << calls.calls;
        if (redrew) {
            EXPECT_NE(calls.calls.find("screen_redraw_fields(S1)\ndisplay_flush()"),
                      std::string::npos)
                << calls.calls;
        }
    }
}

TEST_F(KeyTest, RefillsStepFromTheRowJustRefilled)
{
    source.reset(100, 50, true);
    EXPECT_EQ(run({KEY_HOME, KEY_END}), PICK_LIST_LEFT);
    /* After the opening: Home asks START then NEXT from 1..19; End asks LAST then PREV from
     * 100..82. */
    std::vector<Request> tail(source.log.end() - 40, source.log.end());
    EXPECT_EQ(tail[0].command, PICK_START);
    for (int i = 1; i < 20; ++i) {
        EXPECT_EQ(tail[(size_t)i].command, PICK_NEXT);
        EXPECT_EQ(tail[(size_t)i].from, i);
    }
    EXPECT_EQ(tail[20].command, PICK_LAST);
    for (int i = 1; i < 20; ++i) {
        EXPECT_EQ(tail[(size_t)(20 + i)].command, PICK_PREV);
        EXPECT_EQ(tail[(size_t)(20 + i)].from, 101 - i);
    }
}

TEST_F(KeyTest, TypingAndEditingKeysAreSwallowedOthersGoToTheLibrary)
{
    struct {
        int32_t key;
        bool consumed;
    } const cases[] = {
        {'a', true},
        {'Z', true},
        {'7', true},
        {' ', true},
        {'~', true},
        {0x1E61, true},
        {KEY_BACKSPACE, true},
        {KEY_INSERT, true},
        {KEY_DELETE, true},
        {0x7F, false},
        {0x1F, false},
        {KEY_F10, false},
        /* a letter of the code page, beyond the printable test: left to the library, which
           types nothing into a row ('\x81' is 'ü' in 850) */
        {0x81, false},
        {0x1A81, false},
        {0xE1, false},
        {0xFF, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key);
        fresh_screen();
        source.reset(100, 50, true);
        EXPECT_EQ(run({c.key}), PICK_LIST_LEFT);
        ASSERT_EQ(views.size(), 2u);
        std::vector<KeyCalls> keys = key_calls();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].consumed, c.consumed);
        EXPECT_EQ(keys[0].calls.find("screen_redraw_fields"), std::string::npos);
        EXPECT_EQ(keys[0].calls.find("screen_set_field_text"), std::string::npos);
        EXPECT_EQ(views[1].texts, views[0].texts) << "no row was edited";
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(views[1].requests[k], views[0].requests[k]) << "no request";
        if (c.consumed) {
            EXPECT_EQ(views[1].cursor, views[0].cursor);
        }
    }
}

/* Tab and Shift-Tab move to the next and the previous filled row, wrapping round at the ends,
 * without a request: on a full list where the library's own Tab and Shift-Tab would go, on a
 * short one never onto the hidden empty rows below it. Enter then chooses the row under the
 * cursor. */
TEST_F(KeyTest, TabAndShiftTabStayOnTheFilledRows)
{
    const struct {
        const char *name;
        int entries, start;
        std::vector<int32_t> keys;
        int cursor; /* after the keys */
        int chosen; /* the entry that Enter then chooses */
    } cases[] = {
        /* 5 from 1: rows 1-5, cursor 0 */
        {"Tab down a short list", 5, 1, repeat(KEY_TAB, 4), 4, 5},
        {"Tab past the last filled row", 5, 1, repeat(KEY_TAB, 5), 0, 1},
        {"Shift-Tab on row 0 of a short list", 5, 1, {KEY_SHIFT_TAB}, 4, 5},
        {"Shift-Tab up a short list", 5, 1, repeat(KEY_TAB, 3) + repeat(KEY_SHIFT_TAB, 2), 1, 2},
        {"one row", 1, 1, {KEY_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB}, 0, 1},
        /* 100 from 50: rows 40-59, cursor 10 */
        {"Tab on a full list", 100, 50, {KEY_TAB}, 11, 51},
        {"Tab on the last row of a full list", 100, 50, repeat(KEY_TAB, 10), 0, 40},
        {"Shift-Tab on row 0 of a full list", 100, 50, repeat(KEY_SHIFT_TAB, 11), 19, 59},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(c.entries, c.start, true);
        EXPECT_EQ(run_with_script(c.keys + std::vector<int32_t>{KEY_ENTER}), PICK_LIST_CHOSEN);
        ASSERT_EQ(views.size(), c.keys.size() + 1);
        const View &opened = views[0];
        const View &before_enter = final_view();
        EXPECT_EQ(before_enter.cursor, c.cursor);
        EXPECT_EQ(before_enter.texts, opened.texts) << "the rows did not move";
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(before_enter.requests[k], opened.requests[k]) << "no request";
        std::vector<KeyCalls> keys = key_calls();
        ASSERT_EQ(keys.size(), c.keys.size() + 1);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_TRUE(keys[i].consumed) << "key " << i;
            EXPECT_EQ(keys[i].calls.find("screen_redraw_fields"), std::string::npos);
        }
        ASSERT_TRUE(source.is_live(source.current));
        EXPECT_EQ(TestSource::number_of(source.current), c.chosen);
        EXPECT_EQ(shown(before_enter, 20)[(size_t)before_enter.cursor], c.chosen);
    }
}

TEST_F(KeyTest, LinesAndPagesKeepTheRowsConsecutiveAndTheChoiceValid)
{
    /* A long walk; then Enter must return the entry shown under the cursor. */
    source.reset(60, 30, true);
    std::vector<int32_t> walk = repeat(KEY_PGDN, 3) + repeat(KEY_UP, 25) + repeat(KEY_PGUP, 2) +
                                repeat(KEY_DOWN, 30) + std::vector<int32_t>{KEY_END} +
                                repeat(KEY_UP, 21) + std::vector<int32_t>{KEY_HOME} +
                                repeat(KEY_DOWN, 6);
    std::vector<int32_t> script = walk;
    script.push_back(KEY_ENTER);
    EXPECT_EQ(run_with_script(script), PICK_LIST_CHOSEN);
    for (const View &v : views) {
        std::vector<int> rows = shown(v, 20);
        for (size_t i = 1; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], rows[i - 1] + 1) << "rows consecutive before key " << &v - &views[0];
    }
    const View &last = final_view();
    ASSERT_TRUE(source.is_live(source.current));
    EXPECT_EQ(TestSource::number_of(source.current), shown(last, 20)[(size_t)last.cursor]);
    EXPECT_EQ(TestSource::number_of(source.current), 7);
}

} // namespace
} // namespace pick_list_test
