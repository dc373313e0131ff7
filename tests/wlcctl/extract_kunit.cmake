# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Extracts the kernel's KTAP parser (tools/testing/kunit of the newest
# /usr/src/linux-source-*.tar.xz, Debian's linux-source-6.1) into
# DEST/linux/tools/testing/kunit, once per tarball: the conformance suite
# reads wlcctl's KTAP back with it. Without a tarball nothing is extracted
# and the case that needs it skips.
#
# usage: cmake -DDEST=DIR -P extract_kunit.cmake
file(GLOB tarballs /usr/src/linux-source-*.tar.xz)
if(NOT tarballs)
  message(STATUS "no /usr/src/linux-source-*.tar.xz (Debian: linux-source-6.1): kunit.py not extracted")
  file(REMOVE_RECURSE ${DEST})
  return()
endif()
list(SORT tarballs COMPARE NATURAL ORDER DESCENDING)
list(GET tarballs 0 tarball)
get_filename_component(top ${tarball} NAME)
string(REGEX REPLACE "\\.tar\\.xz$" "" top ${top})
set(stamp ${DEST}/extracted-from)
# kunit.py finds the kernel tree by its own path, so it keeps it:
# DEST/linux/tools/testing/kunit/kunit.py.
set(script ${DEST}/linux/tools/testing/kunit/kunit.py)
if(EXISTS ${stamp} AND EXISTS ${script})
  file(READ ${stamp} from)
  if(from STREQUAL tarball AND NOT ${tarball} IS_NEWER_THAN ${stamp})
    message(STATUS "kunit.py already extracted from ${tarball}")
    return()
  endif()
endif()
file(REMOVE_RECURSE ${DEST})
file(MAKE_DIRECTORY ${DEST})
execute_process(COMMAND tar -xJf ${tarball} -C ${DEST} ${top}/tools/testing/kunit
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${DEST}/${top}/tools/testing/kunit/kunit.py)
  message(FATAL_ERROR "cannot extract ${top}/tools/testing/kunit from ${tarball}")
endif()
file(RENAME ${DEST}/${top} ${DEST}/linux)
file(WRITE ${stamp} ${tarball})
message(STATUS "kunit.py extracted from ${tarball}")
