#!/usr/bin/env bash
# The names ctest gives the tests of this build: each is one word (a parameterised test is
# named Prefix/Suite.Test/param, without GoogleTest's "# GetParam() = ..." comment, which made
# every result line several hundred columns wide), and none is longer than the bound below.
# ctest pads every result line of a run to its longest name (a line is that name's length plus
# about 44 columns), so one long name widens every line.
#
# Usage: test_names_test.sh CTEST BUILD_DIR
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
ctest=$1
build=$2
longest_allowed=96

names=$("$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || fail "ctest -N listed no tests in $build"
bad=$(grep -E '[[:space:]#]|GetParam' <<<"$names" || true)
if [ -n "$bad" ]; then
    fail_later "test names with a blank or a parameter comment:"
    sed 's/^/  /' <<<"$bad" >&2
fi
long=$(awk -v max="$longest_allowed" 'length($0) > max { print length($0) ": " $0 }' <<<"$names")
if [ -n "$long" ]; then
    fail_later "test names longer than $longest_allowed characters:"
    sed 's/^/  /' <<<"$long" >&2
fi
finish "ok: $(wc -l <<<"$names") names, the longest $(awk '{ print length($0) }' <<<"$names" | sort -n | tail -1) characters"
