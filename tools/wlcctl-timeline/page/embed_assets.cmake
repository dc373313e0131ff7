# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Writes a header that holds the page's script and style sheet as string
# literals, so that wlcctl-timeline writes self-contained pages without
# looking for files at run time.
#   cmake -DOUT=header -DSCRIPT=timeline_page.js -DSTYLE=timeline_page.css -P embed_assets.cmake
file(READ "${SCRIPT}" script)
file(READ "${STYLE}" style)
foreach(text script style)
  string(FIND "${${text}}" ")wlcpage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} holds the raw string delimiter )wlcpage\"")
  endif()
endforeach()
file(WRITE "${OUT}" "// Generated from tools/wlcctl-timeline/page by embed_assets.cmake; do not edit.
#pragma once
namespace wlctimeline {
inline const char kPageScript[] = R\"wlcpage(${script})wlcpage\";
inline const char kPageStyle[] = R\"wlcpage(${style})wlcpage\";
}  // namespace wlctimeline
")
