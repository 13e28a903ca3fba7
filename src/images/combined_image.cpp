#include "images/combined_image.h"

#include <algorithm>
#include <vector>

#include "images/config_area.h"

namespace veldrix {

namespace {

// Fills [from, to) with erased words on the word grid: even offsets 0xFF, odd offsets 0x3F, so
// that a fill starting at an odd end of the image still lines up with the words.
void FillErased(MemoryImage& image, size_t from, size_t to) {
  if (to <= from) return;
  if (image.Size() < to) image.SetSize(to);
  for (size_t offset = from; offset < to; ++offset) {
    image.SetPosition(offset);
    image.WriteByte((offset % 2 == 0) ? static_cast<uint8_t>(kErasedWord & 0xFF)
                                      : static_cast<uint8_t>(kErasedWord >> 8));
  }
}

}  // namespace

CombinedCounts BuildCombinedImage(MemoryImage& program, MemoryImage& configImage,
                                  const MemoryImage& data, int32_t capacity, int32_t dataCapacity) {
  const size_t programBytes = capacity > 0 ? 2 * static_cast<size_t>(capacity) : 0;
  // Program words the image does not reach belong to the fill up to the configuration words.
  FillErased(program, std::min(program.Size(), programBytes), kCombinedConfigOffset);
  for (size_t i = 0; i < kConfigAreaBytes; i += 2) {
    program.PutWord(kCombinedConfigOffset + i, configImage.WordAt(i, kErasedWord));
  }
  FillErased(program, kCombinedConfigOffset + kConfigAreaBytes, kCombinedDataOffset);
  const size_t dataWords =
      std::min(data.Size(), dataCapacity > 0 ? static_cast<size_t>(dataCapacity) : size_t{0});
  // One word per data byte: low byte the data, high byte 0x00.
  for (size_t i = 0; i < dataWords; ++i) {
    program.PutWord(kCombinedDataOffset + 2 * i, data.ByteAt(i));
  }
  program.SetPosition(0);
  return {programBytes, 2 * dataWords};
}

SplitResult SplitCombinedWords(MemoryImage& program, MemoryImage& configImage, MemoryImage& data,
                               int32_t dataCapacity) {
  SplitResult result{false, false};
  const size_t size = program.Size();
  // Every whole word to 14 bits, whatever processor is selected: the high byte of each word
  // loses its top two bits (a trailing odd byte is no whole word and stays).
  std::vector<uint8_t> masked = program.Bytes();
  for (size_t high = 1; high < size; high += 2)
    masked[high] &= static_cast<uint8_t>(kErasedWord >> 8);
  program.Assign(std::move(masked));
  if (size >= kCombinedConfigOffset) {
    MemoryImage words;
    for (size_t i = 0; i < kConfigAreaBytes; i += 2) {
      words.WriteWord(program.WordAt(kCombinedConfigOffset + i, kErasedWord));
    }
    configImage.Assign(words.Bytes());
    result.configTaken = true;
  }
  if (size >= kCombinedDataOffset) {
    const size_t limit = dataCapacity > 0 ? static_cast<size_t>(dataCapacity) : size_t{0};
    const size_t count = std::min((size - kCombinedDataOffset) / 2, limit);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = program.ByteAt(kCombinedDataOffset + 2 * i);
    data.Assign(std::move(bytes));
    result.dataTaken = true;
  }
  program.SetPosition(0);
  return result;
}

}  // namespace veldrix
