// Files opened by a drop or the command line, the watch over loaded files that another program
// changes on disk (offer, reload, reload at once), the remembered devices and window place, and
// the file dialogs' titles and filters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/device_bench.h"

using namespace veldrix;

namespace {

// Four bytes 01 02 03 04 at address 0.
constexpr const char* kSmallHex = ":0400000001020304F2\r\n:00000001FF\r\n";

// Adds to DeviceFixture what these tests share: a core with both devices chosen, a file rewrite
// that surely moves the time of change, and the two looks a change needs before it is offered.
class WorkbenchFiles : public DeviceFixture {
 protected:
  // Call this first in a test, since the other helpers work on the core that Start makes. The
  // defaults give the program, data and EEPROM pages a device each; pass items::kNoProcessor or
  // items::kNoFlash to leave one out.
  AppCore& Open(int proc = items::kPic84, int flash = items::k24C02) {
    AppCore& core = Start("universal");
    ChooseDevices(proc, flash);
    return core;
  }
  // Another program rewrites the file: new bytes, and a time of change that differs for sure.
  void ChangeOnDisk(const std::string& name, const std::string& bytes) {
    // The file must exist already, or last_write_time throws. The old time is read before the
    // write, which would replace it.
    const auto before = std::filesystem::last_write_time(PathOf(name));
    WriteFile(name, bytes);
    // Set after the write, which stamps the file itself. Two quick writes can get the same time on
    // a coarse file system clock, and two seconds on from the old time rules that out.
    std::filesystem::last_write_time(PathOf(name), before + std::chrono::seconds(2));
  }
  // Two looks in a row, as the window's timer makes them.
  void LookTwice() {
    // A change is offered at the second look, not the first, so a single look here would leave
    // ChangedPages empty.
    Click([this] { Core().CheckChangedFiles(); });
    Click([this] { Core().CheckChangedFiles(); });
  }
};

// The files take the pages in the order program, data, EEPROM, from the given page on and round
// again, and the page they started from is the one shown at the end. All cases run on one core.
TEST_F(WorkbenchFiles, EachFileGoesToItsPageInTurnFromTheOneGiven) {
  AppCore& core = Open();
  WriteFile("prog.hex", kSmallHex);
  WriteFile("data.bin", std::string(64, '\x21'));
  WriteFile("chip.bin", std::string(256, '\x42'));
  struct Case {
    const char* what;
    int page;  // -1: the page shown
    std::vector<std::string> names;
    // Decides where the files start only when page is -1; otherwise the given page wins, as in the
    // drop on the data tab, which begins on the program page and ends on the data page.
    int shownBefore;
    std::vector<std::vector<uint8_t>> images;  // program, data, EEPROM afterwards
    int shownAfter;
  };
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> prog = {1, 2, 3, 4};
  // The full data memory of the chosen processor: 6 address bits make 64 bytes. The EEPROM's 8
  // address bits make the 256 below.
  const std::vector<uint8_t> data(64, 0x21);
  const std::vector<uint8_t> chip(256, 0x42);
  // In the last case chip.bin takes the EEPROM page, the last one, so prog.hex goes round to the
  // program page and the data page stays empty.
  const Case cases[] = {
      {"three files from the program page",
       kProgramPage,
       {PathOf("prog.hex"), PathOf("data.bin"), PathOf("chip.bin")},
       kProgramPage,
       {prog, data, chip},
       kProgramPage},
      {"one file into the page shown",
       -1,
       {PathOf("chip.bin")},
       kFlashPage,
       {none, none, chip},
       kFlashPage},
      {"a drop on the data tab",
       kDataPage,
       {PathOf("data.bin")},
       kProgramPage,
       {none, data, none},
       kDataPage},
      {"past the last page the first comes again",
       kFlashPage,
       {PathOf("chip.bin"), PathOf("prog.hex")},
       kDataPage,
       {prog, none, chip},
       kFlashPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Choosing the devices again empties the images. Without it the second case, which expects no
    // program and no data, would find the bytes of the first.
    SelectProcessor(items::kPic84);
    SelectFlash(items::k24C02);
    core.ShowPage(c.shownBefore);
    Click([&] { core.OpenFiles(c.page, c.names); });
    EXPECT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(core.ProgramImage().Bytes(), c.images[0]);
    EXPECT_EQ(core.DataImage().Bytes(), c.images[1]);
    EXPECT_EQ(core.FlashImage().Bytes(), c.images[2]);
    EXPECT_EQ(core.ActivePage(), c.shownAfter);
    // As Load Files leaves them: the name, the flag, the grid and the recent list.
    if (!c.images[2].empty()) {
      EXPECT_EQ(core.FileSources().FlashFile, PathOf("chip.bin"));
      EXPECT_TRUE(core.FileSources().FlashLoaded);
      EXPECT_TRUE(core.Grid(kFlashPage).loaded);
      // The first argument picks the recent list, 2 for EEPROM files and 3 for combined ones as in
      // the next test; the second is the place in that list.
      EXPECT_EQ(core.RecentFile(2, 0), PathOf("chip.bin"));
    }
  }
}

// A round trip: both images are exported to one file, emptied, and filled again by opening that
// file on the program page.
TEST_F(WorkbenchFiles, ACombinedFileOnTheProgramPageIsImportedElsewhereItIsAFile) {
  AppCore& core = Open(items::kPic84, items::kNoFlash);
  // 10 address bits make 1024 words of two bytes, so 2048 bytes fill the program memory. The word
  // 0x1111 fits in 14 bits, so no bit of it is lost to the word size.
  core.ProgramImage().Assign(std::vector<uint8_t>(2048, 0x11));
  core.DataImage().Assign(std::vector<uint8_t>(64, 0x5A));
  // Assign fills the images without a file load, so the loaded flags are set by hand before the
  // export.
  core.FileSources().ProgramLoaded = core.FileSources().DataLoaded = true;
  // The answer is queued before the click, because the click itself opens the dialog that takes
  // it.
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("MPLAB2");
  ASSERT_TRUE(FileExists("job.hex"));

  // Empties the images, so the bytes found below can only have come from the file.
  SelectProcessor(items::kPic84);
  Click([&] { core.OpenFiles(kProgramPage, {PathOf("job.hex")}); });
  EXPECT_TRUE(Dialogs().Errors().empty());
  // A plain load on the program page would leave the data image empty; these bytes show that the
  // file was imported as a combined one.
  EXPECT_EQ(core.DataImage().Bytes(), std::vector<uint8_t>(64, 0x5A));
  EXPECT_EQ(core.FileSources().DataFile, PathOf("job.hex"));
  EXPECT_EQ(core.FileSources().CombinedFile, PathOf("job.hex"));
  EXPECT_EQ(core.RecentFile(3, 0), PathOf("job.hex"));
  EXPECT_EQ(core.ProgramImage().ByteAt(0), 0x11);
}

TEST_F(WorkbenchFiles, AFileWithoutItsDeviceOrUnreadableChangesNothing) {
  AppCore& core = Open(items::kNoProcessor, items::k24C02);
  WriteFile("prog.hex", kSmallHex);
  Click([&] { core.OpenFiles(kProgramPage, {PathOf("prog.hex")}); });
  EXPECT_TRUE(core.ProgramImage().Bytes().empty());
  // A page without a device is reported on the status line, with the full path and the page's
  // name.
  EXPECT_EQ(core.Status(1), PathOf("prog.hex") +
                                " was not loaded: choose the device of the Programm Memory page "
                                "first");
  WriteFile("chip.bin", std::string(256, '\x42'));
  Click([&] { core.OpenFiles(kFlashPage, {PathOf("chip.bin")}); });
  // Opened on a page that already holds chip.bin, so that a failed read which cleared the image or
  // changed the file name would show below.
  Click([&] { core.OpenFiles(kFlashPage, {PathOf("missing.bin")}); });
  // One error after three opens: the page without a device raised no dialog, and neither did the
  // good file.
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find("missing.bin"), std::string::npos);
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(256, 0x42));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("chip.bin"));
}

