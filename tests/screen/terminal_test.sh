#!/usr/bin/env bash
# The terminal backend in a real terminal (tmux), through terminal_probe:
#   - the bordered screen with its title, prompt and fields is drawn, its border in line-drawing
#     characters in a UTF-8 locale, in the terminal's alternate character set under LANG=C
#     (screen, vt100, linux), and in ASCII where the terminal has no alternate set either
#     (xterm-r5 under LANG=C), the title and the prompt in their places;
#   - typed letters, Down, Backspace and F10 arrive as PC key codes (result = field number + 1);
#   - Escape alone ends the run at once (short Escape delay);
#   - a terminal smaller than 80x24 shows a message wrapped to its width, the size needed on its
#     first line; keys other than Escape are dropped meanwhile, and growing the terminal brings
#     the screen back as it was;
#   - a terminal of 80x24 shows display rows 0-23 without a word while row 24 is blank; a screen
#     on row 24 is shown by moving the view down a row, with a note that a row is hidden above;
#   - after SIGTERM, and after a normal end, the terminal is given back (echo and canonical
#     mode on again, as stty reports);
#   - characters typed in the terminal's locale become their bytes in code page 850 ('ü' 0x81,
#     'ß' 0xE1) and are drawn as themselves; '€', which 850 lacks, gives the tone and is not
#     typed; under LANG=C every byte from 0x80 up gives the tone and the keys after it still
#     arrive;
#   - the mouse, from real SGR reports (TERM=xterm-256color): the terminal is asked for them
#     while the screen runs and no longer once it is given back; a click on a field moves the
#     cursor there and typing fills it; the wheel moves as Up and Down; a double click on a text
#     field is a click; Shift with a click, a click on the border, one outside the window and one
#     while the terminal is too small do nothing; in a terminal of 24 rows that shows display rows
#     1-24 a click lands on the row it shows; with mouse reports turned off (no-mouse) and on a terminal without a mouse
#     (vt100) no reports are asked for.
# Usage: terminal_test.sh PROBE. Exits 77 (skipped) when tmux is missing.
# Each check that fails says so with what the pane showed, and the test goes on to the next.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
probe=$(realpath "$1")
command -v tmux >/dev/null || skip "tmux is not installed (scripts/deps installs it)"
on_failure() { echo "--- pane:"; tmux_screen 2>/dev/null; }

# wait_for TEXT: until the pane shows TEXT (20 s at most: a loaded machine is slow to redraw)
wait_for() { tmux_wait_for "$1"; }
# wait_file FILE: until the probe's report is there
wait_file() { wait_interval=0.05 wait_until test -s "$1"; }

# given_back: stty, run after the probe, found canonical mode and echo on
given_back() { grep -qE '(^| )icanon( |$)' "$work/stty" && grep -qE '(^| )echo( |$)' "$work/stty"; }

start() { # width height [probe mode]: a new tmux server and session running the probe, then stty
    rm -f "$work/out" "$work/stty" "$work/tones"
    tmux_start "$1" "$2" \
        "env -u LC_ALL -u LC_CTYPE LANG=${locale:-C.UTF-8} TERM=${term:-screen} $probe $work/out ${3:-}; stty -a > $work/stty; sleep 60" ||
        fail_later "tmux did not start"
}
# wait_tones N: until the error tone has sounded N times since the last start
wait_tones() { tmux_wait_tones "$1"; }
pane_row() { tmux_screen | sed -n "$(($1 + 1))p"; }

# 1. drawing, keys, F10
start 80 25
wait_for "Probe" || fail_later "the title never showed"
wait_for "ESC exits" || fail_later "the prompt never showed"
tmux_screen | sed -n 3p | grep -qF -- "┌───Probe────┐" || fail_later "top border line"
tmux_screen | sed -n 7p | grep -qF -- "└ESC exits───┘" || fail_later "bottom border line with the prompt"
tmux_screen | sed -n 4p | grep -qF -- "│            │" || fail_later "the border's sides"
tmux_keys a b c BSpace d
wait_for "abd" || fail_later "typing and Backspace"
tmux_keys Down F10
wait_file "$work/out" || fail_later "F10 did not end the run"
grep -qx "result=2 text=abd" "$work/out" || fail_later "result: $(cat "$work/out")"
wait_file "$work/stty" || fail_later "stty did not run after the probe"
given_back || fail_later "terminal not given back after a normal end"

# 2. Escape alone, at once
start 80 25
wait_for "Probe" || fail_later "second start"
t0=$(date +%s%N)
tmux_keys Escape
wait_file "$work/out" || fail_later "Escape did not end the run"
t1=$(date +%s%N)
grep -qx "result=0 text=" "$work/out" || fail_later "Escape result: $(cat "$work/out")"
[ $(( (t1 - t0) / 1000000 )) -lt 900 ] || fail_later "Escape took $(( (t1 - t0) / 1000000 )) ms"

