// What the grid shows is what a save writes, or it says so: after a failed verify the grid shows
// the device's read-back, File > Show read-back switches between it and the image, the status
// bar names the read-back while it is shown, and Save read-back as... keeps what the chip holds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/device_bench.h"
#include "app/script_runner.h"

using namespace veldrix;

namespace {

constexpr const char* kReadBackShown = "Showing the device's read-back (not the image)";

class ReadBack : public DeviceFixture {
 protected:
  // A 24C02 whose cells keep what they hold (write-protected), held is in them; WRITE DEVICE of
  // image then fails its verify.
  AppCore& FailedVerify(const std::vector<uint8_t>& held, const std::vector<uint8_t>& image) {
    AppCore& core = Start("eeprom=24C02,wp=yes");
    Unit().SetMemory(1, held);
    ChooseFlash(items::k24C02);
    WriteFile("chip.bin", std::string(image.begin(), image.end()));
    Dialogs().QueueFile(PathOf("chip.bin"));
    ClickItem("FLASH3");
    ::Click(core, Command::WriteDevice);
    return core;
  }
};

TEST_F(ReadBack, SwitchBetweenReadBackAndImageWithTheirMarksAndStatus) {
  std::vector<uint8_t> held = Pattern(256, 0x10);
  const std::vector<uint8_t> image = Pattern(256, 0x10);
  held[0x20] = 0x00;
  held[0x81] = 0xA5;
  AppCore& core = FailedVerify(held, image);
  const std::vector<size_t> differing = {0x20, 0x81};

  struct Step {
    const char* what;
    bool readBack;
    std::vector<uint8_t> shown;
    std::vector<uint8_t> markBytes;  // the other side's bytes at the marks
    std::string status0;
  };
  const Step steps[] = {
      {"after the verify", true, held, {image[0x20], image[0x81]}, kReadBackShown},
      {"the image", false, image, {0x00, 0xA5}, PathOf("chip.bin")},
      {"the read-back again", true, held, {image[0x20], image[0x81]}, kReadBackShown},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const GridState& grid = core.Grid(kFlashPage);
    EXPECT_EQ(grid.readBack, s.readBack);
    EXPECT_EQ(core.GridImage(kFlashPage).Bytes(), s.shown);
    EXPECT_EQ(grid.markOffsets, differing);
    EXPECT_EQ(grid.markBytes, s.markBytes);
    EXPECT_FALSE(grid.markFromFile);
    EXPECT_EQ(grid.markFromDevice, !s.readBack);
    EXPECT_EQ(core.Status(0), s.status0);
    EXPECT_TRUE(core.MenuItem("ShowReadBack1").Usable());
    EXPECT_TRUE(core.MenuItem("SaveReadBack1").Usable());
    EXPECT_EQ(core.FlashImage().Bytes(), image) << "the image keeps what a save writes";
    ClickItem("ShowReadBack1");
  }
}

TEST_F(ReadBack, SavedReadBackHoldsWhatTheChipHolds) {
  std::vector<uint8_t> held(256);
  for (size_t i = 0; i < held.size(); ++i) held[i] = static_cast<uint8_t>(i * 13 + 7);
  AppCore& core = FailedVerify(held, Pattern(256));
  ClickItem("ShowReadBack1");  // the image is shown: the save takes the read-back all the same
  const std::vector<std::string> recentBefore(core.RecentFiles().begin(), core.RecentFiles().end());

  Dialogs().QueueFile(PathOf("chip-now.bin"));
  ClickItem("SaveReadBack1");

  const std::vector<uint8_t> chip = Unit().MemoryBytes(1, 0, 256);
  EXPECT_EQ(chip, held);
  EXPECT_EQ(ReadFile("chip-now.bin"), std::string(chip.begin(), chip.end()));
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("chip.bin")) << "the image keeps its file";
  EXPECT_EQ(std::vector<std::string>(core.RecentFiles().begin(), core.RecentFiles().end()),
            recentBefore);
  const std::vector<uint8_t> image = Pattern(256);
  EXPECT_EQ(ReadFile("chip.bin"), std::string(image.begin(), image.end()));
}

