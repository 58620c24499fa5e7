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
set -u
probe=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 77; }
work=$(mktemp -d)
round=0
sock=$work/tmux.0
tm() { tmux -S "$sock" "$@"; }
cleanup() { for s in "$work"/tmux.*; do tmux -S "$s" kill-server 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; echo "--- pane:"; tm capture-pane -p -t t 2>/dev/null; failures=$((failures + 1)); }

# wait_for TEXT: until the pane shows TEXT (20 s at most: a loaded machine is slow to redraw)
wait_for() {
    for _ in $(seq 200); do
        tm capture-pane -p -t t 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
# wait_file FILE: until the probe's report is there
wait_file() {
    for _ in $(seq 400); do [ -s "$1" ] && return 0; sleep 0.05; done
    return 1
}

# given_back: stty, run after the probe, found canonical mode and echo on
given_back() { grep -qE '(^| )icanon( |$)' "$work/stty" && grep -qE '(^| )echo( |$)' "$work/stty"; }

start() { # width height [probe mode]: a new tmux server and session running the probe, then stty
    tm kill-server 2>/dev/null
    round=$((round + 1))
    sock=$work/tmux.$round # a server of its own: never one that is still shutting down
    rm -f "$work/out" "$work/stty" "$work/tones"
    tm -f /dev/null new-session -d -s t -x "$1" -y "$2" \
        "env -u LC_ALL -u LC_CTYPE LANG=${locale:-C.UTF-8} TERM=screen $probe $work/out ${3:-}; stty -a > $work/stty; sleep 60" ||
        fail "tmux did not start"
    tm set-hook -g alert-bell "run-shell 'echo tone >>$work/tones'"
}
# wait_tones N: until the error tone has sounded N times
wait_tones() {
    for _ in $(seq 200); do
        [ "$(cat "$work/tones" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
pane_row() { tm capture-pane -p -t t | sed -n "$(($1 + 1))p"; }

# 1. drawing, keys, F10
start 80 25
wait_for "Probe" || fail "the title never showed"
wait_for "ESC exits" || fail "the prompt never showed"
tm capture-pane -p -t t | sed -n 3p | grep -qF -- "+---Probe----+" || fail "top border line"
tm send-keys -t t a b c BSpace d
wait_for "abd" || fail "typing and Backspace"
tm send-keys -t t Down F10
wait_file "$work/out" || fail "F10 did not end the run"
grep -qx "result=2 text=abd" "$work/out" || fail "result: $(cat "$work/out")"
wait_file "$work/stty" || fail "stty did not run after the probe"
given_back || fail "terminal not given back after a normal end"

# 2. Escape alone, at once
start 80 25
wait_for "Probe" || fail "second start"
t0=$(date +%s%N)
tm send-keys -t t Escape
wait_file "$work/out" || fail "Escape did not end the run"
t1=$(date +%s%N)
grep -qx "result=0 text=" "$work/out" || fail "Escape result: $(cat "$work/out")"
[ $(( (t1 - t0) / 1000000 )) -lt 900 ] || fail "Escape took $(( (t1 - t0) / 1000000 )) ms"

# 3. too small: the message, keys dropped, then resized
start 40 10
wait_for "Terminal too small" || fail "no message on a small terminal"
pane_row 0 | grep -qF "80x24 needed" || fail "the size needed is not on the first line"
# Read as one text, the lines say it all: nothing is cut off at the edge.
tm capture-pane -p -t t | tr '\n' ' ' | tr -s ' ' |
    grep -qF "this one is 40x10. Enlarge the window to go on, or press Escape to leave this screen" ||
    fail "the message is not readable at 40x10"
tm send-keys -t t x y z F10
tm resize-window -t t -x 80 -y 25
wait_for "Probe" || fail "the screen did not come back after the resize"
[ -e "$work/out" ] && fail "F10 reached the screen while it could not be seen"
tm capture-pane -p -t t | grep -qF "xyz" && fail "typing reached the screen while it could not be seen"
tm resize-window -t t -x 70 -y 25
wait_for "Terminal too small" || fail "no message after shrinking"
tm send-keys -t t Escape
wait_file "$work/out" || fail "Escape did not leave the screen while it could not be seen"
grep -qx "result=0 text=" "$work/out" || fail "after the small terminal: $(cat "$work/out")"

# 4. 80x24: rows 0-23 as they are while row 24 is blank; a screen on row 24 moves the view
# view_case HEIGHT MODE ROW TEXT: on a terminal of 80xHEIGHT the probe (MODE: "" or low) shows
# TEXT on pane row ROW, and a hidden row is mentioned exactly when HEIGHT is 24 and MODE low.
view_case() {
    start 80 "$1" "$2"
    wait_for "ESC exits" || { fail "80x$1 $2: the prompt never showed"; return; }
    pane_row "$3" | grep -qF -- "$4" || fail "80x$1 $2: pane row $3 does not show: $4"
    local noted=no
    tm capture-pane -p -t t | grep -qF "1 row above" && noted=yes
    local want=no
    [ "$1" = 24 ] && [ "$2" = low ] && want=yes
    [ "$noted" = "$want" ] || fail "80x$1 $2: note of a hidden row shown: $noted, wanted: $want"
    [ "$2" = low ] && [ "$1" = 25 ] && { pane_row 0 | grep -qF "Probe top line" || fail "80x25: row 0"; }
    tm send-keys -t t q
    wait_for "q" || fail "80x$1 $2: typing"
    tm send-keys -t t Escape
    wait_file "$work/out" || fail "80x$1 $2: Escape"
}
view_case 24 "" 2 "+---Probe----+"
view_case 24 low 23 "+ESC exits---+"
view_case 24 low 19 "+---Probe----+"
view_case 25 low 24 "+ESC exits---+"

# 5. SIGTERM gives the terminal back
start 80 25
wait_for "Probe" || fail "fourth start"
shell_pid=$(tm list-panes -t t -F '#{pane_pid}')
pid=$(pgrep -P "$shell_pid" -f terminal_probe | head -1)
if [ -n "$pid" ]; then kill -TERM "$pid"; else fail "the probe's process was not found"; fi
wait_file "$work/stty" || fail "the probe did not end on SIGTERM"
[ -s "$work/out" ] && fail "the probe went on after SIGTERM"
given_back || fail "terminal not given back after SIGTERM"

# 6. typed characters in the code page, in a UTF-8 locale and under LANG=C
start 80 25
wait_for "Probe" || fail "UTF-8: start"
tm send-keys -t t -l "aü"
tm send-keys -t t -l "€"
wait_tones 1 || fail "UTF-8: no tone for a character that code page 850 lacks"
tm send-keys -t t -l "ß"
wait_for "aüß" || fail "UTF-8: typed umlauts are not drawn"
tm send-keys -t t F10
wait_file "$work/out" || fail "UTF-8: F10"
[ "$(cat "$work/out")" = "result=1 text=a"$'\x81\xe1' ] || fail "UTF-8: typed as $(od -c "$work/out")"
locale=C start 80 25
wait_for "Probe" || fail "LANG=C: start"
tm send-keys -t t -l "aü"
wait_tones 1 || fail "LANG=C: no tone for a byte that the locale cannot read"
tm send-keys -t t -l "b"
wait_for "ab" || fail "LANG=C: the key after an umlaut did not arrive"
tm send-keys -t t F10
wait_file "$work/out" || fail "LANG=C: F10"
[ "$(cat "$work/out")" = "result=1 text=ab" ] || fail "LANG=C: typed as $(od -c "$work/out")"

[ "$failures" -eq 0 ] && echo "terminal backend: all checks passed"
exit "$failures"
