/*
 * Checks how the program, configuration and data memories of a PIC are merged into one combined
 * image, split again and written as HEX records. The layout has the program at 0, eight
 * configuration words at 0x4000 and one word per data byte from 0x4200, with erased words of
 * 0x3FFF in the gaps. Building comes before writing, because the byte counts it returns tell the
 * HEX writer how long the program and data parts are. Expected images are assembled separately
 * from the same layout, and the last tests run the path through real files.
 */
#include "images/combined_image.h"

#include <gtest/gtest.h>

#include <ostream>

#include "images/image_files.h"
#include "images/intel_hex.h"
#include "test_files.h"

using namespace veldrix;

namespace {

// In the combined image 1024 words take 0x800 bytes and 64 data bytes take a word each, 0x80
// bytes, so a full image ends at 0x4200 + 0x80 = 0x4280.
constexpr int32_t kPic84Words = 1024;
constexpr int32_t kPic84Data = 64;

// Eight words fill 0x4000 to 0x400F; the last, 0x3FF5, lands at 0x400E.
const std::vector<uint8_t> kConfig =
    Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x0101, 0x0202, 0x0303, 0x3FF5});

// Adds 0x3FFF, low byte first, until the offset is reached, and nothing if it is already reached.
// The vector must have an even length: from an odd one the words would be misaligned and run one
// byte past the offset.
void AppendErased(std::vector<uint8_t>& out, size_t untilOffset) {
  while (out.size() < untilOffset) {
    out.push_back(0xFF);
    out.push_back(0x3F);
  }
}

// The combined image laid out region by region.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& programPart,
                               const std::vector<uint8_t>& dataBytes) {
  // The program part must be even and at most 0x4000 bytes long, or the later regions would start
  // at the wrong offsets. The configuration is fixed to kConfig, so this fits only images built
  // from it.
  std::vector<uint8_t> out = programPart;
  AppendErased(out, 0x4000);
  out.insert(out.end(), kConfig.begin(), kConfig.end());
  AppendErased(out, 0x4200);
  for (uint8_t b : dataBytes) {
    out.push_back(b);
    out.push_back(0x00);
  }
  return out;
}

// Besides the whole image, the words on both sides of a region's edge are read: 0x07FE is the last
// program word, 0x0800 the first filler. The last data byte is at 0x4200 + 2 * 63 = 0x427E.
TEST(BuildCombinedImageTest, Pic16F84RegionsAtTheirBoundaries) {
  const std::vector<uint8_t> program = Pattern(2 * kPic84Words);
  const std::vector<uint8_t> data = Pattern(kPic84Data, 0x40);
  MemoryImage image(program);
  MemoryImage config(kConfig);
  CombinedCounts counts = BuildCombinedImage(image, config, MemoryImage(data), kPic84Words,
                                             kPic84Data);
  EXPECT_EQ(counts.programBytes, 0x800u);
  EXPECT_EQ(counts.dataBytes, 0x80u);
  ASSERT_EQ(image.Size(), 0x4280u);
  EXPECT_EQ(image.Bytes(), Reference(program, data));
  EXPECT_EQ(image.WordAt(0x07FE, 0), program[0x7FE] | (program[0x7FF] << 8));
  EXPECT_EQ(image.WordAt(0x0800, 0), 0x3FFF);
  EXPECT_EQ(image.WordAt(0x3FFE, 0), 0x3FFF);
  EXPECT_EQ(image.WordAt(0x400E, 0), 0x3FF5);
  EXPECT_EQ(image.WordAt(0x4010, 0), 0x3FFF);
  EXPECT_EQ(image.WordAt(0x41FE, 0), 0x3FFF);
  EXPECT_EQ(image.WordAt(0x427E, 0), data[63]);
}

// The program count is the device's full 0x800 bytes although 200 were given, because the filler
// belongs to the program part. Of 100 data bytes the first 64 are used.
TEST(BuildCombinedImageTest, ShortProgramFilledLongDataCutEmptyDataNone) {
  const std::vector<uint8_t> program = Pattern(200);  // 100 of 1024 words
  MemoryImage image(program);
  MemoryImage config(kConfig);
  const std::vector<uint8_t> data = Pattern(100, 3);
  CombinedCounts counts = BuildCombinedImage(image, config, MemoryImage(data), kPic84Words,
                                             kPic84Data);
  EXPECT_EQ(counts.programBytes, 0x800u);
  EXPECT_EQ(counts.dataBytes, 2u * kPic84Data);
  EXPECT_EQ(image.Bytes(),
            Reference(program, std::vector<uint8_t>(data.begin(), data.begin() + kPic84Data)));

  // With no data the image ends at 0x4200 rather than being padded with 64 erased data words. The
  // configuration image is used a second time, so a build that changed it would show here.
  MemoryImage again(program);
  counts = BuildCombinedImage(again, config, MemoryImage(), kPic84Words, kPic84Data);
  EXPECT_EQ(counts.dataBytes, 0u);
  EXPECT_EQ(again.Bytes(), Reference(program, {}));
}

