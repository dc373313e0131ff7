# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Fails when a dynamic relocation of LIBRARY names a function that LIBRARY
# itself exports: such a call goes through the PLT, and a definition that
# comes earlier in the process (the program's own crc8, say) takes it over.
# The host's binutils read the ELF of any target.
include(${CMAKE_CURRENT_LIST_DIR}/../support/dynamic_symbols.cmake)
wlc_dynamic_symbols(functions nm ${LIBRARY} --defined-only Tt)
execute_process(COMMAND readelf -rW ${LIBRARY}
  OUTPUT_VARIABLE relocations RESULT_VARIABLE readelf_result)
if(NOT readelf_result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()

set(bound_elsewhere)
foreach(name ${functions})
  # readelf names a versioned symbol as name@@VERSION or name@VERSION, and
  # ends the line there where relocations carry no addend (32-bit ARM).
  if(relocations MATCHES "[ \t]${name}(@[@A-Za-z0-9_.]*)?([ \t\n]|$)")
    list(APPEND bound_elsewhere ${name})
  endif()
endforeach()
if(bound_elsewhere)
  message(FATAL_ERROR "the library calls its exported functions through the PLT: ${bound_elsewhere}")
endif()
list(LENGTH functions count)
message(STATUS "no relocation against the library's own ${count} functions")
