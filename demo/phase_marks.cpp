/* Marks of the demo host's phases (see phase_marks.h). */
#include "demo/phase_marks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

/* The descriptor that PROCESS_BENCH_PHASES names, or -1; read once. */
int marks_fd()
{
    static int fd = -2;
    if (fd == -2) {
        const char *text = getenv("PROCESS_BENCH_PHASES");
        char *end = nullptr;
        long value = text && *text ? strtol(text, &end, 10) : -1;
        fd = end && *end == '\0' && value > 2 && value < 1024 ? static_cast<int>(value) : -1;
    }
    return fd;
}

} // namespace

void phase_mark(const char *name)
{
    const int fd = marks_fd();
    if (fd < 0)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int length = snprintf(line, sizeof line, "%.40s %lld\n", name,
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (length > 0 && write(fd, line, static_cast<size_t>(length)) < 0)
        return; /* the benchmark went away: the run goes on without its marks */
}