TEST_F(WorkbenchFiles, AChangeOnDiskIsOfferedOnceSettledAndTheOfferReloads) {
  AppCore& core = Open();
  WriteFile("chip.bin", std::string(256, '\x42'));
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  // A file unchanged since its load must raise no offer, however often it is looked at.
  LookTwice();
  EXPECT_TRUE(core.ChangedPages().empty());
  EXPECT_EQ(core.ReloadOffer(), "");

  // Shorter than the 256 bytes loaded, so the reload must take over the file's new length as well
  // as its bytes.
  ChangeOnDisk("chip.bin", std::string(200, '\x43'));
  Click([&] { core.CheckChangedFiles(); });
  EXPECT_TRUE(core.ChangedPages().empty()) << "a change seen once may still be written";
  Click([&] { core.CheckChangedFiles(); });
  EXPECT_EQ(core.ChangedPages(), std::vector<int>{kFlashPage});
  EXPECT_EQ(core.ReloadOffer(), "Changed on disk: chip.bin. Click here or press F5 to reload");
  // Nothing is reloaded without the user: the image is as it was.
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(256, 0x42));
  // Further looks neither drop an offer that is still open nor list its page twice.
  LookTwice();
  EXPECT_EQ(core.ChangedPages(), std::vector<int>{kFlashPage});

  Click([&] { core.ReloadChangedFiles(); });
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(200, 0x43));
  EXPECT_TRUE(core.ChangedPages().empty());
  EXPECT_EQ(core.ReloadOffer(), "");
  // The reloaded file is now the known state, so the same change is not offered again.
  LookTwice();
  EXPECT_TRUE(core.ChangedPages().empty());
}

