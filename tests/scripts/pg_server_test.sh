#!/usr/bin/env bash
# Tests of scripts/pg-server, the tests' throwaway PostgreSQL server, started the ways a checkout
# starts it.
#
# Usage: pg_server_test.sh CASE PG_SERVER
#   Exits 77 (skipped) when the server binaries are missing (scripts/deps pg installs them), and
#   in closed_cwd when not run as root (the server then runs as the caller, who can enter the
#   caller's directory).
#
# Cases:
#   closed_cwd    started, paused, resumed and stopped from a directory that the server's own
#                 user may not enter (a checkout in a 0700 home, run as root): each command says
#                 nothing on standard error, start prints only the connection string, and the
#                 server answers on it after the pause
#   relative_dir  DIR given relative to the caller's directory: the connection string names the
#                 absolute folder, and the server answers on it
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
case_name=$1
pg_server=$(realpath "$2")

chmod 0711 "$work" # the server's own user passes through it to its folder
server=$work/server
at_exit '"$pg_server" stop "$server" >/dev/null 2>&1'
on_failure() { if [ -f "$server/server.log" ]; then sed 's/^/  | /' "$server/server.log"; fi; }

psql=$(command -v psql || ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$psql" ] || { ! command -v initdb >/dev/null && ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; }; then
    skip "the PostgreSQL server binaries are missing (apt-get install postgresql;" \
        "scripts/deps pg does it as root)"
fi

# run WHAT...: runs the script with standard error kept apart; fails on any status but 0 or on
# anything written to standard error.
run() {
    local status=0
    out=$("$pg_server" "$@" 2>"$work/stderr") || status=$?
    [ "$status" -eq 0 ] || fail "pg-server $* exited with status $status: $(cat "$work/stderr")"
    [ ! -s "$work/stderr" ] || fail "pg-server $* wrote to standard error: $(cat "$work/stderr")"
}

answers() { # connection string
    [ "$("$psql" "$1" -XAtc 'SELECT 6 * 7' 2>&1)" = 42 ] || fail "the server does not answer on '$1'"
}

case $case_name in
closed_cwd)
    [ "$(id -u)" -eq 0 ] || skip "only as root does the server run as another user (postgres)"
    mkdir -p "$work/home/checkout"
    chmod 0700 "$work/home"
    cd "$work/home/checkout"
    run start "$server"
    [ "$out" = "host=$server port=5432 user=postgres dbname=postgres" ] ||
        fail "start printed more or other than the connection string: '$out'"
    conn=$out
    answers "$conn"
    run pause "$server"
    run resume "$server"
    answers "$conn"
    run stop "$server"
    [ ! -e "$server" ] || fail "stop left $server"
    ;;
relative_dir)
    cd "$work"
    run start server
    [ "$out" = "host=$server port=5432 user=postgres dbname=postgres" ] ||
        fail "the connection string does not name the absolute folder: '$out'"
    answers "$out"
    run stop server
    [ ! -e "$server" ] || fail "stop left $server"
    ;;
*) unknown_case ;;
esac
echo "ok ($case_name)"
