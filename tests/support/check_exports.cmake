# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Compares the dynamic symbols that LIBRARY defines with the functions that
# HEADER declares; any difference fails.
#   DECLARATION   a regular expression that matches one declaration up to
#                 its "(": the name is the identifier just before it
#   SYMBOL_TYPES  the nm symbol types that count (default TtWw: functions;
#                 "A-Za-z" makes exported data fail as well)
#   IGNORE        symbols that are no declaration (a version node's own)
include(${CMAKE_CURRENT_LIST_DIR}/dynamic_symbols.cmake)
if(NOT NM)
  set(NM nm)
endif()
if(NOT SYMBOL_TYPES)
  set(SYMBOL_TYPES TtWw)
endif()
wlc_dynamic_symbols(exported ${NM} ${LIBRARY} --defined-only "${SYMBOL_TYPES}")
if(IGNORE)
  list(REMOVE_ITEM exported ${IGNORE})
endif()

file(READ ${HEADER} header_text)
string(REGEX MATCHALL "${DECLARATION}" declarations "${header_text}")
set(declared)
foreach(declaration ${declarations})
  string(REGEX REPLACE ".*[^A-Za-z0-9_]([A-Za-z0-9_]+)\\($" "\\1" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)

if(NOT exported STREQUAL declared)
  message(FATAL_ERROR "exported symbols differ from the header\n  exported: ${exported}\n  declared: ${declared}")
endif()
list(LENGTH declared count)
message(STATUS "exports match the header (${count} functions)")
