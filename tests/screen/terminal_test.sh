#!/usr/bin/env bash
# The terminal backend in a real terminal (tmux), through terminal_probe:
#   - the bordered screen with its title, prompt and fields is drawn;
#   - typed letters, Down, Backspace and F10 arrive as PC key codes (result = field number + 1);
#   - Escape alone ends the run at once (short Escape delay);
#   - a terminal smaller than 80x25 shows a message, and growing it brings the screen back;
#   - after SIGTERM, and after a normal end, the terminal is given back (echo and canonical
#     mode on again, as stty reports).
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

# wait_for TEXT: until the pane shows TEXT (5 s at most)
wait_for() {
    for _ in $(seq 100); do
        tm capture-pane -p -t t 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
# wait_file FILE: until the probe's report is there
wait_file() {
    for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.05; done
    return 1
}

# given_back: stty, run after the probe, found canonical mode and echo on
given_back() { grep -qE '(^| )icanon( |$)' "$work/stty" && grep -qE '(^| )echo( |$)' "$work/stty"; }

start() { # width height: a new tmux server and session running the probe, then stty
    tm kill-server 2>/dev/null
    round=$((round + 1))
    sock=$work/tmux.$round # a server of its own: never one that is still shutting down
    rm -f "$work/out" "$work/stty"
    tm -f /dev/null new-session -d -s t -x "$1" -y "$2" \
        "env TERM=screen $probe $work/out; stty -a > $work/stty; sleep 60" || fail "tmux did not start"
}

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

# 3. too small, then resized
start 60 20
wait_for "need at least 80x25" || fail "no message on a small terminal"
tm resize-window -t t -x 80 -y 25
wait_for "Probe" || fail "the screen did not come back after the resize"
tm send-keys -t t Escape
wait_file "$work/out" || fail "Escape after the resize"

# 4. SIGTERM gives the terminal back
start 80 25
wait_for "Probe" || fail "fourth start"
shell_pid=$(tm list-panes -t t -F '#{pane_pid}')
pid=$(pgrep -P "$shell_pid" -f terminal_probe | head -1)
if [ -n "$pid" ]; then kill -TERM "$pid"; else fail "the probe's process was not found"; fi
wait_file "$work/stty" || fail "the probe did not end on SIGTERM"
[ -s "$work/out" ] && fail "the probe went on after SIGTERM"
given_back || fail "terminal not given back after SIGTERM"

[ "$failures" -eq 0 ] && echo "terminal backend: all checks passed"
exit "$failures"
