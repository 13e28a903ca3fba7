// The EEPROM grid after a failed verify of WRITE DEVICE: the view shows the device's bytes the
// core keeps, marks the cells the core marked and gives each the image's byte as its tip; the
// next read shows the image again without marks. The report itself, the counts and the
// conversation are tested against the core in tests/app/device_verify_test.cpp.
#include <QToolButton>
#include <cstdio>

#include "UDump8/qt/tdump8_view.h"
#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

class VerifyGridTest : public DeviceFixture {};

TEST_F(VerifyGridTest, GridRendersTheCoresReadBackAndMarks) {
  // Cells holding F0 that a write can only clear: F0 AND 0x = 00 everywhere; byte 0 agrees.
  TForm1& w = Start("eeprom=24C02,fill=F0,clearonly=yes");
  ChooseDevices(kNoProcessor, k24C02);
  const std::vector<uint8_t> image = Pattern(16, 0);
  const std::vector<uint8_t> device(16, 0x00);
  w.Core().FlashImage().Assign(image);
  Reset();

  w.TbPan->click();

  ASSERT_EQ(Dialogs().Messages().size(), 1u);
  ASSERT_EQ(Dialogs().Messages()[0].rfind("Verify Error. Stop All Operation!\n", 0), 0u);
  const GridState& state = w.Core().Grid(kFlashPage);
  ASSERT_TRUE(state.readBack);
  ASSERT_EQ(state.markOffsets.size(), 15u);
  Tdump8View& grid = *w.dump83;
  EXPECT_EQ(grid.Logic().ImageCopy, w.Core().GridImage(kFlashPage));
  EXPECT_EQ(grid.Logic().ImageCopy.Bytes(), device);
  EXPECT_EQ(grid.Logic().MarkCount(), state.markOffsets.size());
  for (size_t i = 0; i < 16; ++i) {
    const int row = static_cast<int>(i / 8);
    const int col = static_cast<int>(i % 8) + 1;
    const bool differs = device[i] != image[i];
    EXPECT_EQ(grid.Logic().IsMarked(col, row), differs) << i;
    const QString tip = grid.Model().data(grid.Model().index(row, col), Qt::ToolTipRole).toString();
    char expected[16];
    std::snprintf(expected, sizeof expected, "Image: %02X", image[i]);
    EXPECT_EQ(tip.toStdString(), differs ? std::string(expected) : std::string()) << i;
  }

  // The next read shows what was read, without marks.
  Reset();
  w.Tload->click();
  EXPECT_EQ(Status(), "Loading EEPROM: OK");
  EXPECT_EQ(grid.Logic().MarkCount(), 0u);
  EXPECT_EQ(grid.Logic().ImageCopy, w.Core().FlashImage());
  const QString tip = grid.Model().data(grid.Model().index(0, 2), Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
}

}  // namespace
