/* The terminal backend: the display on a real terminal through ncurses, keys read from it.
 *
 * States:
 *   off      the headless backend is current; nothing of ncurses is set up. screen_use_terminal
 *            moves to on.
 *   on       ncurses owns the terminal (cbreak, no echo, keypad, short Escape delay); the 25 x 80
 *            display is drawn at the terminal's top-left. screen_end_terminal, another backend
 *            being selected, a normal exit, SIGINT and SIGTERM move back to off, giving the
 *            terminal back (endwin) every time.
 *   small    a sub-state of on: the terminal has fewer than 80 columns or 25 rows. A message
 *            saying so replaces the display until a resize makes it large enough again; keys
 *            still go to the running screen.
 *
 * Colours: PC attributes (low nibble foreground, high nibble background, CGA order) become
 * colour pairs, allocated on first use; a bright foreground is bold (or a bright colour where
 * the terminal has 16), a bright background is a bright colour where possible. Without colours
 * (or pairs) a light-on-dark highlight is shown reversed and a bright foreground bold. */
#include "platform/screen/diagnostics.h"
#include "platform/screen/terminal.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/screen/backend.h"
#include "platform/screen/display_glyph.h"
#include "platform/screen/internal.h"
#include "platform/screen/terminal_map.h"

/* Last: its function-like macros (erase, clear, move, ...) would break the C++ headers. */
#include <curses.h>

