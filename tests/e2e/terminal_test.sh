#!/usr/bin/env bash
# End-to-end tests of the demo host in a real terminal: demo_host runs in a detached tmux session
# (80x25 unless a case says otherwise) on a store of its own, in the locale C.UTF-8 (which every
# Debian has) unless a case says otherwise, is driven with send-keys and read with capture-pane.
# Every wait polls the pane until a text shows, for at most $E2E_WAIT seconds (default 20); each
# session gets a tmux server of its own (its socket in the test's temporary directory), and every
# server is killed on exit, whatever happens (tests/common/prelude.sh). The error tone is counted
# by a tmux hook.
#
# Usage: terminal_test.sh CASE DEMO_HOST DIRTOOL
#   Exits 77 (skipped) when tmux is not installed; scripts/deps installs it.
#
# Cases:
#   location_lookup  open the location lookup, page down, choose: the results screen shows the
#                    chosen record and the entry now remembered for the workstation
#   doctor_created   create a doctor in the form, then the doctor lookup with start mode 0 opens
#                    with it on list row 10, under the cursor; the results' help line names the
#                    page keys that work on each page
#   form_cancelled   type into the new-location form and leave it with Escape: nothing is
#                    returned or remembered, and the code can still be stored afterwards
#   rows_24          an 80x24 terminal shows the menu, a lookup and the results whole
#   too_small        while the terminal is too small, keys do not reach the hidden lookup, and
#                    Escape leaves the screen as the message says
#   suspended        after Ctrl-Z and fg the screen is back and an arrow key moves in the menu
#   monochrome       without colours (TERM=vt100, or NO_COLOR) only the current row of a lookup
#                    is shown reversed
#   terminal_types   a terminal that cannot move the cursor, an unknown type and no TERM are
#                    refused, each with one message that names the cause
#   wide             in a larger terminal the status line and the results use its width and
#                    height: a long store path is readable (shortened with ~ and ... where even
#                    the width is not enough), a new doctor's result fits one page
#   german           with --language 2 the menu, status line and results are German, with their
#                    umlauts
#   codepage_typed   "Müller-Lüdenscheidt", "Jürgen" and "Straße" typed into the new-doctor and
#                    new-location forms are stored in code page 850 (0x81 for ü, 0xE1 for ß)
#                    and shown by the results and the doctor lookup; '€', which 850 lacks, gives
#                    the error tone and leaves the field as it was
#   codepage_1252    with --codepage 1252 the same keys store the bytes of 1252, and '€' is typed
#   locale_c         under LANG=C, which cannot show the code page, the status line says so once,
#                    umlauts are drawn as '?', a typed umlaut gives the tone and is not stored,
#                    and the demo ends normally
#   results_shrunk   results made at 200x50 and the terminal shrunk to 80x24: the results' box,
#                    its help line and the status line are laid out again for 80x24, and the
#                    menu's status line follows the next resize too
#   results_enlarged results made while the terminal was too small (Escape left the lookup) and
#                    the terminal enlarged to 120x40: the results fill it
#   list_order       the list-order item switches the doctor lookup between name and code order
#   doctor_one_page  a new doctor's result fits one page at 80x31 and at 94x29 (where the
#                    address fields fit beside their names), and takes two at 80x30 and 93x29
#   borders          in a UTF-8 locale the menu's, a lookup's, a form's and the results' borders
#                    are drawn with line characters, their titles and prompts in their places;
#                    under LANG=C in the terminal's alternate character set
#   mouse            with real mouse reports (xterm's SGR, TERM=xterm-256color): a click on a
#                    menu item calls it; in the location lookup a click on the fifth row and a
#                    click on it again choose it; a click on Back goes back; in the new-location
#                    form clicks move between the fields that are then typed into, and a click
#                    on Save stores the record; the wheel moves in the menu; Shift with a click
#                    does nothing; with --no-mouse the terminal is asked for no reports and the
#                    keys work as ever
#   store_unavailable  on a PostgreSQL server of the test's own (scripts/pg-server), stopped
#                    after the demo started: a lookup ends with nothing chosen and the results
#                    say that the store is unavailable, the remembered entry shows as
#                    "(store unavailable)" and the status line says so; after the server is
#                    started again the next lookup shows the store as it is (skipped when the
#                    server binaries are missing)
set -euo pipefail
wait_limit=${E2E_WAIT:-20}
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
demo=$2
dirtool=$3

