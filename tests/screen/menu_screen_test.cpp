/* Menu-built screens as a person sees them on the headless grid: the prompt border with its
 * title and prompt, the colours of window, fields and cursor field, labels and fields placed by
 * menu_printf formats (and malformed formats ignored), the natural size, sideways and vertical
 * scrolling, closing giving back the covered cells, and bytes that are not printable shown as the
 * terminal shows them. */
#include "tests/screen/screen_test_support.h"

#include <string.h>

#include <functional>

#include "platform/codepage/codepage.h"
#include "platform/screen/screen_codepage.h"

using namespace screen_test;

namespace {

using MenuScreenTest = HeadlessTest;

/* Characters of a UTF-8 text. */
size_t characters(const std::string &text)
{
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, by its first byte: U+00FC is the bytes C3 BC and counts as 1.
    for (char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

/* Every attribute of the grid, row by row. */
std::vector<uint8_t> all_attrs()
{
    // The text dump carries no colours, so tests that compare whole displays need this list next
    // to it. The cell at row r, column c is at index r * HEADLESS_COLUMNS + c.
    std::vector<uint8_t> attrs;
    for (int r = 0; r < HEADLESS_ROWS; ++r)
        for (int c = 0; c < HEADLESS_COLUMNS; ++c)
            attrs.push_back(headless_attr(r, c));
    return attrs;
}

TEST_F(MenuScreenTest, ListScreenShowsBorderTitlePromptAndColours)
{
    /* The shape the selection list builds: one field per row at column 1, a window two columns
     * wider than the rows. */
    Menu *menu = menu_create();
    for (int row = 0; row < 3; ++row) {
        menu_printf(menu, "@p[%d,%d]", row, 1);
        // The cast gives the variable arguments a character pointer, since no parameter type is
        // there to convert a bare null. With no data the field starts blank.
        menu_printf(menu, "@f[######]", static_cast<const char *>(nullptr), &string_behaviour);
    }
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    ASSERT_NE(screen, nullptr);
    screen_set_border(screen, bd_prompt);
    screen_set_position(screen, 3, 5);
    // The rows end at column 7 (1 + 6), so a width of 8 leaves one window column free on each side
    // of the fields.
    screen_set_width(screen, 8);
    // The colours are given in the order window, fields, cursor field; the border has its own, set
    // by the next call.
    screen_set_colours(screen, 0x1F, 0x17, 0x71);
    screen_set_border_colour(screen, 0x1E);
    screen_set_title(screen, "<T>");
    screen_set_field_text(screen, "alpha", 0);
    screen_set_field_text(screen, "beta", 1);
    screen_set_field_text(screen, "gamma", 2);
    screen_paint(screen);
    // Set after the paint on purpose: the prompt has to appear without painting the screen again.
    screen_set_prompt(screen, "ESC");

    // The position (3,5) is the window's first inner cell, so the border runs one cell outside it,
    // at rows 2 and 6 and columns 4 and 13. Each strip starts at column 3 and so takes in one cell
    // beyond the border on both sides. The title is centred, with 2 dashes before and 3 after it
    // in the 8 columns, while the prompt starts at the left.
    EXPECT_EQ(grid(2, 3, 12), " +--<T>---+ ");
    EXPECT_EQ(grid(3, 3, 12), " | alpha  | ");
    EXPECT_EQ(grid(4, 3, 12), " | beta   | ");
    EXPECT_EQ(grid(5, 3, 12), " | gamma  | ");
    EXPECT_EQ(grid(6, 3, 12), " +ESC-----+ ");
    EXPECT_EQ(grid(7, 3, 12), "            ");

    struct {
        int row, column;
        uint8_t attr;
        const char *what;
    } const cells[] = {
        {2, 4, 0x1E, "border corner"}, {2, 8, 0x1E, "title"},
        {3, 4, 0x1E, "border side"},   {6, 6, 0x1E, "prompt"},
        {3, 5, 0x1F, "window left"},   {3, 12, 0x1F, "window right"},
        {3, 6, 0x71, "cursor field"},  {3, 11, 0x71, "cursor field end"},
        {4, 6, 0x17, "field"},         {5, 11, 0x17, "field end"},
        {2, 3, 0x07, "outside"},       {7, 4, 0x07, "below"},
    };
    for (const auto &cell : cells)
        EXPECT_EQ(headless_attr(cell.row, cell.column), cell.attr) << cell.what;

    // No paint follows, so moving the cursor field must itself recolour both the field left and
    // the field entered.
    screen_goto_field(screen, 2);
    EXPECT_EQ(headless_attr(3, 6), 0x17) << "the old cursor field loses the highlight";
    EXPECT_EQ(headless_attr(5, 6), 0x71) << "the new cursor field has it";
    EXPECT_EQ(screen_current_field(screen), 2);
    screen_close(screen);
}

/* A byte shows as the terminal shows it: NUL as a blank, a byte from 0x80 up as its character in
 * the code page when that is printable, any other as '?'. The field keeps its bytes; only the
 * display maps them, so a text holding a line feed can never break a row of the grid or of a
 * dump made from it, and the dump is UTF-8. */
TEST_F(MenuScreenTest, ControlAndHighBytesShowAsTheTerminalShowsThem)
{
    const struct {
        int32_t codepage;
        const char *text;  /* into a field 9 wide */
        const char *shown; /* in UTF-8 */
    } cases[] = {
        {850, "Line\nTwo", "Line?Two"},
        {850, "a\tb\rc\x1B[", "a?b?c?["},
        {850, "\x7F\x80\xE4\xFF~ !A", "?\u00C7\u00F5\u00A0~ !A"},
        {850, "\x01\x1F end", "?? end"},
        {850, "M\x81ller \xE1", "M\u00FCller \u00DF"},
        {850, "\xC9\xCD\xBB\xB0\xDB", "\u2554\u2550\u2557\u2591\u2588"}, /* box drawing, blocks */
        {437, "\x81\xE1\xD5\x9B", "\u00FC\u00DF\u2552\u00A2"},
        {858, "\xD5 5", "\u20AC 5"},
        {1252, "\xFC\x80\x81\x8D\xDF", "\u00FC\u20AC??\u00DF"}, /* 0x81 and 0x8D have none */
    };
    char why[100];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(screen_set_codepage(c.codepage, why, sizeof why), SCREEN_CODEPAGE_OK) << why;
        headless_reset();
        Screen *screen = make_list(1, 9);
        ASSERT_NE(screen, nullptr);
        screen_set_position(screen, 0, 0);
        screen_set_field_text(screen, c.text, 0);
        screen_paint(screen);
        // The three results are copied into strings before the screen is closed, because closing
        // gives back its cells and ends its fields.
        const std::string shown = grid(0, 0, 9);
        const std::string kept = screen_field_text(screen, 0);
        const std::string text = headless_screen_text();
        screen_close(screen);
        EXPECT_EQ(shown, std::string(c.shown) + std::string(9 - characters(c.shown), ' '));
        // Only the bytes given are compared, as the rest of the field is padding. The line feed of
        // the first case must still be there although the grid shows '?'.
        EXPECT_EQ(kept.substr(0, strlen(c.text)), c.text) << "the field keeps its bytes";
        /* The dump of the grid: 25 lines of 80 printable characters in UTF-8. */
        size_t lines = 0, start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            const std::string line = text.substr(start, end - start);
            EXPECT_EQ(characters(line), 80u) << "line " << lines;
            // The bytes of multi-byte characters are all 0x80 or above and pass; what this rules
            // out is a raw control byte or 0x7F in the dump.
            for (char byte : line)
                EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F)
                    << "line " << lines;
            start = end + 1;
            ++lines;
        }
        EXPECT_EQ(lines, 25u);
        // After the loop, start is just past the last line feed, so equality means no unfinished
        // line follows it.
        EXPECT_EQ(start, text.size()) << "the dump ends with a line end";
    }
    // The code page outlives the screens and would carry over into later tests; the next one
    // expects to find 850 in use.
    ASSERT_EQ(screen_set_codepage(CODEPAGE_DEFAULT, why, sizeof why), SCREEN_CODEPAGE_OK) << why;
}

