/* The terminal backend: the display on a real terminal through ncurses, keys read from it.
 *
 * States:
 *   off      the headless backend is current; nothing of ncurses is set up.
 *            screen_open_terminal moves to on when standard input and output are a terminal
 *            whose type is known and can move the cursor.
 *   on       ncurses owns the terminal (cbreak, no echo, keypad, short Escape delay). The display
 *            is as large as the terminal (at least 80 x 25, at most the display's limit) and is
 *            shown from the terminal's top-left. screen_end_terminal, another backend being
 *            selected, a normal exit, SIGINT and SIGTERM move back to off, giving the terminal
 *            back (endwin) every time; the display is 80 x 25 again.
 *   small    a sub-state of on: the terminal has fewer than 80 columns or 24 rows. A message
 *            saying so, wrapped to the terminal's width, replaces the display until a resize
 *            makes it large enough again. Meanwhile Escape is the only key that reaches the
 *            running screen (it leaves it, as the message says); every other key is dropped.
 *   stopped  a sub-state of on: SIGTSTP (Ctrl-Z) gives the terminal back and stops the process.
 *            SIGCONT (fg, or after SIGSTOP) marks the terminal for a resume, which the key
 *            reader carries out before it reads on: program mode and keypad mode are set again,
 *            the size is checked and everything is drawn afresh. The keypad string is also sent
 *            from the signal handler itself, so that even a key typed at once arrives decoded.
 *
 * Resizes: every resize (and every resume) lays the display out again at the terminal's size
 * and draws it (relayout). While the host has resize keys on, one that changes what a person sees
 * is then handed to the running screen as the key TERMINAL_KEY_RESIZE (relayout_noticed); a key
 * read in the same moment waits in held_key for the next read.
 *
 * Drawing: put_cell only records the cell; flush draws the whole view from the recorded cells,
 * and ncurses sends the terminal what changed. A terminal of 24 rows shows display rows 0-23
 * while nothing is drawn on row 24; when something is, the view moves down a row unless that
 * would hide the text cursor, and a note on the view's edge says that a row is hidden
 * (terminal_view).
 *
 * Colours: PC attributes (low nibble foreground, high nibble background, CGA order) become
 * colour pairs, allocated on first use; a bright foreground is bold (or a bright colour where
 * the terminal has 16), a bright background is a bright colour where possible. Without colours
 * (or pairs), and whenever NO_COLOR is set, only the highlight (a light grey or white
 * background) is shown reversed, and a bright foreground bold. */
#include "platform/screen/diagnostics.h"
#include "platform/screen/terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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

