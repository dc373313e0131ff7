// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The commands, one family per file. main.cpp parses the command line into
// these argument structs (as text: each command checks its own input, so
// that bad input gets one clear message) and calls the command, whose
// result is the exit code.
#pragma once

#include <string>
#include <vector>

namespace wlcctl {

class Context;

// status, info (cmd_status.cpp)
struct InfoArgs {
    std::string which;  // a name or an index; empty: all five
};
int runStatus(const Context &context);
int runInfo(const Context &context, const InfoArgs &args);

// alignment [--watch [INTERVAL] [--count N]] (cmd_alignment.cpp)
struct AlignmentArgs {
    bool watch = false;
    std::string interval;  // seconds; empty: the default
    std::string count;     // empty: until a signal
};
int runAlignment(const Context &context, const AlignmentArgs &args);

// feature get/set, qiid, fwupdate (cmd_controls.cpp)
struct FeatureArgs {
    std::string id;
    std::string value;
};
struct QiIdArgs {
    std::string id;
};
struct FwUpdateArgs {
    bool longForm = false;
    std::vector<std::string> numbers;
};
int runFeatureGet(const Context &context, const FeatureArgs &args);
int runFeatureSet(const Context &context, const FeatureArgs &args);
int runQiId(const Context &context, const QiIdArgs &args);
int runFwUpdate(const Context &context, const FwUpdateArgs &args);

// prop, bidi (cmd_requests.cpp)
struct RequestArgs {
    std::string type;
    std::string payload;
    std::string timeout;     // prop only; empty: the default
    std::string repeat;      // empty: once
    std::string interval;    // ms added between repeats; empty: none
    bool keepGoing = false;  // with --repeat: a failed try does not end the run
    bool tlv = false;
};
int runProp(const Context &context, const RequestArgs &args);
int runBidi(const Context &context, const RequestArgs &args);

// auth start, auth send (cmd_auth.cpp)
struct AuthSendArgs {
    std::string type;
    std::string message;
    std::string timeout;
    bool tlv = false;
};
int runAuthStart(const Context &context);
int runAuthSend(const Context &context, const AuthSendArgs &args);

// crc, tlv: offline, no driver (cmd_offline.cpp)
struct CrcArgs {
    std::string data;
    std::string init;
};
struct TlvArgs {
    std::string data;
    std::string tag;
};
int runCrc(const Context &context, const CrcArgs &args);
int runTlv(const Context &context, const TlvArgs &args);

// session [FILE|-] [--keep-going] (cmd_session.cpp)
struct SessionArgs {
    std::string file;  // empty or "-": stdin
    bool keepGoing = false;
};
int runSession(const Context &context, const SessionArgs &args);

// conformance [--active] [--request TYPE:HEX] [--timeout-ms N] [--junit FILE]
// (cmd_conformance.cpp)
struct ConformanceArgs {
    bool active = false;
    std::string request;    // TYPE:HEX; empty: the default request
    std::string timeoutMs;  // per test; empty: the default
    std::string junit;      // JUnit XML file; empty: none
};
int runConformance(const Context &context, const ConformanceArgs &args);

}  // namespace wlcctl
