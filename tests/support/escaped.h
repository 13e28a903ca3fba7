#pragma once
// Test case names: a text with line breaks and other control or non-ASCII bytes as C escapes.
#include <string>

namespace veldrix {

inline std::string Escaped(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b >= 0x7F || ch == '"' || ch == '\\') {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace veldrix
