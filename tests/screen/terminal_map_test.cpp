/* The terminal backend's translations, without a terminal: ncurses keys to 16-bit PC key codes,
 * mouse reports to mouse events, how the border's lines are drawn, PC colour attributes (CGA
 * order) to ncurses colours and the monochrome fallback, the rows that a terminal shorter than
 * the display shows, and the message of a terminal that is too small. */
#include <gtest/gtest.h>

#include <locale.h>

#include "platform/codepage/codepage.h"
#include "platform/screen/terminal_map.h"

/* Last: its macros must not meet the C++ headers above. */
#include <curses.h>

namespace {

TEST(TerminalMapTest, KeysBecomePcKeyCodes)
{
    struct {
        int curses_key;
        int32_t code;
    } const cases[] = {
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},
        {KEY_RIGHT, 0x4D00}, {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},   {'\t', 0x0F09},
        {KEY_BTAB, 0x0F00},  {'\r', 0x1C0D},      {'\n', 0x1C0D},
        {KEY_ENTER, 0x1C0D}, {KEY_F(10), 0x4400}, {KEY_BACKSPACE, 0x0E08},
        {0x7F, 0x0E08},      {0x08, 0x0E08},      {KEY_IC, 0x5200},
        {KEY_DC, 0x5300},    {0x1B, 0x011B},      {'a', 0x1E61},
        {'A', 0x1E41},       {'z', 0x2C7A},       {'1', 0x0231},
        {'0', 0x0B30},       {'!', 0x0221},       {' ', 0x3920},
        {'?', 0x353F},       {KEY_F(20), 0},      {KEY_MOUSE, 0},
        {0x01, 0},           {0xE4, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cscape::terminal_key_code(c.curses_key), c.code) << "curses key " << c.curses_key;
}

TEST(TerminalMapTest, MouseReportsBecomeMouseEvents)
{
    struct {
        unsigned long state;
        bool taken;
        cscape::MouseKind kind;
    } const cases[] = {
        {BUTTON1_CLICKED, true, cscape::MOUSE_CLICK},
        {BUTTON1_RELEASED, true, cscape::MOUSE_CLICK}, /* a click that a key followed at once */
        {BUTTON1_DOUBLE_CLICKED, true, cscape::MOUSE_DOUBLE_CLICK},
        {BUTTON1_TRIPLE_CLICKED, true, cscape::MOUSE_DOUBLE_CLICK},
        {BUTTON4_PRESSED, true, cscape::MOUSE_WHEEL_UP},
        {BUTTON5_PRESSED, true, cscape::MOUSE_WHEEL_DOWN},
        {BUTTON1_PRESSED, false, cscape::MOUSE_CLICK}, /* the release makes the click */
        {BUTTON2_CLICKED, false, cscape::MOUSE_CLICK},
        {BUTTON3_CLICKED, false, cscape::MOUSE_CLICK},
        {BUTTON1_CLICKED | BUTTON_SHIFT, false,
         cscape::MOUSE_CLICK}, /* the terminal's, to select */
        {BUTTON1_DOUBLE_CLICKED | BUTTON_CTRL, false, cscape::MOUSE_CLICK},
        {BUTTON4_PRESSED | BUTTON_ALT, false, cscape::MOUSE_CLICK},
        {REPORT_MOUSE_POSITION, false, cscape::MOUSE_CLICK},
        {0, false, cscape::MOUSE_CLICK},
    };
    for (const auto &c : cases) {
        cscape::MouseKind kind = cscape::MOUSE_CLICK;
        EXPECT_EQ(cscape::terminal_mouse_kind(c.state, &kind), c.taken) << std::hex << c.state;
        if (c.taken) {
            EXPECT_EQ(kind, c.kind) << std::hex << c.state;
        }
    }
}

TEST(TerminalMapTest, BordersAreDrawnWithWhatTheTerminalHas)
{
    EXPECT_EQ(cscape::terminal_lines(true, true), cscape::LINES_UNICODE);
    EXPECT_EQ(cscape::terminal_lines(true, false), cscape::LINES_UNICODE);
    EXPECT_EQ(cscape::terminal_lines(false, true), cscape::LINES_ALTERNATE);
    EXPECT_EQ(cscape::terminal_lines(false, false), cscape::LINES_ASCII);
    struct {
        cscape::LinePiece piece;
        char32_t unicode;
        char alternate;
    } const pieces[] = {
        {cscape::LINE_HORIZONTAL, U'\u2500', 'q'},
        {cscape::LINE_VERTICAL, U'\u2502', 'x'},
        {cscape::LINE_TOP_LEFT, U'\u250C', 'l'},
        {cscape::LINE_TOP_RIGHT, U'\u2510', 'k'},
        {cscape::LINE_BOTTOM_LEFT, U'\u2514', 'm'},
        {cscape::LINE_BOTTOM_RIGHT, U'\u2518', 'j'},
        {cscape::LINE_NONE, 0, 0},
    };
    for (const auto &p : pieces) {
        cscape::TerminalLinePiece glyph = cscape::terminal_line_piece(p.piece);
        EXPECT_EQ(glyph.unicode, p.unicode) << "piece " << int(p.piece);
        EXPECT_EQ(glyph.alternate, p.alternate) << "piece " << int(p.piece);
    }
}

TEST(TerminalMapTest, AttributesSplitInCgaOrder)
{
    struct {
        uint8_t attr;
        int foreground, background;
        bool bright_foreground, bright_background, mono_reverse;
    } const cases[] = {
        {0x07, COLOR_WHITE, COLOR_BLACK, false, false, false},
        {0x70, COLOR_BLACK, COLOR_WHITE, false, false, true},
        {0x1E, COLOR_YELLOW, COLOR_BLUE, true, false, false},
        {0x71, COLOR_BLUE, COLOR_WHITE, false, false, true},
        {0x1F, COLOR_WHITE, COLOR_BLUE, true, false, false},
        {0x42, COLOR_GREEN, COLOR_RED, false, false, false},
        {0x35, COLOR_MAGENTA, COLOR_CYAN, false, false, false},
        {0x30, COLOR_BLACK, COLOR_CYAN, false, false, false},
        {0x7F, COLOR_WHITE, COLOR_WHITE, true, false, true},
        {0xF0, COLOR_BLACK, COLOR_WHITE, false, true, true},
    };
    for (const auto &c : cases) {
        cscape::TerminalColour colour = cscape::terminal_colour(c.attr);
        EXPECT_EQ(colour.foreground, c.foreground) << "attribute " << int(c.attr);
        EXPECT_EQ(colour.background, c.background) << "attribute " << int(c.attr);
        EXPECT_EQ(colour.bright_foreground, c.bright_foreground) << "attribute " << int(c.attr);
        EXPECT_EQ(colour.bright_background, c.bright_background) << "attribute " << int(c.attr);
        EXPECT_EQ(cscape::terminal_mono_reverse(c.attr), c.mono_reverse)
            << "attribute " << int(c.attr);
    }
}

/* Without colours, of the colours a host gives its screens only the highlight is reversed: the
 * demo host's list windows and fields (black on cyan) look like its form windows, and the cursor
 * row, field or button (black on light grey) is the one that stands out. */
TEST(TerminalMapTest, WithoutColoursOnlyTheHighlightIsReversed)
{
    struct {
        const char *role;
        uint8_t attr;
        bool reversed;
    } const cases[] = {
        {"list window and rows, form fields", 0x30, false},
        {"form window, menu, results", 0x17, false},
        {"borders, titles, prompts", 0x1E, false},
        {"the cursor row, field or button", 0x70, true},
        {"a bright highlight", 0xF0, true},
        {"plain text", 0x07, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cscape::terminal_mono_reverse(c.attr), c.reversed) << c.role;
}

/* A display of 25 rows on a terminal of 24. */
TEST(TerminalMapTest, AShortTerminalShowsWhatIsDrawn)
{
    struct {
        const char *what;
        int32_t first_used, last_used, cursor_row;
        int32_t top, above, below;
    } const cases[] = {
        {"nothing drawn", -1, -1, -1, 0, 0, 0},
        {"rows 0-23 drawn", 0, 23, 5, 0, 0, 0},
        {"rows 1-24 drawn: all of them fit", 1, 24, -1, 1, 0, 0},
        {"rows 0-24 drawn, no text cursor: row 24 shows", 0, 24, -1, 1, 1, 0},
        {"rows 0-24 drawn, cursor on row 24", 0, 24, 24, 1, 1, 0},
        {"rows 0-24 drawn, cursor on row 0", 0, 24, 0, 0, 0, 1},
        {"only row 24 drawn", 24, 24, -1, 1, 0, 0},
    };
    for (const auto &c : cases) {
        cscape::TerminalView view =
            cscape::terminal_view(25, 24, c.first_used, c.last_used, c.cursor_row);
        EXPECT_EQ(view.top, c.top) << c.what;
        EXPECT_EQ(view.above, c.above) << c.what;
        EXPECT_EQ(view.below, c.below) << c.what;
    }
    cscape::TerminalView tall = cscape::terminal_view(25, 30, 0, 24, 3);
    EXPECT_EQ(tall.top, 0) << "a terminal taller than the display";
    EXPECT_EQ(tall.above + tall.below, 0);
}

TEST(TerminalMapTest, TheTooSmallMessageFitsTheTerminal)
{
    struct {
        int32_t rows, columns;
    } const cases[] = {{10, 40}, {23, 80}, {24, 79}, {3, 30}, {40, 20}};
    for (const auto &c : cases) {
        std::vector<std::string> lines = cscape::terminal_small_message(c.rows, c.columns);
        ASSERT_FALSE(lines.empty()) << c.columns << "x" << c.rows;
        EXPECT_LE(lines.size(), static_cast<size_t>(c.rows)) << c.columns << "x" << c.rows;
        std::string all;
        for (const std::string &line : lines) {
            EXPECT_LE(line.size(), static_cast<size_t>(c.columns)) << line;
            all += line + " ";
        }
        if (c.columns >= 30) {
            EXPECT_NE(lines[0].find("80x24"), std::string::npos)
                << "the size needed first: " << lines[0];
        }
        std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        if (c.rows >= 3) {
            EXPECT_NE(all.find(size), std::string::npos) << "the terminal's own size: " << all;
        }
    }
    EXPECT_TRUE(cscape::terminal_small_message(0, 40).empty());
}

/* Typed characters arrive as bytes in the locale's encoding: in C.UTF-8 the two bytes of 'ü'
 * make one character; under LANG=C each byte from 0x80 up is refused on its own, so that it never
 * holds back the keys after it; a sequence that goes wrong starts afresh. */
TEST(TerminalMapTest, TypedBytesMakeCharactersInTheLocale)
{
    const struct {
        const char *locale;
        std::string bytes;
        std::vector<cscape::TerminalTyped> answers;
        char32_t ch; /* of the last TYPED_CHAR */
    } cases[] = {
        {"C.UTF-8", "\xC3\xBC", {cscape::TYPED_MORE, cscape::TYPED_CHAR}, U'\u00FC'},
        {"C.UTF-8",
         "\xE2\x82\xAC",
         {cscape::TYPED_MORE, cscape::TYPED_MORE, cscape::TYPED_CHAR},
         U'\u20AC'},
        {"C.UTF-8",
         "\xBC\xC3\x9F",
         {cscape::TYPED_INVALID, cscape::TYPED_MORE, cscape::TYPED_CHAR},
         U'\u00DF'},
        {"C.UTF-8",
         "\xC3\xC3\xBC",
         {cscape::TYPED_MORE, cscape::TYPED_INVALID, cscape::TYPED_INVALID},
         0},
        {"C", "\xC3\xBC", {cscape::TYPED_INVALID, cscape::TYPED_INVALID}, 0},
    };
    const std::string before = setlocale(LC_CTYPE, nullptr);
    for (const auto &c : cases) {
        ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
        cscape::TerminalDecoder decoder;
        char32_t ch = 0;
        std::vector<cscape::TerminalTyped> answers;
        for (char byte : c.bytes)
            answers.push_back(
                cscape::terminal_decode_byte(&decoder, static_cast<unsigned char>(byte), &ch));
        EXPECT_EQ(answers, c.answers) << c.locale << " " << testing::PrintToString(c.bytes);
        if (c.ch != 0) {
            EXPECT_EQ(ch, c.ch) << c.locale << " " << testing::PrintToString(c.bytes);
        }
        EXPECT_FALSE(decoder.pending);
    }
    setlocale(LC_CTYPE, before.c_str());
}

/* A typed character becomes its byte in the code page, with scan code 0; one that the code page
 * lacks becomes no key at all. */
TEST(TerminalMapTest, TypedCharactersBecomeTheirCodePageByte)
{
    const struct {
        int32_t codepage;
        char32_t ch;
        int32_t code;
    } cases[] = {
        {850, U'\u00FC', 0x81}, {850, U'\u00DF', 0xE1},  {850, U'\u2554', 0xC9},
        {850, U'\u20AC', 0},    {858, U'\u20AC', 0xD5},  {437, U'\u00A2', 0x9B},
        {437, U'\u00D8', 0},    {1252, U'\u00FC', 0xFC}, {1252, U'\u20AC', 0x80},
        {1252, U'\u2554', 0},   {850, U'\u0085', 0},     {850, U'a', 0x1E61},
    };
    for (const auto &c : cases) {
        CodePage page;
        std::string why;
        ASSERT_TRUE(codepage_load(c.codepage, &page, &why)) << why;
        EXPECT_EQ(cscape::terminal_typed_code(page, c.ch), c.code)
            << c.codepage << " U+" << std::hex << c.ch;
    }
}

} /* namespace */
