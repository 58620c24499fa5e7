#!/usr/bin/env bash
# The release packages that scripts/package made, as an administrator gets them: the three Debian
# packages unpacked into a scratch root (dpkg-deb -x; nothing of this machine's own installation
# is touched), and the Windows archive.
#
# Usage: deb_test.sh DIST_DIR
#
# What it checks (a PASS or FAIL line each, then "N passed, M failed"):
#   - each package's files: liblookups1 the versioned libraries, their SONAME links, the module
#     and the screen files; liblookups-dev the headers, the .so links, lookups.pc and the CMake
#     package; lookups-tools dirtool, demo_host and their compressed manual pages; each its
#     copyright and changelog; nothing else (no test, no benchmark)
#   - the control fields: the dependencies from the libraries' needs (libc6, libsqlite3-0,
#     libpq5 recommended for the PostgreSQL module), liblookups-dev and lookups-tools on exactly
#     this liblookups1, and liblookups1's shlibs naming each SONAME
#   - from the scratch root: dirtool --help runs, and dirtool and demo_host make a store and
#     choose an area on it headless, with the packaged libraries and screen files
#   - the zip: the DLL, its .def, the import library, lookups.h and the host headers, the screen
#     files and a README that names the five exports with their ordinals
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
dist=$(cd "$1" && pwd)
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
version=$(sed -nE 's/^project\(lookups VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$source/CMakeLists.txt")
major=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
passed=0
failed=0
check() { # NAME, then the command that must succeed
    local name=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        sed 's/^/    /' "$work/out"
        failed=$((failed + 1))
    fi
}
same_lists() { # GOT WANT: equal, else what differs
    [ "$1" = "$2" ] && return 0
    echo "beside what is expected: $(comm -23 <(echo "$1") <(echo "$2") | tr '\n' ' ')"
    echo "missing: $(comm -13 <(echo "$1") <(echo "$2") | tr '\n' ' ')"
    return 1
}
deb_of() { echo "$dist/${1}_${version}_$arch.deb"; }
contents() { dpkg-deb -c "$(deb_of "$1")" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort; }
doc() { printf 'usr/share/doc/%s/changelog.gz\nusr/share/doc/%s/copyright\n' "$1" "$1"; }
libdir=usr/lib/$multiarch

for name in liblookups1 liblookups-dev lookups-tools; do
    [ -f "$(deb_of "$name")" ] || { echo "FAIL $(deb_of "$name") is missing (scripts/package makes it)"; exit 1; }
done

want_runtime=$( {
    for l in lookups cscape dirvault keyshelf hostkit; do
        printf '%s/lib%s.so.%s\n%s/lib%s.so.%s\n' "$libdir" "$l" "$major" "$libdir" "$l" "$version"
    done
    echo "$libdir/libdirvault_postgres.so"
    echo "$libdir/libcscape_terminal.so"
    (cd "$source/screens" && find . -type f | sed 's|^\./|usr/share/lookups/screens/|')
    doc liblookups1
} | LC_ALL=C sort)
check "liblookups1: the libraries, the modules, the screen files" same_lists "$(contents liblookups1)" "$want_runtime"

want_dev=$( {
    for l in lookups cscape dirvault keyshelf hostkit; do echo "$libdir/lib$l.so"; done
    echo "$libdir/pkgconfig/lookups.pc"
    echo "$libdir/cmake/lookups/lookupsConfig.cmake"
    echo "$libdir/cmake/lookups/lookupsConfigVersion.cmake"
    echo usr/include/lookups/lookups.h
    echo usr/include/lookups/lookups_version.h
    for h in call host_context host_library host_message keys screen_library; do echo "usr/include/lookups/host/$h.h"; done
    for h in screen/headless screen/terminal screen/terminal_status screen/screen_codepage \
        store/store store/status store/admin hostkit/hostkit; do echo "usr/include/lookups/platform/$h.h"; done
    doc liblookups-dev
} | LC_ALL=C sort)
check "liblookups-dev: the headers, the links, pkg-config and CMake" same_lists "$(contents liblookups-dev)" "$want_dev"

want_tools=$(printf '%s\n' usr/bin/dirtool usr/bin/demo_host usr/share/man/man1/dirtool.1.gz \
    usr/share/man/man1/demo_host.1.gz "$(doc lookups-tools)" | LC_ALL=C sort)
check "lookups-tools: the programs and their manual pages" same_lists "$(contents lookups-tools)" "$want_tools"

field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
# (the libraries carry their C++ runtime, libstdc++ linked in; the unwinder is the system's
# libgcc_s; ncurses is the terminal module's)
check "liblookups1 depends on the C runtime, the unwinder, SQLite and ncurses" \
    bash -c '[[ "$1" == *"libc6 (>="* && "$1" == *"libgcc-s1"* && "$1" == *"libsqlite3-0"* && "$1" == *"libncursesw6"* ]]' _ "$(field liblookups1 Depends)"
check "liblookups1 recommends libpq5 (the PostgreSQL module's)" \
    bash -c '[[ "$1" == *"libpq5"* && "$2" != *"libpq5"* ]]' _ "$(field liblookups1 Recommends)" "$(field liblookups1 Depends)"
check "liblookups-dev depends on this liblookups1" \
    test "$(field liblookups-dev Depends)" = "liblookups1 (= $version)"
check "lookups-tools depends on this liblookups1" \
    bash -c '[[ "$1" == *"liblookups1 (= $2)"* ]]' _ "$(field lookups-tools Depends)" "$version"
dpkg-deb -e "$(deb_of liblookups1)" "$work/control"
check "liblookups1's shlibs name each SONAME" same_lists "$(LC_ALL=C sort "$work/control/shlibs")" \
    "$(for l in cscape dirvault hostkit keyshelf lookups; do echo "lib$l $major liblookups1 (>= $version)"; done | LC_ALL=C sort)"

# The packages unpacked into a scratch root, run from there.
root=$work/root
for name in liblookups1 liblookups-dev lookups-tools; do dpkg-deb -x "$(deb_of "$name")" "$root"; done
export LD_LIBRARY_PATH=$root/$libdir # where the dynamic loader would find them in /usr
check "dirtool --help runs from the packages" bash -c '"$1" --help | head -n 1 | grep -q "^usage: dirtool STORE"' _ "$root/usr/bin/dirtool"
check "demo_host --help runs from the packages" bash -c '"$1" --help | head -n 1 | grep -q "^usage: demo_host"' _ "$root/usr/bin/demo_host"
check "dirtool makes a store from the packages" "$root/usr/bin/dirtool" "$work/s.db" generate areas 4 --seed 2
printf 'Down Enter\n' >"$work/keys"
check "demo_host chooses an area with the packaged library and screen files" bash -c '
    "$1" --store "$2" --headless lookup_areas --keys "$3" 2>&1 | grep -q "^lookup_areas .*returned 1$"' \
    _ "$root/usr/bin/demo_host" "$work/s.db" "$work/keys"
printf 'Esc\n' >"$work/keys"
check "demo_host's form reads the packaged screen file" bash -c '
    LD_DEBUG=files "$1" --store "$2" --headless CreateNewLocation --keys "$3" 2>&1 >/dev/null |
        grep -q "file=$4/usr/bin/../lib/$5/liblookups.so.$6 \["' \
    _ "$root/usr/bin/demo_host" "$work/s.db" "$work/keys" "$root" "$multiarch" "$major"
unset LD_LIBRARY_PATH

zip=$dist/lookups-$version-win32.zip
top=lookups-$version-win32
if [ -f "$zip" ]; then
    want_zip=$( {
        printf '%s/%s\n' "$top" lookups.dll "$top" lookups.def "$top" lookups.lib "$top" README.txt \
            "$top" include/lookups.h "$top" include/lookups_version.h
        for h in "$source"/host/*.h; do echo "$top/include/host/$(basename "$h")"; done
        (cd "$source/screens" && find . -type f | sed "s|^\./|$top/screens/|")
    } | LC_ALL=C sort)
    check "the zip: the DLL, its .def and import library, the headers, the screens, the README" \
        same_lists "$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)" "$want_zip"
    unzip -q "$zip" -d "$work/zip"
    check "the zip's README gives the five exports by ordinal" bash -c '
        tr -d "\r" <"$1" | sed -n "/^Exports/,/^Imports/p" | grep -E "^ +[0-9]+  " |
            awk "{ print \$1, \$2 }" | paste -sd" " |
            grep -qx "1 lookup_doctors 2 CreateNewDoctor 3 lookup_locations 4 CreateNewLocation 5 lookup_areas"' \
        _ "$work/zip/$top/README.txt"
    check "the zip's README names the DLLs the library imports from" bash -c '
        for d in cscape Dirvault Keyshelf Hostkit; do tr -d "\r" <"$1" | grep -qx "  $d.dll" || exit 1; done' \
        _ "$work/zip/$top/README.txt"
else
    echo "FAIL $zip is missing (scripts/package makes it)"
    failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
