#!/usr/bin/env bash
# The terminal backend in a real terminal (tmux), through terminal_probe:
#   - the bordered screen with its title, prompt and fields is drawn;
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
#     arrive.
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
        "env -u LC_ALL -u LC_CTYPE LANG=${locale:-C.UTF-8} TERM=screen $probe $work/out ${3:-}; stty -a > $work/stty; sleep 60" ||
        fail_later "tmux did not start"
}
# wait_tones N: until the error tone has sounded N times since the last start
wait_tones() { tmux_wait_tones "$1"; }
pane_row() { tmux_screen | sed -n "$(($1 + 1))p"; }

# 1. drawing, keys, F10
start 80 25
wait_for "Probe" || fail_later "the title never showed"
wait_for "ESC exits" || fail_later "the prompt never showed"
tmux_screen | sed -n 3p | grep -qF -- "+---Probe----+" || fail_later "top border line"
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
tmux_screen | grep -qF "xyz" && fail_later "typing reached the screen while it could not be seen"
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
    tmux_screen | grep -qF "1 row above" && noted=yes
    local want=no
    [ "$1" = 24 ] && [ "$2" = low ] && want=yes
    [ "$noted" = "$want" ] || fail_later "80x$1 $2: note of a hidden row shown: $noted, wanted: $want"
    [ "$2" = low ] && [ "$1" = 25 ] && { pane_row 0 | grep -qF "Probe top line" || fail_later "80x25: row 0"; }
    tmux_keys q
    wait_for "q" || fail_later "80x$1 $2: typing"
    tmux_keys Escape
    wait_file "$work/out" || fail_later "80x$1 $2: Escape"
}
view_case 24 "" 2 "+---Probe----+"
view_case 24 low 23 "+ESC exits---+"
view_case 24 low 19 "+---Probe----+"
view_case 25 low 24 "+ESC exits---+"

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

finish "terminal backend: all checks passed"