# 3. too small: the message, keys dropped, then resized
start 40 10
wait_for "Terminal too small" || fail_later "no message on a small terminal"
pane_row 0 | grep -qF "80x24 needed" || fail_later "the size needed is not on the first line"
# Read as one text, the lines say it all: nothing is cut off at the edge.
tmux_screen | tr '\n' ' ' | tr -s ' ' |
    grep -qF "this one is 40x10. Enlarge the window to go on, or press Escape to leave this screen" ||
    fail_later "the message is not readable at 40x10"
tmux_keys x y z F10
tmux_resize 80 25
wait_for "Probe" || fail_later "the screen did not come back after the resize"
[ -e "$work/out" ] && fail_later "F10 reached the screen while it could not be seen"
tmux_shows "xyz" && fail_later "typing reached the screen while it could not be seen"
tmux_resize 70 25
wait_for "Terminal too small" || fail_later "no message after shrinking"
tmux_keys Escape
wait_file "$work/out" || fail_later "Escape did not leave the screen while it could not be seen"
grep -qx "result=0 text=" "$work/out" || fail_later "after the small terminal: $(cat "$work/out")"

# 4. 80x24: rows 0-23 as they are while row 24 is blank; a screen on row 24 moves the view
# view_case HEIGHT MODE ROW TEXT: on a terminal of 80xHEIGHT the probe (MODE: "" or low) shows
# TEXT on pane row ROW, and a hidden row is mentioned exactly when HEIGHT is 24 and MODE low.
view_case() {
    start 80 "$1" "$2"
    wait_for "ESC exits" || { fail_later "80x$1 $2: the prompt never showed"; return; }
    pane_row "$3" | grep -qF -- "$4" || fail_later "80x$1 $2: pane row $3 does not show: $4"
    local noted=no
    tmux_shows "1 row above" && noted=yes
    local want=no
    [ "$1" = 24 ] && [ "$2" = low ] && want=yes
    [ "$noted" = "$want" ] || fail_later "80x$1 $2: note of a hidden row shown: $noted, wanted: $want"
    [ "$2" = low ] && [ "$1" = 25 ] && { pane_row 0 | grep -qF "Probe top line" || fail_later "80x25: row 0"; }
    tmux_keys q
    wait_for "q" || fail_later "80x$1 $2: typing"
    tmux_keys Escape
    wait_file "$work/out" || fail_later "80x$1 $2: Escape"
}
view_case 24 "" 2 "┌───Probe────┐"
view_case 24 low 23 "└ESC exits───┘"
view_case 24 low 19 "┌───Probe────┐"
view_case 25 low 24 "└ESC exits───┘"

# 5. SIGTERM gives the terminal back
start 80 25
wait_for "Probe" || fail_later "fourth start"
shell_pid=$(tm list-panes -t "$tmux_session" -F '#{pane_pid}')
pid=$(pgrep -P "$shell_pid" -f terminal_probe | head -1)
if [ -n "$pid" ]; then kill -TERM "$pid"; else fail_later "the probe's process was not found"; fi
wait_file "$work/stty" || fail_later "the probe did not end on SIGTERM"
[ -s "$work/out" ] && fail_later "the probe went on after SIGTERM"
given_back || fail_later "terminal not given back after SIGTERM"

# 6. typed characters in the code page, in a UTF-8 locale and under LANG=C
start 80 25
wait_for "Probe" || fail_later "UTF-8: start"
tmux_type "aü"
tmux_type "€"
wait_tones 1 || fail_later "UTF-8: no tone for a character that code page 850 lacks"
tmux_type "ß"
wait_for "aüß" || fail_later "UTF-8: typed umlauts are not drawn"
tmux_keys F10
wait_file "$work/out" || fail_later "UTF-8: F10"
[ "$(cat "$work/out")" = "result=1 text=a"$'\x81\xe1' ] || fail_later "UTF-8: typed as $(od -c "$work/out")"
locale=C start 80 25
wait_for "Probe" || fail_later "LANG=C: start"
tmux_type "aü"
wait_tones 1 || fail_later "LANG=C: no tone for a byte that the locale cannot read"
tmux_type "b"
wait_for "ab" || fail_later "LANG=C: the key after an umlaut did not arrive"
tmux_keys F10
wait_file "$work/out" || fail_later "LANG=C: F10"
[ "$(cat "$work/out")" = "result=1 text=ab" ] || fail_later "LANG=C: typed as $(od -c "$work/out")"

