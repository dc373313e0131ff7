# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Fails when a tool turns JSON into text other than through jsonText()
# (tools/common/json_text.h): a plain dump() throws on text that is not
# UTF-8, and the tools' documents carry text from outside.
file(GLOB_RECURSE sources ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
set(found "")
foreach(source ${sources})
  if(source MATCHES "/tools/common/json_text\\.h$")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "\\.dump\\(|<< *[A-Za-z_]*(json|Json|document|doc|event)\\b")
  foreach(line ${lines})
    string(APPEND found "\n${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "JSON written without jsonText():${found}")
endif()
message(STATUS "every JSON document of the tools goes through jsonText()")
