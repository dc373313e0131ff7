# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Shared part of the cross toolchain files: Debian's cross compiler for
# WLC_CROSS_TRIPLE, its libraries under /usr/<triple>, and qemu-user to run
# what is built (tests at build time and under ctest) on this machine.
#
# The including file sets WLC_CROSS_TRIPLE, CMAKE_SYSTEM_PROCESSOR and
# WLC_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${WLC_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${WLC_CROSS_TRIPLE}-g++)

# Libraries only from the target's tree; headers and CMake packages also from
# the host, where the header-only ones (nlohmann-json, CLI11) live.
set(CMAKE_FIND_ROOT_PATH /usr/${WLC_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config must not hand out the host's libraries either.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${WLC_CROSS_TRIPLE}/pkgconfig)

find_program(WLC_CROSS_QEMU_PATH ${WLC_CROSS_QEMU})
if(NOT WLC_CROSS_QEMU_PATH)
  message(FATAL_ERROR "${WLC_CROSS_QEMU} not found (Debian: qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${WLC_CROSS_QEMU_PATH} -L /usr/${WLC_CROSS_TRIPLE})