command -v tmux >/dev/null 2>&1 || skip "tmux is not installed (scripts/deps installs it)"

store=$work/demo.db
pg_server=$(dirname "$0")/../../scripts/pg-server
pg_dir= # the folder of a PostgreSQL server of the test's own, while one runs
at_exit 'if [ -n "$pg_dir" ]; then "$pg_server" stop "$pg_dir" >/dev/null 2>&1; fi'

on_failure() {
    echo "--- the terminal showed:"
    tmux_screen 2>/dev/null || true
}

# What the pane shows, with the borders' line-drawing characters read as the headless dump draws
# them ('+', '-', '|'): the texts that the cases expect are the dump's. The borders case checks
# the lines themselves.
screen() { tmux_screen | lines_as_ascii; }
# (read whole before it is searched, as tmux_shows is)
shows() {
    local pane
    pane=$(screen 2>/dev/null) || return 1
    [[ $pane == *"$1"* ]]
}
hides() { ! shows "$1"; }
keys() { tmux_keys "$@"; }
type_text() { tmux_type "$1"; }
resize() { tmux_resize "$1" "$2"; }

# wait_for TEXT: polls the pane until it shows TEXT.
wait_for() { wait_until shows "$1" || fail "waited ${wait_limit}s for: $1"; }
# wait_gone TEXT: polls the pane until it no longer shows TEXT.
wait_gone() { wait_until hides "$1" || fail "waited ${wait_limit}s for this to go: $1"; }

# row N: display row N (from 0) of the pane.
row() { screen | sed -n "$(($1 + 1))p"; }
# code_on_row N: the first [...] on display row N.
code_on_row() { row "$1" | grep -o '\[[^]]*\]' | head -1 || true; }

# The session's size, locale, environment and the text that says the demo is ready; cases change
# them before start.
width=80
height=25
locale=C.UTF-8
demo_env=()
ready="< Demo host >"

# open_session COMMAND...: a new tmux server and session of width x height running COMMAND.
open_session() { tmux_start "$width" "$height" "$@" || fail "tmux did not start"; }

# wait_tones N: polls until N tones have sounded in this test (tones counts them).
wait_tones() { tmux_wait_tones "$1" || fail "waited ${wait_limit}s for tone $1 (heard $(tones))"; }

# stored KIND: the store's KIND as CSV with the stored bytes as they are.
stored() { "$dirtool" "$store" export "$1" --encoding raw; }

# start [demo_host options...]: the demo in a new session; when it ends the pane stays, with a
# line that gives its exit status.
start() {
    open_session bash -c '"$@"; echo "demo_host exited with status $?"; sleep 600' demo_session \
        env -u LC_ALL -u LC_CTYPE "${demo_env[@]}" LANG="$locale" "$demo" --store "$store" --generate 150 "$@"
    wait_for "$ready"
}

# quit: Escape from the menu ends the demo, which gives the terminal back and exits with 0.
quit() {
    keys Escape
    wait_for "demo_host exited with status"
    shows "demo_host exited with status 0" || fail "the demo did not exit cleanly"
}

first_list_row=3 # the lookups' popups put their first row on display row 3

# long_store: a store whose path fits whole only in a wide status line, under HOME (so that the
# status line may write ~ for it).
long_store() {
    export HOME=$work
    store=$work/a-folder-with-a-rather-long-name/and-another-one-below-it/lookups-demo-stores/demo.db
}

case $case_name in
location_lookup)
    start
    keys 1
    wait_for "< Select Location >"
    first=$(code_on_row $first_list_row)
    [ -n "$first" ] || fail "no location on the list's first row"
    keys NPage
    list_moved() { [ "$(code_on_row $first_list_row)" != "$first" ]; }
    wait_until list_moved || fail "PgDn did not move the list"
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
    wait_for "+PgDn: next page  Enter or Esc: back-"
    keys NPage
    wait_for "CurrentDoctor:1           [DTERM1  ]"
    wait_for "+PgUp: previous page  Enter or Esc: back-"
    keys Enter
    wait_for "1 Location lookup"
    wait_for "+1-8/Enter: call  Esc: quit+"
    wait_for "| Up/Down/Tab: move"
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

