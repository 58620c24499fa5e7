/* The mouse handler sedmou_GreedyClick: each mouse event becomes the keys that do the same, each
 * seen first by the screen's key handler; a click on a field moves there by Tab or Shift-Tab and
 * stops where the key handler keeps the cursor or ends the run; a text field that takes typing
 * gets its editing cursor where it was clicked (at most the end of its text); a menu field is
 * pressed with Enter; the cursor field of any other kind is chosen with Enter, as any such field
 * is on a double click; the wheel is Up and Down; labels, blanks, the border, other cells and
 * fields that show nothing take no click; a screen without the handler ignores the mouse. */
#include "tests/screen/screen_test_support.h"

using namespace screen_test;

namespace {

/* What the key handler saw, and what it is told to do with Tab. */
struct Seen {
    std::vector<int32_t> keys;
    bool keep_on_tab = false; /* consume Tab and leave the cursor where it is */
    bool end_on_tab = false;  /* end the run with 7 on Tab */
    bool end_on_enter = true; /* end the run with the cursor field + 1 on Enter */
};
Seen seen;

uint8_t HOST_CALL watch_keys(Screen *screen, int32_t key)
{
    seen.keys.push_back(key);
    if (key == KEY_TAB && (seen.keep_on_tab || seen.end_on_tab)) {
        if (seen.end_on_tab) {
            screen_set_result(screen, 7);
            screen_exit(screen);
        }
        return 1;
    }
    if (key == KEY_ENTER && seen.end_on_enter) {
        screen_set_result(screen, screen_current_field(screen) + 1);
        screen_exit(screen);
        return 1;
    }
    return 0;
}

int32_t click(int32_t row, int32_t column)
{
    return headless_mouse(HEADLESS_MOUSE_CLICK, row, column);
}
int32_t double_click(int32_t row, int32_t column)
{
    return headless_mouse(HEADLESS_MOUSE_DOUBLE_CLICK, row, column);
}

/* A small form in a bordered window whose interior starts at display row 5, column 10:
 *   row 0: label "Code" at column 0, text field 0 "######" at column 6 (display 5, 16-21)
 *   row 1: text field 1 "##########" at column 6              (display 6, 16-25)
 *   row 3: menu field 2 " OK " at column 6                    (display 8, 16-19)
 *          a list-like row, field 3, shown and not edited, at column 12 (display 8, 22-26)
 *   row 4: a blank label
 * On a row of one field and no label (row 1) the whole row stands for the field. */
class MouseTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        seen = Seen();
        Menu *menu = menu_create();
        menu_printf(menu, "@p[0,0]Code");
        menu_printf(menu, "@p[0,6]");
        menu_printf(menu, "@f[######]", static_cast<const char *>(nullptr), &string_behaviour);
        menu_printf(menu, "@p[1,6]");
        menu_printf(menu, "@f[##########]", static_cast<const char *>(nullptr), &string_behaviour);
        menu_printf(menu, "@p[3,6]");
        menu_printf(menu, "@f[ OK ]", static_cast<const char *>(nullptr), &menu_behaviour);
        menu_printf(menu, "@p[3,12]");
        menu_printf(menu, "@f[#####]", static_cast<const char *>(nullptr), &shown_behaviour);
        menu_printf(menu, "@p[4,0] ");
        menu_finish(menu);
        screen_ = screen_from_menu(menu);
        screen_set_border(screen_, bd_prompt);
        screen_set_position(screen_, 5, 10);
        screen_set_width(screen_, 30);
        screen_set_key_handler(screen_, watch_keys);
        screen_set_mouse_handler(screen_, sedmou_GreedyClick);
        screen_set_field_text(screen_, "abc", 0);
        screen_set_field_text(screen_, "row", 3);
        screen_paint(screen_);
    }
    void TearDown() override
    {
        screen_close(screen_);
        HeadlessTest::TearDown();
    }
    int32_t run(std::initializer_list<int32_t> script)
    {
        push(script);
        return screen_run(screen_);
    }
    std::string text(int32_t field) { return screen_field_text(screen_, field); }

    static const FieldBehaviour shown_behaviour; /* a list's row: a text field without typing */
    Screen *screen_ = nullptr;
};

