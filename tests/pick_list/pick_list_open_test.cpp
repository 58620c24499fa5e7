/* Opening a list: the requests of the fill and the centring, what a person sees when it opens,
 * the row template and geometry, and every result of a run that is not a key action. */
#include "pick_list_support.h"

#include <string.h>

#include "list_calls.h"

#include <string>

namespace pick_list_test {
namespace {

/* --- Fill and centring --- */

struct OpeningCase {
    const char *name;
    int entries, start, visible_rows;
    int first_shown, filled, cursor; /* the rows open on first_shown.., cursor on that row */
    int starts, nexts, prevs;        /* requests of the fill and the centring */
};

const OpeningCase opening_cases[] = {
    /* fill 50-69, centring pulls in 49..40 and drops 69..60 */
    {"100 entries from 50", 100, 50, 20, 40, 20, 10, 1, 19, 10},
    /* fill 95-100 (the 6th NEXT fails), centring fills up with 94..81 and stops */
    {"100 entries from 95", 100, 95, 20, 81, 20, 14, 1, 6, 14},
    /* fill 3-22, centring pulls in 2 and 1, then nothing earlier */
    {"100 entries from 3", 100, 3, 20, 1, 20, 2, 1, 19, 3},
    /* 21 rows: visible_rows / 2 is 10 as for 20 */
    {"21 rows from 50", 100, 50, 21, 40, 21, 10, 1, 20, 10},
    /* five rows: five NEXT (the last fails), one PREV that fails */
    {"five entries", 5, 1, 20, 1, 5, 0, 1, 5, 1},
    {"one visible row", 100, 50, 1, 50, 1, 0, 1, 0, 0},
    {"two visible rows", 100, 50, 2, 49, 2, 1, 1, 1, 1},
    {"single entry", 1, 1, 20, 1, 1, 0, 1, 1, 1},
};

TEST_F(PickListTest, FillAndCentringFollowTheSource)
{
    for (const OpeningCase &c : opening_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(c.entries, c.start, true);
        spec.visible_rows = c.visible_rows;

        EXPECT_EQ(run({}), PICK_LIST_LEFT);
        ASSERT_EQ(views.size(), 1u); /* the closing Escape */
        const View &v = final_view();
        EXPECT_EQ(shown(v, c.visible_rows), [&] {
            std::vector<int> rows = range(c.first_shown, c.first_shown + c.filled - 1);
            rows.resize((size_t)c.visible_rows, 0);
            return rows;
        }());
        EXPECT_EQ(v.cursor, c.cursor);
        EXPECT_EQ(shown(v, c.visible_rows)[(size_t)c.cursor], c.start) << "start row under cursor";
        EXPECT_EQ(v.requests[PICK_START], c.starts);
        EXPECT_EQ(v.requests[PICK_NEXT], c.nexts);
        EXPECT_EQ(v.requests[PICK_PREV], c.prevs);
        EXPECT_EQ(v.requests[PICK_LAST], 0);
        /* Every PICK_PREV of the centring steps from the row on top. */
        int expected_from = c.start;
        for (const Request &r : source.log) {
            if (r.command != PICK_PREV)
                continue;
            EXPECT_EQ(r.from, expected_from);
            --expected_from;
        }
        /* The window is only as high as the filled rows. */
        std::string log = headless_call_log();
        std::string height = "screen_set_height(S1, " + std::to_string(c.filled) + ")";
        if (c.filled < c.visible_rows) {
            EXPECT_NE(log.find(height), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("screen_set_height"), std::string::npos) << log;
        }
    }
}

/* --- What a person sees --- */

/* The grid cell text of one screen row, from a snapshot. */
std::string grid_row(int snapshot, int row)
{
    const char *text = headless_snapshot(snapshot);
    if (!text)
        return std::string();
    return std::string(text + (size_t)row * (HEADLESS_COLUMNS + 1), HEADLESS_COLUMNS);
}

TEST_F(PickListTest, OpensAsABorderedWindowWithTitlePromptAndHighlightedStartRow)
{
    source.reset(100, 50, true);
    EXPECT_EQ(run({HEADLESS_SNAPSHOT}), PICK_LIST_LEFT);
    ASSERT_EQ(headless_snapshot_count(), 1);

    /* Interior at row 3, column 5, 45 columns by 20 rows; the border one cell outside it. */
    const int top = 3, left = 5, width = 45, height = 20;
    std::string title_line = grid_row(0, top - 1);
    size_t title_at = title_line.find("< Select Location >");
    ASSERT_NE(title_at, std::string::npos) << title_line;
    EXPECT_GT(title_at, (size_t)(left - 1));
    EXPECT_LT(title_at + strlen("< Select Location >"), (size_t)(left + width + 1));
    EXPECT_NE(grid_row(0, top + height).find("ESC to exit"), std::string::npos);
    for (int row = top - 1; row <= top + height; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NE(grid_row(0, row)[(size_t)(left - 1)], ' ') << "left border";
        EXPECT_NE(grid_row(0, row)[(size_t)(left + width)], ' ') << "right border";
        EXPECT_EQ(headless_snapshot_attr(0, row, left - 1), COLOUR_BORDER);
    }
    for (int j = 0; j < height; ++j) {
        SCOPED_TRACE(j);
        std::string line = grid_row(0, top + j);
        char expected[32];
        snprintf(expected, sizeof expected, "Entry %03d", 40 + j);
        /* one blank column, then the 43 data positions, then one blank column */
        EXPECT_EQ(line.substr((size_t)left, 1), " ");
        EXPECT_EQ(line.substr((size_t)left + 1, 9), expected);
        EXPECT_EQ(line.substr((size_t)left + 10, 35), std::string(35, ' '));
        uint8_t attr = headless_snapshot_attr(0, top + j, left + 1);
        EXPECT_EQ(attr, j == 10 ? COLOUR_3 : COLOUR_2) << "row " << j;
    }
    /* Nothing of the window remains once the run has returned. */
    EXPECT_EQ(std::string(headless_row(top)).find("Entry"), std::string::npos);
}

TEST_F(PickListTest, ShortListWindowIsOnlyAsHighAsItsRows)
{
    source.reset(5, 1, true);
    EXPECT_EQ(run({HEADLESS_SNAPSHOT}), PICK_LIST_LEFT);
    ASSERT_EQ(headless_snapshot_count(), 1);
    for (int j = 0; j < 5; ++j)
        EXPECT_NE(grid_row(0, 3 + j).find("Entry 00" + std::to_string(j + 1)), std::string::npos);
    EXPECT_NE(grid_row(0, 8).find("ESC to exit"), std::string::npos) << "bottom border on row 8";
    for (int row = 9; row < HEADLESS_ROWS; ++row)
        EXPECT_EQ(grid_row(0, row), std::string(HEADLESS_COLUMNS, ' ')) << row;
    EXPECT_EQ(headless_snapshot_attr(0, 3, 6), COLOUR_3) << "cursor on row 0";
}

/* --- Row template and geometry --- */

struct GeometryCase {
    const char *name;
    int32_t left_column;
    std::vector<int32_t> widths;
    std::string positions; /* between "@f[" and "]" */
    int row_column, window_width;
};

const GeometryCase geometry_cases[] = {
    {"location and doctor lookups", 5, {0, 43, 0}, std::string(43, '#'), 1, 45},
    {"area lookup", 5, {0, 22, 0}, std::string(22, '#'), 1, 24},
    {"four segments",
     5,
     {2, 10, 3, 5},
     "  " + std::string(10, '#') + "   " + std::string(5, '#'),
     1,
     22},
    {"wide row scrolls", 40, {0, 43, 0}, std::string(43, '#'), 0, 37},
    {"77 is below 78", 31, {0, 43, 0}, std::string(43, '#'), 1, 45},
    {"78 is not below 78", 32, {0, 43, 0}, std::string(43, '#'), 0, 45},
    {"zero and negative widths add nothing", 5, {-3, 4, 0, -1}, std::string(4, '#'), 1, 6},
    /* the segment starting at 483 is taken whole; the next one would start at 493 */
    {"no segment starts at 490 or later",
     70,
     {480, 10, 5},
     std::string(480, ' ') + std::string(10, '#'),
     0,
     7},
    {"a segment starting at 490 is not taken", 70, {487, 5}, std::string(487, ' '), 1, 489},
    {"495 positions fill the buffer",
     70,
     {486, 9},
     std::string(486, ' ') + std::string(9, '#'),
     0,
     7},
};

TEST_F(PickListTest, TemplateAndGeometryFollowTheSegments)
{
    for (const GeometryCase &c : geometry_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(100, 1, true);
        spec.left_column = c.left_column;
        spec.segment_count = (int32_t)c.widths.size();
        spec.segment_widths = c.widths.data();
        spec.visible_rows = 2;

        EXPECT_EQ(run({}), PICK_LIST_LEFT);
        std::string log = headless_call_log();
        std::string field =
            "menu_printf(M1, \"@f[" + c.positions + "]\", NULL, " + list_calls::ROW_BEHAVIOUR + ")";
        for (int j = 0; j < 2; ++j) {
            std::string place = "menu_printf(M1, \"@p[" + std::to_string(j) + "," +
                                std::to_string(c.row_column) + "]\")\n" + field + "\n";
            EXPECT_NE(log.find(place), std::string::npos) << "row " << j << "\n" << log;
        }
        std::string width = "screen_set_width(S1, " + std::to_string(c.window_width) + ")";
        EXPECT_NE(log.find(width), std::string::npos) << log;
    }
}

TEST_F(PickListTest, WideRowsStartAtColumnZeroAndScrollSidewaysByTwo)
{
    spec.left_column = 40;
    source.reset(100, 1, true);
    EXPECT_EQ(run({HEADLESS_SNAPSHOT, KEY_RIGHT, HEADLESS_SNAPSHOT, KEY_LEFT, HEADLESS_SNAPSHOT}),
              PICK_LIST_LEFT);
    ASSERT_EQ(headless_snapshot_count(), 3);
    EXPECT_EQ(grid_row(0, 3).substr(40, 9), "Entry 001") << "row at column 0 of the window";
    EXPECT_NE(grid_row(0, 3)[39], ' ') << "left border";
    EXPECT_NE(grid_row(0, 3)[77], ' ') << "right border after 37 columns";
    EXPECT_EQ(grid_row(1, 3).substr(40, 7), "try 001") << "Right shows two columns further";
    EXPECT_EQ(grid_row(2, 3).substr(40, 9), "Entry 001") << "Left shows them again";
    std::vector<KeyCalls> keys = key_calls();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_NE(keys[0].calls.find("screen_scroll_right(S1, 2)"), std::string::npos);
    EXPECT_NE(keys[1].calls.find("screen_scroll_left(S1, 2)"), std::string::npos);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(keys[k].consumed);
        EXPECT_EQ(keys[k].calls.find("screen_redraw_fields"), std::string::npos) << "no redraw";
    }
}

/* --- Building, configuring and closing --- */

using list_calls::Lines;
using list_calls::set_row;
using list_calls::operator+;

/* field_text of a row as the screen hands it out: the row text blank-padded to 43 positions. */
std::string row_of(int entry)
{
    char text[16];
    snprintf(text, sizeof text, "Entry %03d", entry);
    return std::string(text) + std::string(43 - strlen(text), ' ');
}

std::string entry_text(int entry) { return row_of(entry).substr(0, 9); }

/* The whole log of a run on two rows over three entries, from the building of the screen to its
 * close: the fill (1 and 2; the centring's PICK_PREV from 1 delivers nothing), then Down on row
 * 0 (the library's), Down on the last row (entry 3 comes in below), Up on row 1 (the library's),
 * Up on row 0 (entry 1 comes in on top), a letter (swallowed), and Enter on row 0. Each key's
 * handler first asks for the cursor's row. */
TEST_F(PickListTest, BuildsConfiguresFillsPaintsAndRunsInOrder)
{
    source.reset(3, 1, true);
    spec.visible_rows = 2;
    EXPECT_EQ(run_with_script({KEY_DOWN, KEY_DOWN, KEY_UP, KEY_UP, 'a', KEY_ENTER}),
              PICK_LIST_CHOSEN);
    const Lines expected = list_calls::building(spec, 43) +
                           Lines{set_row(entry_text(1), 0), set_row(entry_text(2), 1)} +
                           list_calls::showing(spec, 2, 0) +
                           Lines{
                               "screen_current_field(S1) = 0",
                               "key 0x5000 -> S1 not consumed",
                               "screen_current_field(S1) = 1",
                               "screen_field_text(S1, 1) = \"" + row_of(2) + "\"",
                               set_row(row_of(2), 0),
                               set_row(entry_text(3), 1),
                               "screen_redraw_fields(S1)",
                               "display_flush()",
                               "key 0x5000 -> S1 consumed",
                               "screen_current_field(S1) = 1",
                               "key 0x4800 -> S1 not consumed",
                               "screen_current_field(S1) = 0",
                               "screen_field_text(S1, 0) = \"" + row_of(2) + "\"",
                               set_row(row_of(2), 1),
                               set_row(entry_text(1), 0),
                               "screen_redraw_fields(S1)",
                               "display_flush()",
                               "key 0x4800 -> S1 consumed",
                               "screen_current_field(S1) = 0",
                               "key_char(0x0061) = 97",
                               "key 0x0061 -> S1 consumed",
                               "screen_current_field(S1) = 0",
                               "screen_set_result(S1, 1)",
                               "screen_exit(S1)",
                               "key 0x1C0D -> S1 consumed",
                               "screen_run(S1) = 1",
                               "screen_field_text(S1, 0) = \"" + row_of(1) + "\"",
                               "screen_close(S1)",
                           };
    EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(), expected));
    EXPECT_EQ(TestSource::number_of(source.current), 1);
}

