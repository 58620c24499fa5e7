#!/usr/bin/env bash
# The result lines that scripts/test shows of a ctest run: each fits 100 columns whatever the
# length of the run's longest test name (ctest pads every line to it), keeps the test's number,
# its outcome and its time, and the name whole when it fits, else its start and end with "..."
# between; ctest's "Start" lines are not shown; a failed test's own output passes unchanged.
#
# Usage: result_lines_test.sh SCRIPTS_TEST
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
script=$1

# the function alone, from the script
eval "$(sed -n '/^compact_results() {/,/^}/p' "$script")"
declare -F compact_results >/dev/null || fail "scripts/test has no compact_results"

long=Backends/WalkBesideAWriter.AnchorKeepsItsPlaceAndNoEntryComesTwiceEvenWhenTheWriterRenamesItAgain/postgresql
dots=$(printf '%*s' 150 '' | tr ' ' .)
input="Test project /x/build/plain
        Start 12: $long
  1/640 Test  #12: $long $dots   Passed    0.12 sec
 37/640 Test   #5: Short.Name ${dots}${dots}***Failed    1.50 sec
some output of the failed test, which may be as long as it likes and is not cut at all, not even past a hundred columns
640/640 Test #640: Another.Name $dots***Skipped   0.00 sec"
out=$(printf '%s\n' "$input" | compact_results)

expected="Test project /x/build/plain
    1/640 Passed        0.12 s  Backends/WalkBesideAWriter.Anchor...eWriterRenamesItAgain/postgresql
   37/640 ***Failed     1.50 s  Short.Name
some output of the failed test, which may be as long as it likes and is not cut at all, not even past a hundred columns
  640/640 ***Skipped    0.00 s  Another.Name"
[ "$out" = "$expected" ] || fail "shown:
$out
expected:
$expected"
while IFS= read -r line; do
    case $line in some\ output*) continue ;; esac
    [ "${#line}" -le 100 ] || fail "a line of ${#line} columns: $line"
done <<<"$out"
echo "result lines: passed"
