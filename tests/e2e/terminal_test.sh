#!/usr/bin/env bash
# End-to-end tests of the demo host in a real terminal: demo_host runs in a detached tmux session
# of 80x25 on a store of its own, is driven with send-keys and read with capture-pane. Every wait
# polls the pane until a text shows, for at most $E2E_WAIT seconds (default 10); the tmux server
# (its own socket, in the test's temporary directory) is killed on exit, whatever happens.
#
# Usage: terminal_test.sh CASE DEMO_HOST
#   Exits 77 (skipped) when tmux is not installed; scripts/deps installs it.
#
# Cases:
#   location_lookup  open the location lookup, page down, choose: the results screen shows the
#                    chosen record and the entry now remembered for the workstation
#   doctor_created   create a doctor in the form, then the doctor lookup with start mode 0 opens
#                    with it on list row 10, under the cursor
#   form_cancelled   type into the new-location form and leave it with Escape: nothing is
#                    returned or remembered, and the code can still be stored afterwards
set -euo pipefail

case_name=$1
demo=$2
wait_limit=${E2E_WAIT:-10}

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP ($case_name): tmux is not installed (scripts/deps installs it)"
    exit 77
fi

work=$(mktemp -d)
export TMUX_TMPDIR=$work # the -L socket lives here, so nothing outlives the test
unset TMUX
socket=e2e
store=$work/demo.db
cleanup() {
    tmux -L "$socket" kill-server >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- the terminal showed:" >&2
    tmux -L "$socket" capture-pane -p -t demo >&2 2>/dev/null || true
    exit 1
}

screen() { tmux -L "$socket" capture-pane -p -t demo; }
keys() { tmux -L "$socket" send-keys -t demo "$@"; }
type_text() { tmux -L "$socket" send-keys -t demo -l "$1"; }

# wait_for TEXT: polls the pane until it shows TEXT.
wait_for() {
    local deadline=$((SECONDS + wait_limit))
    while ! screen | grep -qF -- "$1"; do
        [ $SECONDS -lt $deadline ] || fail "waited ${wait_limit}s for: $1"
        sleep 0.1
    done
}

# row N: display row N (from 0) of the pane.
row() { screen | sed -n "$(($1 + 1))p"; }
# code_on_row N: the first [...] on display row N.
code_on_row() { row "$1" | grep -o '\[[^]]*\]' | head -1 || true; }

# start [demo_host options...]: the demo in a new 80x25 session; when it ends the pane stays,
# with a line that gives its exit status.
start() {
    tmux -L "$socket" -f /dev/null new-session -d -s demo -x 80 -y 25 \
        bash -c '"$@"; echo "demo_host exited with status $?"; sleep 600' demo_session \
        "$demo" --store "$store" --generate 150 "$@"
    wait_for "< Demo host >"
}

# quit: Escape from the menu ends the demo, which gives the terminal back and exits with 0.
quit() {
    keys Escape
    wait_for "demo_host exited with status"
    screen | grep -qF "demo_host exited with status 0" || fail "the demo did not exit cleanly"
}

first_list_row=3 # the lookups' popups put their first row on display row 3

case $case_name in
location_lookup)
    start
    keys 1
    wait_for "< Select Location >"
    first=$(code_on_row $first_list_row)
    [ -n "$first" ] || fail "no location on the list's first row"
    keys NPage
    deadline=$((SECONDS + wait_limit))
    while [ "$(code_on_row $first_list_row)" = "$first" ]; do
        [ $SECONDS -lt $deadline ] || fail "PgDn did not move the list"
        sleep 0.1
    done
    top=$(code_on_row $first_list_row)
    keys Enter
    wait_for "lookup_locations (start mode 0) returned 1"
    wait_for "Code          code        $top"
    wait_for "CurrentLocation:1         $top"
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

doctor_created)
    start
    keys 5
    wait_for "Surname"
    type_text "DTERM1"
    keys Tab
    type_text "Middleton"
    keys Tab
    type_text "Anna"
    wait_for "Anna"
    keys F10
    wait_for "CreateNewDoctor returned 1"
    keys NPage
    wait_for "CurrentDoctor:1           [DTERM1  ]"
    keys Enter
    wait_for "1 Location lookup"
    keys 2
    wait_for "< Select Doctor >"
    wait_for "[DTERM1  ]"
    row=$((first_list_row + 10))
    row $row | grep -qF "[DTERM1  ] Middleton, Anna" ||
        fail "the new doctor is not on list row 10"
    keys Enter
    wait_for "lookup_doctors (start mode 0) returned 1"
    wait_for "Code          code        [DTERM1  ]"
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

form_cancelled)
    start
    keys 4
    wait_for "Save (F10)"
    type_text "LCANCEL"
    keys Tab
    type_text "Never kept"
    wait_for "Never kept"
    keys Escape
    wait_for "CreateNewLocation returned 0"
    wait_for "Nothing created: no record returned."
    wait_for "CurrentLocation:1         (none)"
    keys Enter
    wait_for "1 Location lookup"
    quit
    # Nothing was stored: the same code is still free.
    printf 'text:"LCANCEL" Tab text:"Kept now" F10\n' >"$work/keys"
    "$demo" --store "$store" --headless CreateNewLocation --keys "$work/keys" >"$work/out" ||
        fail "the headless check exited with status $?"
    grep -qF "CreateNewLocation returned 1" "$work/out" || fail "LCANCEL had been stored"
    ;;

*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok ($case_name)"
