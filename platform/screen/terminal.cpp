/* The terminal backend: the display on a real terminal through ncurses, keys read from it. This
 * file owns the backend's state and moves between its states, draws the view, and runs the key
 * reader with its resize and resume; the other parts are apart by concern:
 *   terminal_keys.cpp     ncurses keys to PC key codes
 *   terminal_map.cpp      colours, the rows a short terminal shows, the too-small message
 *   terminal_type.cpp     which terminal types can show the screens
 *   terminal_signals.cpp  SIGINT, SIGTERM, SIGTSTP and SIGCONT while the terminal is ours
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
 * Characters: a cell's byte is drawn as display_glyph shows it, through the terminal's locale
 * (LC_CTYPE, set from the environment while the terminal is ours): from 0x80 up the code page's
 * character (box drawing included), or '?' where the locale cannot write it or it would not
 * take one column (LANG=C cannot show any); screen_terminal_unshown counts those, so that a
 * host can say so. A cell of a border's line is drawn as a line: with the box-drawing character
 * where the locale writes them, else in the terminal's alternate character set where its type
 * has one, else as its '+', '-' or '|' (terminal_lines); the title and the prompt stay where they
 * are, over the line. Keys are read as bytes: a byte from 0x80 up is part of a typed character,
 * which becomes its code-page byte; a character the code page lacks, and bytes the locale cannot
 * read, give the error tone and are not delivered.
 *
 * Mouse: while mouse reports are wanted (screen_terminal_mouse; the default) and the terminal's
 * type has a mouse, ncurses reports clicks, double clicks and the wheel (xterm's SGR reports
 * where the type says so); each becomes a mouse event at the display cell under the pointer,
 * for the running screen's mouse handler. Reports with Shift (or Ctrl, Alt) held are dropped, and
 * a terminal keeps Shift with the mouse for selecting text. Reports are turned off whenever the
 * terminal is given back and on again on resume.
 *
 * Colours: PC attributes (low nibble foreground, high nibble background, CGA order) become
 * colour pairs, allocated on first use; a bright foreground is bold (or a bright colour where
 * the terminal has 16), a bright background is a bright colour where possible. Without colours
 * (or pairs), and whenever NO_COLOR is set, only the highlight (a light grey or white
 * background) is shown reversed, and a bright foreground bold. */
#include "platform/screen/terminal.h"
#include "platform/screen/diagnostics.h"

#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/screen/backend.h"
#include "platform/screen/display_glyph.h"
#include "platform/screen/internal.h"
#include "platform/screen/terminal_map.h"
#include "platform/screen/terminal_signals.h"

/* Last: its function-like macros (erase, clear, move, ...) would break the C++ headers. Its
 * wide-character interface (NCURSES_WIDECHAR, set for the whole library) draws a cell's
 * character through the locale. */
#include <curses.h>

