#!/usr/bin/env bash
# End-to-end tests of the demo host's headless mode: each case runs demo_host on a store of its
# own (generated on first use in a temporary directory) with key scripts, and checks what it
# prints: the last screen, the cursor row, the returned record, the remembered entries and the
# failure reports.
#
# Usage: headless_test.sh CASE DEMO_HOST OTHER_LIBRARY
#   OTHER_LIBRARY: a shared library that is not the lookups library (to see a binding failure)
#
# Cases:
#   location_page_down  PgDn then Enter chooses the top row of the second page; it is returned
#                       whole and remembered; Escape returns 0 and remembers nothing
#   doctor_remembered   a new doctor is stored, and the doctor lookup in start mode 0 opens with
#                       it on list row 10 under the cursor; start mode 1 opens on the first page
#   area_choose         Down*3 Enter returns the fourth area and remembers its 20-character name;
#                       start mode 0 then opens on it
#   location_form       a new location is stored and remembered; the same code again, and a blank
#                       code, are refused with the host's message (English and German)
#   doctor_form         every field of a new doctor lands in its place, normalised
#   form_cancel         Escape and the Cancel field store nothing: the same code saves afterwards
#   missing_screens     no screen files: the form returns 0 and one failure report is shown
#   fallback_language   a language without screen files falls back to the German ones, and the
#                       demo's own result lines are German too
#   german_codepage     German typed in a key script (UTF-8) reaches the forms in the code page:
#                       the dump shows "Straße", "Müller-Lüdenscheidt" and the German title in
#                       UTF-8, the results and the lookup show them; '€' is refused under 850
#                       and typed under 858
#   first_run_together  several demo_host processes started together on a store that does not
#                       exist yet each create a location: every one reported as created is in
#                       the store afterwards, and no temporary file is left beside it (the
#                       store's own log files, demo.db-wal and demo.db-shm, stay)
#   mouse               clicks in key scripts: a click on the fifth row of a lookup then Enter
#                       returns the fifth row's entry; a double click chooses at once, a click
#                       on the border chooses nothing; in the new-location form a click on the
#                       name field then typing fills it, a click on the code field goes back,
#                       and a click on Save stores the record; the wheel moves as Down does
#   command_line        --help, unknown options, bad scripts, a missing library, a library
#                       without the exports, the menu without a terminal, a store that cannot
#                       be made; none of them leaves a store behind
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

case_name=$1
demo=$2
other_library=$3

store=$work/demo.db
out=
on_failure() { printf '%s\n' "$out"; }

# run EXPORT KEYS [options...]: runs one export; its output is left in $out.
run() {
    local export=$1 keys=$2
    shift 2
    printf '%s\n' "$keys" >"$work/keys"
    out=$("$demo" --store "$store" --generate 150 --headless "$export" --keys "$work/keys" "$@") ||
        fail "demo_host $export exited with status $?"
}

# screen_row N: display row N (from 0) of the printed screen.
screen_row() { sed -n '/^--- screen ---$/,/^--- result ---$/p' <<<"$out" | sed -n "$(($1 + 2))p"; }
# screen_has TEXT: the printed screen shows TEXT.
screen_has() { sed -n '/^--- screen ---$/,/^--- result ---$/p' <<<"$out" | grep -qF -- "$1"; }
# cursor_row: the display row of the cursor, as printed.
cursor_row() { sed -n 's/^Cursor on row \([0-9]*\)$/\1/p' <<<"$out"; }
# bracketed ROW_TEXT: the first [...] of a list row.
bracketed() { grep -o '\[[^]]*\]' <<<"$1" | head -1; }

first_list_row=3 # the lookups' popups put their first row on display row 3

case $case_name in
location_page_down)
    run lookup_locations "Esc" --start-mode 1
    expect "lookup_locations (start mode 1) returned 0"
    expect "Nothing chosen: no record returned."
    expect "CurrentLocation:1         (none)"
    first_page=$(sed -n '/^--- screen ---$/,/^--- result ---$/p' <<<"$out" | grep -o '\[L[0-9]*\]')
    [ "$(wc -l <<<"$first_page")" -eq 20 ] || fail "the first page does not show 20 locations"

    run lookup_locations "PgDn Enter" --start-mode 1
    top=$(bracketed "$(screen_row $first_list_row)")
    [ -n "$top" ] || fail "no location on the list's first row"
    [ "$(cursor_row)" = "$first_list_row" ] || fail "PgDn did not put the cursor on the first row"
    if grep -qF -- "$top" <<<"$first_page"; then fail "$top was already on the first page"; fi
    expect "lookup_locations (start mode 1) returned 1"
    expect "  Code          code        $top"
    expect "  Flags         flags       0x0001 (active)"
    expect "CurrentLocation:1         $top"
    name=$(screen_row $first_list_row | sed 's/.*\] \(.*\)  *|.*/\1/; s/ *$//')
    expect "  Name          name        [$name"
    ;;

