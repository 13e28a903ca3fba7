// Bytes of the shown image changed in place (an edit or an undo): the grid's copy takes them and
// its cells match a grid loaded anew with the same bytes, whatever the range and the size.
#include <gtest/gtest.h>

#include <vector>

#include "UDump8/tdump8.h"

using namespace veldrix;

namespace {

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 3);
  return v;
}

void ExpectSameCells(const Tdump8& grid, const Tdump8& fresh) {
  ASSERT_EQ(grid.RowCount(), fresh.RowCount());
  for (int32_t r = 0; r < fresh.RowCount(); ++r) {
    for (int32_t c = 0; c < Tdump8::kColCount; ++c) {
      ASSERT_EQ(grid.Cell(c, r), fresh.Cell(c, r)) << "col " << c << " row " << r;
    }
  }
}

struct UpdateCase {
  const char* name;
  uint8_t width;
  size_t size;
  size_t from, to;         // the range reported changed
  size_t newSize;          // the image's size afterwards
  std::vector<size_t> at;  // offsets whose bytes change
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class Tdump8Update : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(Tdump8Update, CellsMatchAFreshLoad) {
  const UpdateCase& c = GetParam();
  MemoryImage image(Ramp(c.size));
  Tdump8 grid;
  grid.SetShowLimit(4096);
  grid.LoadImage(image, c.width);
  std::vector<uint8_t> bytes = image.Bytes();
  bytes.resize(c.newSize, 0xFF);
  for (size_t at : c.at) bytes[at] = static_cast<uint8_t>(~bytes[at]);
  image.Assign(bytes);
  const bool refilled = grid.UpdateBytes(image, c.from, c.to);
  EXPECT_EQ(refilled, c.newSize != c.size);
  EXPECT_EQ(grid.ImageCopy.Bytes(), bytes);
  Tdump8 fresh;
  fresh.SetShowLimit(4096);
  fresh.LoadImage(image, c.width);
  ExpectSameCells(grid, fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Tdump8Update,
    ::testing::Values(UpdateCase{"OneByte", 8, 256, 17, 18, 256, {17}},
                      UpdateCase{"AcrossRows", 8, 256, 6, 40, 256, {6, 23, 39}},
                      UpdateCase{"WordCell", 16, 512, 2, 4, 512, {3}},
                      UpdateCase{
                          "ToTheEndMarker", 8, 256, 250, static_cast<size_t>(-1), 256, {255}},
                      UpdateCase{"Grown", 8, 100, 100, 300, 300, {299}},
                      UpdateCase{"Shrunk", 16, 512, 0, static_cast<size_t>(-1), 64, {1}}),
    [](const ::testing::TestParamInfo<UpdateCase>& param) { return param.param.name; });

}  // namespace