const FieldBehaviour MouseTest::shown_behaviour = {nullptr, nullptr, string_field_key,
                                                   nullptr, nullptr, 0xFFF1};

TEST_F(MouseTest, AClickOnATextFieldMovesThereByTabAndTypingFillsIt)
{
    EXPECT_EQ(run({click(6, 20), 'x', 'y'}), 0);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB, 'x', 'y'}));
    EXPECT_EQ(text(1), "xy        ") << "the editing cursor goes no further than the text's end";
    EXPECT_EQ(text(0), "abc   ");
}

TEST_F(MouseTest, TheEditingCursorGoesToTheCharacterClickedOrTheEndOfTheText)
{
    const struct {
        int32_t column;
        const char *after; /* field 0 after typing 'Z' */
    } cases[] = {
        {16, "Zbc   "}, /* on the first character */
        {17, "aZc   "},
        {18, "abZ   "},
        {21, "abcZ  "}, /* past the text: at its end */
    };
    for (const auto &c : cases) {
        screen_set_field_text(screen_, "abc", 0);
        screen_goto_field(screen_, 1);
        seen = Seen();
        run({click(5, c.column), 'Z'});
        EXPECT_EQ(text(0), c.after) << "column " << c.column;
        EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_SHIFT_TAB, 'Z'}))
            << "a field before the cursor's is reached by Shift-Tab";
    }
}

TEST_F(MouseTest, AClickOnAMenuFieldPressesIt)
{
    EXPECT_EQ(run({click(8, 17)}), 3);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB, KEY_TAB, KEY_ENTER}));
    seen = Seen();
    EXPECT_EQ(run({double_click(8, 17)}), 3) << "pressed once on a double click";
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_ENTER}));
}

TEST_F(MouseTest, AClickOnTheCursorFieldOfAnotherKindChoosesIt)
{
    screen_goto_field(screen_, 3);
    EXPECT_EQ(run({click(8, 24)}), 4);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_ENTER}));
    screen_goto_field(screen_, 0);
    seen = Seen();
    EXPECT_EQ(run({click(8, 24)}), 0) << "moved there, not chosen";
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB, KEY_TAB, KEY_TAB}));
    screen_goto_field(screen_, 0);
    seen = Seen();
    EXPECT_EQ(run({double_click(8, 24)}), 4) << "a double click moves and chooses";
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER}));
    screen_goto_field(screen_, 0);
    seen = Seen();
    EXPECT_EQ(run({double_click(6, 20), 'q'}), 0) << "on a text field a double click is a click";
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB, 'q'}));
}

TEST_F(MouseTest, TheClickStopsWhereTheKeyHandlerKeepsTheCursorOrEndsTheRun)
{
    seen.keep_on_tab = true;
    EXPECT_EQ(run({click(8, 17), 'k'}), 0);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB, 'k'})) << "one Tab, then nothing more";
    EXPECT_EQ(screen_current_field(screen_), 0);
    EXPECT_EQ(text(0), "kbc   ");
    seen = Seen();
    seen.end_on_tab = true;
    EXPECT_EQ(run({click(8, 17), 'k'}), 7);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_TAB}));
    EXPECT_EQ(headless_keys_left(), 1) << "the key after the click is for the next run";
    headless_reset();
}

TEST_F(MouseTest, AClickOnNoFieldDoesNothing)
{
    const struct {
        const char *what;
        int32_t row, column;
    } cases[] = {
        {"the label", 5, 11},
        {"a blank between label and field", 5, 14},
        {"a blank after a field on a row with a label", 5, 30},
        {"a blank row", 7, 20},
        {"the border", 4, 20},
        {"the border's side", 6, 9},
        {"outside the window", 20, 20},
        {"the bottom border", 10, 16},
        {"off the display", 5000, 16},
    };
    for (const auto &c : cases) {
        seen = Seen();
        screen_goto_field(screen_, 1);
        EXPECT_EQ(run({click(c.row, c.column), double_click(c.row, c.column)}), 0) << c.what;
        EXPECT_TRUE(seen.keys.empty()) << c.what;
        EXPECT_EQ(screen_current_field(screen_), 1) << c.what;
    }
    /* A field that shows nothing and takes no typing: a list's row without an entry. */
    screen_set_field_text(screen_, "", 3);
    seen = Seen();
    EXPECT_EQ(run({click(8, 24)}), 0);
    EXPECT_TRUE(seen.keys.empty());
}