doctor_remembered)
    run CreateNewDoctor 'text:"DMID01" Tab text:"Middleton" Tab text:"Anna" F10'
    expect "CreateNewDoctor returned 1"
    expect "CurrentDoctor:1           [DMID01  ]"

    run lookup_doctors "Enter" --start-mode 0
    row=$((first_list_row + 10))
    grep -qF "[DMID01  ] Middleton, Anna" <<<"$(screen_row $row)" ||
        fail "the remembered doctor is not on list row 10"
    [ "$(cursor_row)" = "$row" ] || fail "the cursor is not on the remembered doctor"
    expect "lookup_doctors (start mode 0) returned 1"
    expect "  Code          code        [DMID01  ]"
    expect "  Surname       name_part_1 [Middleton                     ]"
    expect "  First name    name_part_2 [Anna                          ]"

    run lookup_doctors "Enter" --start-mode 1
    [ "$(cursor_row)" = "$first_list_row" ] || fail "start mode 1 did not open on the first row"
    refuse "  Code          code        [DMID01  ]"
    ;;

area_choose)
    run lookup_areas "Down*3 Enter" --start-mode 1
    row=$((first_list_row + 3))
    [ "$(cursor_row)" = "$row" ] || fail "Down*3 did not reach the fourth row"
    # An area row shows the 20-character name from column 2 of the popup's interior.
    name=$(screen_row $row | cut -c8-27)
    [ -n "${name// /}" ] || fail "no area name on the fourth row"
    expect "lookup_areas (start mode 1) returned 1"
    expect "  Area          name        [$name]"
    expect "CurrentArea:1             [$name]"

    run lookup_areas "Enter" --start-mode 0
    [ "$(screen_row "$(cursor_row)" | cut -c8-27)" = "$name" ] ||
        fail "start mode 0 did not open on the remembered area"
    expect "  Area          name        [$name]"
    ;;

mouse)
    # The lookup's rows from display row 3, columns 5 to 49; its fifth row is row 7.
    run lookup_locations "Down*4 Esc" --start-mode 1
    fifth=$(bracketed "$(screen_row $((first_list_row + 4)))")
    [ -n "$fifth" ] || fail "no location on the fifth row"
    run lookup_locations "click 7 30 Enter" --start-mode 1
    [ "$(cursor_row)" = 7 ] || fail "the click did not move the cursor to the fifth row"
    expect "lookup_locations (start mode 1) returned 1"
    expect "  Code          code        $fifth"
    refuse "Keys not used"
    run lookup_locations "double-click 7 6" --start-mode 1
    expect "  Code          code        $fifth"
    run lookup_locations "click 2 30 click 7 50 click 24 30 Enter" --start-mode 1
    expect "  Code          code        $(bracketed "$(screen_row $first_list_row)")"
    run lookup_locations "wheel-down*4 Enter" --start-mode 1
    expect "  Code          code        $fifth"

    # The new-location form's interior from display row 8, column 17: the code field on row 9,
    # the name on row 10, both from column 31 (the code's 8 columns wide); Save on row 12, columns 31
    # to 40, Cancel from column 49.
    run CreateNewLocation 'click 10 35 text:"Quay clinic" click 9 35 text:"LM01" click 12 33'
    expect "CreateNewLocation returned 1"
    expect "  Code          code        [LM01    ]"
    expect "  Name          name        [Quay clinic                   ]"
    run CreateNewLocation 'click 9 31 text:"LM02" click 12 49'
    expect "CreateNewLocation returned 0"
    expect "Nothing created: no record returned."
    ;;

location_form)
    run CreateNewLocation 'text:"  LX01" Tab text:"Harbour clinic" F10'
    expect "CreateNewLocation returned 1"
    expect "  Code          code        [LX01    ]"
    expect "  Flags         flags       0x0001 (active)"
    expect "  Name          name        [Harbour clinic                ]"
    expect "CurrentLocation:1         [LX01    ]"

    run CreateNewLocation 'text:"LX01" Tab text:"Again" F10'
    expect "CreateNewLocation returned 0"
    screen_has "Code already exists" || fail "no message for an existing code"

    run CreateNewLocation 'F10' --language 2
    screen_has "Code darf nicht leer sein" || fail "no German message for a blank code"
    expect "CurrentLocation:1         [LX01    ]"

    run lookup_locations "Enter" --start-mode 0
    expect "  Code          code        [LX01    ]"
    ;;