/* A short list: the window is made as high as its rows before it is painted; Escape, which the
 * handler leaves to the library, ends the run without a choice. */
TEST_F(PickListTest, ShortListCallsFromBuildingToEscape)
{
    source.reset(3, 2, true);
    spec = PickListSpec{0x01, 0x02, 0x03, 0x04, 6, 7, nullptr, 5, 3, widths}; /* no title */
    EXPECT_EQ(run_with_script({KEY_ESCAPE}), PICK_LIST_LEFT);
    const Lines expected =
        list_calls::building(spec, 43) +
        /* fill 2 and 3; the centring pulls in 1 on top; then PICK_PREV from 1 delivers nothing */
        Lines{set_row(entry_text(2), 0),
              set_row(entry_text(3), 1),
              "screen_field_text(S1, 1) = \"" + row_of(3) + "\"",
              set_row(row_of(3), 2),
              "screen_field_text(S1, 0) = \"" + row_of(2) + "\"",
              set_row(row_of(2), 1),
              set_row(entry_text(1), 0)} +
        list_calls::showing(spec, 3, 1) +
        /* Escape is no key of the table above the printable test, so its character is tested */
        Lines{"screen_current_field(S1) = 1", "key_char(0x011B) = 27",
              "key 0x011B -> S1 not consumed", "screen_run(S1) = 0", "screen_close(S1)"};
    EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(), expected));
}

