# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The library's Android face (src/platform/platform_face.h) built on a host,
# against the AOSP headers and libraries that Debian packages: liblog for
# the log (android-liblog-dev) and libcutils for properties.h and the trace
# markers (android-libcutils-dev). Debian's cutils/properties.h wants the
# device C library's <sys/system_properties.h>, which tests/android_host
# stands in for; Debian's libcutils has no property_get, which the program
# that loads the library supplies (the tests: support/property_table.cpp).

set(WLC_ANDROID_LIBRARY_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
find_path(WLC_ANDROID_INCLUDE_DIR android/log.h HINTS /usr/include/android)
find_path(WLC_CUTILS_INCLUDE_DIR cutils/trace.h HINTS /usr/include/android)
find_library(WLC_LIBLOG_LIBRARY NAMES log HINTS ${WLC_ANDROID_LIBRARY_DIR})
find_library(WLC_LIBCUTILS_LIBRARY NAMES cutils HINTS ${WLC_ANDROID_LIBRARY_DIR})
if(NOT WLC_ANDROID_INCLUDE_DIR OR NOT WLC_CUTILS_INCLUDE_DIR OR NOT WLC_LIBLOG_LIBRARY
   OR NOT WLC_LIBCUTILS_LIBRARY)
  message(FATAL_ERROR "WLC_PLATFORM_ANDROID needs liblog's and libcutils' headers and libraries "
    "(Debian: android-liblog-dev android-libcutils-dev)")
endif()
get_filename_component(WLC_ANDROID_LIBRARY_DIR ${WLC_LIBLOG_LIBRARY} DIRECTORY)

# What the library's objects compile and link with to take the Android face.
add_library(wlc_android_face INTERFACE)
target_compile_definitions(wlc_android_face INTERFACE WLC_PLATFORM_ANDROID)
target_include_directories(wlc_android_face SYSTEM INTERFACE
  ${WLC_ANDROID_INCLUDE_DIR} ${WLC_CUTILS_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/tests/android_host)
target_link_libraries(wlc_android_face INTERFACE ${WLC_LIBLOG_LIBRARY} ${WLC_LIBCUTILS_LIBRARY})
