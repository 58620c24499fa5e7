/* Marks of the demo host's phases for the whole-process benchmark (bench/process_bench.cpp): when
 * PROCESS_BENCH_PHASES names an open file descriptor, each mark writes one line to it, the
 * phase's name and the moment it ended (CLOCK_MONOTONIC, in nanoseconds), so that the benchmark
 * can tell what each phase of a run cost: loading (until main), the code page, the lookups
 * library, the store's open, the call itself, and the exit (after the last mark). Without the
 * variable a mark does nothing. */
#ifndef DEMO_PHASE_MARKS_H
#define DEMO_PHASE_MARKS_H

/* Writes "NAME NANOSECONDS\n" to the benchmark's descriptor, if there is one. */
void phase_mark(const char *name);

#endif
