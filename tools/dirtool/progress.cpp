/* The progress line of long dirtool runs (see progress.h). */
#include "tools/dirtool/progress.h"

#include <math.h>
#include <time.h>

namespace {

// Formats a progress line and redraws it over itself with a carriage return. update takes the
// time, decides whether a line is due and remembers when and how wide it was drawn; finish ends
// the line so that later output starts on a fresh one.
constexpr double INTERVAL = 0.5; /* seconds between two lines */

double monotonic_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

std::string progress_grouped(long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when a multiple of three digits is left: in "12345" that is
        // at i = 2, giving "12,345".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string progress_line(long done, long count, const char *what, double seconds)
{
    std::string line =
        "dirtool: " + progress_grouped(done) + " of " + progress_grouped(count) + " " + what;
    // Without rows there is no percentage, which would divide by zero. The cast cuts off the
    // fraction, so 999 of 1,000 shows 99%.
    if (count > 0)
        line += " (" +
                std::to_string(static_cast<int>(100.0 * static_cast<double>(done) /
                                                static_cast<double>(count))) +
                "%)";
    if (seconds >= 0.1)
        line += ", " +
                progress_grouped(static_cast<long>(llround(static_cast<double>(done) / seconds))) +
                " rows/s";
    return line;
}

// started_ calls clock_, so clock_ must stay declared before it in the class.
ProgressMeter::ProgressMeter(FILE *out, const char *what, Clock clock)
    : out_(out), what_(what), clock_(clock ? clock : monotonic_seconds), started_(clock_())
{
}

void ProgressMeter::update(long done, long count)
{
    const double now = clock_();
    const bool due = now - (shown_ >= 0 ? shown_ : started_) >= INTERVAL;
    if (!due && !(done == count && shown_ >= 0))
        return; /* a run shorter than the interval shows nothing */
    std::string line = progress_line(done, count, what_, now - started_);
    const size_t width = line.size();
    // Blanks cover what a longer line before left on the terminal, as when the rate falls from
    // 1,000 to 999.
    if (width < width_)
        line.append(width_ - width, ' ');
    fprintf(out_, "\r%s", line.c_str());
    fflush(out_);
    width_ = width;
    shown_ = now;
    showed_ = true;
}

void ProgressMeter::finish()
{
    if (shown_ < 0)
        return;
    fputc('\n', out_);
    fflush(out_);
    // Back to -1, so a second finish writes nothing; showed_ stays set.
    shown_ = -1;
    width_ = 0;
}
