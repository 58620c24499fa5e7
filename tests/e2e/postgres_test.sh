#!/usr/bin/env bash
# End-to-end tests of the demo host on a PostgreSQL store (demo_host --store CONNECTION), in a
# schema of its own on the test server that LOOKUPS_TEST_PG names (scripts/test starts one).
#
# Usage: postgres_test.sh CASE DEMO_HOST
#
# Cases:
#   first_run_together  eight demo_host processes started together on an empty database each
#                       create a location: the directory is generated once, every location is
#                       stored, and the location lookup shows the same pages as on a SQLite store
#                       generated alike
#   secret_not_shown    a connection string's password appears in no message, also when the
#                       server cannot be reached
#
# Exit status 77 (skipped) with a message when there is no test server or no psql.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
demo=$2

if [ -z "${LOOKUPS_TEST_PG:-}" ]; then
    skip "no PostgreSQL test server (LOOKUPS_TEST_PG is not set; scripts/test starts one," \
        "it needs: apt-get install postgresql)"
fi
command -v psql >/dev/null || skip "psql is missing (apt-get install postgresql-client)"

schema=e2e_${case_name}_$$
at_exit 'psql "$LOOKUPS_TEST_PG" -q -c "DROP SCHEMA IF EXISTS $schema CASCADE" >/dev/null 2>&1'
psql "$LOOKUPS_TEST_PG" -q -c "CREATE SCHEMA $schema" >/dev/null
store="$LOOKUPS_TEST_PG options='-csearch_path=$schema'"
out=
on_failure() { printf '%s\n' "$out"; }

# run STORE EXPORT KEYS [options...]: runs one export on the store; its output is left in $out.
run() {
    local store=$1 export=$2
    printf '%s\n' "$3" >"$work/keys"
    shift 3
    out=$("$demo" --store "$store" --generate 150 --headless "$export" --keys "$work/keys" "$@") ||
        fail "demo_host $export exited with status $?"
}

screen() { sed -n '/^--- screen ---$/,/^--- result ---$/p' <<<"$out"; }

case $case_name in
first_run_together)
    racers=8
    for i in $(seq $racers); do
        printf 'text:"LRACE%s" Tab text:"Racer %s" F10\n' "$i" "$i" >"$work/keys$i"
        "$demo" --store "$store" --generate 150 --headless CreateNewLocation \
            --keys "$work/keys$i" >"$work/out$i" 2>&1 &
    done
    wait
    for i in $(seq $racers); do
        out=$(cat "$work/out$i")
        expect "CreateNewLocation returned 1"
    done
    count=$(psql "$store" -At -c "SELECT count(*) FROM location")
    [ "$count" -eq $((150 + racers)) ] || fail "$count locations, not $((150 + racers))"
    # The same pages as a SQLite store generated alike (the racers' LRACE codes sort after the
    # generated ones in the code order; the lookups open on the first page, start mode 1).
    for keys in 'PgDn Enter' 'PgDn PgDn PgUp Down Enter' 'Down*5 PgDn Up Enter'; do
        run "$store" lookup_locations "$keys" --start-mode 1
        on_server=$(screen)
        run "$work/demo.db" lookup_locations "$keys" --start-mode 1
        [ "$on_server" = "$(screen)" ] || fail "the pages differ for: $keys"$'\n'"$on_server"
    done
    ;;

secret_not_shown)
    status=0
    out=$("$demo" --store "host=$work/no-server port=1 dbname=x password=Sekr1tW0rd connect_timeout=2" \
        --headless lookup_areas --keys /dev/null 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "a store that cannot be reached opened"
    refuse "Sekr1tW0rd"
    expect "password=***"
    expect "$work/no-server"
    run "$store password=Sekr1tW0rd" lookup_areas 'Enter'
    expect "lookup_areas (start mode 0) returned 1"
    refuse "Sekr1tW0rd"
    ;;

*) unknown_case ;;
esac
