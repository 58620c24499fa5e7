#!/usr/bin/env bash
# The library as a host's developer and an administrator get it: `cmake --install` of the build
# into an empty prefix of the test's own, and what is built and run from there.
#
# Usage: install_test.sh CASE BUILD_DIR SOURCE_DIR VERSION [COMPILER_FLAGS]
#   COMPILER_FLAGS  what the build's own code was compiled with that a program linking it needs
#                   too (the sanitizers, in the sanitizer build)
#
# Cases:
#   layout         the prefix holds exactly the installed layout: the libraries with their SONAME
#                  links (liblookups.so.1 -> liblookups.so.1.3.0, SONAME liblookups.so.1), the
#                  module, the headers, lookups.pc, the CMake package and its version file, the
#                  programs, the screen files and the manual pages; nothing of the tests; the
#                  version is the same in lookups_version.h, pkg-config, the CMake package and
#                  the file names
#   headers        every installed header compiles on its own, as C11 and as C++17, without a
#                  warning (admin.h as C++ only)
#   pkg_config     examples/area_host.c built with `pkg-config --cflags --libs lookups` runs
#                  headless on a store that the installed dirtool made, and chooses the second
#                  area
#   cmake_package  the same, built by examples/CMakeLists.txt with find_package(lookups); a
#                  find_package of version 2 is refused
#   man_pages      dirtool.1 and demo_host.1 say what the installed programs' --help says (each
#                  of dirtool's commands too), and man renders them without a warning
#   demo_host      the installed demo_host, run without --library or --screens, loads the
#                  installed library and reads the installed screen files
#   search_paths   every program and library of ours, in the build and installed, looks for the
#                  libraries it needs only in folders named whole (absolute, or from $ORIGIN),
#                  never in the current directory (an empty entry): dirtool and demo_host, built
#                  and installed, run in a folder that holds another program's libsqlite3.so.0
#                  and libc.so.6
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
case_name=$1
build=$2
source=$3
version=$4
flags=${5:-}
prefix=$work/prefix

