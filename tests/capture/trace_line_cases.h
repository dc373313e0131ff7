// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Lines of a wlcsim trace that are no event, with why: every reader of a
// trace (the capture reader, the timeline, the test bed) skips and counts
// them through the same decoder, and reads nothing out of them.
#pragma once

namespace capturetest {

struct UnreadableTraceLine {
    const char *why;
    const char *line;
};

inline const UnreadableTraceLine kUnreadableTraceLines[] = {
    {"cut short by a crash", R"({"ts_ns":20,"ev":"write","attr":"txl)"},
    {"not json", "not json"},
    {"not an object", "[1,2]"},
    {"no ev", R"({"ts_ns":1,"attr":"txlen"})"},
    {"ev empty", R"({"ts_ns":1,"ev":""})"},
    {"ev not a text", R"({"ts_ns":1,"ev":5})"},
    {"no time", R"({"ev":"ccreset"})"},
    {"time a float", R"({"ts_ns":1e300,"ev":"ccreset"})"},
    {"time past LLONG_MAX", R"({"ts_ns":18446744073709551615,"ev":"ccreset"})"},
    {"time negative", R"({"ts_ns":-5,"ev":"ccreset"})"},
    {"time a text", R"({"ts_ns":"5","ev":"ccreset"})"},
    {"hex of odd length", R"({"ts_ns":1,"ev":"write","attr":"txlen","fh":1,"hex":"3","result":1})"},
    {"hex with a non-digit", R"({"ts_ns":1,"ev":"read","attr":"rxdata","fh":1,"hex":"2501zz"})"},
    {"hex with a blank", R"({"ts_ns":1,"ev":"tx","mode":"framed","hex":"25 01"})"},
    {"hex not a text", R"({"ts_ns":1,"ev":"change","attr":"txdone","hex":31})"},
    {"hex given twice, the last not hex", R"({"ts_ns":1,"ev":"tx","hex":"31","hex":[]})"},
    {"fh a float", R"({"ts_ns":1,"ev":"release","attr":"txlen","fh":1.5})"},
    {"fh past LLONG_MAX", R"({"ts_ns":1,"ev":"release","attr":"txlen","fh":18446744073709551615})"},
    {"pid past INT_MAX", R"({"ts_ns":1,"ev":"write","attr":"txlen","pid":4294967296,"fh":1,"hex":"35"})"},
    {"offset a text", R"({"ts_ns":1,"ev":"write","attr":"txlen","fh":1,"offset":"0","hex":"35"})"},
    {"a flag that is no boolean", R"({"ts_ns":1,"ev":"control","cmd":"clear","ok":"no"})"},
    {"a text that is no string", R"({"ts_ns":1,"ev":"open","attr":5,"mode":"w","fh":1})"},
    {"pid given twice, the last a text", R"({"ts_ns":1,"ev":"ccreset","pid":7,"pid":"7"})"},
    {"a time only in a nested object", R"({"x":{"ts_ns":1},"ev":"ccreset"})"},
    {"text after the object", R"({"ts_ns":1,"ev":"ccreset"} {)"},
};

}  // namespace capturetest
