/* The terminal backend's entry points when the library is built without ncurses. */
#include "platform/screen/terminal.h"

#include <stdio.h>

extern "C" {

int32_t HOST_CALL screen_use_terminal(void) {
    fprintf(stderr, "screen_use_terminal: this build of the screen library has no terminal backend\n");
    return 3;
}

void HOST_CALL screen_end_terminal(void) {}

} /* extern "C" */