/* Appends the words of text to lines, none longer than width (a longer word is cut). */
void wrap_words(const std::string &text, size_t width, std::vector<std::string> *lines) {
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

bool terminal_mono_reverse(uint8_t attr) { return ((attr >> 4) & 7) == 7; }

TerminalView terminal_view(int32_t display_rows, int32_t shown_rows, int32_t first_used,
                           int32_t last_used, int32_t cursor_row) {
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

std::vector<std::string> terminal_small_message(int32_t rows, int32_t columns) {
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

namespace {

enum { ERR_LIMIT = 1000, KEY_ESCAPE_CODE = 0x011B };

struct Recorded {
    char ch;      /* as put */
    uint8_t attr; /* PC attribute */
};

struct TerminalState {
    bool on = false;             /* ncurses owns the terminal */
    bool small = false;          /* the terminal is smaller than 80 x 24 */
    bool colours = false;        /* colour pairs are used */
    bool sixteen = false;        /* 16 colours: bright colours instead of bold */
    short pairs[256] = {};       /* colour pair of each attribute, 0 = not made yet */
    short next_pair = 1;
    int cursor_row = -1, cursor_column = -1; /* display cell of the text cursor; -1 hidden */
    int rows = 0, columns = 0;   /* the terminal's size */
    int cell_rows = 0, cell_columns = 0; /* the display's size, as recorded */
    std::vector<Recorded> cells; /* the display as put: cell_rows x cell_columns */
    SCREEN *terminal = nullptr;
    std::string keypad_on;       /* the terminal's keypad-transmit string (may be empty) */
    bool program_saved = false;  /* program_* below hold what the program had */
    struct sigaction program_int, program_term, program_tstp, program_cont; /* from before ncurses */
    bool catch_tstp = false;     /* the program does not ignore SIGTSTP: stopping is ours */
    bool exit_hook = false;      /* atexit registered */
};

TerminalState term;
volatile sig_atomic_t resume_pending = 0; /* SIGCONT came: modes and screen to be set again */
bool resize_keys = false; /* a resize reaches the running screen as TERMINAL_KEY_RESIZE */
int held_key = ERR;       /* a key read just before a resize was reported, handed out next */

const Recorded blank = {' ', 0x07};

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

/* One cell for every byte, whatever the locale, as the headless grid shows it too. */
chtype glyph(const Recorded &cell) {
    unsigned char c = static_cast<unsigned char>(display_glyph(cell.ch));
    return static_cast<chtype>(c) | look(cell.attr);
}

bool row_used(int row) {
    const Recorded *cell = &term.cells[static_cast<size_t>(row) * static_cast<size_t>(term.cell_columns)];
    for (int c = 0; c < term.cell_columns; ++c)
        if ((cell[c].ch != ' ' && cell[c].ch != '\0') || cell[c].attr != blank.attr)
            return true;
    return false;
}

/* A note in reverse video at the right end of terminal row `row`. */
void note(int row, const char *text) {
    int length = static_cast<int>(strlen(text));
    mvaddnstr(row, std::max(0, term.columns - length), text, term.columns);
    mvchgat(row, std::max(0, term.columns - length), std::min(length, term.columns), A_REVERSE, 0, nullptr);
}

void draw_too_small(void) {
    std::vector<std::string> lines = terminal_small_message(term.rows, term.columns);
    for (size_t i = 0; i < lines.size(); ++i)
        mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), term.columns);
    curs_set(0);
}

void draw_view(void) {
    int shown_rows = std::min(term.rows, term.cell_rows);
    int shown_columns = std::min(term.columns, term.cell_columns);
    int first_used = -1, last_used = -1;
    for (int r = 0; r < term.cell_rows; ++r)
        if (row_used(r)) {
            first_used = first_used < 0 ? r : first_used;
            last_used = r;
        }
    TerminalView view = terminal_view(term.cell_rows, shown_rows, first_used, last_used, term.cursor_row);
    for (int r = 0; r < shown_rows; ++r) {
        const Recorded *cell = &term.cells[static_cast<size_t>(r + view.top) * static_cast<size_t>(term.cell_columns)];
        for (int c = 0; c < shown_columns; ++c)
            mvaddch(r, c, glyph(cell[c]));
    }
    char text[48];
    if (view.above > 0) {
        snprintf(text, sizeof text, " ^ %d row%s above ", view.above, view.above == 1 ? "" : "s");
        note(0, text);
    }
    if (view.below > 0) {
        snprintf(text, sizeof text, " v %d row%s below ", view.below, view.below == 1 ? "" : "s");
        note(shown_rows - 1, text);
    }
    int row = term.cursor_row - view.top;
    if (term.cursor_row >= 0 && row >= 0 && row < shown_rows && term.cursor_column < shown_columns) {
        move(row, term.cursor_column);
        curs_set(1);
    } else {
        curs_set(0);
    }
}

/* Draws what the terminal shows now. SIGTSTP waits meanwhile, so that the terminal is never
 * given back in the middle of a drawing. */
void draw(void) {
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &before);
    erase();
    if (term.small)
        draw_too_small();
    else
        draw_view();
    refresh();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

/* Checks the size and draws everything again: at the start, after a resize and on resume. */
void relayout(void) {
    getmaxyx(stdscr, term.rows, term.columns);
    term.small = term.rows < TERMINAL_MIN_ROWS || term.columns < TERMINAL_MIN_COLUMNS;
    display_set_size(term.rows, term.columns);
    term.cell_rows = display_rows();
    term.cell_columns = display_columns();
    term.cells.assign(static_cast<size_t>(term.cell_rows) * static_cast<size_t>(term.cell_columns), blank);
    display_push_all(); /* records every cell again */
    draw();
}

/* relayout, and whether the running screen is to hear of it: resize keys are on, and what a
 * person sees of the display (screen_visible_size) changed to a size that shows the screens. */
bool relayout_noticed(void) {
    int32_t rows_before = 0, columns_before = 0, rows = 0, columns = 0;
    screen_visible_size(&rows_before, &columns_before);
    relayout();
    screen_visible_size(&rows, &columns);
    return resize_keys && !term.small && (rows != rows_before || columns != columns_before);
}

/* After SIGCONT: the terminal may have been given back, or its modes changed by the shell (or its
 * size, meanwhile). Returns what relayout_noticed says. */
bool resume(void) {
    resume_pending = 0;
    reset_prog_mode();
    keypad(stdscr, FALSE);
    keypad(stdscr, TRUE); /* sends the keypad-transmit string again */
    clearok(curscr, TRUE);
    return relayout_noticed();
}

void terminal_put_cell(int32_t row, int32_t column, char ch, uint8_t attr) {
    if (!term.on || row < 0 || row >= term.cell_rows || column < 0 || column >= term.cell_columns)
        return;
    term.cells[static_cast<size_t>(row) * static_cast<size_t>(term.cell_columns) + static_cast<size_t>(column)] = {ch, attr};
}

void terminal_flush(void) {
    if (term.on)
        draw();
}

int32_t terminal_read_key(Screen *) {
    if (!term.on)
        return BACKEND_NO_KEY;
    int errors = 0;
    for (;;) {
        if (resume_pending && resume())
            return TERMINAL_KEY_RESIZE;
        int ch = held_key;
        held_key = ERR;
        if (ch == ERR)
            ch = getch();
        if (resume_pending) {
            /* the stop came while waiting: what was read before it is stale */
            if (resume()) {
                held_key = ch;
                return TERMINAL_KEY_RESIZE;
            }
            if (ch == ERR)
                continue;
        }
        if (ch == ERR) {
            if (errno != EINTR && ++errors >= ERR_LIMIT)
                return BACKEND_NO_KEY; /* the terminal is gone: end the run as on Escape */
            continue;
        }
        errors = 0;
        if (ch == KEY_RESIZE) {
            if (relayout_noticed())
                return TERMINAL_KEY_RESIZE;
            continue;
        }
        int32_t code = terminal_key_code(ch);
        if (code == 0 || (term.small && code != KEY_ESCAPE_CODE))
            continue; /* no PC key, or the screen cannot be seen */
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

void restore_handlers(void) {
    sigaction(SIGINT, &term.program_int, nullptr);
    sigaction(SIGTERM, &term.program_term, nullptr);
    sigaction(SIGTSTP, &term.program_tstp, nullptr);
    sigaction(SIGCONT, &term.program_cont, nullptr);
}

/* Gives the terminal back: ncurses ends, our signal handlers go, the display is 80 x 25 again.
 * Safe to call when off. */
void give_back(void) {
    if (!term.on)
        return;
    term.on = false;
    curs_set(1);
    endwin();
    restore_handlers();
    resume_pending = 0;
    held_key = ERR;
    display_set_size(DISPLAY_ROWS, DISPLAY_COLUMNS);
    term.cells.clear();
    term.cell_rows = term.cell_columns = 0;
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
    sigaction(signal_number, signal_number == SIGINT ? &term.program_int : &term.program_term, nullptr);
    raise(signal_number);
}

/* SIGTSTP: give the terminal back as the shell had it, then stop; the process goes on here on
 * SIGCONT. endwin in the handler is what ncurses' own stop handler does; drawing blocks SIGTSTP,
 * so it never lands in the middle of one. */
void on_stop(int) {
    int saved_errno = errno;
    if (term.on)
        endwin();
    struct sigaction stop_now = {}, ours = {};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(SIGTSTP, &stop_now, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP); /* stopped until SIGCONT */
    sigaction(SIGTSTP, &ours, nullptr);
    resume_pending = 1;
    errno = saved_errno;
}

/* SIGCONT: the key reader sets modes and screen again (resume). Only the keypad string is sent
 * at once, when this process has the terminal, so a key typed right away still arrives decoded;
 * write(2) is safe here. */
void on_continue(int) {
    int saved_errno = errno;
    resume_pending = 1;
    if (term.on && !term.keypad_on.empty() && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        ssize_t ignored = write(STDOUT_FILENO, term.keypad_on.data(), term.keypad_on.size());
        (void)ignored;
    }
    errno = saved_errno;
}

void on_exit_give_back(void) {
    if (term.on)
        give_back();
}

void catch_signal(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr); /* no SA_RESTART: a waiting getch returns */
}

void copy_text(const std::string &text, char *out, int32_t capacity) {
    if (out == nullptr || capacity < 1)
        return;
    snprintf(out, static_cast<size_t>(capacity), "%s", text.c_str());
}

int32_t check_terminal(std::string *why) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *why = "standard input and output must be a terminal";
        return TERMINAL_NOT_A_TTY;
    }
    return terminal_type_check(getenv("TERM"), why);
}

int32_t open_terminal(std::string *why) {
    if (term.on)
        return TERMINAL_OK;
    int32_t status = check_terminal(why);
    if (status != TERMINAL_OK)
        return status;
    const char *type = getenv("TERM");
    setenv("ESCDELAY", "25", 0); /* Escape alone must not wait the default second */
    if (!term.program_saved) { /* before ncurses puts handlers of its own in their place */
        sigaction(SIGINT, nullptr, &term.program_int);
        sigaction(SIGTERM, nullptr, &term.program_term);
        sigaction(SIGTSTP, nullptr, &term.program_tstp);
        sigaction(SIGCONT, nullptr, &term.program_cont);
        term.program_saved = true;
    }
    if (term.terminal == nullptr)
        term.terminal = newterm(nullptr, stdout, stdin);
    if (term.terminal == nullptr) {
        *why = std::string("cannot set up the terminal of type '") + type + "' (TERM=" + type + ")";
        return TERMINAL_UNKNOWN;
    }
    set_term(term.terminal);
    set_escdelay(25);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    const char *keypad_on = tigetstr("smkx");
    term.keypad_on = keypad_on != nullptr && keypad_on != reinterpret_cast<char *>(-1) ? keypad_on : "";
    const char *no_colour = getenv("NO_COLOR");
    bool wants_colour = no_colour == nullptr || no_colour[0] == '\0';
    term.colours = wants_colour && has_colors() && start_color() == OK && COLOR_PAIRS > 1;
    term.sixteen = term.colours && COLORS >= 16 && COLOR_PAIRS > 256;
    for (short &pair : term.pairs)
        pair = 0;
    term.next_pair = 1;
    term.cursor_row = term.cursor_column = -1;
    resume_pending = 0;

    catch_signal(SIGINT, on_signal);
    catch_signal(SIGTERM, on_signal);
    term.catch_tstp = term.program_tstp.sa_handler != SIG_IGN;
    if (term.catch_tstp)
        catch_signal(SIGTSTP, on_stop);
    else
        sigaction(SIGTSTP, &term.program_tstp, nullptr);
    catch_signal(SIGCONT, on_continue);
    if (!term.exit_hook) {
        atexit(on_exit_give_back);
        term.exit_hook = true;
    }
    term.on = true;
    diagnostics_hold();
    backend_select(&terminal_backend);
    relayout();
    return TERMINAL_OK;
}

} /* namespace */
} /* namespace cscape */

