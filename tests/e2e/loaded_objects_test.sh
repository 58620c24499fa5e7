#!/usr/bin/env bash
# What a whole run of demo_host loads: the libraries it names as needed, and the objects it has
# mapped (/proc/PID/maps, copied when it ends, by maps_at_exit.so loaded with LD_PRELOAD). A
# headless lookup on a SQLite store maps neither libpq nor ncurses (nor the modules that bring
# them: the store's PostgreSQL backend and the screen library's terminal backend), and no iconv
# conversion module (the code pages' tables are compiled in).
#
# Usage: loaded_objects_test.sh CASE DEMO_HOST MAPS_AT_EXIT LIB_DIR
#   LIB_DIR: where the platform's libraries and their modules are
#
# Cases:
#   needed           none of the platform's libraries, the lookups library and demo_host names
#                    libpq, ncurses or its terminfo library as needed; the modules do
#   headless_sqlite  a headless doctor lookup (PgDn, Esc) and a chosen area (Enter, which writes
#                    the remembered entry) on a SQLite store map none of them
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
demo=$2
maps_at_exit=$3
lib=$4

# needed FILE: the libraries FILE names as needed (its DT_NEEDED entries)
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# mapped EXPORT KEYS: runs one headless export on $work/s.db and leaves the paths of the objects
# it had mapped at its end in $work/mapped
mapped() {
    printf '%s\n' "$2" >"$work/keys"
    rm -f "$work/maps"
    # (under the sanitizers their runtime would insist on coming first: the helper needs none)
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        LD_PRELOAD=$maps_at_exit MAPS_AT_EXIT=$work/maps "$demo" --store "$work/s.db" --generate 30 \
        --headless "$1" --keys "$work/keys" >"$work/out" 2>&1 || fail "demo_host $1 failed: $(cat "$work/out")"
    [ -s "$work/maps" ] || fail "no maps were copied at the end of demo_host $1"
    awk '$6 ~ /^\// { print $6 }' "$work/maps" | sort -u >"$work/mapped"
}

case $case_name in
needed)
    for f in "$lib/libcscape.so" "$lib/libdirvault.so" "$lib/libkeyshelf.so" "$lib/libhostkit.so" \
        "$lib/liblookups.so" "$demo"; do
        [ -f "$f" ] || fail "$f is missing"
        if needed "$f" | grep -E '^lib(pq|ncurses|tinfo)'; then fail "$(basename "$f") needs the above"; fi
    done
    needed "$lib/libcscape_terminal.so" | grep -q '^libncursesw\.so' || fail "the terminal module does not need ncurses"
    needed "$lib/libdirvault_postgres.so" | grep -q '^libpq\.so' || fail "the store's module does not need libpq"
    ;;

headless_sqlite)
    for run in "lookup_doctors|PgDn
Esc" "lookup_areas|Enter"; do
        mapped "${run%%|*}" "${run#*|}"
        grep -qE '/libdirvault\.so(\.[0-9]+)*$' "$work/mapped" || fail "the maps do not show the store: $(cat "$work/mapped")"
        grep -qE '/libcscape\.so(\.[0-9]+)*$' "$work/mapped" || fail "the maps do not show the screen library"
        if grep -E 'libpq|libncurses|libtinfo|/gconv/|libdirvault_postgres|libcscape_terminal' "$work/mapped"; then
            fail "demo_host ${run%%|*} on SQLite mapped the above"
        fi
    done
    grep -q '^lookup_areas (start mode 0) returned 1$' "$work/out" || fail "the area was not chosen: $(cat "$work/out")"
    grep -q '^  CurrentArea:1 .*\[' "$work/out" || fail "the chosen area was not remembered"
    ;;

*) unknown_case ;;
esac
