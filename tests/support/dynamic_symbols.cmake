# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# For the scripts (cmake -P) that check a library's dynamic symbols.
#
# wlc_dynamic_symbols(VAR NM LIBRARY NM_OPTION TYPES) sets VAR to the sorted
# names of the dynamic symbols that `NM -D NM_OPTION LIBRARY` lists with a
# type letter out of TYPES ("TtWw", "U", ...), without symbol versions. A
# failing nm ends the script.
function(wlc_dynamic_symbols var nm library option types)
  execute_process(COMMAND ${nm} -D ${option} ${library}
    OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${library}")
  endif()
  string(REGEX MATCHALL " [${types}] [A-Za-z_][A-Za-z0-9_]*" entries "${output}")
  set(names)
  foreach(entry ${entries})
    string(REGEX REPLACE ".* " "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  list(SORT names)
  set(${var} ${names} PARENT_SCOPE)
endfunction()
