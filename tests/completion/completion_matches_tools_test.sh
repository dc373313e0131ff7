#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The completion offers what the tools offer, no more, no less: every
# command, subcommand and option that `wlcctl ... --help` lists, every
# option of `wlcsim --help`, every control-command word of its usage, and
# every fault its manual page describes. A new command, option or fault
# without its completion fails here.
# usage: completion_matches_tools_test.sh COMPLETION_FILE WLCCTL WLCSIM WLCSIM_MANUAL_SOURCE WLCCTL_TIMELINE
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=complete_line.sh
. "$here/complete_line.sh"
# shellcheck disable=SC1090
. "$1" || exit 1
wlcctl=$2 wlcsim=$3 manual=$4 timeline=$5

failures=0
# same WHAT EXPECTED GOT: the two word lists (one per line) are equal.
same() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1" >&2
        diff <(echo "$2") <(echo "$3") | sed -n 's/^</  missing from the completion:/p; s/^>/  offered but not by the tool:/p' >&2
        failures=$((failures + 1))
    fi
}

# The options of one CLI11 help text (the "Options:" section).
help_options() {
    sed -n '/^Options:/,/^$/p' | grep -oE '(^ +|,)--?[A-Za-z][-A-Za-z]*' | tr -d ' ,' | LC_ALL=C sort -u
}
# The subcommands of one CLI11 help text (the "Subcommands:" section).
help_subcommands() {
    sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][-a-z]*\) .*/\1/p' | LC_ALL=C sort -u
}

# Every command line of wlcctl, down to the leaves ("feature get", ...).
leaves=()
add_command() {
    local command=$1 subcommands
    # shellcheck disable=SC2086 # the command's words
    subcommands=$("$wlcctl" $command --help | help_subcommands)
    if [ -z "$subcommands" ]; then
        leaves+=("$command")
        return
    fi
    same "subcommands of 'wlcctl${command:+ $command}'" "$subcommands" "$(complete_line _wlcctl "wlcctl $command ")"
    local subcommand
    for subcommand in $subcommands; do
        add_command "${command:+$command }$subcommand"
    done
}
add_command ""
[ ${#leaves[@]} -gt 5 ] || { echo "FAIL: the help of $wlcctl lists no commands" >&2; exit 1; }

global_options=$("$wlcctl" --help | help_options)
same "global options of wlcctl" "$global_options" "$(complete_line _wlcctl "wlcctl -")"
# Global options may also follow the command.
for command in "${leaves[@]}"; do
    # shellcheck disable=SC2086 # the command's words
    same "options of 'wlcctl $command'" \
        "$( ("$wlcctl" $command --help | help_options; echo "$global_options") | LC_ALL=C sort -u)" \
        "$(complete_line _wlcctl "wlcctl $command -")"
done

# wlcsim's options: "  -s, --scenario FILE", "      --version".
same "options of wlcsim" \
    "$("$wlcsim" --help | grep -oE '^ +(-[a-z], )?--[a-z][-a-z]*' | grep -oE -- '--?[a-z][-a-z]*' | LC_ALL=C sort -u)" \
    "$(complete_line _wlcsim "wlcsim -")"

# wlcsim's quirks: the first word of each line of --list-quirks.
same "quirks of wlcsim" \
    "$("$wlcsim" --list-quirks | cut -d' ' -f1 | LC_ALL=C sort -u)" \
    "$(complete_line _wlcsim "wlcsim --quirk " | LC_ALL=C sort -u)"

# wlcctl-timeline's options: "  --all   ...", "  -h, --help  ...".
same "options of wlcctl-timeline" \
    "$("$timeline" --help | grep -oE '^ +(-[a-z], )?--[a-z][-a-z]*' | grep -oE -- '--?[a-z][-a-z]*' | LC_ALL=C sort -u)" \
    "$(complete_line _wlcctl_timeline "wlcctl-timeline -")"

# Every word of the control commands' usage is offered somewhere: the
# command words, the fault limits, the delay names, echo, cancel.
offered=$(
    for word in "" fault "fault times 1" delay "reply 5" at; do
        complete_line _wlcsim_control "ctl $word "
    done | LC_ALL=C sort -u
)
usage_words=$("$wlcsim" --help | sed -n '/^Control commands/,/^See /p' | sed '1d;$d' |
    grep -oE '(^|[ |])[a-z][a-z_]+' | tr -d ' |' | grep -vxE 'time|or' | LC_ALL=C sort -u)
missing=$(LC_ALL=C comm -23 <(echo "$usage_words") <(echo "$offered"))
same "control-command words of 'wlcsim --help'" "" "$missing"

# The faults of the manual page: "**fault NAME**" entries.
documented=$(grep -oE '\*\*fault [a-z_]+' "$manual" | sed 's/.* //' | grep -vxE 'once|times' | LC_ALL=C sort -u)
offered_faults=$(complete_line _wlcsim_control "ctl fault " | grep -vxE 'once|times')
same "faults of $(basename "$manual")" "$documented" "$offered_faults"

[ "$failures" -eq 0 ] || exit 1
echo "completion matches the tools: ${#leaves[@]} commands"
