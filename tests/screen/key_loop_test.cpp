/* The key loop: the key handler sees every key first; a consumed key goes no further; screen_exit
 * ends the run with the last result when the handler returns; Escape, and a script that runs out,
 * end it with 0; Tab / Shift-Tab / Enter / Up / Down move the cursor field; text fields take
 * typing and their editing keys, menu fields do not; snapshots (only the newest kept) and the key
 * hook. */
#include "tests/screen/screen_test_support.h"

#include "platform/screen/screen_codepage.h"

using namespace screen_test;

namespace {

/* What the test handler saw and what it is told to do, kept where the handler can reach it:
 * the screen library calls it with the screen and the key alone. */
struct HandlerScript {
    std::vector<int32_t> seen;   /* keys in the order the handler got them */
    std::vector<int32_t> fields; /* the cursor field when each key came */
    int32_t consume = -1;        /* this key is consumed */
    int32_t exit_key = -1;       /* this key sets the result and exits */
    int32_t exit_result = 0;
    bool set_result_only = false; /* on exit_key: set the result but do not exit */
    int32_t close_key = -1;       /* this key closes the screen from inside the run */
};
HandlerScript script;

uint8_t HOST_CALL test_handler(Screen *screen, int32_t key)
{
    script.seen.push_back(key);
    script.fields.push_back(screen_current_field(screen));
    if (key == script.exit_key) {
        screen_set_result(screen, script.exit_result);
        if (!script.set_result_only)
            screen_exit(screen);
        return 1;
    }
    if (key == script.close_key) {
        screen_close(screen);
        return 1;
    }
    return key == script.consume ? 1 : 0;
}

class KeyLoopTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        script = HandlerScript();
        screen_ = make_list(3, 5);
        screen_set_position(screen_, 0, 0);
        screen_set_colours(screen_, 0x07, 0x17, 0x71);
    }
    void TearDown() override
    {
        screen_close(screen_);
        HeadlessTest::TearDown();
    }
    Screen *screen_ = nullptr;
};

TEST_F(KeyLoopTest, HandlerSeesEveryKeyFirstAndConsumedKeysGoNoFurther)
{
    screen_set_key_handler(screen_, test_handler);
    script.consume = 'x';
    headless_push_text("axb");
    EXPECT_EQ(screen_run(screen_), 0) << "the script ran out";
    EXPECT_EQ(script.seen, (std::vector<int32_t>{'a', 'x', 'b'}));
    EXPECT_STREQ(screen_field_text(screen_, 0), "ab   ") << "the consumed x was not typed";
}

TEST_F(KeyLoopTest, ExitEndsTheRunWithTheLastResult)
{
    struct {
        int32_t result;
        bool set_only;
        int32_t expected;
        int keys_left;
    } const cases[] = {
        {7, false, 7, 1}, /* exit at once, the key after it stays in the script */
        {-3, false, -3, 1},
        {0, false, 0, 1},
        {9, true, 0, 0}, /* a result without exit: the run goes on until Escape */
    };
    for (const auto &c : cases) {
        headless_reset();
        script = HandlerScript();
        script.exit_key = KEY_F10;
        script.exit_result = c.result;
        script.set_result_only = c.set_only;
        Screen *screen = make_list(2, 3);
        screen_set_key_handler(screen, test_handler);
        push({'a', KEY_F10, KEY_ESCAPE});
        EXPECT_EQ(screen_run(screen), c.expected) << "result " << c.result;
        EXPECT_EQ(headless_keys_left(), c.keys_left) << "result " << c.result;
        screen_close(screen);
    }
}

TEST_F(KeyLoopTest, EscapeEndsTheRunUnlessTheHandlerConsumesIt)
{
    for (int32_t escape : {static_cast<int32_t>(KEY_ESCAPE), 0x1B}) {
        headless_reset();
        push({'q', escape, 'z'});
        EXPECT_EQ(screen_run(screen_), 0);
        EXPECT_EQ(headless_keys_left(), 1) << "escape 0x" << std::hex << escape;
    }
    headless_reset();
    screen_set_key_handler(screen_, test_handler);
    script.consume = KEY_ESCAPE;
    script.exit_key = 'e';
    script.exit_result = 5;
    push({KEY_ESCAPE, 'e'});
    EXPECT_EQ(screen_run(screen_), 5) << "a consumed Escape does not end the run";
}

