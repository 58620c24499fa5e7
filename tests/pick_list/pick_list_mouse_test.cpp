/* The mouse in the list, as the screen library's mouse handler that the engine installs makes
 * keys of it: a click on a filled row moves the cursor there asking the source exactly what the
 * arrow keys that get there ask (nothing, between filled rows); a click on the cursor row, or a
 * double click on any filled row, chooses it as Enter does; a notch of the wheel is Up or Down,
 * with their requests at the edge rows; a click on the border, outside the window or below a
 * short list does nothing. The list's window is at display row 3, column 5, 45 columns wide: row
 * i of the list is display row 3 + i, its text from column 7. */
#include "pick_list_support.h"

#include <string>

#include "tests/common/call_log.h"

namespace pick_list_test {
namespace {

const int32_t FIRST_ROW = 3; /* display row of list row 0 */

int32_t click(int32_t row, int32_t column)
{
    return headless_mouse(HEADLESS_MOUSE_CLICK, row, column);
}
int32_t double_click(int32_t row, int32_t column)
{
    return headless_mouse(HEADLESS_MOUSE_DOUBLE_CLICK, row, column);
}
const int32_t wheel_up = headless_mouse(HEADLESS_MOUSE_WHEEL_UP, 0, 0);
const int32_t wheel_down = headless_mouse(HEADLESS_MOUSE_WHEEL_DOWN, 0, 0);

class PickListMouseTest : public PickListTest {
protected:
    /* What a run left behind: the requests it made and where it ended. */
    struct Outcome {
        int32_t result;
        std::vector<int> requests; /* command and entry stepped from, in order */
        int32_t cursor;            /* before the closing Escape, or -1 when the run chose */
        std::vector<int> shown;    /* the rows then */
        int chosen;                /* the entry chosen, 0 for none */
    };

