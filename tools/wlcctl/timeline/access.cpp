/*
 * Decides whether captured bytes can be shown as text, and writes bytes as lowercase hex.
 */
#include "access.h"

namespace wlctimeline {

bool printable(const std::string &bytes) {
    // As unsigned char, bytes from 0x80 up compare as large values and are refused, UTF-8 text
    // included.
    for (unsigned char c : bytes) {
        if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) return false;
    }
    return true;
}

std::string toHex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0x0f]);
    }
    return hex;
}

}  // namespace wlctimeline
