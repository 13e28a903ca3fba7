// Word comparisons of a program memory: counts, first address and values in words, bits counted
// over the word's width (the bits above it ignored), both bytes of a differing word listed for
// the grid, and the report and script lines that follow from them.
#include <gtest/gtest.h>

#include "images/diff_report.h"
#include "images/image_diff.h"

using namespace veldrix;

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

TEST(DiffWords, CountsWordsAndBitsOverTheWordsWidth) {
  // Word 0 differs only above bit 13 (ignored on a PIC); word 2 reads 2805 for 2885: bit 7
  // cleared; word 3 is past the device's end and reads 3FFF for 0000: 14 bits set.
  const ImageDiff d = DiffWords(Words({0xC123, 0x0456, 0x2805}), Words({0x0123, 0x0456, 0x2885, 0}),
                                4, 14);
  EXPECT_EQ(d.WordBits, 14u);
  EXPECT_EQ(d.Compared, 4u);
  EXPECT_EQ(d.Differing, 2u);
  EXPECT_EQ(d.First, 2u);
  EXPECT_EQ(d.FoundFirstWord, 0x2805);
  EXPECT_EQ(d.ExpectedFirstWord, 0x2885);
  EXPECT_EQ(d.BitsSet, 14u);
  EXPECT_EQ(d.BitsCleared, 1u);
  EXPECT_FALSE(d.AllFoundErased);
  EXPECT_EQ(d.Offsets, (std::vector<size_t>{4, 5, 6, 7}));
  EXPECT_EQ(d.FoundBytes, (std::vector<uint8_t>{0x05, 0x28, 0xFF, 0x3F}));
  EXPECT_EQ(d.ExpectedBytes, (std::vector<uint8_t>{0x85, 0x28, 0x00, 0x00}));

  const DiffTexts texts;
  EXPECT_EQ(VerifyReportLines(d, 2, texts),
            (std::vector<std::string>{"2 words differ, first at 0x0002",
                                      "Device 2805, image 2885 there", "Bits set 14, cleared 1",
                                      "Hint: a few scattered bytes: a bad contact or a worn "
                                      "cell"}));
  EXPECT_EQ(VerifyScriptLines(d, 2),
            (std::vector<std::string>{
                "verify: 2 words differ, first at 0x0002 (device 2805, image 2885); bits set 14, "
                "cleared 1",
                "verify: hint: a few scattered bytes: a bad contact or a worn cell"}));
}

TEST(DiffWords, AllErasedWordsHintAtNoDevice) {
  // Sixteen-bit words (an AVR): erased is FFFF.
  const ImageDiff d = DiffWords(Words({0xFFFF, 0xFFFF}), Words({0x1234, 0xFFFF}), 2, 16);
  EXPECT_TRUE(d.AllFoundErased);
  EXPECT_EQ(HintOf(d), DiffHint::NotWritten);
  const DiffTexts texts;
  EXPECT_EQ(VerifyReportLines(d, 2, texts).back(),
            "Hint: every word read 0xFFFF: not written, write-protected or no device in the "
            "socket");
  EXPECT_EQ(VerifyScriptLines(d, 2).back(),
            "verify: hint: every word read 0xFFFF: not written, write-protected or no device in "
            "the socket");
  EXPECT_TRUE(DiffWords(Words({0x0123}), Words({0x0123}), 1, 14).Identical());
}

}  // namespace
