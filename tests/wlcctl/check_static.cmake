# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Fails unless BINARY is a static executable: no program interpreter and no
# shared library it needs, so that it runs on a device as it is copied.
execute_process(COMMAND ${READELF} --program-headers --dynamic ${BINARY}
  OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${BINARY}")
endif()
if(headers MATCHES "INTERP|\\(NEEDED\\)")
  string(REGEX MATCHALL "[^\n]*(INTERP|\\(NEEDED\\))[^\n]*" found "${headers}")
  message(FATAL_ERROR "${BINARY} is not static:\n${found}")
endif()
message(STATUS "${BINARY} is static")
