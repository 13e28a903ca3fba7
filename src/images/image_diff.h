#pragma once
// Byte-by-byte comparison of what was found (read back from a device, or read from a file) with a
// reference image. Used by the EEPROM verify of WRITE DEVICE and WRITE BUFFER and by compare.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldrix {

struct ImageDiff {
  size_t Compared = 0;                 // bytes compared
  size_t Differing = 0;                // bytes that differ
  size_t First = 0;                    // offset of the first differing byte (when Differing > 0)
  uint8_t FoundFirst = 0;              // the found byte there
  uint8_t ExpectedFirst = 0;           // the reference byte there
  size_t BitsSet = 0;                  // bits 1 in the found byte and 0 in the reference, all bytes
  size_t BitsCleared = 0;              // bits 0 in the found byte and 1 in the reference, all bytes
  bool AllFoundErased = false;         // every compared found byte is 0xFF (and Compared > 0)
  bool AllFoundZero = false;           // every compared found byte is 0x00 (and Compared > 0)
  std::vector<size_t> Offsets;         // every differing offset, ascending
  std::vector<uint8_t> FoundBytes;     // the found byte at each of Offsets
  std::vector<uint8_t> ExpectedBytes;  // the reference byte at each of Offsets

  bool Identical() const { return Differing == 0; }
};

// Compares found[0..count) with expected[0..count). A position past the end of either side counts
// as a differing byte whose missing value reads 0xFF (an image's bytes past its end are erased).
ImageDiff DiffBytes(const std::vector<uint8_t>& found, const std::vector<uint8_t>& expected,
                    size_t count);

}  // namespace veldrix