// A build overwrites in place and does not shorten the image. Two data bytes end at 0x4200 + 4 =
// 0x4204, so the old bytes from there to 0x4300 stay, while those from 0x800 up to it give way to
// filler, configuration and data.
TEST(BuildCombinedImageTest, ProgramLongerThanDeviceIsOverwrittenUpToDataAndKeptBeyond) {
  std::vector<uint8_t> program = Pattern(0x4300);
  MemoryImage image(program);
  MemoryImage config(kConfig);
  const std::vector<uint8_t> data = {0xAB, 0xCD};
  BuildCombinedImage(image, config, MemoryImage(data), kPic84Words, kPic84Data);
  std::vector<uint8_t> expected =
      Reference(std::vector<uint8_t>(program.begin(), program.begin() + 0x800), data);
  expected.insert(expected.end(), program.begin() + 0x4204, program.end());
  EXPECT_EQ(image.Bytes(), expected);
}

// The two given words go to 0x4000 and 0x4002; the six missing ones, from 0x4004 to 0x400E, become
// 0x3FFF. The empty program is filled the same way.
TEST(BuildCombinedImageTest, ShortConfigImageGivesErasedWords) {
  MemoryImage image;
  MemoryImage config(Words({0x3F81, 0x3F82}));
  BuildCombinedImage(image, config, MemoryImage(), kPic84Words, kPic84Data);
  ASSERT_EQ(image.Size(), 0x4200u);
  EXPECT_EQ(image.WordAt(0x4002, 0), 0x3F82);
  EXPECT_EQ(image.WordAt(0x4004, 0), 0x3FFF);
  EXPECT_EQ(image.WordAt(0x400E, 0), 0x3FFF);
}

// One input image with the flags and memories expected after the split. The configuration and data
// images start out as kOldConfig and kOldData, so a case that expects those values says that the
// split left them alone.
struct SplitCase {
  std::string name;
  std::vector<uint8_t> program;
  // Counted in data bytes, and so in words of the combined image's data part.
  int32_t dataCapacity;
  SplitResult result;
  std::vector<uint8_t> config;
  std::vector<uint8_t> data;
};
// GoogleTest calls this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// These values differ from what any taking case expects, so a kept memory cannot be confused with
// a replaced one.
const std::vector<uint8_t> kOldConfig = Words({1, 2, 3, 4, 5, 6, 7, 8});
const std::vector<uint8_t> kOldData = {0x55, 0x66};

// Repeats the word, low byte first. An odd size ends in a lone 0xEE that belongs to no word:
// 0x3FFF bytes are 0x1FFF words and that byte.
std::vector<uint8_t> Combined(size_t size, uint16_t word) {
  std::vector<uint8_t> out;
  while (out.size() + 2 <= size) {
    out.push_back(static_cast<uint8_t>(word & 0xFF));
    out.push_back(static_cast<uint8_t>(word >> 8));
  }
  if (out.size() < size) out.push_back(0xEE);
  return out;
}

// The words land in the data part only if the image passed in is exactly 0x4200 bytes long.
std::vector<uint8_t> WithDataWords(std::vector<uint8_t> image,
                                   std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> tail = Words(words);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

class SplitCombinedImageTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCombinedImageTest, Distributes) {
  const SplitCase& c = GetParam();
  MemoryImage program(c.program);
  MemoryImage config(kOldConfig);
  MemoryImage data(kOldData);
  SplitResult result = SplitCombinedWords(program, config, data, c.dataCapacity);
  EXPECT_EQ(result.configTaken, c.result.configTaken);
  EXPECT_EQ(result.dataTaken, c.result.dataTaken);
  EXPECT_EQ(config.Bytes(), c.config);
  EXPECT_EQ(data.Bytes(), c.data);
  // The loop below indexes the original by the program's size, so a different length has to stop
  // the test here.
  ASSERT_EQ(program.Size(), c.program.size());
  // The split leaves the program image at full length, configuration and data parts included, and
  // clears the two top bits of each whole word in it.
  for (size_t i = 0; i + 1 < program.Size(); i += 2) {
    ASSERT_EQ(program.WordAt(i, 0), (c.program[i] | (c.program[i + 1] << 8)) & 0x3FFF) << i;
  }
  if (program.Size() % 2 == 1) {
    EXPECT_EQ(program.Bytes().back(), c.program.back());
  }
}

