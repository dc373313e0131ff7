# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Compares the dynamic symbols that LIBRARY defines with the functions that
# HEADER declares; any difference fails.
include(${CMAKE_CURRENT_LIST_DIR}/../support/dynamic_symbols.cmake)
if(NOT NM)
  set(NM nm)
endif()
wlc_dynamic_symbols(exported ${NM} ${LIBRARY} --defined-only TtWw)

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
