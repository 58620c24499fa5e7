#!/usr/bin/env bash
# Tests of scripts/test's stages and its closing summary, with every stage a stand-in: the real
# script runs as a link in a tree of the test's own, whose scripts/deps, scripts/format,
# scripts/pg-server, scripts/test-windows, scripts/package, tests/package/deb_test.sh,
# tests/fuzz/run.sh and tests/memcheck/headless_memcheck.sh are stand-ins,
# and with stand-in cmake and ctest on PATH (ctest writes the JUnit file that a real one would,
# with the passed, failed and skipped tests a case asks for). Nothing is built, no suite runs.
#
# Usage: test_summary_test.sh CASE SCRIPTS_TEST
#
# Cases (each compares the whole summary and the exit status):
#   all_passed         every stage passes: a line each with its counts and the reasons of its
#                      skipped tests, the PostgreSQL tests of both suites, the cluster started
#                      (and stopped at the end, as the server), the sum of all stages
#   sanitizers_fail    a failed test in the sanitizer suite: the later stages are not run, and
#                      say why; the PostgreSQL line counts the failure too; status 1
#   build_fails        the plain build fails: no test ran, the build counts as one failure
#   no_pg_server       the server binaries are missing: the PostgreSQL line says so and counts
#                      the tests skipped for it, the cluster's line says it was skipped
#   no_pgbouncer       PgBouncer is missing: the cluster's line says so and what to install
#   no_windows_script  a checkout without scripts/test-windows skips that stage, and says so
#   windows_fails      the wine test host reports a failure: its counts, later stages not run
#   package_fails      scripts/package fails before the packages' checks: the stage counts as one
#                      failure, later stages not run
#   fuzz_cannot_run    the fuzz stage fails before any harness reports
#   deps_missing       packages are missing: no stage runs, each says why
#   format_differs     a file differs from the project's format: the stage says how many and
#                      the command that formats them, no build runs, status 1
#   interrupted        a TERM during memcheck: status 130, memcheck not run, the server and the
#                      cluster stopped
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
case_name=$1
real_script=$(realpath "$2")

on_failure() { if [ -f "$work/out" ]; then echo "--- its output:"; cat "$work/out"; fi; }

root=$work/root
mkdir -p "$root/scripts" "$root/tests/fuzz" "$root/tests/memcheck" "$root/tests/package" "$work/path"
ln -s "$real_script" "$root/scripts/test"

standin "$root/scripts/deps" '
[ "$*" = pg ] && exit "${STAND_PG_DEPS:-0}"
if [ -n "${STAND_DEPS_MISSING:-}" ]; then
    echo "Missing Debian packages: valgrind" >&2
    exit 1
fi'
standin "$root/scripts/format" '
[ "$1" = --check ] || exit 2
if [ -n "${STAND_FORMAT_DIFFERS:-}" ]; then
    echo "Not in the project'"'"'s format (.clang-format, clang-format 14):"
    echo "  demo/main.cpp"
    echo "Format them with: scripts/format demo/main.cpp"
    echo "300 files checked, 1 differ"
    exit 1
fi
echo "300 files checked, 0 differ"'
standin "$root/scripts/pg-server" '
case $1 in
start) if [ "${STAND_PG:-}" = missing ]; then echo "pg-server: the binaries are missing" >&2; exit 3; fi
       if [ "${3:-}" = --standby ] && [ "${STAND_CLUSTER:-}" = missing ]; then
           echo "pg-server: PgBouncer is missing; install it with: apt-get install pgbouncer" >&2; exit 3
       fi
       echo "host=$2 port=5432 user=postgres dbname=postgres" ;;
