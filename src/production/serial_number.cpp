/*
 * Turns a serial number into the bytes that stand for it in a device image and puts them there.
 * ParseSerialSetting reads the setting's words and checks them against each other; EncodeSerial
 * makes a field of width bytes from a number, and PlaceSerial writes that field into a copy of the
 * image as plain bytes, retlw words or identification digits. SerialFits and EncodeSerial both
 * take their limit from LargestSerial, so testing a number and encoding it agree on the range.
 * Nothing is kept between calls.
 */
#include "production/serial_number.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <sstream>

namespace veldrix {

namespace {

struct Word {
  const char* text;
  int value;
};

// The rows stand in the order of the enum's values, because MemoryWord and FormatWord use the enum
// value as an index while the reverse lookups return the row's value. A new word needs its row at
// the matching place.
constexpr Word kMemories[] = {{"program", 0}, {"data", 1}, {"flash", 2}, {"id", 3}};
constexpr Word kFormats[] = {{"bin", 0}, {"bcd", 1}, {"dec", 2}, {"hex", 3}};

// base^digits - 1, saturated at the largest 64-bit value.
uint64_t LargestOf(uint64_t base, int digits) {
  uint64_t v = 1;
  for (int i = 0; i < digits; ++i) {
    // Tested before the multiplication, since an unsigned product would wrap unnoticed. For base
    // 256 and 8 digits v reaches 2^56, which is above max / 256 = 2^56 - 1, so the result is 2^64
    // - 1, exactly 256^8 - 1.
    if (v > std::numeric_limits<uint64_t>::max() / base)
      return std::numeric_limits<uint64_t>::max();
    v *= base;
  }
  return v - 1;
}

// Reads "0x" hex or plain decimal. A bare "0x" is too short for the hex branch and fails in
// ParseDecimal on the x.
std::optional<uint64_t> Address(const std::string& s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const std::string digits = s.substr(2);
    // Eight hex digits are 32 bits, so v cannot overflow below; the caller narrows the range
    // further.
    if (digits.size() > 8) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      v = v * 16 +
          static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                    ? c - '0'
                                    : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    return v;
  }
  return ParseDecimal(s);
}

}  // namespace

std::optional<uint64_t> ParseDecimal(const std::string& s) {
  // The largest 64-bit value has 20 digits. Leading zeros count towards the 20.
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Rearranged from v * 10 + d > max so that the test itself cannot overflow. With v =
    // 1844674407370955161 a last digit 5 passes and gives the maximum, while a 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

const char* MemoryWord(SerialMemory memory) { return kMemories[static_cast<int>(memory)].text; }
const char* FormatWord(SerialFormat format) { return kFormats[static_cast<int>(format)].text; }

std::optional<SerialMemory> MemoryFromWord(const std::string& word) {
  for (const Word& w : kMemories)
    if (word == w.text) return static_cast<SerialMemory>(w.value);
  return std::nullopt;
}

std::optional<SerialFormat> FormatFromWord(const std::string& word) {
  for (const Word& w : kFormats)
    if (word == w.text) return static_cast<SerialFormat>(w.value);
  return std::nullopt;
}

// Turns each format into a base and a number of digits. For width 4: bin 4294967295, bcd 99999999,
// dec 9999, hex 65535. The width is not checked here; SerialFits and EncodeSerial do that first.
uint64_t LargestSerial(int width, SerialFormat format) {
  switch (format) {
    case SerialFormat::Bin:
      return LargestOf(256, width);
    case SerialFormat::Bcd:
      return LargestOf(10, 2 * width);
    case SerialFormat::Dec:
      return LargestOf(10, width);
    case SerialFormat::Hex:
      return LargestOf(16, width);
  }
  return 0;
}

bool SerialFits(uint64_t number, const SerialSetting& setting) {
  // This range test comes first because EncodeSerial throws on the same conditions, and a number
  // that does not fit must give false here.
  if (setting.width < 1 || setting.width > 8 ||
      number > LargestSerial(setting.width, setting.format)) {
    return false;
  }
  SerialSetting plain = setting;
  plain.wordBits = 0;
  return !FieldWordMisfit(EncodeSerial(number, plain), setting);
}

std::optional<size_t> FieldWordMisfit(const std::vector<uint8_t>& field,
                                      const SerialSetting& setting) {
  // Only plain bytes in program memory can meet a word too narrow for them: a retlw byte sits in
  // the low half of its word, and words of 16 bits hold any byte. An empty result therefore also
  // means that the question does not arise.
  if (setting.memory != SerialMemory::Program || setting.place != SerialPlace::Bytes ||
      setting.wordBits == 0 || setting.wordBits >= 16) {
    return std::nullopt;
  }
  // The bits of a high byte that the word lacks. For 14 bits: 1 << 6 is 64, less 1 is 0x3F, so the
  // mask is 0xC0. At address 0 the field 12 40 gives offset 1, as 0x40 & 0xC0 is not zero.
  const unsigned highMask = 0xFFu & ~((1u << (setting.wordBits - 8)) - 1u);
  for (size_t i = 0; i < field.size(); ++i) {
    // Odd byte offsets are the high halves of words (low byte first).
    if ((setting.address + i) % 2 == 1 && (field[i] & highMask) != 0) return i;
  }
  return std::nullopt;
}

std::vector<uint8_t> EncodeSerial(uint64_t number, const SerialSetting& setting) {
  if (setting.width < 1 || setting.width > 8)
    throw SerialNumberError("the serial number's width must be 1 to 8 bytes, not " +
                            std::to_string(setting.width));
  if (number > LargestSerial(setting.width, setting.format))
    throw SerialNumberError("the serial number " + std::to_string(number) + " does not fit in " +
                            std::to_string(setting.width) + " bytes as " +
                            FormatWord(setting.format) + " (largest " +
                            std::to_string(LargestSerial(setting.width, setting.format)) + ")");
  const auto w = static_cast<size_t>(setting.width);
  std::vector<uint8_t> field(w);
  // Filled from the least significant end (the last byte of a big-endian field).
  uint64_t n = number;
  // Each turn takes one byte's worth off n, and when n runs out the rest becomes zeros, or the
  // character '0' in dec and hex. The range check above ensures that nothing of n is left over at
  // the end.
  for (size_t i = 0; i < w; ++i) {
    uint8_t b = 0;
    switch (setting.format) {
      case SerialFormat::Bin:
        b = static_cast<uint8_t>(n & 0xFF);
        n >>= 8;
        break;
      case SerialFormat::Bcd:
        // Two decimal digits a turn: 1234 in 2 bytes gives 4 | 3 << 4 = 0x34, then n = 12 gives
        // 0x12, so the field is 12 34.
        b = static_cast<uint8_t>(n % 10 | (n / 10 % 10) << 4);
        n /= 100;
        break;
      case SerialFormat::Dec:
        b = static_cast<uint8_t>('0' + n % 10);
        n /= 10;
        break;
      case SerialFormat::Hex:
        b = static_cast<uint8_t>("0123456789ABCDEF"[n & 0xF]);
        n >>= 4;
        break;
    }
    field[w - 1 - i] = b;
  }
  if (setting.littleEndian) std::reverse(field.begin(), field.end());
  return field;
}

std::string BytesHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    out += "0123456789ABCDEF"[b >> 4];
    out += "0123456789ABCDEF"[b & 0xF];
  }
  return out;
}

