# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Installed package files: a CMake package (find_package(wlcproto) gives the
# imported target wlcproto::wlcproto) and a pkg-config file, both carrying
# the one project version.
include(CMakePackageConfigHelpers)

set(WLC_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wlcproto)

install(EXPORT wlcprotoTargets
  NAMESPACE wlcproto::
  DESTINATION ${WLC_CMAKE_PACKAGE_DIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/wlcprotoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/wlcprotoConfig.cmake
  INSTALL_DESTINATION ${WLC_CMAKE_PACKAGE_DIR})
# The SONAME carries the major version, so that is what must match.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/wlcprotoConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/wlcprotoConfig.cmake
  ${PROJECT_BINARY_DIR}/wlcprotoConfigVersion.cmake
  DESTINATION ${WLC_CMAKE_PACKAGE_DIR})

# The .pc file finds the prefix from its own place, so an installed tree can
# be moved (or installed with `cmake --install --prefix`) as a whole.
set(WLC_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(WLC_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(WLC_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(WLC_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH WLC_PC_UP /${WLC_PC_DIR} /)
  string(REGEX REPLACE "/$" "" WLC_PC_UP "${WLC_PC_UP}")
  set(WLC_PC_PREFIX "\${pcfiledir}/${WLC_PC_UP}")
  set(WLC_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(WLC_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wlcproto.pc.in
  ${PROJECT_BINARY_DIR}/wlcproto.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wlcproto.pc DESTINATION ${WLC_PC_DIR})