TEST_F(PickListTest, NoTitleMeansNoTitleCall)
{
    spec.title = nullptr;
    EXPECT_EQ(run({}), PICK_LIST_LEFT);
    EXPECT_EQ(std::string(headless_call_log()).find("screen_set_title"), std::string::npos);
}

TEST_F(PickListTest, NothingToListClosesTheScreenUnpaintedAfterOneRequest)
{
    source.reset(0, 1, true);
    EXPECT_EQ(run_with_script({KEY_ENTER}), PICK_LIST_NO_ROWS);
    EXPECT_EQ(source.log.size(), 1u);
    EXPECT_EQ(source.requests[PICK_START], 1);
    EXPECT_TRUE(test_common::same_lines(
        test_common::call_log_lines(), list_calls::building(spec, 43) + Lines{"screen_close(S1)"}));
    EXPECT_EQ(headless_keys_left(), 1) << "no key was read";
}

/* --- Choosing and leaving --- */

struct ChoiceCase {
    const char *name;
    int start;
    std::vector<int32_t> keys; /* ending with the key that chooses */
    int chosen_entry;
};

const ChoiceCase choice_cases[] = {
    {"Enter on row 4", 1, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 5},
    {"the other Enter on row 4", 1, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER_ALT}, 5},
    {"Enter on the start row", 50, {KEY_ENTER}, 50},
    {"Enter after Up from the start row", 50, {KEY_UP, KEY_ENTER}, 49},
    {"Enter after End", 50, {KEY_END, KEY_ENTER}, 100},
    /* rows 40-59: Up to row 0, three more bring in 39, 38, 37 on top; row 3 is then entry 40 */
    {"Enter after rows came in on top",
     50,
     {KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP,
      KEY_UP, KEY_UP, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER},
     40},
    /* rows 1-20: Down to row 19, three more bring in 21, 22, 23 below; row 16 is entry 20 */
    {"Enter after rows came in below",
     1,
     {KEY_PGDN, KEY_PGUP, KEY_END,  KEY_HOME, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
      KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
      KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
      KEY_DOWN, KEY_DOWN, KEY_UP,   KEY_UP,   KEY_UP,   KEY_ENTER},
     20},
};

