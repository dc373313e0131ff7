// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/exchange.h"

#include "framing/packet_frame.h"
#include "transport/data_request.h"
#include "wlcproto.h"

namespace wlctest {

std::string answerFrame(uint8_t sequence, uint8_t type, const std::string &payload) {
    std::string frame;
    frame.push_back(static_cast<char>((sequence << 5) | type));
    frame.push_back(static_cast<char>(payload.size()));
    frame += payload;
    const uint8_t crc =
        crc8(0xFF, reinterpret_cast<const uint8_t *>(frame.data()), static_cast<uint32_t>(frame.size()));
    frame.push_back(static_cast<char>(crc));
    return frame;
}

void stageAnswer(const DriverDir &driver, const std::string &answer) {
    driver.write("txdone", "1");
    driver.write("rxdone", "1");
    driver.write("rxlen", std::to_string(answer.size()) + "\n");
    driver.write("rxdata", answer);
}

std::vector<std::string> withPaths(const DriverDir &driver, const std::vector<std::string> &lines) {
    std::vector<std::string> result;
    for (std::string line : lines) {
        const size_t at = line.find('@');
        if (at != std::string::npos) line.replace(at, 1, driver.deviceDir() + "/");
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> problems(const LogCapture &log) {
    std::vector<std::string> result;
    for (const std::string &line : log.lines()) {
        if (line.rfind("W/", 0) == 0 || line.rfind("E/", 0) == 0) result.push_back(line);
    }
    return result;
}

double pacingWaitMs() {
    const double start = monotonicMs();
    wlc::waitForNextRequest();
    return monotonicMs() - start;
}

int nextFrameSequence() {
    uint8_t frame[3];
    size_t length = 0;
    if (wlc::prepareOrvelPacket(0, nullptr, &length, frame) != WLC_OK) return -1;
    return frame[0] >> 5;
}

}  // namespace wlctest
