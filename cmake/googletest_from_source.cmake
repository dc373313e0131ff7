# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# GoogleTest built from source with the project's compiler, for cross builds:
# the installed GTest is the host's. Debian's googletest package ships the
# sources in /usr/src/googletest. Gives the same targets as find_package(GTest).
set(WLC_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources, built for the target in cross builds (Debian: googletest)")
if(NOT EXISTS ${WLC_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "cross-built tests need GoogleTest's sources in "
    "${WLC_GOOGLETEST_SOURCE_DIR} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${WLC_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
