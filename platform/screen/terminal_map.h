/* How the terminal backend translates between ncurses and the PC: key codes and typed
 * characters, colour attributes, which display rows a short terminal shows, the message of a
 * terminal that is too small, and which terminal types can show the screens.
 * Kept apart from the backend itself so that tests can check them without a terminal. Nothing
 * outside platform/screen and its tests includes this header. */
#ifndef PLATFORM_SCREEN_TERMINAL_MAP_H
#define PLATFORM_SCREEN_TERMINAL_MAP_H

#include <stdint.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "platform/screen/backend.h"

struct CodePage;

namespace cscape {

/* The 16-bit PC key code (scan code in the high byte, character in the low byte) of an ncurses
 * key as getch() returns it; 0 when the key has none (it is then ignored). Bytes from 0x80 up
 * are a typed character's parts, which terminal_decode_byte puts together. */
int32_t terminal_key_code(int curses_key);

/* The bytes from 0x80 up that the terminal sends for one typed character, put together in the
 * locale's encoding (LC_CTYPE; UTF-8 in a UTF-8 locale). The backend reads bytes and decodes
 * them itself, so that a byte the locale cannot read (any from 0x80 up under LANG=C) is one
 * refused byte and never holds back the keys after it. */
struct TerminalDecoder {
    mbstate_t state = {}; /* the locale's decoder between bytes */
    bool pending = false; /* a character is begun and not complete */
};
enum TerminalTyped {
    TYPED_MORE,    /* the character needs more bytes */
    TYPED_CHAR,    /* a character is complete */
    TYPED_INVALID, /* the bytes so far are no character of the locale; the decoder starts afresh */
};
TerminalTyped terminal_decode_byte(TerminalDecoder *decoder, unsigned char byte, char32_t *ch);

/* The key code of a character from 0x80 up typed on the terminal: its byte in the code page, with
 * scan code 0 (as the PC gives a character typed by its number), or 0 when the code page has no
 * printable character for it (the backend then gives the error tone and delivers nothing). */
int32_t terminal_typed_code(const CodePage &page, char32_t ch);

/* A mouse event as ncurses reports it (getmouse's button state) made one of the screen library's:
 * a click of the first button (or its release alone, which ncurses reports for a click that a
 * key follows at once), a double click (a triple one too), a notch of the wheel (the fourth and fifth buttons
 * pressed). False for every other report (a press alone among them), and for any with Shift,
 * Ctrl or Alt held: with a modifier the mouse is the person's, to select text in the
 * terminal. */
bool terminal_mouse_kind(unsigned long button_state, MouseKind *kind);

/* How the terminal draws the border's line pieces: the box-drawing characters through the
 * locale where it can write them all (a UTF-8 locale), else the terminal's alternate character
 * set where its type has every piece (xterm, vt100, linux, screen, tmux under LANG=C), else the
 * cells' own '+', '-' and '|'. */
enum TerminalLines { LINES_UNICODE, LINES_ALTERNATE, LINES_ASCII };
TerminalLines terminal_lines(bool locale_shows_all, bool alternate_has_all);

/* A line piece's box-drawing character (U+2500 and on) and its letter in the VT100 alternate
 * character set ('q' for a horizontal line), as the terminfo acsc capability names it; LINE_NONE
 * has neither (0). */
struct TerminalLinePiece {
    char32_t unicode; /* drawn through the locale */
    char alternate;   /* drawn in the alternate character set */
};
TerminalLinePiece terminal_line_piece(LinePiece piece);

/* A PC colour attribute split for ncurses: low nibble foreground, high nibble background, each
 * in IBM CGA order (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
 * 8-15 their bright forms), given as ncurses colour numbers (COLOR_BLACK ... COLOR_WHITE). */
struct TerminalColour {
    int foreground;         /* ncurses colour 0-7 */
    int background;         /* ncurses colour 0-7 */
    bool bright_foreground; /* bit 3: shown bold, or as colour + 8 where there are 16 colours */
    bool bright_background; /* bit 7: colour + 8 where there are 16 colours, else dropped */
};
TerminalColour terminal_colour(uint8_t attr);

/* Without colours (a terminal that has none, or NO_COLOR set): whether the attribute is shown
 * reversed. Only a light grey or white background is, the PC's highlight that the cursor row,
 * the cursor field and a focused button have; windows, list rows and fields in other colours
 * show as plain text, so that the current one is the one that stands out. A bright foreground
 * is shown bold. */
bool terminal_mono_reverse(uint8_t attr);

/* The display rows that a terminal of shown_rows rows shows when the display has display_rows
 * (more): top is the first. Rows with something drawn on them are first_used .. last_used (-1,
 * -1 when none). All of them are shown when they fit, from as high up as possible; otherwise
 * the view reaches down to the last of them unless that would hide cursor_row (the text
 * cursor's row, -1 when it is hidden). above and below count the rows hidden on each side when
 * one of them has something on it, else 0: the backend says so on the view's edge. */
struct TerminalView {
    int32_t top;   /* display row on the terminal's first row */
    int32_t above; /* hidden rows above the view, when something is drawn there */
    int32_t below; /* hidden rows below it, likewise */
};
TerminalView terminal_view(int32_t display_rows, int32_t shown_rows, int32_t first_used,
                           int32_t last_used, int32_t cursor_row);

/* Whether terminals of type `type` (the TERM value; null or empty when unset) can show the
 * screens, read from the terminfo database without touching the terminal: TERMINAL_OK, or
 * TERMINAL_UNKNOWN or TERMINAL_NO_CURSOR (terminal.h) with why set to a message naming the TERM
 * value (terminal_type.cpp). */
int32_t terminal_type_check(const char *type, std::string *why);

/* The message shown instead of the display on a terminal of rows x columns that is smaller than
 * 80 x 24: the size needed first, then what to do, word-wrapped to columns and cut to rows lines. */
std::vector<std::string> terminal_small_message(int32_t rows, int32_t columns);

} /* namespace cscape */

#endif
