// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// One self-contained HTML page of captured sessions: the request list and,
// beside it, an SVG timeline with a row per request (its done-flag waits,
// wakes, refusals and resets), drawn by an inline script from the session
// data embedded in the page. Nothing is fetched: it opens offline.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture_input.h"

namespace wlctimeline {

// Writes the page of captures read one after another, taking each
// capture's steps as they are read, once: it holds the request in progress
// and the one before with their marks and text lines, writing each
// request's entry once the next request has begun, whatever the steps'
// times.
class HtmlPageWriter {
public:
    // `names`: the captures', for the title, in the order they come.
    HtmlPageWriter(std::ostream &out, const std::vector<std::string> &names);
    ~HtmlPageWriter();
    HtmlPageWriter(const HtmlPageWriter &) = delete;
    HtmlPageWriter &operator=(const HtmlPageWriter &) = delete;

    // One step of the capture being read; `capture` has its name and kind.
    void step(const Capture &capture, const Access &step);
    // The capture has no more steps: writes its data.
    void endCapture(const Capture &capture);
    // After the last capture: the rest of the page.
    void finish();

    class Session;

private:
    std::ostream &out_;
    std::unique_ptr<Session> session_;
    int sessions_ = 0;
};

// The data the page draws, one entry per capture.
nlohmann::ordered_json htmlPageData(const std::vector<Capture> &captures);
std::string htmlPage(const std::vector<Capture> &captures);

}  // namespace wlctimeline
