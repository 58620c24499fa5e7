#!/usr/bin/env bash
# Tests of bench/report, which makes the benchmark's table and plot from Google Benchmark's JSON:
# on a JSON of its own with three repetitions of each figure (times in µs and ns), the table
# shows the medians with the fastest and slowest repetition; the plot marks each measured size with a point at the median and a bar from
# the fastest to the slowest repetition, names only the measured sizes on its x axis and has its
# legend outside the data; from a JSON with only the aggregates it draws the medians alone and
# says so.
#
# Usage: report_test.sh BENCH_REPORT
#   Exits 77 (skipped) when jq or gnuplot is missing (scripts/deps bench installs them).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
report=$(realpath "$1")
for tool in jq gnuplot; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps bench installs jq and gnuplot)"
done

# bench NAME UNIT R1 R2 R3 MEDIAN: the three repetitions of a benchmark and its aggregates.
bench() {
    local name=$1 unit=$2 i=0
    for v in "$3" "$4" "$5"; do
        printf '{"name":"%s","run_name":"%s","run_type":"iteration","repetitions":3,"repetition_index":%d,"iterations":100,"real_time":%s,"cpu_time":%s,"time_unit":"%s"},\n' \
            "$name" "$name" "$i" "$v" "$v" "$unit"
        i=$((i + 1))
    done
    for aggregate in mean median stddev; do
        value=$6
        [ "$aggregate" = stddev ] && value=1
        printf '{"name":"%s_%s","run_name":"%s","run_type":"aggregate","aggregate_name":"%s","repetitions":3,"iterations":3,"real_time":%s,"cpu_time":%s,"time_unit":"%s"},\n' \
            "$name" "$aggregate" "$name" "$aggregate" "$value" "$value" "$unit"
    done
}
{
    echo '{"context":{"date":"2026-12-26","num_cpus":15,"mhz_per_cpu":2600,"sqlite_version":"3.40.1","postgresql_version":"15"},"benchmarks":['
    bench page/sqlite/1k/code/middle/keyset us 4 9 5 5
    bench page/sqlite/1M/code/middle/keyset ns 4000 6000 5000 5000
    bench page/sqlite/1k/code/start/keyset us 3 3 3 3
    bench page/postgresql/1k/name/middle/offset ms 1 3 2 2
    bench page/postgresql/1M/name/middle/offset ms 900 1200 1000 1000
    bench pgdn50/sqlite/1M/code us 500 700 600 600 | sed '$ s/,$//'
    echo ']}'
} >"$work/full.json"
jq -e . "$work/full.json" >/dev/null || fail "the test's own JSON is not JSON"

"$report" "$work/full.json" "$work/full.md" "$work/full.svg" "$work/full.gp" >"$work/out" 2>&1 ||
    fail "bench/report failed: $(cat "$work/out")"
grep -qxF "| code | middle | keyset, SQLite | 5.00 (4.00-9.00) | 5.00 (4.00-6.00) |" "$work/full.md" ||
    fail_later "the medians with the fastest and slowest repetition are not in the table"
grep -qxF "| name | middle | OFFSET, PostgreSQL | 2000 (1000-3000) | 1000000 (900000-1200000) |" "$work/full.md" ||
    fail_later "ms are not shown as µs"
grep -qxF "| code | SQLite | - | 600 (500-700) | 12.0 |" "$work/full.md" || fail_later "the PgDn walk's row: $(grep "SQLite | -" "$work/full.md")"
# The data of each series: size, median, fastest, slowest.
block() { sed -n "/^\\\$$1 << EOD$/,/^EOD$/p" "$work/$2.gp" | sed '1d;$d'; }
[ "$(block sqlite_keyset_code full)" = "1000 5 4 9
1000000 5 4 6" ] || fail_later "the keyset series is not median, fastest, slowest: $(block sqlite_keyset_code full)"
[ "$(block postgresql_offset_name full)" = "1000 2000 1000 3000
1000000 1000000 900000 1200000" ] || fail_later "the OFFSET series: $(block postgresql_offset_name full)"
grep -qF "with yerrorbars" "$work/full.gp" || fail_later "no bars"
grep -qE "using \(\\\$1\*[0-9.]+\):2:3:4 with yerrorbars pt [0-9]+" "$work/full.gp" || fail_later "the bars are not drawn from the fastest to the slowest, with a point"
grep -qxF "set xtics ('1k' 1000, '1M' 1000000)" "$work/full.gp" || fail_later "the x axis names other than the measured sizes: $(grep xtics "$work/full.gp")"
grep -qE "^set key outside" "$work/full.gp" || fail_later "the legend is not outside the data"
grep -qF "median of 3 runs, bar from fastest to slowest" "$work/full.gp" || fail_later "the axis does not say what the bars are"
[ -s "$work/full.svg" ] && grep -qF "keyset, SQLite, code order" "$work/full.svg" || fail_later "no plot with its legend"

# Only the aggregates (scripts/bench before it kept the repetitions): medians alone, said so.
jq '.benchmarks |= map(select(.run_type == "aggregate"))' "$work/full.json" >"$work/aggregates.json"
"$report" "$work/aggregates.json" "$work/aggregates.md" "$work/aggregates.svg" "$work/aggregates.gp" >"$work/out" 2>&1 ||
    fail_later "bench/report failed on aggregates only: $(cat "$work/out")"
[ "$(block sqlite_keyset_code aggregates)" = "1000 5 5 5
1000000 5 5 5" ] || fail_later "without repetitions, not the median alone: $(block sqlite_keyset_code aggregates)"
grep -qF "this run kept no repetitions" "$work/aggregates.gp" || fail_later "without repetitions, not said so"
grep -qxF "| code | middle | keyset, SQLite | 5.00 | 5.00 |" "$work/aggregates.md" ||
    fail_later "without repetitions, the table does not show the medians alone"

finish "ok"