SerialSetting ParseSerialSetting(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // Six words are required and two are optional; the count is checked before any word is indexed.
  if (words.size() < 6 || words.size() > 8)
    throw SerialNumberError("serial needs MEMORY ADDRESS WIDTH FORMAT START STEP [le|be] [retlw]");
  SerialSetting setting;
  const auto memory = MemoryFromWord(words[0]);
  if (!memory)
    throw SerialNumberError("the memory must be program, data, flash or id, not '" + words[0] +
                            "'");
  setting.memory = *memory;
  const auto address = Address(words[1]);
  if (!address || *address > 0xFFFF)
    throw SerialNumberError(
        "the address must be a byte address up to 65535 (0x hex or decimal), not '" + words[1] +
        "'");
  setting.address = static_cast<uint32_t>(*address);
  const auto width = ParseDecimal(words[2]);
  if (!width || *width < 1 || *width > 8)
    throw SerialNumberError("the width must be 1 to 8 bytes, not '" + words[2] + "'");
  setting.width = static_cast<int>(*width);
  const auto format = FormatFromWord(words[3]);
  if (!format)
    throw SerialNumberError("the format must be bin, bcd, dec or hex, not '" + words[3] + "'");
  setting.format = *format;
  const auto start = ParseDecimal(words[4]);
  if (!start) throw SerialNumberError("the start must be a decimal number, not '" + words[4] + "'");
  setting.start = *start;
  const auto step = ParseDecimal(words[5]);
  if (!step || *step == 0)
    throw SerialNumberError("the step must be a decimal number of at least 1, not '" + words[5] +
                            "'");
  setting.step = *step;
  // The byte order is accepted only as the seventh word, so "retlw le" is refused. A second retlw
  // fails too, because place has already changed.
  for (size_t i = 6; i < words.size(); ++i) {
    if (i == 6 && (words[i] == "le" || words[i] == "be")) {
      setting.littleEndian = words[i] == "le";
    } else if (words[i] == "retlw" && setting.place == SerialPlace::Bytes) {
      setting.place = SerialPlace::Retlw;
    } else {
      throw SerialNumberError((i == 6 ? "the byte order must be le or be, not '"
                                      : "after the byte order only retlw may follow, not '") +
                              words[i] + "'");
    }
  }
  if (setting.place == SerialPlace::Retlw) {
    if (setting.memory != SerialMemory::Program)
      throw SerialNumberError("retlw words go only into program memory");
    if (setting.address % 2 != 0)
      throw SerialNumberError("retlw words begin at an even byte address, not " + words[1]);
  }
  if (setting.memory == SerialMemory::Id) {
    // Checked before the sum below, whose message subtracts the address from 4 in unsigned
    // arithmetic.
    if (setting.address > 3)
      throw SerialNumberError("the first identification word must be 0 to 3, not " + words[1]);
    // Every byte is two digits and every digit takes a word. Width 2 therefore fits only at word
    // 0; at word 1 the sum is 1 + 4 = 5, and the message says 3 digits, not 4.
    if (setting.address + 2 * static_cast<uint32_t>(setting.width) > 4)
      throw SerialNumberError("the identification words hold " +
                              std::to_string(4 - setting.address) + " digits from word " +
                              std::to_string(setting.address) + ", not " +
                              std::to_string(2 * setting.width));
  }
  // wordBits is still 0 here, so this tests only width and format. The limit on high halves takes
  // part once a caller has set wordBits and asks SerialFits again.
  if (!SerialFits(setting.start, setting))
    throw SerialNumberError("the start " + std::to_string(setting.start) + " does not fit in " +
                            std::to_string(setting.width) + " bytes as " +
                            FormatWord(setting.format));
  return setting;
}

