# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# wlc_add_folder(DIR): add_subdirectory() for a folder the build expects.
# A folder that is missing, or has no CMakeLists.txt, stops the configuration
# with its name, instead of leaving out what it builds without a word.
function(wlc_add_folder dir)
  if(IS_ABSOLUTE ${dir})
    set(path ${dir})
  else()
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endif()
  if(NOT EXISTS ${path}/CMakeLists.txt)
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${path})
    message(FATAL_ERROR "${shown}/CMakeLists.txt is missing: the folder ${shown} is part of this build")
  endif()
  add_subdirectory(${dir})
endfunction()
