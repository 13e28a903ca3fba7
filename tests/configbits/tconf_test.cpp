/*
 * Exercises the arithmetic around a microcontroller's configuration word: the option table filled
 * for a processor, the checksum over program and configuration, the protection test, and the
 * hexadecimal text of the ID words. A Processor constant passes through Table to a freshly filled
 * tconf, and the memory images are built from plain word lists, so tests share no mutable state.
 * The parameterised suites take a word or a selection with its expected result, and the composing
 * suite also decodes the word back to the selection it came from. The table tests pin the index
 * layout that the other functions rely on, and the last one compares the two ways of filling a
 * table, by family and by text tag.
 */
#include "configbits/tconf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace veldrix;

namespace {

struct Processor {
  const char* name;
  const char* family;
  int32_t capacity;
};

constexpr Processor kPic84A{"PIC16F84A", "tipPIC16F84", 1024};
constexpr Processor kPic876{"PIC16F876", "tipPIC16F87X8k", 8192};
// The PIC16F627 and PIC16F628 share one family tag, so only name and capacity can tell them apart
// when the table is filled.
constexpr Processor kPic627{"PIC16F627", "tipPIC16F62X", 1024};
constexpr Processor kPic628{"PIC16F628", "tipPIC16F62X", 2048};
constexpr Processor kAt8515{"AT90S8515", "tipAT1200", 4096};

// FillConfTable takes the family before the name, the reverse of their order in Processor. Both
// are C strings, so swapping them would still compile.
tconf Table(const Processor& p) {
  tconf table;
  FillConfTable(table, p.family, p.name, p.capacity);
  return table;
}

MemoryImage WordImage(const std::vector<uint16_t>& words) {
  MemoryImage image;
  for (uint16_t w : words) image.WriteWord(w);
  // Writing moves the position to the end; it is set back so that the image is handed over at its
  // start.
  image.SetPosition(0);
  return image;
}

// The configuration image as the panel keeps it: four ID words, three erased, the word itself.
MemoryImage ConfigImage(std::vector<uint16_t> ids, uint16_t configWord) {
  // With four IDs the configuration word lands at word index 7. A shorter list would move it
  // forward.
  ids.insert(ids.end(), {0x3FFF, 0x3FFF, 0x3FFF, configWord});
  return WordImage(ids);
}

// The low four bits of these words make the ID value 0xFFFF. Adding it to a 16-bit sum lowers the
// sum by one, which is how an expected checksum shows whether the ID was included.
const std::vector<uint16_t> kErasedIds = {0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};

struct ChecksumCase {
  std::string name;
  Processor processor;
  std::vector<uint16_t> program;
  std::vector<uint16_t> ids;
  uint16_t configWord;
  uint16_t checksum;
};
// GoogleTest finds this overload through the namespace of the type, so it has to stay beside the
// struct. It prints the case by name instead of as raw bytes.
void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.name; }

class ConfigChecksumTest : public testing::TestWithParam<ChecksumCase> {};

TEST_P(ConfigChecksumTest, Sum) {
  const ChecksumCase& c = GetParam();
  tconf table = Table(c.processor);
  // The same configuration word goes in as an argument and inside the image, so the two always
  // agree here. Hex4 on both sides makes a failure readable as hexadecimal.
  EXPECT_EQ(Hex4(ConfigChecksum(table, c.configWord, WordImage(c.program),
                                ConfigImage(c.ids, c.configWord))),
            Hex4(c.checksum));
}