rows_24)
    height=24
    start
    row 0 | grep -qF "Directory lookups demo" || fail "no status line on row 0"
    keys 1
    wait_for "< Select Location >"
    row 23 | grep -qF "+ESC to exit---" || fail "the lookup's last line is not on row 23"
    keys Enter
    wait_for "lookup_locations (start mode 0) returned 1"
    row 23 | grep -qF "+Enter or Esc: back to the menu---" || fail "the results do not end on row 23"
    if shows "row above"; then fail "a row is said to be hidden"; fi
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

too_small)
    start
    keys 1
    wait_for "< Select Location >"
    first=$(code_on_row $first_list_row)
    [ -n "$first" ] || fail "no location on the list's first row"
    resize 40 10
    wait_for "Terminal too small"
    row 0 | grep -qF "80x24 needed" || fail "the size needed is not on the first line"
    keys Down Down NPage Enter
    resize 80 25
    wait_for "< Select Location >"
    [ "$(code_on_row $first_list_row)" = "$first" ] || fail "PgDn reached the hidden lookup"
    keys Enter # the highlight is where it was: on the first row
    wait_for "lookup_locations (start mode 0) returned 1"
    wait_for "Code          code        $first"
    resize 40 10
    wait_for "Terminal too small"
    keys Escape # leaves the results, as the message says
    resize 80 25
    wait_for "1 Location lookup"
    wait_gone "returned 1"
    quit
    ;;

suspended)
    open_session env -u LC_ALL -u LC_CTYPE LANG="$locale" bash --norc --noprofile -i
    keys "$demo --store $store --generate 150" Enter
    wait_for "$ready"
    keys C-z
    wait_for "Stopped"
    keys "fg" Enter
    wait_for "$ready" # drawn again without a key
    keys Down Enter
    wait_for "< Select Doctor >"
    keys Down Down Enter # the arrows move in the lookup too
    wait_for "lookup_doctors (start mode 0) returned 1"
    keys Enter
    wait_for "1 Location lookup"
    keys Escape
    wait_gone "$ready"
    ;;

monochrome)
    # reversed_rows: how many rows of the lookup's list show reverse video.
    reversed_rows() {
        tm capture-pane -p -e -t "$tmux_session" | sed -n "$((first_list_row + 1)),$((first_list_row + 20))p" |
            grep -cE "$(printf '\033')\[([0-9]*;)*7(;[0-9]*)*m" || true
    }
    one_row_reversed() { [ "$(reversed_rows)" = 1 ]; }
    for environment in "TERM=vt100" "TERM=screen NO_COLOR=1"; do
        read -r -a demo_env <<<"$environment"
        start
        keys 1
        wait_for "< Select Location >"
        keys Down Down
        wait_until one_row_reversed || fail "$environment: $(reversed_rows) list rows reversed, not 1"
        keys Enter
        wait_for "returned 1"
        keys Enter
        wait_for "1 Location lookup"
        quit
    done
    ;;

terminal_types)
    # type_refused ENV TEXT: with the environment ENV the demo exits with status 1 and says TEXT.
    type_refused() {
        read -r -a demo_env <<<"$1"
        open_session bash -c '"$@"; echo "demo_host exited with status $?"; sleep 600' demo_session \
            env -u LC_ALL -u LC_CTYPE "${demo_env[@]}" LANG="$locale" "$demo" --store "$store" --generate 150
        wait_for "demo_host exited with status"
        shows "demo_host exited with status 1" || fail "$1: not refused"
        screen | tr -d '\n' | grep -F -- "$2" >/dev/null || fail "$1: no message: $2"
        [ "$(screen | grep -c "demo_host:")" = 1 ] || fail "$1: more than one message"
        [ ! -e "$store" ] || fail "$1: a store was made for a demo that cannot run"
    }
    type_refused "TERM=dumb" "the terminal type 'dumb' (TERM=dumb) cannot move the cursor"
    type_refused "TERM=no-such-terminal" "the terminal type 'no-such-terminal' is unknown"
    type_refused "-u TERM" "TERM is not set: the terminal type is unknown"
    ;;

