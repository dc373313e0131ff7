# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The cases PROGRAM lists (PROGRAM --list) are the CASES that ctest runs one
# by one: a case added to the program and not registered fails here.
# EMULATOR: what runs PROGRAM in a cross build (empty otherwise).
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} --list OUTPUT_VARIABLE listed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --list failed")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
list(SORT listed)
set(registered ${CASES})
list(SORT registered)
if(NOT listed STREQUAL registered)
  message(FATAL_ERROR "the program's cases differ from those registered\n  listed: ${listed}\n  registered: ${registered}")
endif()
