# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# 32-bit ARM, hard float (armhf) with Debian's g++-arm-linux-gnueabihf; run
# under qemu-arm.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(WLC_CROSS_TRIPLE arm-linux-gnueabihf)
set(WLC_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
# GCC notes that the passing of some structures changed in GCC 7.1; all of
# the tree and its libraries are built by this one compiler, so the notes
# only bury real messages.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