TEST_F(KeyLoopTest, ARunWithoutKeysEndsAsOnEscape)
{
    screen_set_result(screen_, 4);
    EXPECT_EQ(screen_run(screen_), 0);
}

struct MoveCase {
    int32_t start; /* cursor field before the key */
    int32_t key;
    int32_t expected;
};

TEST_F(KeyLoopTest, KeysMoveTheCursorFieldInAList)
{
    const MoveCase cases[] = {
        {0, KEY_TAB, 1},   {2, KEY_TAB, 0},   {0, KEY_SHIFT_TAB, 2}, {2, KEY_SHIFT_TAB, 1},
        {1, KEY_ENTER, 2}, {2, KEY_ENTER, 0}, {1, KEY_ENTER_ALT, 2}, {0, KEY_DOWN, 1},
        {2, KEY_DOWN, 2},  {1, KEY_UP, 0},    {0, KEY_UP, 0},        {1, KEY_PGDN, 1},
    };
    for (const MoveCase &c : cases) {
        screen_goto_field(screen_, c.start);
        headless_push_key(c.key);
        screen_run(screen_);
        EXPECT_EQ(screen_current_field(screen_), c.expected)
            << "from " << c.start << " key 0x" << std::hex << c.key;
    }
}

TEST_F(KeyLoopTest, UpAndDownAreGeometric)
{
    /*   row 0:  f0 at column 0        f1 at column 20
     *   row 2:  f2 at column 0        f3 at column 20
     *   row 4:            f4 at column 10                 */
    Screen *screen = make_screen({{0, 0, "###", &string_behaviour},
                                  {0, 20, "###", &string_behaviour},
                                  {2, 0, "###", &string_behaviour},
                                  {2, 20, "###", &string_behaviour},
                                  {4, 10, "###", &string_behaviour}});
    const MoveCase cases[] = {
        {1, KEY_DOWN, 3}, {0, KEY_DOWN, 2}, {3, KEY_DOWN, 4}, {4, KEY_DOWN, 4},
        {4, KEY_UP, 2},   {3, KEY_UP, 1},   {0, KEY_UP, 0},
    };
    for (const MoveCase &c : cases) {
        screen_goto_field(screen, c.start);
        if (c.key == KEY_DOWN)
            screen_field_down(screen);
        else
            screen_field_up(screen);
        EXPECT_EQ(screen_current_field(screen), c.expected) << "operation from " << c.start;
        screen_goto_field(screen, c.start);
        headless_push_key(c.key);
        screen_run(screen);
        EXPECT_EQ(screen_current_field(screen), c.expected) << "key from " << c.start;
    }
    screen_goto_field(screen, 4);
    screen_field_next(screen);
    EXPECT_EQ(screen_current_field(screen), 0) << "next wraps from the last field";
    screen_field_prev(screen);
    EXPECT_EQ(screen_current_field(screen), 4) << "previous wraps from the first";
    screen_close(screen);
}

struct EditCase {
    const char *start;         /* field 0's text before */
    std::vector<int32_t> keys; /* after the cursor has entered the field (at its start) */
    const char *expected;
};

TEST_F(KeyLoopTest, TextFieldTakesTypingAndEditingKeys)
{
    const EditCase cases[] = {
        {"", {'a', 'b', 'c'}, "abc  "},
        {"", {'a', 'b', 'c', 'd', 'e', 'f', 'g'}, "abcde"},
        {"", {'a', 'b', KEY_BACKSPACE, 'c'}, "ac   "},
        {"", {KEY_BACKSPACE}, "     "},
        {"wxyz", {'A'}, "Axyz "},
        {"abcd", {KEY_END, KEY_LEFT, KEY_LEFT, KEY_DELETE}, "abd  "},
        {"abcd", {KEY_END, KEY_BACKSPACE}, "abc  "},
        {"abcd", {KEY_DELETE, KEY_DELETE}, "cd   "},
        {"abcd", {KEY_RIGHT, KEY_RIGHT, 'Z'}, "abZd "},
        {"ab", {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'Z'}, "abZ  "},
        {"abcd", {KEY_END, KEY_HOME, 'Z'}, "Zbcd "},
        {"abcde", {KEY_END, 'Z'}, "abcde"},
        {"abcde", {KEY_END, KEY_BACKSPACE, 'Z'}, "abcdZ"},
        {"ab", {KEY_LEFT, 'Z'}, "Zb   "},
        {"ab", {0x1E00, KEY_INSERT, 0x0101, 0x7F}, "ab   "},
    };
    for (const EditCase &c : cases) {
        screen_set_field_text(screen_, c.start, 0);
        screen_goto_field(screen_, 0);
        headless_push_keys(c.keys.data(), static_cast<int32_t>(c.keys.size()));
        screen_run(screen_);
        EXPECT_STREQ(screen_field_text(screen_, 0), c.expected) << "from \"" << c.start << "\"";
    }
}

