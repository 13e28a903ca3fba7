// Go-to addresses, find patterns, the search with its wrap, copy text and the marks of
// differing cells, on the grid logic alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "UDump8/tdump8.h"
#include "support/find_image.h"

using namespace veldrix;

namespace {

struct AddressCase {
  const char* text;
  // No value means that ParseAddress must refuse the text.
  std::optional<uint32_t> address;
};

TEST(Tdump8Find, ParseAddress) {
  // Addresses are hexadecimal with or without a prefix, so "10" is 16. Blanks around the text are
  // dropped but not those inside it. Nine digits are refused, whereas ParseHex would cut them to
  // the last eight.
  const AddressCase cases[] = {
      {"0", 0u},
      {"7fff", 0x7FFFu},
      {"0x1A", 0x1Au},
      {"$ff", 0xFFu},
      {"  10 ", 0x10u},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"1 2", std::nullopt},
      {"G1", std::nullopt},
      {"123456789", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const AddressCase& c : cases) {
    // A start value that no case expects, so a result that was not written is noticed.
    uint32_t a = 0xDEAD;
    const bool ok = Tdump8::ParseAddress(c.text, a);
    EXPECT_EQ(ok, c.address.has_value()) << '"' << c.text << '"';
    if (c.address) {
      EXPECT_EQ(a, *c.address) << c.text;
    }
  }
}

struct PatternCase {
  const char* text;
  std::optional<std::vector<uint8_t>> bytes;
};

TEST(Tdump8Find, ParsePattern) {
  using B = std::vector<uint8_t>;
  // A group of one digit is one byte, so "a" is 0x0A, but a longer group needs an even number of
  // digits. Quoted text runs from the first quote to the last, which lets three quotes stand for
  // one quote character. Empty quotes are refused.
  const PatternCase cases[] = {
      {"3F FF", B{0x3F, 0xFF}},   {"3fff", B{0x3F, 0xFF}},
      {" a  0B ", B{0x0A, 0x0B}}, {"\"AB c\"", B{'A', 'B', ' ', 'c'}},
      {"\"\"\"", B{'"'}},         {"", std::nullopt},
      {"3FF", std::nullopt},      {"3G", std::nullopt},
      {"\"open", std::nullopt},   {"\"\"", std::nullopt},
  };
  for (const PatternCase& c : cases) {
    std::vector<uint8_t> bytes;
    const bool ok = Tdump8::ParsePattern(c.text, bytes);
    EXPECT_EQ(ok, c.bytes.has_value()) << c.text;
    if (c.bytes) {
      EXPECT_EQ(bytes, *c.bytes) << c.text;
    }
  }
}

TEST(Tdump8Find, FirstNextWrapAndNotFound) {
  Tdump8 grid;
  grid.SetShowLimit(32768);
  MemoryImage image(FindTestImage());
  grid.LoadImage(image, 8);
  const std::vector<uint8_t> p = {0x3F, 0xFF};
  struct Step {
    size_t from;
    int64_t at;
    bool wrapped;
  };
  // The start offset itself is included: from 100 the match at 100 is found, and from 101 the next
  // one at 20001. Past that the search goes on from the start.
  for (const Step& s : {Step{0, 100, false}, Step{100, 100, false}, Step{101, 20001, false},
                        Step{20002, 100, true}, Step{32767, 100, true}}) {
    // Set to the opposite of the expected result, so Find has to write it in each step.
    bool wrapped = !s.wrapped;
    EXPECT_EQ(grid.Find(p, s.from, wrapped), s.at) << s.from;
    EXPECT_EQ(wrapped, s.wrapped) << s.from;
  }
  bool wrapped = true;
  EXPECT_EQ(grid.Find({0xFF, 0xFF}, 0, wrapped), -1);
  EXPECT_FALSE(wrapped);
  // Only the shown bytes are searched.
  grid.SetShowLimit(20002);
  // The shown bytes now end at offset 20001. The pair that starts there lacks its second byte, so
  // the search wraps to 100.
  grid.LoadImage(image, 8);
  EXPECT_EQ(grid.Find(p, 101, wrapped), 100);
  EXPECT_TRUE(wrapped);
}

TEST(Tdump8Find, CellsOfElementsAndWordCells) {
  Tdump8 grid;
  grid.SetShowLimit(64);
  MemoryImage image(std::vector<uint8_t>(64, 0x11));
  grid.LoadImage(image, 16);
  int32_t col = 0, row = 0;
  ASSERT_TRUE(grid.CellOfElement(31, col, row));
  // Element 31 is in row 31 / 8 = 3 and column 31 % 8 + 1 = 8.
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(8, 3));
  EXPECT_FALSE(grid.CellOfElement(32, col, row)) << "32 words = 64 bytes";
  EXPECT_EQ(grid.CellSize(), 2u);
}

