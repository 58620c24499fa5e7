/* How the terminal backend translates between ncurses and the PC: key codes and colour
 * attributes. Kept apart from the backend itself so that tests can check the tables without a
 * terminal. Nothing outside platform/screen and its tests includes this header. */
#ifndef PLATFORM_SCREEN_TERMINAL_MAP_H
#define PLATFORM_SCREEN_TERMINAL_MAP_H

#include <stdint.h>

namespace cscape {

/* The 16-bit PC key code (scan code in the high byte, character in the low byte) of an ncurses
 * key as getch() returns it; 0 when the key has none (it is then ignored). */
int32_t terminal_key_code(int curses_key);

/* A PC colour attribute split for ncurses: low nibble foreground, high nibble background, each
 * in IBM CGA order (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
 * 8-15 their bright forms), given as ncurses colour numbers (COLOR_BLACK ... COLOR_WHITE). */
struct TerminalColour {
    int foreground;        /* ncurses colour 0-7 */
    int background;        /* ncurses colour 0-7 */
    bool bright_foreground; /* bit 3: shown bold, or as colour + 8 where there are 16 colours */
    bool bright_background; /* bit 7: colour + 8 where there are 16 colours, else dropped */
};
TerminalColour terminal_colour(uint8_t attr);

/* On a terminal without colours: whether the attribute is shown reversed (a light background,
 * as the cursor field and other highlights have) and whether bold (a bright foreground). */
bool terminal_mono_reverse(uint8_t attr);

} /* namespace cscape */

#endif
