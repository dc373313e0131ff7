# 32-bit ARM, hard float (armhf) with Debian's g++-arm-linux-gnueabihf; run
# under qemu-arm.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(WLC_CROSS_TRIPLE arm-linux-gnueabihf)
set(WLC_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