# 7. borders where the locale cannot write the line characters: the alternate character set of the
# terminal's type (capture-pane shows its letters, sent between SO and SI), or ASCII without one
# lines_case LOCALE TERM TOP BOTTOM: display rows 2 and 6 show TOP and BOTTOM
# (and, given a fifth, the escaped capture of row 2 holds it)
lines_case() {
    locale=$1 term=$2 start 80 25
    wait_for "Probe" || { fail_later "$1 $2: the title never showed"; return; }
    pane_row 2 | grep -qF -- "$3" || fail_later "$1 $2: top line: $(pane_row 2)"
    pane_row 6 | grep -qF -- "$4" || fail_later "$1 $2: bottom line: $(pane_row 6)"
    if [ $# -gt 4 ]; then
        tm capture-pane -p -e -t "$tmux_session" | sed -n 3p | grep -qF -- "$5" ||
            fail_later "$1 $2: the top line is not in the alternate character set"
    fi
    tmux_keys Escape
    wait_file "$work/out" || fail_later "$1 $2: Escape"
}
lines_case C screen "lqqqProbeqqqqk" "mESC exitsqqqj" $'\016lqqq\017Probe'
lines_case C vt100 "lqqqProbeqqqqk" "mESC exitsqqqj"
lines_case C linux "lqqqProbeqqqqk" "mESC exitsqqqj"
lines_case C xterm-r5 "+---Probe----+" "+ESC exits---+"
lines_case C.UTF-8 xterm-r5 "┌───Probe────┐" "└ESC exits───┘"

# 8. the mouse, from the SGR reports that xterm sends
mouse_flags() { tm display -p -t "$tmux_session" '#{mouse_standard_flag}#{mouse_sgr_flag}'; }
reports_asked() { [ "$(mouse_flags)" = 11 ]; }
term=xterm-256color start 80 25
wait_for "Probe" || fail_later "mouse: start"
wait_until reports_asked || fail_later "mouse: the terminal was not asked for SGR mouse reports: $(mouse_flags)"
mouse_click 5 8 # the third field
tmux_type "xy"
wait_for "xy" || fail_later "mouse: typing after a click did not reach a field"
pane_row 5 | grep -qF "│ xy" || fail_later "mouse: the click did not move to the third field: $(pane_row 5)"
mouse_wheel up # to the second field
tmux_type "w"
wait_for "w" || fail_later "mouse: typing after the wheel"
pane_row 4 | grep -qF "│ w" || fail_later "mouse: the wheel did not move up a field: $(pane_row 4)"
mouse_double_click 4 12 # the second field again: a click
tmux_type "v"
wait_for "wv" || fail_later "mouse: a double click on a text field was not a click: $(pane_row 4)"
mouse_send "$(sgr_report 4 3 8 M)$(sgr_report 4 3 8 m)" # Shift with a click on the first field
mouse_click 2 8                                           # the border
mouse_click 10 40                                         # outside the window
tmux_resize 40 10 # too small: a click, like a key, does not reach the hidden screen
wait_for "Terminal too small" || fail_later "mouse: no message on a small terminal"
mouse_click 3 8
tmux_resize 80 25
wait_for "Probe" || fail_later "mouse: the screen did not come back"
tmux_keys F10
wait_file "$work/out" || fail_later "mouse: F10"
grep -qx "result=2 text=" "$work/out" ||
    fail_later "mouse: Shift, the border, outside or the hidden screen moved the cursor: $(cat "$work/out")"
wait_file "$work/stty" || fail_later "mouse: stty did not run after the probe"
[ "$(mouse_flags)" = 00 ] || fail_later "mouse: reports still asked for after the end: $(mouse_flags)"

# a terminal of 24 rows that shows display rows 1-24: a click lands on the display row it shows
term=xterm-256color start 80 24 low
wait_for "ESC exits" || fail_later "mouse at 80x24: start"
mouse_click 21 8 # pane row 21 shows display row 22, the second field
tmux_type "m"
wait_for "m" || fail_later "mouse at 80x24: typing"
pane_row 21 | grep -qF "│ m" || fail_later "mouse at 80x24: the click missed the row it showed: $(pane_row 21)"
tmux_keys F10
wait_file "$work/out" || fail_later "mouse at 80x24: F10"
grep -qx "result=2 text=" "$work/out" || fail_later "mouse at 80x24: $(cat "$work/out")"

# 9. no mouse reports: turned off, or a terminal type without a mouse
term=xterm-256color start 80 25 no-mouse
wait_for "Probe" || fail_later "no-mouse: start"
[ "$(mouse_flags)" = 00 ] || fail_later "no-mouse: reports asked for: $(mouse_flags)"
tmux_keys Escape
wait_file "$work/out" || fail_later "no-mouse: Escape"
term=vt100 start 80 25
wait_for "Probe" || fail_later "vt100: start"
[ "$(mouse_flags)" = 00 ] || fail_later "vt100: reports asked for: $(mouse_flags)"
tmux_type "q"
wait_for "q" || fail_later "vt100: typing"
tmux_keys Escape # vt100 has no F10
wait_file "$work/out" || fail_later "vt100: Escape"
grep -qx "result=0 text=q" "$work/out" || fail_later "vt100: $(cat "$work/out")"

finish "terminal backend: all checks passed"
