# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The test bed core (LIBRARY) exports exactly the functions that its header
# (HEADER) declares with WLCSIM_TB_API, and no other symbol.
include(${CMAKE_CURRENT_LIST_DIR}/../support/dynamic_symbols.cmake)
if(NOT NM)
  set(NM nm)
endif()
# Every defined symbol: functions and data alike.
wlc_dynamic_symbols(exported ${NM} ${LIBRARY} --defined-only "A-Za-z")
list(REMOVE_ITEM exported WLCSIM_TB_0)

file(READ ${HEADER} header_text)
string(REGEX MATCHALL "WLCSIM_TB_API[^;(]*[ *]wlcsim_tb_[a-z0-9_]+\\(" declarations "${header_text}")
set(declared)
foreach(declaration ${declarations})
  string(REGEX REPLACE ".*[ *](wlcsim_tb_[a-z0-9_]+)\\($" "\\1" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)

if(NOT exported STREQUAL declared)
  message(FATAL_ERROR "exported symbols differ from the header\n  exported: ${exported}\n  declared: ${declared}")
endif()
list(LENGTH declared count)
message(STATUS "exports match the header (${count} functions)")
