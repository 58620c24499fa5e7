/* How far a long dirtool run has come, for a person watching it on a terminal: one line,
 * rewritten in place at most every half second and left standing when the run ends,
 *
 *   dirtool: 3,400,000 of 10,000,000 doctors (34%), 412,000 rows/s
 *
 * Where standard error is not a terminal (a script's log) dirtool shows none of it, so its
 * output there is what it always was. */
#ifndef TOOLS_DIRTOOL_PROGRESS_H
#define TOOLS_DIRTOOL_PROGRESS_H

#include <stdio.h>

#include <string>

/* The line for `done` of `count` rows of `what` after `seconds` (the rate is left out until
 * some time has passed). */
std::string progress_line(long done, long count, const char *what, double seconds);

/* n with a comma between each group of three digits: 10000000 -> "10,000,000". */
std::string progress_grouped(long n);

/* The meter. States: idle (nothing shown yet), showing (a line stands without its line end),
 * ended (finish wrote the line end). update moves idle -> showing, finish showing -> ended. */
class ProgressMeter {
public:
    typedef double (*Clock)(void); /* seconds since any fixed moment */

    /* Writes to out (stderr); clock is a monotonic clock unless a test gives its own. */
    ProgressMeter(FILE *out, const char *what, Clock clock = nullptr);
    ProgressMeter(const ProgressMeter &) = delete;
    ProgressMeter &operator=(const ProgressMeter &) = delete;

    /* Shows the line anew when half a second has passed since the last one (or since the meter
     * was made), and for the last row (done == count) when a line is showing: a run shorter
     * than half a second shows nothing. */
    void update(long done, long count);
    /* Ends a shown line with its line end. */
    void finish();
    /* Whether any line was shown (the run was long enough to be watched). */
    bool showed() const { return showed_; }

private:
    FILE *out_;           /* where the line goes */
    const char *what_;    /* "doctors", ... */
    Clock clock_;         /* seconds */
    double started_;      /* clock when the meter was made */
    double shown_ = -1;   /* clock when a line was last shown, or -1 */
    size_t width_ = 0;    /* characters of the line shown, to blank a longer one's rest */
    bool showed_ = false; /* a line was shown at some time */
};

#endif
