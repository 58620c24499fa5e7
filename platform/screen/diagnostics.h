/* Messages of the screen library for the person running the program (a screen file that does
 * not open, say). They go to standard error, except while the terminal backend owns the
 * terminal: then a line written to standard error would land in the middle of the screen, so
 * the lines are held and written out when the terminal is given back. */
#ifndef PLATFORM_SCREEN_DIAGNOSTICS_H
#define PLATFORM_SCREEN_DIAGNOSTICS_H

#include "platform/screen/backend.h"

namespace cscape {

/* printf-style; one line, the newline is added. */
void diagnostic(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Called by the terminal backend: hold lines from now on / write the held lines and stop
 * holding. At most DIAGNOSTICS_HELD lines are held; later ones are counted and reported as a
 * number. */
void diagnostics_hold(void);
void diagnostics_release(void);

enum { DIAGNOSTICS_HELD = 100 };

} /* namespace cscape */

#endif
