/* Home and End when the source stops part way. The source frees every entry it delivered before
 * at each PICK_START and PICK_LAST, delivering or not, so a row that still named one of them
 * would be caught the moment it was used (AddressSanitizer in the sanitizer build; the source's
 * own live check in the plain one).
 *
 *   - the first request of the refill delivers nothing: every row is void, and the run ends at
 *     once without a choice and with the caller's reference cleared;
 *   - a later request delivers nothing: the list shrinks to the rows refilled, the window with
 *     it, and goes on running on entries that still exist. */
#include "pick_list_support.h"

#include <string>

namespace pick_list_test {
namespace {

/* Before the key with index `at` is delivered, the store changes. */
class RefillTest : public PickListTest {
protected:
    void before_key(Screen *, int32_t, size_t index) override
    {
        if ((int)index != change_at)
            return;
        if (shrink_to >= 0)
            source.count = shrink_to;
        if (budget >= 0)
            source.deliveries_left = budget;
    }
    int change_at = -1;
    int shrink_to = -1; /* the store now holds this many entries */
    int budget = -1;    /* deliveries left before the source runs out of memory */
};

struct VoidCase {
    const char *name;
    int32_t key;
    int shrink_to, budget;
    int32_t refill_command;
};

const VoidCase void_cases[] = {
    {"Home on an emptied store", KEY_HOME, 0, -1, PICK_START},
    {"End on an emptied store", KEY_END, 0, -1, PICK_LAST},
    {"Home without memory for the first row", KEY_HOME, -1, 0, PICK_START},
    {"End without memory for the last row", KEY_END, -1, 0, PICK_LAST},
};

TEST_F(RefillTest, NothingForTheFirstRequestEndsTheRunWithoutAChoice)
{
    for (const VoidCase &c : void_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(100, 50, true);
        change_at = 1;
        shrink_to = c.shrink_to;
        budget = c.budget;

        /* Down, then the refill; the Down and Enter after it must never be delivered. */
        EXPECT_EQ(run_with_script({KEY_DOWN, c.key, KEY_DOWN, KEY_ENTER}), PICK_LIST_LEFT);
        EXPECT_EQ(headless_keys_left(), 2) << "the run ended on the refill key";
        EXPECT_EQ(source.current, nullptr) << "no reference to a discarded entry is left";
        ASSERT_EQ(views.size(), 2u);
        int made = 0;
        for (int k = 0; k < 4; ++k)
            made += source.requests[k] - views[1].requests[k];
        EXPECT_EQ(made, 1) << "only the first request of the refill was made";
        EXPECT_EQ(source.log.back().command, c.refill_command);
        std::vector<KeyCalls> keys = key_calls();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_TRUE(keys[1].consumed);
        EXPECT_EQ(keys[1].calls.find("screen_redraw_fields"), std::string::npos);
        EXPECT_NE(keys[1].calls.find("screen_exit(S1)"), std::string::npos) << keys[1].calls;
    }
}

struct ShrinkCase {
    const char *name;
    int entries, start;
    int32_t key;
    int shrink_to, budget;
    int first_shown, filled, cursor; /* after the refill */
    std::vector<int32_t> then;       /* keys afterwards, ending with Enter */
    int chosen;
};

const ShrinkCase shrink_cases[] = {
    /* rows 40-59; the store now holds 1-5 */
    {"Home on a store shrunk to 5",
     100,
     50,
     KEY_HOME,
     5,
     -1,
     1,
     5,
     0,
     {KEY_UP, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_PGDN, KEY_PGUP, KEY_END,
      KEY_ENTER},
     5},
    {"End on a store shrunk to 5",
     100,
     50,
     KEY_END,
     5,
     -1,
     1,
     5,
     4,
     {KEY_DOWN, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_PGUP, KEY_PGDN, KEY_DOWN, KEY_ENTER},
     2},
    {"Home out of memory after 3 rows",
     100,
     50,
     KEY_HOME,
     -1,
     3,
     1,
     3,
     0,
     {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER},
     3},
    {"End out of memory after 1 row",
     100,
     50,
     KEY_END,
     -1,
     1,
     100,
     1,
     0,
     {KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_ENTER},
     100},
    {"End on a store shrunk to 19 of 20 rows",
     100,
     1,
     KEY_END,
     19,
     -1,
     1,
     19,
     18,
     {KEY_UP, KEY_ENTER},
     18},
};

TEST_F(RefillTest, ALaterRequestWithoutARowShrinksTheListToTheRefilledRows)
{
    for (const ShrinkCase &c : shrink_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(c.entries, c.start, true);
        change_at = 0;
        shrink_to = c.shrink_to;
        budget = c.budget;

        std::vector<int32_t> script = {c.key, HEADLESS_SNAPSHOT};
        script.insert(script.end(), c.then.begin(), c.then.end());
        EXPECT_EQ(run_with_script(script), PICK_LIST_CHOSEN);

        ASSERT_GE(views.size(), 2u);
        const View &after = views[1];
        std::vector<int> expected = range(c.first_shown, c.first_shown + c.filled - 1);
        expected.resize(20, 0);
        EXPECT_EQ(shown(after, 20), expected) << "dropped rows are blank";
        for (int i = c.filled; i < 20; ++i)
            EXPECT_EQ(after.texts[(size_t)i], "") << "field " << i;
        EXPECT_EQ(after.cursor, c.cursor);
        std::vector<KeyCalls> keys = key_calls();
        ASSERT_GE(keys.size(), 1u);
        std::string height = "screen_set_height(S1, " + std::to_string(c.filled) + ")";
        EXPECT_NE(keys[0].calls.find(height), std::string::npos) << keys[0].calls;
        EXPECT_NE(keys[0].calls.find("screen_redraw_fields(S1)"), std::string::npos);

        /* What a person sees: the window now ends below the last refilled row. */
        ASSERT_EQ(headless_snapshot_count(), 1);
        std::string grid = headless_snapshot(0);
        auto line = [&](int row) { return grid.substr((size_t)row * 81, 80); };
        for (int j = 0; j < c.filled; ++j) {
            char text[32];
            snprintf(text, sizeof text, "Entry %03d", c.first_shown + j);
            EXPECT_EQ(line(3 + j).substr(6, 9), text) << "row " << j;
        }
        EXPECT_NE(line(3 + c.filled).find("ESC to exit"), std::string::npos);
        for (int row = 4 + c.filled; row < 24; ++row)
            EXPECT_EQ(line(row).find("Entry"), std::string::npos) << "stale row on screen " << row;

        ASSERT_TRUE(source.is_live(source.current)) << "the choice is an entry that exists";
        EXPECT_EQ(TestSource::number_of(source.current), c.chosen);
        char chosen_text[32];
        snprintf(chosen_text, sizeof chosen_text, "Entry %03d", c.chosen);
        EXPECT_EQ(std::string(source.row_text, 9), chosen_text);
    }
}

} // namespace
} // namespace pick_list_test
