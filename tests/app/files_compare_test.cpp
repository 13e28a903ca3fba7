// "Compare..." on the core: the active page's image against a file read the way the page's load
// reads it, the report in the box and the differing bytes marked in the page's grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84 = 2;  // processor item "PIC16F(C)84"
constexpr int k24C02 = 3;     // EEPROM item "24C02"

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One Intel HEX data record of 16 bytes.
std::string Record(unsigned address, const std::vector<uint8_t>& bytes, size_t from) {
  char head[16];
  std::snprintf(head, sizeof head, ":10%04X00", address);
  std::string line = head;
  for (size_t i = from; i < from + 16; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    line += b;
  }
  return line + "00\r\n";
}

// 24 program words; words 8 to 15 erased (FF 3F) except word 12, which holds 0x1234.
std::vector<uint8_t> ProgramWithErasedMiddle() {
  std::vector<uint8_t> v = Ramp(48);
  for (size_t i = 0; i < 48; ++i) v[i] &= (i % 2 ? 0x3F : 0xFF);
  for (size_t w = 8; w < 16; ++w) {
    v[2 * w] = 0xFF;
    v[2 * w + 1] = 0x3F;
  }
  v[24] = 0x34;
  v[25] = 0x12;
  return v;
}

struct CompareCase {
  const char* name;
  int page;
  std::vector<uint8_t> image;
  const char* fileName;
  std::string file;
  std::string message;
  std::vector<size_t> markedOffsets;  // the differing bytes of the image
  std::vector<uint8_t> fileBytes;     // the file's byte at each of them
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> LastChanged(std::vector<uint8_t> v) {
  v.back() = 0x0F;
  return v;
}

std::vector<size_t> OffsetsFrom(size_t first, size_t last) {
  std::vector<size_t> offsets;
  for (size_t i = first; i <= last; ++i) offsets.push_back(i);
  return offsets;
}

class CoreCompareTest : public CoreFixture, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(CoreCompareTest, ReportsAndMarks) {
  const CompareCase& c = GetParam();
  AppCore& core = CreateCore();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  WriteFile(c.fileName, c.file);
  MemoryImage& image = c.page == kProgramPage ? core.ProgramImage() : core.FlashImage();
  image.Assign(c.image);
  core.ShowPage(c.page);
  Dialogs().ClearLog();
  View().events.clear();

  ASSERT_TRUE(core.MenuItem("Compare1").Usable());
  Dialogs().QueueFile(PathOf(c.fileName));
  ClickItem("Compare1");

  EXPECT_EQ(Dialogs().Messages(), std::vector<std::string>{c.message});
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(image.Bytes(), c.image) << "the image is not touched";
  const GridState& grid = core.Grid(c.page);
  EXPECT_EQ(grid.markOffsets, c.markedOffsets);
  EXPECT_EQ(grid.markBytes, c.fileBytes);
  EXPECT_TRUE(grid.markFromFile);
  EXPECT_FALSE(grid.readBack);
  EXPECT_EQ(core.LastCompare().markOffsets, c.markedOffsets);
  // The page's grid is told of the marks; no other grid is marked.
  EXPECT_NE(std::find(View().events.begin(), View().events.end(),
                      "grid " + std::to_string(c.page) + ": marks"),
            View().events.end());
  for (int page = 0; page < kPageCount; ++page) {
    if (page != c.page) {
      EXPECT_TRUE(core.Grid(page).markOffsets.empty()) << page;
    }
  }
}

const std::vector<uint8_t> kFlash = Ramp(256);
const std::vector<uint8_t> kProgram = ProgramWithErasedMiddle();

INSTANTIATE_TEST_SUITE_P(
    Files, CoreCompareTest,
    ::testing::Values(
        CompareCase{"Identical",
                    kFlashPage,
                    kFlash,
                    "same.bin",
                    Text(kFlash),
                    "The image and the file are identical",
                    {},
                    {}},
        // Byte 255 of the ramp is FC; the file has 0F there: bits 0 and 1 set, 4 to 7 cleared
        // (the file against the image).
        CompareCase{"LastByteDiffers",
                    kFlashPage,
                    kFlash,
                    "last.bin",
                    Text(LastChanged(kFlash)),
                    "The image and the file differ\n1 byte differs, at 0x00FF\n"
                    "Image FC, file 0F there\nBits set 2, cleared 4",
                    {255},
                    {0x0F}},
        // 200 bytes: the 56 bytes from 0xC8 on are missing from the file and differ; missing
        // bytes read erased, so the file "sets" every bit that is 0 in the image there. Both
        // lengths are named.
        CompareCase{"ShorterFile", kFlashPage, kFlash, "short.bin",
                    Text(std::vector<uint8_t>(kFlash.begin(), kFlash.begin() + 200)),
                    "The image and the file differ\n56 bytes differ, first at 0x00C8\n"
                    "Image 7B, file FF there\nBits set 215, cleared 0\n"
                    "Lengths differ (in bytes): image 256, file 200",
                    OffsetsFrom(200, 255), std::vector<uint8_t>(56, 0xFF)},
        // The file skips words 8 to 15; its gap reads FF FF, which masks to the erased 3FFF as
        // on load. Only word 12 (image 1234) differs, at word address 0x000C (both its bytes
        // marked); its bits are counted over the 14 a PIC keeps.
        CompareCase{"HexFileWithAGap",
                    kProgramPage,
                    kProgram,
                    "gap.HEX",
                    Record(0x0000, kProgram, 0) + Record(0x0020, kProgram, 32) + ":00000001FF\r\n",
                    "The image and the file differ\n1 word differs, at 0x000C\n"
                    "Image 1234, file 3FFF there\nBits set 9, cleared 0",
                    {24, 25},
                    {0xFF, 0x3F}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
