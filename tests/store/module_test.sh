#!/usr/bin/env bash
# The PostgreSQL backend is a module of its own that the store loads only when a target names a
# server: a process pays only for the backend it opens.
#
# Usage: module_test.sh CASE LIB_DIR DIRTOOL DEMO_HOST
#   LIB_DIR: where libdirvault.so and its module libdirvault_postgres.so are
#
# Cases:
#   not_linked      none of the store's libraries, the lookups library, dirtool and demo_host
#                   names libpq among the libraries it needs; only the module does
#   sqlite_run      dirtool and a headless demo_host on a SQLite store load neither the module
#                   nor libpq (the dynamic loader's own account of what it loaded)
#   module_missing  a store whose module is not beside it: a target that names a server is
#                   refused with a message that names the module's path, and nothing of the
#                   connection string's password; a SQLite store still works
#   libpq_missing   a module whose libpq cannot be found: the message names the Debian package
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
lib=$2
dirtool=$3
demo=$4

# needed FILE: the libraries FILE names as needed (its DT_NEEDED entries)
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }


# A copy of the store's libraries without the module, for dirtool to find first (each under
# every name it has: libdirvault.so.1, its SONAME, is the one the programs ask for).
copy_without_module() {
    mkdir -p "$work/lib"
    for f in "$lib"/*.so "$lib"/*.so.*; do
        [ "$(basename "$f")" = libdirvault_postgres.so ] || cp "$f" "$work/lib/"
    done
}

target="host=$work/no-server port=1 dbname=x password=Sekr1tW0rd connect_timeout=2"

case $case_name in
not_linked)
    for f in "$lib/libdirvault.so" "$lib/libkeyshelf.so" "$lib/liblookups.so" "$dirtool" "$demo"; do
        [ -f "$f" ] || fail "$f is missing"
        if needed "$f" | grep -q '^libpq'; then fail "$(basename "$f") links libpq"; fi
    done
    needed "$lib/libdirvault_postgres.so" | grep -q '^libpq\.so' || fail "the module does not link libpq"
    ;;

sqlite_run)
    "$dirtool" "$work/s.db" generate areas 5 >/dev/null 2>&1 || fail "dirtool generate failed"
    files=$(LD_DEBUG=files "$dirtool" "$work/s.db" export areas 2>&1 >/dev/null) || fail "dirtool export failed"
    grep -q 'file=.*libdirvault\.so' <<<"$files" || fail "the loader's account is not there: $files"
    if grep -q 'libpq\|libdirvault_postgres' <<<"$files"; then fail "dirtool on SQLite loaded: $(grep -o 'file=[^ ]*pq[^ ]*' <<<"$files" | sort -u)"; fi
    printf 'Escape\n' >"$work/keys"
    files=$(LD_DEBUG=files "$demo" --store "$work/d.db" --generate 20 --headless lookup_areas \
        --keys "$work/keys" 2>&1 >/dev/null) || fail "demo_host failed"
    grep -q 'file=.*liblookups\.so' <<<"$files" || fail "the loader's account of demo_host is not there"
    if grep -q 'libpq\|libdirvault_postgres' <<<"$files"; then fail "demo_host on SQLite loaded libpq or the module"; fi
    ;;

module_missing)
    copy_without_module
    status=0
    err=$(LD_LIBRARY_PATH=$work/lib "$dirtool" "$target" export areas 2>&1) || status=$?
    [ "$status" = 1 ] || fail "exit status $status: $err"
    grep -qF "the PostgreSQL backend cannot be loaded: $work/lib/libdirvault_postgres.so is missing" <<<"$err" ||
        fail "the message does not name the module: $err"
    if grep -qF "Sekr1tW0rd" <<<"$err"; then fail "the password is shown: $err"; fi
    LD_LIBRARY_PATH=$work/lib "$dirtool" "$work/s.db" generate areas 3 >/dev/null 2>&1 ||
        fail "a SQLite store does not work without the module"
    ;;

libpq_missing)
    copy_without_module
    # the module as it is, but needing a libpq that no system has
    sed 's/libpq\.so\.5/libpq.so.X/' "$lib/libdirvault_postgres.so" >"$work/lib/libdirvault_postgres.so"
    needed "$work/lib/libdirvault_postgres.so" | grep -qx 'libpq.so.X' || fail "the copy was not made"
    status=0
    err=$(LD_LIBRARY_PATH=$work/lib "$dirtool" "$target" export areas 2>&1) || status=$?
    [ "$status" = 1 ] || fail "exit status $status: $err"
    grep -qF "libpq.so.X: cannot open shared object file" <<<"$err" || fail "no word of libpq: $err"
    grep -qF "Debian package libpq5" <<<"$err" || fail "the package is not named: $err"
    if grep -qF "Sekr1tW0rd" <<<"$err"; then fail "the password is shown: $err"; fi
    ;;

*) unknown_case ;;
esac