/* A code page that is not one of the four is refused with the reason, and the one in use stays. */
TEST_F(MenuScreenTest, AnUnknownCodePageIsRefused)
{
    char why[100] = "";
    EXPECT_EQ(screen_set_codepage(999, why, sizeof why), SCREEN_CODEPAGE_REFUSED);
    EXPECT_STREQ(why, "code page 999 is not one of 437, 850, 858, 1252");
    EXPECT_EQ(screen_get_codepage(), 850);
    // A refusal must also cope with a caller that wants no reason, passing a null buffer of size
    // 0.
    EXPECT_EQ(screen_set_codepage(-1, nullptr, 0), SCREEN_CODEPAGE_REFUSED);
    // A size of 1 leaves room for a terminator alone, which must not keep a valid code page from
    // being set.
    EXPECT_EQ(screen_set_codepage(1252, why, 1), SCREEN_CODEPAGE_OK);
    EXPECT_EQ(screen_get_codepage(), 1252);
    EXPECT_EQ(screen_set_codepage(850, why, 1), SCREEN_CODEPAGE_OK);
}

TEST_F(MenuScreenTest, LongTitleAndPromptAreCutToTheWindow)
{
    // The window is 4 columns wide and starts at (1,1), so the border begins at (0,0) and there is
    // room for just the first four characters of title and prompt.
    Screen *screen = make_list(1, 4);
    screen_set_border(screen, bd_prompt);
    screen_set_position(screen, 1, 1);
    screen_set_title(screen, "ABCDEFGH");
    screen_set_prompt(screen, "0123456789");
    screen_paint(screen);
    EXPECT_EQ(grid(0, 0, 7), "+ABCD+ ");
    EXPECT_EQ(grid(2, 0, 7), "+0123+ ");
    screen_set_prompt(screen, "x");
    // The shorter prompt must also clear the old one: the border's dashes come back where "123"
    // stood.
    EXPECT_EQ(grid(2, 0, 7), "+x---+ ") << "set_prompt redraws the prompt line at once";
    screen_close(screen);
}

