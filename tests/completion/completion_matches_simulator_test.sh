#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The control-command words the completion offers are the simulator's:
# its attribute names are the files a mounted wlcsim shows, and the
# control file takes every fault name and every errno name offered.
# Skips (77) without a usable /dev/fuse, unless WLC_REQUIRE_SIM=1.
# usage: completion_matches_simulator_test.sh COMPLETION_FILE WLCSIM
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=complete_line.sh
. "$here/complete_line.sh"
# shellcheck disable=SC1090
. "$1" || exit 1
wlcsim=$2

skip() {
    if [ "${WLC_REQUIRE_SIM:-0}" = 1 ]; then
        echo "FAIL: $* (WLC_REQUIRE_SIM=1)" >&2
        exit 1
    fi
    echo "skipped: $*"
    exit 77
}
[ -e /dev/fuse ] || skip "no /dev/fuse"
command -v fusermount3 >/dev/null || skip "no fusermount3"

work=$(mktemp -d)
mnt=$work/mnt
mkdir "$mnt"
cleanup() {
    fusermount3 -u "$mnt" 2>/dev/null
    # The simulator exits once unmounted; wait for it so nothing is left.
    if [ -s "$work/pid" ]; then
        local pid i
        pid=$(cat "$work/pid")
        for ((i = 0; i < 100; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT
status=0
"$wlcsim" "$mnt" --daemon --pidfile "$work/pid" --log "$work/log" 2>"$work/stderr" || status=$?
[ "$status" -eq 69 ] && skip "$(cat "$work/stderr")"
[ "$status" -eq 0 ] || { echo "FAIL: wlcsim exited with $status: $(cat "$work/stderr")" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# control COMMAND: the control file takes COMMAND.
control() {
    printf '%s\n' "$1" >"$mnt/control/ctl" 2>/dev/null
}

# The attributes: the device directory's files, serial_number, and the
# battery's fan_level by its control-file name.
mounted=$( (ls "$mnt/wireless/device"; echo serial_number; echo battery/fan_level) | LC_ALL=C sort)
offered=$(complete_line _wlcsim_control "ctl notify ")
[ "$mounted" = "$offered" ] ||
    fail "attributes differ:"$'\n'"$(diff <(echo "$mounted") <(echo "$offered"))"

# Each fault, with an argument where it needs one, is taken and cleared.
for fault in $(complete_line _wlcsim_control "ctl fault " | grep -vxE 'once|times'); do
    case $fault in
        refuse | missing) command="$fault txlen" ;;
        error_frame) command="$fault 5" ;;
        *) command=$fault ;;
    esac
    control "fault $command" || fail "the control file refuses 'fault $command'"
    control "clear $fault" || fail "the control file refuses 'clear $fault'"
done
for errno in $(complete_line _wlcsim_control "ctl fault refuse txlen "); do
    control "fault refuse txlen $errno" || fail "the control file refuses errno name $errno"
done
control clear || fail "the control file refuses 'clear'"
# And it refuses a name it does not know, so the checks above can fail.
control "fault no_such_fault" && fail "the control file takes an unknown fault"

[ "$failures" -eq 0 ] || { cat "$work/log" >&2; exit 1; }
echo "completion matches the simulator"
