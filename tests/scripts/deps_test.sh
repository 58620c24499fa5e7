#!/usr/bin/env bash
# Tests of scripts/deps with stand-ins for id, dpkg-query, dpkg and apt-get on PATH, which note
# how they were called: no test reaches apt.
#
# Usage: deps_test.sh CASE SCRIPTS_DEPS
#
# Cases:
#   root_installs   as root, the missing packages of the groups asked for are installed without
#                   their recommends, after one apt-get update; the windows group adds the i386
#                   architecture first, once; the x11 group is what the xterm test needs
#   installed       nothing is missing: apt and dpkg are not called, status 0
#   not_root        another user is told the install line (with --no-install-recommends), and
#                   the status is 1; 3 for the pg group alone, whose tests are then skipped
#   install_fails   apt-get failing as root gives status 1 (3 for pg alone)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
case_name=$1
deps=$(realpath "$2")

on_failure() {
    for f in calls out; do
        if [ -f "$work/$f" ]; then echo "--- $f:"; cat "$work/$f"; fi
    done
}
mkdir -p "$work/path"
standin "$work/path/id" '[ "$1" = -u ] && echo "${STAND_UID:-0}"'
# dpkg-query -W -f=... PACKAGE: installed when the package is in STAND_INSTALLED.
standin "$work/path/dpkg-query" 'for p in $STAND_INSTALLED; do [ "$p" = "${@: -1}" ] && { printf "install ok installed"; exit 0; }; done; exit 1'
standin "$work/path/dpkg" 'echo "dpkg $*" >>"'"$work"'/calls"; [ "$1" = --print-foreign-architectures ] && echo "${STAND_FOREIGN:-}"; exit 0'
standin "$work/path/apt-get" 'echo "apt-get $*" >>"'"$work"'/calls"; [ "$1" = install ] && exit "${STAND_APT_STATUS:-0}"; exit 0'
export PATH=$work/path:$PATH

# run STATUS GROUP...: runs scripts/deps and checks its exit status.
run() {
    local want=$1 status=0
    shift
    rm -f "$work/calls"
    "$deps" "$@" >"$work/out" 2>&1 || status=$?
    [ "$status" -eq "$want" ] || fail "scripts/deps $* exited with $status, expected $want"
}
calls() { cat "$work/calls" 2>/dev/null || true; }

case $case_name in
root_installs)
    run 0 memcheck pg
    [ "$(calls)" = "apt-get update -q
apt-get install -y -q --no-install-recommends valgrind postgresql pgbouncer" ] || fail "not one update and one install"
    run 0 windows
    [ "$(calls)" = "dpkg --print-foreign-architectures
dpkg --add-architecture i386
apt-get update -q
apt-get install -y -q --no-install-recommends g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32" ] ||
        fail "the i386 architecture was not added before the install"
    STAND_FOREIGN=i386 run 0 windows
    if calls | grep -qF -- "--add-architecture"; then fail "i386 was added a second time"; fi
    run 0 x11
    [ "$(calls)" = "apt-get update -q
apt-get install -y -q --no-install-recommends xvfb xterm xdotool xfonts-base imagemagick" ] ||
        fail "the x11 group is not what the xterm test needs"
    ;;
installed)
    STAND_INSTALLED="clang libclang-rt-14-dev llvm-14 valgrind" run 0 fuzz memcheck
    [ -z "$(calls)" ] || fail "apt or dpkg was called with nothing missing"
    ;;
not_root)
    STAND_UID=1000 STAND_INSTALLED="valgrind" run 1 fuzz memcheck
    grep -qxF "Install them as root with: apt-get update && apt-get install --no-install-recommends clang libclang-rt-14-dev llvm-14" "$work/out" ||
        fail "no install line, or another one"
    [ -z "$(calls)" ] || fail "apt was called as another user"
    STAND_UID=1000 run 3 pg
    grep -qF "apt-get install --no-install-recommends postgresql" "$work/out" || fail "no install line for pg"
    ;;
install_fails)
    STAND_APT_STATUS=100 run 1 base
    STAND_APT_STATUS=100 run 3 pg
    ;;
*) unknown_case ;;
esac
echo "ok ($case_name)"
