/* The one seam between the screen library and whatever shows its cells and gives it keys.
 *
 * The library keeps the display itself (internal.h: DISPLAY_ROWS x DISPLAY_COLUMNS cells, 25 x 80,
 * unless the terminal backend makes it as large as a larger terminal, up to DISPLAY_MAX_ROWS x
 * DISPLAY_MAX_COLUMNS) and sends each changed cell to the current backend; the backend never
 * reads anything back, so a backend is only what a person sees and types. Two backends exist:
 * the headless grid with its key script (the default, headless.cpp), which keeps the top-left
 * 25 x 80 of the display, and the ncurses terminal (terminal.cpp). */
#ifndef PLATFORM_SCREEN_BACKEND_H
#define PLATFORM_SCREEN_BACKEND_H

#include <stdint.h>

/* What a backend built as a module of its own (the terminal's: terminal_module.h) calls in the
 * library: these stay visible (exported) where the library's other symbols are hidden. */
#if defined(_WIN32)
#define CSCAPE_FOR_MODULE
#else
#define CSCAPE_FOR_MODULE __attribute__((visibility("default")))
#endif

struct Screen;

namespace cscape {

/* read_key's answer when no key will ever come (the script ran out, the terminal closed):
 * the running screen ends as if Escape had been pressed. */
enum { BACKEND_NO_KEY = INT32_MIN };

struct ScreenBackend {
    const char *name; /* "headless", "terminal" */
    void (*put_cell)(int32_t row, int32_t column, char ch,
                     uint8_t attr);                    /* a cell of the display as it is now */
    void (*flush)(void);                               /* make what was put visible */
    int32_t (*read_key)(Screen *screen);               /* next 16-bit key, or BACKEND_NO_KEY */
    void (*beep)(int32_t tone, int32_t duration);      /* the error tone */
    void (*size)(int32_t *rows, int32_t *columns);     /* cells the backend can show */
    void (*place_cursor)(int32_t row, int32_t column); /* -1, -1 hides it */
    void (*shutdown)(void);                            /* another backend takes over */
};

CSCAPE_FOR_MODULE extern const ScreenBackend headless_backend;

CSCAPE_FOR_MODULE const ScreenBackend *backend_current(void);
/* Makes `backend` current: shuts the previous one down (when it differs) and sends it the whole
 * display. */
CSCAPE_FOR_MODULE void backend_select(const ScreenBackend *backend);

} /* namespace cscape */

#endif