wide)
    long_store
    width=200 height=40
    start
    row 0 | grep -qF -- "| $store" || fail "the store's path is not shown whole on a wide terminal"
    keys 5
    wait_for "Surname"
    type_text "DWIDE1"
    keys Tab
    type_text "Middleton"
    for _ in 1 2 3 4 5 6; do keys Tab; done
    type_text "1 Quay Street"
    wait_for "1 Quay Street"
    keys F10
    wait_for "CreateNewDoctor returned 1"
    wait_for "Address 1     detail_7    [1 Quay Street"
    wait_for "Telephone     detail_12   ["
    wait_for "CurrentDoctor:1           [DWIDE1  ]" # all of it on one page
    if shows "(page"; then fail "the result took more than one page"; fi
    row 39 | grep -qF "+Enter or Esc: back to the menu-" || fail "the results do not reach the last row"
    keys Enter
    wait_for "1 Location lookup"
    quit
    width=100 height=30
    start
    row 0 | grep -qE "\| ~/a-fold[^ ]*\.\.\.[^ ]*-stores/demo\.db *$" ||
        fail "the path is not shortened with ~ and ... in its middle: $(row 0)"
    quit
    ;;

german)
    ready="< Demo-Host >"
    start --language 2
    row 0 | grep -qF "Verzeichnissuche-Demo | Arbeitsplatz 1 | Sprache 2, Ersatz 1 | CP850 |" || fail "status line"
    wait_for "| Pfeile/Tab: wählen"
    wait_for "1 Standort suchen"
    wait_for "+1-8/Enter: Start Esc: Ende+"
    keys 6
    wait_for "| 6 Startmodus 1 Anfang    |"
    keys 4
    wait_for "Neuer Standort"
    type_text "LDE1"
    keys F10
    wait_for "CreateNewLocation ergab 1"
    wait_for "Kennung       code        [LDE1    ]"
    wait_for "Gemerkt für Arbeitsplatz 1:"
    wait_for "|  Zurück "
    wait_for "+Enter oder Esc: zurück zum Menü-"
    keys Enter
    wait_for "8 Beenden"
    quit
    ;;

results_shrunk)
    long_store
    width=200 height=50
    start
    row 0 | grep -qF -- "| $store" || fail "the store's path is not shown whole at 200 columns"
    keys 1
    wait_for "< Select Location >"
    keys Enter
    wait_for "lookup_locations (start mode 0) returned 1"
    [ "$(row 1 | wc -L)" = 200 ] || fail "the results are not 200 wide: $(row 1)"
    resize 80 24
    box_at_80() { [ "$(row 1 | wc -L)" = 80 ] && row 1 | grep -qE -- '-\+$'; }
    wait_until box_at_80 || fail "the results' box was not laid out again at 80 columns"
    row 23 | grep -qE "^\+Enter or Esc: back to the menu-+\+$" || fail "the help line is not on row 23, 80 wide"
    row 0 | grep -qE "\| ~/[^ ]*\.\.\.[^ ]*db *$" || fail "the status line was not shortened: $(row 0)"
    [ "$(row 0 | wc -L)" -le 80 ] || fail "the status line is wider than 80"
    wait_for "CurrentLocation:1"
    keys Enter
    wait_for "1 Location lookup"
    resize 200 50
    wait_for "| $store"
    resize 100 30
    path_shortened() { row 0 | grep -qE "\| ~/a-fold[^ ]*\.\.\.[^ ]*-stores/demo\.db *$"; }
    wait_until path_shortened || fail "the menu's status line was not made again at 100: $(row 0)"
    quit
    ;;

results_enlarged)
    start
    keys 1
    wait_for "< Select Location >"
    resize 40 10
    wait_for "Terminal too small"
    keys Escape # the lookup ends with nothing chosen; the results are made while too small
    resize 120 40
    wait_for "lookup_locations (start mode 0) returned 0"
    results_at_120x40() { [ "$(row 1 | wc -L)" = 120 ] && row 39 | grep -qF "+Enter or Esc: back to the menu-"; }
    wait_until results_at_120x40 || fail "the results were not laid out again at 120x40"
    [ "$(row 39 | wc -L)" = 120 ] || fail "the help line is not 120 wide: $(row 39)"
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

