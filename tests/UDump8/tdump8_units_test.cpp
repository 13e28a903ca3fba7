// Find and go-to in the grid's units: on the program page a pattern is words as the cells show
// them, found where a cell starts; a failed find or go-to keeps the current cell and says why;
// a success carries no note (so the view clears the last one).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "UDump8/tdump8.h"

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

struct CellPatternCase {
  uint8_t width;
  const char* text;
  std::optional<Bytes> bytes;
  bool cells;
};

TEST(Tdump8Units, PatternsAreCellValuesOfTheGridsWidth) {
  const CellPatternCase cases[] = {
      {16, "3040", Bytes{0x40, 0x30}, true},
      {16, "3040 1", Bytes{0x40, 0x30, 0x01, 0x00}, true},
      {16, "30400183", Bytes{0x40, 0x30, 0x83, 0x01}, true},
      {16, "FFFF", Bytes{0xFF, 0xFF}, true},
      {14, "3FFF", Bytes{0xFF, 0x3F}, true},
      {14, "4000", std::nullopt, true},  // more than 14 bits
      {16, "304", Bytes{0x04, 0x03}, true},
      {16, "304001", std::nullopt, true},  // neither one word nor whole words
      {16, "30G0", std::nullopt, true},
      {16, "\"AB\"", Bytes{'A', 'B'}, false},
      {8, "3040", Bytes{0x30, 0x40}, true},  // a byte grid keeps byte pairs
      {8, "3F FF", Bytes{0x3F, 0xFF}, true},
  };
  for (const CellPatternCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.width} << " " << c.text);
    Tdump8 grid;
    MemoryImage image(Bytes(32, 0));
    grid.LoadImage(image, c.width);
    Bytes bytes;
    bool cells = !c.cells;
    EXPECT_EQ(grid.ParseCellPattern(c.text, bytes, cells), c.bytes.has_value());
    if (c.bytes) {
      EXPECT_EQ(bytes, *c.bytes);
      EXPECT_EQ(cells, c.cells);
    }
  }
}

// Words 0..15: word 5 is 3040, word 11 is 3040 too; bytes 40 30 also straddle words 8 and 9.
Tdump8 WordGrid(uint8_t width) {
  Bytes bytes(32, 0x00);
  bytes[10] = 0x40;
  bytes[11] = 0x30;
  bytes[17] = 0x40;
  bytes[18] = 0x30;
  bytes[22] = 0x40;
  bytes[23] = 0x30;
  Tdump8 grid;
  MemoryImage image(bytes);
  grid.LoadImage(image, width);
  return grid;
}

TEST(Tdump8Units, WordSearchFindsTheWordShownNotBytesAcrossCells) {
  struct Step {
    int32_t col, row;  // current cell (0, -1: none)
    bool fromCurrent;
    bool found;
    int32_t toCol, toRow;
    std::string note;
  };
  const Tdump8Texts texts;
  for (uint8_t width : {uint8_t{16}, uint8_t{14}}) {
    SCOPED_TRACE(int{width});
    const Tdump8 grid = WordGrid(width);
    const Step steps[] = {
        {0, -1, true, true, 6, 0, ""},  // word 5
        {6, 0, false, true, 4, 1, ""},  // word 11, not the bytes at 17
        {4, 1, false, true, 6, 0, "Find wrapped to the start: 3040"},
        {6, 0, true, true, 6, 0, ""},  // from the current cell itself
    };
    for (const Step& s : steps) {
      const TSeek seek = grid.SeekPattern("3040", s.col, s.row, s.fromCurrent, texts);
      EXPECT_EQ(seek.found, s.found);
      EXPECT_EQ(std::make_pair(seek.col, seek.row), std::make_pair(s.toCol, s.toRow));
      EXPECT_EQ(seek.note, s.note);
    }
  }
  // A byte grid of the same bytes finds the pair wherever it lies, at offset 10 first.
  const Tdump8 bytes = WordGrid(8);
  const TSeek seek = bytes.SeekPattern("40 30", 0, -1, true, texts);
  EXPECT_TRUE(seek.found);
  EXPECT_EQ(std::make_pair(seek.col, seek.row), std::make_pair(3, 1));
}

TEST(Tdump8Units, FailuresSayWhyAndLeadNowhere) {
  const Tdump8Texts texts;
  const Tdump8 words = WordGrid(14);
  struct Case {
    TSeek seek;
    std::string note;
  };
  const Case cases[] = {
      {words.SeekPattern("1234", 3, 1, true, texts), "Not found: 1234"},
      {words.SeekPattern("FFFF", 3, 1, true, texts), "Not hex words or \"text\": FFFF"},
      {WordGrid(8).SeekPattern("3G", 3, 1, true, texts), "Not hex bytes or \"text\": 3G"},
      {words.SeekAddress("10", texts), "Address 10 is not in the grid"},
      {words.SeekAddress("x", texts), "Not an address: x"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.seek.found) << c.note;
    EXPECT_EQ(c.seek.note, c.note);
  }
  const TSeek to = words.SeekAddress("F", texts);
  EXPECT_TRUE(to.found);
  EXPECT_EQ(std::make_pair(to.col, to.row), std::make_pair(8, 1));
  EXPECT_EQ(to.note, "");
}

TEST(Tdump8Units, FindStepsOverCellStartsOnly) {
  const Tdump8 grid = WordGrid(16);
  bool wrapped = true;
  EXPECT_EQ(grid.Find({0x40, 0x30}, 12, wrapped, 2), 22);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(grid.Find({0x40, 0x30}, 12, wrapped, 1), 17);
  EXPECT_EQ(grid.Find({0x40, 0x30}, 23, wrapped, 2), 10);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(grid.Find({0x41}, 0, wrapped, 2), -1);
}

}  // namespace
