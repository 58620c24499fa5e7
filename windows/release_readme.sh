#!/usr/bin/env bash
# Writes the README.txt of the Windows release archive (scripts/package) for the DLL given: what
# the archive holds, the five exports with their ordinals, and every DLL and ordinal that the
# library imports, read from the DLL's own tables (objdump -p) and named from the host's .def
# files (host/*.def), so that the text is what the DLL does.
#
# Usage: windows/release_readme.sh LOOKUPS_DLL VERSION [OBJDUMP]
set -euo pipefail
dll=$1
version=$2
objdump=${3:-i686-w64-mingw32-objdump}
host=$(cd "$(dirname "$0")/../host" && pwd)
dump=$("$objdump" -p "$dll")

# ordinal name, from a .def file's "name @ordinal" lines
def_names() { sed -nE 's/^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+).*/\2 \1/p' "$1"; }

cat <<EOF
lookups $version for 32-bit Windows
===================================

The directory lookups library: a DLL that a text-mode host loads to let its users pick and
create entries of three directories (areas, doctors, locations).

  lookups.dll          the library (32-bit, __cdecl, the C++ runtime linked in)
  lookups.def          its exports by name and ordinal
  lookups.lib          the import library, made from lookups.def
  include/lookups.h    the exports and their pointer types LookupFn and CreateFn;
                       LOOKUPS_VERSION "$version" (lookups_version.h)
  include/host/*.h     the host interface: the context record (host_context.h), the
                       screen library's and the host's libraries' operations that the
                       library calls, keys, the failure report and its message block
  screens/USER/        the data-entry screens, NEWLOC.L01 / NEWDOC.L01 (English) and
                       .L02 (German); they go where host_language_dir(n) points, as
                       <dir>USER\\NEWLOC.L<nn>

Exports (bind them by ordinal: GetProcAddress(module, MAKEINTRESOURCEA(n))):

  ordinal  name
EOF
# (as check_tables.sh reads them: "[i] +base[n] hint name", or "[i] name" with i = ordinal - base)
printf '%s\n' "$dump" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF + 0 }
    /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && /^[ \t]*$/ { on = 0 }
    on && /^[ \t]*\[/ {
      line = $0
      if (line ~ /\+base\[/) { sub(/.*\+base\[ */, "", line); sub(/\].*/, "", line); print line + 0, $NF }
      else { sub(/^[ \t]*\[ */, "", line); sub(/\].*/, "", line); print line + base, $NF }
    }' |
    sort -n | while read -r ordinal name; do printf '  %7s  %s\n' "$ordinal" "$name"; done

cat <<EOF

Imports: the library calls the host's libraries by ordinal only. It needs each DLL below
with these ordinals (the names are those of the host interface headers):
EOF
for platform in cscape Dirvault Keyshelf Hostkit; do
    echo
    echo "  $platform.dll"
    ordinals=$(printf '%s\n' "$dump" | awk -v d="$platform.dll" '
        /^[ \t]*DLL Name:/ { on = ($3 == d); next }
        on && /^[ \t]*$/ { on = 0 }
        on && NF >= 3 && $3 == "<none>" { print $2 + 0 }' | sort -n)
    for ordinal in $ordinals; do
        name=$(def_names "$host/$platform.def" | awk -v o="$ordinal" '$1 == o { print $2 }')
        printf '  %7s  %s\n' "$ordinal" "${name:-(not in host/$platform.def)}"
    done
done
others=$(printf '%s\n' "$dump" | awk '/^[ \t]*DLL Name:/ { print $3 }' |
    grep -v -x -e cscape.dll -e Dirvault.dll -e Keyshelf.dll -e Hostkit.dll | paste -sd' ' | sed 's/ /, /g')
cat <<EOF

  and from Windows itself, by name: $others.

Every export runs to completion on the calling thread, closes every screen it opened and
returns 1 when an entry was chosen or created (and only then writes the caller's buffer).
Calls must not overlap. The host's context record is read by byte offset
(include/host/host_context.h). docs/windows.md of the source says how to take this archive
into a host.
EOF