// The sizes sit at the layout's edges. One byte short of 0x4000 nothing is taken. At 0x4008 four
// configuration words exist, masked from 0xF123 to 0x3123, and the other four become 0x3FFF. At
// exactly 0x4200 the data part exists but is empty, so the old data is replaced by nothing. A data
// word gives its low byte, 0xFFFF becoming 0xFF, and a capacity of 3 stops the copy before the
// fourth word.
INSTANTIATE_TEST_SUITE_P(
    Files, SplitCombinedImageTest,
    testing::Values(
        SplitCase{"ShortKeepsConfigAndData",
                  Combined(0x3FFF, 0xFFFF),
                  64,
                  {false, false},
                  kOldConfig,
                  kOldData},
        SplitCase{"ConfigOnlyPartly",
                  Combined(0x4008, 0xF123),
                  64,
                  {true, false},
                  Words({0x3123, 0x3123, 0x3123, 0x3123, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}),
                  kOldData},
        SplitCase{"Exactly4200TakesEmptyData",
                  Combined(0x4200, 0x0ABC),
                  64,
                  {true, true},
                  Words({0x0ABC, 0x0ABC, 0x0ABC, 0x0ABC, 0x0ABC, 0x0ABC, 0x0ABC, 0x0ABC}),
                  {}},
        SplitCase{"ErasedWordsAndFFData",
                  WithDataWords(Combined(0x4200, 0xFFFF), {0xFFFF, 0x0012}),
                  64,
                  {true, true},
                  Combined(16, 0x3FFF),
                  {0xFF, 0x12}},
        SplitCase{"MoreDataWordsThanCapacity",
                  WithDataWords(Combined(0x4200, 0x3FFF), {0x0001, 0x0002, 0x0003, 0x0004}),
                  3,
                  {true, true},
                  Combined(16, 0x3FFF),
                  {1, 2, 3}},
        SplitCase{"HalfDataWordIsNotTaken",
                  WithDataWords(Combined(0x4200, 0x3FFF), {0x0009}),
                  64,
                  {true, true},
                  Combined(16, 0x3FFF),
                  {9}}),
    [](const auto& testCase) { return testCase.param.name; });

// The first two bytes form the word 0xFFFF and become 0x3FFF; the third has no partner and stays
// 0xFF, where masking it as a high byte would give 0x3F.
TEST(SplitCombinedImageTest, OddTrailingByteIsNotMasked) {
  MemoryImage program(std::vector<uint8_t>{0xFF, 0xFF, 0xFF});
  MemoryImage config(kOldConfig);
  MemoryImage data(kOldData);
  SplitCombinedWords(program, config, data, 64);
  EXPECT_EQ(program.Bytes(), (std::vector<uint8_t>{0xFF, 0x3F, 0xFF}));
}

TEST(CombinedHexFileTest, Pic16F84RecordsInOrder) {
  MemoryImage image(Pattern(2 * kPic84Words));
  MemoryImage config(kConfig);
  CombinedCounts counts = BuildCombinedImage(image, config, MemoryImage(Pattern(kPic84Data, 9)),
                                             kPic84Words, kPic84Data);
  std::vector<std::string> lines = CombinedHexFileLines(image, counts.programBytes,
                                                        counts.dataBytes);
  // 0x800 / 16 = 128 program records, one for the configuration, 0x80 / 16 = 8 for the data and
  // the end record. The gaps get no records.
  ASSERT_EQ(lines.size(), 128u + 1 + 8 + 1);
  for (size_t i = 0; i < 128; ++i) {
    // Four hex digits and the terminating zero; the highest address here is 16 * 127 = 0x07F0.
    char address[5];
    std::snprintf(address, sizeof address, "%04zX", 16 * i);
    EXPECT_EQ(lines[i].substr(0, 9), ":10" + std::string(address) + "00") << i;
  }
  // The record's bytes up to the checksum add up to 0x496, and 0x100 - 0x96 gives the checksum
  // 0x6A.
  EXPECT_EQ(lines[128], ":10400000813F823F833F843F010102020303F53F6A");
  EXPECT_EQ(lines[129].substr(0, 9), ":10420000");
  EXPECT_EQ(lines[136].substr(0, 9), ":10427000");
  EXPECT_EQ(lines[137], ":00000001FF");
}

