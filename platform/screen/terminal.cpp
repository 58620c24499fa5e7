/* placeholder until the ncurses backend is written */
#include "platform/screen/terminal.h"

extern "C" {
int32_t HOST_CALL screen_use_terminal(void) { return 3; }
void HOST_CALL screen_end_terminal(void) {}
}
