/*
 * Checks Intel HEX text in both directions, from single fields up to whole files. On the writing
 * side, bytes become records with a checksum, records become the lines of a file, and the lines go
 * to disk with CR LF endings. On the reading side, text is split into lines and the lines are
 * decoded into a MemoryImage, with lenient results for malformed input pinned down case by case.
 * The round trips at the end join both sides, so a change to either has to keep the other in step.
 */
#include "images/intel_hex.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "images/image_files.h"
#include "support/escaped.h"
#include "test_files.h"

using namespace veldrix;

namespace {

// Sixteen bytes at address 0x4000: eight words of 0x3FFF, each with its low byte first. The bytes
// sum to 0xA40, and negating the low byte 0x40 gives the checksum C0.
const std::string kErasedConfigRecord = ":10400000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FC0";

struct HexValueCase {
  std::string text;
  uint32_t value;
};
// Some texts hold raw 0xFF bytes, so they are escaped before they reach the test output.
void PrintTo(const HexValueCase& c, std::ostream* os) { *os << '"' << Escaped(c.text) << '"'; }

class HexValueTest : public testing::TestWithParam<HexValueCase> {};

TEST_P(HexValueTest, Value) { EXPECT_EQ(HexValue(GetParam().text), GetParam().value); }

// Digits are weighted by powers of 16 and letters are taken as upper case, which is why "g" gives
// the code of 'G'. "z1" is 90 * 16 + 1 = 1441. Character codes count as unsigned, so \xFF is 255
// and not -1. In the nine-digit text the leading 1 has weight 16^8, which is 2^32 and vanishes in
// 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Digits, HexValueTest,
    testing::Values(HexValueCase{"", 0}, HexValueCase{"0", 0}, HexValueCase{"F7", 0xF7},
                    HexValueCase{"f7", 0xF7}, HexValueCase{"1a2B", 0x1A2B},
                    HexValueCase{"4000", 0x4000}, HexValueCase{"FFFFFFFF", 0xFFFFFFFF},
                    // Other characters count with their character code as digit value.
                    HexValueCase{"G", 'G'}, HexValueCase{"g", 'G'},
                    HexValueCase{"z1", 'Z' * 16 + 1}, HexValueCase{":0", ':' * 16},
                    HexValueCase{"\xFF\xFF", 255 * 16 + 255},
                    // Past eight characters the weights wrap around in 32 bits.
                    HexValueCase{"123456789", 0x23456789}));

struct ChecksumCase {
  std::string record;
  std::string withChecksum;
};
void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << '"' << c.record << '"'; }

class AppendChecksumTest : public testing::TestWithParam<ChecksumCase> {};

// The record goes in with its colon, which takes no part in the sum.
TEST_P(AppendChecksumTest, Appends) {
  EXPECT_EQ(AppendChecksum(GetParam().record), GetParam().withChecksum);
}

// In the first case 03 + 01 + 02 + 03 is 9, and 256 - 9 is F7. In the last, the pairs 01, 00, 00,
// 00 and the lone 1 sum to 2, which gives FE.
INSTANTIATE_TEST_SUITE_P(
    Records, AppendChecksumTest,
    testing::Values(ChecksumCase{":03000000010203", ":03000000010203F7"},
                    ChecksumCase{":00000001", ":00000001FF"},
                    ChecksumCase{":00000000", ":0000000000"},
                    ChecksumCase{kErasedConfigRecord.substr(0, kErasedConfigRecord.size() - 2),
                                 kErasedConfigRecord},
                    // A sum that is a multiple of 256 gives 00, not 100.
                    ChecksumCase{":01000000FF", ":01000000FF00"},
                    // A lone last digit counts as a pair of its own.
                    ChecksumCase{":010000001", ":010000001FE"}));

// The third argument is the count and the fourth the address, the reverse of neither field's place
// in the text: count first, then address. With count 3 and address 1 the data is 01 02 03, the sum
// 10 and the checksum F6.
TEST(FormatHexRecordTest, ReadsCountBytesFromAddressUpperCase) {
  MemoryImage image(std::vector<uint8_t>{0xAA, 0x01, 0x02, 0x03, 0xbc, 0xde});
  EXPECT_EQ(FormatHexRecord(image, 0, 3, 1), ":03000100010203F6");
  // Reading moves the image's position to just past the last byte taken, here 1 + 3.
  EXPECT_EQ(image.Position(), 4u);
  EXPECT_EQ(FormatHexRecord(image, 0, 2, 4), ":02000400BCDE60");
  MemoryImage three(std::vector<uint8_t>{0x01, 0x02, 0x03});
  EXPECT_EQ(FormatHexRecord(three, 0, 3, 0), ":03000000010203F7");
}

