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
    if (f != 0xFF) allErased = false;
    if (f != 0x00) allZero = false;
    if (f == e && haveFound && haveExpected) continue;
    if (d.Differing == 0) {
      d.First = i;
      d.FoundFirst = f;
      d.ExpectedFirst = e;
    }
    ++d.Differing;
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

}  // namespace veldrix
