#!/usr/bin/env bash
# Runs the fuzz harnesses of a LOOKUPS_FUZZ build, all at the same time, each for a bounded time
# from its seed corpus (tests/fuzz/corpus/NAME) with a fixed random seed. A harness fails only on
# a finding: a crash, a sanitizer report, a leak, a broken invariant (the harness aborts), an
# input that runs longer than 60 seconds or a harness that cannot run at all. Running out of time
# without one is a pass, whatever coverage it reached.
#
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS WORK_DIR [HARNESS...]
#   BUILD_DIR  the LOOKUPS_FUZZ build (its bin/ holds the harnesses)
#   SECONDS    how long each harness runs
#   WORK_DIR   new inputs that a run finds are kept in WORK_DIR/corpus/NAME (a later run with the
#              same WORK_DIR starts from them too), logs in WORK_DIR/logs, findings in
#              WORK_DIR/findings/NAME-crash-<sha1> and the like
#   HARNESS    the harnesses to run (default: all four)
# Prints one line per harness and, for a finding, the end of its log and the command that
# reproduces it. Exit status: 0 when no harness found anything, 1 otherwise, 2 for bad usage.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 BUILD_DIR SECONDS WORK_DIR [HARNESS...]" >&2
    exit 2
fi
build=$1 seconds=$2 work=$3
shift 3
case $seconds in '' | *[!0-9]*) echo "$0: SECONDS must be a whole number" >&2; exit 2 ;; esac
source_dir=$(cd "$(dirname "$0")" && pwd)
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(fuzz_fields fuzz_pick_list fuzz_csv fuzz_screen_file)

for name in "${harnesses[@]}"; do
    if [ ! -x "$build/bin/$name" ]; then
        echo "fuzz: $build/bin/$name is missing: build it with scripts/fuzz, or configure with" \
             "-DLOOKUPS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ (Debian: clang libclang-rt-14-dev)" >&2
        exit 1
    fi
    [ -d "$source_dir/corpus/${name#fuzz_}" ] || {
        echo "fuzz: no seed corpus $source_dir/corpus/${name#fuzz_}" >&2
        exit 1
    }
done
mkdir -p "$work/logs" "$work/findings"
stamp=$work/logs/.started
: >"$stamp"

# The sanitizers as the harnesses were built to run: stop at the first report, find leaks.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for name in "${harnesses[@]}"; do
    corpus=$work/corpus/$name
    mkdir -p "$corpus"
    # -close_fd_mask=2 keeps the screen library's line per refused file out of the log;
    # libFuzzer's and the sanitizers' reports still go to it. -timeout: an input that hangs.
    # -rss_limit_mb: the peak memory of a long campaign grows (the list harness passes 1 GB in
    # 20 minutes, though its whole corpus runs in 160 MB), and would pass the default limit of
    # 2 GB within hours; a single allocation above the limit is still a finding. The outer
    # timeout only guards against a harness that never stops.
    timeout --kill-after=30 $((seconds + 300)) "$build/bin/$name" \
        -seed=1 -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -close_fd_mask=2 \
        -print_final_stats=1 \
        -artifact_prefix="$work/findings/$name-" \
        "$corpus" "$source_dir/corpus/${name#fuzz_}" >"$work/logs/$name.log" 2>&1 &
    pids+=($!)
done

passed=0 failed=0
for i in "${!harnesses[@]}"; do
    name=${harnesses[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    log=$work/logs/$name.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        echo "fuzz: $name: ${runs:-?} inputs in ${seconds} s, no finding"
        passed=$((passed + 1))
        continue
    fi
    failed=$((failed + 1))
    echo "fuzz: $name: FINDING (exit status $status); the end of $log:" >&2
    tail -n 40 "$log" >&2
    find "$work/findings" -name "$name-*" -newer "$stamp" | while read -r artifact; do
        echo "fuzz: reproduce with: $build/bin/$name $artifact" >&2
    done
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
