# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

cmake_minimum_required(VERSION 3.16)
# The library built with its Android face must take its properties, its
# log and its trace markers from the platform: each of these is an
# undefined symbol of LIBRARY. The host face's reads of the environment
# (properties, log level) must be gone.
include(${CMAKE_CURRENT_LIST_DIR}/../support/dynamic_symbols.cmake)
wlc_dynamic_symbols(imported nm ${LIBRARY} --undefined-only U)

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
