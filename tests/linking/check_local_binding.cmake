# Fails when a dynamic relocation of LIBRARY names a function that LIBRARY
# itself exports: such a call goes through the PLT, and a definition that
# comes earlier in the process (the program's own crc8, say) takes it over.
# The host's binutils read the ELF of any target.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
execute_process(COMMAND readelf -rW ${LIBRARY}
  OUTPUT_VARIABLE relocations RESULT_VARIABLE readelf_result)
if(NOT nm_result EQUAL 0 OR NOT readelf_result EQUAL 0)
  message(FATAL_ERROR "nm or readelf failed on ${LIBRARY}")
endif()

string(REGEX MATCHALL "[0-9a-f]+ [Tt] [A-Za-z_][A-Za-z0-9_]*" entries "${nm_output}")
set(bound_elsewhere)
foreach(entry ${entries})
  string(REGEX REPLACE ".* " "" name "${entry}")
  # readelf names a versioned symbol as name@@VERSION or name@VERSION, and
  # ends the line there where relocations carry no addend (32-bit ARM).
  if(relocations MATCHES "[ \t]${name}(@[@A-Za-z0-9_.]*)?([ \t\n]|$)")
    list(APPEND bound_elsewhere ${name})
  endif()
endforeach()
if(bound_elsewhere)
  message(FATAL_ERROR "the library calls its exported functions through the PLT: ${bound_elsewhere}")
endif()
list(LENGTH entries count)
message(STATUS "no relocation against the library's own ${count} functions")