// Blank84A: 1024 times 0x3FFF leaves 0xFC00 in 16 bits, and adding 0x3FFF gives 0x3BFF. Where the
// table has a narrower ChecksumMask, the configuration word is masked first. UpperProtection876
// sums only the first 0x1F00 words: 0xE100 + 0x2BEF + ID 0xFFFF gives 0x0CEE. HalfProtection628
// selects "0200h to 07FFh", so just 0x200 words are summed. UnmatchedProtectionSumsAll adds the ID
// as well: 0xE000 + 0x3BDF + 0xFFFF gives 0x1BDE.
INSTANTIATE_TEST_SUITE_P(
    Devices, ConfigChecksumTest,
    testing::Values(
        // Blank: every program word erased, summed over the whole capacity.
        ChecksumCase{"Blank84A", kPic84A, {}, kErasedIds, 0x3FFF, 0x3BFF},
        ChecksumCase{"Blank876", kPic876, {}, kErasedIds, 0x3FFF, 0x1BFF},
        ChecksumCase{"Blank628", kPic628, {}, kErasedIds, 0x3FFF, 0x35FF},
        ChecksumCase{"Blank627", kPic627, {}, kErasedIds, 0x3FFF, 0x39FF},
        ChecksumCase{"ProgramWordsSummedRestErased", kPic84A, {1, 2}, kErasedIds, 0x3FFF, 0xBC04},
        // "CP on": no program word, the ID value (word 0 most significant) and word 7.
        ChecksumCase{"CpOnAddsId", kPic84A, {5, 5, 5, 5}, {1, 2, 3, 4}, 0x000F, 0x1243},
        ChecksumCase{"WrapsIn16Bits", kPic84A, {}, kErasedIds, 0x000B, 0x000A},
        ChecksumCase{"WdtOff", kPic84A, {}, kErasedIds, 0x3FFB, 0x3BFB},
        ChecksumCase{"UpperProtection876", kPic876, {}, kErasedIds, 0x2FEF, 0x0CEE},
        ChecksumCase{"HalfProtection628", kPic628, {}, kErasedIds, 0x17FF, 0x13FE},
        // The second "CP off" of the PIC16F627 sums the whole program but adds the ID.
        ChecksumCase{"SecondCpOff627", kPic627, {}, kErasedIds, 0x2BFF, 0x25FE},
        // Protection bits of no option: summed as option 1, the whole program.
        ChecksumCase{"UnmatchedProtectionSumsAll", kPic876, {}, kErasedIds, 0x3FDF, 0x1BDE}),
    [](const auto& testCase) { return testCase.param.name; });

struct ComposeCase {
  std::string name;
  Processor processor;
  std::vector<bool> checked;
  int protect;
  int osc;
  uint16_t word;
};
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class ComposeConfigWordTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeConfigWordTest, ComposeAndDecodeBack) {
  const ComposeCase& c = GetParam();
  tconf table = Table(c.processor);
  ConfSelection selection;
  // Items beyond the list keep their default, so a case may list fewer than the device has. The
  // comparison after decoding covers those too.
  for (size_t i = 0; i < c.checked.size(); ++i) selection.checked[i] = c.checked[i];
  selection.protect = c.protect;
  selection.osc = c.osc;
  EXPECT_EQ(Hex4(ComposeWordOfSelection(table, selection)), Hex4(c.word));
  EXPECT_EQ(DecodeConfigWord(table, c.word), selection);
}