using namespace cscape;

extern "C" {

int32_t HOST_CALL screen_open_terminal(char *why, int32_t capacity) {
    std::string message;
    int32_t status = open_terminal(&message);
    copy_text(status == TERMINAL_OK ? std::string() : message, why, capacity);
    return status;
}

int32_t HOST_CALL screen_check_terminal(char *why, int32_t capacity) {
    if (term.on)
        return TERMINAL_OK;
    std::string message;
    int32_t status = check_terminal(&message);
    copy_text(status == TERMINAL_OK ? std::string() : message, why, capacity);
    return status;
}

int32_t HOST_CALL screen_use_terminal(void) {
    std::string message;
    int32_t status = open_terminal(&message);
    if (status != TERMINAL_OK)
        fprintf(stderr, "screen_use_terminal: %s\n", message.c_str());
    return status;
}

void HOST_CALL screen_end_terminal(void) {
    if (backend_current() == &terminal_backend)
        backend_select(&headless_backend); /* shuts the terminal down */
    else
        terminal_shutdown();
}

int32_t HOST_CALL screen_resize_keys(int32_t on) {
    int32_t before = resize_keys ? 1 : 0;
    resize_keys = on != 0;
    return before;
}

void HOST_CALL screen_visible_size(int32_t *rows, int32_t *columns) {
    int32_t r = DISPLAY_ROWS, c = DISPLAY_COLUMNS;
    if (term.on && !term.small && backend_current() == &terminal_backend) {
        r = std::min(term.rows, term.cell_rows);
        c = std::min(term.columns, term.cell_columns);
    }
    if (rows != nullptr)
        *rows = r;
    if (columns != nullptr)
        *columns = c;
}

} /* extern "C" */