struct FormatCase {
    const char *format; /* applied at the menu's start, no arguments */
    const char *row_0;  /* the start of display row 0 afterwards ("" when ignored) */
};

TEST_F(MenuScreenTest, FormatsPlaceLabelsAndFieldsOrAreIgnoredWhole)
{
    // Most malformed formats put a valid position and the label AB before the fault. An empty row
    // therefore shows that a format is checked as a whole before anything of it is placed. In
    // "@p[0,998]ABC" the label would cover columns 998 to 1000.
    const FormatCase cases[] = {
        {"@p[0,2]AB", "  AB"},
        {"@p[0,1]A@@B", " A@B"},
        {"@p[0,3]%%", "   %"},
        {"Lead", "Lead"},
        /* malformed: nothing of them is applied */
        {"@p[0,0", ""},
        {"@p[0,0]AB@", ""},
        {"@p[0,0]AB@q", ""},
        {"@p[x,0]AB", ""},
        {"@p[0;0]AB", ""},
        {"@p[0,]AB", ""},
        {"@p[0,0]AB@f[##", ""},
        {"@p[0,0]AB@f[]", ""},
        {"@p[0,0]AB%q", ""},
        {"@p[0,0]A\tB", ""},
        {"@p[0,99999]A", ""},
        {"@p[0,998]ABC", ""},
        {"@p[5000,0]A", ""},
    };
    for (const FormatCase &c : cases) {
        headless_reset();
        Menu *menu = menu_create();
        // No arguments follow the format, so the well-formed cases hold no directive that takes
        // one.
        menu_printf(menu, c.format);
        menu_printf(menu, "@p[1,0]ok"); /* the menu still works after a refused format */
        Screen *screen = screen_from_menu(menu);
        screen_set_position(screen, 0, 0);
        screen_paint(screen);
        // The expected row is padded to the full 80 columns, so a stray piece of a refused format
        // shows up anywhere in it, not just at the start.
        std::string expected = std::string(c.row_0) + std::string(80 - strlen(c.row_0), ' ');
        EXPECT_EQ(std::string(headless_row(0)), expected) << "format: " << c.format;
        EXPECT_EQ(grid(1, 0, 2), "ok") << "format: " << c.format;
        screen_close(screen);
    }
}