/* A text field takes every printable byte of the code page, from 0x80 up too (0x81 is 'ü' in
 * 850 and 437, 'ü' is 0xFC in 1252), and none that the code page has no printable character
 * for: the key then goes unused and the field stays as it was. */
TEST_F(KeyLoopTest, TextFieldTakesThePrintableBytesOfTheCodePage)
{
    const struct {
        int32_t codepage;
        std::vector<int32_t> keys;
        const char *expected;
    } cases[] = {
        {850, {'M', 0x81, 0xE1, 0xFF, 0xC9}, "M\x81\xE1\xFF\xC9"},
        {850, {0x1A81, 0x0084}, "\x81\x84   "}, /* with or without a scan code */
        {437, {0x81, 0xE1, 0x9B}, "\x81\xE1\x9B  "},
        {1252, {0xFC, 0x80, 0x81, 0x8D, 0x90, 0xDF}, "\xFC\x80\xDF  "},
        {850, {0x7F, 0x1F, 0x81}, "\x81    "},
    };
    char why[100];
    for (const auto &c : cases) {
        ASSERT_EQ(screen_set_codepage(c.codepage, why, sizeof why), SCREEN_CODEPAGE_OK) << why;
        screen_set_field_text(screen_, "", 0);
        screen_goto_field(screen_, 0);
        headless_push_keys(c.keys.data(), static_cast<int32_t>(c.keys.size()));
        screen_run(screen_);
        EXPECT_EQ(std::string(screen_field_text(screen_, 0)), c.expected)
            << "code page " << c.codepage;
    }
    ASSERT_EQ(screen_set_codepage(850, why, sizeof why), SCREEN_CODEPAGE_OK) << why;
}

/* A text field whose behaviour does not enter it for editing (no string_field_enter in slot 1,
 * as the lookups give their list rows) shows its text and takes the cursor, but no typing and no
 * editing key changes it, whatever the character. */
TEST_F(KeyLoopTest, ATextFieldNotEnteredForEditingTakesNoTyping)
{
    static const FieldBehaviour row_behaviour = {nullptr, nullptr, string_field_key,
                                                 nullptr, nullptr, 0xFFF1};
    Screen *rows = make_list(2, 5, &row_behaviour);
    screen_set_position(rows, 5, 0);
    screen_set_field_text(rows, "abcd", 0);
    push({'x', 0x81, 0x1A81, KEY_END, KEY_BACKSPACE, KEY_HOME, KEY_DELETE, ' ', KEY_DOWN, 'y'});
    screen_run(rows);
    EXPECT_STREQ(screen_field_text(rows, 0), "abcd ");
    EXPECT_STREQ(screen_field_text(rows, 1), "     ");
    EXPECT_EQ(screen_current_field(rows), 1) << "the cursor moves over the rows as ever";
    screen_close(rows);
}

TEST_F(KeyLoopTest, TypingIsShownInTheCursorFieldColour)
{
    push({'h', 'i', HEADLESS_SNAPSHOT, KEY_TAB, HEADLESS_SNAPSHOT});
    screen_run(screen_);
    ASSERT_EQ(headless_snapshot_count(), 2);
    EXPECT_EQ(std::string(headless_snapshot(0)).substr(0, 5), "hi   ");
    EXPECT_EQ(headless_snapshot_attr(0, 0, 0), 0x71);
    EXPECT_EQ(headless_snapshot_attr(0, 1, 0), 0x17);
    EXPECT_EQ(headless_snapshot_attr(1, 0, 0), 0x17) << "after Tab field 0 is a plain field again";
    EXPECT_EQ(headless_snapshot_attr(1, 1, 0), 0x71);
    EXPECT_EQ(headless_snapshot(2), nullptr);
}

/* A snapshot before every key of a long script: only the newest HEADLESS_SNAPSHOTS_KEPT are
 * kept, the count still counts all, and the kept ones are the right ones. */
