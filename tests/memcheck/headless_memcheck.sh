#!/usr/bin/env bash
# Runs the headless end-to-end tests (tests/e2e/headless_test.sh, every e2e_headless_* case that
# ctest knows in the build) with each demo_host they start running under valgrind's memcheck: no
# invalid read or write, no use of an undefined value, no bad free, and no block leaked
# definitely, indirectly or possibly by the time demo_host exits. A test case fails when its
# checks fail (a memcheck error makes demo_host exit with 99, which no case expects) or when any
# valgrind log of it reports an error.
#
# Usage: tests/memcheck/headless_memcheck.sh BUILD_DIR [CASE...]
#   BUILD_DIR  a plain (not sanitized) build with demo_host and the stand-ins built
#   CASE       cases to run (default: all of ctest's e2e_headless_ cases)
# Environment: MEMCHECK_JOBS  cases run at the same time (default: the number of cores, at most 8)
# Logs: BUILD_DIR/memcheck/CASE/demo_host.PID.log, one per demo_host run.
# Prints one line per case and "memcheck: N passed, N failed"; exit status 0 when all passed.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [CASE...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if ! command -v valgrind >/dev/null; then
    echo "memcheck: valgrind is missing: install the Debian package valgrind" \
         "(scripts/deps memcheck, as root)" >&2
    exit 1
fi
demo=$build/bin/demo_host
hostkit=$build/lib/libhostkit.so
for file in "$demo" "$hostkit"; do
    [ -e "$file" ] || { echo "memcheck: $file is missing: build $build first" >&2; exit 1; }
done

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
    mapfile -t cases < <(ctest --test-dir "$build" -N -R '^e2e_headless_' |
        sed -n 's/^ *Test *#[0-9]*: e2e_headless_\(.*\)$/\1/p')
fi
if [ ${#cases[@]} -eq 0 ]; then
    echo "memcheck: ctest in $build lists no e2e_headless_ tests" >&2
    exit 1
fi

logs=$build/memcheck
rm -rf "$logs"
mkdir -p "$logs"

# The demo_host that the test script starts: the real one under memcheck, one log per process.
wrapper=$logs/demo_host
cat >"$wrapper" <<EOF
#!/usr/bin/env bash
exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \\
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \\
    --track-origins=yes --keep-debuginfo=yes --num-callers=30 --suppressions="$here/memcheck.supp" \\
    --log-file="\$MEMCHECK_LOG_DIR/demo_host.%p.log" "$demo" "\$@"
EOF
chmod +x "$wrapper"

# One case: its test script with the wrapper, then every log of it read. Leaves "passed" or
# "failed" in CASE/result.
run_case() {
    local name=$1 dir=$logs/$1 status=0
    mkdir -p "$dir"
    echo failed >"$dir/result"
    MEMCHECK_LOG_DIR=$dir bash "$root/tests/e2e/headless_test.sh" "$name" "$wrapper" "$hostkit" \
        >"$dir/test.out" 2>&1 || status=$?
    local runs=0 bad=()
    for log in "$dir"/demo_host.*.log; do
        [ -e "$log" ] || continue
        runs=$((runs + 1))
        grep -q 'ERROR SUMMARY: 0 errors' "$log" || bad+=("$log")
    done
    if [ "$status" -eq 0 ] && [ ${#bad[@]} -eq 0 ] && [ "$runs" -gt 0 ]; then
        echo passed >"$dir/result"
        echo "memcheck: $name: $runs demo_host runs, no errors"
        return 0
    fi
    {
        echo "memcheck: $name: FAILED (test script status $status, $runs demo_host runs)"
        sed 's/^/  | /' "$dir/test.out" | tail -n 20
        for log in "${bad[@]}"; do
            echo "  $log:"
            sed 's/^/  | /' "$log" | tail -n 60
        done
    } >&2
}
export -f run_case
export logs root wrapper hostkit

jobs=${MEMCHECK_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} bash -c 'run_case "$1"' _ {}

passed=0 failed=0
for name in "${cases[@]}"; do
    if [ "$(cat "$logs/$name/result" 2>/dev/null)" = passed ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done
echo "memcheck: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
