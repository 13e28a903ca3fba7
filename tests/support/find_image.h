#pragma once
// The 32 KB image of the grid's go-to and find tests: bytes count 00..7F over and over (so no
// 3F FF and no FF FF anywhere), with 3F FF put at offsets 100 and 20001.
#include <cstdint>
#include <vector>

namespace veldrix {

inline std::vector<uint8_t> FindTestImage() {
  std::vector<uint8_t> v(32768);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i & 0x7F);
  v[100] = 0x3F;
  v[101] = 0xFF;
  v[20001] = 0x3F;
  v[20002] = 0xFF;
  return v;
}

}  // namespace veldrix