TEST_F(MouseTest, TheWheelIsUpAndDown)
{
    screen_goto_field(screen_, 1);
    EXPECT_EQ(run({headless_mouse(HEADLESS_MOUSE_WHEEL_UP, 0, 0), 'u'}), 0);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_UP, 'u'}));
    EXPECT_EQ(text(0), "ubc   ");
    seen = Seen();
    EXPECT_EQ(run({headless_mouse(HEADLESS_MOUSE_WHEEL_DOWN, 40, 70), 'd'}), 0)
        << "wherever the pointer is";
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_DOWN, 'd'}));
    EXPECT_EQ(text(1), "d         ");
}

/* A screen that shows part of its content: the click lands on the content row it shows. */
TEST_F(MouseTest, AClickOnAScrolledScreenHitsTheRowItShows)
{
    screen_set_height(screen_, 2);
    screen_goto_field(screen_, 2); /* the view scrolls down to content row 3 */
    screen_paint(screen_);
    EXPECT_EQ(run({click(5, 17), click(6, 17)}), 3) << "rows 5 and 6 show content rows 2 and 3";
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{KEY_ENTER}));
}

TEST_F(MouseTest, AScreenWithoutTheHandlerIgnoresTheMouse)
{
    screen_set_mouse_handler(screen_, nullptr);
    headless_record_calls(1);
    EXPECT_EQ(run({click(6, 20), 'z'}), 0);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{'z'}));
    EXPECT_EQ(text(0), "zbc   ");
    EXPECT_NE(
        std::string(headless_call_log()).find("mouse click at 6,20 -> S1 has no mouse handler"),
        std::string::npos)
        << headless_call_log();
}

TEST_F(MouseTest, TheCallLogShowsEachEventBeforeItsKeys)
{
    headless_record_calls(1);
    run({click(6, 20), headless_mouse(HEADLESS_MOUSE_WHEEL_DOWN, 0, 0), click(4, 4)});
    const std::string log = headless_call_log();
    const std::string expected = "mouse click at 6,20 -> S1 sedmou_GreedyClick on field 1\n"
                                 "key 0x0F09 -> S1 not consumed\n"
                                 "mouse wheel-down -> S1 sedmou_GreedyClick\n"
                                 "key 0x5000 -> S1 not consumed\n"
                                 "mouse click at 4,4 -> S1 sedmou_GreedyClick on no field\n"
                                 "keys ran out -> S1 ends as on Escape\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST(HeadlessMouse, EntriesAreNoKeyCodes)
{
    const int32_t entries[] = {
        headless_mouse(HEADLESS_MOUSE_CLICK, 0, 0),
        headless_mouse(HEADLESS_MOUSE_DOUBLE_CLICK, 24, 79),
        headless_mouse(HEADLESS_MOUSE_WHEEL_UP, 0, 0),
        headless_mouse(HEADLESS_MOUSE_WHEEL_DOWN, -1, 99999),
    };
    for (int32_t entry : entries) {
        EXPECT_GT(entry, 0xFFFF);
        EXPECT_NE(entry, HEADLESS_SNAPSHOT);
        EXPECT_NE(entry, 0x10000) << "the terminal's resize key";
    }
    EXPECT_EQ(headless_mouse(0, 1, 1), 0);
    EXPECT_EQ(headless_mouse(5, 1, 1), 0);
    EXPECT_NE(headless_mouse(HEADLESS_MOUSE_CLICK, 1, 2),
              headless_mouse(HEADLESS_MOUSE_CLICK, 2, 1));
}

} /* namespace */
