/*
 * Turns the text of a list into serial values, one per line that is not blank, each a decimal
 * number or the exact bytes of the field in hex. The first bad line throws SerialNumberError
 * naming the list and line, so a caller never gets a partial list.
 */
#include "production/serial_list.h"

#include <cctype>
#include <sstream>

namespace veldrix {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits in pairs; false when a digit is not one or a pair is cut.
bool HexBytes(const std::string& digits, std::vector<uint8_t>& out) {
  if (digits.empty() || digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit is the high half: "A2" gives 10 * 16 + 2 = 162.
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

}  // namespace

SerialList ParseSerialList(const std::string& text, const std::string& name, int width) {
  SerialList list;
  list.name = name;
  std::istringstream in(text);
  uint64_t number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank lines count too, so the number matches the file; the log recognises used values by it.
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    ListValue value;
    value.line = number;
    auto bad = [&](const std::string& why) {
      return SerialNumberError("the list " + name + ", line " + std::to_string(number) + " (" +
                               line + "): " + why);
    };
    // Decimal goes first: "12" is twelve, while "0x12" is one byte of value 18.
    if (auto decimal = ParseDecimal(line)) {
      value.serial = *decimal;
    } else {
      std::string digits;
      if (line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
        digits = line.substr(2);
      } else {
        // Pairs separated by blanks or colons.
        std::string pair;
        // One step past the end acts as a blank and closes the last pair. "01 A2:ff" becomes
        // "01A2ff"; blanks may follow a separator, but "01::02" or "01 :02" leaves an empty pair
        // and is rejected.
        for (size_t i = 0; i <= line.size(); ++i) {
          const char c = i < line.size() ? line[i] : ' ';
          if (c == ' ' || c == '\t' || c == ':') {
            if (pair.size() != 2) throw bad("neither a decimal number nor hex bytes");
            digits += pair;
            pair.clear();
            while (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) ++i;
          } else {
            pair += c;
          }
        }
      }
      if (!HexBytes(digits, value.bytes)) throw bad("neither a decimal number nor hex bytes");
      if (value.bytes.size() != static_cast<size_t>(width))
        throw bad(std::to_string(value.bytes.size()) + " bytes where the field has " +
                  std::to_string(width));
      // Big-endian: bytes 01 02 give 1 * 256 + 2 = 258.
      for (uint8_t b : value.bytes) value.serial = value.serial << 8 | b;
    }
    list.values.push_back(std::move(value));
  }
  if (list.values.empty()) throw SerialNumberError("the list " + name + " holds no value");
  return list;
}

}  // namespace veldrix
