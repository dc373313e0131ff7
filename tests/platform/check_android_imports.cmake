cmake_minimum_required(VERSION 3.16)
# The library built with its Android face must take its properties, its
# log and its trace markers from the platform: each of these is an
# undefined symbol of LIBRARY. The host face's reads of the environment
# (properties, log level) must be gone.
execute_process(COMMAND nm -D --undefined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "U [A-Za-z_][A-Za-z0-9_]*" entries "${nm_output}")
set(imported)
foreach(entry ${entries})
  string(REGEX REPLACE "^U " "" name "${entry}")
  list(APPEND imported ${name})
endforeach()

set(required
  property_get
  __android_log_vprint __android_log_is_loggable
  atrace_get_enabled_tags atrace_begin_body atrace_end_body)
set(missing)
foreach(name ${required})
  if(NOT name IN_LIST imported)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the Android face does not call: ${missing}\n  undefined symbols: ${imported}")
endif()
if("getenv" IN_LIST imported)
  message(FATAL_ERROR "the Android face still reads the environment (getenv)")
endif()
list(JOIN required ", " required_text)
message(STATUS "the Android face calls ${required_text}")