TEST(Tdump8Find, CopyTextOneGridRowPerLine) {
  Tdump8 grid;
  std::vector<uint8_t> v(40);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(0xA0 + i);
  MemoryImage image(v);
  grid.LoadImage(image, 8);
  // Elements 6 and 7 end row 0, 8 to 15 fill row 1, and 16 and 17 begin row 2.
  EXPECT_EQ(grid.CopyText(6, 17), "A6 A7\nA8 A9 AA AB AC AD AE AF\nB0 B1\n");
  EXPECT_EQ(grid.CopyText(17, 6), grid.CopyText(6, 17)) << "either order";
  EXPECT_EQ(grid.CopyText(8, 15), "A8 A9 AA AB AC AD AE AF\n");
  EXPECT_EQ(grid.CopyText(38, 100), "C6 C7\n") << "cut at the shown cells";
  EXPECT_EQ(grid.CopyText(40, 41), "");
  MemoryImage words(std::vector<uint8_t>{0xFF, 0xFF, 0x34, 0x12});
  grid.LoadImage(words, 14);
  EXPECT_EQ(grid.CopyText(0, 1), "3FFF 1234\n");
}

TEST(Tdump8Find, MarksShowTheOtherSideAndGoWithTheNextLoadOrClear) {
  Tdump8 grid;
  MemoryImage words(std::vector<uint8_t>{0x00, 0x10, 0x22, 0x33, 0x44, 0x55});
  grid.LoadImage(words, 16);
  // Offsets count bytes, and the second list gives the other side's byte for each. Offset 1 is the
  // high byte of word 0, so 0x1000 becomes 0x2000, or 8192 in decimal. Offset 4 is the low byte of
  // word 2, so 0x5544 becomes 0x55AA.
  grid.SetMarks({1, 4, 99}, {0x20, 0xAA, 0x00});
  EXPECT_EQ(grid.MarkCount(), 2u) << "the offset past the copy is dropped";
  EXPECT_TRUE(grid.IsMarked(1, 0));
  EXPECT_FALSE(grid.IsMarked(2, 0));
  EXPECT_TRUE(grid.IsMarked(3, 0));
  EXPECT_FALSE(grid.IsMarked(0, 0));
  EXPECT_FALSE(grid.IsMarked(9, 0));
  EXPECT_EQ(grid.MarkedValue(1, 0), "2000") << "the marked high byte, the copy's low byte";
  EXPECT_EQ(grid.MarkedValue(3, 0), "55AA");
  EXPECT_EQ(grid.MarkedValue(2, 0), "");
  grid.SetDataHex(false);
  EXPECT_EQ(grid.MarkedValue(1, 0), "8192");
  grid.ClearImage();
  EXPECT_EQ(grid.MarkCount(), 0u);
  EXPECT_FALSE(grid.IsMarked(1, 0));
  grid.LoadImage(words, 16);
  grid.SetMarks({0}, {0x01});
  // Loading the same image again drops the marks too.
  grid.LoadImage(words, 16);
  EXPECT_EQ(grid.MarkCount(), 0u);
}

}  // namespace
