# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# bash completion for wlcctl, wlcctl-timeline, wlcsim and wlcsim's control
# commands.
#
# Installed under each tool's name in completions/, so that bash-completion
# loads it for whichever tool is completed first. It uses
# bash's own compgen only, so it also works sourced without bash-completion.
#
# _wlcsim_control completes one control-file command line; bind it to a
# helper that writes its arguments to the control file, for instance
#   ctl() { printf '%s\n' "$*" > "$M/control/ctl"; }
#   complete -F _wlcsim_control ctl
#
# The word lists below are checked against the tools' --help, the simulator's
# mounted files and the manual pages by tests/completion.

_wlcctl_global_options="--dev-dir --psp-dir --batt-dir -v --verbose -q --quiet
  --log-level -J --json --wait-lock --version -h --help"
_wlcctl_commands="status info alignment feature qiid fwupdate prop bidi auth crc
  tlv session conformance"
_wlcctl_info_names="qispec compatibility maxpower negopower txlimitreason"
_wlcctl_log_levels="verbose debug info warn error silent"

# The options of one command ("feature get", "prop", ...).
_wlcctl_command_options() {
    case $1 in
        alignment) echo "--watch --count" ;;
        fwupdate) echo "--long" ;;
        prop) echo "--timeout --tlv --repeat --interval --keep-going" ;;
        bidi) echo "--tlv --repeat --interval --keep-going" ;;
        "auth send") echo "--timeout --tlv" ;;
        crc) echo "--init" ;;
        session) echo "--keep-going" ;;
        conformance) echo "--active --request --timeout-ms --junit" ;;
    esac
}

# Sets COMPREPLY to the words of $1 that start with $2.
_wlcctl_reply_words() {
    local IFS=$' \t\n'
    # shellcheck disable=SC2207 # the words are plain, no blanks in them
    COMPREPLY=($(compgen -W "$1" -- "$2"))
    return 0
}

# Prints the words of $1 but $2.
_wlcctl_without() {
    local word out=""
    for word in $1; do
        [ "$word" = "$2" ] || out="$out $word"
    done
    echo "$out"
}

# Sets COMPREPLY to the files (or, with -d, directories) that start with $1.
_wlcctl_reply_paths() {
    local kind=-f
    if [ "$1" = -d ]; then
        kind=-d
        shift
    fi
    local IFS=$'\n'
    # shellcheck disable=SC2207 # one path per line
    COMPREPLY=($(compgen "$kind" -- "$1"))
    compopt -o filenames 2>/dev/null
    return 0
}

