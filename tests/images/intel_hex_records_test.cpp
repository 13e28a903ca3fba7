// The record types of Intel HEX as the reader takes them, against bytes decoded by hand: the
// records are built here (with their own checksum), the expected image is written out per case.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "images/image_files.h"
#include "images/intel_hex.h"
#include "test_files.h"

using namespace veldrix;

namespace {

// ":" count address type data checksum, upper-case digits.
std::string Rec(int type, uint32_t address, const std::vector<uint8_t>& data) {
  static const char* digits = "0123456789ABCDEF";
  // The count and the address are cut to their fields: only the low 16 bits of the address are
  // written, so higher addresses need a type 2 or type 4 record in front. Data longer than 255
  // bytes would wrap the count.
  std::vector<uint8_t> body = {static_cast<uint8_t>(data.size()),
                               static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(type)};
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (uint8_t b : body) sum += b;
  // The checksum is the low byte of the negated sum, which makes all bytes of a record add up to 0
  // modulo 256. For an end record at address 0 the sum is 1, so the checksum is 0xFF.
  body.push_back(static_cast<uint8_t>(-static_cast<int>(sum)));
  std::string line = ":";
  for (uint8_t b : body) {
    line += digits[b >> 4];
    line += digits[b & 0xF];
  }
  return line;
}

// Written out as a literal, so the end record does not depend on Rec.
const std::string kEnd = ":00000001FF";

// A case lists only the bytes that matter; the last two fields keep their zeros unless the reader
// is expected to leave bytes out.
struct RecordCase {
  std::string name;
  std::vector<std::string> lines;
  size_t size;                      // of the image; bytes not listed below are 0xFF
  std::map<size_t, uint8_t> bytes;  // offset in the image -> byte
  size_t dropped = 0;
  // An address in the file's own address space, not an offset in the image.
  uint64_t firstDropped = 0;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }

std::vector<uint8_t> Range(size_t n, uint8_t first) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// Calls nest to describe several runs of bytes: the inner call's map comes in as more and this run
// is added to it. Where two runs share an offset, the outer one wins.
std::map<size_t, uint8_t> At(size_t offset, const std::vector<uint8_t>& bytes,
                             std::map<size_t, uint8_t> more = {}) {
  for (size_t i = 0; i < bytes.size(); ++i) more[offset + i] = bytes[i];
  return more;
}

const std::vector<RecordCase>& Cases() {
  // Segment value 0x1234 gives base 0x12340, so address 0x10 lands at 0x12350 and the image ends
  // at 0x12352. Linear value 1 gives base 0x10000, so address 2 lands at 0x10002. The last two
  // cases tie kLargestHexImage down: it may not exceed 0x120000, where one starts dropping, and
  // must be at least 0x110002, or the address computed in the other would go below zero.
  static const std::vector<RecordCase> cases = {
      {"EndRecordMidFileEndsIt",
       Lines({Rec(0, 0, {0x11, 0x22}), kEnd, Rec(0, 0x0100, {0x33}), Rec(0, 0, {0x44}), kEnd}), 2,
       At(0, {0x11, 0x22})},
      // An end record may carry an address (0x1234 here): it places no byte.
      {"BlankLineAfterEndRecordAddsNothing",
       Lines({Rec(0, 0, Range(16, 0)), Rec(0, 0xF0, Range(16, 0xF0)), Rec(1, 0x1234, {}), ""}), 256,
       At(0, Range(16, 0), At(0xF0, Range(16, 0xF0)))},
      {"StartSegmentAddressHoldsNoBytes",
       Lines(
           {Rec(0, 0, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}), Rec(3, 0, {0x12, 0x34, 0x56, 0x78}), kEnd}),
       5, At(0, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5})},
      {"StartLinearAddressHoldsNoBytes",
       Lines({Rec(0, 0, {0xB1, 0xB2, 0xB3, 0xB4}), Rec(5, 0, {0x00, 0x00, 0x01, 0x00}), kEnd}), 4,
       At(0, {0xB1, 0xB2, 0xB3, 0xB4})},
      {"SegmentAddressIsValueTimes16",
       Lines({Rec(0, 0, {0xAA}), Rec(2, 0, {0x12, 0x34}), Rec(0, 0x0010, {0xBB, 0xCC}), kEnd}),
       0x12340 + 0x12, At(0, {0xAA}, At(0x12350, {0xBB, 0xCC}))},
      {"LinearAddressIsValueShifted16",
       Lines({Rec(0, 0, {0x01}), Rec(4, 0, {0x00, 0x01}), Rec(0, 0x0002, {0x02, 0x03}),
              Rec(4, 0, {0x00, 0x00}), Rec(0, 0x0001, {0x04}), kEnd}),
       0x10004, At(0, {0x01, 0x04}, At(0x10002, {0x02, 0x03}))},
      {"RecordsAboveOneBaseLoadRelativeToIt",
       Lines({Rec(4, 0, {0x00, 0x81}), Rec(0, 0, {0x01, 0x02}), Rec(0, 2, {0x03}), kEnd}), 3,
       At(0, {0x01, 0x02, 0x03})},
      {"BytesPastTheBoundAreLeftOut",
       Lines({Rec(0, 0, {0x01}), Rec(4, 0, {0x00, 0x12}), Rec(0, 0, {0x05, 0x06}), kEnd}), 1,
       At(0, {0x01}), 2, 0x120000},
      {"RecordAcrossTheBoundKeepsItsLowerPart",
       Lines({Rec(0, 0, {0x01}), Rec(4, 0, {0x00, 0x11}),
              Rec(0, kLargestHexImage - 0x110000 - 2, {0x07, 0x08, 0x09, 0x0A}), kEnd}),
       kLargestHexImage, At(0, {0x01}, At(kLargestHexImage - 2, {0x07, 0x08})), 2,
       kLargestHexImage},
  };
  return cases;
}

class HexRecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(HexRecordTest, ImageAndReport) {
  const RecordCase& c = GetParam();
  std::vector<uint8_t> expected(c.size, 0xFF);
  // at() throws for an offset outside the size, so a case whose size and bytes disagree fails
  // instead of writing past the vector.
  for (const auto& [offset, byte] : c.bytes) expected.at(offset) = byte;
  // The image starts with other content, which must be gone after the read.
  MemoryImage image(std::vector<uint8_t>{9, 9});
  const HexReadReport report = ParseHexLines(c.lines, image);
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the bytes of an
  // image that can be over 1 MiB long.
  EXPECT_TRUE(image.Bytes() == expected) << "size " << image.Size() << " of " << expected.size();
  EXPECT_EQ(report.droppedBytes, c.dropped);
  EXPECT_EQ(report.firstDropped, c.firstDropped);
  EXPECT_EQ(image.Position(), 0u);
}

// The case name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Types, HexRecordTest, testing::ValuesIn(Cases()),
                         [](const auto& testCase) { return testCase.param.name; });

// A 70 KiB file as 16-byte records, with a linear address record at each 64 KiB step: the image
// is the file's bytes in order, none folded back onto the start.
TEST(HexRecordTest, FileOver64KiBLoadsWhole) {
  // 70 KiB is 0x11800 bytes, so the file crosses the 64 KiB step once, and it divides evenly into
  // 16-byte records.
  const size_t total = 70 * 1024;
  std::vector<uint8_t> bytes(total);
  // i * 7 alone would repeat every 256 bytes; adding i >> 8 makes neighbouring blocks differ.
  for (size_t i = 0; i < total; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 8)) & 0xFF);
  std::string text;
  for (size_t at = 0; at < total; at += 16) {
    // True at 0 and at 0x10000, giving the upper address values 0 and 1. The record has to come
    // before the data it applies to.
    if (at % 0x10000 == 0) {
      text += Rec(4, 0, {0x00, static_cast<uint8_t>(at >> 16)}) + "\r\n";
    }
    // The mask restarts the address field at 0 after 64 KiB; the linear address record supplies
    // the rest.
    text += Rec(0, at & 0xFFFF, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 16)) +
            "\r\n";
  }
  text += kEnd + "\r\n";
  TempDir dir;
  PutFile(dir.File("big.hex"), text);
  MemoryImage image;
  // Filled with 5s so that the zero checked below can only come from the load.
  HexReadReport report{5, 5};
  LoadImageFile(dir.File("big.hex"), image, &report);
  EXPECT_TRUE(image.Bytes() == bytes) << image.Size();
  EXPECT_EQ(report.droppedBytes, 0u);
}

TEST(HexRecordTest, LoadImageFileGivesTheReport) {
  TempDir dir;
  // The value 0x20 gives base 0x200000, so the three bytes start at 0x200010, above the bound. All
  // of them are dropped, and the image stays one byte long: dropped bytes do not stretch it or
  // leave a filled gap.
  PutFile(dir.File("far.hex"), Rec(0, 0, {0x01}) + "\r\n" + Rec(4, 0, {0x00, 0x20}) + "\r\n" +
                                   Rec(0, 0x0010, Range(3, 0)) + "\r\n" + kEnd + "\r\n");
  MemoryImage image;
  HexReadReport report;
  LoadImageFile(dir.File("far.hex"), image, &report);
  EXPECT_EQ(image.Bytes(), std::vector<uint8_t>{0x01});
  EXPECT_EQ(report.droppedBytes, 3u);
  EXPECT_EQ(report.firstDropped, 0x200010u);
}

}  // namespace
