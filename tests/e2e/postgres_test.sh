#!/usr/bin/env bash
# End-to-end tests of the demo host on a PostgreSQL store (demo_host --store CONNECTION), in a
# schema of its own on the test server that LOOKUPS_TEST_PG names (scripts/test starts one).
#
# Usage: postgres_test.sh CASE DEMO_HOST DIRTOOL
#
# Cases:
#   first_run_together  eight demo_host processes started together on an empty database each
#                       create a location: the directory is generated once, every location is
#                       stored, and the location lookup shows the same pages as on a SQLite store
#                       generated alike
#   secret_not_shown    a connection string's password appears in no message, also when the
#                       server cannot be reached
#   roles               the roles of docs/store.md: a clerk's first run on a schema without the
#                       store's tables is refused with what the owner must do, and makes
#                       nothing; after the owner's dirtool init a read-only workstation starts
#                       on the empty store, the clerk's first run fills it and saves a location,
#                       and the reader's lookup chooses (remembering nothing) while its save is a
#                       refused write, told as on a store file that may only be read
#
# Exit status 77 (skipped) with a message when there is no test server or no psql.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
demo=$2
dirtool=$3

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

roles)
    # the roles (scripts/pg-server makes them; made here on any other server) and, on the
    # schema, the owner's ownership and the grants of docs/store.md
    for role in lookups_owner lookups_clerk lookups_reader; do
        psql "$LOOKUPS_TEST_PG" -q -c "DO \$\$ BEGIN CREATE ROLE $role LOGIN; EXCEPTION WHEN
            duplicate_object OR unique_violation THEN NULL; END \$\$" >/dev/null
    done
    psql "$LOOKUPS_TEST_PG" -q -c "ALTER SCHEMA $schema OWNER TO lookups_owner;
        GRANT USAGE ON SCHEMA $schema TO lookups_clerk, lookups_reader;
        ALTER DEFAULT PRIVILEGES FOR ROLE lookups_owner IN SCHEMA $schema
            GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO lookups_clerk;
        ALTER DEFAULT PRIVILEGES FOR ROLE lookups_owner IN SCHEMA $schema
            GRANT SELECT ON TABLES TO lookups_reader" >/dev/null
    owner="$store user=lookups_owner"
    clerk="$store user=lookups_clerk password=Thr0waway-Secret"
    reader="$store user=lookups_reader"
    tables() { psql "$store" -At -c "SELECT count(to_regclass(t)) FROM unnest(ARRAY['area',
        'doctor', 'location', 'setting', 'store_schema']) AS t"; }

    status=0
    out=$("$demo" --store "$clerk" --generate 150 --headless lookup_areas --keys /dev/null 2>&1) ||
        status=$?
    [ "$status" -ne 0 ] || fail "the clerk's first run opened a database without the tables"
    expect "the database holds no store yet, and the role lookups_clerk may not make its tables"
    expect "must open it first: dirtool STORE init"
    refuse "Thr0waway-Secret"
    [ "$(tables)" = 0 ] || fail "the clerk's refused run made tables"

    out=$("$dirtool" "$owner" init 2>&1) || fail "the owner's init failed"
    expect "dirtool: made the store at "
    psql "$owner" -q -c "REVOKE INSERT, UPDATE, DELETE ON store_schema FROM lookups_clerk"

    run "$reader" lookup_areas 'Enter' --station 2
    expect "lookup_areas (start mode 0) returned 0"
    [ "$(psql "$store" -At -c "SELECT count(*) FROM area")" = 0 ] || fail "the reader filled it"

    run "$clerk" CreateNewLocation 'text:"LROLE1" Tab text:"Clerk Clinic" F10'
    expect "CreateNewLocation returned 1"
    expect "CurrentLocation:1         [LROLE1  ]"
    refuse "Thr0waway-Secret"

    run "$reader" lookup_locations 'Enter' --station 2
    expect "lookup_locations (start mode 0) returned 1"
    expect "CurrentLocation:2         (none)"
    run "$reader" CreateNewLocation 'text:"LROLE2" Tab text:"Reader Clinic" F10' --station 2
    expect "CreateNewLocation returned 0"
    expect "Cannot store the record"
    expect "Failure reports posted: 1"
    count=$(psql "$store" -At -c "SELECT count(*) FROM location")
    [ "$count" -eq 151 ] || fail "$count locations, not 151: the reader's save stored"
    ;;

*) unknown_case ;;
esac
