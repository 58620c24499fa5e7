/* The one seam between the screen library and whatever shows its cells and gives it keys.
 *
 * The library keeps the display itself (internal.h: DISPLAY_ROWS x DISPLAY_COLUMNS cells, 25 x 80,
 * unless the terminal backend makes it as large as a larger terminal, up to DISPLAY_MAX_ROWS x
 * DISPLAY_MAX_COLUMNS) and sends each changed cell to the current backend; the backend never
 * reads anything back, so a backend is only what a person sees and types. Two backends exist:
 * the headless grid with its key script (the default, headless.cpp), which keeps the top-left
 * 25 x 80 of the display, and the ncurses terminal (terminal.cpp).
 *
 * A cell of a border also says which piece of a line it is: the headless grid shows the cell's
 * own character ('+', '-', '|'), which scripts read, and the terminal draws the line piece with
 * what the terminal has for it (terminal.cpp). From the terminal come keys and mouse events. */
#ifndef PLATFORM_SCREEN_BACKEND_H
#define PLATFORM_SCREEN_BACKEND_H

#include <stdint.h>

struct Screen;

namespace cscape {

/* read_key's answer when no key will ever come (the script ran out, the terminal closed):
 * the running screen ends as if Escape had been pressed. */
enum { BACKEND_NO_KEY = INT32_MIN };

/* read_key's answer for a mouse event, which it put in *mouse: never a key code. */
enum { BACKEND_MOUSE = INT32_MIN + 1 };

/* What a border cell is a piece of; LINE_NONE for every other cell (a title's letter included). */
enum LinePiece : uint8_t {
    LINE_NONE,
    LINE_HORIZONTAL, /* '-' */
    LINE_VERTICAL,   /* '|' */
    LINE_TOP_LEFT,   /* the corners, '+' */
    LINE_TOP_RIGHT,
    LINE_BOTTOM_LEFT,
    LINE_BOTTOM_RIGHT,
    LINE_PIECES, /* how many there are, LINE_NONE included */
};

enum MouseKind {
    MOUSE_CLICK,        /* the first button pressed and let go */
    MOUSE_DOUBLE_CLICK, /* twice, quickly */
    MOUSE_WHEEL_UP,     /* one notch of the wheel */
    MOUSE_WHEEL_DOWN,
};

struct MouseEvent {
    MouseKind kind;      /* what the person did */
    int32_t row, column; /* the display cell under the pointer; may lie off the display */
};

struct ScreenBackend {
    const char *name; /* "headless", "terminal" */
    void (*put_cell)(int32_t row, int32_t column, char ch, uint8_t attr,
                     LinePiece line); /* a cell of the display as it is now */
    void (*flush)(void);              /* make what was put visible */
    /* The next 16-bit key, BACKEND_MOUSE with *mouse filled, or BACKEND_NO_KEY. */
    int32_t (*read_key)(Screen *screen, MouseEvent *mouse);
    void (*beep)(int32_t tone, int32_t duration);      /* the error tone */
    void (*size)(int32_t *rows, int32_t *columns);     /* cells the backend can show */
    void (*place_cursor)(int32_t row, int32_t column); /* -1, -1 hides it */
    void (*shutdown)(void);                            /* another backend takes over */
};

extern const ScreenBackend headless_backend;

const ScreenBackend *backend_current(void);
/* Makes `backend` current: shuts the previous one down (when it differs) and sends it the whole
 * display. */
void backend_select(const ScreenBackend *backend);

} /* namespace cscape */

#endif