    Outcome outcome(int entries, int start, const std::vector<int32_t> &script)
    {
        source.reset(entries, start, true);
        fresh_screen();
        Outcome out;
        out.result = run(script);
        for (const Request &request : source.log) {
            out.requests.push_back(request.command);
            out.requests.push_back(request.from);
        }
        const bool escaped = !views.empty() && views.back().key == KEY_ESCAPE;
        out.cursor = escaped ? final_view().cursor : -1;
        out.shown = escaped ? shown(final_view(), spec.visible_rows) : std::vector<int>();
        out.chosen = out.result == 0 ? TestSource::number_of(source.current) : 0;
        return out;
    }
};

std::vector<int32_t> times(int32_t key, int count)
{
    return std::vector<int32_t>((size_t)count, key);
}

/* A click on a row asks what the arrow keys to it ask, and leaves the list where they leave it. */
TEST_F(PickListMouseTest, AClickOnAFilledRowAsksWhatTheArrowKeysToItAsk)
{
    const struct {
        const char *name;
        int entries, start;
        int32_t row, column; /* display cell clicked */
        std::vector<int32_t> keys;
        int32_t cursor;
    } cases[] = {
        {"fifth row from the top", 100, 1, FIRST_ROW + 4, 20, times(KEY_DOWN, 4), 4},
        {"last row", 100, 1, FIRST_ROW + 19, 10, times(KEY_DOWN, 19), 19},
        {"up from the centre to row 0", 100, 50, FIRST_ROW, 30, times(KEY_UP, 10), 0},
        {"the left margin of a row", 100, 1, FIRST_ROW + 2, 5, times(KEY_DOWN, 2), 2},
        {"the right margin of a row", 100, 1, FIRST_ROW + 2, 49, times(KEY_DOWN, 2), 2},
        {"the last row of a short list", 5, 1, FIRST_ROW + 4, 12, times(KEY_DOWN, 4), 4},
    };
    for (const auto &c : cases) {
        const Outcome by_keys = outcome(c.entries, c.start, c.keys);
        const Outcome by_mouse = outcome(c.entries, c.start, {click(c.row, c.column)});
        EXPECT_EQ(by_mouse.result, -1) << c.name << ": a click on another row chose it";
        EXPECT_EQ(by_mouse.cursor, c.cursor) << c.name;
        EXPECT_EQ(by_mouse.cursor, by_keys.cursor) << c.name;
        EXPECT_EQ(by_mouse.requests, by_keys.requests) << c.name;
        EXPECT_EQ(by_mouse.shown, by_keys.shown) << c.name;
    }
}

TEST_F(PickListMouseTest, AClickOnTheFifthRowThenEnterChoosesItsEntry)
{
    const Outcome out = outcome(100, 1, {click(FIRST_ROW + 4, 20), KEY_ENTER});
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.chosen, 5);
    EXPECT_EQ(strncmp(source.row_text, "Entry 005", 9), 0) << source.row_text;
}

/* Choosing by the mouse: on the cursor row a click, on any row a double click. */
TEST_F(PickListMouseTest, AClickOnTheCursorRowOrADoubleClickChoosesTheRow)
{
    const struct {
        const char *name;
        int start;
        std::vector<int32_t> script;
        int chosen;
        int keys_left; /* of the script, the closing Escape included */
    } cases[] = {
        {"a click on the cursor row", 1, {click(FIRST_ROW, 20)}, 1, 1},
        {"a click on the cursor row after the list moved", 50, {click(FIRST_ROW + 10, 20)}, 50, 1},
        {"two clicks on a row", 1, {click(FIRST_ROW + 6, 20), click(FIRST_ROW + 6, 20)}, 7, 1},
        {"a double click on another row", 1, {double_click(FIRST_ROW + 7, 20)}, 8, 1},
        {"a double click on the cursor row", 1, {double_click(FIRST_ROW, 40)}, 1, 1},
    };
    for (const auto &c : cases) {
        const Outcome out = outcome(100, c.start, c.script);
        EXPECT_EQ(out.result, 0) << c.name;
        EXPECT_EQ(out.chosen, c.chosen) << c.name;
        EXPECT_EQ(headless_keys_left(), c.keys_left) << c.name << ": the run went on after it";
    }
}

TEST_F(PickListMouseTest, AClickOffTheRowsDoesNothing)
{
    const struct {
        const char *name;
        int entries;
        int32_t row, column;
    } cases[] = {
        {"the top border", 100, FIRST_ROW - 1, 20},
        {"the left border", 100, FIRST_ROW + 3, 4},
        {"the right border", 100, FIRST_ROW + 3, 50},
        {"the bottom border", 100, FIRST_ROW + 20, 20},
        {"outside the window", 100, 10, 70},
        {"off the display", 100, 4000, 20},
        {"below a short list", 5, FIRST_ROW + 7, 20},
        {"the short list's border", 5, FIRST_ROW + 5, 20},
    };
    for (const auto &c : cases) {
        const Outcome still = outcome(c.entries, 1, {});
        const Outcome out = outcome(c.entries, 1, {click(c.row, c.column)});
        EXPECT_EQ(out.result, -1) << c.name;
        EXPECT_EQ(out.cursor, 0) << c.name;
        EXPECT_EQ(out.requests, still.requests) << c.name;
        EXPECT_EQ(out.shown, still.shown) << c.name;
        const std::string log = headless_call_log();
        const std::string line = "mouse click at " + std::to_string(c.row) + "," +
                                 std::to_string(c.column) + " -> S1 sedmou_GreedyClick on no field";
        EXPECT_NE(log.find(line), std::string::npos) << c.name << ":\n" << log;
    }
}

/* The wheel is Up and Down, one per notch, with their requests past the edge rows. */
TEST_F(PickListMouseTest, EachNotchOfTheWheelIsAnArrowKey)
{
    const struct {
        const char *name;
        int start;
        std::vector<int32_t> setup; /* keys before the notches */
        int32_t notch, key;
        int notches;
    } cases[] = {
        {"down within the list", 1, {}, wheel_down, KEY_DOWN, 3},
        {"down past the last row", 1, times(KEY_DOWN, 19), wheel_down, KEY_DOWN, 2},
        {"up past row 0", 50, times(KEY_UP, 10), wheel_up, KEY_UP, 3},
        {"up past the first entry", 1, {}, wheel_up, KEY_UP, 1},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> by_keys = c.setup, by_wheel = c.setup;
        for (int n = 0; n < c.notches; ++n) {
            by_keys.push_back(c.key);
            by_wheel.push_back(c.notch);
        }
        const Outcome keys = outcome(100, c.start, by_keys);
        const Outcome wheel = outcome(100, c.start, by_wheel);
        EXPECT_EQ(wheel.requests, keys.requests) << c.name;
        EXPECT_EQ(wheel.cursor, keys.cursor) << c.name;
        EXPECT_EQ(wheel.shown, keys.shown) << c.name;
    }
}

/* The call log tells what the mouse handler made of the event, then each key it delivered, as
 * the keys themselves would be logged. */
TEST_F(PickListMouseTest, TheCallLogShowsTheHandlerAndTheKeysItDelivered)
{
    outcome(100, 1, {click(FIRST_ROW + 2, 20), wheel_up});
    const std::string log = headless_call_log();
    const size_t from = log.find("mouse click");
    ASSERT_NE(from, std::string::npos) << log;
    const std::string expected = "mouse click at 5,20 -> S1 sedmou_GreedyClick on field 2\n"
                                 "screen_current_field(S1) = 0\n"
                                 "screen_goto_field(S1, 1)\n"
                                 "key 0x0F09 -> S1 consumed\n"
                                 "screen_current_field(S1) = 1\n"
                                 "screen_goto_field(S1, 2)\n"
                                 "key 0x0F09 -> S1 consumed\n"
                                 "mouse wheel-up -> S1 sedmou_GreedyClick\n"
                                 "screen_current_field(S1) = 2\n"
                                 "key 0x4800 -> S1 not consumed\n";
    EXPECT_EQ(log.substr(from, expected.size()), expected) << log.substr(from);
}

} // namespace
} // namespace pick_list_test
