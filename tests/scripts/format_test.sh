#!/usr/bin/env bash
# Tests of scripts/format, the project's one code style, on a repository of the test's own that
# holds the real script and .clang-format and a few files:
#   - --check passes on files laid out as the style says, and changes nothing;
#   - --check fails (status 1) on a file that differs, names it (and not the others), gives the
#     command that formats it, and changes nothing;
#   - formatting the named file makes --check pass; only tracked C and C++ files are read;
#   - an unknown option, a missing file and a missing clang-format are refused with status 2.
#
# Usage: format_test.sh SCRIPTS_FORMAT
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
script=$(realpath "$1")
source_root=$(dirname "$(dirname "$script")")

command -v clang-format-14 >/dev/null 2>&1 ||
    skip "clang-format-14 is not installed (scripts/deps format installs it)"

repo=$work/repo
mkdir -p "$repo/scripts" "$repo/src"
cp "$script" "$repo/scripts/format"
cp "$source_root/.clang-format" "$repo/.clang-format"
printf 'int twice(int n) { return 2 * n; }\n\nint main(int argc, char **argv)\n{\n    if (argc > 1)\n        return twice(argv[1][0]);\n    return 0;\n}\n' >"$repo/src/good.cpp"
printf 'int main() {\n  return   0;\n}\n' >"$repo/src/bad.cpp"
printf 'int  untracked( ) {return 0;}\n' >"$repo/src/untracked.cpp"
printf 'not   C++ {\n' >"$repo/src/notes.txt"
git -C "$repo" init -q
git -C "$repo" add scripts .clang-format src/good.cpp src/bad.cpp src/notes.txt

on_failure() { if [ -f "$work/out" ]; then echo "--- its output:"; cat "$work/out"; fi; }

# run STATUS ARGS...: runs the script in the repository; $out holds what it printed.
run() {
    local want=$1 status=0
    shift
    (cd "$repo" && scripts/format "$@") >"$work/out" 2>&1 || status=$?
    out=$(cat "$work/out")
    [ "$status" -eq "$want" ] || fail "scripts/format $*: status $status, expected $want"
}

before=$(cat "$repo/src/bad.cpp")
run 1 --check
expect "  src/bad.cpp"
refuse "good.cpp"
refuse "untracked.cpp"
expect "Format them with: scripts/format src/bad.cpp"
[ "$(tail -n 1 "$work/out")" = "2 files checked, 1 differ" ] || fail "the last line is not the counts"
[ "$(cat "$repo/src/bad.cpp")" = "$before" ] || fail "--check changed the file"

run 0 src/bad.cpp
[ "$(cat "$repo/src/bad.cpp")" = 'int main() { return 0; }' ] ||
    fail "the file was not laid out as the style says: $(cat "$repo/src/bad.cpp")"
run 0 --check
[ "$out" = "2 files checked, 0 differ" ] || fail "--check after formatting: $out"
[ "$(cat "$repo/src/untracked.cpp")" = 'int  untracked( ) {return 0;}' ] || fail "an untracked file was changed"

run 2 --fix
expect "unknown option '--fix'"
run 2 --check src/missing.cpp
expect "no such file: src/missing.cpp"
CLANG_FORMAT=clang-format-missing run 2 --check
expect "clang-format-missing is missing"
echo "ok"