TEST(CombinedHexFileTest, EmptyDataGivesNoDataRecords) {
  MemoryImage image;
  MemoryImage config(kConfig);
  CombinedCounts counts = BuildCombinedImage(image, config, MemoryImage(), kPic84Words, kPic84Data);
  std::vector<std::string> lines = CombinedHexFileLines(image, counts.programBytes,
                                                        counts.dataBytes);
  ASSERT_EQ(lines.size(), 128u + 1 + 1);
  // Even an empty program gives all 128 records, of erased words. Eight times 0xFF + 0x3F is
  // 0x9F0, and with the length byte 0x10 the sum is 0xA00, hence the checksum 00.
  EXPECT_EQ(lines[0], ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00");
  EXPECT_EQ(lines[128].substr(0, 9), ":10400000");
  EXPECT_EQ(lines[129], ":00000001FF");
}

// Data starting at 0x4200 may reach address 0xFFFF, the last that a record's four address digits
// can hold. The image is 0x10001 bytes long, so both counts lie inside it and the address limit
// alone decides.
TEST(CombinedHexFileTest, DataPartPast64KiBIsRefused) {
  MemoryImage image(std::vector<uint8_t>(0x10001, 0));
  EXPECT_NO_THROW(CombinedHexFileLines(image, 0x800, 0x10000 - 0x4200));
  EXPECT_THROW(CombinedHexFileLines(image, 0x800, 0x10000 - 0x4200 + 1), FileError);
}

TEST(CombinedHexFileTest, ExportThenImportGivesTheSameMemories) {
  TempDir dir;
  std::vector<uint8_t> program = Pattern(2 * kPic84Words);
  const std::vector<uint8_t> data = Pattern(kPic84Data, 0x21);
  MemoryImage image(program);
  MemoryImage config(kConfig);
  CombinedCounts counts = BuildCombinedImage(image, config, MemoryImage(data), kPic84Words,
                                             kPic84Data);
  ASSERT_TRUE(
      WriteCombinedHexFile(dir.File("job.hex"), image, counts.programBytes, counts.dataBytes));

  MemoryImage imported;
  LoadImageFile(dir.File("job.hex"), imported);
  MemoryImage importedConfig;
  // Three old bytes that must be gone afterwards, while the configuration image starts empty and
  // has to be given its full size by the split.
  MemoryImage importedData(std::vector<uint8_t>{1, 2, 3});
  SplitResult result = SplitCombinedWords(imported, importedConfig, importedData, kPic84Data);
  EXPECT_TRUE(result.configTaken);
  EXPECT_TRUE(result.dataTaken);
  EXPECT_EQ(importedConfig.Bytes(), kConfig);
  EXPECT_EQ(importedData.Bytes(), data);
  ASSERT_EQ(imported.Size(), 0x4280u);
  for (size_t i = 0; i < program.size(); i += 2) {
    ASSERT_EQ(imported.WordAt(i, 0), (program[i] | (program[i + 1] << 8)) & 0x3FFF) << i;
  }
  // Between the program part and the configuration words the file has no records: 0xFF bytes.
  EXPECT_EQ(imported.WordAt(0x800, 0), 0x3FFF);
}

// The ten bytes of 0x42 loaded over must not show through, neither in the six program words nor in
// the gap after them.
TEST(CombinedHexFileTest, ImportOfAnotherToolsFile) {
  // Extended address record of value 0, ID words and the configuration word in records of their
  // own, LF line endings.
  MemoryImage program(std::vector<uint8_t>(10, 0x42));
  ASSERT_TRUE(LoadImageFile(std::string(VELDRIX_FIXTURES) + "/hex/mplab_pic16f84.hex", program));
  MemoryImage config(kConfig);
  MemoryImage data(kOldData);
  SplitResult result = SplitCombinedWords(program, config, data, kPic84Data);
  EXPECT_TRUE(result.configTaken);
  EXPECT_TRUE(result.dataTaken);
  std::vector<uint8_t> expected = Words({0x2805, 0x0000, 0x3FFF, 0x1683, 0x0185, 0x0008});
  AppendErased(expected, 0x4000);
  std::vector<uint8_t> idAndConfig = Words({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF1});
  expected.insert(expected.end(), idAndConfig.begin(), idAndConfig.end());
  AppendErased(expected, 0x4200);
  // Four data words end the file, so the data memory comes out four bytes long and is not padded
  // to the capacity of 64.
  std::vector<uint8_t> dataWords = Words({0x11, 0x22, 0x33, 0x44});
  expected.insert(expected.end(), dataWords.begin(), dataWords.end());
  EXPECT_EQ(program.Bytes(), expected);
  EXPECT_EQ(config.Bytes(), idAndConfig);
  EXPECT_EQ(data.Bytes(), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

}  // namespace