TEST_F(ReadBack, ItemsWaitForAReadBackOfThePageShownAndALoadEndsIt) {
  AppCore& core = FailedVerify(std::vector<uint8_t>(256, 0x00), Pattern(256, 1));
  ASSERT_TRUE(core.HasReadBack(kFlashPage));
  // The read-back of all 0x00 has its own hint.
  ASSERT_FALSE(Dialogs().Messages().empty());
  EXPECT_NE(Dialogs().Messages().back().find(
                "Hint: every byte read 0x00: write-protected or a data line held low"),
            std::string::npos);
  // Another page has none: the items are held back and say why, and the core refuses.
  ChooseProcessor(items::kPic84);
  Click([&] { core.ShowPage(kProgramPage); });
  for (const char* item : {"ShowReadBack1", "SaveReadBack1"}) {
    EXPECT_TRUE(core.MenuItem(item).visible) << item;
    EXPECT_FALSE(core.MenuItem(item).enabled) << item;
    EXPECT_EQ(core.WhyUnavailable(item),
              "no verify of the page shown has left a read-back of the device")
        << item;
  }
  EXPECT_FALSE(core.ShowGridSource(kProgramPage, true));
  EXPECT_FALSE(core.Grid(kProgramPage).readBack);
  // A new image of the EEPROM page ends its read-back.
  Click([&] { core.ShowPage(kFlashPage); });
  EXPECT_TRUE(core.MenuItem("ShowReadBack1").enabled);
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  EXPECT_FALSE(core.HasReadBack(kFlashPage));
  EXPECT_FALSE(core.MenuItem("ShowReadBack1").enabled);
  EXPECT_EQ(core.Status(0), PathOf("chip.bin"));
}

TEST_F(ReadBack, AnyPageTakesAReadBackInItsOwnCells) {
  // The read-back of a program verify: shown in the program grid's 14-bit words, switched and
  // saved like the EEPROM's.
  AppCore& core = Start();
  ChooseProcessor(items::kPic84);
  const std::vector<uint8_t> image = WordPattern(8);
  WriteFile("prog.bin", std::string(image.begin(), image.end()));
  Dialogs().QueueFile(PathOf("prog.bin"));
  ClickItem("ProgrammMemory3");
  std::vector<uint8_t> device = image;
  device[4] = 0x00;
  const ImageDiff diff = DiffBytes(device, image, device.size());
  Click([&] { core.ShowReadBack(kProgramPage, MemoryImage(device), diff); });

  EXPECT_TRUE(core.Grid(kProgramPage).readBack);
  EXPECT_EQ(core.Grid(kProgramPage).width, 14);
  EXPECT_EQ(core.GridImage(kProgramPage).Bytes(), device);
  EXPECT_EQ(core.Status(0), kReadBackShown);
  EXPECT_FALSE(core.HasReadBack(kDataPage));
  Dialogs().QueueFile(PathOf("prog-now.bin"));
  ClickItem("SaveReadBack1");
  EXPECT_EQ(ReadFile("prog-now.bin"), std::string(device.begin(), device.end()));
  ClickItem("ShowReadBack1");
  EXPECT_EQ(core.GridImage(kProgramPage).Bytes(), image);
  EXPECT_EQ(core.Status(0), PathOf("prog.bin"));
}

TEST_F(ReadBack, ScriptSwitchesAndSavesTheReadBack) {
  AppCore& core = Start("eeprom=24C02,wp=yes");
  (void)core;
  WriteFile("img.bin", std::string(16, '\x5A'));
  int status = 0;
  const std::string out = RunScriptOn(Port(),
                                      "flash 24C02\n"
                                      "show read-back\n",
                                      &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("script: line 2: Files \u2192 Show read-back is not available now: no verify "
                     "of the page shown has left a read-back of the device"),
            std::string::npos)
      << out;

  // The lines after the failed verify run with --keep-going.
  AppEnv env;
  env.port = &Port();
  env.workDir = WorkDir();
  std::ostringstream lines;
  status = RunScriptMode(
      "flash 24C02\nload-flash img.bin\nwrite-device\nshow image\nshow read-back\n"
      "save-read-back-as chip.bin\n",
      env, lines, true);
  const std::string saved = lines.str();
  EXPECT_EQ(status, 3) << saved;
  EXPECT_NE(saved.find("file: " + PathOf("chip.bin")), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Showing the device"), std::string::npos) << saved;
  const std::vector<uint8_t> chip = Unit().MemoryBytes(1, 0, 16);
  EXPECT_EQ(ReadFile("chip.bin"), std::string(chip.begin(), chip.end()));
  EXPECT_EQ(chip, std::vector<uint8_t>(16, 0xFF));
}

}  // namespace