// Items628 by parts: protection option 2 gives 0x1400, the fixed bit 0x0200, and the checked items
// with the oscillator 0x012B, together 0x172B. The protect and osc numbers count from 0 within
// their own group.
INSTANTIATE_TEST_SUITE_P(
    Devices, ComposeConfigWordTest,
    testing::Values(
        ComposeCase{"WdtCpOffXt84A", kPic84A, {true, false}, 0, 2, 0x3FF5},
        ComposeCase{"NothingCpOnLp84A", kPic84A, {false, false}, 1, 3, 0x0000},
        // The fixed bit 0x0400 is in every word of the PIC16F876.
        ComposeCase{
            "AllItems876", kPic876, {true, true, true, true, true, true, true}, 0, 0, 0x3FFF},
        ComposeCase{"Fixed876", kPic876, {}, 3, 3, 0x0400},
        ComposeCase{"Items628", kPic628, {false, true, true, false, false, true}, 2, 4, 0x172B},
        ComposeCase{"LoskWr8515", kAt8515, {}, 1, 0, 0x0002}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(DecodeConfigWordTest, AllOnesFor876AndFirstOptionWhenNoneMatches) {
  // The bits above the 14-bit word are set here as well and must not disturb the result. The
  // device has seven items, so index 7 stays unchecked.
  ConfSelection all = DecodeConfigWord(Table(kPic876), 0xFFFF);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(all.checked[i]) << i;
  EXPECT_FALSE(all.checked[7]);
  EXPECT_EQ(all.protect, 0);  // "CP off"
  EXPECT_EQ(all.osc, 0);      // "RC"
  // Under the protection mask 0x3030 this word leaves 0x3010, which belongs to no option, and
  // decoding falls back to option 0.
  EXPECT_EQ(DecodeConfigWord(Table(kPic876), 0x3FDF).protect, 0);
  // Of the two "CP off" options of the PIC16F627, 0x3FFF matches only the first, 0x2BFF the second.
  EXPECT_EQ(DecodeConfigWord(Table(kPic627), 0x3FFF).protect, 0);
  EXPECT_EQ(DecodeConfigWord(Table(kPic627), 0x2BFF).protect, 1);
}

TEST(LoadConfTableTest, Pic62xTextsAndLimitsFollowTheProcessor) {
  tconf t628 = Table(kPic628);
  tconf t627 = Table(kPic627);
  EXPECT_EQ(t628.ItemCount, 6);
  EXPECT_EQ(t628.ProtectCount, 4);
  EXPECT_EQ(t628.OscCount, 8);
  EXPECT_EQ(t628.FixedBits, 0x0200);
  EXPECT_EQ(t628.ChecksumMask, 0x3DFF);
  // The option arrays are split by index: items start at 0, protection options at 16 and
  // oscillator options at 24.
  const std::vector<std::string> texts628 = {t628.OptionText[16], t628.OptionText[17],
                                             t628.OptionText[18], t628.OptionText[19]};
  EXPECT_EQ(texts628, (std::vector<std::string>{"CP off", "0400h to 07FFh", "0200h to 07FFh",
                                                "0000h to 07FFh"}));
  const std::vector<std::string> texts627 = {t627.OptionText[16], t627.OptionText[17],
                                             t627.OptionText[18], t627.OptionText[19]};
  EXPECT_EQ(texts627,
            (std::vector<std::string>{"CP off", "CP off", "0200h to 03FFh", "0000h to 03FFh"}));
  // Entry n of ProtectFrom belongs to the protection option at index 15 + n and gives the number
  // of leading program words that are summed. Option 16 therefore has the whole capacity, 2048,
  // and the last one has 0.
  EXPECT_EQ(std::vector<int32_t>(t628.ProtectFrom.begin(), t628.ProtectFrom.begin() + 5),
            (std::vector<int32_t>{0, 2048, 0x400, 0x200, 0}));
  // The second "CP off" keeps the full 1024 words, unlike the same position on the PIC16F628,
  // where protection starts at 0x400.
  EXPECT_EQ(std::vector<int32_t>(t627.ProtectFrom.begin(), t627.ProtectFrom.begin() + 5),
            (std::vector<int32_t>{0, 1024, 1024, 0x200, 0}));
  EXPECT_EQ(t628.OptionText[2], "RA5 is MCLR");
  EXPECT_EQ(t628.OptionOffText[2], "RA5 is digital I/O,");
  EXPECT_EQ(t628.OptionText[31], "LP");
  EXPECT_EQ(t628.OptionOffText[24], "ER:CLKOUT on RA6, R on RA7");
  // List options carry the same text for a match and a mismatch, whereas items such as index 2
  // have two different texts.
  EXPECT_EQ(t628.OptionOffText[17], "0400h to 07FFh");
}

TEST(LoadConfTableTest, OtherFamiliesCountsMasksAndTexts) {
  tconf t84 = Table(kPic84A);
  EXPECT_EQ(t84.ItemCount, 2);
  EXPECT_EQ(t84.ProtectCount, 2);
  EXPECT_EQ(t84.OscCount, 4);
  EXPECT_EQ(t84.ProtectFrom[1], 1024);
  EXPECT_EQ(t84.OptionText[17], "CP on");
  EXPECT_EQ(t84.OptionText[25], "HC");
  tconf t876 = Table(kPic876);
  EXPECT_EQ(t876.OptionText[6], "BKBUG disabled");
  EXPECT_EQ(t876.OptionOffText[6], "BKBUG enabled");
  EXPECT_EQ(t876.OptionText[18], "1000h to 1FFFh");
  EXPECT_EQ(t876.ProtectFrom[2], 0x1F00);
  tconf at = Table(kAt8515);
  EXPECT_EQ(at.ItemCount, 0);
  EXPECT_EQ(at.OscCount, 0);
  EXPECT_EQ(at.OptionText[18], "Lock WR and Ver ");
  EXPECT_EQ(at.OptionText[17], "Losk WR");
  EXPECT_EQ(at.ProtectFrom[1], 0);
  // The mask covers the bits that the protection options of a table decide, so composing, decoding
  // and IsProtected depend on the same bits.
  const std::vector<uint16_t> masks = {ProtectionMask(t84), ProtectionMask(t876),
                                       ProtectionMask(Table(kPic628)), ProtectionMask(at)};
  EXPECT_EQ(masks, (std::vector<uint16_t>{0x3FF0, 0x3030, 0x3C00, 0x0006}));
}

TEST(LoadConfTableTest, UnknownFamilyEmptiesTheTable) {
  // Starting from a filled table shows that an unknown family removes the old contents rather than
  // leaving them in place.
  tconf table = Table(kPic876);
  FillConfTable(table, "tipNO PROCESSOR", "NO PROCESSOR", 0);
  EXPECT_EQ(table.ItemCount, 0);
  EXPECT_EQ(table.ProtectCount, 0);
  EXPECT_EQ(table.OscCount, 0);
  EXPECT_EQ(table.ChecksumMask, 0x3FFF);
  EXPECT_EQ(table.FixedBits, 0);
  EXPECT_EQ(table.OptionText[0], "");
  EXPECT_EQ(table.OptionValue[16], 0);
  EXPECT_EQ(ProtectionMask(table), 0);
  // With an empty mask there is no bit that could be cleared, so even a word of zero counts as
  // unprotected.
  EXPECT_FALSE(IsProtected(table, 0x0000));
}

TEST(ClearConfTableTest, KeepsOnlyTheChecksumMask) {
  tconf table = Table(kPic876);
  ClearConfTable(table);
  tconf expected;
  // This is the mask of the PIC16F876 table. Clearing leaves it alone, while filling for an
  // unknown family sets it to 0x3FFF.
  expected.ChecksumMask = 0x3BFF;
  EXPECT_EQ(table.ChecksumMask, expected.ChecksumMask);
  EXPECT_EQ(table.OptionValue, expected.OptionValue);
  EXPECT_EQ(table.OptionMask, expected.OptionMask);
  EXPECT_EQ(table.OptionText, expected.OptionText);
  EXPECT_EQ(table.OptionOffText, expected.OptionOffText);
  EXPECT_EQ(table.ProtectFrom, expected.ProtectFrom);
  EXPECT_EQ(table.ItemCount + table.ProtectCount + table.OscCount + table.FixedBits, 0);
}

TEST(MatchOptionTest, TextFollowsTheMatch) {
  tconf table = Table(kPic84A);
  OptionMatch on = MatchOption(table, 0x3FFF, 0);
  EXPECT_TRUE(on.matches);
  EXPECT_EQ(on.text, "WDT enabled");
  OptionMatch off = MatchOption(table, 0x3FFB, 0);
  EXPECT_FALSE(off.matches);
  EXPECT_EQ(off.text, "WDT disabled");
  // Index 26 is an oscillator choice. Its text comes back although the word does not match, so
  // callers have to look at matches and not at the text.
  OptionMatch list = MatchOption(table, 0x3FFF, 26);
  EXPECT_FALSE(list.matches);
  EXPECT_EQ(list.text, "XT");
}

struct ProtectCase {
  Processor processor;
  uint16_t word;
  bool isProtected;
};
void PrintTo(const ProtectCase& c, std::ostream* os) {
  *os << "0x" << Hex4(c.word) << " " << c.processor.name;
}

class IsProtectedTest : public testing::TestWithParam<ProtectCase> {};

TEST_P(IsProtectedTest, Mask) {
  EXPECT_EQ(IsProtected(Table(GetParam().processor), GetParam().word), GetParam().isProtected)
      << GetParam().processor.name << " " << Hex4(GetParam().word);
}

// A word is protected as soon as one bit under the mask is 0. For the PIC16F876, 0x3FDF is
// therefore protected although it decodes as option 0, and for the PIC16F627 the second "CP off",
// 0x2BFF, counts as protected too. These cases get no name generator, which is why the assertion
// prints the processor and the word.
INSTANTIATE_TEST_SUITE_P(
    Words, IsProtectedTest,
    testing::Values(ProtectCase{kPic84A, 0x3FFF, false}, ProtectCase{kPic84A, 0x3FF5, false},
                    ProtectCase{kPic84A, 0x3FEF, true}, ProtectCase{kPic84A, 0x000F, true},
                    ProtectCase{kPic627, 0x2BFF, true}, ProtectCase{kPic876, 0xFFFF, false},
                    ProtectCase{kPic876, 0x3FDF, true}, ProtectCase{kAt8515, 0x0006, false},
                    ProtectCase{kAt8515, 0x0002, true}));

TEST(IdTextTest, WordZeroIsTheLastDigit) {
  // Only the low four bits of each word count: 0x3F81 gives 1, and as word 0 it becomes the
  // rightmost digit.
  EXPECT_EQ(IdText(WordImage({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0, 0, 0, 0})), "4321");
  EXPECT_EQ(IdText(ConfigImage(kErasedIds, 0x3FFF)), "FFFF");
  EXPECT_EQ(IdText(WordImage({0x000A, 0x000B})), "FFBA");  // missing words are erased
  EXPECT_EQ(IdText(MemoryImage()), "FFFF");
}

TEST(ApplyIdTextTest, WritesTheFourIdWordsOnly) {
  MemoryImage config = WordImage({0, 0, 0, 0, 0x1111, 0x2222, 0x3333, 0x3FF5});
  WriteIdDigits("4321", config);
  EXPECT_EQ(config.Bytes(),
            WordImage({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x1111, 0x2222, 0x3333, 0x3FF5}).Bytes());
  // A digit F is written as the fully erased word 0x3FFF, other digits as 0x3F80 plus the digit.
  // Lower case is accepted, and reading back gives upper case.
  WriteIdDigits("F0aF", config);
  EXPECT_EQ(config.Bytes(),
            WordImage({0x3FFF, 0x3F8A, 0x3F80, 0x3FFF, 0x1111, 0x2222, 0x3333, 0x3FF5}).Bytes());
  EXPECT_EQ(IdText(config), "F0AF");
  // Not four hex digits: nothing is written.
  const std::vector<uint8_t> before = config.Bytes();
  for (const char* bad : {"", "123", "12345", "12G4", "12 4"}) {
    WriteIdDigits(bad, config);
    EXPECT_EQ(config.Bytes(), before) << bad;
  }
  MemoryImage empty;
  // An image without words grows to exactly the four ID words; nothing is added behind them.
  WriteIdDigits("0001", empty);
  EXPECT_EQ(empty.Bytes(), WordImage({0x3F81, 0x3F80, 0x3F80, 0x3F80}).Bytes());
}

TEST(Hex4Test, FourUpperCaseDigits) {
  EXPECT_EQ(Hex4(0), "0000");
  EXPECT_EQ(Hex4(0x3bff), "3BFF");
  EXPECT_EQ(Hex4(0xFFFF), "FFFF");
  EXPECT_EQ(Hex4(0x00A0), "00A0");
}

}  // namespace

namespace {

// Compares member by member, so a new member of tconf has to be added here or differences in it go
// unnoticed.
void ExpectSameTable(const tconf& a, const tconf& b) {
  EXPECT_EQ(a.OptionValue, b.OptionValue);
  EXPECT_EQ(a.OptionMask, b.OptionMask);
  EXPECT_EQ(a.OptionText, b.OptionText);
  EXPECT_EQ(a.OptionOffText, b.OptionOffText);
  EXPECT_EQ(a.ProtectFrom, b.ProtectFrom);
  EXPECT_EQ(a.ItemCount, b.ItemCount);
  EXPECT_EQ(a.ProtectCount, b.ProtectCount);
  EXPECT_EQ(a.OscCount, b.OscCount);
  EXPECT_EQ(a.ChecksumMask, b.ChecksumMask);
  EXPECT_EQ(a.FixedBits, b.FixedBits);
}

// The family and its tag fill the same table; a tag of no family fills that of no processor.
TEST(LoadConfTableTest, FamilyAndTagFillTheSameTable) {
  using veldrix::ConfigFamily;
  for (const Processor& p : {kPic84A, kPic876, kPic627, kPic628, kAt8515}) {
    SCOPED_TRACE(p.name);
    tconf byFamily;
    FillConfTable(byFamily, veldrix::FamilyOfTag(p.family), p.name, p.capacity);
    // Two empty tables would also compare equal; this makes sure that the family was recognised
    // and filled something.
    EXPECT_GT(byFamily.ProtectCount, 0);
    ExpectSameTable(byFamily, Table(p));
  }
  tconf none = Table(kPic876);
  FillConfTable(none, ConfigFamily::None, "NO PROCESSOR", 0);
  EXPECT_EQ(none.ProtectCount, 0);
  // Tags are matched whole and with their case: a lower-case tag or one without its "tip" prefix
  // selects no family.
  for (const char* tag : {"tipNO PROCESSOR", "tippic16f84", "PIC16F84", ""}) {
    SCOPED_TRACE(tag);
    tconf byTag = Table(kPic876);
    FillConfTable(byTag, tag, "NO PROCESSOR", 0);
    ExpectSameTable(byTag, none);
  }
}

}  // namespace
