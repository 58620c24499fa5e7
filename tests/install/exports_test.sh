#!/usr/bin/env bash
# Every shared library built here exports its interface and nothing else: its dynamic symbol
# table (nm -D --defined-only) holds the functions that its headers declare (declared.pl reads
# them from the headers) and no other symbol, none of the C++ runtime's templates either. The one
# exception is the C++ language's replaceable allocation functions (operator new and delete),
# which a library that carries its C++ runtime keeps open to the program's own replacement, as the
# language says a replacement applies to the whole program (platform/runtime/allocation.list):
# they are the program's, not the library's interface, and are passed over here.
#
# Usage: exports_test.sh CASE LIB_DIR SOURCE_DIR
#
# Cases:
#   lookups   liblookups.so: exactly the five exports of lookups.h
#   platform  libcscape, libdirvault, libkeyshelf, libhostkit: each exports only what its headers
#             declare, and every function that their headers declare is exported by exactly one
#             of them (host/host_library.h and admin.h are shared out among the store's and the
#             host services' libraries)
#   module    libdirvault_postgres.so: its one function, BACKEND_MODULE_SYMBOL of module.h; and
#             libcscape_terminal.so: its one function, TERMINAL_MODULE_SYMBOL of terminal_module.h
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
case_name=$1
lib=$2
source=$3
declared_pl=$(dirname "${BASH_SOURCE[0]}")/declared.pl

# exports FILE: the names that FILE's dynamic symbol table defines, demangled, without arguments.
exports() {
    [ -f "$1" ] || fail "$1 is missing"
    nm -D --defined-only -C "$1" | sed -E 's/^[0-9a-f]* +[A-Za-z] +//; s/\[abi:[^]]*\]//g; s/\(.*//' |
        { grep -vxE 'operator (new|delete)(\[\])?' || true; } | sort -u
}
# declared HEADER...: the functions that the headers (under SOURCE_DIR) declare, sorted.
declared() {
    local files=() h
    for h in "$@"; do files+=("$source/$h"); done
    perl "$declared_pl" "${files[@]}" | sort -u
}
# same WHAT GOT WANT: the two lists agree, else a failure naming what differs.
same() {
    local extra missing
    extra=$(comm -23 <(echo "$2") <(echo "$3") | tr '\n' ' ')
    missing=$(comm -13 <(echo "$2") <(echo "$3") | tr '\n' ' ')
    [ -z "$extra$missing" ] && return 0
    fail_later "$1: exported but not declared: [${extra% }]; declared but not exported: [${missing% }]" \
        "(an export is declared in its library's header and marked PLATFORM_API or LOOKUP_API)"
}

case $case_name in
lookups)
    same liblookups.so "$(exports "$lib/liblookups.so")" "$(declared lookups.h)"
    [ "$(declared lookups.h | wc -l)" -eq 5 ] || fail "lookups.h declares: $(declared lookups.h)"
    ;;

platform)
    declare -A headers=(
        [cscape]="host/screen_library.h platform/screen/headless.h platform/screen/terminal.h platform/screen/screen_codepage.h"
        [dirvault]="host/host_library.h platform/store/store.h platform/store/admin.h platform/store/layer_table.h"
        [keyshelf]="host/host_library.h platform/store/admin.h"
        [hostkit]="host/host_library.h platform/hostkit/hostkit.h"
    )
    all_exports=""
    all_headers=""
    for name in cscape dirvault keyshelf hostkit; do
        got=$(exports "$lib/lib$name.so")
        # its exports, each among what its headers declare
        undeclared=$(comm -23 <(echo "$got") <(declared ${headers[$name]}) | tr '\n' ' ')
        [ -z "$undeclared" ] ||
            fail_later "lib$name.so exports what none of ${headers[$name]} declares: [${undeclared% }]"
        all_exports+="$got"$'\n'
        all_headers+="${headers[$name]} "
    done
    twice=$(grep -v '^$' <<<"$all_exports" | sort | uniq -d | tr '\n' ' ')
    [ -z "$twice" ] || fail_later "exported by two of the libraries: [${twice% }]"
    same "the four platform libraries together" "$(grep -v '^$' <<<"$all_exports" | sort -u)" \
        "$(declared $(tr ' ' '\n' <<<"$all_headers" | sort -u))"
    ;;

module)
    symbol=$(sed -nE 's/^#define BACKEND_MODULE_SYMBOL "(.*)"$/\1/p' "$source/platform/store/module.h")
    [ -n "$symbol" ] || fail "no BACKEND_MODULE_SYMBOL in module.h"
    same libdirvault_postgres.so "$(exports "$lib/libdirvault_postgres.so")" "$symbol"
    if [ -f "$lib/libcscape_terminal.so" ]; then
        symbol=$(sed -nE 's/^#define TERMINAL_MODULE_SYMBOL "(.*)"$/\1/p' "$source/platform/screen/terminal_module.h")
        [ -n "$symbol" ] || fail "no TERMINAL_MODULE_SYMBOL in terminal_module.h"
        same libcscape_terminal.so "$(exports "$lib/libcscape_terminal.so")" "$symbol"
    fi
    ;;

*) unknown_case ;;
esac
finish