on_failure() { if [ -f "$work/out" ]; then echo "--- its output:"; cat "$work/out"; fi; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
lib=$prefix/lib
major=${version%%.*}

# store WITH_AREAS: a store of 6 generated areas made by the installed dirtool; prints its path.
store() {
    "$prefix/bin/dirtool" "$work/s.db" generate areas 6 --seed 3 >/dev/null 2>&1 ||
        fail "the installed dirtool could not make a store"
    echo "$work/s.db"
}
# second_area STORE: the second area of the lookup's order (names compared in upper case).
second_area() {
    "$prefix/bin/dirtool" "$1" export areas | tail -n +2 | cut -d, -f2 | LC_ALL=C sort -f | sed -n 2p
}
# runs_headless PROGRAM: the example chooses the second area of a new store, on the headless
# screen.
runs_headless() {
    local s want
    s=$(store)
    want=$(second_area "$s")
    [ -n "$want" ] || fail "no areas in the store"
    "$1" "$s" "$prefix/share/lookups/screens" --headless >"$work/out" 2>&1 || fail "$1 failed"
    [ "$(sed 's/ *$//' "$work/out")" = "Area chosen: $want" ] ||
        fail "expected 'Area chosen: $want'"
}

case $case_name in
layout)
    cd "$prefix"
    got=$(find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
    want=$(
        for name in lookups cscape dirvault keyshelf hostkit; do
            printf 'lib/lib%s.so\nlib/lib%s.so.%s\nlib/lib%s.so.%s\n' "$name" "$name" "$major" "$name" "$version"
        done
        printf '%s\n' lib/libdirvault_postgres.so lib/libcscape_terminal.so lib/pkgconfig/lookups.pc \
            lib/cmake/lookups/lookupsConfig.cmake lib/cmake/lookups/lookupsConfigVersion.cmake \
            bin/dirtool bin/demo_host share/man/man1/dirtool.1 share/man/man1/demo_host.1 \
            include/lookups/lookups.h include/lookups/lookups_version.h
        for h in call host_context host_library host_message keys screen_library; do
            echo "include/lookups/host/$h.h"
        done
        for h in screen/headless screen/terminal screen/terminal_status screen/screen_codepage \
            store/store store/status store/admin hostkit/hostkit; do
            echo "include/lookups/platform/$h.h"
        done
        (cd "$source/screens" && find . -type f | sed 's|^\./|share/lookups/screens/|')
    )
    want=$(LC_ALL=C sort <<<"$want")
    [ "$got" = "$want" ] || fail "the prefix holds, beside the layout: [$(comm -23 <(echo "$got") <(echo "$want") | tr '\n' ' ')]; it lacks: [$(comm -13 <(echo "$got") <(echo "$want") | tr '\n' ' ')]"
    for name in lookups cscape dirvault keyshelf hostkit; do
        [ -L "lib/lib$name.so" ] && [ "$(readlink "lib/lib$name.so")" = "lib$name.so.$major" ] ||
            fail_later "lib/lib$name.so is not a link to lib$name.so.$major"
        [ -L "lib/lib$name.so.$major" ] && [ "$(readlink "lib/lib$name.so.$major")" = "lib$name.so.$version" ] ||
            fail_later "lib/lib$name.so.$major is not a link to lib$name.so.$version"
        soname=$(readelf -d "lib/lib$name.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = "lib$name.so.$major" ] || fail_later "lib$name.so.$version has the SONAME '$soname'"
    done
    for module in libdirvault_postgres libcscape_terminal; do
        [ -z "$(readelf -d lib/$module.so | grep SONAME)" ] || fail_later "the module $module.so has a SONAME"
    done
    header=$(sed -nE 's/^#define LOOKUPS_VERSION "(.*)"$/\1/p' include/lookups/lookups_version.h)
    parts=$(sed -nE 's/^#define LOOKUPS_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' include/lookups/lookups_version.h | paste -sd.)
    [ "$header" = "$version" ] && [ "$parts" = "$version" ] ||
        fail_later "lookups_version.h says '$header' and '$parts', not $version"
    pc=$(PKG_CONFIG_PATH=$lib/pkgconfig pkg-config --modversion lookups)
    [ "$pc" = "$version" ] || fail_later "pkg-config says version '$pc'"
    grep -q "PACKAGE_VERSION \"$version\"" lib/cmake/lookups/lookupsConfigVersion.cmake ||
        fail_later "the CMake package's version file is not $version"
    ;;

headers)
    cd "$prefix/include/lookups"
    for h in $(find . -name '*.h' | sed 's|^\./||' | sort); do
        if [ "$h" != platform/store/admin.h ]; then
            printf '#include "%s"\ntypedef int translation_unit_not_empty;\n' "$h" |
                cc -std=c11 -Wall -Wextra -Werror -pedantic -I. -x c -fsyntax-only - >"$work/out" 2>&1 ||
                fail_later "$h does not compile as C: $(cat "$work/out")"
        fi
        printf '#include "%s"\ntypedef int translation_unit_not_empty;\n' "$h" |
            c++ -std=c++17 -Wall -Wextra -Werror -pedantic -I. -x c++ -fsyntax-only - >"$work/out" 2>&1 ||
            fail_later "$h does not compile as C++: $(cat "$work/out")"
    done
    ;;

pkg_config)
    export PKG_CONFIG_PATH=$lib/pkgconfig
    # shellcheck disable=SC2046,SC2086
    cc -std=c11 -Wall -Wextra -Werror $flags "$source/examples/area_host.c" \
        $(pkg-config --cflags --libs lookups) -Wl,-rpath,"$(pkg-config --variable=libdir lookups)" \
        -o "$work/area_host" >"$work/out" 2>&1 || fail "the example does not build with pkg-config"
    runs_headless "$work/area_host"
    ;;

cmake_package)
    cmake -S "$source/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        >"$work/out" 2>&1 || fail "the example's project does not configure"
    cmake --build "$work/example" >"$work/out" 2>&1 || fail "the example does not build"
    runs_headless "$work/example/area_host"
    # a host that asks for another major version does not get this one
    mkdir -p "$work/v2"
    printf 'cmake_minimum_required(VERSION 3.16)\nproject(v2 C)\nfind_package(lookups 2 REQUIRED)\n' \
        >"$work/v2/CMakeLists.txt"
    if cmake -S "$work/v2" -B "$work/v2/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/out" 2>&1; then
        fail "find_package(lookups 2) found version $version"
    fi
    ;;

