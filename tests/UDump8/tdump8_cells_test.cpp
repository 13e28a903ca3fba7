// Cells of the hex dump grid: rows, addresses, values and characters for images of various
// lengths and cell widths, masking by width, the width messages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "UDump8/tdump8.h"

using namespace veldrix;

namespace {

// The value is i * 7 + 3 cut to a byte, so byte 0 is 3, byte 1 is 10 and byte 37 is 262 - 256 = 6.
// Because 7 is odd, the pattern repeats after 256 bytes and not sooner, which makes a cell read
// from a wrong offset visible. A longer ramp starts with the bytes of a shorter one.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

// Writes the high half of the byte first and keeps a leading zero, so 0x0A gives "0A". A word cell
// is expected as the high byte's text followed by the low byte's.
std::string Hex2(uint8_t b) {
  static const char* d = "0123456789ABCDEF";
  return std::string{d[b >> 4], d[b & 15]};
}

// Collects message texts in the order the grid shows them. The handler holds the recorder's own
// address, so the recorder must stay where it is for as long as the grid may show a message.
struct Recorder {
  std::vector<std::string> texts;
  void Attach(Tdump8& grid) {
    grid.ShowMessage = [this](const std::string& t) { texts.push_back(t); };
  }
};

// The text must match exactly, and an empty text demands an empty cell.
struct CellCheck {
  int col;
  int row;
  std::string text;
};

// The size is in bytes, the width in bits, and the limit goes to SetShowLimit before the load. The
// row count is written out in the table, not computed, so it checks the grid's own arithmetic.
struct LayoutCase {
  const char* name;
  size_t size;
  uint8_t width;
  int32_t limit;
  int rows;
  std::vector<CellCheck> cells;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, RowsAddressesAndCells) {
  const LayoutCase& c = GetParam();
  Tdump8 grid;
  Recorder messages;
  messages.Attach(grid);
  MemoryImage image(Ramp(c.size));
  // The limit must be set before the load, since a new limit does not change rows that are already
  // filled.
  grid.SetShowLimit(c.limit);
  grid.LoadImage(image, c.width);
  EXPECT_EQ(grid.RowCount(), c.rows);
  // Column 0 is the address, columns 1 to 8 are the cells and column 9 holds the characters.
  EXPECT_EQ(grid.ColCount(), 10);
  for (const CellCheck& cell : c.cells) {
    EXPECT_EQ(grid.Cell(cell.col, cell.row), cell.text)
        << "col " << cell.col << " row " << cell.row;
  }
  // Every row's address is its first element index, 8 per row, at any width.
  for (int r = 0; r < grid.RowCount(); ++r) {
    char buf[16];
    // Eight digits and the terminator take nine of the sixteen characters. Row 511 gives 4088,
    // shown as 00000FF8. The assertion below ends the test at the first wrong row, so a shifted
    // address does not report hundreds of lines.
    std::snprintf(buf, sizeof buf, "%08X", r * 8);
    ASSERT_EQ(grid.Cell(0, r), buf);
  }
  // The widths in the table are 8, 16 and 32, and loading with them must stay silent.
  EXPECT_TRUE(messages.texts.empty());
}

// Serves as the expected content for the shorter images too, since their ramps are prefixes of
// this one. The 8192-byte case builds its own ramp because its last offsets lie beyond 1000.
const std::vector<uint8_t> kRamp = Ramp(1000);

// Rows follow from the shown bytes, the cell size and eight cells a row. 130 bytes fill 16 rows
// and put two in a 17th; 1000 bytes cut to 256 give 32 rows, or 16 as words; 8192 bytes are 4096
// words in 512 rows. An empty image still has 16 rows, while 32-bit cells under a limit of 256
// give 64 cells in 8 rows, of which 64 bytes fill two. The character column of a partly filled row
// ends with the data.
INSTANTIATE_TEST_SUITE_P(
    Images, LayoutTest,
    ::testing::Values(
        LayoutCase{"Empty",
                   0,
                   8,
                   256,
                   16,
                   {{0, 0, "00000000"},
                    {0, 15, "00000078"},
                    {1, 0, ""},
                    {8, 15, ""},
                    {9, 0, ""},
                    {9, 15, ""}}},
        LayoutCase{"Bytes130",
                   130,
                   8,
                   256,
                   17,
                   {{1, 0, Hex2(kRamp[0])},
                    {8, 15, Hex2(kRamp[127])},
                    {1, 16, Hex2(kRamp[128])},
                    {2, 16, Hex2(kRamp[129])},
                    {3, 16, ""},
                    {8, 16, ""},
                    {9, 16, std::string{char(kRamp[128]), char(kRamp[129])}},
                    {0, 16, "00000080"}}},
        LayoutCase{"Bytes1000Limit256",
                   1000,
                   8,
                   256,
                   32,
                   {{8, 31, Hex2(kRamp[255])},
                    {9, 31, std::string(kRamp.begin() + 248, kRamp.begin() + 256)}}},
        LayoutCase{"Words1000Limit256",
                   1000,
                   16,
                   256,
                   16,
                   {{1, 1, Hex2(kRamp[17]) + Hex2(kRamp[16])},
                    {8, 15, Hex2(kRamp[255]) + Hex2(kRamp[254])}}},
        LayoutCase{"Words4096",
                   8192,
                   16,
                   8192,
                   512,
                   {{0, 511, "00000FF8"},
                    {8, 511, Hex2(Ramp(8192)[8191]) + Hex2(Ramp(8192)[8190])}}},
        LayoutCase{"Long32",
                   64,
                   32,
                   256,
                   8,  // 256 bytes of 32-bit cells: no empty row past them
                   {{1, 0, Hex2(kRamp[3]) + Hex2(kRamp[2]) + Hex2(kRamp[1]) + Hex2(kRamp[0])},
                    {8, 1, Hex2(kRamp[63]) + Hex2(kRamp[62]) + Hex2(kRamp[61]) + Hex2(kRamp[60])},
                    {1, 2, ""},
                    {9, 0, std::string(kRamp.begin(), kRamp.begin() + 32)}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Tdump8Cells, NewGridShowsSixteenEmptyRows) {
  Tdump8 grid;
  EXPECT_EQ(grid.RowCount(), 16);
  EXPECT_EQ(grid.Cell(0, 0), "00000000");
  EXPECT_EQ(grid.Cell(0, 15), "00000078");
  EXPECT_EQ(grid.Cell(4, 3), "");
  EXPECT_FALSE(grid.editdata);
  EXPECT_EQ(grid.ShowLimit, 256);
  EXPECT_EQ(grid.BitWidth, 8);
  EXPECT_TRUE(grid.AddrHex);
  EXPECT_TRUE(grid.DataHex);
}

TEST(Tdump8Cells, ControlCharactersAndZeroStayInTheCharacterColumn) {
  Tdump8 grid;
  MemoryImage image(std::vector<uint8_t>{0x00, 0x0A, 0x41, 0x7F, 0xC0, 0xFF, 0x0D, 0x09, 0x20});
  grid.LoadImage(image, 8);
  // The explicit length of 8 is needed because the first byte is zero; without it the expected
  // string would end there and be empty. The ninth byte, a blank, goes to row 1.
  EXPECT_EQ(grid.Cell(9, 0), std::string("\x00\x0A\x41\x7F\xC0\xFF\x0D\x09", 8));
  EXPECT_EQ(grid.Cell(9, 1), " ");
  EXPECT_EQ(grid.Cell(1, 0), "00");
  EXPECT_EQ(grid.Cell(2, 0), "0A");
}

// Masking works on little-endian pairs: FF FF is 0xFFFF and becomes 0x3FFF, stored as FF 3F, and
// FF C0 is 0xC0FF and becomes 0x00FF, stored as FF 00. The pair 34 12 is below the limit and
// stays. The source image keeps its bytes.
TEST(Tdump8Cells, Width14MasksTheCopyOnly) {
  Tdump8 grid;
  const std::vector<uint8_t> bytes{0xFF, 0xFF, 0xFF, 0xC0, 0x34, 0x12};
  MemoryImage image(bytes);
  grid.LoadImage(image, 14);
  EXPECT_EQ(grid.Cell(1, 0), "3FFF");
  EXPECT_EQ(grid.Cell(2, 0), "00FF");
  EXPECT_EQ(grid.Cell(3, 0), "1234");
  EXPECT_EQ(grid.Cell(9, 0), std::string("\xFF\x3F\xFF\x00\x34\x12", 6));
  EXPECT_EQ(grid.ImageCopy.Bytes(), (std::vector<uint8_t>{0xFF, 0x3F, 0xFF, 0x00, 0x34, 0x12}));
  EXPECT_EQ(image.Bytes(), bytes);
  EXPECT_EQ(image.Position(), bytes.size());
  EXPECT_EQ(grid.CellBytes(), 2);
  EXPECT_EQ(grid.WidthMask(), 0x3FFFu);
}

// The mask for 9 bits is 0x1FF, so the pair FF FF becomes FF 01. The third byte has no partner and
// is kept, and its cell shows 00FF without a zero being added to the copy.
TEST(Tdump8Cells, MaskingLeavesALoneLastByteAndNeverGrows) {
  Tdump8 grid;
  MemoryImage image(std::vector<uint8_t>{0xFF, 0xFF, 0xFF});
  grid.LoadImage(image, 9);
  EXPECT_EQ(grid.ImageCopy.Bytes(), (std::vector<uint8_t>{0xFF, 0x01, 0xFF}));
  EXPECT_EQ(grid.Cell(1, 0), "01FF");
  EXPECT_EQ(grid.Cell(2, 0), "00FF");
}

TEST(Tdump8Cells, Widths8And16LeaveTheBytes) {
  for (uint8_t width : {8, 16}) {
    Tdump8 grid;
    MemoryImage image(std::vector<uint8_t>{0xFF, 0xFF, 0xAB});
    grid.LoadImage(image, width);
    // The cast makes a failure print the width as a number; a uint8_t would be printed as a
    // character.
    EXPECT_EQ(grid.ImageCopy.Bytes(), image.Bytes()) << int(width);
  }
}

// The missing high byte appears as zero in the cell and as a fourth character in column 9, but the
// copy keeps its three bytes. The lone byte is visible here because the 16 rows leave room for it.
TEST(Tdump8Cells, OddLengthAtWordCellsTakesZeroHighByte) {
  Tdump8 grid;
  MemoryImage image(std::vector<uint8_t>{0x01, 0x02, 0x03});
  grid.LoadImage(image, 16);
  EXPECT_EQ(grid.Cell(1, 0), "0201");
  EXPECT_EQ(grid.Cell(2, 0), "0003");
  EXPECT_EQ(grid.Cell(3, 0), "");
  EXPECT_EQ(grid.Cell(9, 0), std::string("\x01\x02\x03\x00", 4));
  EXPECT_EQ(grid.ImageCopy.Size(), 3u);
}

TEST(Tdump8Cells, OddLoneByteBeyondTheComputedRowsIsNotShown) {
  // 257 bytes at word cells: 128 whole cells fill exactly 16 rows; the lone byte has no row.
  Tdump8 grid;
  // With the default limit of 256 the last byte would be cut off by the limit, and the test would
  // say nothing about the row count.
  grid.SetShowLimit(1000);
  MemoryImage image(std::vector<uint8_t>(257, 0x11));
  grid.LoadImage(image, 16);
  EXPECT_EQ(grid.RowCount(), 16);
  EXPECT_EQ(grid.Cell(8, 15), "1111");
  EXPECT_EQ(grid.Cell(1, 16), "");
}

// The load refills once and the two flag changes once each, which makes three. The bytes FF 3F
// read as 0x3FFF, so the decimal cell is 16383. Turning hex values back on leaves the addresses
// decimal, as the two flags are independent.
TEST(Tdump8Cells, DecimalAddressesAndValues) {
  Tdump8 grid;
  int refills = 0;
  grid.Refilled = [&] { ++refills; };
  MemoryImage image(std::vector<uint8_t>{0xFF, 0x3F, 0x00, 0x00, 0x0A, 0x00});
  grid.LoadImage(image, 16);
  ASSERT_EQ(refills, 1);
  grid.SetAddrHex(false);
  grid.SetDataHex(false);
  EXPECT_EQ(refills, 3);
  grid.SetAddrHex(false);
  grid.SetDataHex(false);
  EXPECT_EQ(refills, 3) << "an unchanged flag does not refill";
  EXPECT_EQ(grid.Cell(0, 0), "0");
  EXPECT_EQ(grid.Cell(0, 1), "8");
  EXPECT_EQ(grid.Cell(0, 15), "120");
  EXPECT_EQ(grid.Cell(1, 0), "16383");
  EXPECT_EQ(grid.Cell(2, 0), "0");
  EXPECT_EQ(grid.Cell(3, 0), "10");
  grid.SetDataHex(true);
  EXPECT_EQ(grid.Cell(1, 0), "3FFF");
  EXPECT_EQ(grid.Cell(0, 1), "8");
}

// 1000 bytes make 32 rows under the limit of 256 and 125 rows under 1000. A negative limit shows
// no data but keeps the 16 empty rows, as ClearImage does.
TEST(Tdump8Cells, ShowLimitTakesEffectAtTheNextLoadOrClear) {
  Tdump8 grid;
  MemoryImage image(Ramp(1000));
  grid.LoadImage(image, 8);
  ASSERT_EQ(grid.RowCount(), 32);
  grid.SetShowLimit(1000);
  EXPECT_EQ(grid.RowCount(), 32);
  grid.LoadImage(image, 8);
  EXPECT_EQ(grid.RowCount(), 125);
  grid.SetShowLimit(-5);
  grid.LoadImage(image, 8);
  EXPECT_EQ(grid.RowCount(), 16);
  EXPECT_EQ(grid.Cell(1, 0), "");
  grid.SetShowLimit(256);
  grid.ClearImage();
  EXPECT_EQ(grid.RowCount(), 16);
  EXPECT_EQ(grid.ImageCopy.Size(), 0u);
  EXPECT_EQ(grid.Cell(1, 0), "");
  EXPECT_EQ(grid.Cell(0, 15), "00000078");
}

TEST(Tdump8Cells, LoadReplacesTheCopyAndClearsTheSelection) {
  Tdump8 grid;
  MemoryImage first(Ramp(40));
  grid.LoadImage(first, 8);
  grid.AnchorCol = 3;
  grid.AnchorRow = 2;
  grid.EndCol = 5;
  grid.EndRow = 4;
  MemoryImage second(std::vector<uint8_t>{0x42});
  // The position is at the end of this one-byte image, yet the load must still take the byte at
  // offset 0.
  second.SetPosition(1);
  grid.LoadImage(second, 8);
  EXPECT_EQ(grid.ImageCopy.Bytes(), second.Bytes());
  EXPECT_EQ(grid.Cell(1, 0), "42");
  EXPECT_EQ(grid.Cell(2, 0), "");
  // Row 4 held byte 32 of the first image, so a leftover value would show up here.
  EXPECT_EQ(grid.Cell(1, 4), "");
  EXPECT_EQ(grid.AnchorCol + grid.AnchorRow + grid.EndCol + grid.EndRow, 0);
}

// ---------------------------------------------------------------- widths and their messages

const std::string kBad = Tdump8::kBadWidthText;
const std::string kLoad = Tdump8::kBadLoadWidthText;

// The mask is 0 for a width without a rule, and the cell size then falls back to one byte.
struct WidthCase {
  int width;
  std::vector<std::string> onLoad;  // messages of LoadImage (SetWidth, then one Refill)
  int cellBytes;
  uint32_t mask;
  bool covered;  // whether a later consultation is silent
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << "width " << c.width; }

class WidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WidthTest, MessagesAndRules) {
  const WidthCase& c = GetParam();
  Tdump8 grid;
  Recorder messages;
  messages.Attach(grid);
  MemoryImage image(Ramp(20));
  grid.LoadImage(image, static_cast<uint8_t>(c.width));
  EXPECT_EQ(messages.texts, c.onLoad);
  EXPECT_EQ(grid.BitWidth, c.width) << "the width is taken all the same";
  // Drops the messages of the load, so that what follows counts just those of CellBytes and
  // WidthMask. For a width without a rule they show one each, hence the two kBad expected below.
  messages.texts.clear();
  EXPECT_EQ(grid.CellBytes(), c.cellBytes);
  EXPECT_EQ(grid.WidthMask(), c.mask);
  const std::vector<std::string> later = c.covered ? std::vector<std::string>{}
                                                   : std::vector<std::string>{kBad, kBad};
  EXPECT_EQ(messages.texts, later);
}

// Two separate checks meet here. Widths 1 and 5 are refused by the load text yet have a mask, 0x1
// and 0x1F. Widths 20 and 31 pass that check but have no rule, so the refill shows kBad once.
// Widths 0, 33 and 255 fail both, with the load text first.
INSTANTIATE_TEST_SUITE_P(
    Widths, WidthTest,
    ::testing::Values(WidthCase{8, {}, 1, 0xFF, true}, WidthCase{14, {}, 2, 0x3FFF, true},
                      WidthCase{16, {}, 2, 0xFFFF, true}, WidthCase{32, {}, 4, 0xFFFFFFFF, true},
                      WidthCase{5, {kLoad}, 1, 0x1F, true}, WidthCase{1, {kLoad}, 1, 0x1, true},
                      WidthCase{20, {kBad}, 1, 0, false}, WidthCase{31, {kBad}, 1, 0, false},
                      WidthCase{0, {kLoad, kBad}, 1, 0, false},
                      WidthCase{33, {kLoad, kBad}, 1, 0, false},
                      WidthCase{255, {kLoad, kBad}, 1, 0, false}),
    [](const auto& p) { return "W" + std::to_string(p.param.width); });

// Width 24 has no rule either, and its mask of 0 must not blank the values: the two bytes appear
// unchanged in cells of their own.
TEST(Tdump8Cells, UncoveredWidthShowsBytesAsSingleCells) {
  Tdump8 grid;
  MemoryImage image(std::vector<uint8_t>{0xAB, 0xCD});
  grid.LoadImage(image, 24);
  EXPECT_EQ(grid.Cell(1, 0), "AB");
  EXPECT_EQ(grid.Cell(2, 0), "CD");
}

// The letter between the two Cyrillic parts is a Latin a, which looks the same on screen. Retyping
// the text with a Cyrillic letter changes its bytes and fails both checks, so the literal is split
// to keep that letter apart.
TEST(Tdump8Cells, BadLoadWidthTextHasALatinA) {
  const std::string text = Tdump8::kBadLoadWidthText;
  EXPECT_EQ(text,
            "Недопустим"
            "a"
            "я разрядность данных!");
  EXPECT_NE(text.find("м"
                      "a"
                      "я"),
            std::string::npos);
}

}  // namespace
