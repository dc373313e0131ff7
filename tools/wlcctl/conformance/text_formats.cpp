// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "text_formats.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "attribute_io.h"

namespace wlcctl::conformance {
namespace {

// The library reads a line into a 20-character buffer: 19 characters count.
constexpr size_t kCounted = 19;

// Keeps the line end apart from the text because checkHexIdentity() fails a line without one:
// "12\n" gives "12" and true, "12" gives "12" and false.
struct Line {
    std::string text;      // the first line, without its line end
    bool lineEnd = false;  // the first line ends with '\n'
};

// What follows the first '\n' is dropped here without a finding. An empty text gives an empty line
// with lineEnd false.
Line firstLine(const std::string &text) {
    const size_t end = text.find('\n');
    if (end == std::string::npos) return {text, false};
    return {text.substr(0, end), true};
}

// False when nothing is left at @p from, so an empty text is not hex. The cast in the loop is
// needed because isxdigit() is undefined for the negative values a char may hold.
bool isHexDigits(const std::string &text, size_t from) {
    if (from >= text.size()) return false;
    for (size_t i = from; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// Hex digits with an optional 0x prefix, as "%lx" and strtoul(16) take them.
bool isHex(const std::string &text) {
    // More than two characters are asked for, so that a bare "0x" does not count as a prefix; it
    // is then checked from its start and fails at the 'x'.
    const bool prefix = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return isHexDigits(text, prefix ? 2 : 0);
}

std::string number(unsigned long long value) { return std::to_string(value); }

// Adds a warning only; the callers go on to judge the content, so a long line can get a second
// finding.
void checkLongLine(const std::string &name, const Line &line, FormatFinding *finding) {
    if (line.text.size() > kCounted) {
        finding->warnings.push_back(name + " reads a line of " + number(line.text.size()) +
                                    " characters; the library reads only the first 19");
    }
}

// serial_number and ptmc_id: hex with a line end, since the library drops
// the last character it read.
void checkHexIdentity(const std::string &name, const std::string &text, FormatFinding *finding) {
    if (text.empty()) {
        finding->failures.push_back(name + " reads nothing; the library logs \"" +
                                    (name == "serial_number" ? "Serial is invalid" : "ptmc is invalid") +
                                    "\" (WLC_ERR_IO)");
        return;
    }
    const Line line = firstLine(text);
    if (!line.lineEnd) {
        finding->failures.push_back(name + " reads " + quoteText(text) +
                                    " with no line end; the library drops its last character");
        return;
    }
    // The added 1 stands for the line end: 18 characters and '\n' just fill the 19, while a line
    // of 19 characters pushes the '\n' out.
    if (line.text.size() + 1 > kCounted) {
        finding->failures.push_back(name + " reads a line of " + number(line.text.size()) +
                                    " characters: its line end is not among the 19 the library "
                                    "reads, so the library drops a real character");
        return;
    }
    // Has to come before the hex test, which "(null)" would fail.
    if (line.text == "(null)") {
        if (name == "serial_number") {
            finding->notes.push_back("serial_number reads \"(null)\": no charger present");
        } else {
            finding->warnings.push_back("ptmc_id reads \"(null)\"; the library reports code 0");
        }
        return;
    }
    // A line with nothing before its '\n' also ends up here, as isHex() refuses an empty text; the
    // value shown is then 0x0.
    if (!isHex(line.text)) {
        char value[24];
        // strtoull() stops at the first character that is not a hex digit, so "12G4" is reported
        // as 0x12. The longest result, "0x" with 16 digits and the terminator, takes 19 of the 24
        // bytes.
        std::snprintf(value, sizeof value, "0x%llx", std::strtoull(line.text.c_str(), nullptr, 16));
        finding->failures.push_back(name + " reads " + quoteText(text) +
                                    ": not hex; the library reads the value " + value);
    }
}

void checkRxlen(const std::string &text, FormatFinding *finding) {
    const Line line = firstLine(text);
    if (line.text.empty()) {
        finding->notes.push_back("rxlen is empty (no answer yet)");
        return;
    }
    // Leading blanks are passed over, as strtoul() does. A line of blanks alone puts i at its end,
    // which the test for digits below refuses, so it is reported as not decimal with the value 0.
    size_t i = line.text.find_first_not_of(" \t");
    if (i == std::string::npos) i = line.text.size();
    const size_t digits = line.text.find_first_not_of("0123456789", i);
    if (digits == std::string::npos && i < line.text.size()) return;
    // The base 10 parse stops at the first other character and the mask keeps 16 bits: "1f" gives
    // 1, "0x1f" gives 0, "65537x" gives 1.
    const unsigned long value = std::strtoul(line.text.c_str(), nullptr, 10) & 0xffffUL;
    // Only the wording depends on this, both branches are failures: "1f" is called hex, "12 mm"
    // not a decimal number.
    if (isHex(line.text.substr(i))) {
        finding->failures.push_back("rxlen reads " + quoteText(text) +
                                    ": hex, not decimal; the library reads rxlen in decimal and "
                                    "takes " +
                                    number(value));
    } else {
        finding->failures.push_back("rxlen reads " + quoteText(text) +
                                    ": not a decimal number; the library takes " + number(value) +
                                    (value == 0 ? " and refuses it (\"Error parsing rxlen\")" : ""));
    }
}

// The five info values and fan_level: decimal, as strtol(10) / "%d" read.
void checkDecimal(const std::string &name, const std::string &text, FormatFinding *finding) {
    const bool fan = name == "fan_level";
    if (text.empty()) {
        finding->failures.push_back(
            name + " reads nothing; the library " +
            (fan ? "logs \"Error reading fan level\" (WLC_ERR_IO)" : "returns WLC_ERR_NOT_SUPPORTED"));
        return;
    }
    const Line line = firstLine(text);
    // Follows the way strtol() reads: blanks, then at most one sign, then digits. i ends at the
    // first digit and stop just after the last one; in " -42mA" they are 2 and 4. When both are
    // equal there is no digit at all.
    size_t i = line.text.find_first_not_of(" \t");
    if (i == std::string::npos) i = line.text.size();
    if (i < line.text.size() && (line.text[i] == '-' || line.text[i] == '+')) ++i;
    const size_t end = line.text.find_first_not_of("0123456789", i);
    const size_t stop = end == std::string::npos ? line.text.size() : end;
    if (stop == i) {
        finding->failures.push_back(name + " reads " + quoteText(text) +
                                    ": no decimal number; the library returns WLC_ERR_INVALID");
        return;
    }
    checkLongLine(name, line, finding);
    // From here on something follows the digits, so rest is not empty and rest[0] is a real
    // character.
    if (stop == line.text.size()) return;
    const long value = std::strtol(line.text.c_str(), nullptr, 10);
    const std::string rest = line.text.substr(stop);
    // The sign is not part of the compared piece, so "-0x10" counts as hex as well as "0x10".
    // "10x" does not, since its digits are not a lone 0.
    const bool hexPrefix = (rest[0] == 'x' || rest[0] == 'X') && line.text.substr(i, stop - i) == "0";
    // The first character after the digits decides: "12ab" fails as hex read as 12, while "12mA"
    // only gets a warning that "mA" is ignored.
    if (hexPrefix || std::isxdigit(static_cast<unsigned char>(rest[0]))) {
        finding->failures.push_back(name + " reads " + quoteText(text) +
                                    ": hex, not decimal; the library reads " + std::to_string(value));
    } else {
        finding->warnings.push_back(name + " reads " + quoteText(text) + ": the library reads " +
                                    std::to_string(value) + " and ignores " + quoteText(rest));
    }
}

void checkAlignment(const std::string &text, FormatFinding *finding) {
    if (text.empty()) {
        finding->failures.push_back(
            "alignment reads nothing; the library logs \"Error reading alignment\" (WLC_ERR_IO)");
        return;
    }
    // The forms below are judged on this cut text, so what stands after the 19th character changes
    // no result; the messages still quote the whole text.
    const std::string counted = text.substr(0, kCounted);
    checkLongLine("alignment", firstLine(text), finding);
    // rfind() with position 0 can match only at the start, so it compares the prefix without
    // searching the rest.
    auto startsWith = [&counted](const char *prefix) { return counted.rfind(prefix, 0) == 0; };
    if (startsWith("...")) {
        finding->notes.push_back("alignment: state dots");
    } else if (startsWith("M2C")) {
        finding->notes.push_back("alignment: state m2c");
    } else if (startsWith("OK")) {
        finding->notes.push_back("alignment: state ok");
    } else if (startsWith("(")) {
        char *end = nullptr;
        // strtoul() accepts a minus sign and wraps the value around; the cast to 32 bits brings
        // the negative number back, so "(-5,3)" gives X -5 and Y 3. end points into counted, which
        // has to outlive its use below.
        const long x = static_cast<int32_t>(std::strtoul(counted.c_str() + 1, &end, 10));
        if (*end != ',') {
            finding->failures.push_back("alignment reads " + quoteText(text) +
                                        ": no \",\" after the X offset; the library logs \"X-Y "
                                        "Alignment invalid\" (WLC_ERR_INVALID)");
            return;
        }
        const long y = static_cast<int32_t>(std::strtoul(end + 1, nullptr, 10));
        finding->notes.push_back("alignment: X " + std::to_string(x) + ", Y " + std::to_string(y));
    } else if (!counted.empty() && std::isdigit(static_cast<unsigned char>(counted[0]))) {
        const unsigned long value = std::strtoul(counted.c_str(), nullptr, 10);
        // The message shows the low 8 bits taken as a signed number: 200 is reported as -56, and
        // 300 as 44.
        if (value > 100) {
            finding->warnings.push_back("alignment reads " + quoteText(text) +
                                        ": a percentage above 100; the library keeps 8 bits and "
                                        "reports " +
                                        std::to_string(static_cast<int8_t>(value & 0xff)));
        } else {
            finding->notes.push_back("alignment: " + std::to_string(value) + " %");
        }
    } else if (startsWith("-1")) {
        finding->notes.push_back("alignment reads \"-1\": no reading (WLC_ERR_NOT_FOUND)");
    } else {
        finding->failures.push_back("alignment reads " + quoteText(text) +
                                    ": not a state, a percentage or an X-Y pair; the library "
                                    "returns WLC_ERR_INVALID");
    }
}

// "%lx:%lx" in one piece of at most 19 characters.
bool featurePair(const std::string &piece) {
    // Splits at the first colon; a second one lands in the value part, where isHex() refuses it.
    // "1:2f" is a pair; "1:2:3", "1:" and "1: 2" are not.
    const size_t colon = piece.find(':');
    return colon != std::string::npos && isHex(piece.substr(0, colon)) && isHex(piece.substr(colon + 1));
}

void checkFeatures(const std::string &text, FormatFinding *finding) {
    if (text.empty()) {
        finding->notes.push_back("features lists no feature");
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Moves on before the line is judged, so that the continue for an empty line cannot loop
        // forever. Without a final '\n', start becomes one more than the size and the loop ends.
        start = end + 1;
        if (line.empty()) continue;
        if (!featurePair(line)) {
            finding->failures.push_back("features line " + quoteText(line) +
                                        " is not ID:VALUE in hex; the library skips it");
        } else if (line.size() > kCounted) {
            // Only a well-formed pair gets this far. "0x0010:0x00000000ABCD" has 21 characters, so
            // the piece shown is "0x0010:0x00000000AB", a different value.
            const std::string piece = line.substr(0, kCounted);
            finding->warnings.push_back("features line " + quoteText(line) + " is " + number(line.size()) +
                                        " characters; the library reads 19 of them at a time and "
                                        "takes the value of " +
                                        quoteText(piece));
        }
    }
}

void checkFirstCharacter(const std::string &name, const std::string &text, FormatFinding *finding) {
    const bool ready = name == "wpc_ready";
    if (text.empty()) {
        if (ready) {
            finding->failures.push_back(
                "wpc_ready reads nothing; the library counts that as not ready and refuses every "
                "request (\"WPC not ready\")");
        } else {
            finding->warnings.push_back(
                "authstart reads nothing; after a start the library needs '1', 'Y' or 'B' "
                "(anything else: WLC_ERR_IO)");
        }
        return;
    }
    checkLongLine(name, firstLine(text), finding);
    // The empty text has returned above, so there is a first character. It may be the '\n' of an
    // empty line, which is not a known one and fails.
    const char first = text[0];
    // 'B' is accepted for authstart only. '0' and 'N' are valid answers too: for wpc_ready they
    // give the note "not ready", not a failure.
    const std::string known = ready ? "01YN" : "01YNB";
    if (known.find(first) == std::string::npos) {
        finding->failures.push_back(
            name + " reads " + quoteText(text) + ": the library judges only its first character " +
            quoteText(std::string(1, first)) +
            (ready ? ", which is not '1' or 'Y', and refuses every request with \"WPC not ready\""
                   : ", which is not '1' or 'Y' (started) or 'B' (busy): setAuthStart fails with "
                     "WLC_ERR_IO"));
        return;
    }
    if (ready) {
        finding->notes.push_back(std::string("wpc_ready: ") +
                                 (first == '1' || first == 'Y' ? "ready" : "not ready"));
    }
}

}  // namespace

// The list is built at the first call and lives until the program ends, so the reference stays
// valid. Its order is the order of the subtests.
const std::vector<std::string> &textAttributes() {
    static const std::vector<std::string> names = {
        "rxlen",     "serial_number", "ptmc_id",   "alignment", "qispec",    "compatibility", "maxpower",
        "negopower", "txlimitreason", "fan_level", "features",  "wpc_ready", "authstart"};
    return names;
}

// Names without a branch of their own are judged as decimal numbers, which is how qispec,
// compatibility, maxpower, negopower, txlimitreason and fan_level get there. A new attribute in
// textAttributes() with another format needs a branch here.
FormatFinding checkTextFormat(const std::string &name, const std::string &text) {
    FormatFinding finding;
    if (name == "rxlen") {
        checkRxlen(text, &finding);
    } else if (name == "serial_number" || name == "ptmc_id") {
        checkHexIdentity(name, text, &finding);
    } else if (name == "alignment") {
        checkAlignment(text, &finding);
    } else if (name == "features") {
        checkFeatures(text, &finding);
    } else if (name == "wpc_ready" || name == "authstart") {
        checkFirstCharacter(name, text, &finding);
    } else {
        checkDecimal(name, text, &finding);
    }
    return finding;
}

}  // namespace wlcctl::conformance
