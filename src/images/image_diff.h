#pragma once
// Comparison of what was found (read back from a device, or read from a file) with a reference
// image, byte by byte or, for a program memory counted in words, word by word. Used by the
// verifies of WRITE DEVICE and by compare.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldrix {

// A byte comparison (WordBits 0) counts bytes; a word comparison (WordBits 14 or 16) counts
// little-endian words of that many bits: Compared, Differing and First are then in words, the
// first values are FoundFirstWord and ExpectedFirstWord, the bits are counted over WordBits, and
// the byte lists below still name bytes (both bytes of every differing word), for the grid.
struct ImageDiff {
  size_t Compared = 0;                 // bytes (words) compared
  size_t Differing = 0;                // bytes (words) that differ
  size_t First = 0;                    // offset of the first differing byte (word)
  uint8_t FoundFirst = 0;              // the found byte there
  uint8_t ExpectedFirst = 0;           // the reference byte there
  size_t BitsSet = 0;                  // bits 1 in the found byte and 0 in the reference, all bytes
  size_t BitsCleared = 0;              // bits 0 in the found byte and 1 in the reference, all bytes
  bool AllFoundErased = false;         // every compared found byte (word) is erased, Compared > 0
  bool AllFoundZero = false;           // every compared found byte (word) is 0, Compared > 0
  std::vector<size_t> Offsets;         // every differing byte offset, ascending
  std::vector<uint8_t> FoundBytes;     // the found byte at each of Offsets
  std::vector<uint8_t> ExpectedBytes;  // the reference byte at each of Offsets
  unsigned WordBits = 0;               // 0: bytes; else the bits of a compared word
  uint16_t FoundFirstWord = 0;         // a word comparison: the found word at First
  uint16_t ExpectedFirstWord = 0;      // a word comparison: the reference word at First

  bool Identical() const { return Differing == 0; }
};

// Compares found[0..count) with expected[0..count). A position past the end of either side counts
// as a differing byte whose missing value reads 0xFF (an image's bytes past its end are erased).
ImageDiff DiffBytes(const std::vector<uint8_t>& found, const std::vector<uint8_t>& expected,
                    size_t count);

// Compares words [0..words) of found and expected, each little-endian word ANDed with the mask
// of wordBits bits (14: 0x3FFF, 16: 0xFFFF). A byte past the end of either side reads 0xFF and
// counts as differing, as in DiffBytes; a word found equal to the mask counts as erased.
ImageDiff DiffWords(const std::vector<uint8_t>& found, const std::vector<uint8_t>& expected,
                    size_t words, unsigned wordBits);

}  // namespace veldrix