doctor_form)
    keys='text:"  dz9" Tab text:"Middleton" Tab text:"Anna" Tab text:"Maria" Tab text:"Dr"
          Tab text:"MD" Tab text:"Harbour Practice" Tab text:"1 Quay Street" Tab text:"Old Town"
          Tab text:"Riverton" Tab text:"RV" Tab text:"12-34 ab" Tab text:"0123 456789" F10'
    run CreateNewDoctor "$keys" --station 0x2A
    expect "CreateNewDoctor returned 1"
    expect "  Code          code        [dz9     ]"
    expect "  Flags         flags       0x0001 (active)"
    expect "  Practice      detail_6    [Harbour Practice    ]"
    expect "  Surname       name_part_1 [Middleton                     ]"
    expect "  Middle names  name_part_3 [Maria                         ]"
    expect "  Title         name_part_4 [Dr        ]"
    expect "  Suffix        name_part_5 [MD                  ]"
    expect "  Town          detail_9    [Riverton                                ]"
    expect "  County code   detail_10   [RV]"
    expect "  Provider no.  detail_11   [1234ab    ]"
    expect "  Marker        marker      0x01"
    expect "  Unused        blank_20    [                    ]"
    expect "  Telephone     detail_12   [0123 456789         ]"
    expect "Remembered for station 42:"
    expect "CurrentDoctor:2A          [dz9     ]"

    run CreateNewDoctor 'text:"dz9" F10'
    expect "CreateNewDoctor returned 0"
    screen_has "Code already exists" || fail "no message for an existing code"
    ;;

form_cancel)
    run CreateNewLocation 'text:"LQUIT" Tab text:"Never kept" Esc'
    expect "CreateNewLocation returned 0"
    expect "Nothing created: no record returned."
    expect "CurrentLocation:1         (none)"

    run CreateNewLocation 'text:"LQUIT" Tab text:"Never kept" Tab Tab Enter'
    expect "CreateNewLocation returned 0"
    expect "CurrentLocation:1         (none)"

    run CreateNewDoctor 'text:"DQUIT" Esc'
    expect "CreateNewDoctor returned 0"

    run CreateNewLocation 'text:"LQUIT" Tab text:"Kept now" F10'
    expect "CreateNewLocation returned 1"
    run CreateNewDoctor 'text:"DQUIT" F10'
    expect "CreateNewDoctor returned 1"
    ;;

missing_screens)
    mkdir "$work/empty"
    printf 'Enter\n' >"$work/keys"
    out=$("$demo" --store "$store" --screens "$work/empty" --headless CreateNewLocation \
        --keys "$work/keys" 2>"$work/stderr") || fail "demo_host exited with status $?"
    grep -qF "no screen files found" "$work/stderr" || fail "no warning about the screen files"
    expect "CreateNewLocation returned 0"
    expect "Failure reports posted: 1"
    expect "  code 0x80007530  kind 5  source DEMOSRC  sender DEMOHOST"
    expect "NEWLOC.L01"
    ;;

fallback_language)
    run CreateNewLocation 'text:"LFB1" F10' --language 5 --fallback 2
    screen_has "Neuer Standort" || fail "the German screen file was not used"
    # The demo's own lines follow the same choice of language as the form.
    expect "CreateNewLocation ergab 1"
    expect "  Kennung       code        [LFB1    ]"
    expect "Gemeldete Fehlerberichte: keine"
    ;;

