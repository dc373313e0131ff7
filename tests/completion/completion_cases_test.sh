#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The completion's answers for a table of command lines of wlcctl,
# wlcctl-timeline, wlcsim and the simulator's control commands, in a
# directory holding one file (a.json) and one directory (sub).
# usage: completion_cases_test.sh COMPLETION_FILE
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=complete_line.sh
. "$here/complete_line.sh"
# shellcheck disable=SC1090
. "$1" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.json
mkdir sub

commands="alignment auth bidi conformance crc feature fwupdate info prop qiid session status tlv"
control="at auth_reply bind clear delay fault notify reply reset set setraw unbind"
faults="authstart_busy bad_crc bad_length error_frame missing refuse rxdone_never"
faults="$faults rxlen_excess rxlen_nodigits spurious_rxdone spurious_txdone"
faults="$faults trailing_bytes txdone_never wpc_not_ready wrong_seq wrong_type"
tx_attributes="txdata txdone txlen txlimitreason"

# function | command line (a trailing blank completes an empty word) | expected
cases=$(cat <<TABLE
_wlcctl|wlcctl |$commands
_wlcctl|wlcctl s|session status
_wlcctl|wlcctl --dev-dir /x -J st|status
_wlcctl|wlcctl --log-level d|debug
_wlcctl|wlcctl --log-level=w|warn
_wlcctl|wlcctl --dev-dir |sub
_wlcctl|wlcctl --wait-lock |
_wlcctl|wlcctl --ti|
_wlcctl|wlcctl --ver|--verbose --version
_wlcctl|wlcctl feature |get set
_wlcctl|wlcctl feature get |
_wlcctl|wlcctl auth s|send start
_wlcctl|wlcctl auth send |25 26 27
_wlcctl|wlcctl auth send --t|--timeout --tlv
_wlcctl|wlcctl info |compatibility maxpower negopower qispec txlimitreason
_wlcctl|wlcctl info qispec |
_wlcctl|wlcctl prop 5 0102 --i|--interval
_wlcctl|wlcctl prop --timeout -1 5 --re|--repeat
_wlcctl|wlcctl bidi --t|--tlv
_wlcctl|wlcctl alignment --watch 2 --c|--count
_wlcctl|wlcctl fwupdate --l|--log-level --long
_wlcctl|wlcctl crc --init |
_wlcctl|wlcctl crc 0102 --i|--init
_wlcctl|wlcctl session --k|--keep-going
_wlcctl|wlcctl session |- a.json sub
_wlcctl|wlcctl session a.json |
_wlcctl|wlcctl conformance --j|--json --junit
_wlcctl|wlcctl conformance --junit a|a.json
_wlcctl|wlcctl conformance --request |
_wlcctl|wlcctl prop 5 @|@- @a.json @sub/
_wlcctl|wlcctl auth send 25 @a|@a.json
_wlcsim|wlcsim |sub
_wlcsim|wlcsim --sc|--scenario
_wlcsim|wlcsim sub --scenario |a.json sub
_wlcsim|wlcsim sub -t a|a.json
_wlcsim|wlcsim --p|--pidfile
_wlcsim|wlcsim --rep|--replay --replay-strict
_wlcsim|wlcsim sub --quirk no-|no-ebusy no-notify
_wlcsim|wlcsim -q rxlen-|rxlen-hex rxlen-overstated
_wlcsim|wlcsim sub --replay a|a.json
_wlcctl_timeline|wlcctl-timeline --|--all --chrome --html --help --version
_wlcctl_timeline|wlcctl-timeline --html |a.json sub
_wlcsim_control|ctl |$control
_wlcsim_control|ctl fault |once times $faults
_wlcsim_control|ctl fault once mi|
_wlcsim_control|ctl fault once r|refuse rxdone_never rxlen_excess rxlen_nodigits
_wlcsim_control|ctl fault times |
_wlcsim_control|ctl fault times 3 w|wpc_not_ready wrong_seq wrong_type
_wlcsim_control|ctl fault times 3 refuse tx|$tx_attributes
_wlcsim_control|ctl fault refuse tx|$tx_attributes
_wlcsim_control|ctl fault refuse txlen EO|EOPNOTSUPP
_wlcsim_control|ctl fault missing batt|battery/fan_level
_wlcsim_control|ctl fault bad_crc |
_wlcsim_control|ctl clear b|bad_crc bad_length
_wlcsim_control|ctl clear refuse fan|fan_level
_wlcsim_control|ctl set se|serial_number
_wlcsim_control|ctl set alignment |
_wlcsim_control|ctl notify w|wpc_ready
_wlcsim_control|ctl delay |rxdone txdone
_wlcsim_control|ctl reply |
_wlcsim_control|ctl reply 5 e|echo
_wlcsim_control|ctl auth_reply |echo
_wlcsim_control|ctl unbind |on-open on-poll
_wlcsim_control|ctl unbind on-poll rxd|rxdata rxdone
_wlcsim_control|ctl unbind on-open rx|rxdata rxdone rxlen
_wlcsim_control|ctl at 1s unbind on-open b|
_wlcsim_control|ctl at |cancel
_wlcsim_control|ctl at cancel |
_wlcsim_control|ctl at 2s re|refuse reply reset
_wlcsim_control|ctl at 2s missing tx|$tx_attributes
_wlcsim_control|ctl at 500ms set a|alignment authstart authtype
_wlcsim_control|ctl at 1.5s fault once bad|bad_crc bad_length
_wlcsim_control|ctl at 1s at 2s s|set setraw spurious_rxdone spurious_txdone
TABLE
)

failures=0
while IFS='|' read -r function line expected; do
    # shellcheck disable=SC2086 # the expected words are split on purpose
    want=$(words $expected)
    got=$(complete_line "$function" "$line")
    if [ "$got" != "$want" ]; then
        echo "FAIL: $function '$line'" >&2
        echo "  expected: ${want//$'\n'/ }" >&2
        echo "  got:      ${got//$'\n'/ }" >&2
        failures=$((failures + 1))
    fi
done <<<"$cases"
[ "$failures" -eq 0 ] || exit 1
echo "completion cases: all passed"
