// How the test engine's call log writes the bytes of a text: printable ASCII as it
// is, every other byte, the double quote and the backslash as \xNN (lower-case
// hexadecimal). The tests that read the log spell their expectations with it.
#pragma once

#include <string>
#include <string_view>

namespace test_engine {

inline std::string LogText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string logged;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      logged.push_back(c);
    } else {
      logged += "\\x";
      logged.push_back(kHex[byte >> 4]);
      logged.push_back(kHex[byte & 0xF]);
    }
  }
  return logged;
}

}  // namespace test_engine