german_codepage)
    run CreateNewLocation 'text:"LDE1" Tab text:"Straße" F10' --language 2
    screen_has "Neuer Standort" || fail "no German title"
    screen_has "| Bezeichnung  Straße" || fail "the dump does not show the typed name"
    expect "CreateNewLocation ergab 1"
    expect "  Bezeichnung   name        [Straße                        ]"
    expect "Gemerkt für Arbeitsplatz 1:"
    run lookup_locations "Enter" --start-mode 0 --language 2
    screen_has "[LDE1    ] Straße" || fail "the lookup does not show the new location"

    run CreateNewDoctor 'text:"DDE1" Tab text:"Müller-Lüdenscheidt" Tab text:"Jürgen" F10' --language 2
    screen_has "Neuer Arzt" || fail "no German title"
    screen_has "Müller-Lüdenscheidt" || fail "the dump does not show the typed surname"
    expect "  Nachname      name_part_1 [Müller-Lüdenscheidt           ]"
    expect "  Vorname       name_part_2 [Jürgen                        ]"
    run lookup_doctors "Enter" --start-mode 0
    screen_has "[DDE1    ] Müller-Lüdenscheidt, Jürgen" || fail "the lookup does not show the new doctor"

    printf 'text:"L5" Tab text:"5 €" F10\n' >"$work/keys"
    status=0
    out=$("$demo" --store "$store" --headless CreateNewLocation --keys "$work/keys" 2>&1) || status=$?
    [ "$status" -eq 2 ] || fail "a '€' under 850 was not refused"
    expect "line 1: '€' (U+20AC) is not in code page 850: text:\"5 €\""
    run CreateNewLocation 'text:"L5" Tab text:"5 €" F10' --codepage 858
    expect "  Name          name        [5 €                           ]"
    ;;

first_run_together)
    racers=8
    for round in 1 2 3; do
        dir=$work/round$round
        store=$dir/demo.db
        for i in $(seq $racers); do
            printf 'text:"LRACE%s" Tab text:"Racer %s" F10\n' "$i" "$i" >"$work/keys$i"
        done
        for i in $(seq $racers); do
            "$demo" --store "$store" --generate 150 --headless CreateNewLocation \
                --keys "$work/keys$i" >"$work/out$i" 2>&1 &
        done
        wait
        for i in $(seq $racers); do
            out=$(cat "$work/out$i")
            expect "CreateNewLocation returned 1"
            # Stored: the same code again is refused as one that exists.
            run CreateNewLocation "text:\"LRACE$i\" Tab text:\"Again\" F10"
            screen_has "Code already exists" || fail "round $round: LRACE$i was reported created and is gone"
        done
        left=$(cd "$dir" && ls -A | grep -v -e '^demo\.db$' -e '^demo\.db-wal$' -e '^demo\.db-shm$' || true)
        [ -z "$left" ] || fail "round $round: left beside the store: $left"
    done
    ;;

command_line)
    status=0
    out=$("$demo" --help) || fail "--help exited with status $?"
    expect "usage: demo_host"
    expect "--headless EXPORT"
    out=$("$demo" -h) || fail "-h exited with status $?"
    expect "usage: demo_host"

    # expect_status STATUS TEXT ARGS...: demo_host ARGS exits with STATUS and says TEXT.
    expect_status() {
        local want=$1 text=$2
        shift 2
        status=0
        out=$("$demo" "$@" 2>&1) || status=$?
        [ "$status" -eq "$want" ] || fail "demo_host $* exited with $status, not $want"
        expect "$text"
    }
    printf 'Enter\n' >"$work/keys"
    printf 'Enter\nJump\n' >"$work/bad_keys"
    expect_status 2 "unknown option --bogus" --bogus
    expect_status 2 "--headless needs --keys" --store "$store" --headless lookup_areas
    expect_status 2 "--codepage takes a code page: 850 (the default), 437, 858 or 1252, not '852'" --codepage 852
    expect_status 2 "--station takes a workstation number from 0 to 4294967295 (0xFFFFFFFF), decimal or hexadecimal with 0x, not 'twelve'" --station twelve
    expect_status 2 "line 2: unknown key: Jump" --store "$store" --headless lookup_areas \
        --keys "$work/bad_keys"
    expect_status 2 "cannot read the key script" --store "$store" --headless lookup_areas \
        --keys "$work/no_such_file"
    expect_status 2 "cannot read the key script $work" --store "$store" --headless lookup_areas \
        --keys "$work"
    expect_status 1 "cannot load the lookups library" --store "$store" \
        --library "$work/missing.so" --headless lookup_areas --keys "$work/keys"
    expect_status 1 "has no export lookup_locations" --store "$store" \
        --library "$other_library" --headless lookup_areas --keys "$work/keys"
    expect_status 1 "the menu needs a terminal" --store "$store" </dev/null
    : >"$work/plain_file"
    expect_status 1 "cannot create the directory" --store "$work/plain_file/sub/demo.db" \
        --headless lookup_areas --keys "$work/keys"
    [ ! -e "$store" ] || fail "a failed start-up left a store behind"
    ;;

*) unknown_case ;;
esac
echo "ok ($case_name)"
