#pragma once
// Reading and writing image files: Intel HEX by name, raw bytes otherwise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "images/intel_hex.h"
#include "images/memory_image.h"
#include "platform/file_error.h"

namespace veldrix {

// True when the file's own name (the last component of the path) ends with ".hex" in any letter
// case and holds no earlier ".hex": folders play no part.
bool IsHexName(const std::string& name);

// What a file held when the program last read or wrote it: the image offsets its bytes cover
// ([begin, end), sorted, merged; a binary file covers all of its bytes) and whether it has the
// combined layout (program words, configuration words at 0x4000, data words at 0x4200).
using ByteRanges = std::vector<std::pair<size_t, size_t>>;
struct FileContent {
  ByteRanges ranges;
  bool combined = false;
  size_t Bytes() const;
};

// The ranges sorted, empty ones left out and overlapping or touching ones joined.
ByteRanges MergedRanges(ByteRanges ranges);
// How many bytes of content lie outside the ranges of kept.
size_t BytesOutside(const ByteRanges& content, const ByteRanges& kept);

// What SaveImageFile(name, image of imageSize bytes, count, withConfig, ...) writes.
FileContent PlainFileContent(const std::string& name, size_t imageSize, size_t count,
                             bool withConfig);
// What a combined file of programBytes program bytes and dataBytes data-word bytes holds.
FileContent CombinedFileContent(const std::string& name, size_t programBytes, size_t dataBytes);
// What WriteCombinedFile(name, ..., capacity, data of dataSize bytes, dataCapacity) writes.
FileContent CombinedFileContent(const std::string& name, int32_t capacity, size_t dataSize,
                                int32_t dataCapacity);

// A PIC HEX file whose records reach the data words at 0x4200: the combined layout.
bool LooksCombined(const std::string& name, const ByteRanges& ranges);

// Replaces image by the file's contents (HEX by name, else raw bytes; a UTF-8 byte-order mark in
// front of a HEX text is skipped); the image is unchanged
// when reading fails (FileError with the file's name and the OS reason). Position 0 after. A HEX
// file's bytes past kLargestHexImage are not loaded: report (when given) says how many.
// content (when given) says which bytes the file held (its combined flag stays false).
bool LoadImageFile(const std::string& name, MemoryImage& image, HexReadReport* report = nullptr,
                   FileContent* content = nullptr);

// HEX name: WriteHexFile(name, image, count, withConfig, configImage); otherwise every byte of
// the image whatever count says. Always replaces the file atomically (temporary file in the same
// directory + rename), so a failed save keeps the old file. Raises FileError. Returns what the
// file now holds.
FileContent SaveImageFile(const std::string& name, MemoryImage& image, size_t count,
                          bool withConfig, MemoryImage& configImage);

// Writes the combined file of the current images, as an export of them gives it: for a HEX name
// WriteCombinedHexFile over the combined image BuildCombinedImage makes of a copy of program;
// for a binary name the combined image itself, up to the end of its data part. The images are
// not changed. Raises FileError; the file is replaced atomically. Returns what the file holds.
FileContent WriteCombinedFile(const std::string& name, const MemoryImage& program,
                              MemoryImage& configImage, const MemoryImage& data, int32_t capacity,
                              int32_t dataCapacity);

// After a program file was read: configWord := 0x3FFF; when isPic and program has >= 0x4000
// bytes, configImage := the eight words at 0x4000 (0x3FFF for words the image does not reach),
// configWord := word 7, and true comes back (the caller then refreshes the panel). Otherwise
// false and configImage untouched.
bool ConfigWordsOfProgram(const MemoryImage& program, bool isPic, MemoryImage& configImage,
                          uint16_t& configWord);

}  // namespace veldrix
