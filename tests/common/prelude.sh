# shellcheck shell=bash
# What the shell tests share. A test sources it first, after its own `set` options:
#
#   . "$(dirname "${BASH_SOURCE[0]}")/../common/prelude.sh"
#
# and then has:
#   work                a folder of the test's own under $TMPDIR (else /tmp), removed when the
#                       test exits, however it exits
#   at_exit COMMAND     COMMAND (one string, run by eval) is run on exit too, before the folder
#                       goes; the latest first
#   fail TEXT           "FAIL (CASE): TEXT" on standard error (plain "FAIL: TEXT" when the test
#                       sets no case_name), then what the test's own on_failure shows, if it
#                       defines one; exits with status 1
#   fail_later TEXT     the same lines, but the test goes on; `finish` ends it
#   finish [TEXT]       exits 1 after any fail_later, else prints TEXT (when given) and exits 0
#   skip TEXT           "SKIP (CASE): TEXT" on standard output, exit status 77 (the tests'
#                       SKIP_RETURN_CODE): TEXT says what is missing and how to install it
#   unknown_case        for the `*)` of a test's case list: says so, exit status 2
#   expect TEXT         $out holds TEXT (fails if not); refuse TEXT: it does not
#   standin FILE BODY   an executable bash script at FILE with BODY, for a command the test
#                       stands in for
#   wait_until COMMAND...  runs COMMAND every $wait_interval seconds (default 0.1) until it
#                       succeeds; status 1 when it has not within $wait_limit seconds (default
#                       20: a loaded machine is slow)
# and, for the tests that drive a terminal, tmux: each tmux_start starts a server of its own
# (its socket in $work, never one that is still shutting down), every server is killed on exit,
# and every error tone (the terminal's bell) in any of them is a line of $work/tones:
#   tmux_start WIDTH HEIGHT COMMAND...  a new server and session running COMMAND
#   tm ARGS...          tmux ARGS on the current server (its session is $tmux_session)
#   tmux_screen         what the pane shows now; tmux_keys KEYS...: send-keys; tmux_type TEXT:
#                       TEXT typed literally; tmux_resize WIDTH HEIGHT
#   tmux_shows TEXT     the pane shows TEXT; tmux_wait_for TEXT / tmux_wait_gone TEXT: until it
#                       does / no longer does, status 1 after $wait_limit seconds
#   tones               how many tones have sounded; tmux_wait_tones N: until N have
#   lines_as_ascii      a filter: the box-drawing characters of the terminal's borders as the
#                       headless dump draws them ('+', '-', '|'), so one expected line serves both
#   mouse_click ROW COL, mouse_double_click ROW COL, mouse_wheel up|down
#                       the mouse reports (xterm's SGR) that a terminal sends for a click of the
#                       first button at display row ROW, column COL (from 0, as capture-pane
#                       shows them), a double click there, a notch of the wheel; sent to the
#                       pane as its input, then a pause: ncurses takes the reports that come
#                       within a sixth of a second as one gesture, and a person's stand apart

work=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$0" .sh).XXXXXX") || {
    echo "FAIL: cannot make a temporary folder under ${TMPDIR:-/tmp}" >&2
    exit 1
}
wait_limit=${wait_limit:-20}
failures=0
prelude_exit_commands=()

at_exit() { prelude_exit_commands=("$1" "${prelude_exit_commands[@]}"); }

prelude_exit() {
    local command socket
    for command in "${prelude_exit_commands[@]}"; do
        eval "$command" || true
    done
    for socket in "$work"/tmux.*; do
        if [ -S "$socket" ]; then tmux -S "$socket" kill-server >/dev/null 2>&1 || true; fi
    done
    rm -rf "$work"
}
trap prelude_exit EXIT

prelude_report() {
    echo "FAIL${case_name:+ ($case_name)}: $*" >&2
    if declare -F on_failure >/dev/null; then
        on_failure >&2 || true
    fi
}
fail() {
    prelude_report "$@"
    exit 1
}
fail_later() {
    prelude_report "$@"
    failures=$((failures + 1))
    return 0
}
finish() {
    [ "$failures" -eq 0 ] || exit 1
    [ $# -eq 0 ] || echo "$*"
    exit 0
}
skip() {
    echo "SKIP${case_name:+ ($case_name)}: $*"
    exit 77
}
unknown_case() {
    echo "unknown case ${case_name:-}" >&2
    exit 2
}

# shellcheck disable=SC2154 # $out is the test's own: the output of what it ran last
expect() { grep -qF -- "$1" <<<"$out" || fail "expected the line: $1"; }
refuse() { if grep -qF -- "$1" <<<"$out"; then fail "did not expect: $1"; fi; }

standin() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
    chmod +x "$1"
}

wait_until() {
    local deadline=$((SECONDS + wait_limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep "${wait_interval:-0.1}"
    done
}

# ---- tmux ----

tmux_round=0
tmux_socket=$work/tmux.0
tmux_session="test"

tm() { tmux -S "$tmux_socket" "$@"; }

tmux_start() {
    local width=$1 height=$2
    shift 2
    unset TMUX
    tm kill-server >/dev/null 2>&1 || true
    tmux_round=$((tmux_round + 1))
    tmux_socket=$work/tmux.$tmux_round
    tm -f /dev/null new-session -d -s "$tmux_session" -x "$width" -y "$height" "$@" || return 1
    tm set-hook -g alert-bell "run-shell 'echo tone >>$work/tones'"
}

tmux_screen() { tm capture-pane -p -t "$tmux_session"; }
tmux_keys() { tm send-keys -t "$tmux_session" "$@"; }
tmux_type() { tm send-keys -t "$tmux_session" -l "$1"; }
tmux_resize() { tm resize-window -t "$tmux_session" -x "$1" -y "$2"; }
# (the pane is read whole before it is searched: under pipefail a `grep -q` that stops at the
# first match would end the capture with SIGPIPE, and a screen that shows TEXT would not count)
tmux_shows() {
    local pane
    pane=$(tmux_screen 2>/dev/null) || return 1
    [[ $pane == *"$1"* ]]
}
tmux_hides() { ! tmux_shows "$1"; }
tmux_wait_for() { wait_until tmux_shows "$1"; }
tmux_wait_gone() { wait_until tmux_hides "$1"; }

lines_as_ascii() { sed -e 's/┌/+/g' -e 's/┐/+/g' -e 's/└/+/g' -e 's/┘/+/g' -e 's/─/-/g' -e 's/│/|/g'; }

# An SGR report: button code, row, column (from 0; the report counts from 1), M for a press or
# m for a release. The reports of one gesture go in one send, as a terminal sends them.
sgr_report() { printf '\033[<%d;%d;%d%s' "$1" $(($3 + 1)) $(($2 + 1)) "$4"; }
mouse_send() { tm send-keys -t "$tmux_session" -l "$1" && sleep 0.3; }
mouse_click() { mouse_send "$(sgr_report 0 "$1" "$2" M)$(sgr_report 0 "$1" "$2" m)"; }
mouse_double_click() {
    local once
    once="$(sgr_report 0 "$1" "$2" M)$(sgr_report 0 "$1" "$2" m)"
    mouse_send "$once$once"
}
mouse_wheel() { if [ "$1" = up ]; then mouse_send "$(sgr_report 64 0 0 M)"; else mouse_send "$(sgr_report 65 0 0 M)"; fi; }

tones() { if [ -e "$work/tones" ]; then wc -l <"$work/tones"; else echo 0; fi; }
tones_at_least() { [ "$(tones)" -ge "$1" ]; }
tmux_wait_tones() { wait_until tones_at_least "$1"; }