stop)  echo "stopped ${2##*/}" >>"'"$work"'/pg_stopped" ;;
esac'
standin "$root/scripts/test-windows" '
echo "PASS lookup_doctors: a chosen entry"
echo "${STAND_WINDOWS:-48 0} passed failed" | { read -r p f _; echo "$p passed, $f failed"; [ "$f" -eq 0 ]; }'
standin "$root/scripts/package" '
[ -z "${STAND_PACKAGE_FAILS:-}" ] || { echo "package: lintian found the above" >&2; exit 1; }
echo "made dist/liblookups1_1.3.0_amd64.deb"'
standin "$root/tests/package/deb_test.sh" '
echo "PASS dirtool --help runs from the packages"
echo "16 passed, 0 failed"'
standin "$root/tests/fuzz/run.sh" '
echo "ran" >>"'"$work"'/fuzz_ran"
[ -z "${STAND_FUZZ_BROKEN:-}" ] || { echo "fuzz: build/fuzz/bin/fuzz_csv is missing" >&2; exit 1; }
echo "fuzz: fuzz_csv: 1000 inputs in $2 s, no finding"
echo "fuzz: 4 passed, 0 failed"'
standin "$root/tests/memcheck/headless_memcheck.sh" '
touch "'"$work"'/memcheck_started"
[ -z "${STAND_MEMCHECK_SLOW:-}" ] || sleep 3
echo "memcheck: 10 passed, 0 failed"'
standin "$work/path/cmake" '
if [ "$1" != --build ]; then # configure: makes the build directory, as cmake -B does
    while [ $# -gt 0 ]; do [ "$1" = -B ] && mkdir -p "$2"; shift; done
    exit 0
fi
if [ "$2" = "${STAND_BUILD_FAILS:-}" ]; then echo "demo/main.cpp:1:1: error: oops"; exit 2; fi
exit 0'
# The stand-in ctest: STAND_CTEST_<dir>="P F S PP PF PS" gives the suite of build/<dir> P passed,
# F failed and S skipped tests (a terminal test without tmux), and PP, PF and PS tests on
# PostgreSQL (skipped as GoogleTest skips them, for want of a server).
standin "$work/path/ctest" '
dir="" junit=""
while [ $# -gt 0 ]; do
    case $1 in --test-dir) dir=$2; shift ;; --output-junit) junit=$2; shift ;; esac
    shift
done
var=STAND_CTEST_$(basename "$dir")
read -r p f s pp pf ps <<<"${!var:-1 0 0 0 0 0}"
{
    echo "<testsuite name=\"(empty)\" tests=\"$((p + f + s + pp + pf + ps))\">"
    for ((i = 0; i < p; i++)); do echo "<testcase name=\"Passing.Test$i\" classname=\"x\" time=\"0\" status=\"run\">"; echo "</testcase>"; done
    for ((i = 0; i < f; i++)); do echo "<testcase name=\"Failing.Test$i\" classname=\"x\" time=\"0\" status=\"fail\">"; echo "<failure message=\"Failed\"/>"; echo "</testcase>"; done
    for ((i = 0; i < s; i++)); do
        echo "<testcase name=\"e2e_terminal_case$i\" classname=\"x\" time=\"0\" status=\"notrun\">"
        echo "<skipped message=\"SKIP_RETURN_CODE=77\"/>"
        echo "<system-out>SKIP (case$i): tmux is not installed (scripts/deps installs it)"
        echo "</system-out>"
        echo "</testcase>"
    done
    for ((i = 0; i < pp; i++)); do echo "<testcase name=\"Backends/Store.Pass$i/postgresql\" classname=\"x\" time=\"0\" status=\"run\">"; echo "</testcase>"; done
    for ((i = 0; i < pf; i++)); do echo "<testcase name=\"Backends/Store.Fail$i/postgresql\" classname=\"x\" time=\"0\" status=\"fail\">"; echo "</testcase>"; done
    for ((i = 0; i < ps; i++)); do
        echo "<testcase name=\"Backends/Store.Skip$i/postgresql\" classname=\"x\" time=\"0\" status=\"notrun\">"
        echo "<skipped message=\"SKIP_REGULAR_EXPRESSION_MATCHED\"/>"
        echo "<system-out>Running main() from gtest_main.cc"
        echo "tests/store/backends.h:116: Skipped"
        echo "no PostgreSQL test server: LOOKUPS_TEST_PG is not set. scripts/test starts one"
        echo "[  SKIPPED ] Backends/Store.Skip$i/postgresql (2 ms)"
        echo "</system-out>"
        echo "</testcase>"
    done
    echo "</testsuite>"
} >"$junit"
echo "100% tests passed, $((f + pf)) tests failed out of $((p + f + s + pp + pf + ps))"
[ $((f + pf)) -eq 0 ] || exit 8'
export PATH=$work/path:$PATH
export TMPDIR=$work