TEST_F(MenuScreenTest, SeveralDirectivesInOneFormatWithArguments)
{
    Menu *menu = menu_create();
    const char initial[] = "xyz";
    // The arguments are taken in the order of the directives: 0 and 1 for the first @p, text and
    // behaviour for the first @f, "lbl" for %s, a null text and behaviour for the second @f, and
    // 42 for %d. The second @p has literal numbers and takes none.
    menu_printf(menu, "@p[%d,%d]A@p[1,2]B@f[##]C%s@f[#-#]%d", 0, 1, initial, &string_behaviour,
                "lbl", static_cast<const char *>(nullptr), &menu_behaviour, 42);
    Screen *screen = screen_from_menu(menu);
    screen_set_position(screen, 0, 0);
    screen_set_colours(screen, 0x01, 0x02, 0x03);
    screen_paint(screen);
    /* row 0: label A at column 1; row 1: B at 2, field (xy) at 3-4, "Clbl" at 5-8, the second
     * field " - " at 9-11, "42" at 12-13. */
    EXPECT_EQ(grid(0, 0, 2), " A");
    // After a directive the text goes on where the last piece ended, without a new @p. Of "xyz"
    // just "xy" fits the two-character field.
    EXPECT_EQ(grid(1, 0, 14), "  Bxy"
                              "Clbl"
                              " - "
                              "42");
    EXPECT_EQ(headless_attr(1, 3), 0x03) << "field 0 is the cursor field";
    EXPECT_EQ(headless_attr(1, 9), 0x02) << "field 1";
    EXPECT_EQ(headless_attr(1, 5), 0x01) << "label";
    EXPECT_STREQ(screen_field_text(screen, 0), "xy");
    // Two blanks, though three columns are shown: the dash belongs to the template and not to the
    // field's text.
    EXPECT_STREQ(screen_field_text(screen, 1), "  ");
    EXPECT_STREQ(screen_field_text(screen, 2), "") << "there are two fields";
    screen_close(screen);
}

TEST_F(MenuScreenTest, NegativePositionArgumentIsRefused)
{
    Menu *menu = menu_create();
    // The position comes from an argument here, so the range check has to cover values known only
    // when the format is applied, as well as numbers written in it.
    menu_printf(menu, "@p[%d,%d]X", -1, 0);
    menu_printf(menu, "@p[%d,%d]Y", 0, -3);
    menu_printf(menu, "@p[0,4]Z");
    Screen *screen = screen_from_menu(menu);
    screen_set_position(screen, 0, 0);
    screen_paint(screen);
    // The blanks before Z matter: had a negative number been taken as 0, X or Y would stand in
    // column 0.
    EXPECT_EQ(grid(0, 0, 6), "    Z ");
    screen_close(screen);
}

TEST_F(MenuScreenTest, NaturalSizeIsTheExtentOfFieldsAndLabels)
{
    Menu *menu = menu_create();
    menu_printf(menu, "@p[0,0]Name");
    menu_printf(menu, "@p[2,3]@f[#####]", static_cast<const char *>(nullptr), &string_behaviour);
    Screen *screen = screen_from_menu(menu);
    // No width or height is set, so the window's size comes from the menu's contents alone.
    screen_set_position(screen, 4, 10);
    screen_set_colours(screen, 0x1F, 0x2F, 0x3F);
    screen_paint(screen);
    /* 8 columns (3 + 5) and 3 rows: cells (4..6, 10..17) belong to the window. */
    EXPECT_EQ(headless_attr(4, 17), 0x1F);
    // Column 18 (10 + 8) is the first one right of the window and row 7 (4 + 3) the first below
    // it; both keep the display's own colour.
    EXPECT_EQ(headless_attr(4, 18), 0x07);
    EXPECT_EQ(headless_attr(6, 10), 0x1F);
    EXPECT_EQ(headless_attr(7, 10), 0x07);
    // The field starts at row 4 + 2 and column 10 + 3 and, being the sole field, has the cursor
    // field colour.
    EXPECT_EQ(headless_attr(6, 13), 0x3F);
    EXPECT_EQ(grid(4, 10, 4), "Name");
    screen_close(screen);
}

TEST_F(MenuScreenTest, SidewaysScrollShiftsTheViewClampedToTheContent)
{
    Screen *screen = make_list(1, 30);
    screen_set_field_text(screen, "0123456789ABCDEFGHIJKLMNOPQRST", 0);
    screen_set_position(screen, 0, 0);
    screen_set_width(screen, 10);
    screen_paint(screen);
    EXPECT_EQ(grid(0, 0, 11), "0123456789 ");
    // The steps build on each other. With 30 columns of content in a window of 10, the view can
    // start at column 20 at most: 2, then 102 cut to 20, 20 again, back 5 to 15, unchanged for 0
    // and for -3, and last back to 0.
    struct {
        bool right;
        int columns;
        const char *view;
    } const steps[] = {
        {true, 2, "23456789AB"},    {true, 100, "KLMNOPQRST"}, {true, 1, "KLMNOPQRST"},
        {false, 5, "FGHIJKLMNO"},   {false, 0, "FGHIJKLMNO"},  {true, -3, "FGHIJKLMNO"},
        {false, 100, "0123456789"},
    };
    // The scroll calls must redraw by themselves, as nothing paints between a step and its check.
    for (const auto &step : steps) {
        if (step.right)
            screen_scroll_right(screen, step.columns);
        else
            screen_scroll_left(screen, step.columns);
        EXPECT_EQ(grid(0, 0, 10), step.view) << (step.right ? "right " : "left ") << step.columns;
        EXPECT_EQ(grid(0, 10, 1), " ") << "nothing is drawn outside the window";
    }
    screen_close(screen);
}

