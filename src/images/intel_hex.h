#pragma once
// Intel HEX text: the hexadecimal helpers, the record formatter, the writers of program /
// EEPROM / combined images and the lenient reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "images/memory_image.h"
#include "platform/file_error.h"

namespace veldrix {

// The value of a run of hexadecimal digits (either case). Any other character counts with its
// character code as digit value; no input is an error.
uint32_t HexValue(const std::string& text);

// Appends the two upper-case hex digits of the record checksum to record (":" + hex pairs): the
// two's complement of the byte sum of the pairs after the colon.
std::string AppendChecksum(const std::string& record);

// One record of type with count data bytes, read from image at its position (the position
// advances; bytes the image lacks read as 0x00), for the 16-bit address. Upper-case digits, no
// line ending.
std::string FormatHexRecord(MemoryImage& image, int type, int count, uint32_t address);

// The lines of a HEX file of the first count bytes of image: data records of 16 bytes (the last
// one shorter), then, when withConfig, the 16-byte record at 0x4000 from configImage, then the
// end record. Raises FileError when the image part needs addresses past 0xFFFF.
std::vector<std::string> HexFileLines(MemoryImage& image, size_t count, bool withConfig,
                                      MemoryImage& configImage);
// The lines of a combined HEX file: programBytes bytes from address 0 and dataBytes bytes from
// 0x4200 of image, 16-byte records, then the end record.
std::vector<std::string> CombinedHexFileLines(MemoryImage& image, size_t programBytes,
                                              size_t dataBytes);

// Raises FileError. count = the first count bytes; withConfig adds the 16-byte record at 0x4000
// from configImage. Refuses (FileError, nothing written) an image part that needs addresses past
// 0xFFFF. Every line ends with CR LF. The file is replaced atomically. True on success.
bool WriteHexFile(const std::string& fileName, MemoryImage& image, size_t count, bool withConfig,
                  MemoryImage& configImage);
bool WriteCombinedHexFile(const std::string& fileName, MemoryImage& image, size_t programBytes,
                          size_t dataBytes);

// The largest image a HEX file loads into: the reach of the record fields the reader has always
// bounded its images by (a count of at most 255 * 0x11 past an address of at most 255 * 0x1111,
// about 1.07 MiB), which also holds every address a segment record (02) can give.
inline constexpr size_t kLargestHexImage = 255 * 0x11 + 255 * 0x1111;

// What reading the records left out: bytes that lie at or past kLargestHexImage from the load
// origin, their number and the lowest of their file addresses (extended base + record address).
struct HexReadReport {
  size_t droppedBytes = 0;
  uint64_t firstDropped = 0;
  // The image offsets the loaded records' bytes cover, [begin, end) per record, in file order.
  std::vector<std::pair<size_t, size_t>> covered{};
};

// Replaces image by the bytes the lines describe, record by record up to the first end record
// (type 01; lines after it are not read):
// - the count is at columns 2-3, the address at 4-7, the type at 8-9, data from 10; the colon and
//   checksum are not looked at, missing digit pairs read 0;
// - type 02 (extended segment address) makes the base of the records after it value * 16, type 04
//   (extended linear address) value << 16, where value is the record's first two data bytes;
// - types 03 and 05 (start addresses) carry no memory bytes;
// - every other type is a data record at base + address.
// The image starts at the load origin: the lowest base any data record is read under, so that a
// file whose records all lie above one extended base (an AVR EEPROM section at 0x810000) loads
// relative to it. The size is the largest address + count from the origin, gaps are 0xFF, records
// are applied in file order (a later one wins). Bytes at or past kLargestHexImage from the origin
// are not loaded; the report says how many and from which address. Position 0 after.
HexReadReport ParseHexLines(const std::vector<std::string>& lines, MemoryImage& image);

// Text to lines: CR LF, LF or CR end a line; a last line without an ending counts; a character
// 0 ends the text. A line break at the very end adds no empty line.
std::vector<std::string> SplitTextLines(const std::string& text);

}  // namespace veldrix
