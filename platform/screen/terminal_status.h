/* What selecting the terminal backend (terminal.h) answers, and the least terminal that the
 * screens are shown on: a header of its own so that the maps below the backend
 * (terminal_map.cpp, terminal_type.cpp) use them without the backend's interface. */
#ifndef PLATFORM_SCREEN_TERMINAL_STATUS_H
#define PLATFORM_SCREEN_TERMINAL_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TERMINAL_OK = 0,
    TERMINAL_NOT_A_TTY = 1, /* standard input or output is not a terminal */
    TERMINAL_UNKNOWN = 2,   /* TERM is not set, names no known terminal type, or fails */
    TERMINAL_NOT_BUILT = 3, /* the library was built without ncurses */
    TERMINAL_NO_CURSOR = 4, /* the terminal type cannot move the cursor (dumb, hardcopy) */
    TERMINAL_MIN_ROWS = 24, /* the least terminal that the screens are shown on */
    TERMINAL_MIN_COLUMNS = 80,
};

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