doctor_one_page)
    for size in 80x31:1 94x29:1 80x30:2 93x29:2; do
        width=${size%%x*} height=${size#*x} height=${height%:*} pages=${size#*:}
        rm -f "$store"*
        start
        keys 5
        wait_for "Surname"
        type_text "DPAGE$width"
        keys Tab
        type_text "Middleton"
        wait_for "Middleton"
        keys F10
        wait_for "CreateNewDoctor"
        wait_for "CurrentDoctor:1           [DPAGE$width"
        if [ "$pages" = 1 ]; then
            wait_for "Failure reports posted: none"
            if shows "(page"; then fail "$size: the result took more than one page"; fi
        else
            wait_for "CreateNewDoctor (page 1 of 2)"
        fi
        keys Escape
        wait_for "1 Location lookup"
        quit
    done
    ;;

list_order)
    start
    wait_for "| 7 List order 1 name      |"
    keys 7
    wait_for "| 7 List order 0 code      |"
    keys 2
    wait_for "< Select Doctor >"
    codes=$(for r in $(seq $first_list_row $((first_list_row + 19))); do code_on_row "$r"; done)
    [ "$(wc -l <<<"$codes")" = 20 ] || fail "not 20 doctors listed"
    [ "$codes" = "$(LC_ALL=C sort <<<"$codes")" ] || fail "the doctors are not in code order"
    keys Escape
    wait_for "lookup_doctors (start mode 0) returned 0"
    keys Enter
    wait_for "1 Location lookup"
    keys 7
    wait_for "| 7 List order 1 name      |"
    keys 2
    wait_for "< Select Doctor >"
    codes=$(for r in $(seq $first_list_row $((first_list_row + 19))); do code_on_row "$r"; done)
    [ "$codes" != "$(LC_ALL=C sort <<<"$codes")" ] || fail "the doctors are still in code order"
    keys Escape
    wait_for "returned 0"
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

store_unavailable)
    chmod 0711 "$work" # the server's own user passes through it
    status=0
    store=$("$pg_server" start "$work/pg" 2>"$work/pg.err") || status=$?
    if [ "$status" -eq 3 ]; then
        echo "SKIP ($case_name): $(cat "$work/pg.err")"
        exit 77
    fi
    [ "$status" -eq 0 ] || fail "scripts/pg-server start failed: $(cat "$work/pg.err")"
    pg_dir=$work/pg
    start
    keys 1
    wait_for "< Select Location >"
    keys Enter
    wait_for "CurrentLocation:1         ["
    remembered=$(screen | grep -o 'CurrentLocation:1 *\[[^]]*\]' | grep -o '\[.*\]')
    keys Enter
    wait_for "1 Location lookup"
    "$pg_server" pause "$pg_dir" >/dev/null || fail "scripts/pg-server pause failed"
    keys 1
    wait_for "lookup_locations (start mode 0) returned 0"
    wait_for "Nothing chosen: no record returned."
    wait_for "The store is unavailable: "
    wait_for "CurrentLocation:1         (store unavailable)"
    if shows "(none)"; then fail "a remembered entry shows as (none)"; fi
    row 0 | grep -qF " Store unavailable | Directory lookups demo" ||
        fail "the status line does not say that the store is unavailable"
    keys Enter
    wait_for "7 List order unknown"
    row 0 | grep -qF " Store unavailable |" || fail "the menu's status line does not say so"
    "$pg_server" resume "$pg_dir" >/dev/null || fail "scripts/pg-server resume failed"
    keys 1
    wait_for "< Select Location >"
    keys Escape
    wait_for "lookup_locations (start mode 0) returned 0"
    wait_for "CurrentLocation:1         $remembered"
    if shows "unavailable"; then fail "the store is still shown unavailable"; fi
    row 0 | grep -qF " Directory lookups demo | station 1" || fail "the status line still has the notice"
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

