// The terminal's calls (terminal.h) before a host asks for the terminal: they answer for the
// headless display, keep the resize keys' switch, and load nothing of the terminal backend (its
// module, and ncurses with it, are loaded only by a call that needs the terminal).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/screen/terminal.h"

namespace {

std::string maps(void)
{
    std::ostringstream text;
    text << std::ifstream("/proc/self/maps").rdbuf();
    return text.str();
}

TEST(TerminalLoader, BeforeTheTerminalIsAskedForNothingOfItIsLoaded)
{
    int32_t rows = 0, columns = 0;
    screen_visible_size(&rows, &columns);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(screen_terminal_unshown(), 0);
    screen_end_terminal(); /* no terminal to give back */

    EXPECT_EQ(screen_resize_keys(1), 0) << "off at the start";
    EXPECT_EQ(screen_resize_keys(1), 1);
    EXPECT_EQ(screen_resize_keys(0), 1);
    EXPECT_EQ(screen_resize_keys(0), 0);

    const std::string mapped = maps();
    EXPECT_EQ(mapped.find("libcscape_terminal"), std::string::npos) << mapped;
    EXPECT_EQ(mapped.find("libncurses"), std::string::npos) << mapped;
}

} // namespace