# Sets COMPREPLY to "@" and each file that starts with $1, quoted for the
# shell; directories end in "/" and leave the word open. readline would
# quote the "@" itself as a word-break character, so these are handed over
# as they are (no -o filenames) and $2, the typed text before the replaced
# word, is taken off each.
_wlcctl_reply_at_paths() {
    local IFS=$'\n' path reply
    COMPREPLY=()
    for path in $(compgen -f -- "$1"); do
        reply="@$(printf '%q' "$path")"
        [ -d "$path" ] && reply="$reply/"
        COMPREPLY+=("${reply#"$2"}")
    done
    [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
    return 0
}

_wlcctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --option=value arrives as three words: --option, =, value.
    if [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [ "$cur" = "=" ]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    fi
    # bash also splits words at the other characters of COMP_WORDBREAKS, "@"
    # among them by default: "@pay" arrives as the words "@" and "pay". Yet
    # readline keeps a leading "@" in the word that a reply replaces, so
    # that word is "@pay" here. It, and the text before it in the word as
    # typed (up to the cursor):
    local replaced=$cur
    [ "$prev" = "@" ] && replaced="@$cur"
    local typed=${COMP_LINE:0:COMP_POINT}
    typed=${typed##*[[:blank:]]}

    case $prev in
        --dev-dir | --psp-dir | --batt-dir)
            _wlcctl_reply_paths -d "$cur"
            return 0
            ;;
        --log-level)
            _wlcctl_reply_words "$_wlcctl_log_levels" "$cur"
            return 0
            ;;
        --junit)
            _wlcctl_reply_paths "$cur" ""
            return 0
            ;;
        --wait-lock | --timeout | --repeat | --interval | --count | --init | --request | \
            --timeout-ms)
            COMPREPLY=()
            return 0
            ;;
    esac

    # The command (and subcommand) so far, and how many arguments follow it.
    local command="" positional=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --dev-dir | --psp-dir | --batt-dir | --log-level | --wait-lock | \
                --timeout | --repeat | --interval | --count | --init | --request | \
                --timeout-ms | --junit)
                # The option's value is the next word (or the one after "=").
                [ "${COMP_WORDS[i + 1]}" = "=" ] && ((i++))
                ((i++))
                ;;
            -* | =) ;;
            @)
                # "@" split off an @FILE argument: it and its file are one.
                [ $((i + 1)) -lt "$COMP_CWORD" ] && ((i++))
                ((positional++))
                ;;
            *)
                if [ -z "$command" ]; then
                    command=$word
                elif [ "$positional" -eq 0 ] && { [ "$command" = feature ] || [ "$command" = auth ]; }; then
                    command="$command $word"
                else
                    ((positional++))
                fi
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options=$_wlcctl_global_options
        [ -n "$command" ] && options="$options $(_wlcctl_command_options "$command")"
        _wlcctl_reply_words "$options" "$cur"
        return 0
    fi
    # Byte strings may come from a file: @FILE, or @- for stdin.
    if [[ $typed == @* && $typed == *"$replaced" ]]; then
        _wlcctl_reply_at_paths "${typed#@}" "${typed%"$replaced"}"
        [ "$typed" = "@" ] && COMPREPLY+=("@-")
        return 0
    fi

    case $command in
        "") _wlcctl_reply_words "$_wlcctl_commands" "$cur" ;;
        feature) _wlcctl_reply_words "get set" "$cur" ;;
        auth) _wlcctl_reply_words "start send" "$cur" ;;
        info) [ "$positional" -eq 0 ] && _wlcctl_reply_words "$_wlcctl_info_names" "$cur" ;;
        "auth send") [ "$positional" -eq 0 ] && _wlcctl_reply_words "25 26 27" "$cur" ;;
        session)
            if [ "$positional" -eq 0 ]; then
                _wlcctl_reply_paths "$cur"
                [ -z "$cur" ] || [ "$cur" = - ] && COMPREPLY+=("-")
            fi
            ;;
        *) COMPREPLY=() ;;
    esac
    return 0
}

_wlcsim_options="-s --scenario -t --trace -r --replay --replay-strict -l --log -d
  --daemon -p --pidfile -v --verbose -q --quirk --list-quirks -h --help --version
  --list-faults --list-attributes"
_wlcsim_quirks="missing-rxlen flag-text plain-file-poll poll-always no-notify
  serial-no-line-end rxlen-hex rxlen-overstated stale-rxdone ccreset-needs-newline
  txlen-needs-newline no-ebusy slow-answer spurious-wakes slow-reset
  reset-keeps-rxdone reset-keeps-send"

_wlcsim() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
        -s | --scenario | -t | --trace | -r | --replay | -l | --log | -p | --pidfile)
            _wlcctl_reply_paths "$cur"
            return 0
            ;;
        -q | --quirk)
            _wlcctl_reply_words "$_wlcsim_quirks" "$cur"
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        _wlcctl_reply_words "$_wlcsim_options" "$cur"
    else
        _wlcctl_reply_paths -d "$cur" # the mount point
    fi
    return 0
}

_wlcctl_timeline_options="--all --chrome --html --version -h --help"

_wlcctl_timeline() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if [[ $cur == -* ]]; then
        _wlcctl_reply_words "$_wlcctl_timeline_options" "$cur"
    else
        _wlcctl_reply_paths "$cur" # the captures
    fi
    return 0
}

# The simulator's control file.
_wlcsim_control_commands="fault clear set setraw notify delay reply auth_reply at
  unbind bind reset"
_wlcsim_faults="refuse missing txdone_never rxdone_never spurious_txdone
  spurious_rxdone bad_crc wrong_seq wrong_type bad_length trailing_bytes
  error_frame rxlen_excess rxlen_nodigits wpc_not_ready authstart_busy"
_wlcsim_attributes="rxdata txdata rxlen txlen rxdone txdone stream serial_number
  alignment fan_level battery/fan_level authtype features wpc_ready ccreset
  authstart ptmc_id compatibility qispec fwupdate_data qiid maxpower negopower
  txlimitreason"
