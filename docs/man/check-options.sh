#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Every command and option a tool's --help lists is described in its manual
# page source: a new option without its documentation fails here.
# usage: check-options.sh MAN_SOURCE_DIR WLCCTL WLCCTL_TIMELINE [WLCSIM]
set -u
dir=$1 wlcctl=$2 timeline=$3 wlcsim=${4:-}
failures=0

# The options of a help text: "  -h,--help", "  -s, --scenario FILE",
# "      --version", "  --timeout MS".
help_options() {
    grep -oE '^ +(-[A-Za-z],? ?)?--?[A-Za-z][-A-Za-z]*' | grep -oE -- '--?[A-Za-z][-A-Za-z]*' | sort -u
}
# The subcommands of a CLI11 help text.
help_subcommands() {
    sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][-a-z]*\) .*/\1/p'
}
# documented PAGE WORD WHAT: PAGE names WORD in bold ("**--long**",
# "**fwupdate --long**"; the source escapes hyphens as "\-").
documented() {
    if ! sed 's/\\//g' "$dir/$1" | grep -qE -- "\*\*([^*]* )?$2[* ]"; then
        echo "check-options: $1 does not describe $3 $2" >&2
        failures=$((failures + 1))
    fi
}

check_wlcctl() {
    local command=$1 subcommands option subcommand
    # shellcheck disable=SC2086 # the command's words
    for option in $("$wlcctl" $command --help | help_options); do
        documented wlcctl.1.md "$option" "the option of wlcctl${command:+ $command}"
    done
    # shellcheck disable=SC2086
    subcommands=$("$wlcctl" $command --help | help_subcommands)
    for subcommand in $subcommands; do
        documented wlcctl.1.md "${command:+$command }$subcommand" "the command"
        check_wlcctl "${command:+$command }$subcommand"
    done
}
check_wlcctl ""

for option in $("$timeline" --help | help_options); do
    documented wlcctl-timeline.1.md "$option" "the option"
done
if [ -n "$wlcsim" ]; then
    for option in $("$wlcsim" --help | sed '/^Control commands/,$d' | help_options); do
        documented wlcsim.1.md "$option" "the option"
    done
fi
[ "$failures" -eq 0 ] || exit 1
echo "check-options: every option and command is described"