borders)
    # raw_row N: display row N as the pane shows it, lines and all.
    raw_row() { tmux_screen | sed -n "$(($1 + 1))p"; }
    start
    raw_row 1 | grep -qF "┌──────< Demo host >───────┐" || fail "the menu's top line: $(raw_row 1)"
    raw_row 13 | grep -qF "└1-8/Enter: call  Esc: quit┘" || fail "the menu's bottom line: $(raw_row 13)"
    raw_row 2 | grep -qF "│ 1 Location lookup        │" || fail "the menu's sides: $(raw_row 2)"
    keys 1
    wait_for "< Select Location >"
    raw_row 2 | grep -qF "    ┌─────────────< Select Location >─────────────┐" ||
        fail "the lookup's top line: $(raw_row 2)"
    raw_row 23 | grep -qF "    └ESC to exit──────────────────────────────────┘" ||
        fail "the lookup's bottom line: $(raw_row 23)"
    raw_row 3 | grep -qE "^    │  \[L[0-9]+\] .*│" || fail "the lookup's sides: $(raw_row 3)"
    keys Enter
    wait_for "returned 1"
    raw_row 24 | grep -qE "^└Enter or Esc: back to the menu─+┘$" || fail "the results' bottom line: $(raw_row 24)"
    keys Enter
    wait_for "1 Location lookup"
    keys 5
    wait_for "Surname"
    raw_row 2 | grep -qF " ┌──────────────────────────────── New doctor ────────────────────────────────┐" ||
        fail "the form's top line: $(raw_row 2)"
    raw_row 19 | grep -qF " └F10 save   Esc cancel───" || fail "the form's bottom line: $(raw_row 19)"
    raw_row 4 | grep -qF " │ Code " || fail "the form's sides: $(raw_row 4)"
    keys Escape
    wait_for "CreateNewDoctor returned 0"
    keys Enter
    wait_for "1 Location lookup"
    quit
    locale=C
    start
    raw_row 1 | grep -qF "lqqqqqq< Demo host >qqqqqqqk" || fail "LANG=C: the menu's top line: $(raw_row 1)"
    quit
    ;;

mouse)
    demo_env=(TERM=xterm-256color)
    mouse_flags() { tm display -p -t "$tmux_session" '#{mouse_standard_flag}#{mouse_sgr_flag}'; }
    start
    [ "$(mouse_flags)" = 11 ] || fail "the terminal was not asked for SGR mouse reports: $(mouse_flags)"
    mouse_click 2 60 # "1 Location lookup"
    wait_for "< Select Location >"
    fifth=$(code_on_row $((first_list_row + 4)))
    [ -n "$fifth" ] || fail "no location on the fifth row"
    # Shift with a click on the cursor row, which a click would choose: the terminal's, not ours
    mouse_send "$(sgr_report 4 $first_list_row 20 M)$(sgr_report 4 $first_list_row 20 m)"
    mouse_click $((first_list_row + 4)) 20
    mouse_click $((first_list_row + 4)) 20
    wait_for "lookup_locations (start mode 0) returned 1"
    wait_for "Code          code        $fifth"
    mouse_click 23 4 # Back
    wait_for "1 Location lookup"
    mouse_click 5 60 # "4 New location"
    wait_for "Save (F10)"
    mouse_click 10 35 # the name
    type_text "Quay clinic"
    wait_for "Quay clinic"
    mouse_click 9 33 # the code
    type_text "LMOUSE1"
    wait_for "LMOUSE1"
    mouse_click 12 33 # Save
    wait_for "CreateNewLocation returned 1"
    wait_for "Code          code        [LMOUSE1 ]"
    wait_for "Name          name        [Quay clinic"
    keys Enter
    wait_for "1 Location lookup"
    mouse_wheel up # from "4 New location", where the click left the menu's cursor
    mouse_wheel up
    keys Enter # the second item
    wait_for "< Select Doctor >"
    mouse_wheel down
    keys Escape
    wait_for "lookup_doctors (start mode 0) returned 0"
    keys Enter
    wait_for "1 Location lookup"
    quit
    start --no-mouse
    [ "$(mouse_flags)" = 00 ] || fail "--no-mouse: the terminal was asked for mouse reports: $(mouse_flags)"
    keys Down Down Enter # a terminal not asked for reports sends none: the keys are as ever
    wait_for "< Select Area >"
    keys Escape
    wait_for "returned 0"
    keys Enter
    wait_for "1 Location lookup"
    quit
    ;;

