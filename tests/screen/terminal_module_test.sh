#!/usr/bin/env bash
# The terminal backend is a module of its own (libcscape_terminal.so beside libcscape.so) that
# the screen library loads only when a host asks for the terminal. When it cannot be loaded the
# host is told why, and the headless display goes on as before.
#
# Usage: terminal_module_test.sh CASE PROBE LIB_DIR
#   PROBE: terminal_probe (asks for the terminal with screen_use_terminal)
#   LIB_DIR: where libcscape.so and its module are
#
# Cases:
#   module_missing   libraries without the module: the probe is refused (status 1) with a message
#                    that names the module's path
#   ncurses_missing  a module whose ncurses cannot be found: the message names the library and
#                    the Debian package that has it
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
probe=$2
lib=$3

# A copy of the libraries without the module, for the probe to find first (LD_LIBRARY_PATH comes
# before the run path the build gave it).
mkdir -p "$work/lib"
# (the libraries with their SONAME links: the probe asks for libcscape.so.1)
for f in "$lib"/*.so "$lib"/*.so.*; do
    [ -e "$f" ] || continue
    [ "$(basename "$f")" = libcscape_terminal.so ] || cp -P "$f" "$work/lib/"
done

run_probe() {
    status=0
    err=$(LD_LIBRARY_PATH=$work/lib TERM=xterm "$probe" "$work/report" 2>&1 </dev/null) || status=$?
    [ "$status" = 1 ] || fail "exit status $status: $err"
    [ ! -e "$work/report" ] || fail "the probe ran a screen without a terminal backend"
}

case $case_name in
module_missing)
    run_probe
    grep -qF "screen_use_terminal: the terminal backend cannot be loaded: $work/lib/libcscape_terminal.so is missing" <<<"$err" ||
        fail "the message does not name the module: $err"
    ;;

ncurses_missing)
    # the module as it is, but needing an ncurses that no system has
    sed 's/libncursesw\.so\.6/libncursesw.so.X/' "$lib/libcscape_terminal.so" >"$work/lib/libcscape_terminal.so"
    readelf -d "$work/lib/libcscape_terminal.so" | grep -qF '[libncursesw.so.X]' || fail "the copy was not made"
    run_probe
    grep -qF "libncursesw.so.X: cannot open shared object file" <<<"$err" || fail "no word of ncurses: $err"
    grep -qF "Debian package libncursesw6" <<<"$err" || fail "the package is not named: $err"
    ;;

*) unknown_case ;;
esac
