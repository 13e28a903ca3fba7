/*
 * Reads and writes memory images as files, choosing between HEX text and raw binary by the name
 * alone, through IsHexName. Loading goes through a temporary image and can report which byte
 * ranges the file covered. Saving works out the same kind of FileContent from the sizes, writes
 * the file and returns it. For a combined file, BuildCombinedImage first lays out a copy of the
 * program with its configuration and data. Range lists are normalised by MergedRanges, on which
 * the byte counts rely.
 */
#include "images/image_files.h"

#include <algorithm>
#include <vector>

#include "images/combined_image.h"
#include "images/config_area.h"
#include "images/intel_hex.h"
#include "platform/file_io.h"

namespace veldrix {

namespace {

// Must stay equal to kCombinedConfigOffset: CombinedFileContent uses this value to describe the
// layout that BuildCombinedImage makes with the other.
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
  // In "prog.HEX" the match is at 4, and 4 + 4 is the length, so it is a HEX name. In "a.hex.hex"
  // the first match is at 1 and ends at 5 of 9.
  size_t first = lower.find(".hex");
  return first != std::string::npos && first + 4 == lower.size();
}

// Adds up the range lengths, so the ranges must not overlap, or shared bytes would count twice.
size_t FileContent::Bytes() const {
  size_t n = 0;
  for (const auto& r : ranges) n += r.second - r.first;
  return n;
}

// After sorting by start, a range can only join the last merged one. Touching ranges join too:
// [0,4) and [4,8) become [0,8). Empty ranges are dropped.
ByteRanges MergedRanges(ByteRanges ranges) {
  std::sort(ranges.begin(), ranges.end());
  ByteRanges merged;
  for (const auto& r : ranges) {
    if (r.second <= r.first) continue;
    if (!merged.empty() && r.first <= merged.back().second) {
      // The maximum matters when a range lies inside the one before: [0,10) followed by [2,5) must
      // still end at 10.
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// Merging both lists first keeps inside from exceeding the length of r, which would make the
// unsigned subtraction wrap. Content [0,100) with kept [0,40) and [30,60) leaves 40 bytes outside.
size_t BytesOutside(const ByteRanges& content, const ByteRanges& kept) {
  const ByteRanges keep = MergedRanges(kept);
  size_t outside = 0;
  for (const auto& r : MergedRanges(content)) {
    size_t inside = 0;
    for (const auto& k : keep) {
      const size_t from = std::max(r.first, k.first);
      const size_t to = std::min(r.second, k.second);
      if (to > from) inside += to - from;
    }
    outside += (r.second - r.first) - inside;
  }
  return outside;
}

FileContent PlainFileContent(const std::string& name, size_t imageSize, size_t count,
                             bool withConfig) {
  FileContent content;
  if (!IsHexName(name)) {
    // A binary file holds the whole image, so count and withConfig play no part.
    content.ranges = MergedRanges({{0, imageSize}});
    return content;
  }
  ByteRanges ranges{{0, std::min(count, imageSize)}};
  if (withConfig) ranges.emplace_back(kConfigOffset, kConfigOffset + kConfigAreaBytes);
  // Merging drops the program range when it is empty and joins it with the configuration range
  // when the program reaches 0x4000.
  content.ranges = MergedRanges(std::move(ranges));
  return content;
}

FileContent CombinedFileContent(const std::string& name, size_t programBytes, size_t dataBytes) {
  FileContent content;
  content.combined = true;
  if (!IsHexName(name)) {
    // A binary file runs unbroken from 0, so the fill between the parts belongs to its content;
    // the HEX ranges below leave it out.
    content.ranges = {{0, kCombinedDataOffset + dataBytes}};
    return content;
  }
  content.ranges = MergedRanges({{0, programBytes},
                                 {kConfigOffset, kConfigOffset + kConfigAreaBytes},
                                 {kCombinedDataOffset, kCombinedDataOffset + dataBytes}});
  return content;
}

// Repeats the arithmetic of BuildCombinedImage, so the content is known without building the
// image; the two must change together. Capacity 1024, 64 data bytes and a data capacity of 128
// give 2048 program bytes and 128 data bytes.
FileContent CombinedFileContent(const std::string& name, int32_t capacity, size_t dataSize,
                                int32_t dataCapacity) {
  const size_t programBytes = capacity > 0 ? 2 * static_cast<size_t>(capacity) : 0;
  const size_t dataWords = std::min(dataSize, dataCapacity > 0 ? static_cast<size_t>(dataCapacity)
                                                               : size_t{0});
  return CombinedFileContent(name, programBytes, 2 * dataWords);
}

bool LooksCombined(const std::string& name, const ByteRanges& ranges) {
  if (!IsHexName(name)) return false;
  for (const auto& r : ranges) {
    // The end is exclusive, so a range that stops exactly at 0x4200 holds no data word and does
    // not count.
    if (r.second > kCombinedDataOffset) return true;
  }
  return false;
}

bool LoadImageFile(const std::string& name, MemoryImage& image, HexReadReport* report,
                   FileContent* content) {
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
  // Cleared for both kinds of file, so that a binary load does not leave an earlier HEX report in
  // place.
  if (report) *report = HexReadReport{};
  if (IsHexName(name)) {
    // Editors put a byte-order mark in front of a UTF-8 text; it is no part of the first record.
    if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) contents.erase(0, 3);
    const HexReadReport read = ParseHexLines(SplitTextLines(contents), loaded);
    if (report) *report = read;
    // Lists only what the records covered, not the gaps between them. The combined flag stays
    // false here; LooksCombined is the separate test for that.
    if (content) *content = FileContent{MergedRanges(read.covered), false};
  } else {
    loaded.Assign(std::vector<uint8_t>(contents.begin(), contents.end()));
    if (content) *content = FileContent{MergedRanges({{0, contents.size()}}), false};
  }
  // The image's bytes are replaced only here, after reading and parsing are done, so an exception
  // before this line leaves them as they were.
  image.Assign(loaded.Bytes());
  image.SetPosition(0);
  return true;
}

FileContent SaveImageFile(const std::string& name, MemoryImage& image, size_t count,
                          bool withConfig, MemoryImage& configImage) {
  const FileContent written = PlainFileContent(name, image.Size(), count, withConfig);
  if (IsHexName(name)) {
    WriteHexFile(name, image, count, withConfig, configImage);
    return written;
  }
  // A binary file holds every byte of the image, whatever count says.
  const auto& bytes = image.Bytes();
  WriteFileAtomically(name, std::string(bytes.begin(), bytes.end()));
  return written;
}

FileContent WriteCombinedFile(const std::string& name, const MemoryImage& program,
                              MemoryImage& configImage, const MemoryImage& data, int32_t capacity,
                              int32_t dataCapacity) {
  // BuildCombinedImage rewrites its first argument in place, so it gets a copy and the caller's
  // program stays unchanged.
  MemoryImage combined(program.Bytes());
  const CombinedCounts counts = BuildCombinedImage(combined, configImage, data, capacity,
                                                   dataCapacity);
  const FileContent written = CombinedFileContent(name, counts.programBytes, counts.dataBytes);
  if (IsHexName(name)) {
    WriteCombinedHexFile(name, combined, counts.programBytes, counts.dataBytes);
    return written;
  }
  // Bytes past the data part (left from a longer image) are no part of the file.
  combined.SetSize(kCombinedDataOffset + counts.dataBytes);
  const auto& bytes = combined.Bytes();
  WriteFileAtomically(name, std::string(bytes.begin(), bytes.end()));
  return written;
}

bool ConfigWordsOfProgram(const MemoryImage& program, bool isPic, MemoryImage& configImage,
                          uint16_t& configWord) {
  // Set before the early return, so the caller gets the erased word even on false; configImage is
  // then left alone.
  configWord = kErasedWord;
  // A size of exactly 0x4000 passes and yields eight erased words.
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
  // After the loop last holds word 7, the configuration word at the end of the area.
  configWord = last;
  return true;
}

}  // namespace veldrix