// The byte order is written even when it is the default, which keeps retlw in a place the parser
// accepts. wordBits is not written.
std::string SerialSettingText(const SerialSetting& setting) {
  char address[16];
  std::snprintf(address, sizeof address, "0x%X", setting.address);
  return std::string(MemoryWord(setting.memory)) + " " + address + " " +
         std::to_string(setting.width) + " " + FormatWord(setting.format) + " " +
         std::to_string(setting.start) + " " + std::to_string(setting.step) +
         (setting.littleEndian ? " le" : " be") +
         (setting.place == SerialPlace::Retlw ? " retlw" : "");
}

MemoryImage WithSerial(const MemoryImage& image, uint32_t address,
                       const std::vector<uint8_t>& field, uint16_t erasedWord) {
  std::vector<uint8_t> bytes = image.Bytes();
  const size_t end = static_cast<size_t>(address) + field.size();
  // The parity of the byte's index in the image, not in the gap, picks the half of the erased
  // word, so growth from an odd length stays in step. With 0x3FFF, even offsets get 0xFF and odd
  // ones 0x3F.
  for (size_t i = bytes.size(); i < end; ++i)
    bytes.push_back(static_cast<uint8_t>(i % 2 == 0 ? erasedWord & 0xFF : erasedWord >> 8));
  for (size_t i = 0; i < field.size(); ++i) bytes[address + i] = field[i];
  return MemoryImage(std::move(bytes));
}

// Must agree with what PlaceSerial writes: an id field of W bytes is 2W digits of two bytes each,
// so width 2 takes 8 bytes.
size_t PlacedBytes(const SerialSetting& setting) {
  const auto w = static_cast<size_t>(setting.width);
  if (setting.memory == SerialMemory::Id) return 2 * 2 * w;
  return setting.place == SerialPlace::Retlw ? 2 * w : w;
}

MemoryImage PlaceSerial(const MemoryImage& image, const SerialSetting& setting,
                        const std::vector<uint8_t>& field, uint16_t erasedWord) {
  if (setting.memory == SerialMemory::Id) {
    std::vector<uint8_t> bytes = image.Bytes();
    // Four words of two bytes; the writes below rely on all of them being there.
    if (bytes.size() < 8) {
      for (size_t i = bytes.size(); i < 8; ++i) bytes.push_back(i % 2 == 0 ? 0xFF : 0x3F);
    }
    // The ID field of the configuration panel shows word 3 first: the field's first digit goes
    // to the highest of its words, so the panel reads the number as written. Each word takes
    // the form the panel's field gives it (0x3F80 + digit, 0x3FFF for the digit F).
    const size_t digits = 2 * field.size();
    // Repeats the parser's limit for settings and fields that did not come through it, and keeps
    // the index below inside the four words.
    if (setting.address + digits > 4)
      throw SerialNumberError("the identification words hold 4 digits, not " +
                              std::to_string(setting.address + digits));
    // The field 12 34 at word 0: digit 1 goes to byte 6 (word 3) as 0x3F81, and digit 4 to byte 0
    // (word 0) as 0x3F84.
    for (size_t n = 0; n < digits; ++n) {
      const uint8_t nibble = n % 2 == 0 ? field[n / 2] >> 4 : field[n / 2] & 0x0F;
      const size_t at = 2 * (setting.address + digits - 1 - n);
      bytes[at] = nibble == 0xF ? 0xFF : static_cast<uint8_t>(0x80 | nibble);
      bytes[at + 1] = 0x3F;
    }
    return MemoryImage(std::move(bytes));
  }
  if (setting.place == SerialPlace::Retlw) {
    // The low byte comes first, so 0x41 becomes 41 34, the word 0x3441. This lines up with the
    // image's words only at an even address, which ParseSerialSetting requires.
    std::vector<uint8_t> words;
    for (uint8_t b : field) {
      words.push_back(b);
      words.push_back(0x34);  // retlw k: 11 0100 kkkk kkkk
    }
    return WithSerial(image, setting.address, words, erasedWord);
  }
  return WithSerial(image, setting.address, field, erasedWord);
}

}  // namespace veldrix
