// State lives once: what a grid shows, what a save writes and what WRITE DEVICE sends come from
// the core's images, and where a grid shows something else (the device's bytes after a failed
// verify) the core says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/device_bench.h"

using namespace veldrix;

namespace {

class CoreState : public DeviceFixture {};

TEST_F(CoreState, FailedVerifyShowsTheReadBackWhileSavesAndWritesKeepTheImage) {
  AppCore& core = Start("eeprom=24C02,stuck=10:00");
  ChooseFlash(items::k24C02);
  const std::vector<uint8_t> image = Pattern(256, 0x40);
  WriteFile("chip.bin", std::string(image.begin(), image.end()));
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  ASSERT_FALSE(core.Grid(kFlashPage).readBack);

  ::Click(core, Command::WriteDevice);

  const GridState& grid = core.Grid(kFlashPage);
  EXPECT_TRUE(grid.readBack);
  EXPECT_FALSE(grid.markFromFile);
  EXPECT_EQ(grid.markOffsets, std::vector<size_t>{0x10});
  EXPECT_EQ(grid.markBytes, std::vector<uint8_t>{image[0x10]});
  EXPECT_EQ(core.GridImage(kFlashPage).ByteAt(0x10), 0x00);
  EXPECT_EQ(core.FlashImage().ByteAt(0x10), image[0x10]);
  // A save writes the image, not what the grid shows.
  Dialogs().QueueFile(PathOf("saved.bin"));
  ClickItem("FLASH4");
  EXPECT_EQ(ReadFile("saved.bin"), std::string(image.begin(), image.end()));
  // The next load shows the image again.
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  EXPECT_FALSE(core.Grid(kFlashPage).readBack);
  EXPECT_TRUE(core.Grid(kFlashPage).markOffsets.empty());
  EXPECT_EQ(&core.GridImage(kFlashPage), &core.FlashImage());
}

TEST_F(CoreState, LoadWhoseRecentListCannotBeWrittenStillShowsTheImageItLoaded) {
  AppCore& core = Start();
  ChooseFlash(items::k24C02);
  WriteFile("initip.INI", "[rlfiles]\r\n");
  ASSERT_EQ(chmod(PathOf("initip.INI").c_str(), 0444), 0);
  WriteFile("chip.bin", std::string(256, '\x5A'));
  View().events.clear();
  Dialogs().QueueFile(PathOf("chip.bin"));

  ClickItem("FLASH3");

  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(256, 0x5A));
  const auto& events = View().events;
  EXPECT_NE(std::find(events.begin(), events.end(), "grid 2: load"), events.end());
  EXPECT_TRUE(core.Grid(kFlashPage).loaded);
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("chip.bin"));
}

}  // namespace