codepage_typed | codepage_1252)
    # The bytes of ü, ß and € in the code page of the case.
    if [ "$case_name" = codepage_typed ]; then
        cp=850 ue=$'\x81' sz=$'\xe1' options=()
    else
        cp=1252 ue=$'\xfc' sz=$'\xdf' options=(--codepage 1252)
    fi
    start "${options[@]}"
    row 0 | grep -qF "| CP$cp |" || fail "the status line does not name code page $cp"
    keys 5
    wait_for "Surname"
    type_text "DUML1"
    keys Tab
    type_text "Müller-Lüdenscheidt"
    keys Tab
    type_text "Jürgen"
    wait_for "Jürgen"
    keys F10
    wait_for "CreateNewDoctor returned 1"
    wait_for "Surname       name_part_1 [Müller-Lüdenscheidt           ]"
    keys Enter
    wait_for "1 Location lookup"
    keys 4
    wait_for "Save (F10)"
    type_text "LUML1"
    keys Tab
    type_text "Straße"
    wait_for "Straße"
    keys F10
    wait_for "Name          name        [Straße                        ]"
    keys Enter
    wait_for "1 Location lookup"
    keys 2
    wait_for "< Select Doctor >"
    row $((first_list_row + 10)) | grep -qF "[DUML1   ] Müller-Lüdenscheidt, Jürgen" ||
        fail "the lookup does not show the new doctor on list row 10"
    keys Escape
    wait_for "lookup_doctors (start mode 0) returned 0"
    keys Enter
    wait_for "1 Location lookup"
    # The euro sign: a character of 1252 (0x80), none of 850.
    heard=$(tones)
    keys 4
    wait_for "Save (F10)"
    type_text "LEU1"
    wait_for "LEU1"
    type_text "€"
    if [ "$cp" = 850 ]; then
        wait_tones $((heard + 1))
        type_text "X" # lands where the euro sign would have gone
        wait_for "LEU1X"
        shows "LEU1X" || fail "the field changed"
    else
        wait_for "LEU1€"
        [ "$(tones)" = "$heard" ] || fail "a tone for a character of 1252"
    fi
    keys F10
    wait_for "CreateNewLocation returned 1"
    keys Enter
    wait_for "1 Location lookup"
    quit
    doctors=$(stored doctors) locations=$(stored locations)
    grep -qF "DUML1,1,,M${ue}ller-L${ue}denscheidt,J${ue}rgen," <<<"$doctors" ||
        fail "the doctor is not stored in code page $cp: $(grep -a DUML1 <<<"$doctors")"
    grep -qF "LUML1,1,Stra${sz}e"$'\r' <<<"$locations" ||
        fail "the location is not stored in code page $cp: $(grep -a LUML1 <<<"$locations")"
    if [ "$cp" = 850 ]; then
        grep -qF "LEU1X,1," <<<"$locations" || fail "the code typed around the euro sign: $(grep -a LEU1 <<<"$locations")"
    else
        grep -qF "LEU1"$'\x80'",1," <<<"$locations" || fail "the euro sign is not 0x80: $(grep -a LEU1 <<<"$locations")"
    fi
    ;;

locale_c)
    locale=C
    printf 'code,name\nA0001,M\xc3\xbcller Praxis\n' | "$dirtool" "$store" import locations >/dev/null 2>&1 ||
        fail "dirtool could not import the location"
    start
    row 0 | grep -qF " Terminal cannot show all of CP850: use a UTF-8 locale | Directory lookups demo" ||
        fail "no notice on the status line: $(row 0)"
    [ "$(screen | grep -c "cannot show")" = 1 ] || fail "the notice is not said once"
    keys 1
    wait_for "< Select Location >"
    wait_for "[A0001   ] M?ller Praxis"
    keys Escape
    wait_for "lookup_locations (start mode 0) returned 0"
    keys Enter
    wait_for "1 Location lookup"
    heard=$(tones)
    keys 4
    wait_for "Save (F10)"
    type_text "LC1"
    keys Tab
    type_text "Mü"
    wait_tones $((heard + 1))
    type_text "ller"
    wait_for "Mller"
    keys F10
    wait_for "Name          name        [Mller"
    keys Enter
    wait_for "1 Location lookup"
    quit
    stored locations | grep -F "LC1,1,Mller"$'\r' >/dev/null || fail "not stored as typed: $(stored locations | grep -a LC1)"
    ;;

*) unknown_case ;;
esac
echo "ok ($case_name)"