TEST_F(MenuScreenTest, GotoFieldScrollsATallScreenToShowTheField)
{
    Screen *screen = make_list(10, 2);
    for (int i = 0; i < 10; ++i)
        screen_set_field_text(screen, ("r" + std::to_string(i)).c_str(), i);
    screen_set_position(screen, 0, 0);
    screen_set_height(screen, 3);
    screen_paint(screen);
    // The view moves no further than needed, and each step starts from the last. Field 7 becomes
    // the bottom row, so the top is 5; 6 is already in view; 9 moves the top to 7; 1 becomes the
    // top row itself; 12 and -1 do not exist and change nothing.
    struct {
        int field;
        const char *rows[3];
    } const steps[] = {
        {7, {"r5", "r6", "r7"}}, {6, {"r5", "r6", "r7"}},  {9, {"r7", "r8", "r9"}},
        {1, {"r1", "r2", "r3"}}, {12, {"r1", "r2", "r3"}}, {-1, {"r1", "r2", "r3"}},
    };
    for (const auto &step : steps) {
        screen_goto_field(screen, step.field);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(grid(r, 0, 2), step.rows[r]) << "goto " << step.field << ", row " << r;
        EXPECT_EQ(grid(3, 0, 2), "  ") << "goto " << step.field;
    }
    EXPECT_EQ(screen_current_field(screen), 1) << "out-of-range fields are ignored";
    screen_close(screen);
}

TEST_F(MenuScreenTest, ClosingGivesBackTheCoveredCells)
{
    // Text and colours are copied now, to be compared with the display after each close.
    const std::string blank = headless_screen_text();
    const std::vector<uint8_t> blank_attrs = all_attrs();

    Screen *under = make_list(4, 20);
    screen_set_border(under, bd_prompt);
    screen_set_position(under, 2, 2);
    screen_set_colours(under, 0x1F, 0x17, 0x71);
    screen_set_field_text(under, "under", 0);
    screen_paint(under);
    const std::string with_under = headless_screen_text();
    const std::vector<uint8_t> under_attrs = all_attrs();

    Screen *over = make_list(2, 10);
    screen_set_border(over, bd_prompt);
    // With its border this screen covers rows 3 to 6 and columns 9 to 20, all of it on top of the
    // first screen, so every cell it gives back belongs to that one.
    screen_set_position(over, 4, 10);
    screen_set_colours(over, 0x4F, 0x47, 0x74);
    screen_set_title(over, "over");
    screen_paint(over);
    // Makes sure that the second screen did change the display; otherwise the comparisons after
    // closing would prove nothing.
    ASSERT_NE(std::string(headless_screen_text()), with_under);
    // Were the cells saved again here, the screen would save its own picture and closing would put
    // that back.
    screen_paint(over); /* painting again keeps the cells first saved */

    // The screens are closed in the reverse order of painting, since the cells saved by the upper
    // one show the lower one.
    screen_close(over);
    EXPECT_EQ(std::string(headless_screen_text()), with_under);
    EXPECT_EQ(all_attrs(), under_attrs);
    screen_close(under);
    EXPECT_EQ(std::string(headless_screen_text()), blank);
    EXPECT_EQ(all_attrs(), blank_attrs);
}

TEST_F(MenuScreenTest, ScreenNeverPaintedClosesWithoutTouchingTheGrid)
{
    const std::string before = headless_screen_text();
    Screen *screen = make_list(3, 5);
    screen_set_border(screen, bd_prompt);
    EXPECT_EQ(headless_open_screens(), 1);
    // Without a paint no cells were saved, so closing has nothing to put back and must leave the
    // display as it was, while the count of open screens still drops.
    screen_close(screen);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(std::string(headless_screen_text()), before);
}