// With the option on, a changed file is reloaded without a click if its image still holds what was
// loaded. An edited image keeps its edits and its file is offered instead.
TEST_F(WorkbenchFiles, ReloadAtOnceOnlyForAnUneditedImage) {
  AppCore& core = Open();
  Click([&] { core.SetReloadChanged(true); });
  EXPECT_NE(ReadFile("initip.INI").find("ReloadChanged=1"), std::string::npos);
  WriteFile("chip.bin", std::string(256, '\x42'));
  WriteFile("data.bin", std::string(64, '\x21'));
  // Starting from the data page, data.bin goes there and chip.bin to the next page, the EEPROM's.
  Click([&] { core.OpenFiles(kDataPage, {PathOf("data.bin"), PathOf("chip.bin")}); });

  // The data image is edited; the EEPROM image is not.
  core.DataImage().Assign(std::vector<uint8_t>(64, 0x77));
  // Both files change before the looks, so both settle at the same one and each page must be
  // decided by itself.
  ChangeOnDisk("chip.bin", std::string(256, '\x44'));
  ChangeOnDisk("data.bin", std::string(64, '\x22'));
  LookTwice();
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(256, 0x44));
  EXPECT_EQ(core.Status(1), "Changed on disk and reloaded: chip.bin");
  EXPECT_EQ(core.DataImage().Bytes(), std::vector<uint8_t>(64, 0x77)) << "edits are never lost";
  EXPECT_EQ(core.ChangedPages(), std::vector<int>{kDataPage});
  EXPECT_EQ(core.ReloadOffer(), "Changed on disk: data.bin. Click here or press F5 to reload");
}

TEST_F(WorkbenchFiles, OwnSavesAndVanishedFilesAreNoChange) {
  AppCore& core = Open();
  WriteFile("chip.bin", std::string(256, '\x42'));
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  // The image now differs from the file, so the save really changes the bytes on disk and the
  // watch has something to ignore.
  core.FlashImage().Assign(std::vector<uint8_t>(256, 0x01));
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH4");  // Save Files as... over the same file
  LookTwice();
  EXPECT_TRUE(core.ChangedPages().empty());
  std::filesystem::remove(PathOf("chip.bin"));
  // A missing file is no change: there is nothing to reload, and the image stays as it is.
  LookTwice();
  EXPECT_TRUE(core.ChangedPages().empty());
  // The rebuild writes it again: now it is a change.
  WriteFile("chip.bin", std::string(10, '\x09'));
  // A file that comes back needs the same two looks as one that was rewritten.
  LookTwice();
  EXPECT_EQ(core.ChangedPages(), std::vector<int>{kFlashPage});
}

