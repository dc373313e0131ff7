// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Chrome Trace Event JSON (the object form, {"traceEvents": [...]}) of
// captured sessions, for the Perfetto UI and chrome://tracing: one process
// per capture; a track for the requests, one for the pacing gaps between
// them, one for the simulated driver's own events and one per attribute.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture_input.h"

namespace wlctimeline {

// Writes the trace of captures read one after another, taking each
// capture's steps as they are read: it holds the slices and marks it
// draws of one capture and that capture's requests, not its steps. A
// capture's events go out when the capture ends, in time order.
class ChromeTraceWriter {
public:
    explicit ChromeTraceWriter(std::ostream &out);
    ~ChromeTraceWriter();
    ChromeTraceWriter(const ChromeTraceWriter &) = delete;
    ChromeTraceWriter &operator=(const ChromeTraceWriter &) = delete;

    // One step of the capture being read; `capture` has its name and kind.
    void step(const Capture &capture, const Access &step);
    // The capture has no more steps: writes its events.
    void endCapture(const Capture &capture);
    // After the last capture: closes the document (no line end).
    void finish();

    class Session;

private:
    std::ostream &out_;
    std::unique_ptr<Session> session_;
    int sessions_ = 0;
    bool first_ = true;
};

// The whole trace of captures already read, as text and as a document.
std::string chromeTraceJson(const std::vector<Capture> &captures);
nlohmann::ordered_json chromeTrace(const std::vector<Capture> &captures);

}  // namespace wlctimeline
