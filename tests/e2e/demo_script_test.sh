#!/usr/bin/env bash
# Tests of scripts/demo, the command a person starts the demo with. A stand-in cmake on PATH
# "builds" into a build directory of the test's own (LOOKUPS_DEMO_BUILD) by linking the
# demo_host that this build made, or fails like a compiler; so the script runs whole without a
# second build of the project. It runs as a link in a tree of the test's own whose scripts/deps
# is a stand-in too, which notes what it was asked for: no test reaches apt.
#
# Usage: demo_script_test.sh CASE SCRIPTS_DEMO DEMO_HOST DIRTOOL
#
# Cases:
#   relative_paths  --store, --keys and --screens given relative to the directory the command
#                   was started in are found there (the store is made there)
#   failed_build    a build that fails stops the command with the build's error; the demo_host
#                   of an earlier build is not run
#   log_unwritable  a build log that cannot be written stops it too, saying so
#   help            -h shows the usage through the script, as --help does
#   deps_missing    packages that are missing (scripts/deps fails) stop the command with its
#                   message before anything is built or run
#   builds_dirtool  the build makes dirtool beside demo_host, so that the README's dirtool
#                   commands work after the demo's command: build/demo/bin/dirtool on the demo's
#                   store
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
real_script=$(realpath "$2")
demo=$(realpath "$3")
dirtool=$(realpath "$4")

on_failure() { if [ -f "$work/stderr" ]; then echo "--- its standard error:"; cat "$work/stderr"; fi; }

# The stand-in cmake: configure does nothing; --build links the real program of each target it
# is given (demo_host, dirtool) into place, or with CMAKE_STAND_IN=fail prints a compiler's
# error and fails.
mkdir -p "$work/path"
cat >"$work/path/cmake" <<STANDIN
#!/usr/bin/env bash
[ "\$1" = --build ] || exit 0
if [ "\${CMAKE_STAND_IN:-}" = fail ]; then
    echo "demo/main.cpp:12:1: error: expected ';' before '}' token"
    exit 2
fi
mkdir -p "\$2/bin"
targets=0
for argument in "\$@"; do
    if [ "\$argument" = --target ]; then targets=1; continue; fi
    [ "\$targets" = 1 ] || continue
    case \$argument in
    demo_host) ln -sf "$demo" "\$2/bin/demo_host" ;;
    dirtool) ln -sf "$dirtool" "\$2/bin/dirtool" ;;
    -*) targets=0 ;;
    esac
done
STANDIN
chmod +x "$work/path/cmake"

# The tree the command runs in: scripts/demo is the real one (a link, so it finds its scripts/
# beside it), scripts/deps a stand-in that notes its arguments, or with DEPS_STAND_IN=missing
# fails as the real one does when packages are missing and it may not install them.
mkdir -p "$work/root/scripts"
ln -s "$real_script" "$work/root/scripts/demo"
script=$work/root/scripts/demo
cat >"$work/root/scripts/deps" <<STANDIN
#!/usr/bin/env bash
echo "\$*" >>"$work/deps_asked"
if [ "\${DEPS_STAND_IN:-}" = missing ]; then
    echo "Missing Debian packages: tmux" >&2
    echo "Install them as root with: apt-get update && apt-get install tmux" >&2
    exit 1
fi
STANDIN
chmod +x "$work/root/scripts/deps"
export PATH=$work/path:$PATH
export LOOKUPS_DEMO_BUILD=$work/build
export XDG_DATA_HOME=$work/data # never the person's own store

# old_build: a demo_host from an earlier build that leaves a mark when it runs.
old_build() {
    mkdir -p "$work/build/bin"
    printf '#!/bin/sh\ntouch "%s/old_ran"\n' "$work" >"$work/build/bin/demo_host"
    chmod +x "$work/build/bin/demo_host"
}

case $case_name in
relative_paths)
    mkdir -p "$work/caller"
    cp -r "$(dirname "$real_script")/../screens" "$work/caller/my_screens"
    printf 'text:"LREL1" Tab text:"Relative" F10\n' >"$work/caller/my_keys"
    out=$(cd "$work/caller" && "$script" --store stores/demo.db --generate 20 --screens my_screens \
        --headless CreateNewLocation --keys my_keys 2>"$work/stderr") || fail "exited with status $?"
    grep -qF "CreateNewLocation returned 1" <<<"$out" || fail "the form did not store: $out"
    [ -f "$work/caller/stores/demo.db" ] || fail "the store is not in the caller's directory"
    if grep -qF "no screen files found" "$work/stderr"; then fail "--screens was not found"; fi
    [ "$(cat "$work/deps_asked" 2>/dev/null)" = base ] || fail "scripts/deps was not asked for base"
    ;;

failed_build)
    old_build
    status=0
    CMAKE_STAND_IN=fail "$script" --headless lookup_areas --keys - </dev/null >/dev/null 2>"$work/stderr" ||
        status=$?
    [ "$status" -ne 0 ] || fail "a failed build exited with status 0"
    grep -qF "error: expected ';' before '}' token" "$work/stderr" || fail "the build's error was not shown"
    grep -qF "the build failed" "$work/stderr" || fail "no word that the build failed"
    [ ! -e "$work/old_ran" ] || fail "the demo_host of the earlier build ran"
    ;;

log_unwritable)
    old_build
    mkdir -p "$work/build/build.log" # a directory where the log goes
    status=0
    "$script" --headless lookup_areas --keys - </dev/null >/dev/null 2>"$work/stderr" || status=$?
    [ "$status" -ne 0 ] || fail "exited with status 0 without a build log"
    grep -qF "cannot write the build log $work/build/build.log" "$work/stderr" || fail "no word of the log"
    [ ! -e "$work/old_ran" ] || fail "the demo_host of the earlier build ran"
    ;;

help)
    out=$("$script" -h 2>"$work/stderr") || fail "-h exited with status $?"
    grep -qF "usage: demo_host" <<<"$out" || fail "-h did not show the usage: $out"
    ;;

deps_missing)
    old_build
    status=0
    DEPS_STAND_IN=missing "$script" --headless lookup_areas --keys - </dev/null >/dev/null \
        2>"$work/stderr" || status=$?
    [ "$status" -ne 0 ] || fail "missing packages exited with status 0"
    grep -qF "apt-get install tmux" "$work/stderr" || fail "the install line was not shown"
    [ ! -e "$work/build/build.log" ] || fail "a build was started"
    [ ! -e "$work/old_ran" ] || fail "the demo_host of an earlier build ran"
    ;;

builds_dirtool)
    "$script" --generate 20 --headless lookup_areas --keys - </dev/null >/dev/null 2>"$work/stderr" ||
        fail "exited with status $?"
    [ -x "$work/build/bin/dirtool" ] || fail "no dirtool beside demo_host in $work/build/bin"
    "$work/build/bin/dirtool" "$work/data/lookups-demo/demo.db" export areas >"$work/areas.csv" \
        2>"$work/stderr" || fail "dirtool on the demo's store exited with status $?"
    [ "$(wc -l <"$work/areas.csv")" -eq 21 ] || fail "not the demo's 20 areas: $(cat "$work/areas.csv")"
    ;;

*) unknown_case ;;
esac
echo "ok ($case_name)"