TEST_F(MenuScreenTest, ScreenPartlyOffTheDisplayIsClipped)
{
    Screen *screen = make_list(3, 30);
    screen_set_border(screen, bd_prompt);
    // The window would span rows 23 to 25 and columns 60 to 89, but the display ends at row 24 and
    // column 79. Its right and bottom borders fall outside altogether.
    screen_set_position(screen, 23, 60);
    screen_set_field_text(screen, "abcdefghijklmnopqrstuvwxyz", 0);
    screen_paint(screen);
    EXPECT_EQ(grid(22, 59, 21), "+--------------------");
    // The strip runs from column 59 to the last column, 79: one border cell and then the first 20
    // letters, a to t.
    EXPECT_EQ(grid(23, 59, 21), "|abcdefghijklmnopqrst");
    screen_close(screen);
    EXPECT_EQ(grid(23, 59, 21), std::string(21, ' '));
}

TEST_F(MenuScreenTest, InjectedFailuresGiveNullHandlesAndLeakNothing)
{
    // The failure is armed by the function's name and used up by its next call, so the call after
    // it works again.
    headless_fail_next("menu_create");
    EXPECT_EQ(menu_create(), nullptr);
    Menu *menu = menu_create();
    ASSERT_NE(menu, nullptr) << "only the next call fails";
    menu_printf(menu, "@p[0,0]x");
    headless_fail_next("screen_from_menu");
    EXPECT_EQ(screen_from_menu(menu), nullptr);
    EXPECT_EQ(headless_open_screens(), 0);
    // The failure was already used up by the call before. This one gives null because that call
    // took the menu, so the caller must neither use nor free a menu once it has been handed over.
    EXPECT_EQ(screen_from_menu(menu), nullptr)
        << "the menu was taken even though no screen came of it";
}

TEST_F(MenuScreenTest, NullAndStaleHandlesAreIgnored)
{
    Screen *closed = make_list(1, 3);
    screen_close(closed);
    // Each call is made with a null handle and then with that of a closed screen, which is no
    // longer null and has to be recognised as closed.
    for (Screen *screen : {static_cast<Screen *>(nullptr), closed}) {
        // Calls with a return value must give their neutral one: 0 for a run, -1 for the current
        // field, "" for a text. The last call closes the screen once more, so for the second
        // handle a repeated close is covered too.
        const std::function<void()> calls[] = {
            [&] { screen_set_mode(screen, 0); },
            [&] { screen_set_border(screen, bd_prompt); },
            [&] { screen_set_mouse_handler(screen, sedmou_GreedyClick); },
            [&] { screen_set_key_handler(screen, nullptr); },
            [&] { screen_set_position(screen, 1, 1); },
            [&] { screen_set_width(screen, 3); },
            [&] { screen_set_height(screen, 3); },
            [&] { screen_set_colours(screen, 1, 2, 3); },
            [&] { screen_set_border_colour(screen, 1); },
            [&] { screen_set_title(screen, "t"); },
            [&] { screen_set_prompt(screen, "p"); },
            [&] { screen_set_style(screen, 1); },
            [&] { screen_paint(screen); },
            [&] { screen_goto_field(screen, 0); },
            [&] { EXPECT_EQ(screen_run(screen), 0); },
            [&] { EXPECT_EQ(screen_current_field(screen), -1); },
            [&] { screen_set_result(screen, 1); },
            [&] { screen_exit(screen); },
            [&] { screen_field_up(screen); },
            [&] { screen_field_down(screen); },
            [&] { screen_field_next(screen); },
            [&] { screen_field_prev(screen); },
            [&] { screen_scroll_left(screen, 2); },
            [&] { screen_scroll_right(screen, 2); },
            [&] { EXPECT_STREQ(screen_field_text(screen, 0), ""); },
            [&] { screen_set_field_text(screen, "x", 0); },
            [&] { screen_redraw_fields(screen); },
            [&] { screen_close(screen); },
        };
        for (const auto &call : calls)
            call();
    }
    menu_printf(nullptr, "@p[0,0]x");
    menu_finish(nullptr);
    EXPECT_EQ(screen_from_menu(nullptr), nullptr);
    // A blank row 0 shows that none of the ignored calls, the label for the null menu among them,
    // drew anything there.
    EXPECT_EQ(std::string(headless_row(0)), std::string(80, ' '));
}

} /* namespace */
