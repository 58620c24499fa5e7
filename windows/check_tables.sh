#!/usr/bin/env bash
# Checks the export and import tables of the built lookups DLL against what the real host
# expects, reading them with objdump -p:
#
#   exports  exactly lookup_doctors 1, CreateNewDoctor 2, lookup_locations 3, CreateNewLocation 4,
#            lookup_areas 5, by name, and no other entry in the export address table;
#   imports  from cscape.dll, Dirvault.dll, Keyshelf.dll and Hostkit.dll only by ordinal, and
#            exactly the ordinals listed below (the operations the library calls and the handlers
#            whose addresses it passes); besides those only the C runtime (msvcrt.dll or
#            api-ms-win-crt-*.dll) and Windows system DLLs;
#   runtime  no module in the bin folder needs a MinGW runtime DLL (libstdc++, libgcc_s,
#            libwinpthread): the C++ runtime is linked into each one;
#   version  the DLL has a version resource (RT_VERSION) whose FileVersion and ProductVersion
#            are the version of the top CMakeLists.txt's project() line and whose ProductName is
#            "Directory lookups", as Windows shows them in the file's properties.
#
# Usage: windows/check_tables.sh <bin folder> [objdump]
# Prints one line per check and exits non-zero when any check fails.
set -euo pipefail

bin=${1:?usage: $0 <bin folder> [objdump]}
objdump=${2:-i686-w64-mingw32-objdump}
dll=$bin/lookups.dll

# name:ordinal of every export.
expected_exports="lookup_doctors:1 CreateNewDoctor:2 lookup_locations:3 CreateNewLocation:4 lookup_areas:5"

# The ordinals the library imports from each platform DLL, in rising order (host/*.def names
# them). cscape: sound_tone 4, display_flush 10, key_char 14, sedwin_Class 15, menu_create 16,
# menu_finish 18, menu_printf 19, screen_from_menu 20, scr_file_open 23, scr_file_close 24,
# scr_file_load 25, screen_current_field 47, screen_set_height 52, screen_set_width 53,
# screen_set_position 54, screen_set_colours 55, screen_set_border 57, screen_set_mode 58,
# screen_set_mouse_handler 59, screen_set_prompt 61, screen_set_title 62,
# screen_set_border_colour 63, screen_set_style 64, screen_set_result 68,
# screen_set_key_handler 69, screen_paint 78, screen_redraw_fields 80, screen_run 89,
# screen_close 90, screen_exit 92, screen_goto_field 98, screen_field_up 101,
# screen_field_down 102, screen_field_next 103, screen_field_prev 104, screen_scroll_left 108,
# screen_scroll_right 110, screen_field_text 129, screen_set_field_text 139,
# sedmou_GreedyClick 166, menu_field_exit 179, menu_field_enter 181, string_field_enter 182,
# menu_field_key 185, string_field_key 203, bd_prompt 218.
declare -A expected_imports=(
  [cscape.dll]="4 10 14 15 16 18 19 20 23 24 25 47 52 53 54 55 57 58 59 61 62 63 64 68 69 78 80 89 90 92 98 101 102 103 104 108 110 129 139 166 179 181 182 185 203 218"
  # doctor_read 1, doctor_write 3, doctor_list 5, location_read 6, location_write 7,
  # location_list 9, area_read 11, area_list 14
  [Dirvault.dll]="1 3 5 6 7 9 11 14"
  # setting_get 2, setting_put 3
  [Keyshelf.dll]="2 3"
  # host_sender_id 7, host_post_message 10, host_language_dir 12, host_station_number 17
  [Hostkit.dll]="7 10 12 17"
)

passed=0
failed=0
expect() { # name, what was found, what is expected, [detail shown on failure]
  if [ "$2" = "$3" ]; then
    echo "PASS $1"
    passed=$((passed + 1))
  else
    echo "FAIL $1: ${4:-found [$2], expected [$3]}"
    failed=$((failed + 1))
  fi
}
words() { tr ' ' '\n' | grep -v '^$' | sort; } # one word a line, sorted, for comm

if [ ! -f "$dll" ]; then
  echo "FAIL lookups.dll: $dll does not exist"
  exit 1
fi
dump=$("$objdump" -p "$dll")