TEST_F(PickListTest, EnterChoosesTheCursorRow)
{
    for (const ChoiceCase &c : choice_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        source.reset(100, c.start, true);

        EXPECT_EQ(run_with_script(c.keys), PICK_LIST_CHOSEN);
        ASSERT_TRUE(source.is_live(source.current)) << "the chosen entry still exists";
        EXPECT_EQ(TestSource::number_of(source.current), c.chosen_entry);
        char expected[64];
        snprintf(expected, sizeof expected, "Entry %03d%34s", c.chosen_entry, "");
        EXPECT_EQ(std::string(source.row_text, 43), expected);
        EXPECT_EQ(source.row_text[43], 'x') << "only data_length characters are written";
        EXPECT_EQ(headless_keys_left(), 0);
    }
}

TEST_F(PickListTest, EscapeLeavesWithoutAChoiceAndTheLastDeliveryInPlace)
{
    source.reset(100, 50, true);
    EXPECT_EQ(run_with_script({KEY_DOWN, KEY_ESCAPE}), PICK_LIST_LEFT);
    /* The centring's last delivery was entry 40. */
    ASSERT_TRUE(source.is_live(source.current));
    EXPECT_EQ(TestSource::number_of(source.current), 40);
    EXPECT_STREQ(source.row_text, "Entry 040");
    std::vector<KeyCalls> keys = key_calls();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[1].consumed) << "Escape belongs to the library";
    EXPECT_EQ(std::string(headless_call_log()).find("keys ran out"), std::string::npos);
}