_wlcsim_errno_names="EBUSY EOPNOTSUPP EIO EINVAL EAGAIN EPERM ENODEV"

# The words that may follow words[start..] of a control command line (an
# "at TIME" prefix starts a command of its own; "fault" may be left out there).
_wlcsim_control_next() {
    local start=$1 cur=$2
    shift 2
    local words=("$@")
    local count=$((${#words[@]} - start)) first=${words[start]:-}
    if [ "$count" -eq 0 ]; then
        _wlcctl_reply_words "$_wlcsim_control_commands" "$cur"
        return
    fi
    case $first in
        at)
            if [ "$count" -eq 1 ]; then
                _wlcctl_reply_words "cancel" "$cur"
            elif [ "${words[start + 1]}" != cancel ]; then
                if [ "$count" -eq 2 ]; then
                    _wlcctl_reply_words "$(_wlcctl_without "$_wlcsim_control_commands" at) $_wlcsim_faults" "$cur"
                else
                    _wlcsim_control_next $((start + 2)) "$cur" "${words[@]}"
                fi
            fi
            ;;
        fault)
            _wlcsim_fault_next $((start + 1)) "$cur" "${words[@]}"
            ;;
        clear)
            case $count in
                1) _wlcctl_reply_words "$_wlcsim_faults" "$cur" ;;
                2) [[ ${words[start + 1]} == refuse || ${words[start + 1]} == missing ]] &&
                    _wlcctl_reply_words "$_wlcsim_attributes" "$cur" ;;
            esac
            ;;
        set | setraw | notify)
            [ "$count" -eq 1 ] && _wlcctl_reply_words "$_wlcsim_attributes" "$cur"
            ;;
        delay)
            [ "$count" -eq 1 ] && _wlcctl_reply_words "txdone rxdone" "$cur"
            ;;
        reply)
            [ "$count" -eq 2 ] && _wlcctl_reply_words "echo" "$cur"
            ;;
        auth_reply)
            [ "$count" -eq 1 ] && _wlcctl_reply_words "echo" "$cur"
            ;;
        unbind)
            case $count in
                1) _wlcctl_reply_words "on-open on-poll" "$cur" ;;
                2) [[ ${words[start + 1]} == on-open || ${words[start + 1]} == on-poll ]] &&
                    _wlcctl_reply_words "$(_wlcctl_without "$_wlcsim_attributes" battery/fan_level)" "$cur" ;;
            esac
            ;;
        *)
            # A fault without the word "fault" (only after "at TIME").
            [ "$start" -gt 0 ] && _wlcsim_fault_next "$start" "$cur" "${words[@]}"
            ;;
    esac
}

# The words after "fault": [once | times N] NAME [ARGS].
_wlcsim_fault_next() {
    local start=$1 cur=$2
    shift 2
    local words=("$@")
    local count=$((${#words[@]} - start)) first=${words[start]:-}
    if [ "$count" -eq 0 ]; then
        _wlcctl_reply_words "once times $_wlcsim_faults" "$cur"
        return
    fi
    case $first in
        once)
            if [ "$count" -eq 1 ]; then
                _wlcctl_reply_words "$(_wlcctl_without "$_wlcsim_faults" missing)" "$cur"
            else
                _wlcsim_fault_next $((start + 1)) "$cur" "${words[@]}"
            fi
            ;;
        times)
            if [ "$count" -eq 2 ]; then
                _wlcctl_reply_words "$(_wlcctl_without "$_wlcsim_faults" missing)" "$cur"
            elif [ "$count" -gt 2 ]; then
                _wlcsim_fault_next $((start + 2)) "$cur" "${words[@]}"
            fi
            ;;
        refuse)
            case $count in
                1) _wlcctl_reply_words "$_wlcsim_attributes" "$cur" ;;
                2) _wlcctl_reply_words "$_wlcsim_errno_names" "$cur" ;;
            esac
            ;;
        missing)
            [ "$count" -eq 1 ] && _wlcctl_reply_words "$_wlcsim_attributes" "$cur"
            ;;
    esac
}

# Completes a control command line given as arguments of any command.
_wlcsim_control() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]}
    _wlcsim_control_next 0 "$cur" "${COMP_WORDS[@]:1:COMP_CWORD-1}"
    return 0
}

complete -F _wlcctl wlcctl
complete -F _wlcsim wlcsim
complete -F _wlcctl_timeline wlcctl-timeline