TEST_F(KeyLoopTest, LongScriptKeepsOnlyTheNewestSnapshots)
{
    const int tabs = 1000;
    for (int i = 0; i < tabs; ++i)
        push({HEADLESS_SNAPSHOT, KEY_TAB});
    push({HEADLESS_SNAPSHOT});
    screen_run(screen_);
    ASSERT_EQ(headless_snapshot_count(), tabs + 1);
    const int oldest_kept = tabs + 1 - HEADLESS_SNAPSHOTS_KEPT;
    EXPECT_EQ(headless_snapshot(oldest_kept - 1), nullptr) << "an old snapshot was kept";
    EXPECT_EQ(headless_snapshot(0), nullptr);
    EXPECT_EQ(headless_snapshot_attr(0, 0, 0), 0);
    EXPECT_EQ(headless_snapshot(tabs + 1), nullptr);
    /* Snapshot i was taken after i Tabs, with the cursor on field i % 3 of the three rows. */
    for (int i = oldest_kept; i <= tabs; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(headless_snapshot(i), nullptr);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(headless_snapshot_attr(i, row, 0), row == i % 3 ? 0x71 : 0x17);
    }
    headless_reset();
    EXPECT_EQ(headless_snapshot_count(), 0);
    EXPECT_EQ(headless_snapshot(tabs), nullptr);
}

TEST_F(KeyLoopTest, MenuAndPlainFieldsTakeNoTyping)
{
    Screen *screen = make_screen({{0, 0, "######", &menu_behaviour},
                                  {1, 0, "######", &plain_behaviour},
                                  {2, 0, "######", nullptr}});
    for (int field = 0; field < 3; ++field) {
        screen_set_field_text(screen, "Save", field);
        screen_goto_field(screen, field);
        push({'x', KEY_BACKSPACE, KEY_DELETE, KEY_END, 'y'});
        screen_run(screen);
        EXPECT_STREQ(screen_field_text(screen, field), "Save  ") << "field " << field;
    }
    screen_close(screen);
}

TEST_F(KeyLoopTest, KeyHookRunsBeforeEachKeyButNotForSnapshots)
{
    struct Seen {
        std::vector<int32_t> keys;
        Screen *screen = nullptr;
    } seen;
    headless_set_key_hook(
        [](Screen *screen, int32_t key, void *context) {
            Seen *s = static_cast<Seen *>(context);
            s->keys.push_back(key);
            s->screen = screen;
        },
        &seen);
    push({'a', HEADLESS_SNAPSHOT, KEY_TAB, KEY_ESCAPE, 'z'});
    screen_run(screen_);
    EXPECT_EQ(seen.keys, (std::vector<int32_t>{'a', KEY_TAB, KEY_ESCAPE}));
    EXPECT_EQ(seen.screen, screen_);
    EXPECT_EQ(headless_snapshot_count(), 1);
}

TEST_F(KeyLoopTest, NeverPaintedScreenIsPaintedByTheRun)
{
    screen_set_field_text(screen_, "shown", 1);
    push({HEADLESS_SNAPSHOT});
    screen_run(screen_);
    EXPECT_EQ(std::string(headless_snapshot(0)).substr(81, 5), "shown");
    EXPECT_EQ(grid(1, 0, 5), "shown") << "the screen stays on the display after its run";
}

TEST_F(KeyLoopTest, ClosingTheScreenFromItsHandlerEndsTheRun)
{
    Screen *screen = make_list(2, 4);
    screen_set_key_handler(screen, test_handler);
    script.close_key = 'c';
    push({'a', 'c', 'b'});
    EXPECT_EQ(screen_run(screen), 0);
    EXPECT_EQ(headless_keys_left(), 1);
    EXPECT_EQ(headless_open_screens(), 1) << "only the fixture's screen is left";
    EXPECT_EQ(grid(1, 1, 4), "    ") << "the closed screen gave back its cells";
}

TEST_F(KeyLoopTest, KeyCharAndTone)
{
    EXPECT_EQ(key_char(KEY_ENTER), 0x0D);
    EXPECT_EQ(key_char(0x1E61), 'a');
    EXPECT_EQ(key_char(KEY_UP), 0);
    sound_tone(880, 10);
    sound_tone(-2, 10);
    EXPECT_EQ(headless_tone_count(), 2);
    EXPECT_EQ(headless_last_tone(), -2);
    headless_reset();
    EXPECT_EQ(headless_tone_count(), 0);
}

} /* namespace */