/* Moves the cursor below the filled rows before the first key, as a screen could be driven. */
class BeyondFilledRows : public PickListTest {
protected:
    void before_key(Screen *screen, int32_t, size_t index) override
    {
        if (index == 0)
            screen_goto_field(screen, 7);
    }
};

TEST_F(BeyondFilledRows, ARowNumberAboveTheFilledRowsIsNoChoice)
{
    source.reset(5, 1, true);
    EXPECT_EQ(run_with_script({KEY_ENTER}), PICK_LIST_LEFT);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].cursor, 7);
    EXPECT_EQ(source.current, views[0].current) << "reference untouched";
    EXPECT_EQ(std::string(source.row_text), views[0].row_text) << "row text untouched";
    EXPECT_NE(std::string(headless_call_log()).find("screen_set_result(S1, 8)"), std::string::npos);
}

/* --- Failures before the screen runs --- */

TEST_F(PickListTest, NoMemoryForTheRowsIsResultOne)
{
    lookup_fail_after(1);
    EXPECT_EQ(run({}), PICK_LIST_NO_MEMORY);
    EXPECT_EQ(source.log.size(), 0u);
    EXPECT_EQ(std::string(headless_call_log()), "");
    /* The next allocation succeeds: exactly one block per run. */
    EXPECT_EQ(run({}), PICK_LIST_LEFT);
}

