#!/usr/bin/env bash
# The demo host in a real terminal emulator: xterm on a virtual X server (Xvfb), driven with
# xdotool as a person drives it, through X's own keyboard and mouse:
#   - the menu, a lookup and a form are drawn with line-drawing borders;
#   - German typed on a German keyboard ("Müller-Lüdenscheidt", "Jürgen") reaches the new-doctor
#     form and is stored in code page 850 (0x81 for ü);
#   - a click on the fifth row of the doctor lookup moves the cursor there, and a second click on
#     it chooses it: the results show that row's doctor;
#   - a click on a menu item calls it, and the demo ends normally.
# What xterm shows is read with its own print-immediate action (bound to F12, which the demo
# never sees), a text file of its screen; two screenshots (the form and the lookup, ImageMagick's
# import) go into LOG_DIR, and their paths are printed into the test's log.
#
# Usage: xterm_test.sh DEMO_HOST DIRTOOL LOG_DIR
#   Exits 77 (skipped) when Xvfb (with setxkbmap), xterm, xdotool or ImageMagick's import is missing
#   (scripts/deps x11 installs them).
set -euo pipefail
wait_limit=${E2E_WAIT:-20}
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"

demo=$1
dirtool=$2
log_dir=$3

missing=()
for tool in Xvfb setxkbmap xterm xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] ||
    skip "${missing[*]} not installed: the packages xvfb, xterm, xdotool and imagemagick (scripts/deps x11 installs them)"

store=$work/demo.db
dump_prefix=$work/screen.
x_pid= xterm_pid=
at_exit 'if [ -n "$xterm_pid" ]; then kill "$xterm_pid" 2>/dev/null; fi'
at_exit 'if [ -n "$x_pid" ]; then kill "$x_pid" 2>/dev/null; fi'

on_failure() {
    echo "--- xterm showed:"
    cat "$work/shown" 2>/dev/null || true
    echo "--- Xvfb said:"
    cat "$work/xvfb.log" 2>/dev/null || true
}

# A display of our own: Xvfb picks a free number and writes it to the file when it is ready.
Xvfb -displayfd 9 -screen 0 1024x600x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
x_pid=$!
xvfb_up() { test -s "$work/display" || ! kill -0 "$x_pid" 2>/dev/null; }
wait_until xvfb_up || fail "Xvfb did not start"
if [ ! -s "$work/display" ]; then
    grep -qF "could not open default font" "$work/xvfb.log" &&
        skip "X's fixed fonts are not installed: the package xfonts-base (scripts/deps x11 installs it)"
    fail "Xvfb ended at its start"
fi
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
# A German keyboard, on which ü, ö and ß have keys of their own: xdotool types them as a person
# does, rather than binding each to a spare key for a moment, which xterm can read too late.
setxkbmap de || fail "the German keyboard layout cannot be set (setxkbmap de)"

# The store first, so that the demo starts at once.
"$demo" --store "$store" --generate 150 --headless lookup_areas --keys - </dev/null >/dev/null ||
    fail "the store could not be made"

font=-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso10646-1
env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 DEMO="$demo" STORE="$store" STATUS="$work/status" \
    xterm -geometry 80x25+0+0 -b 0 -u8 -fn "$font" -title lookups-demo \
    -xrm "XTerm*printFileImmediate: $dump_prefix" -xrm 'XTerm*printModeImmediate: 0' \
    -xrm 'XTerm*VT100.translations: #override <Key>F12: print-immediate()' \
    -e bash -c '"$DEMO" --store "$STORE"; echo $? >"$STATUS"; sleep 600' >"$work/xterm.log" 2>&1 &
xterm_pid=$!

find_window() { window=$(xdotool search --pid "$xterm_pid" 2>/dev/null | tail -1) && [ -n "$window" ]; }
wait_until find_window || fail "no xterm window"
# Without a window manager the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 10 10
geometry=$(xdotool getwindowgeometry --shell "$window")
width=$(sed -n 's/^WIDTH=\([0-9]*\)$/\1/p' <<<"$geometry")
height=$(sed -n 's/^HEIGHT=\([0-9]*\)$/\1/p' <<<"$geometry")
[ -n "$width" ] && [ -n "$height" ] || fail "the xterm window's size is unknown: $geometry"
cell_width=$((width / 80)) cell_height=$((height / 25))

# shown: xterm's screen as text in $work/shown (what print-immediate writes).
shown() {
    rm -f "$dump_prefix"*
    xdotool key F12
    wait_interval=0.05 wait_until compgen -G "$dump_prefix*" >/dev/null || return 1
    sleep 0.1 # written whole
    cat "$dump_prefix"* >"$work/shown"
}
shows() { shown && grep -qF -- "$1" "$work/shown"; }
wait_for() { wait_until shows "$1" || fail "waited ${wait_limit}s for: $1"; }
shown_row() { sed -n "$(($1 + 1))p" "$work/shown"; }
# click ROW COLUMN: the first button on that cell of the terminal, as a person clicks.
click() {
    xdotool mousemove --window "$window" $(($2 * cell_width + cell_width / 2)) \
        $(($1 * cell_height + cell_height / 2)) click 1
    sleep 0.3 # a click stands apart from the next
}
photograph() {
    mkdir -p "$log_dir"
    import -window "$window" "$log_dir/$1" || fail "the screenshot $1 could not be taken"
    echo "screenshot: $log_dir/$1"
}

wait_for "< Demo host >"
shown_row 1 | grep -qF "┌──────< Demo host >───────┐" || fail "the menu's border: $(shown_row 1)"

click 6 60 # "5 New doctor"
wait_for "New doctor"
shown_row 2 | grep -qF " ┌──────────────────────────────── New doctor ─" || fail "the form's border: $(shown_row 2)"
xdotool type --delay 20 "DXTERM1"
xdotool key Tab
xdotool type --delay 20 "Müller-Lüdenscheidt"
xdotool key Tab
xdotool type --delay 20 "Jürgen"
wait_for "Jürgen"
shown_row 5 | grep -qF "Müller-Lüdenscheidt" || fail "the surname as typed: $(shown_row 5)"
photograph xterm_form.png
xdotool key F10
wait_for "CreateNewDoctor returned 1"
wait_for "Surname       name_part_1 [Müller-Lüdenscheidt           ]"
xdotool key Return
wait_for "1 Location lookup"

xdotool key 2
wait_for "< Select Doctor >"
shown_row 13 | grep -qF "[DXTERM1 ] Müller-Lüdenscheidt, Jürgen" || fail "the new doctor is not on list row 10"
fifth=$(shown_row 7 | grep -o '\[[^]]*\]' | head -1)
[ -n "$fifth" ] || fail "no doctor on the fifth row"
click 7 20
photograph xterm_lookup.png
click 7 20 # the cursor row: chosen
wait_for "lookup_doctors (start mode 0) returned 1"
wait_for "Code          code        $fifth"
xdotool key Return
wait_for "1 Location lookup"
xdotool key Escape
wait_until test -s "$work/status" || fail "the demo did not end"
[ "$(cat "$work/status")" = 0 ] || fail "the demo exited with status $(cat "$work/status")"

"$dirtool" "$store" export doctors --encoding raw | grep -F "DXTERM1,1,,M"$'\x81'"ller-L"$'\x81'"denscheidt,J"$'\x81'"rgen," >/dev/null ||
    fail "the doctor is not stored in code page 850"
echo "ok (xterm)"