# One line per table entry:
#   import <dll> ord <n>     an import by ordinal
#   import <dll> name <s>    an import by name
#   eat <n>                  an entry of the export address table, by ordinal
#   export <n> <name>        a named export and its ordinal
tables() {
  awk '
    /^[ \t]*DLL Name:/ { dll = $3; in_imports = 1; next }
    in_imports && /^[ \t]*$/ { in_imports = 0; next }
    in_imports && /Hint\/Ord/ { next }
    in_imports && NF >= 3 {
      if ($3 == "<none>") print "import", dll, "ord", $2 + 0
      else print "import", dll, "name", $3
      next
    }
    /^Export Address Table -- Ordinal Base/ { base = $NF + 0; section = "eat"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { section = "names"; next }
    /^[ \t]*$/ { section = ""; next }
    section == "eat" && /\+base\[/ {
      line = $0; sub(/.*\+base\[ */, "", line); sub(/\].*/, "", line); print "eat", line + 0
      next
    }
    section == "names" && /^[ \t]*\[/ {
      line = $0
      if (line ~ /\+base\[/) { # [ i] +base[ n] hint name
        ord = line; sub(/.*\+base\[ */, "", ord); sub(/\].*/, "", ord)
        print "export", ord + 0, $NF
      } else {                 # [ i] name, i = ordinal - base
        idx = line; sub(/^[ \t]*\[ */, "", idx); sub(/\].*/, "", idx)
        print "export", idx + base, $NF
      }
    }
  '
}
table=$(printf '%s\n' "$dump" | tables)

# Exports.
want=$(for pair in $expected_exports; do echo "${pair#*:} ${pair%%:*}"; done | sort -n)
got=$(printf '%s\n' "$table" | awk '$1 == "export" { print $2, $3 }' | sort -n)
expect "exports: exactly the five names with ordinals 1-5" "$(echo $got)" "$(echo $want)"
got=$(printf '%s\n' "$table" | awk '$1 == "eat" { print $2 }' | sort -n | tr '\n' ' ')
expect "exports: no entry without a name (address table holds 1-5)" "$got" "1 2 3 4 5 "

# Imports from the platform DLLs.
for platform in cscape.dll Dirvault.dll Keyshelf.dll Hostkit.dll; do
  named=$(printf '%s\n' "$table" | awk -v d="$platform" '$1 == "import" && $2 == d && $3 == "name" { print $4 }' | tr '\n' ' ')
  expect "imports: $platform only by ordinal" "$named" "" "imported by name: $named"
  got=$(printf '%s\n' "$table" | awk -v d="$platform" '$1 == "import" && $2 == d && $3 == "ord" { print $4 }' | sort -n | tr '\n' ' ')
  want="${expected_imports[$platform]} "
  missing=$(comm -13 <(words <<<"$got") <(words <<<"$want") | sort -n | tr '\n' ' ')
  unexpected=$(comm -23 <(words <<<"$got") <(words <<<"$want") | sort -n | tr '\n' ' ')
  expect "imports: $platform exactly the ordinals the library uses" "$got" "$want" \
    "missing [$missing], unexpected [$unexpected]"
done

# Every other imported DLL: the C runtime or Windows itself.
others=$(printf '%s\n' "$table" | awk '$1 == "import" { print $2 }' | sort -u |
  grep -v -x -e cscape.dll -e Dirvault.dll -e Keyshelf.dll -e Hostkit.dll |
  grep -v -i -x -E 'msvcrt\.dll|api-ms-win-crt-[a-z0-9-]+\.dll|api-ms-win-core-[a-z0-9-]+\.dll|kernel32\.dll|ntdll\.dll|advapi32\.dll|user32\.dll' |
  tr '\n' ' ' || true)
expect "imports: besides the platform only the C runtime and Windows" "$others" "" \
  "also imports from: $others"

# No module needs a MinGW runtime DLL.
for module in "$bin"/*.dll "$bin"/*.exe; do
  [ -e "$module" ] || continue
  runtime=$("$objdump" -p "$module" | awk '/^[ \t]*DLL Name:/ { print $3 }' |
    grep -i -E '^(libstdc\+\+|libgcc_s|libwinpthread)' | tr '\n' ' ' || true)
  expect "runtime: $(basename "$module") needs no MinGW runtime DLL" "$runtime" "" \
    "imports $runtime"
done

# The version resource: its entry in the resource directory, and its strings (UTF-16LE, each name
# followed by its value).
version=$(sed -nE 's/^project\(lookups VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
types=$(printf '%s\n' "$dump" | awk '/The \.rsrc Resource Directory/ { on = 1 } on && /Type Table/ { t = 1; next }
  t && /Entry: ID:/ { sub(/,$/, "", $4); print $4; t = 0 }')
expect "version: a version resource (type 0x10) in the resource directory" "$types" "0x000010"
value_of() { strings -el "$dll" | awk -v key="$1" 'found { print; exit } $0 == key { found = 1 }'; }
for key in FileVersion ProductVersion; do
  expect "version: $key is $version (CMakeLists.txt)" "$(value_of "$key")" "$version"
done
expect "version: ProductName" "$(value_of ProductName)" "Directory lookups"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
