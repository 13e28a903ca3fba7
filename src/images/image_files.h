#pragma once
// Reading and writing image files: Intel HEX by name, raw bytes otherwise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "images/intel_hex.h"
#include "images/memory_image.h"
#include "platform/file_error.h"

namespace veldrix {

// True when the file's own name (the last component of the path) ends with ".hex" in any letter
// case and holds no earlier ".hex": folders play no part.
bool IsHexName(const std::string& name);

// Replaces image by the file's contents (HEX by name, else raw bytes; a UTF-8 byte-order mark in
// front of a HEX text is skipped); the image is unchanged
// when reading fails (FileError with the file's name and the OS reason). Position 0 after. A HEX
// file's bytes past kLargestHexImage are not loaded: report (when given) says how many.
bool LoadImageFile(const std::string& name, MemoryImage& image, HexReadReport* report = nullptr);

// HEX name: WriteHexFile(name, image, count, withConfig, configImage); otherwise every byte of
// the image whatever count says. Always replaces the file atomically (temporary file in the same
// directory + rename), so a failed save keeps the old file. Raises FileError.
void SaveImageFile(const std::string& name, MemoryImage& image, size_t count, bool withConfig,
                   MemoryImage& configImage);

// Writes the combined file of the current images, as an export of them gives it: for a HEX name
// WriteCombinedHexFile over the combined image BuildCombinedImage makes of a copy of program;
// for a binary name the combined image itself, up to the end of its data part. The images are
// not changed. Raises FileError; the file is replaced atomically.
void WriteCombinedFile(const std::string& name, const MemoryImage& program,
                       MemoryImage& configImage, const MemoryImage& data, int32_t capacity,
                       int32_t dataCapacity);

// After a program file was read: configWord := 0x3FFF; when isPic and program has >= 0x4000
// bytes, configImage := the eight words at 0x4000 (0x3FFF for words the image does not reach),
// configWord := word 7, and true comes back (the caller then refreshes the panel). Otherwise
// false and configImage untouched.
bool ConfigWordsOfProgram(const MemoryImage& program, bool isPic, MemoryImage& configImage,
                          uint16_t& configWord);

}  // namespace veldrix
