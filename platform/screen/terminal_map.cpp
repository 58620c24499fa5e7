/* The terminal backend's maps that need no terminal (terminal_map.h): PC colour attributes to
 * ncurses colours and the monochrome highlight, the border's line pieces, which display rows a
 * terminal shorter than the display shows, and the message that stands in for the display on a
 * terminal too small. */
#include "platform/screen/terminal_map.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/screen/terminal_status.h"

/* Last: its function-like macros (erase, clear, move, ...) would break the C++ headers. */
#include <curses.h>

namespace cscape {

namespace {

/* CGA colour index (0-7) to ncurses colour. */
const int cga_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

/* Appends the words of text to lines, none longer than width (a longer word is cut). */
void wrap_words(const std::string &text, size_t width, std::vector<std::string> *lines)
{
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > width) { /* no room for it on any line: cut */
            if (!line.empty())
                lines->push_back(line);
            lines->push_back(word.substr(0, width));
            word = word.substr(width);
            line.clear();
        }
        if (word.empty())
            continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines->push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines->push_back(line);
}

} /* namespace */

TerminalLines terminal_lines(bool locale_shows_all, bool alternate_has_all)
{
    if (locale_shows_all)
        return LINES_UNICODE;
    return alternate_has_all ? LINES_ALTERNATE : LINES_ASCII;
}

TerminalLinePiece terminal_line_piece(LinePiece piece)
{
    switch (piece) {
    case LINE_HORIZONTAL: return {U'\u2500', 'q'};
    case LINE_VERTICAL: return {U'\u2502', 'x'};
    case LINE_TOP_LEFT: return {U'\u250C', 'l'};
    case LINE_TOP_RIGHT: return {U'\u2510', 'k'};
    case LINE_BOTTOM_LEFT: return {U'\u2514', 'm'};
    case LINE_BOTTOM_RIGHT: return {U'\u2518', 'j'};
    case LINE_NONE:
    case LINE_PIECES: break;
    }
    return {0, 0};
}

TerminalColour terminal_colour(uint8_t attr)
{
    TerminalColour colour;
    colour.foreground = cga_to_curses[attr & 7];
    colour.background = cga_to_curses[(attr >> 4) & 7];
    colour.bright_foreground = (attr & 0x08) != 0;
    colour.bright_background = (attr & 0x80) != 0;
    return colour;
}

bool terminal_mono_reverse(uint8_t attr) { return ((attr >> 4) & 7) == 7; }

TerminalView terminal_view(int32_t display_rows, int32_t shown_rows, int32_t first_used,
                           int32_t last_used, int32_t cursor_row)
{
    TerminalView view = {0, 0, 0};
    int32_t highest = std::max<int32_t>(0, display_rows - shown_rows); /* the largest top */
    if (highest == 0 || first_used < 0)
        return view;
    view.top = std::min(highest, std::max<int32_t>(0, last_used - shown_rows + 1));
    if (cursor_row >= 0 && cursor_row < view.top)
        view.top = cursor_row;
    if (last_used - first_used < shown_rows && view.top > first_used)
        view.top = first_used; /* everything fits: from as high up as possible */
    if (first_used < view.top)
        view.above = view.top;
    if (last_used >= view.top + shown_rows)
        view.below = display_rows - view.top - shown_rows;
    return view;
}

std::vector<std::string> terminal_small_message(int32_t rows, int32_t columns)
{
    std::vector<std::string> lines;
    if (rows < 1 || columns < 1)
        return lines;
    char text[320];
    snprintf(text, sizeof text,
             "Terminal too small: %dx%d needed, this one is %dx%d. Enlarge the window to go on, "
             "or press Escape to leave this screen; other keys are ignored until then.",
             TERMINAL_MIN_COLUMNS, TERMINAL_MIN_ROWS, columns, rows);
    wrap_words(text, (size_t)columns, &lines);
    if (lines.size() > (size_t)rows)
        lines.resize((size_t)rows);
    return lines;
}

} /* namespace cscape */
