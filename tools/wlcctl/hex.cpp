#include "hex.h"

#include <cctype>

#include "command_error.h"

namespace wlcctl {
namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<uint8_t> parseHex(const std::string& text, const std::string& what) {
  std::string digits;
  size_t start = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) start = 2;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    // Blanks and line ends of any kind separate bytes ("$(xxd -p FILE)").
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == ':') continue;
    if (hexDigitValue(c) < 0) {
      throw UsageError(what + " \"" + text + "\": '" + std::string(1, c) +
                       "' is not a hex digit");
    }
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) {
    throw UsageError(what + " \"" + text + "\": odd number of hex digits (" +
                     std::to_string(digits.size()) + ")");
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(hexDigitValue(digits[i]) * 16 +
                                         hexDigitValue(digits[i + 1])));
  }
  return bytes;
}

std::string toHex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

std::string toHex(const std::vector<uint8_t>& bytes) {
  return toHex(bytes.data(), bytes.size());
}

}  // namespace wlcctl
