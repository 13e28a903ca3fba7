// The verify and compare reports: the hint a pattern gives, the lines in the user's language
// and script mode's fixed lines, and the compare with the program grid's masking.
#include "images/diff_report.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

// Found and expected stand in the order in which DiffBytes takes them: the bytes read first, the
// reference second.
struct HintCase {
  const char* name;
  Bytes found, expected;
  DiffHint hint;
};

// The cases pin down which hint wins. The single wrong byte only has bits cleared, yet gives
// FewBytes, so a small count goes before NotErased. Nine differences are too many for FewBytes.
TEST(DiffReport, HintOfThePattern) {
  const Bytes image(32, 0x5A);
  Bytes oneOff = image;
  oneOff[7] = 0x00;
  Bytes nineSetAndCleared = image;
  // 0xA5 is the complement of 0x5A: four bits set and four cleared in each byte, which fits no
  // hint.
  for (size_t i = 0; i < 9; ++i) nineSetAndCleared[i] = 0xA5;
  Bytes nineCleared = image;
  // From 0x5A to 0x50 only bits 1 and 3 go to 0, as when new data is programmed over cells that
  // were not erased.
  for (size_t i = 0; i < 9; ++i) nineCleared[i] = 0x50;
  const HintCase cases[] = {
      {"identical", image, image, DiffHint::None},
      {"all erased", Bytes(32, 0xFF), image, DiffHint::NotWritten},
      {"one byte", oneOff, image, DiffHint::FewBytes},
      {"nine bytes only cleared", nineCleared, image, DiffHint::NotErased},
      {"nine bytes set and cleared", nineSetAndCleared, image, DiffHint::None},
  };
  for (const HintCase& c : cases) {
    EXPECT_EQ(HintOf(DiffBytes(c.found, c.expected, 32)), c.hint) << c.name;
  }
}

TEST(DiffReport, VerifyLinesAndScriptLines) {
  Bytes image(16, 0x5A);
  Bytes device = image;
  device[3] = 0x5B;   // one bit set
  device[10] = 0x1A;  // one bit cleared
  const ImageDiff d = DiffBytes(device, image, 16);
  // The argument 1 makes the text speak of bytes; a comparison by words passes 2.
  EXPECT_EQ(VerifyReportLines(d, 1, DiffTexts{}),
            (std::vector<std::string>{"2 bytes differ, first at 0x0003",
                                      "Device 5B, image 5A there", "Bits set 1, cleared 1",
                                      "Hint: a few scattered bytes: a bad contact or a worn "
                                      "cell"}));
  EXPECT_EQ(VerifyScriptLines(d, 1),
            (std::vector<std::string>{
                "verify: 2 bytes differ, first at 0x0003 (device 5B, image 5A); bits set 1, "
                "cleared 1",
                "verify: hint: a few scattered bytes: a bad contact or a worn cell"}));
  // Identical images give no lines at all, unlike CompareScriptLines, which reports "identical".
  EXPECT_TRUE(VerifyReportLines(DiffBytes(image, image, 16), 1, DiffTexts{}).empty());
  // Translated templates keep their place-holders.
  DiffTexts german;
  // The count goes in for %1 and the address for %2. Texts that are not replaced keep their
  // defaults.
  german.text[kTextDiffCount] = "%1 Bytes verschieden, erstes bei %2";
  german.text[kTextBits] = "Bits gesetzt %1, gelöscht %2";
  const std::vector<std::string> lines = VerifyReportLines(d, 1, german);
  EXPECT_EQ(lines[0], "2 Bytes verschieden, erstes bei 0x0003");
  EXPECT_EQ(lines[2], "Bits gesetzt 1, gelöscht 1");
}

TEST(DiffReport, CompareCountsWordAddressesAndMasksLikeTheGrid) {
  // Word 2 differs only in its two top bits, word 5 in a low bit.
  const Bytes image = {0x00, 0x00, 0x11, 0x01, 0xFF, 0x3F, 0x22, 0x02, 0x33, 0x03, 0x44, 0x04};
  Bytes file = image;
  file[5] = 0xFF;
  file[10] = 0x45;
  // Word 2 is 0x3FFF against 0xFFFF, equal under the mask. Word 5 differs in its low byte, but
  // both its bytes, 10 and 11, are marked.
  const CompareReport masked = CompareImageWithFile(image, file, 2048, 2, 0x3FFF);
  EXPECT_EQ(masked.markOffsets, (std::vector<size_t>{10, 11}));
  EXPECT_EQ(CompareScriptLines(masked),
            std::vector<std::string>{"compare: 1 word differs, at 0x0005 (image 0444, file 0445); "
                                     "bits set 1, cleared 0"});
  // By bytes and without a mask, 0x3F to 0xFF sets two bits and 0x44 to 0x45 one, three in all.
  const CompareReport plain = CompareImageWithFile(image, file, 2048, 1, 0xFFFF);
  EXPECT_EQ(plain.markOffsets, (std::vector<size_t>{5, 10}));
  EXPECT_EQ(CompareReportLines(plain, DiffTexts{}),
            (std::vector<std::string>{"2 bytes differ, first at 0x0005", "Image 3F, file FF there",
                                      "Bits set 3, cleared 0"}));
  EXPECT_EQ(CompareScriptLines(CompareImageWithFile(image, image, 2048, 2, 0x3FFF)),
            std::vector<std::string>{"compare: identical"});
  // Past the memory's end nothing is compared; a shorter file differs where it ends.
  const CompareReport longer = CompareImageWithFile(image, image, 4, 1, 0xFFFF);
  EXPECT_EQ(longer.differing, 0u);
  // The file has 12 bytes and the memory 4, so 8 lie beyond it; they are counted but not as
  // differences.
  EXPECT_EQ(longer.fileBeyond, 8u);
  const CompareReport shorter =
      CompareImageWithFile(image, Bytes(image.begin(), image.begin() + 8), 64, 1, 0xFFFF);
  // The comparison ends with the longer of the two, at 12 bytes, not at the memory's 64.
  EXPECT_EQ(shorter.markOffsets, (std::vector<size_t>{8, 9, 10, 11}));
}

// Arguments may be used in any order; a percent sign without a digit and a place-holder without an
// argument stay as written.
TEST(DiffReport, FormatTemplate) {
  EXPECT_EQ(FormatTemplate("%2 of %1, 100%", {"a", "b"}), "b of a, 100%");
  EXPECT_EQ(FormatTemplate("%3 stays", {"a"}), "%3 stays");
  // Four digits are the minimum width, not a limit.
  EXPECT_EQ(AddressText(0x1A), "0x001A");
  EXPECT_EQ(AddressText(0x12345), "0x12345");
}

}  // namespace
