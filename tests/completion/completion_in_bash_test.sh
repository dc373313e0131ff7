#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The completion in a real interactive bash with its default COMP_WORDBREAKS
# (which holds "@" and "="), run under tmux: each case types a command line,
# presses TAB and reads back the line that bash shows. The hand-made
# COMP_WORDS of completion_cases_test.sh cannot show how bash splits words.
# usage: completion_in_bash_test.sh COMPLETION_FILE
# Exits 77 (skipped) when tmux is missing.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v tmux >/dev/null || {
    echo "tmux not found: skipped"
    exit 77
}

work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/files" "$work/files/sub"
touch "$work/files/payload.bin" "$work/files/sub/cert.bin" "$work/files/a.json" \
    "$work/files/my file.bin"

# A bare bash: no rc files, a fixed prompt, the completion file sourced.
cat >"$work/rc" <<RC
PS1='\$ '
PROMPT_COMMAND=
# No history file: nothing is written into \$work as the shell goes.
unset HISTFILE
bind 'set bell-style none'
. '$completion'
cd '$work/files'
RC
tmux -S "$socket" -f /dev/null new-session -d -x 200 -y 20 \
    "env -i HOME='$work' TERM=screen PATH='$PATH' bash --noprofile --rcfile '$work/rc' -i"

# The pane's last line that holds a prompt (tmux drops trailing blanks).
prompt_line() {
    tmux -S "$socket" capture-pane -p | grep '^\$' | tail -n 1
}

# wait_for_pane PATTERN: waits (up to 5 s) until the pane shows a line that
# matches the grep pattern.
wait_for_pane() {
    local tries screen
    for ((tries = 0; tries < 50; tries++)); do
        screen=$(tmux -S "$socket" capture-pane -p)
        grep -q -- "$1" <<<"$screen" && return 0
        sleep 0.1
    done
    return 1
}

# wait_for TEXT: waits (up to 5 s) for the prompt line to be "$ TEXT".
wait_for() {
    local tries want="\$ $1"
    want=${want%"${want##*[! ]}"}
    for ((tries = 0; tries < 50; tries++)); do
        [ "$(prompt_line)" = "$want" ] && return 0
        sleep 0.1
    done
    return 1
}

wait_for "" || {
    echo "FAIL: bash did not start" >&2
    tmux -S "$socket" capture-pane -p >&2
    exit 1
}
# shellcheck disable=SC2016 # the pane's shell expands it
tmux -S "$socket" send-keys 'echo "[$COMP_WORDBREAKS]"' Enter
# The echoed line ends in "]" (the command line itself ends in a quote).
wait_for_pane ']$' || {
    echo "FAIL: the shell did not print COMP_WORDBREAKS" >&2
    tmux -S "$socket" capture-pane -p >&2
    exit 1
}
case $(tmux -S "$socket" capture-pane -p) in
    *"@"*"]"*) ;;
    *)
        echo "FAIL: the default COMP_WORDBREAKS lacks @" >&2
        exit 1
        ;;
esac
tmux -S "$socket" send-keys C-l

# typed line | the line after TAB and a "|" typed after it (so "x |" shows
# that bash ended the word with a blank)
cases=$(cat <<'TABLE'
wlcctl prop 3 @pay|wlcctl prop 3 @payload.bin 
wlcctl prop 3 @su|wlcctl prop 3 @sub/
wlcctl prop 3 @my|wlcctl prop 3 @my\ file.bin 
wlcctl auth send 25 @sub/c|wlcctl auth send 25 @sub/cert.bin 
wlcctl bidi 5 @payload.bin --re|wlcctl bidi 5 @payload.bin --repeat 
wlcctl --log-level=w|wlcctl --log-level=warn 
wlcctl pr|wlcctl prop 
TABLE
)

failures=0
while IFS='|' read -r typed expected; do
    expected="$expected|"
    tmux -S "$socket" send-keys -l "$typed"
    tmux -S "$socket" send-keys Tab
    tmux -S "$socket" send-keys -l "|"
    if ! wait_for "$expected"; then
        echo "FAIL: '$typed' + TAB" >&2
        echo "  expected: '\$ $expected'" >&2
        echo "  got:      '$(prompt_line)'" >&2
        failures=$((failures + 1))
    fi
    # Clear the line for the next case.
    tmux -S "$socket" send-keys C-u
    wait_for "" || {
        echo "FAIL: the line did not clear after '$typed'" >&2
        failures=$((failures + 1))
    }
done <<<"$cases"
[ "$failures" -eq 0 ] || exit 1
echo "completion in bash: all passed"
