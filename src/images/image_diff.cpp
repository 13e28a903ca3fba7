/*
 * Compares two byte vectors position by position and gathers in one pass the counts, the first
 * difference, the direction of the changed bits and the offsets to mark. DiffBytes and DiffWords
 * follow the same steps on different units and fill the same ImageDiff, where WordBits tells a
 * reader which units the counts are in.
 */
#include "images/image_diff.h"

#include <bit>

namespace veldrix {

ImageDiff DiffBytes(const std::vector<uint8_t>& found, const std::vector<uint8_t>& expected,
                    size_t count) {
  ImageDiff d;
  d.Compared = count;
  bool allErased = count > 0;
  bool allZero = count > 0;
  for (size_t i = 0; i < count; ++i) {
    const bool haveFound = i < found.size();
    const bool haveExpected = i < expected.size();
    const uint8_t f = haveFound ? found[i] : 0xFF;
    const uint8_t e = haveExpected ? expected[i] : 0xFF;
    // Both flags must be updated before the skip below, since matching bytes count for them too.
    if (f != 0xFF) allErased = false;
    if (f != 0x00) allZero = false;
    // Equal values are not enough: a missing byte reads 0xFF and may equal a stored 0xFF, yet it
    // counts as differing, with no bits set or cleared.
    if (f == e && haveFound && haveExpected) continue;
    if (d.Differing == 0) {
      d.First = i;
      d.FoundFirst = f;
      d.ExpectedFirst = e;
    }
    ++d.Differing;
    // Found 0xF0 against expected 0x3C gives 2 bits set (0xC0) and 2 cleared (0x0C). The cast
    // drops the upper bits that ~ adds by promoting to int.
    d.BitsSet += static_cast<size_t>(std::popcount(static_cast<uint8_t>(f & ~e)));
    d.BitsCleared += static_cast<size_t>(std::popcount(static_cast<uint8_t>(~f & e)));
    d.Offsets.push_back(i);
    d.FoundBytes.push_back(f);
    d.ExpectedBytes.push_back(e);
  }
  d.AllFoundErased = allErased;
  d.AllFoundZero = allZero;
  return d;
}

ImageDiff DiffWords(const std::vector<uint8_t>& found, const std::vector<uint8_t>& expected,
                    size_t words, unsigned wordBits) {
  const auto mask = static_cast<uint16_t>((1u << wordBits) - 1u);
  ImageDiff d;
  d.WordBits = wordBits;
  d.Compared = words;
  bool allErased = words > 0;
  bool allZero = words > 0;
  // One word of a side: its two bytes (0xFF past the end) masked; whether both were there.
  auto word = [mask](const std::vector<uint8_t>& side, size_t i, bool& whole) {
    const size_t at = 2 * i;
    const uint8_t lo = at < side.size() ? side[at] : 0xFF;
    const uint8_t hi = at + 1 < side.size() ? side[at + 1] : 0xFF;
    // A word with only its low byte present is incomplete and so counts as differing.
    whole = at + 1 < side.size();
    return static_cast<uint16_t>((lo | (hi << 8)) & mask);
  };
  for (size_t i = 0; i < words; ++i) {
    bool haveFound = false;
    bool haveExpected = false;
    const uint16_t f = word(found, i, haveFound);
    const uint16_t e = word(expected, i, haveExpected);
    // Compared with the mask, not 0xFFFF, because the values are already cut to wordBits.
    if (f != mask) allErased = false;
    if (f != 0) allZero = false;
    if (f == e && haveFound && haveExpected) continue;
    if (d.Differing == 0) {
      d.First = i;
      d.FoundFirstWord = f;
      d.ExpectedFirstWord = e;
      d.FoundFirst = static_cast<uint8_t>(f & 0xFF);
      d.ExpectedFirst = static_cast<uint8_t>(e & 0xFF);
    }
    ++d.Differing;
    d.BitsSet += static_cast<size_t>(std::popcount(static_cast<uint16_t>(f & ~e & mask)));
    d.BitsCleared += static_cast<size_t>(std::popcount(static_cast<uint16_t>(~f & e & mask)));
    for (size_t b = 0; b < 2; ++b) {
      d.Offsets.push_back(2 * i + b);
      d.FoundBytes.push_back(static_cast<uint8_t>(f >> (8 * b)));
      d.ExpectedBytes.push_back(static_cast<uint8_t>(e >> (8 * b)));
    }
  }
  d.AllFoundErased = allErased;
  d.AllFoundZero = allZero;
  return d;
}

}  // namespace veldrix
