/* dirtool's progress line while it generates: its text, and how often the meter rewrites it. */
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tools/dirtool/progress.h"

namespace store_test {
namespace {

// One call of progress_line with the exact text it must give; seconds is the time spent so far,
// from which the rate comes.
struct LineCase {
    long done, count;
    double seconds;
    const char *line;
};

TEST(Progress, Lines)
{
    // The second row works out as 3,400,000 / 10,000,000 = 34% and 3,400,000 / 8.0 s = 425,000
    // rows/s. 999 of 1,000 reads 99%, so the percentage is cut, not rounded; 0.05 s is too short
    // for a rate, and a count of 0 gives neither figure.
    const LineCase cases[] = {
        {0, 0, 0.0, "dirtool: 0 of 0 doctors"},
        {3400000, 10000000, 8.0, "dirtool: 3,400,000 of 10,000,000 doctors (34%), 425,000 rows/s"},
        {999, 1000, 0.05, "dirtool: 999 of 1,000 doctors (99%)"},
        {1000, 1000, 2.0, "dirtool: 1,000 of 1,000 doctors (100%), 500 rows/s"},
        {50000000, 50000000, 100.0,
         "dirtool: 50,000,000 of 50,000,000 doctors (100%), 500,000 rows/s"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(progress_line(c.done, c.count, "doctors", c.seconds), c.line)
            << c.done << " of " << c.count << " after " << c.seconds << " s";
}

// Time moves only when a test assigns this; meter_output sets it back to 100 for each case.
double fake_now = 0;
double fake_clock() { return fake_now; }

/* What the meter wrote after a series of (time, done) updates and a finish. */
std::string meter_output(const std::vector<std::pair<double, long>> &updates, long count)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    // Set before the meter is made, so elapsed time counts from 100: 30 rows at 100.6 give 50
    // rows/s.
    fake_now = 100;
    {
        ProgressMeter meter(out, "locations", fake_clock);
        for (const auto &u : updates) {
            fake_now = 100 + u.first;
            meter.update(u.second, count);
        }
        meter.finish();
        // The stream's position is the number of bytes written so far, read here before fclose
        // ends the stream.
        EXPECT_EQ(meter.showed(), ftell(out) > 0) << "showed() says whether a line was shown";
    }
    // open_memstream settles text and size only on a flush or close, so closing comes before the
    // copy; the buffer is then ours to free.
    fclose(out);
    std::string written(text, size);
    free(text);
    return written;
}

TEST(Progress, MeterRewritesItsLineAtMostEveryHalfSecond)
{
    // In the second case 0.8 comes 0.2 s after the line shown at 0.6 and is skipped, while 1.2 is
    // shown; 100 rows in 1.3 s round to 77 rows/s. In the third, "6,000" is two characters shorter
    // than "500,000", hence the two blanks.
    struct Case {
        const char *what;
        std::vector<std::pair<double, long>> updates;
        long count;
        std::string written;
    } cases[] = {
        {"a run shorter than half a second shows nothing", {{0.1, 5}, {0.2, 10}}, 10, ""},
        {"updates inside the interval are not shown; the last row is",
         {{0.6, 30}, {0.8, 40}, {1.2, 60}, {1.3, 100}},
         100,
         "\rdirtool: 30 of 100 locations (30%), 50 rows/s"
         "\rdirtool: 60 of 100 locations (60%), 50 rows/s"
         "\rdirtool: 100 of 100 locations (100%), 77 rows/s\n"},
        {"a shorter line blanks the rest of a longer one",
         {{1.0, 500000}, {100.0, 600000}},
         1000000,
         "\rdirtool: 500,000 of 1,000,000 locations (50%), 500,000 rows/s"
         "\rdirtool: 600,000 of 1,000,000 locations (60%), 6,000 rows/s  "
         "\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meter_output(c.updates, c.count), c.written) << c.what;
}

} // namespace
} // namespace store_test
