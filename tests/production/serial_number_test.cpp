// Serial-number fields: every format and byte order, the fit limits, the command's words, and
// the copy of an image that carries the number.
#include <gtest/gtest.h>

#include "production/serial_list.h"
#include "production/serial_number.h"
#include "production/sha256.h"

using namespace veldrix;

namespace {

// Memory, address, start and step keep their defaults, as encoding and the fit check are tested
// here on format, width and byte order alone.
SerialSetting Setting(SerialFormat format, int width, bool le = false) {
  SerialSetting s;
  s.format = format;
  s.width = width;
  s.littleEndian = le;
  return s;
}

struct EncodeCase {
  const char* name;
  SerialFormat format;
  int width;
  bool le;
  uint64_t number;
  std::vector<uint8_t> field;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EncodeCase. A failing case is then printed by name instead of as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, FieldBytes) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(EncodeSerial(c.number, Setting(c.format, c.width, c.le)), c.field);
}

// Little-endian reverses the whole field, text characters included: 123 as five decimal digits is
// "00123" and is stored as "32100", and 0x1A in three hex digits is "01A" and is stored as "A10".
// Short numbers are padded with zeros before that.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeTest,
    ::testing::Values(
        EncodeCase{"bin4be", SerialFormat::Bin, 4, false, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
        EncodeCase{"bin4le", SerialFormat::Bin, 4, true, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        EncodeCase{"bin1", SerialFormat::Bin, 1, false, 255, {0xFF}},
        EncodeCase{"bin8max",
                   SerialFormat::Bin,
                   8,
                   false,
                   UINT64_MAX,
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        EncodeCase{"bcd3be", SerialFormat::Bcd, 3, false, 123456, {0x12, 0x34, 0x56}},
        EncodeCase{"bcd3le", SerialFormat::Bcd, 3, true, 123456, {0x56, 0x34, 0x12}},
        EncodeCase{"bcd2small", SerialFormat::Bcd, 2, false, 7, {0x00, 0x07}},
        EncodeCase{"dec5be", SerialFormat::Dec, 5, false, 123, {'0', '0', '1', '2', '3'}},
        EncodeCase{"dec5le", SerialFormat::Dec, 5, true, 123, {'3', '2', '1', '0', '0'}},
        EncodeCase{"hex4be", SerialFormat::Hex, 4, false, 0xBEEF, {'B', 'E', 'E', 'F'}},
        EncodeCase{"hex3le", SerialFormat::Hex, 3, true, 0x1A, {'A', '1', '0'}},
        EncodeCase{"hex8",
                   SerialFormat::Hex,
                   8,
                   false,
                   0x1234ABCD,
                   {'1', '2', '3', '4', 'A', 'B', 'C', 'D'}}),
    [](const ::testing::TestParamInfo<EncodeCase>& param) {
      // The name becomes part of the test's name, so each must be unique and use only letters,
      // digits and underscores.
      return std::string(param.param.name);
    });

struct FitCase {
  SerialFormat format;
  int width;
  // The limit follows from what one byte of the field holds: 256 values in bin, 100 in bcd, 10 in
  // dec and 16 in hex. Four bcd bytes thus reach 100^4 - 1 = 99999999.
  uint64_t largest;
};

// Each row is also tried with largest + 1, so an 8-byte bin row cannot be added here: UINT64_MAX +
// 1 wraps to 0, which fits.
TEST(SerialFit, LargestNumberFitsAndTheNextDoesNot) {
  const FitCase cases[] = {{SerialFormat::Bin, 1, 255},
                           {SerialFormat::Bin, 3, 0xFFFFFF},
                           {SerialFormat::Bcd, 1, 99},
                           {SerialFormat::Bcd, 4, 99999999},
                           {SerialFormat::Dec, 1, 9},
                           {SerialFormat::Dec, 8, 99999999},
                           {SerialFormat::Hex, 2, 0xFF},
                           {SerialFormat::Hex, 8, 0xFFFFFFFF},
                           {SerialFormat::Bcd, 8, 9999999999999999ULL}};
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::string(FormatWord(c.format)) + std::to_string(c.width));
    const SerialSetting s = Setting(c.format, c.width);
    EXPECT_EQ(LargestSerial(c.width, c.format), c.largest);
    EXPECT_TRUE(SerialFits(c.largest, s));
    EXPECT_FALSE(SerialFits(c.largest + 1, s));
    EXPECT_NO_THROW(EncodeSerial(c.largest, s));
    // EncodeSerial refuses the number by itself, so a caller that skips SerialFits gets an
    // exception and not a cut-off field.
    EXPECT_THROW(EncodeSerial(c.largest + 1, s), SerialNumberError);
  }
}