namespace cscape {

namespace {

enum { ERR_LIMIT = 1000, KEY_ESCAPE_CODE = 0x011B };

struct Recorded {
    char ch;        /* as put */
    uint8_t attr;   /* PC attribute */
    LinePiece line; /* as put */
};

struct TerminalState {
    bool on = false;       /* ncurses owns the terminal */
    bool small = false;    /* the terminal is smaller than 80 x 24 */
    bool colours = false;  /* colour pairs are used */
    bool sixteen = false;  /* 16 colours: bright colours instead of bold */
    short pairs[256] = {}; /* colour pair of each attribute, 0 = not made yet */
    short next_pair = 1;
    int cursor_row = -1, cursor_column = -1; /* display cell of the text cursor; -1 hidden */
    int rows = 0, columns = 0;               /* the terminal's size */
    int cell_rows = 0, cell_columns = 0;     /* the display's size, as recorded */
    std::vector<Recorded> cells;             /* the display as put: cell_rows x cell_columns */
    SCREEN *terminal = nullptr;
    bool exit_hook = false;            /* atexit registered */
    wchar_t shown[256] = {};           /* what each byte is drawn as, for the code page shown_for */
    int32_t shown_for = -1;            /* the code page shown[] was made for; -1 not made yet */
    int32_t unshown = 0;               /* printable characters of that code page drawn as '?' */
    TerminalLines lines = LINES_ASCII; /* how line pieces are drawn, decided with shown[] */
    int view_top = 0;                  /* the display row on the terminal's first row */
    bool mouse = false;                /* the terminal reports the mouse now */
    TerminalDecoder typed;             /* a typed character's bytes so far */
    std::string program_ctype; /* LC_CTYPE as the program had it, given back with the terminal */
};

TerminalState term;
bool resize_keys = false; /* a resize reaches the running screen as TERMINAL_KEY_RESIZE */
int held_key = ERR;       /* a key read just before a resize was reported, handed out next */
bool mouse_wanted = true; /* screen_terminal_mouse: reports are wanted */

const Recorded blank = {' ', 0x07, LINE_NONE};

/* The mouse reports asked of ncurses: the first button's clicks, double and triple clicks, the
 * wheel. */
const mmask_t mouse_events = BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED |
                             BUTTON4_PRESSED | BUTTON5_PRESSED;

/* ncurses attributes for a PC attribute. */
chtype look(uint8_t attr)
{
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

/* Whether the locale can write the character in one column. */
bool locale_shows(char32_t ch)
{
    char bytes[MB_LEN_MAX];
    mbstate_t state = {};
    wchar_t wide = static_cast<wchar_t>(ch);
    return wcrtomb(bytes, wide, &state) != static_cast<size_t>(-1) && wcwidth(wide) == 1;
}

/* What each byte is drawn as: as the headless grid shows it, with '?' for what the locale cannot
 * show; and how the line pieces are drawn. Made again whenever the code page has changed. */
void make_shown(void)
{
    bool locale_lines = true, alternate_lines = true;
    for (int piece = LINE_NONE + 1; piece < LINE_PIECES; ++piece) {
        TerminalLinePiece glyph = terminal_line_piece(static_cast<LinePiece>(piece));
        locale_lines = locale_lines && locale_shows(glyph.unicode);
        alternate_lines = alternate_lines && (NCURSES_ACS(glyph.alternate) & A_ALTCHARSET) != 0;
    }
    term.lines = terminal_lines(locale_lines, alternate_lines);
    const CodePage &page = display_codepage();
    term.unshown = 0;
    for (int byte = 0; byte < 256; ++byte) {
        char32_t ch = display_glyph(page, static_cast<char>(byte));
        if (ch >= 0x80 && !locale_shows(ch)) {
            ch = DISPLAY_STAND_IN;
            ++term.unshown;
        }
        term.shown[byte] = static_cast<wchar_t>(ch);
    }
    term.shown_for = page.number;
}

/* One cell for every byte, one column wide whatever the locale; a line piece as a line where
 * the terminal has lines. */
void draw_cell(int row, int column, const Recorded &cell)
{
    wchar_t text[2] = {term.shown[static_cast<unsigned char>(cell.ch)], L'\0'};
    chtype a = look(cell.attr);
    attr_t extra = 0;
    if (cell.line != LINE_NONE && term.lines != LINES_ASCII) {
        TerminalLinePiece glyph = terminal_line_piece(cell.line);
        if (term.lines == LINES_UNICODE) {
            text[0] = static_cast<wchar_t>(glyph.unicode);
        } else {
            text[0] = static_cast<wchar_t>(glyph.alternate);
            extra = A_ALTCHARSET;
        }
    }
    cchar_t wide;
    setcchar(&wide, text, static_cast<attr_t>((a & A_ATTRIBUTES & ~A_COLOR) | extra),
             static_cast<short>(PAIR_NUMBER(a)), nullptr);
    mvadd_wch(row, column, &wide);
}

bool row_used(int row)
{
    const Recorded *cell =
        &term.cells[static_cast<size_t>(row) * static_cast<size_t>(term.cell_columns)];
    for (int c = 0; c < term.cell_columns; ++c)
        if ((cell[c].ch != ' ' && cell[c].ch != '\0') || cell[c].attr != blank.attr)
            return true;
    return false;
}

/* A note in reverse video at the right end of terminal row `row`. */
void note(int row, const char *text)
{
    int length = static_cast<int>(strlen(text));
    mvaddnstr(row, std::max(0, term.columns - length), text, term.columns);
    mvchgat(row, std::max(0, term.columns - length), std::min(length, term.columns), A_REVERSE, 0,
            nullptr);
}

void draw_too_small(void)
{
    std::vector<std::string> lines = terminal_small_message(term.rows, term.columns);
    for (size_t i = 0; i < lines.size(); ++i)
        mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), term.columns);
    curs_set(0);
}

void draw_view(void)
{
    int shown_rows = std::min(term.rows, term.cell_rows);
    int shown_columns = std::min(term.columns, term.cell_columns);
    int first_used = -1, last_used = -1;
    for (int r = 0; r < term.cell_rows; ++r)
        if (row_used(r)) {
            first_used = first_used < 0 ? r : first_used;
            last_used = r;
        }
    TerminalView view =
        terminal_view(term.cell_rows, shown_rows, first_used, last_used, term.cursor_row);
    term.view_top = view.top;
    for (int r = 0; r < shown_rows; ++r) {
        const Recorded *cell =
            &term.cells[static_cast<size_t>(r + view.top) * static_cast<size_t>(term.cell_columns)];
        for (int c = 0; c < shown_columns; ++c)
            draw_cell(r, c, cell[c]);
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
    if (term.cursor_row >= 0 && row >= 0 && row < shown_rows &&
        term.cursor_column < shown_columns) {
        move(row, term.cursor_column);
        curs_set(1);
    } else {
        curs_set(0);
    }
}

/* Draws what the terminal shows now. SIGTSTP waits meanwhile, so that the terminal is never
 * given back in the middle of a drawing. */
void draw(void)
{
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &before);
    if (term.shown_for != display_codepage().number)
        make_shown();
    erase();
    if (term.small)
        draw_too_small();
    else
        draw_view();
    refresh();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

/* Checks the size and draws everything again: at the start, after a resize and on resume. */
void relayout(void)
{
    getmaxyx(stdscr, term.rows, term.columns);
    term.small = term.rows < TERMINAL_MIN_ROWS || term.columns < TERMINAL_MIN_COLUMNS;
    display_set_size(term.rows, term.columns);
    term.cell_rows = display_rows();
    term.cell_columns = display_columns();
    term.cells.assign(static_cast<size_t>(term.cell_rows) * static_cast<size_t>(term.cell_columns),
                      blank);
    display_push_all(); /* records every cell again */
    draw();
}

/* relayout, and whether the running screen is to hear of it: resize keys are on, and what a
 * person sees of the display (screen_visible_size) changed to a size that shows the screens. */
bool relayout_noticed(void)
{
    int32_t rows_before = 0, columns_before = 0, rows = 0, columns = 0;
    screen_visible_size(&rows_before, &columns_before);
    relayout();
    screen_visible_size(&rows, &columns);
    return resize_keys && !term.small && (rows != rows_before || columns != columns_before);
}

/* Mouse reports on or off as wanted; term.mouse says whether the terminal gives them. */
void apply_mouse(void)
{
    mmask_t given = mousemask(mouse_wanted ? mouse_events : 0, nullptr);
    term.mouse = mouse_wanted && (given & BUTTON1_CLICKED) != 0;
}

/* After SIGCONT: the terminal may have been given back, or its modes changed by the shell (or its
 * size, meanwhile). Returns what relayout_noticed says. */
bool resume(void)
{
    reset_prog_mode();
    keypad(stdscr, FALSE);
    keypad(stdscr, TRUE); /* sends the keypad-transmit string again */
    if (mouse_wanted) {
        mousemask(0, nullptr); /* and the mouse's: ncurses sends it on a change only */
        apply_mouse();
    }
    clearok(curscr, TRUE);
    return relayout_noticed();
}

void terminal_put_cell(int32_t row, int32_t column, char ch, uint8_t attr, LinePiece line)
{
    if (!term.on || row < 0 || row >= term.cell_rows || column < 0 || column >= term.cell_columns)
        return;
    term.cells[static_cast<size_t>(row) * static_cast<size_t>(term.cell_columns) +
               static_cast<size_t>(column)] = {ch, attr, line};
}

void terminal_flush(void)
{
    if (term.on)
        draw();
}

/* A key refused as typed text: the error tone, unless the screen cannot be seen (then every key
 * but Escape is dropped without a word). */
void refuse_typed(void)
{
    if (!term.small)
        beep();
}

/* A mouse report as a mouse event at its display cell: BACKEND_MOUSE, or 0 for a report that
 * is none of the screen library's. */
int32_t mouse_of(MouseEvent *mouse)
{
    MEVENT report;
    if (getmouse(&report) != OK || !terminal_mouse_kind(report.bstate, &mouse->kind))
        return 0;
    mouse->row = report.y + term.view_top;
    mouse->column = report.x;
    return BACKEND_MOUSE;
}

/* The PC key code of what getch read, BACKEND_MOUSE for a mouse event, 0 for none. A byte from
 * 0x80 up is a part of a typed character; the complete character is its code-page byte, or
 * refused when the code page lacks it or the locale cannot read the bytes. A character cut
 * short by another key is refused too. */
int32_t key_of(int ch, MouseEvent *mouse)
{
    if (ch >= 0x80 && ch <= 0xFF) {
        char32_t typed = 0;
        switch (terminal_decode_byte(&term.typed, static_cast<unsigned char>(ch), &typed)) {
        case TYPED_MORE: return 0;
        case TYPED_INVALID: refuse_typed(); return 0;
        case TYPED_CHAR: break;
        }
        int32_t code = terminal_typed_code(display_codepage(), typed);
        if (code == 0)
            refuse_typed();
        return code;
    }
    if (term.typed.pending) {
        term.typed = TerminalDecoder();
        refuse_typed();
    }
    if (ch == KEY_MOUSE)
        return mouse_of(mouse);
    return terminal_key_code(ch);
}

int32_t terminal_read_key(Screen *, MouseEvent *mouse)
{
    if (!term.on)
        return BACKEND_NO_KEY;
    int errors = 0;
    for (;;) {
        if (terminal_signals_take_resume() && resume())
            return TERMINAL_KEY_RESIZE;
        int ch = held_key;
        held_key = ERR;
        if (ch == ERR)
            ch = getch();
        if (terminal_signals_take_resume()) {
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
        int32_t code = key_of(ch, mouse);
        if (code == 0 || (term.small && code != KEY_ESCAPE_CODE))
            continue; /* no PC key, or the screen cannot be seen (nor clicked) */
        return code;
    }
}

void terminal_beep(int32_t, int32_t)
{
    if (term.on)
        beep();
}

void terminal_size(int32_t *rows, int32_t *columns)
{
    int r = 0, c = 0;
    if (term.on)
        getmaxyx(stdscr, r, c);
    *rows = r;
    *columns = c;
}

void terminal_place_cursor(int32_t row, int32_t column)
{
    term.cursor_row = row;
    term.cursor_column = column;
}

/* Gives the terminal back: ncurses ends, our signal handlers go, the display is 80 x 25 again.
 * Safe to call when off. */
void give_back(void)
{
    if (!term.on)
        return;
    term.on = false;
    curs_set(1);
    mousemask(0, nullptr); /* the terminal's own clicks again */
    term.mouse = false;
    endwin();
    terminal_signals_restore();
    held_key = ERR;
    setlocale(LC_CTYPE, term.program_ctype.c_str());
    term.shown_for = -1; /* the locale may be another next time */
    term.typed = TerminalDecoder();
    display_set_size(DISPLAY_ROWS, DISPLAY_COLUMNS);
    term.cells.clear();
    term.cell_rows = term.cell_columns = 0;
    diagnostics_release(); /* what could not be shown over the screen */
}

void terminal_shutdown(void)
{
    give_back();
    if (term.terminal != nullptr) {
        delscreen(term.terminal);
        term.terminal = nullptr;
    }
}

const ScreenBackend terminal_backend = {
    "terminal",    terminal_put_cell, terminal_flush,        terminal_read_key,
    terminal_beep, terminal_size,     terminal_place_cursor, terminal_shutdown,
};

/* SIGINT, SIGTERM: the terminal is given back for good; the process ends right after. */
void end_for_signal(void)
{
    if (term.on) {
        term.on = false;
        endwin();
    }
}

/* SIGTSTP: the terminal is given back as the shell had it while the process is stopped. */
void stop_for_signal(void)
{
    if (term.on)
        endwin();
}

const TerminalSignalActions signal_actions = {end_for_signal, stop_for_signal};

void on_exit_give_back(void)
{
    if (term.on)
        give_back();
}

void copy_text(const std::string &text, char *out, int32_t capacity)
{
    if (out == nullptr || capacity < 1)
        return;
    snprintf(out, static_cast<size_t>(capacity), "%s", text.c_str());
}

int32_t check_terminal(std::string *why)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *why = "standard input and output must be a terminal";
        return TERMINAL_NOT_A_TTY;
    }
    return terminal_type_check(getenv("TERM"), why);
}

int32_t open_terminal(std::string *why)
{
    if (term.on)
        return TERMINAL_OK;
    int32_t status = check_terminal(why);
    if (status != TERMINAL_OK)
        return status;
    const char *type = getenv("TERM");
    setenv("ESCDELAY", "25", 0); /* Escape alone must not wait the default second */
    const char *ctype = setlocale(LC_CTYPE, nullptr);
    term.program_ctype = ctype != nullptr ? ctype : "C";
    setlocale(LC_CTYPE, ""); /* the terminal's: only the character type, so the program's
                                numbers, dates and messages stay as they were */
    terminal_signals_save(); /* before ncurses puts handlers of its own in their place */
    if (term.terminal == nullptr)
        term.terminal = newterm(nullptr, stdout, stdin);
    if (term.terminal == nullptr) {
        setlocale(LC_CTYPE, term.program_ctype.c_str());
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
    bool has_keypad = keypad_on != nullptr && keypad_on != reinterpret_cast<char *>(-1);
    const char *no_colour = getenv("NO_COLOR");
    bool wants_colour = no_colour == nullptr || no_colour[0] == '\0';
    term.colours = wants_colour && has_colors() && start_color() == OK && COLOR_PAIRS > 1;
    term.sixteen = term.colours && COLORS >= 16 && COLOR_PAIRS > 256;
    for (short &pair : term.pairs)
        pair = 0;
    term.next_pair = 1;
    term.cursor_row = term.cursor_column = -1;
    term.view_top = 0;
    apply_mouse();

    terminal_signals_catch(&signal_actions, has_keypad ? keypad_on : "");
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

int32_t HOST_CALL screen_open_terminal(char *why, int32_t capacity)
{
    std::string message;
    int32_t status = open_terminal(&message);
    copy_text(status == TERMINAL_OK ? std::string() : message, why, capacity);
    return status;
}

int32_t HOST_CALL screen_check_terminal(char *why, int32_t capacity)
{
    if (term.on)
        return TERMINAL_OK;
    std::string message;
    int32_t status = check_terminal(&message);
    copy_text(status == TERMINAL_OK ? std::string() : message, why, capacity);
    return status;
}

int32_t HOST_CALL screen_use_terminal(void)
{
    std::string message;
    int32_t status = open_terminal(&message);
    if (status != TERMINAL_OK)
        fprintf(stderr, "screen_use_terminal: %s\n", message.c_str());
    return status;
}

void HOST_CALL screen_end_terminal(void)
{
    if (backend_current() == &terminal_backend)
        backend_select(nullptr); /* the headless grid again: shuts the terminal down */
    else
        terminal_shutdown();
}

int32_t HOST_CALL screen_terminal_mouse(int32_t on)
{
    mouse_wanted = on != 0;
    if (term.on)
        apply_mouse();
    return term.on && term.mouse ? 1 : 0;
}

int32_t HOST_CALL screen_resize_keys(int32_t on)
{
    int32_t before = resize_keys ? 1 : 0;
    resize_keys = on != 0;
    return before;
}

int32_t HOST_CALL screen_terminal_unshown(void)
{
    if (!term.on || backend_current() != &terminal_backend)
        return 0;
    if (term.shown_for != display_codepage().number)
        make_shown();
    return term.unshown;
}

void HOST_CALL screen_visible_size(int32_t *rows, int32_t *columns)
{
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