TEST_F(PickListTest, MissingMenuOrScreenIsResultTwoOrThree)
{
    struct {
        const char *operation;
        int32_t result;
    } const cases[] = {{"menu_create", PICK_LIST_NO_MENU},
                       {"screen_from_menu", PICK_LIST_NO_SCREEN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        fresh_screen();
        headless_fail_next(c.operation);
        EXPECT_EQ(run({}), c.result);
        EXPECT_EQ(source.log.size(), 0u) << "the source was not called";
        EXPECT_EQ(lookup_live_blocks(), blocks_at_start) << "rows released";
        EXPECT_EQ(headless_open_screens(), 0);
    }
}

struct RefusedCase {
    const char *name;
    std::vector<int32_t> widths;
    int32_t visible_rows;
    bool null_widths, null_source, null_current, null_text, null_layout;
};

const RefusedCase refused_cases[] = {
    {"one segment of 496 positions", {0, 496, 0}, 20, false, false, false, false, false},
    {"a segment from 489 carried past the buffer",
     {486, 10},
     20,
     false,
     false,
     false,
     false,
     false},
    {"a blank segment carried past the buffer",
     {0, 480, 20},
     20,
     false,
     false,
     false,
     false,
     false},
    {"no visible rows", {0, 43, 0}, 0, false, false, false, false, false},
    {"negative visible rows", {0, 43, 0}, -3, false, false, false, false, false},
    {"segments without widths", {0, 43, 0}, 20, true, false, false, false, false},
    {"no source", {0, 43, 0}, 20, false, true, false, false, false},
    {"no current reference", {0, 43, 0}, 20, false, false, true, false, false},
    {"no row buffer", {0, 43, 0}, 20, false, false, false, true, false},
    {"no layout", {0, 43, 0}, 20, false, false, false, false, true},
};

TEST_F(PickListTest, ImpossibleLayoutsAreRefusedBeforeAnythingIsMade)
{
    for (const RefusedCase &c : refused_cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        spec.segment_count = (int32_t)c.widths.size();
        spec.segment_widths = c.null_widths ? nullptr : c.widths.data();
        spec.visible_rows = c.visible_rows;
        headless_push_key(KEY_ESCAPE);
        lookup_fail_after(1); /* still pending afterwards if nothing was allocated */

        int32_t result = pick_list_run(
            c.null_source ? nullptr : test_row_source, c.null_current ? nullptr : &source.current,
            c.null_text ? nullptr : source.row_text, c.null_layout ? nullptr : &spec);
        EXPECT_EQ(result, PICK_LIST_REFUSED);
        EXPECT_EQ(lookup_alloc(8), nullptr) << "no allocation was made";
        EXPECT_EQ(std::string(headless_call_log()), "") << "no screen call was made";
        EXPECT_EQ(source.log.size(), 0u);
        EXPECT_EQ(headless_keys_left(), 1);
    }
}

/* A row source that tries to open a second list while the first one fills. */
int32_t nested_result;
int32_t nesting_source(int32_t command)
{
    PickListSpec inner = {};
    inner.visible_rows = 1;
    nested_result =
        pick_list_run(test_row_source, &active_source->current, active_source->row_text, &inner);
    return test_row_source(command);
}

TEST_F(PickListTest, AListOpenedFromInsideARunningListIsRefused)
{
    nested_result = -99;
    headless_push_key(KEY_ESCAPE);
    EXPECT_EQ(pick_list_run(nesting_source, &source.current, source.row_text, &spec),
              PICK_LIST_LEFT);
    EXPECT_EQ(nested_result, PICK_LIST_REFUSED);
    EXPECT_EQ(headless_open_screens(), 0);
}

TEST_F(PickListTest, KeyHandlerOutsideARunConsumesNothing)
{
    EXPECT_EQ(pick_list_key(nullptr, KEY_HOME), 0);
    EXPECT_EQ(source.log.size(), 0u);
}

} // namespace
} // namespace pick_list_test
