/*
 * Checks the UTF-8 validity test and the windows-1251 decoding that other text handling builds on.
 * A table of byte strings, each with its expected verdict, covers validity. The single-byte
 * decoder is compared with iconv and with a few fixed letters, and the whole-text decoder is then
 * compared with the single-byte one. The last test covers the choice between the two encodings:
 * text that is valid UTF-8 is kept, anything else is decoded as windows-1251.
 */
#include "platform/text_codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

using namespace veldrix;

namespace {

struct Utf8Case {
  const char* name;
  // A std::string rather than a char pointer, so the Nul case can keep its length of 3 with the
  // zero byte inside.
  std::string bytes;
  bool valid;
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, TellsValidFromInvalid) {
  EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Check,
                         ::testing::Values(Utf8Case{"Empty", "", true},
                                           Utf8Case{"Ascii", "Data Memory\r\n", true},
                                           Utf8Case{"Nul", std::string("a\0b", 3), true},
                                           Utf8Case{"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE", true},
                                           Utf8Case{"ThreeByte", "\xE2\x84\x96", true},
                                           Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},
                                           Utf8Case{"Cp1251Word", "\xCF\xF0\xEE\xE3", false},
                                           Utf8Case{"LoneContinuation", "a\x80", false},
                                           Utf8Case{"Truncated", "ab\xD0", false},
                                           Utf8Case{"TruncatedThree", "\xE2\x84", false},
                                           Utf8Case{"Overlong", "\xC0\xAF", false},
                                           Utf8Case{"OverlongThree", "\xE0\x80\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"PastMaximum", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The C library's own windows-1251 table is the reference.
std::string IconvCp1251(uint8_t byte) {
  iconv_t cd = ::iconv_open("UTF-8", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  // iconv advances outp past what it wrote, so outp - out is the length of the result: 0xC0
  // becomes D0 90 and leaves outp at out + 2.
  size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
  ::iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<undefined>";
  return std::string(out, static_cast<size_t>(outp - out));
}

TEST(Cp1251, EveryByteMatchesTheCLibraryTable) {
  // Converting a plain A first tells a missing converter apart from a wrong table; without it each
  // byte would fail on a system that lacks CP1251.
  if (IconvCp1251('A') != "A") GTEST_SKIP() << "no CP1251 converter in the C library";
  for (int b = 0; b < 256; ++b) {
    // 0x98 has no character in windows-1251, so there is no reference to compare with. The next
    // test fixes its result as U+FFFD.
    if (b == 0x98) continue;
    EXPECT_EQ(Cp1251CharToUtf8(static_cast<uint8_t>(b)), IconvCp1251(static_cast<uint8_t>(b)))
        << "byte " << b;
  }
}

TEST(Cp1251, KnownLettersAndTheUndefinedByte) {
  EXPECT_EQ(Cp1251CharToUtf8(0xC0), "\xD0\x90");      // А
  EXPECT_EQ(Cp1251CharToUtf8(0xFF), "\xD1\x8F");      // я
  EXPECT_EQ(Cp1251CharToUtf8(0xA8), "\xD0\x81");      // Ё
  EXPECT_EQ(Cp1251CharToUtf8(0xB9), "\xE2\x84\x96");  // №
  EXPECT_EQ(Cp1251CharToUtf8(0x98), "\xEF\xBF\xBD");  // not assigned
  // A plain "\0" literal would be compared as an empty string, so the one-byte string is built by
  // length.
  EXPECT_EQ(Cp1251CharToUtf8(0x00), std::string(1, '\0'));
}

TEST(Cp1251, TextDecodesToValidDistinctCharacters) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string text = Cp1251ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(text));
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) seen.insert(Cp1251CharToUtf8(static_cast<uint8_t>(b)));
  // The replacement character for 0x98 counts as one of the 256, so no other byte may decode to
  // it.
  EXPECT_EQ(seen.size(), 256u);
  std::string joined;
  for (int b = 0; b < 256; ++b) joined += Cp1251CharToUtf8(static_cast<uint8_t>(b));
  EXPECT_EQ(text, joined);
}

// In the mixed case D0 94 alone would be a valid letter, but the trailing C0 is not valid UTF-8.
// All three bytes are then decoded singly: D0 gives D0 A0, 94 gives E2 80 9D and C0 gives D0 90.
TEST(LegacyText, Utf8StaysAndCp1251IsDecoded) {
  EXPECT_EQ(DecodeLegacyText("\xD0\x94\xD0\xB0\xD0\xBD"), "\xD0\x94\xD0\xB0\xD0\xBD");
  EXPECT_EQ(DecodeLegacyText("\xC4\xE0\xED\xED\xFB\xE5"),
            "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5");  // Данные
  // One windows-1251 byte among UTF-8 text makes the whole text windows-1251.
  EXPECT_EQ(DecodeLegacyText("\xD0\x94\xC0"), "\xD0\xA0\xE2\x80\x9D\xD0\x90");
  EXPECT_EQ(DecodeLegacyText("READ DEVICE"), "READ DEVICE");
}

}  // namespace
