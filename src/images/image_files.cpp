#include "images/image_files.h"

#include <algorithm>
#include <vector>

#include "images/combined_image.h"
#include "images/config_area.h"
#include "images/intel_hex.h"
#include "platform/file_io.h"

namespace veldrix {

namespace {

constexpr size_t kConfigOffset = 0x4000;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsHexName(const std::string& name) {
  // The first ".hex" (any case) of the file's own name must be its last four characters:
  // "a.hex.bak" and "a.hex.hex" are binary names, and so is "x.hex/prog.bin".
  const size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string lower(base.size(), '\0');
  std::transform(base.begin(), base.end(), lower.begin(), AsciiLower);
  size_t first = lower.find(".hex");
  return first != std::string::npos && first + 4 == lower.size();
}

bool LoadImageFile(const std::string& name, MemoryImage& image, HexReadReport* report) {
  image.SetPosition(0);
  // Read into a temporary first, so that a failing read leaves the image as it was.
  std::string contents;
  try {
    contents = ReadWholeFile(name);
  } catch (...) {
    image.SetPosition(0);
    throw;
  }
  MemoryImage loaded;
  if (report) *report = HexReadReport{};
  if (IsHexName(name)) {
    // Editors put a byte-order mark in front of a UTF-8 text; it is no part of the first record.
    if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) contents.erase(0, 3);
    const HexReadReport read = ParseHexLines(SplitTextLines(contents), loaded);
    if (report) *report = read;
  } else {
    loaded.Assign(std::vector<uint8_t>(contents.begin(), contents.end()));
  }
  image.Assign(loaded.Bytes());
  image.SetPosition(0);
  return true;
}

void SaveImageFile(const std::string& name, MemoryImage& image, size_t count, bool withConfig,
                   MemoryImage& configImage) {
  if (IsHexName(name)) {
    WriteHexFile(name, image, count, withConfig, configImage);
    return;
  }
  // A binary file holds every byte of the image, whatever count says.
  const auto& bytes = image.Bytes();
  WriteFileAtomically(name, std::string(bytes.begin(), bytes.end()));
}

void WriteCombinedFile(const std::string& name, const MemoryImage& program,
                       MemoryImage& configImage, const MemoryImage& data, int32_t capacity,
                       int32_t dataCapacity) {
  MemoryImage combined(program.Bytes());
  const CombinedCounts counts = BuildCombinedImage(combined, configImage, data, capacity,
                                                   dataCapacity);
  if (IsHexName(name)) {
    WriteCombinedHexFile(name, combined, counts.programBytes, counts.dataBytes);
    return;
  }
  // Bytes past the data part (left from a longer image) are no part of the file.
  combined.SetSize(kCombinedDataOffset + counts.dataBytes);
  const auto& bytes = combined.Bytes();
  WriteFileAtomically(name, std::string(bytes.begin(), bytes.end()));
}

bool ConfigWordsOfProgram(const MemoryImage& program, bool isPic, MemoryImage& configImage,
                          uint16_t& configWord) {
  configWord = kErasedWord;
  if (!isPic || program.Size() < kConfigOffset) return false;
  // Words the file does not reach are the erased word.
  std::vector<uint8_t> words;
  words.reserve(2 * kConfigAreaWords);
  uint16_t last = kErasedWord;
  for (size_t i = 0; i < kConfigAreaWords; ++i) {
    last = program.WordAt(kConfigOffset + 2 * i, kErasedWord);
    words.push_back(static_cast<uint8_t>(last & 0xFF));
    words.push_back(static_cast<uint8_t>(last >> 8));
  }
  configImage.Assign(std::move(words));
  configWord = last;
  return true;
}

}  // namespace veldrix
