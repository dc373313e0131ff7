# Compares the dynamic symbols that LIBRARY defines with the functions that
# HEADER declares; any difference fails.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TtWw] [A-Za-z_][A-Za-z0-9_]*" entries "${nm_output}")
set(exported)
foreach(entry ${entries})
  string(REGEX REPLACE ".* " "" name "${entry}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)

file(READ ${HEADER} header_text)
string(REGEX MATCHALL "\n(WlcStatus|int32_t|uint8_t) [A-Za-z0-9_]+\\(" declarations "${header_text}")
set(declared)
foreach(declaration ${declarations})
  string(REGEX REPLACE "^\n[A-Za-z0-9_]+ ([A-Za-z0-9_]+)\\($" "\\1" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)

if(NOT exported STREQUAL declared)
  message(FATAL_ERROR "exported functions differ from the header\n  exported: ${exported}\n  declared: ${declared}")
endif()
list(LENGTH declared count)
message(STATUS "exports match the header (${count} functions)")
