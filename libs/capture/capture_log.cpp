// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Telling the two capture formats apart, and reading a capture a line at a
// time from text or from a file.
#include "capture_log.h"
#include "capture_file.h"
#include "capture_parsers.h"
#include "trace_record.h"

namespace capture {

CaptureReader::CaptureReader(StepHandler onStep) : onStep_(std::move(onStep)) {}

CaptureReader::~CaptureReader() = default;

std::optional<CaptureFormat> lineFormat(std::string_view line) {
    if (line.substr(0, 3) == kByteOrderMark) line.remove_prefix(3);
    TraceRecord record;
    if (parseTraceRecord(line, &record)) return CaptureFormat::WlcsimTrace;
    if (isStraceLine(std::string(line))) return CaptureFormat::Strace;
    return std::nullopt;
}

void CaptureReader::line(std::string text) {
    ++lines_;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (lines_ == 1 && text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return;  // blank: neither format has anything on it
    if (!reader_) {
        // The first line that either format reads tells which this is; a
        // line before it that neither reads (cut off at its start, say) is
        // one that the capture's own reader would skip too.
        const std::optional<CaptureFormat> format = lineFormat(text);
        if (!format) {
            ++skipped_;
            return;
        }
        format_ = *format;
        reader_ = format_ == CaptureFormat::WlcsimTrace ? wlcsimTraceReader(&onStep_, &skipped_)
                                                        : straceReader(&onStep_, &skipped_);
    }
    reader_->line(text, lines_);
}

void CaptureReader::finish() {
    if (reader_) reader_->finish();
}

Capture parseCapture(const std::string &text) {
    Capture capture;
    CaptureReader reader([&capture](CaptureStep &&step) { capture.steps.push_back(std::move(step)); });
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        reader.line(text.substr(pos, end - pos));
        pos = end + 1;
    }
    reader.finish();
    capture.format = reader.format();
    capture.lines = reader.lines();
    capture.skippedLines = reader.skippedLines();
    return capture;
}

bool streamCaptureFile(const std::string &path, CaptureReader *reader, std::string *error) {
    CaptureFile file;
    if (!file.open(path, error)) return false;
    error->clear();
    while (file.pull(reader, error)) {
    }
    return error->empty();
}

bool readCaptureFile(const std::string &path, Capture *out, std::string *error) {
    Capture capture;
    CaptureReader reader([&capture](CaptureStep &&step) { capture.steps.push_back(std::move(step)); });
    if (!streamCaptureFile(path, &reader, error)) return false;
    capture.format = reader.format();
    capture.lines = reader.lines();
    capture.skippedLines = reader.skippedLines();
    *out = std::move(capture);
    return true;
}

}  // namespace capture