TEST(SerialFit, TooBigNumberNamesNumberWidthAndFormat) {
  try {
    EncodeSerial(1000, Setting(SerialFormat::Dec, 3));
    FAIL() << "no error";
  } catch (const SerialNumberError& e) {
    EXPECT_STREQ(e.what(), "the serial number 1000 does not fit in 3 bytes as dec (largest 999)");
  }
}

TEST(SerialSettingWords, ParsesEveryPartAndDefaultsToBigEndian) {
  const SerialSetting s = ParseSerialSetting("flash 0x10 4 bcd 1000 5");
  EXPECT_EQ(s.memory, SerialMemory::Flash);
  EXPECT_EQ(s.address, 0x10u);
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.format, SerialFormat::Bcd);
  EXPECT_EQ(s.start, 1000u);
  EXPECT_EQ(s.step, 5u);
  EXPECT_FALSE(s.littleEndian);
  const SerialSetting t = ParseSerialSetting("data 32 2 bin 7 1 le");
  EXPECT_EQ(t.memory, SerialMemory::Data);
  EXPECT_EQ(t.address, 32u);
  EXPECT_TRUE(t.littleEndian);
  // Text and setting must convert both ways without loss. The byte order is spelled out even where
  // the input left it to the default, as the "be" on the next line shows.
  EXPECT_EQ(ParseSerialSetting(SerialSettingText(t)), t);
  EXPECT_EQ(SerialSettingText(s), "flash 0x10 4 bcd 1000 5 be");
}

// The messages are compared word for word, so rewording one means changing its row. Some rows rest
// on a sum: two bytes in id are four hex digits, but words 1 to 3 take only three, and 100 needs
// three dec digits where the width is 2.
TEST(SerialSettingWords, BadWordsAreRefusedWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"flash 0 4 bin 1", "serial needs MEMORY ADDRESS WIDTH FORMAT START STEP [le|be] [retlw]"},
      {"eeprom 0 4 bin 1 1", "the memory must be program, data, flash or id, not 'eeprom'"},
      {"flash 0 4 bin 1 1 be retlw", "retlw words go only into program memory"},
      {"program 0x11 2 bin 1 1 be retlw", "retlw words begin at an even byte address, not 0x11"},
      {"program 0x10 2 bin 1 1 be retlw x",
       "serial needs MEMORY ADDRESS WIDTH FORMAT START STEP [le|be] [retlw]"},
      {"program 0x10 2 bin 1 1 retlw be", "after the byte order only retlw may follow, not 'be'"},
      {"id 4 1 bin 1 1", "the first identification word must be 0 to 3, not 4"},
      {"id 1 2 bin 1 1", "the identification words hold 3 digits from word 1, not 4"},
      {"flash 0xG 4 bin 1 1",
       "the address must be a byte address up to 65535 (0x hex or decimal), not '0xG'"},
      {"flash 70000 4 bin 1 1",
       "the address must be a byte address up to 65535 (0x hex or decimal), not '70000'"},
      {"flash 0 9 bin 1 1", "the width must be 1 to 8 bytes, not '9'"},
      {"flash 0 0 bin 1 1", "the width must be 1 to 8 bytes, not '0'"},
      {"flash 0 4 ascii 1 1", "the format must be bin, bcd, dec or hex, not 'ascii'"},
      {"flash 0 4 bin -1 1", "the start must be a decimal number, not '-1'"},
      {"flash 0 4 bin 1 0", "the step must be a decimal number of at least 1, not '0'"},
      {"flash 0 4 bin 1 1 middle", "the byte order must be le or be, not 'middle'"},
      {"flash 0 2 dec 100 1", "the start 100 does not fit in 2 bytes as dec"},
  };
  for (const auto& [words, reason] : cases) {
    SCOPED_TRACE(words);
    try {
      ParseSerialSetting(words);
      // Records the failure without leaving the test, so the remaining rows are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const SerialNumberError& e) {
      EXPECT_EQ(std::string(e.what()), reason);
    }
  }
}

