/* The terminal backend's translations, without a terminal: ncurses keys to 16-bit PC key codes
 * and PC colour attributes (CGA order) to ncurses colours and the monochrome fallback. */
#include <gtest/gtest.h>

#include "platform/screen/terminal_map.h"

/* Last: its macros must not meet the C++ headers above. */
#include <curses.h>

namespace {

TEST(TerminalMapTest, KeysBecomePcKeyCodes) {
    struct {
        int curses_key;
        int32_t code;
    } const cases[] = {
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},       {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
        {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},      {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},
        {'\t', 0x0F09},      {KEY_BTAB, 0x0F00},       {'\r', 0x1C0D},      {'\n', 0x1C0D},
        {KEY_ENTER, 0x1C0D}, {KEY_F(10), 0x4400},      {KEY_BACKSPACE, 0x0E08}, {0x7F, 0x0E08},
        {0x08, 0x0E08},      {KEY_IC, 0x5200},         {KEY_DC, 0x5300},    {0x1B, 0x011B},
        {'a', 0x1E61},       {'A', 0x1E41},            {'z', 0x2C7A},       {'1', 0x0231},
        {'0', 0x0B30},       {'!', 0x0221},            {' ', 0x3920},       {'?', 0x353F},
        {KEY_F(20), 0},      {KEY_MOUSE, 0},           {0x01, 0},           {0xE4, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cscape::terminal_key_code(c.curses_key), c.code) << "curses key " << c.curses_key;
}

TEST(TerminalMapTest, AttributesSplitInCgaOrder) {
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
        {0x35, COLOR_MAGENTA, COLOR_CYAN, false, false, true},
        {0xF0, COLOR_BLACK, COLOR_WHITE, false, true, true},
    };
    for (const auto &c : cases) {
        cscape::TerminalColour colour = cscape::terminal_colour(c.attr);
        EXPECT_EQ(colour.foreground, c.foreground) << "attribute " << int(c.attr);
        EXPECT_EQ(colour.background, c.background) << "attribute " << int(c.attr);
        EXPECT_EQ(colour.bright_foreground, c.bright_foreground) << "attribute " << int(c.attr);
        EXPECT_EQ(colour.bright_background, c.bright_background) << "attribute " << int(c.attr);
        EXPECT_EQ(cscape::terminal_mono_reverse(c.attr), c.mono_reverse) << "attribute " << int(c.attr);
    }
}

} /* namespace */