# expect STATUS SUMMARY: runs the script with the case's settings and compares.
run_and_expect() {
    local want_status=$1 want_summary=$2 status=0
    "$root/scripts/test" >"$work/out" 2>&1 || status=$?
    [ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
    got=$(sed -n '/^== summary ==$/,$p' "$work/out")
    [ "$got" = "$want_summary" ] || fail "the summary differs:
--- expected:
$want_summary
--- got:
$got"
    [ "$(sort "$work/pg_stopped" 2>/dev/null | paste -sd' ')" = "stopped cluster stopped server" ] ||
        [ -n "${STAND_DEPS_MISSING:-}" ] || fail "the test server and cluster were not stopped (once each)"
}

export STAND_CTEST_plain="5 0 1 3 0 0" STAND_CTEST_sanitize="5 0 1 3 0 0"
case $case_name in
all_passed)
    run_and_expect 0 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        8 passed, 0 failed, 1 skipped (1: tmux is not installed)
Windows:           48 passed, 0 failed
packages:          16 passed, 0 failed
fuzz:              4 passed, 0 failed
memcheck:          10 passed, 0 failed
PostgreSQL tests:  6 passed, 0 failed, counted in the suites above
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
95 passed, 0 failed"
    [ -f "$root/build/test-logs/plain.log" ] || fail "no log of the plain stage"
    grep -qF "memcheck: 10 passed" "$root/build/test-logs/memcheck.log" || fail "no log of memcheck"
    ;;
sanitizers_fail)
    STAND_CTEST_sanitize="4 1 1 2 1 0" run_and_expect 1 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        FAILED: 6 passed, 2 failed, 1 skipped (1: tmux is not installed) (ctest status 8)
Windows:           not run: the sanitizers stage failed
packages:          not run: the sanitizers stage failed
fuzz:              not run: the sanitizers stage failed
memcheck:          not run: the sanitizers stage failed
PostgreSQL tests:  5 passed, 1 failed, counted in the suites above
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
15 passed, 2 failed"
    [ ! -e "$work/fuzz_ran" ] || fail "a stage after the failed one ran"
    ;;
build_fails)
    STAND_BUILD_FAILS=build/plain run_and_expect 1 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             FAILED: the build failed (status 2); no test ran
sanitizers:        not run: the plain stage failed
Windows:           not run: the plain stage failed
packages:          not run: the plain stage failed
fuzz:              not run: the plain stage failed
memcheck:          not run: the plain stage failed
PostgreSQL tests:  not run
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
1 passed, 1 failed"
    grep -qF "error: oops" "$work/out" || fail "the build's error was not shown"
    ;;
no_pg_server)
    STAND_PG=missing STAND_CTEST_plain="5 0 0 0 0 3" STAND_CTEST_sanitize="5 0 0 0 0 3" \
        run_and_expect 0 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             5 passed, 0 failed, 3 skipped (3: no PostgreSQL test server)
sanitizers:        5 passed, 0 failed, 3 skipped (3: no PostgreSQL test server)
Windows:           48 passed, 0 failed
packages:          16 passed, 0 failed
fuzz:              4 passed, 0 failed
memcheck:          10 passed, 0 failed
PostgreSQL tests:  skipped: the server binaries are missing (apt-get install postgresql); 0 passed, 0 failed, 6 skipped (6: no PostgreSQL test server), counted in the suites above
PostgreSQL cluster: skipped: the server binaries are missing (apt-get install postgresql); the tests through PgBouncer and on a standby are skipped
89 passed, 0 failed"
    ;;
no_pgbouncer)
    STAND_CLUSTER=missing run_and_expect 0 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        8 passed, 0 failed, 1 skipped (1: tmux is not installed)
Windows:           48 passed, 0 failed
packages:          16 passed, 0 failed
fuzz:              4 passed, 0 failed
memcheck:          10 passed, 0 failed
PostgreSQL tests:  6 passed, 0 failed, counted in the suites above
PostgreSQL cluster: skipped: PgBouncer is missing; install it with: apt-get install pgbouncer; the tests through PgBouncer and on a standby are skipped
95 passed, 0 failed"
    ;;
no_windows_script)
    rm "$root/scripts/test-windows"
    run_and_expect 0 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        8 passed, 0 failed, 1 skipped (1: tmux is not installed)