TEST(SerialImage, CopyCarriesTheFieldAndTheOriginalStaysUnchanged) {
  const MemoryImage original(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
  // The two bytes replace those at offsets 2 and 3 and the length stays 6; the field is not
  // inserted.
  const MemoryImage copy = WithSerial(original, 2, {0xA1, 0xA2});
  EXPECT_EQ(copy.Bytes(), (std::vector<uint8_t>{1, 2, 0xA1, 0xA2, 5, 6}));
  EXPECT_EQ(original.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(SerialImage, ShortImageGrowsWithErasedBytesOrWords) {
  const MemoryImage data(std::vector<uint8_t>{7});
  // The image ends at offset 1 and the field goes to 3, so offsets 1 and 2 are filled with 0xFF,
  // the default for erased bytes.
  EXPECT_EQ(WithSerial(data, 3, {0x11}).Bytes(), (std::vector<uint8_t>{7, 0xFF, 0xFF, 0x11}));
  const MemoryImage program(std::vector<uint8_t>{0x01, 0x00});
  // With an erased word given, the gap from 2 to 5 is filled with whole words, low byte first:
  // 0x3FFF becomes FF 3F.
  EXPECT_EQ(WithSerial(program, 6, {0x22, 0x33}, 0x3FFF).Bytes(),
            (std::vector<uint8_t>{0x01, 0x00, 0xFF, 0x3F, 0xFF, 0x3F, 0x22, 0x33}));
  // The field starts in the middle of a word: the low byte comes from the erased word, and 0x44
  // takes the place of its high byte 0x3F.
  EXPECT_EQ(WithSerial(MemoryImage(), 1, {0x44}, 0x3FFF).Bytes(),
            (std::vector<uint8_t>{0xFF, 0x44}));
}

// The lengths reach different padding cases. The 56-character text leaves no room in its 64-byte
// block for the end mark and the 8-byte length, so a second block is needed; a million characters
// fill 15625 blocks exactly, and the padding takes a block of its own.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// ---- where the number goes in a PIC --------------------------------------------------------

SerialSetting PicProgram(const std::string& words) {
  SerialSetting s = ParseSerialSetting(words);
  // Set after parsing, so that a start which does not fit 14-bit words, such as 16384, still gets
  // through the parser and reaches the check under test.
  s.wordBits = 14;
  return s;
}

struct WordFitCase {
  const char* words;
  uint64_t number;
  std::optional<size_t> misfit;  // the field offset that a 14-bit word cannot hold
};

// A byte landing in a word's high half keeps only 6 bits: ASCII hex letters, BCD digits above 3
// and binary bytes above 0x3F there do not fit; low halves take any byte.
TEST(SerialPicWords, FieldsAreCheckedInFourteenBitWords) {
  const WordFitCase cases[] = {
      {"program 0x10 4 hex 43981 1 be", 43981, 1},  // "ABCD": 'B' = 0x42 at 0x11
      {"program 0x10 4 dec 9999 1 be", 9999, std::nullopt},  // '9' = 0x39 fits
      {"program 0x10 2 bin 16383 1 le", 16383, std::nullopt},  // FF 3F: one whole word
      {"program 0x10 2 bin 16384 1 le", 16384, 1},            // 00 40
      {"program 0x11 1 bin 64 1", 64, 0},                     // a high half alone
      {"program 0x10 2 bcd 4000 1", 4000, std::nullopt},      // 40 00: 0x40 in a low half
      {"program 0x10 2 bcd 40 1", 40, 1},                     // 00 40: 0x40 in a high half
      {"program 0x10 4 hex 43981 1 be retlw", 43981, std::nullopt},
  };
  for (const WordFitCase& c : cases) {
    SCOPED_TRACE(c.words);
    const SerialSetting s = PicProgram(c.words);
    SerialSetting plain = s;
    plain.wordBits = 0;
    // The field is encoded with wordBits 0 so that its bytes are available even when they do not
    // fit 14-bit words; only then is it checked against the real setting. The result is an offset
    // within the field, not an address.
    EXPECT_EQ(FieldWordMisfit(EncodeSerial(c.number, plain), s), c.misfit);
    EXPECT_EQ(SerialFits(c.number, s), !c.misfit.has_value());
    // An AVR's words keep 16 bits: every byte fits.
    EXPECT_TRUE(SerialFits(c.number, plain));
  }
}

TEST(SerialPicWords, RetlwPutsOneByteInEachWord) {
  const SerialSetting s = PicProgram("program 0x10 4 hex 43981 1 be retlw");
  EXPECT_EQ(PlacedBytes(s), 8u);
  // The image ends at 0x12 and the placed words run from 0x10 to 0x17, so this covers both
  // overwriting the last word and growing the image.
  const MemoryImage placed = PlaceSerial(MemoryImage(std::vector<uint8_t>(0x12, 0)), s,
                                         EncodeSerial(43981, s), 0x3FFF);
  std::vector<uint8_t> expected(0x10, 0);
  for (uint8_t b : {'A', 'B', 'C', 'D'}) {
    expected.push_back(b);
    // The high byte turns each character into a RETLW instruction that returns it: 'A' becomes the
    // word 0x3441, stored as 41 34. Letters therefore fit, as they sit in low halves only.
    expected.push_back(0x34);
  }
  EXPECT_EQ(placed.Bytes(), expected);
}

// The panel's ID field shows word 3 first: it reads the number as written.
TEST(SerialPicWords, IdWordsTakeOneDigitEachAsTheIdFieldShowsThem) {
  const SerialSetting s = ParseSerialSetting("id 0 2 bin 4660 1");  // 0x1234
  EXPECT_EQ(PlacedBytes(s), 8u);
  std::vector<uint8_t> config(16, 0xFF);
  // Sets the high byte of each of the eight words, so the image starts as erased 14-bit words,
  // 0x3FFF each.
  for (size_t w = 0; w < 8; ++w) config[2 * w + 1] = 0x3F;
  const MemoryImage placed = PlaceSerial(MemoryImage(config), s, EncodeSerial(4660, s));
  std::vector<uint8_t> expected = config;
  // The last digit goes to the first word: 0x1234 puts 4 in word 0 and 1 in word 3. The digit is
  // the low nibble below 0x80, and the high bytes keep their 0x3F.
  expected[0] = 0x84;
  expected[2] = 0x83;
  expected[4] = 0x82;
  expected[6] = 0x81;
  EXPECT_EQ(placed.Bytes(), expected);
  // From word 2, one byte: two digits; an empty image gets erased words first; F stays erased.
  const SerialSetting t = ParseSerialSetting("id 2 1 bin 95 1");  // 0x5F
  // Digit F belongs in word 2 and gives 0xFF, not 0x8F, so that word looks the same as the
  // untouched words 0 and 1; the 5 lands in word 3 as 0x85.
  EXPECT_EQ(PlaceSerial(MemoryImage(), t, {0x5F}).Bytes(),
            (std::vector<uint8_t>{0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0x85, 0x3F}));
}

// ---- lists of values -----------------------------------------------------------------------

TEST(SerialListFile, DecimalNumbersAndHexBytesEachWithItsLine) {
  const SerialList list =
      ParseSerialList("1001\n\n0x0A1B\n  0c 2d \n3E:4F\n65535\n", "batch.txt", 2);
  EXPECT_EQ(list.name, "batch.txt");
  // Must be an ASSERT, because the loop below indexes five values and a shorter list would be read
  // past its end.
  ASSERT_EQ(list.values.size(), 5u);
  // The blank second line gives no value but is still counted, so the numbers match the lines of
  // the file.
  const uint64_t lines[] = {1, 3, 4, 5, 6};
  const uint64_t serials[] = {1001, 0x0A1B, 0x0C2D, 0x3E4F, 65535};
  // A decimal line leaves its bytes empty, and the format decides them later. A hex line keeps its
  // bytes as typed, with or without 0x, spaces or a colon, and its serial is those bytes read high
  // byte first: 0C 2D is 0x0C2D.
  const std::vector<uint8_t> bytes[] = {{}, {0x0A, 0x1B}, {0x0C, 0x2D}, {0x3E, 0x4F}, {}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.values[i].line, lines[i]);
    EXPECT_EQ(list.values[i].serial, serials[i]);
    EXPECT_EQ(list.values[i].bytes, bytes[i]);
  }
}

// 0x0A1 is refused because an odd number of digits does not make whole bytes, and 0A 1B 2C because
// it must match the width of 2 passed in. A text of blank lines only is an error too, reported
// without a line number.
TEST(SerialListFile, BadLinesAreRefusedNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"12\nAB12X\n", "the list l.txt, line 2 (AB12X): neither a decimal number nor hex bytes"},
      {"0x0A1\n", "the list l.txt, line 1 (0x0A1): neither a decimal number nor hex bytes"},
      {"0A 1B 2C\n", "the list l.txt, line 1 (0A 1B 2C): 3 bytes where the field has 2"},
      {"\n\n", "the list l.txt holds no value"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    try {
      ParseSerialList(text, "l.txt", 2);
      ADD_FAILURE() << "accepted";
    } catch (const SerialNumberError& e) {
      EXPECT_EQ(std::string(e.what()), reason);
    }
  }
}

}  // namespace
