#!/usr/bin/env bash
# Tests of scripts/bench's command line: what it refuses or answers before it installs, builds,
# makes or runs anything. The real script runs as a link in a tree of the test's own whose
# scripts/deps is a stand-in that notes being called (and stops the run there).
#
# Usage: bench_args_test.sh SCRIPTS_BENCH
# Each row below: the exit status, a text the output must hold, the arguments. Then valid
# arguments, which must get as far as scripts/deps.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
real_script=$(realpath "$1")
mkdir -p "$work/root/scripts"
ln -s "$real_script" "$work/root/scripts/bench"
standin "$work/root/scripts/deps" 'echo "$*" >>"'"$work"'/deps_called"
exit 1'

on_failure() { sed 's/^/  | /' "$work/out"; }
check() { # STATUS TEXT ARGS...
    local want=$1 text=$2 got=0
    shift 2
    rm -f "$work/deps_called"
    "$work/root/scripts/bench" "$@" >"$work/out" 2>&1 || got=$?
    if [ "$got" != "$want" ] || ! grep -qF -- "$text" "$work/out" || [ -e "$work/deps_called" ]; then
        fail_later "scripts/bench $* exited with $got (expected $want), started: $([ -e "$work/deps_called" ] && echo yes || echo no); its output:"
    fi
}
check 0 "--sizes: the directories to measure" --help
check 0 "scripts/bench -h | --help" -h
check 0 "scripts/bench -h | --help" --sizes 1000 --help
check 2 "unknown argument '--hlep'" --hlep
check 2 "unknown argument 'pgdn50'" pgdn50
check 2 "not '1000,ten'" --sizes 1000,ten
check 2 "not '19'" --sizes 19,1000
check 2 "not '1000000001'" --sizes 1000000001
check 2 "not '01000'" --sizes 01000
check 2 "names a count twice" --sizes 1000,1000
check 2 "--sizes takes doctor counts" --sizes
check 2 "not ''" --sizes=
# Valid arguments get past the command line: to scripts/deps, which stops the run here.
rm -f "$work/deps_called"
"$work/root/scripts/bench" --sizes 1000,20 --benchmark_filter=pgdn50 >"$work/out" 2>&1 || true
[ "$(cat "$work/deps_called" 2>/dev/null)" = "base bench pg" ] ||
    fail_later "valid arguments did not reach scripts/deps:"
finish "ok"