Windows:           skipped: this checkout has no scripts/test-windows
packages:          16 passed, 0 failed
fuzz:              4 passed, 0 failed
memcheck:          10 passed, 0 failed
PostgreSQL tests:  6 passed, 0 failed, counted in the suites above
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
47 passed, 0 failed"
    ;;
windows_fails)
    STAND_WINDOWS="47 1" run_and_expect 1 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        8 passed, 0 failed, 1 skipped (1: tmux is not installed)
Windows:           FAILED: 47 passed, 1 failed (status 1)
packages:          not run: the Windows stage failed
fuzz:              not run: the Windows stage failed
memcheck:          not run: the Windows stage failed
PostgreSQL tests:  6 passed, 0 failed, counted in the suites above
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
64 passed, 1 failed"
    ;;
package_fails)
    STAND_PACKAGE_FAILS=1 run_and_expect 1 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        8 passed, 0 failed, 1 skipped (1: tmux is not installed)
Windows:           48 passed, 0 failed
packages:          FAILED: status 1 before any test reported (see build/test-logs/package.log)
fuzz:              not run: the packages stage failed
memcheck:          not run: the packages stage failed
PostgreSQL tests:  6 passed, 0 failed, counted in the suites above
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
65 passed, 1 failed"
    [ ! -e "$work/fuzz_ran" ] || fail "a stage after the failed one ran"
    ;;
fuzz_cannot_run)
    STAND_FUZZ_BROKEN=1 run_and_expect 1 "== summary ==
format:            1 passed, 0 failed (300 files in the project's format)
plain:             8 passed, 0 failed, 1 skipped (1: tmux is not installed)
sanitizers:        8 passed, 0 failed, 1 skipped (1: tmux is not installed)
Windows:           48 passed, 0 failed
packages:          16 passed, 0 failed
fuzz:              FAILED: status 1 before any test reported (see build/test-logs/fuzz.log)
memcheck:          not run: the fuzz stage failed
PostgreSQL tests:  6 passed, 0 failed, counted in the suites above
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
81 passed, 1 failed"
    ;;
deps_missing)
    STAND_DEPS_MISSING=1 run_and_expect 1 "== summary ==
format:            not run: the setup before the stages failed (see above)
plain:             not run: the setup before the stages failed (see above)
sanitizers:        not run: the setup before the stages failed (see above)
Windows:           not run: the setup before the stages failed (see above)
packages:          not run: the setup before the stages failed (see above)
fuzz:              not run: the setup before the stages failed (see above)
memcheck:          not run: the setup before the stages failed (see above)
PostgreSQL tests:  not run
PostgreSQL cluster: not started
0 passed, 0 failed"
    grep -qF "Missing Debian packages: valgrind" "$work/out" || fail "the missing packages were not named"
    ;;
interrupted)
    STAND_MEMCHECK_SLOW=1 "$root/scripts/test" >"$work/out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do [ -e "$work/memcheck_started" ] && break; sleep 0.1; done
    [ -e "$work/memcheck_started" ] || fail "memcheck never started"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 130 ] || fail "exit status $status after TERM, expected 130"
    grep -qxF "memcheck:          not run: the run was interrupted" "$work/out" ||
        fail "memcheck is not said to be interrupted"
    grep -qxF "fuzz:              4 passed, 0 failed" "$work/out" || fail "the fuzz line is missing"
    [ "$(sort "$work/pg_stopped" 2>/dev/null | paste -sd' ')" = "stopped cluster stopped server" ] ||
        fail "the test server and cluster were not stopped"
    ;;
format_differs)
    STAND_FORMAT_DIFFERS=1 run_and_expect 1 "== summary ==
format:            FAILED: 1 of 300 files differ from the project's format (scripts/format FILE... formats them)
plain:             not run: the format stage failed
sanitizers:        not run: the format stage failed
Windows:           not run: the format stage failed
packages:          not run: the format stage failed
fuzz:              not run: the format stage failed
memcheck:          not run: the format stage failed
PostgreSQL tests:  not run
PostgreSQL cluster: started: a primary, a streaming standby and PgBouncer (transaction mode) in front of each
0 passed, 1 failed"
    grep -qF "Format them with: scripts/format demo/main.cpp" "$work/out" || fail "the files and the command were not shown"
    [ ! -d "$root/build/plain" ] || fail "a build ran after the format stage failed"
    ;;
*) unknown_case ;;
esac
echo "ok ($case_name)"
