#pragma once
// The combined program + configuration + data layout of PIC HEX files (program words from 0,
// configuration words at 0x4000, data EEPROM words at 0x4200).
#include <cstddef>
#include <cstdint>

#include "images/memory_image.h"

namespace veldrix {

constexpr size_t kCombinedConfigOffset = 0x4000;
constexpr size_t kCombinedDataOffset = 0x4200;

struct CombinedCounts {
  size_t programBytes;
  size_t dataBytes;
};
// Rebuilds program in place into the combined layout (program part 2*capacity bytes, 0x3FFF
// fill to 0x4000, the 8 config words at 0x4000, fill to 0x4200, data words from 0x4200).
CombinedCounts BuildCombinedImage(MemoryImage& program, MemoryImage& configImage,
                                  const MemoryImage& data, int32_t capacity, int32_t dataCapacity);

struct SplitResult {
  bool configTaken;
  bool dataTaken;
};
// Masks every whole word of program with 0x3FFF; when >= 0x4000 bytes: configImage := the 8
// words (0x3FFF beyond); when >= 0x4200 bytes: data := low bytes of
// min((size-0x4200)/2, dataCapacity) words. Nothing else is touched.
SplitResult SplitCombinedWords(MemoryImage& program, MemoryImage& configImage, MemoryImage& data,
                               int32_t dataCapacity);

}  // namespace veldrix