// imageBytes and count are separate because the writer takes the number of bytes from its caller
// and not from the image.
struct WriteCase {
  std::string name;
  size_t imageBytes;
  size_t count;
  bool withConfig;
  std::vector<std::string> lines;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class HexFileLinesTest : public testing::TestWithParam<WriteCase> {};

TEST_P(HexFileLinesTest, Lines) {
  const WriteCase& c = GetParam();
  std::vector<uint8_t> bytes(c.imageBytes);
  // Each byte equals its offset, so the expected data shows which part of the image a record came
  // from.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  MemoryImage image(bytes);
  MemoryImage config(std::vector<uint8_t>(16, 0));
  config.Assign(Words({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  EXPECT_EQ(HexFileLines(image, c.count, c.withConfig, config), c.lines);
}

// Records hold at most 16 bytes: of 17, the last goes into a record of its own at address 0010. A
// count of 3 writes three bytes of the 40. The config record stands between the data and the end
// record, and it is written even when there are no program bytes at all.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HexFileLinesTest,
    testing::Values(
        WriteCase{"SeventeenBytes",
                  17,
                  17,
                  false,
                  {":10000000000102030405060708090A0B0C0D0E0F78", ":0100100010DF", ":00000001FF"}},
        WriteCase{"CountBelowImageSize", 40, 3, false, {":03000000000102FA", ":00000001FF"}},
        WriteCase{"NothingOfADataImage", 0, 0, false, {":00000001FF"}},
        WriteCase{"NothingOfAPicProgram", 0, 0, true, {kErasedConfigRecord, ":00000001FF"}},
        WriteCase{"ShortPicProgramStillHasConfigAt4000",
                  2,
                  2,
                  true,
                  {":020000000001FD", kErasedConfigRecord, ":00000001FF"}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(HexFileLinesTest, ConfigRecordCarriesTheConfigImageAndErasedWordsItLacks) {
  MemoryImage image;
  // Four words fill only half of the record; the other four are written as 3FFF. Low bytes come
  // first, so 0x3F81 reads 813F.
  MemoryImage config(Words({0x3F81, 0x3F82, 0x3F83, 0x3F84}));
  EXPECT_EQ(HexFileLines(image, 0, true, config),
            (std::vector<std::string>{":10400000813F823F833F843FFF3FFF3FFF3FFF3FB2",
                                      ":00000001FF"}));
}

TEST(WriteHexFileTest, FileIsTheLinesEachEndedByCrLf) {
  TempDir dir;
  MemoryImage image(std::vector<uint8_t>{0x01, 0x02, 0x03});
  // The last word differs from the erased value, so the file shows that the given config is
  // written: 0x0005 becomes 0500 and the checksum F9.
  MemoryImage config(Words({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x0005}));
  ASSERT_TRUE(WriteHexFile(dir.File("p.hex"), image, 3, true, config));
  EXPECT_EQ(GetFile(dir.File("p.hex")),
            ":03000000010203F7\r\n:10400000FF3FFF3FFF3FFF3FFF3FFF3FFF3F0500F9\r\n"
            ":00000001FF\r\n");
}

TEST(WriteHexFileTest, SixtyFourKiBIsTheLimitLongerIsRefusedAndNothingWritten) {
  TempDir dir;
  MemoryImage config;
  MemoryImage full(std::vector<uint8_t>(0x10000, 0x5A));
  ASSERT_TRUE(WriteHexFile(dir.File("full.hex"), full, full.Size(), false, config));
  std::vector<std::string> lines = SplitTextLines(GetFile(dir.File("full.hex")));
  // 0x10000 bytes make 0x1000 records of 16, plus the end record.
  ASSERT_EQ(lines.size(), 0x1001u);
  // Index 0xFFF is the last data record, at address FFF0, the highest one a full record can start
  // at within four digits.
  EXPECT_EQ(lines[0xFFF].substr(0, 9), ":10FFF000");

  // One byte more would need address 0x10000, which the four-digit address field cannot hold.
  MemoryImage tooLong(std::vector<uint8_t>(0x10001, 0x5A));
  try {
    WriteHexFile(dir.File("long.hex"), tooLong, tooLong.Size(), false, config);
    // Reached only when no exception was thrown; without it the test would pass silently.
    FAIL() << "no error";
  } catch (const FileError& e) {
    std::string text = e.what();
    // The message has to name the refused file, the reason, and the same name with .bin.
    EXPECT_NE(text.find("long.hex"), std::string::npos) << text;
    EXPECT_NE(text.find("longer than 64 KiB"), std::string::npos) << text;
    EXPECT_NE(text.find("long.bin"), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("long.hex")));
  // Only full.hex may be in the directory, so a partial or temporary file under another name would
  // be noticed too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteHexFileTest, ReplacesAnExistingFileWhole) {
  TempDir dir;
  // The old content is far longer than the 32 bytes written next; a write that did not cut the
  // file would leave a tail of x behind.
  PutFile(dir.File("p.hex"), std::string(5000, 'x'));
  MemoryImage image(std::vector<uint8_t>{0x01, 0x02, 0x03});
  MemoryImage config;
  WriteHexFile(dir.File("p.hex"), image, 3, false, config);
  EXPECT_EQ(GetFile(dir.File("p.hex")), ":03000000010203F7\r\n:00000001FF\r\n");
}

struct SplitCase {
  std::string name;
  std::string text;
  std::vector<std::string> lines;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTextLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextLinesTest, Lines) { EXPECT_EQ(SplitTextLines(GetParam().text), GetParam().lines); }

// CR LF counts as one ending, and a lone CR or LF as one each, so LF CR makes two with an empty
// line between. An ending closes its line and opens no further one: "a\r\n" is one line. The zero
// case passes its length of 9, since a string built from the bare literal would stop at the zero
// and the case would prove nothing.
INSTANTIATE_TEST_SUITE_P(
    Endings, SplitTextLinesTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        SplitCase{"Lf", "a\nb\n", {"a", "b"}}, SplitCase{"Cr", "a\rb\r", {"a", "b"}},
        SplitCase{"LastLineWithoutEnding", "a\r\nb", {"a", "b"}},
        SplitCase{"BreakThenEmptyLine", "a\r\n\r\n", {"a", ""}},
        SplitCase{"LfCrIsTwoEndings", "a\n\rb", {"a", "", "b"}},
        SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}}, SplitCase{"OnlyABreak", "\n", {""}},
        SplitCase{std::string("ZeroEndsTheText"), std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}}),
    [](const auto& testCase) { return testCase.param.name; });

struct ParseCase {
  std::string name;
  std::string text;
  std::vector<uint8_t> bytes;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseHexTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexTest, Bytes) {
  MemoryImage image(std::vector<uint8_t>{9, 9, 9});
  // Old bytes and a moved position are set up first, so the checks show that parsing replaces the
  // content and puts the position back to 0.
  image.SetPosition(2);
  ParseHexLines(SplitTextLines(GetParam().text), image);
  EXPECT_EQ(image.Bytes(), GetParam().bytes);
  EXPECT_EQ(image.Position(), 0u);
}

// Fields are read by their place in the line. ":0210" has count 2 and only two address digits, so
// the address is 0x10: sixteen filler bytes FF, then two data bytes that are missing and read 0.
// The X line has type 99 and a wrong checksum and still loads as data. With base 0x10000, the
// record at address 4 keeps its offset: only the base is taken away, so four bytes of FF come
// first.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseHexTest,
    testing::Values(
        ParseCase{"Record", ":03000000010203F7\r\n:00000001FF\r\n", {1, 2, 3}},
        ParseCase{"SingleRecordWithoutEndRecord", ":03000000010203F7\r\n", {1, 2, 3}},
        ParseCase{"LastRecordWithoutEndRecordIsRead",
                  ":020000000102FB\r\n:020002000304F5\r\n",
                  {1, 2, 3, 4}},
        // The end record ends the file; the empty line after it is not read.
        ParseCase{
            "BreakAndEmptyLineAfterEndRecord", ":020000000102FB\r\n:00000001FF\r\n\r\n", {1, 2}},
        ParseCase{"LowerCaseDigits", ":02000000abcd86\r\n:00000001ff\r\n", {0xAB, 0xCD}},
        ParseCase{"GapReadsFF",
                  ":0100000011EE\r\n:0100040022D9\r\n:00000001FF\r\n",
                  {0x11, 0xFF, 0xFF, 0xFF, 0x22}},
        ParseCase{"LaterRecordWinsOverlap",
                  ":03000000010203F7\r\n:02000100AABB98\r\n:00000001FF\r\n",
                  {1, 0xAA, 0xBB}},
        ParseCase{"ExtendedAddressZero",
                  ":020000040000FA\r\n:03000000010203F7\r\n:00000001FF\r\n",
                  {1, 2, 3}},
        // The only records lie above the base 0x10000: they load relative to it.
        ParseCase{"ExtendedAddressOtherValue",
                  ":020000040001F9\r\n:0100040011EA\r\n:00000001FF\r\n",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0x11}},
        ParseCase{"ColonTypeAndChecksumIgnored", "X0300009901020300\r\n:00000001FF\r\n", {1, 2, 3}},
        ParseCase{"MissingPairsReadZero", ":04000000AB\r\n:00000001FF\r\n", {0xAB, 0, 0, 0}},
        ParseCase{"HalfPairReadsItsOneDigit", ":02000000AB5\r\n:00000001FF\r\n", {0xAB, 5}},
        ParseCase{"ShortAddressField",
                  ":0210\r\n:00000001FF\r\n",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                   0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        // 'G' counts 71: the low 8 bits of 71*16 + 0.
        ParseCase{"NonHexDigitInData", ":01000000G0\r\n:00000001FF\r\n", {(71 * 16) & 0xFF}},
        ParseCase{"EmptyText", "", {}}),
    [](const auto& testCase) { return testCase.param.name; });

// Guards the memory a malformed line can claim: the image ends at 1114095 + 4335 = 1118430 bytes.
// The lone type character is no known type either, and the line is still read as data.
TEST(ParseHexTest, WorstCaseFieldsStayBoundedNear1MiB) {
  // Count and address fields of bytes 0xFF: count 255*16+255, address 255*0x1111.
  std::vector<std::string> lines = {std::string(8, '\xFF'), ":00000001FF"};
  MemoryImage image;
  ParseHexLines(lines, image);
  const size_t count = 255 * 16 + 255;
  const size_t address = 255 * 0x1111;
  ASSERT_EQ(image.Size(), address + count);
  // The gap below the record's address is filled with FF, while the data itself reads 0, so the
  // two checks around the address mark the exact border.
  EXPECT_EQ(image.ByteAt(0), 0xFF);
  EXPECT_EQ(image.ByteAt(address - 1), 0xFF);
  EXPECT_EQ(image.ByteAt(address), 0x00);  // data pairs past the line end read 0
  EXPECT_EQ(image.ByteAt(address + count - 1), 0x00);
}

TEST(HexRoundTripTest, PicProgramFileReadsBackWithFillAndConfigAt4000) {
  TempDir dir;
  // 0x123 bytes are 18 full records and one of three bytes, so a short last record is part of the
  // trip.
  std::vector<uint8_t> program = Pattern(0x123);
  MemoryImage image(program);
  MemoryImage config(Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x1111, 0x2222, 0x3333, 0x3FF5}));
  ASSERT_TRUE(WriteHexFile(dir.File("pic.hex"), image, image.Size(), true, config));

  MemoryImage loaded;
  LoadImageFile(dir.File("pic.hex"), loaded);
  std::vector<uint8_t> expected = program;
  // The file has no records between the program's end and 0x4000; the reader fills that gap with
  // 0xFF. The 16 config bytes follow, for a size of 0x4010.
  expected.resize(0x4000, 0xFF);
  expected.insert(expected.end(), config.Bytes().begin(), config.Bytes().end());
  EXPECT_EQ(loaded.Bytes(), expected);
}

TEST(HexRoundTripTest, EveryLengthUpTo40BytesReadsBackExactly) {
  MemoryImage config;
  // The lengths pass 16 and 32, so records that are exactly full, one byte short and one byte over
  // are all covered.
  for (size_t n = 1; n <= 40; ++n) {
    std::vector<uint8_t> bytes = Pattern(n, static_cast<uint8_t>(n));
    MemoryImage image(bytes);
    MemoryImage back;
    // Goes through lines only, with no file on disk and no config record, since that would stretch
    // every image past 0x4000.
    ParseHexLines(HexFileLines(image, n, false, config), back);
    EXPECT_EQ(back.Bytes(), bytes) << n;
  }
}

}  // namespace