TEST_F(WorkbenchFiles, DevicesAndWindowPlaceAreRememberedInTheSettings) {
  AppCore& core = Open(items::kPic84, items::k24C02);
  Click([&] { core.RememberChosenDevices(); });
  const std::string ini = ReadFile("initip.INI");
  // The settings keep the item's text, not its index. Matching up to the line end keeps a longer
  // name with the same beginning from passing.
  EXPECT_NE(ini.find("Processor=PIC16F(C)84\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("EEPROM=24C02\r\n"), std::string::npos) << ini;
  // Both choices are cleared first, so the devices found below must come from the settings.
  SelectProcessor(items::kNoProcessor);
  SelectFlash(items::kNoFlash);
  Click([&] { core.ChooseRememberedDevices(); });
  EXPECT_EQ(core.ProcessorIndex(), items::kPic84);
  EXPECT_EQ(core.EepromIndex(), items::k24C02);

  // Before a place has been remembered the answer is an empty optional, not a rectangle of zeros.
  EXPECT_FALSE(core.RememberedWindowPlace().has_value());
  Click([&] { core.RememberWindowPlace({10, 20, 800, 600}); });
  const auto place = core.RememberedWindowPlace();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->left, 10);
  EXPECT_EQ(place->top, 20);
  EXPECT_EQ(place->width, 800);
  EXPECT_EQ(place->height, 600);
}

TEST_F(WorkbenchFiles, AnItemThisProgramDoesNotListIsLeftAlone) {
  CoreOptions options;
  // Each entry is judged by itself: the unknown processor leaves the list at its first item, while
  // the EEPROM on the next line is still chosen.
  options.files["initip.INI"] = "[init]\r\nProcessor=PIC99\r\nEEPROM=24C02\r\n";
  AppCore& core = CreateCore(options);
  Click([&] { core.ChooseRememberedDevices(); });
  EXPECT_EQ(core.ProcessorIndex(), 0);
  EXPECT_EQ(core.EepromIndex(), items::k24C02);
}

TEST_F(WorkbenchFiles, DialogsSayWhatTheyLoadOrSaveAndOfferTheFilters) {
  AppCore& core = Open();
  const std::string images = "HEX files|*.hex;*.HEX;*.Hex|Binary files|*.bin;*.BIN|All files|*";
  struct Case {
    const char* item;
    // A reference, because the click sets the title and filter; a copy made here would keep the
    // values from before it.
    FileDialogState& dialog;
    std::string title;
    std::string filter;
  };
  const Case cases[] = {
      {"DataMemory3", core.OpenDialog1(), "Load Data Memory", images},
      {"FLASH4", core.SaveDialog1(), "Save " + core.Caption("TabSheet3") + " as", images},
      {"MPLAB1", core.OpenDialog2(), "Import an MPLAB file", "PRG|*.prg"},
  };
  core.FlashImage().Assign(std::vector<uint8_t>(4, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Cancelling means nothing is loaded or saved, while the dialog keeps its title and filter for
    // the checks.
    Dialogs().QueueFileCancel();
    ClickItem(c.item);
    EXPECT_EQ(c.dialog.title, c.title);
    EXPECT_EQ(c.dialog.filter, c.filter);
  }
  // The file's kind stays the name's: a HEX file chosen under "Binary files" is read as HEX.
  WriteFile("p.hex", kSmallHex);
  Dialogs().QueueFile(PathOf("p.hex"));
  ClickItem("ProgrammMemory3");
  // Taken as binary, the image would begin with 0x3A, the colon of the first HEX record, instead
  // of 1.
  EXPECT_EQ(core.ProgramImage().Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
