# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Helpers for the completion tests: complete a command line with the
# functions of the completion file, as bash would.
# shellcheck shell=bash

# complete_line FUNCTION LINE: prints the candidates for LINE, one per line,
# sorted. The cursor is at the end of LINE: a LINE ending in a blank
# completes an empty word. "--opt=value" splits at "=" as bash does.
complete_line() {
    local function=$1 line=$2
    local words=()
    read -r -a words <<<"${line//=/ = }"
    [[ $line == *" " ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# words WORD...: prints the words one per line, sorted, as complete_line does.
words() {
    [ $# -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort
}