man_pages)
    # the lines of a page's .nf blocks after NAME's section, as text (troff's escapes undone)
    page_text() {
        awk '/^\.SH DESCRIPTION/ { on = 1 } on && /^\.nf/ { inside = 1; next } /^\.fi/ { inside = 0 }
             inside && !/^\.ft/ { print }' "$1" | sed -e 's/\\&//; s/\\e/\\/g'
    }
    for program in dirtool demo_host; do
        page=$prefix/share/man/man1/$program.1
        want=$("$prefix/bin/$program" --help)
        if [ "$program" = dirtool ]; then
            for command in $(sed -nE 's/^\.SS (.*)/\1/p' "$page"); do
                want+=$'\n'$("$prefix/bin/dirtool" "$command" --help)
            done
            for command in $(sed -nE 's/^(usage:)? +dirtool STORE ([a-z]+).*/\2/p' <<<"$want" | sort -u); do
                grep -qx "\.SS $command" "$page" || fail_later "dirtool.1 has no section for $command"
            done
        fi
        usage=$(awk '/^\.SH SYNOPSIS/ { on = 1 } on && /^\.SH DESCRIPTION/ { exit } on && !/^\./' "$page")
        # the page's synopsis and description together are the help, line for line
        got=$(printf 'usage: %s\n' "$(head -n 1 <<<"$usage")"
            tail -n +2 <<<"$usage" | sed 's/^/       /'
            echo
            page_text "$page")
        [ "$got" = "$want" ] || fail_later "$program.1 differs from its --help: $(diff <(echo "$want") <(echo "$got") | head -20)"
        warnings=$(MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null || true)
        [ -z "$warnings" ] || fail_later "man warns about $program.1: $warnings"
    done
    ;;

demo_host)
    # the installed screen files made to differ from the source tree's, so that the form shows
    # which it read
    sed -i 's/New location/Installed location/' "$prefix/share/lookups/screens/USER/NEWLOC.L01"
    grep -q "Installed location" "$prefix/share/lookups/screens/USER/NEWLOC.L01" ||
        fail "the screen file has no title 'New location' to change"
    printf 'Esc\n' >"$work/keys"
    LD_DEBUG=files "$prefix/bin/demo_host" --store "$work/d.db" --generate 5 \
        --headless CreateNewLocation --keys "$work/keys" >"$work/out" 2>"$work/loaded" ||
        fail "the installed demo_host failed: $(grep -v 'file=\|^ *[0-9]*: *$' "$work/loaded")"
    grep -q "Installed location" "$work/out" || fail "the form did not come from the installed screen file"
    loaded=$(sed -n 's/.*file=\([^ ]*liblookups[^ ]*\) \[.*/\1/p' "$work/loaded" | head -n 1)
    [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$lib/liblookups.so.$major")" ] ||
        fail "the installed demo_host did not load $lib/liblookups.so.$major but '$loaded'"
    if grep -q "file=$build" "$work/loaded"; then
        fail "the installed demo_host loaded from the build: $(grep -o "file=$build[^ ]*" "$work/loaded" | sort -u)"
    fi
    ;;

search_paths)
    # the libraries' search path of each ELF file of ours: the build's programs and libraries
    # and the installed ones (the tests' stand-ins for failing allocations included)
    checked=0
    while IFS= read -r -d '' file; do
        head -c 4 "$file" | grep -q 'ELF' || continue
        checked=$((checked + 1))
        paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
        [ -n "$paths" ] || continue
        IFS=: read -r -a entries <<<"$paths:"
        [ "$paths" = "${paths%:}" ] && [ "$paths" = "${paths#:}" ] && [[ $paths != *::* ]] ||
            fail_later "$file searches the current directory (an empty entry): '$paths'"
        for entry in "${entries[@]}"; do
            case $entry in
            /* | '$ORIGIN' | '$ORIGIN/'*) ;;
            *) fail_later "$file searches a folder not named whole: '$entry' (of '$paths')" ;;
            esac
        done
    done < <(find "$build/bin" "$build/lib" "$prefix/bin" "$prefix/lib" -maxdepth 1 -type f -print0)
    [ "$checked" -gt 5 ] || fail "found only $checked ELF files in $build and $prefix"
    # another program's libraries in the folder where the programs start: not ELF files, which
    # a loader that looked there would fail on
    mkdir "$work/cwd"
    echo "not a library" >"$work/cwd/libsqlite3.so.0"
    echo "not a library" >"$work/cwd/libc.so.6"
    for program in "$build/bin/dirtool" "$build/bin/demo_host" "$prefix/bin/dirtool" "$prefix/bin/demo_host"; do
        (cd "$work/cwd" && "$program" --help) >"$work/out" 2>&1 ||
            fail_later "$program --help failed in a folder holding libsqlite3.so.0: $(head -3 "$work/out")"
    done
    ;;

*) unknown_case ;;
esac
finish