namespace cscape {

namespace {

/* PC scan codes of the keys the screens handle, by ncurses key. */
struct KeyMap {
    int curses_key; /* as getch() returns it */
    int32_t code;   /* 16-bit PC key code */
};

const KeyMap special_keys[] = {
    {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},     {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
    {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},      {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
    {KEY_IC, 0x5200},    {KEY_DC, 0x5300},       {KEY_BTAB, 0x0F00},  {KEY_ENTER, 0x1C0D},
    {KEY_BACKSPACE, 0x0E08}, {'\r', 0x1C0D},     {'\n', 0x1C0D},      {'\t', 0x0F09},
    {0x7F, 0x0E08},      {0x08, 0x0E08},         {0x1B, 0x011B},      {KEY_F(1), 0x3B00},
    {KEY_F(2), 0x3C00},  {KEY_F(3), 0x3D00},     {KEY_F(4), 0x3E00},  {KEY_F(5), 0x3F00},
    {KEY_F(6), 0x4000},  {KEY_F(7), 0x4100},     {KEY_F(8), 0x4200},  {KEY_F(9), 0x4300},
    {KEY_F(10), 0x4400}, {KEY_A1, 0x4700},       {KEY_C1, 0x4F00},    {KEY_A3, 0x4900},
    {KEY_C3, 0x5100},
};

/* Scan codes of the printable keys of a US keyboard, both shifts of a key together. */
struct ScanGroup {
    const char *characters; /* every character that this key gives */
    int32_t scan;           /* its scan code */
};

const ScanGroup printable_keys[] = {
    {"1!", 0x02},  {"2@", 0x03},  {"3#", 0x04},  {"4$", 0x05},  {"5%", 0x06},  {"6^", 0x07},
    {"7&", 0x08},  {"8*", 0x09},  {"9(", 0x0A},  {"0)", 0x0B},  {"-_", 0x0C},  {"=+", 0x0D},
    {"qQ", 0x10},  {"wW", 0x11},  {"eE", 0x12},  {"rR", 0x13},  {"tT", 0x14},  {"yY", 0x15},
    {"uU", 0x16},  {"iI", 0x17},  {"oO", 0x18},  {"pP", 0x19},  {"[{", 0x1A},  {"]}", 0x1B},
    {"aA", 0x1E},  {"sS", 0x1F},  {"dD", 0x20},  {"fF", 0x21},  {"gG", 0x22},  {"hH", 0x23},
    {"jJ", 0x24},  {"kK", 0x25},  {"lL", 0x26},  {";:", 0x27},  {"'\"", 0x28}, {"`~", 0x29},
    {"\\|", 0x2B}, {"zZ", 0x2C},  {"xX", 0x2D},  {"cC", 0x2E},  {"vV", 0x2F},  {"bB", 0x30},
    {"nN", 0x31},  {"mM", 0x32},  {",<", 0x33},  {".>", 0x34},  {"/?", 0x35},  {" ", 0x39},
};

/* CGA colour index (0-7) to ncurses colour. */
const int cga_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

/* Brightness rank of a CGA colour (0-15), for the monochrome fallback. */
int brightness(int cga) {
    static const int rank[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    return rank[cga & 7] + ((cga & 8) ? 8 : 0);
}

} /* namespace */

int32_t terminal_key_code(int curses_key) {
    for (const KeyMap &key : special_keys)
        if (key.curses_key == curses_key)
            return key.code;
    if (curses_key >= 0x20 && curses_key <= 0x7E) {
        for (const ScanGroup &group : printable_keys)
            for (const char *c = group.characters; *c != '\0'; ++c)
                if (*c == curses_key)
                    return (group.scan << 8) | curses_key;
        return curses_key;
    }
    return 0;
}

TerminalColour terminal_colour(uint8_t attr) {
    TerminalColour colour;
    colour.foreground = cga_to_curses[attr & 7];
    colour.background = cga_to_curses[(attr >> 4) & 7];
    colour.bright_foreground = (attr & 0x08) != 0;
    colour.bright_background = (attr & 0x80) != 0;
    return colour;
}

bool terminal_mono_reverse(uint8_t attr) { return brightness((attr >> 4) & 0x0F) > brightness(attr & 0x0F); }

namespace {

enum { MIN_ROWS = 25, MIN_COLUMNS = 80, ERR_LIMIT = 1000 };

struct TerminalState {
    bool on = false;             /* ncurses owns the terminal */
    bool small = false;          /* the terminal is smaller than the display */
    bool colours = false;        /* colour pairs are used */
    bool sixteen = false;        /* 16 colours: bright colours instead of bold */
    short pairs[256] = {};       /* colour pair of each attribute, 0 = not made yet */
    short next_pair = 1;
    int cursor_row = -1, cursor_column = -1; /* where the text cursor belongs; -1 hidden */
    SCREEN *terminal = nullptr;
    struct sigaction old_int, old_term; /* handlers before ours */
    bool exit_hook = false;      /* atexit registered */
};

TerminalState term;

/* ncurses attributes for a PC attribute. */
chtype look(uint8_t attr) {
    if (!term.colours) {
        chtype a = A_NORMAL;
        if (terminal_mono_reverse(attr))
            a |= A_REVERSE;
        if (attr & 0x08)
            a |= A_BOLD;
        return a;
    }
    TerminalColour c = terminal_colour(attr);
    uint8_t key = attr;
    if (!term.sixteen)
        key &= 0x77; /* bright bits become bold or are dropped: fewer pairs */
    if (term.pairs[key] == 0 && term.next_pair < COLOR_PAIRS) {
        short fg = static_cast<short>(c.foreground + (term.sixteen && c.bright_foreground ? 8 : 0));
        short bg = static_cast<short>(c.background + (term.sixteen && c.bright_background ? 8 : 0));
        if (init_pair(term.next_pair, fg, bg) == OK)
            term.pairs[key] = term.next_pair++;
    }
    chtype a = term.pairs[key] != 0 ? COLOR_PAIR(term.pairs[key]) : A_NORMAL;
    if (c.bright_foreground && !term.sixteen)
        a |= A_BOLD;
    return a;
}

void show_too_small(void) {
    erase();
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    char line[160];
    snprintf(line, sizeof line, "This terminal is %dx%d; the screens need at least %dx%d.", columns, rows,
             MIN_COLUMNS, MIN_ROWS);
    mvaddnstr(0, 0, line, columns > 0 ? columns : 0);
    mvaddnstr(1, 0, "Enlarge the window to go on (Escape leaves the screen).", columns > 0 ? columns : 0);
    curs_set(0);
}

/* Checks the size and redraws everything: at the start and after a resize. */
void relayout(void) {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    term.small = rows < MIN_ROWS || columns < MIN_COLUMNS;
    erase();
    if (term.small) {
        show_too_small();
    } else {
        display_push_all();
    }
    refresh();
}

void terminal_put_cell(int32_t row, int32_t column, char ch, uint8_t attr) {
    if (!term.on || term.small)
        return;
    unsigned char c = static_cast<unsigned char>(display_glyph(ch));
    mvaddch(row, column, static_cast<chtype>(c) | look(attr));
}

void terminal_flush(void) {
    if (!term.on)
        return;
    if (!term.small) {
        if (term.cursor_row >= 0) {
            move(term.cursor_row, term.cursor_column);
            curs_set(1);
        } else {
            curs_set(0);
        }
    }
    refresh();
}

int32_t terminal_read_key(Screen *) {
    if (!term.on)
        return BACKEND_NO_KEY;
    int errors = 0;
    for (;;) {
        int ch = getch();
        if (ch == ERR) {
            if (++errors >= ERR_LIMIT)
                return BACKEND_NO_KEY; /* the terminal is gone: end the run as on Escape */
            continue;
        }
        errors = 0;
        if (ch == KEY_RESIZE) {
            relayout();
            terminal_flush();
            continue;
        }
        int32_t code = terminal_key_code(ch);
        if (code != 0)
            return code;
    }
}

void terminal_beep(int32_t, int32_t) {
    if (term.on)
        beep();
}

void terminal_size(int32_t *rows, int32_t *columns) {
    int r = 0, c = 0;
    if (term.on)
        getmaxyx(stdscr, r, c);
    *rows = r;
    *columns = c;
}

void terminal_place_cursor(int32_t row, int32_t column) {
    term.cursor_row = row;
    term.cursor_column = column;
}

/* Gives the terminal back: ncurses ends, our signal handlers go. Safe to call when off. */
void give_back(void) {
    if (!term.on)
        return;
    term.on = false;
    curs_set(1);
    endwin();
    sigaction(SIGINT, &term.old_int, nullptr);
    sigaction(SIGTERM, &term.old_term, nullptr);
    diagnostics_release(); /* what could not be shown over the screen */
}

void terminal_shutdown(void) {
    give_back();
    if (term.terminal != nullptr) {
        delscreen(term.terminal);
        term.terminal = nullptr;
    }
}

const ScreenBackend terminal_backend = {
    "terminal",     terminal_put_cell, terminal_flush,        terminal_read_key,
    terminal_beep,  terminal_size,     terminal_place_cursor, terminal_shutdown,
};

/* SIGINT, SIGTERM: the terminal is given back before the signal's usual action, so the shell is
 * left usable. endwin here is what ncurses programs do; the process ends right after it. */
void on_signal(int signal_number) {
    if (term.on) {
        term.on = false;
        endwin();
    }
    struct sigaction previous = signal_number == SIGINT ? term.old_int : term.old_term;
    sigaction(signal_number, &previous, nullptr);
    raise(signal_number);
}

void on_exit_give_back(void) {
    if (term.on)
        give_back();
}

} /* namespace */
} /* namespace cscape */

using namespace cscape;

extern "C" {

int32_t HOST_CALL screen_use_terminal(void) {
    if (term.on)
        return 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        fprintf(stderr, "screen_use_terminal: standard input and output must be a terminal\n");
        return 1;
    }
    setenv("ESCDELAY", "25", 0); /* Escape alone must not wait the default second */
    if (term.terminal == nullptr)
        term.terminal = newterm(nullptr, stdout, stdin);
    if (term.terminal == nullptr) {
        fprintf(stderr, "screen_use_terminal: cannot set up the terminal (TERM=%s)\n",
                getenv("TERM") != nullptr ? getenv("TERM") : "");
        return 2;
    }
    set_term(term.terminal);
    set_escdelay(25);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    term.colours = has_colors() && start_color() == OK && COLOR_PAIRS > 1;
    term.sixteen = term.colours && COLORS >= 16 && COLOR_PAIRS > 256;
    for (short &pair : term.pairs)
        pair = 0;
    term.next_pair = 1;
    term.cursor_row = term.cursor_column = -1;

    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &term.old_int);
    sigaction(SIGTERM, &action, &term.old_term);
    if (!term.exit_hook) {
        atexit(on_exit_give_back);
        term.exit_hook = true;
    }
    term.on = true;
    diagnostics_hold();
    backend_select(&terminal_backend);
    relayout();
    return 0;
}

void HOST_CALL screen_end_terminal(void) {
    if (backend_current() == &terminal_backend)
        backend_select(&headless_backend); /* shuts the terminal down */
    else
        terminal_shutdown();
}

} /* extern "C" */
