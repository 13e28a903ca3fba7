// "Compare..." tells the whole truth: a file longer or shorter than the image names both
// lengths, what a file holds past the memory's end is reported, an empty image is reported as
// empty, and the program page counts words with the bits the processor keeps. The box, the
// script-mode lines and the grid's marks come from the same comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_bench.h"

using namespace veldrix;

namespace {

using ByteList = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

ByteList Joined(ByteList head, const ByteList& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

ByteList Cut(const ByteList& bytes, size_t n) { return ByteList(bytes.begin(), bytes.begin() + n); }

std::vector<size_t> Offsets(size_t from, size_t to) {
  std::vector<size_t> offsets;
  for (size_t i = from; i < to; ++i) offsets.push_back(i);
  return offsets;
}

struct CompareCase {
  const char* name;
  int processor, flash, page;
  ByteList image;  // empty: the image is left empty
  ByteList file;
  std::string box;
  Lines script;
  std::vector<size_t> marks;  // the grid's marked offsets (bytes)
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CompareLengths : public DeviceFixture, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(CompareLengths, BoxScriptLinesAndMarks) {
  const CompareCase& c = GetParam();
  AppCore& core = Start();
  ChooseDevices(c.processor, c.flash);
  if (!c.image.empty()) {
    WriteFile("image.bin", std::string(c.image.begin(), c.image.end()));
    Dialogs().QueueFile(PathOf("image.bin"));
    ClickItem(c.page == kProgramPage ? "ProgrammMemory3" : "FLASH3");
  }
  Click([&] { core.ShowPage(c.page); });
  WriteFile("other.bin", std::string(c.file.begin(), c.file.end()));
  Dialogs().ClearLog();
  ASSERT_TRUE(core.MenuItem("Compare1").Usable());
  Dialogs().QueueFile(PathOf("other.bin"));

  ClickItem("Compare1");

  EXPECT_EQ(Dialogs().Messages(), Lines{c.box});
  EXPECT_EQ(CompareScriptLines(core.LastCompare()), c.script);
  EXPECT_EQ(core.Grid(c.page).markOffsets, c.marks);
  EXPECT_TRUE(core.Grid(c.page).markFromFile);
  EXPECT_EQ(core.LastCompare().Identical(), c.script == Lines{"compare: identical"});
}

const ByteList kEeprom = Pattern(256, 0x40);
// Sixteen PIC words; word 3 again with its two top bits set (masked off as on load) and word 9
// replaced by 3040.
const ByteList kWords = WordPattern(16);
ByteList OtherWords() {
  ByteList file = kWords;
  file[7] |= 0xC0;
  file[18] = 0x40;
  file[19] = 0x30;
  return file;
}
// 0x0100 + 3 * 9 = 0x011B against 0x3040: set 0x3040 & ~0x011B = 0x3040 (3 bits), cleared
// 0x011B & ~0x3040 = 0x011B (5 bits).
const char* const kWordNine = "(image 011B, file 3040); bits set 3, cleared 5";

INSTANTIATE_TEST_SUITE_P(
    Files, CompareLengths,
    ::testing::Values(
        CompareCase{"Identical",
                    items::kNoProcessor,
                    items::k24C02,
                    kFlashPage,
                    kEeprom,
                    kEeprom,
                    "The image and the file are identical",
                    Lines{"compare: identical"},
                    {}},
        // 16 bytes past the 24C02's 256: nothing in the memory differs, but the file is longer
        // and holds more than the memory.
        CompareCase{"LongerThanTheMemory",
                    items::kNoProcessor,
                    items::k24C02,
                    kFlashPage,
                    kEeprom,
                    Joined(kEeprom, ByteList(16, 0x11)),
                    "The image and the file differ\nLengths differ (in bytes): image 256, file "
                    "272\nThe file holds 16 bytes more than the memory",
                    Lines{"compare: lengths differ: image 256 bytes, file 272 bytes",
                          "compare: the file holds 16 bytes more than the memory"},
                    {}},
        CompareCase{"OneByteMore",
                    items::kNoProcessor,
                    items::k24C02,
                    kFlashPage,
                    kEeprom,
                    Joined(kEeprom, ByteList{0x00}),
                    "The image and the file differ\nLengths differ (in bytes): image 256, file "
                    "257\nThe file holds 1 byte more than the memory",
                    Lines{"compare: lengths differ: image 256 bytes, file 257 bytes",
                          "compare: the file holds 1 byte more than the memory"},
                    {}},
        // Erased bytes past the end would leave the memory as it is.
        CompareCase{"ErasedTailPastTheMemory",
                    items::kNoProcessor,
                    items::k24C02,
                    kFlashPage,
                    kEeprom,
                    Joined(kEeprom, ByteList(16, 0xFF)),
                    "The image and the file are identical",
                    Lines{"compare: identical"},
                    {}},
        // The file's 200 bytes end early: the rest differs (read erased) and both lengths show.
        CompareCase{"ShorterFile", items::kNoProcessor, items::k24C02, kFlashPage, kEeprom,
                    Cut(kEeprom, 200),
                    "The image and the file differ\n56 bytes differ, first at 0x00C8\n"
                    "Image 08, file FF there\nBits set 268, cleared 0\n"
                    "Lengths differ (in bytes): image 256, file 200",
                    Lines{"compare: 56 bytes differ, first at 0x00C8 (image 08, file FF); bits "
                          "set 268, cleared 0",
                          "compare: lengths differ: image 256 bytes, file 200 bytes"},
                    Offsets(200, 256)},
        // An image read as 4 bytes against the whole 24C02: the file is longer.
        CompareCase{"ShorterImage",
                    items::kNoProcessor,
                    items::k24C02,
                    kFlashPage,
                    Cut(kEeprom, 4),
                    Cut(kEeprom, 5),
                    "The image and the file differ\n1 byte differs, at 0x0004\n"
                    "Image FF, file 44 there\nBits set 0, cleared 6\n"
                    "Lengths differ (in bytes): image 4, file 5",
                    Lines{"compare: 1 byte differs, at 0x0004 (image FF, file 44); bits set 0, "
                          "cleared 6",
                          "compare: lengths differ: image 4 bytes, file 5 bytes"},
                    {4}},
        // Nothing was loaded or read: nothing is compared, and the box says why.
        CompareCase{"EmptyImage",
                    items::kNoProcessor,
                    items::k24C02,
                    kFlashPage,
                    {},
                    kEeprom,
                    "The image is empty: nothing to compare",
                    Lines{"compare: the image is empty"},
                    {}},
        // Word 3's top bits are not kept by a PIC; word 9 differs, shown and counted as a word
        // over 14 bits.
        CompareCase{"PicProgramInWords",
                    items::kPic84,
                    items::kNoFlash,
                    kProgramPage,
                    kWords,
                    OtherWords(),
                    std::string("The image and the file differ\n1 word differs, at 0x0009\n"
                                "Image 011B, file 3040 there\nBits set 3, cleared 5"),
                    Lines{std::string("compare: 1 word differs, at 0x0009 ") + kWordNine},
                    {18, 19}},
        // An AVR keeps all 16 bits: word 3's two top bits count as set.
        CompareCase{"AvrProgramInWords",
                    items::kAt2323,
                    items::kNoFlash,
                    kProgramPage,
                    kWords,
                    OtherWords(),
                    "The image and the file differ\n2 words differ, first at 0x0003\n"
                    "Image 0109, file C109 there\nBits set 5, cleared 5",
                    Lines{"compare: 2 words differ, first at 0x0003 (image 0109, file C109); "
                          "bits set 5, cleared 5"},
                    {6, 7, 18, 19}},
        // A PIC16F84 holds 1024 words; the file has one word more that is not erased.
        CompareCase{"OneWordPastTheProgramMemory",
                    items::kPic84,
                    items::kNoFlash,
                    kProgramPage,
                    WordPattern(1024),
                    Joined(WordPattern(1024), ByteList{0x34, 0x12}),
                    "The image and the file differ\nLengths differ (in words): image 1024, file "
                    "1025\nThe file holds 1 word more than the memory",
                    Lines{"compare: lengths differ: image 1024 words, file 1025 words",
                          "compare: the file holds 1 word more than the memory"},
                    {}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
