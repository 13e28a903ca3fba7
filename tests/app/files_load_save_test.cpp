// The File menu on the core: loading, saving, "Save Files as...", "All Files" and the rules by
// which the menu shows and enables its entries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "images/intel_hex.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84 = 2;   // processor item "PIC16F(C)84": 1024 words, 64 data bytes
constexpr int kPic16F84A = 3;  // "PIC16F84A"
constexpr int kAt90S8515 = 8;  // "AT90S8515": 4096 words
constexpr int k24C02 = 3;      // EEPROM item "24C02": 256 bytes
constexpr int k24C256 = 10;    // "24C256": 32768 bytes

std::string Fixture(const std::string& name) {
  return std::string(VELDRIX_FIXTURES) + "/files/" + name;
}

// Binary mode keeps CR LF as it is, which the comparisons of HEX files depend on. A file that
// cannot be opened gives an empty string, just like an empty file.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFixture(const std::string& name) { return ReadWhole(Fixture(name)); }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Bytes (i * 7 + 3) & 0xFF: a pattern in which no two neighbouring 16-byte records are alike.
std::string Pattern(size_t n) {
  // 7 is odd, so the values repeat only after 256 bytes, and a block that is shifted or cut shows
  // up. Byte 16, for example, is 16 * 7 + 3 = 115, hex 73.
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return out;
}

// Every file of the directory with its contents.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Comparing two of these maps finds changed contents as well as added and removed files, a
  // leftover temporary included. Subfolders are not descended into.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = ReadWhole(entry.path().string());
  }
  return files;
}

// Tests start from Open(), which drops what was logged while the core was created, so that their
// checks of the dialogs see only their own commands.
class CoreFilesTest : public CoreFixture {
 protected:
  AppCore& Open() {
    AppCore& core = CreateCore();
    Dialogs().ClearLog();
    return core;
  }
};

// One text under three names: only the name decides how it is read, and the extension counts in
// capitals too. A name without an extension is read as raw bytes.
TEST_F(CoreFilesTest, ProgramFileIsReadAsHexOrRawByItsName) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  const std::string text = ReadFixture("prog.HEX");
  std::vector<uint8_t> hexBytes;
  for (int b = 0x10; b < 0x24; ++b) hexBytes.push_back(static_cast<uint8_t>(b));
  struct Row {
    std::string name;
    std::vector<uint8_t> expected;
  };
  const Row rows[] = {{"prog.HEX", hexBytes}, {"prog.bin", Bytes(text)}, {"prog", Bytes(text)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(row.name, text);
    // Start from another page, otherwise the check of the active page below would hold without the
    // load switching to it.
    core.ShowPage(kFlashPage);
    Dialogs().QueueFile(PathOf(row.name));
    ClickItem("ProgrammMemory3");
    EXPECT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(core.ProgramImage().Bytes(), row.expected);
    EXPECT_EQ(core.FileSources().ProgramFile, PathOf(row.name));
    EXPECT_TRUE(core.FileSources().ProgramLoaded);
    // The recent list is one array with a section for each image: program entries start at index
    // 0, data entries at 8 and EEPROM entries at 16.
    EXPECT_EQ(core.RecentFiles()[0], PathOf(row.name));
    EXPECT_EQ(core.ActivePage(), kProgramPage);
    EXPECT_EQ(core.Status(0), PathOf(row.name));
    // The grid shows the image, at width 14 for a PIC.
    EXPECT_TRUE(core.Grid(kProgramPage).loaded);
    EXPECT_EQ(core.Grid(kProgramPage).width, 14);
    EXPECT_EQ(core.GridImage(kProgramPage).Bytes(), row.expected);
  }
}

// The same file is loaded for a PIC and for another processor. Only the PIC takes the words at
// 0x4000 into its configuration image; the program image keeps them in both cases.
TEST_F(CoreFilesTest, PicProgramFileCarriesTheConfigurationWordsAtX4000) {
  // ID words 3F81..3F84, three erased words and the configuration word 3FF5 at 0x4000.
  const std::vector<uint8_t> fileConfig = {0x81, 0x3F, 0x82, 0x3F, 0x83, 0x3F, 0x84, 0x3F,
                                           0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xF5, 0x3F};
  const std::vector<uint8_t> erasedConfig = {0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F,
                                             0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F};
  struct Row {
    int processor;
    std::vector<uint8_t> config;
    uint16_t word;
    std::string label;
    int width;
  };
  const Row rows[] = {
      {kPic16F84A, fileConfig, 0x3FF5, "Config word:3FF5", 14},
      // Not a PIC: the words stay in the program image only.
      {kAt90S8515, erasedConfig, 0x3FFF, "Config word:", 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.processor);
    // The first row creates the core and the second goes on with it, so the second row also shows
    // that no configuration words of the PIC are left over.
    AppCore& core = HasCore() ? Core() : Open();
    SelectProcessor(row.processor);
    Dialogs().QueueFile(Fixture("pic_config.hex"));
    ClickItem("ProgrammMemory3");
    EXPECT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(core.ConfigImage().Bytes(), row.config);
    EXPECT_EQ(core.ConfigWord(), row.word);
    EXPECT_EQ(core.Panel().wordLabel, row.label);
    // The image keeps everything up to 0x400F; the grid shows the device's part.
    ASSERT_EQ(core.ProgramImage().Size(), 0x4010u);
    EXPECT_EQ(core.ProgramImage().WordAt(0, 0), 0x2800);
    // The file has no record for this address; gaps read as erased bytes.
    EXPECT_EQ(core.ProgramImage().ByteAt(0x0010), 0xFF);
    // The eighth configuration word: 0x4000 + 7 * 2 = 0x400E. It ends at 0x400F, hence the image
    // size of 0x4010.
    EXPECT_EQ(core.ProgramImage().WordAt(0x400E, 0), 0x3FF5);
    EXPECT_EQ(core.Grid(kProgramPage).width, row.width);
    // The limit is in bytes and Capacity in words: 4096 words of the AT90S8515 give 8192. Only the
    // display is limited, the grid's image keeps its full size.
    EXPECT_EQ(core.Grid(kProgramPage).showLimit, 2 * core.Processor().Capacity);
    EXPECT_EQ(core.GridImage(kProgramPage).Size(), 0x4010u);
  }
}

// Loading keeps all 3000 bytes; it is the save that cuts the image to the 1024 words, 2048 bytes,
// of the device, in memory as well as in the file. The second row therefore starts from an image
// already cut.
TEST_F(CoreFilesTest, SaveAsWritesClippedProgramAsHexWithConfigurationOrAsRawBytes) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  WriteFile("long.bin", Pattern(3000));
  Dialogs().QueueFile(PathOf("long.bin"));
  ClickItem("ProgrammMemory3");
  ASSERT_EQ(core.ProgramImage().Size(), 3000u);

  const std::string hexText = ReadFixture("pic16f84_clipped.hex");
  struct Row {
    std::string name;
    std::string expected;
  };
  const Row rows[] = {{"x.hex", hexText}, {"x.bin", Pattern(2048)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dialogs().QueueFile(PathOf(row.name));
    ClickItem("ProgrammMemory4");
    EXPECT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(ReadFile(row.name), row.expected);
    EXPECT_EQ(core.ProgramImage().Size(), 2048u);
    EXPECT_EQ(core.FileSources().ProgramFile, PathOf(row.name));
    EXPECT_EQ(core.RecentFiles()[0], PathOf(row.name));
    EXPECT_EQ(core.Status(0), PathOf(row.name));
  }
  // The newest name comes first: x.bin, then x.hex, then the file loaded at the start.
  EXPECT_EQ(core.RecentFiles()[1], PathOf("x.hex"));
  EXPECT_EQ(core.RecentFiles()[2], PathOf("long.bin"));
}

// The missing program image stops "All Files" before its first write. The EEPROM image and the
// data image could both be saved, so a check made only when the program's turn comes could leave
// files behind.
TEST_F(CoreFilesTest, AllFilesWithAnEmptyProgramImageWritesNothingAtAll) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  WriteFile("e.bin", Pattern(256));
  Dialogs().QueueFile(PathOf("e.bin"));
  ClickItem("FLASH3");
  // Each image gets a target that does not exist yet, so any write would add a file to the
  // snapshot.
  core.FileSources().ProgramFile = PathOf("p.bin");
  core.FileSources().DataFile = PathOf("d.bin");
  core.FileSources().FlashFile = PathOf("e_out.bin");
  core.DataImage().Assign({1, 2, 3});
  const auto before = Snapshot(WorkDir());
  ClickItem("AllFiles1");
  EXPECT_EQ(core.Status(1), "PROGRAMM MEMORY not loaded!");
  EXPECT_EQ(Snapshot(WorkDir()), before);
  EXPECT_TRUE(Dialogs().Errors().empty());
}

// The extension decides the length here: HEX output stops at the chip's 256 bytes, while a binary
// file gets all 300. The image in memory is not cut in either case, unlike a program image.
TEST_F(CoreFilesTest, AllFilesLimitsAHexEepromFileToTheDeviceButWritesAWholeBinaryFile) {
  AppCore& core = Open();
  SelectFlash(k24C02);
  WriteFile("e.bin", Pattern(300));
  Dialogs().QueueFile(PathOf("e.bin"));
  ClickItem("FLASH3");
  ASSERT_EQ(core.FlashImage().Size(), 300u);

  core.FileSources().FlashFile = PathOf("out.HEX");
  ClickItem("AllFiles1");
  EXPECT_EQ(core.Status(1), "All files Save OK");
  const std::vector<std::string> lines = SplitTextLines(ReadFile("out.HEX"));
  // 256 bytes make 16 records; the end record is the 17th line.
  EXPECT_EQ(lines.size(), 17u);
  MemoryImage back;
  ParseHexLines(lines, back);
  EXPECT_EQ(back.Bytes(), Bytes(Pattern(256)));
  EXPECT_EQ(core.FlashImage().Size(), 300u);

  core.FileSources().FlashFile = PathOf("out.bin");
  // Cleared so that the message of the first save cannot pass for that of the second.
  core.SetStatus(1, "");
  ClickItem("AllFiles1");
  EXPECT_EQ(core.Status(1), "All files Save OK");
  EXPECT_EQ(ReadFile("out.bin"), Pattern(300));
  // Names, flags and lists stay.
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("out.bin"));
  // This entry comes from the load at the start; the two saves add nothing behind it.
  EXPECT_EQ(core.RecentFiles()[16], PathOf("e.bin"));
  EXPECT_TRUE(core.RecentFiles()[17].empty());
}

TEST_F(CoreFilesTest, AllFilesReportsNothingToSaveAndSaveErrorsInTheStatusBar) {
  AppCore& core = Open();
  // Called directly, because without a chosen device the menu entry is hidden and disabled.
  core.SaveAllFiles();
  EXPECT_EQ(core.Status(1), "Not files for Save");

  // As after READ DEVICE: images loaded, no file names yet.
  SelectProcessor(kPic16F84);
  core.ProgramImage().Assign(Bytes(Pattern(2048)));
  // Both flags are needed to enable "All Files" for a processor. The missing names are then found
  // during the save and reported in the status bar, not in a box.
  core.FileSources().ProgramLoaded = core.FileSources().DataLoaded = true;
  ClickItem("AllFiles1");
  EXPECT_EQ(core.Status(1), "Save Error");
  EXPECT_TRUE(Dialogs().Errors().empty());
}

// The entry is enabled by the loaded flag alone, so it can be clicked before the image has a file
// name. The save then has to end in one error box and leave the folder as it is.
TEST_F(CoreFilesTest, QuickSaveWithoutFileNameShowsTheErrorBox) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  core.ProgramImage().Assign(Bytes(Pattern(2048)));
  core.FileSources().ProgramLoaded = true;
  ASSERT_TRUE(core.MenuItem("ProgrammMemory2").Usable());
  const auto before = Snapshot(WorkDir());
  ClickItem("ProgrammMemory2");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_EQ(Snapshot(WorkDir()), before);
}

// The flag is clear and the list empty beforehand; the quick save of the data image changes both,
// which the quick saves of the other two images do not.
TEST_F(CoreFilesTest, QuickSaveOfDataWritesItsFileAndPutsItOnTheDataList) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  core.DataImage().Assign(Bytes(Pattern(64)));
  core.FileSources().DataFile = PathOf("d.bin");
  ClickItem("DataMemory2");
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("d.bin"), Pattern(64));
  EXPECT_TRUE(core.FileSources().DataLoaded);
  EXPECT_EQ(core.RecentFiles()[8], PathOf("d.bin"));
}

TEST_F(CoreFilesTest, CancelledLoadStillShowsTheImagesPage) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  // These names are only shown, never opened: the cancelled load still refreshes the status bar
  // with the name of the page's image.
  core.FileSources().DataFile = "data name";
  core.FileSources().FlashFile = "flash name";
  struct Row {
    std::string item;
    int page;
    std::string status;
  };
  const Row rows[] = {{"DataMemory3", kDataPage, "data name"},
                      {"FLASH3", kFlashPage, "flash name"},
                      {"ProgrammMemory3", kProgramPage, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    // Pages are numbered 0 to 2, so this starts each row on a page other than the one expected:
    // from 1 it goes to 2, from 2 to 0.
    core.ShowPage((row.page + 1) % 3);
    Dialogs().QueueFileCancel();
    ClickItem(row.item);
    EXPECT_EQ(core.ActivePage(), row.page);
    EXPECT_EQ(core.Status(0), row.status);
  }
  EXPECT_FALSE(core.FileSources().DataLoaded);
  EXPECT_TRUE(core.RecentFiles()[8].empty());
}

// In contrast to a cancelled dialog, a load that fails does not even change the page. A good load
// comes first, so that there is an image, a name and a list entry that could be damaged.
TEST_F(CoreFilesTest, FailedLoadLeavesImageNameFlagListGridAndPageAsTheyWere) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  WriteFile("d.bin", Pattern(64));
  Dialogs().QueueFile(PathOf("d.bin"));
  ClickItem("DataMemory3");
  core.ShowPage(kFlashPage);
  // Forget the events of the good load, which are the very ones excluded below.
  View().events.clear();
  Dialogs().QueueFile(PathOf("missing.bin"));
  ClickItem("DataMemory3");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find("missing.bin"), std::string::npos);
  // The box has to give the system's reason as well as the file's name.
  EXPECT_NE(Dialogs().Errors()[0].find("No such file"), std::string::npos);
  EXPECT_EQ(core.DataImage().Bytes(), Bytes(Pattern(64)));
  EXPECT_EQ(core.FileSources().DataFile, PathOf("d.bin"));
  EXPECT_EQ(core.RecentFiles()[8], PathOf("d.bin"));
  EXPECT_TRUE(core.RecentFiles()[9].empty());
  // The data grid is neither loaded anew nor cleared; it still shows the file's bytes.
  for (const std::string& event : View().events) {
    EXPECT_NE(event, "grid 1: load");
    EXPECT_NE(event, "grid 1: clear");
  }
  EXPECT_TRUE(core.Grid(kDataPage).loaded);
  EXPECT_EQ(core.GridImage(kDataPage).Bytes(), Bytes(Pattern(64)));
  EXPECT_EQ(core.ActivePage(), kFlashPage);
}

// All flags are set, yet the entries stay disabled for 0 and 1 bytes: Save as needs at least 2
// bytes in the image. The quick saves go by the flags instead.
TEST_F(CoreFilesTest, SaveAsItemsFollowTheImageSizesNotTheFlags) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  core.FileSources().ProgramLoaded = core.FileSources().DataLoaded =
      core.FileSources().FlashLoaded = true;
  for (size_t size : {0u, 1u, 2u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes(size, 0x55);
    core.ProgramImage().Assign(bytes);
    core.DataImage().Assign(bytes);
    core.FlashImage().Assign(bytes);
    for (const char* item : {"ProgrammMemory4", "DataMemory4", "FLASH4"}) {
      EXPECT_TRUE(core.MenuItem(item).visible) << item;
      EXPECT_EQ(core.MenuItem(item).enabled, size >= 2) << item;
    }
  }
}

// Loading needs any chosen device and saving any loaded image. Import needs a processor, and
// export a processor together with a loaded image, which may be the EEPROM's: compare the last two
// rows.
TEST_F(CoreFilesTest, FileMenuShowsEntriesByDevicesAndLoadedImages) {
  AppCore& core = Open();
  struct Row {
    int processor, flash;
    bool programLoaded, dataLoaded, flashLoaded;
    bool load, save, import, exportItem, processorItems, flashItems;
  };
  const Row rows[] = {
      {0, 0, false, false, false, false, false, false, false, false, false},
      {kPic16F84, 0, false, false, false, true, false, true, false, true, false},
      {kPic16F84, 0, false, true, false, true, true, true, true, true, false},
      {0, k24C02, false, false, false, true, false, false, false, false, true},
      {0, k24C02, false, false, true, true, true, false, false, false, true},
      {kPic16F84, k24C02, false, false, true, true, true, true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.processor << "/" << row.flash << " " << row.programLoaded
                                    << row.dataLoaded << row.flashLoaded);
    SelectProcessor(row.processor);
    SelectFlash(row.flash);
    // Makes sure that the selection took effect; otherwise the checks below would test another
    // row's devices.
    ASSERT_EQ(core.ProcessorIndex(), row.processor);
    ASSERT_EQ(core.EepromIndex(), row.flash);
    core.FileSources().ProgramLoaded = row.programLoaded;
    core.FileSources().DataLoaded = row.dataLoaded;
    core.FileSources().FlashLoaded = row.flashLoaded;
    EXPECT_EQ(core.MenuItem("ReloadFiles").visible, row.load);
    EXPECT_EQ(core.MenuItem("LoadFiles").visible, row.load);
    EXPECT_EQ(core.MenuItem("SaveFiles2").visible, row.save);
    EXPECT_EQ(core.MenuItem("SaveFilesas1").visible, row.save);
    EXPECT_EQ(core.MenuItem("Importfile1").visible, row.import);
    EXPECT_EQ(core.MenuItem("Exportfile1").visible, row.exportItem);
    for (const char* item :
         {"ProgrammMemory1", "ProgrammMemory2", "ProgrammMemory3", "ProgrammMemory4", "DataMemory1",
          "DataMemory2", "DataMemory3", "DataMemory4", "AllFiles1"}) {
      EXPECT_EQ(core.MenuItem(item).visible, row.processorItems) << item;
    }
    for (const char* item : {"FLASH1", "FLASH2", "FLASH3", "FLASH4"}) {
      EXPECT_EQ(core.MenuItem(item).visible, row.flashItems) << item;
    }
  }
}

// Visibility and enabled state are checked separately, because they follow different rules: the
// chosen devices decide the first, mainly the loaded flags the second.
TEST_F(CoreFilesTest, SaveFilesEnablesByLoadedFlags) {
  AppCore& core = Open();
  struct Row {
    int processor, flash;
    bool programLoaded, dataLoaded, flashLoaded;
    bool program, data, flashItem, all;
  };
  // An item of a device that is not chosen is hidden; its enabled state still follows the
  // image's flag. "All Files" needs a processor and every image of the chosen devices loaded.
  const Row rows[] = {
      {kPic16F84, 0, true, false, false, true, false, false, false},
      {kPic16F84, 0, true, true, false, true, true, false, true},
      {kPic16F84, k24C02, true, true, false, true, true, false, false},
      {0, k24C02, false, false, true, false, false, true, true},
      {kPic16F84, k24C02, false, true, true, false, true, true, false},
      {0, 0, true, true, true, true, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.processor << "/" << row.flash << " " << row.programLoaded
                                    << row.dataLoaded << row.flashLoaded);
    SelectProcessor(row.processor);
    SelectFlash(row.flash);
    core.FileSources().ProgramLoaded = row.programLoaded;
    core.FileSources().DataLoaded = row.dataLoaded;
    core.FileSources().FlashLoaded = row.flashLoaded;
    EXPECT_EQ(core.MenuItem("ProgrammMemory2").enabled, row.program);
    EXPECT_EQ(core.MenuItem("DataMemory2").enabled, row.data);
    EXPECT_EQ(core.MenuItem("FLASH2").enabled, row.flashItem);
    // With only an EEPROM chosen the entry is enabled as soon as that image is loaded, though it
    // stays hidden without a processor. With no device at all it is disabled even when all three
    // flags are set.
    EXPECT_EQ(core.MenuItem("AllFiles1").enabled, row.all);
    // Items of a device that is not chosen are hidden.
    const bool p = row.processor != 0;
    const bool e = row.flash != 0;
    EXPECT_EQ(core.MenuItem("ProgrammMemory2").visible, p);
    EXPECT_EQ(core.MenuItem("DataMemory2").visible, p);
    EXPECT_EQ(core.MenuItem("FLASH2").visible, e);
    EXPECT_EQ(core.MenuItem("AllFiles1").visible, p);
  }
}

// The address field of an Intel HEX data record has 16 bits, and 0x12000 bytes go past 0x10000.
// The save is refused as a whole, and name and list still point to the binary file.
TEST_F(CoreFilesTest, HexSaveOfAnImagePast64KiBIsRefusedAndNothingIsWritten) {
  AppCore& core = Open();
  SelectFlash(k24C256);
  WriteFile("big.bin", Pattern(0x12000));
  Dialogs().QueueFile(PathOf("big.bin"));
  ClickItem("FLASH3");
  // The load itself is not cut to the chip's 32768 bytes, so the image really is too long for the
  // HEX save.
  ASSERT_EQ(core.FlashImage().Size(), 0x12000u);
  Dialogs().QueueFile(PathOf("big.hex"));
  ClickItem("FLASH4");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find(".bin"), std::string::npos);  // it names a binary name
  EXPECT_FALSE(FileExists("big.hex"));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("big.bin"));
  EXPECT_EQ(core.RecentFiles()[16], PathOf("big.bin"));
  EXPECT_TRUE(core.RecentFiles()[17].empty());
}

// A write that the system stops half-way (a full disk): the file size limit of the process
// makes the write fail with EFBIG once it passes 1000 bytes.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process; ignored, it lets the write return with an error that the
  // save can handle. Only the soft limit is lowered, because an ordinary user could not raise a
  // lowered hard limit again.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first and the handler second, so the signal stays ignored for as long as
  // the small limit holds.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

// Both a raw and a HEX save are broken off: 2048 bytes exceed the limit of 1000 as they are, and
// their HEX text is longer still. The file that was there before must survive, and the name must
// not enter the list.
TEST_F(CoreFilesTest, SaveThatFailsHalfWayKeepsTheOldFileByteForByte) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  core.ProgramImage().Assign(Bytes(Pattern(2048)));
  core.FileSources().ProgramLoaded = true;
  const std::string old = "the old contents\r\n";
  struct Row {
    std::string item;
    std::string name;
  };
  const Row rows[] = {{"ProgrammMemory4", "x.bin"}, {"ProgrammMemory2", "q.hex"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    WriteFile(row.name, old);
    core.FileSources().ProgramFile = PathOf(row.name);
    const auto before = Snapshot(WorkDir());
    Dialogs().ClearLog();
    {
      // The limit applies to every file this process writes, so the block ends it before the
      // checks run. The snapshot was taken before it for comparison.
      FileSizeLimit limit(1000);
      // Only Save as opens a file dialog; the quick save takes the name set above.
      if (row.item == "ProgrammMemory4") Dialogs().QueueFile(PathOf(row.name));
      ClickItem(row.item);
    }
    ASSERT_EQ(Dialogs().Errors().size(), 1u);
    EXPECT_NE(Dialogs().Errors()[0].find(row.name), std::string::npos);
    EXPECT_EQ(Snapshot(WorkDir()), before);  // the old file, and no temporary left beside it
  }
  EXPECT_TRUE(core.RecentFiles()[0].empty());
}

// A writable file in a folder the user cannot write is still saved (in place), and no other
// file appears there.
TEST_F(CoreFilesTest, SaveIntoAWriteProtectedFolderStillSavesAWritableFile) {
  // Root may create files in the folder whatever its permissions say, so the case cannot be set
  // up.
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not stop root";
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  core.DataImage().Assign(Bytes(Pattern(64)));
  std::filesystem::create_directory(PathOf("locked"));
  WriteFile("locked/d.bin", "old");
  // Read and execute let the folder be listed and its files opened, but no file can be created in
  // it, so the save cannot go through a new file beside the old one.
  std::filesystem::permissions(PathOf("locked"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
  core.FileSources().DataFile = PathOf("locked/d.bin");
  ClickItem("DataMemory2");
  // Given back before the checks, so that the folder can be cleaned up however they turn out.
  std::filesystem::permissions(PathOf("locked"), std::filesystem::perms::owner_all);
  EXPECT_EQ(Dialogs().Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile("locked/d.bin"), Pattern(64));
  EXPECT_EQ(Snapshot(PathOf("locked")).size(), 1u);
}

// Status panel 0 is written only by the refresh of the file status: a command that keeps its page
// still refreshes it when it ends, also after a cancelled dialog, and not when it fails.
TEST_F(CoreFilesTest, CommandsRefreshTheFileStatusAlsoWhenCancelledButNotAfterAnError) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  struct Row {
    std::string item;
    int page;
    bool cancel;       // the dialog is cancelled
    std::string file;  // the name the dialog returns (when not cancelled)
    bool refreshed;
  };
  const Row rows[] = {
      {"ProgrammMemory3", 0, true, "", true},
      {"DataMemory3", 1, true, "", true},
      {"FLASH3", 2, true, "", true},
      {"ProgrammMemory4", 0, true, "", true},
      {"DataMemory4", 1, true, "", true},
      {"FLASH4", 2, true, "", true},
      {"MPLAB1", 1, true, "", true},
      {"MPLAB2", 2, true, "", true},
      {"FLASH2", 2, false, "", true},
      {"AllFiles1", 1, false, "", true},  // "Save Error", then the refresh all the same
      {"ProgrammMemory4", 0, false, "no-dir/p.bin", false},
      {"DataMemory3", 1, false, "missing.bin", false},
      {"MPLAB1", 0, false, "missing.hex", false},
      {"MPLAB2", 1, false, "no-dir/job", false},
      {"ProgrammMemory2", 0, false, "", false},  // its file name is in a missing folder
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item + " " + row.file);
    // Refilled for each row, so that no row depends on what an earlier command did to the images.
    core.ProgramImage().Assign(Bytes(Pattern(2048)));
    core.DataImage().Assign(Bytes(Pattern(64)));
    core.FlashImage().Assign(Bytes(Pattern(256)));
    // Has to come before the names are changed and the panel is marked: showing a page refreshes
    // the file status itself.
    core.ShowPage(row.page);
    // The names change behind the status bar's back; only a refresh shows them.
    core.FileSources().ProgramFile = PathOf("no-dir/program.bin");
    core.FileSources().DataFile = PathOf("no-dir/data.bin");
    core.FileSources().FlashFile = PathOf("flash.bin");
    core.SetStatus(0, "stale");
    Dialogs().ClearLog();
    // These three commands open no file dialog, so no answer is queued for them.
    if (row.item != "FLASH2" && row.item != "AllFiles1" && row.item != "ProgrammMemory2") {
      if (row.cancel) {
        Dialogs().QueueFileCancel();
      } else {
        Dialogs().QueueFile(PathOf(row.file));
      }
    }
    ClickItem(row.item);
    // A refreshed row has no error box. This includes "All Files", whose failure goes to the
    // status bar.
    EXPECT_EQ(Dialogs().Errors().size(), row.refreshed ? 0u : 1u);
    // Read after the click, so that the status is compared with the names as the command left
    // them.
    const std::string names[3] = {core.FileSources().ProgramFile, core.FileSources().DataFile,
                                  core.FileSources().FlashFile};
    EXPECT_EQ(core.ActivePage(), row.page);
    EXPECT_EQ(core.Status(0), row.refreshed ? names[row.page] : "stale");
  }
}

// The images are assigned directly, so all flags start clear and all lists empty. Saving program
// and EEPROM has to leave them so; the data save then sets its own flag and its own list entry.
TEST_F(CoreFilesTest, QuickSavesWriteTheirFilesAndChangeNoNameOrFlagAndOnlyDataTouchesAList) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  core.ProgramImage().Assign(Bytes(Pattern(3000)));
  core.DataImage().Assign(Bytes(Pattern(64)));
  core.FlashImage().Assign(Bytes(Pattern(300)));  // longer than the 24C02
  core.FileSources().ProgramFile = PathOf("q.hex");
  core.FileSources().DataFile = PathOf("q.bin");
  core.FileSources().FlashFile = PathOf("f.hex");

  ClickItem("ProgrammMemory2");
  ClickItem("FLASH2");
  ASSERT_TRUE(Dialogs().Errors().empty());
  // The program image is clipped to the device and goes out with the configuration record.
  EXPECT_EQ(ReadFile("q.hex"), ReadFixture("pic16f84_clipped.hex"));
  EXPECT_EQ(core.ProgramImage().Size(), 2048u);
  // The quick save of the EEPROM writes the whole image, unlike "All Files".
  MemoryImage back;
  ParseHexLines(SplitTextLines(ReadFile("f.hex")), back);
  // 300 bytes although the chip holds 256; a limit like that of "All Files" would end the file
  // early.
  EXPECT_EQ(back.Bytes(), Bytes(Pattern(300)));
  EXPECT_FALSE(core.FileSources().ProgramLoaded);
  EXPECT_FALSE(core.FileSources().FlashLoaded);
  for (const std::string& entry : core.RecentFiles()) EXPECT_TRUE(entry.empty()) << entry;

  ClickItem("DataMemory2");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("q.bin"), Pattern(64));
  EXPECT_TRUE(core.FileSources().DataLoaded);
  EXPECT_FALSE(core.FileSources().ProgramLoaded);
  EXPECT_EQ(core.RecentFiles()[8], PathOf("q.bin"));
  EXPECT_TRUE(core.RecentFiles()[0].empty());
  EXPECT_TRUE(core.RecentFiles()[16].empty());
  EXPECT_EQ(core.FileSources().ProgramFile, PathOf("q.hex"));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("f.hex"));
}

// One click saves all three images, each in the format its name asks for. Unlike the separate
// quick save, it sets no flag for the data image and puts it on no list.
TEST_F(CoreFilesTest, AllFilesWritesTheThreeImagesAndChangesNoNameFlagOrList) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  core.ProgramImage().Assign(Bytes(Pattern(3000)));
  core.DataImage().Assign(Bytes(Pattern(64)));
  core.FlashImage().Assign(Bytes(Pattern(300)));
  core.FileSources().ProgramFile = PathOf("p.hex");
  core.FileSources().DataFile = PathOf("d.hex");
  core.FileSources().FlashFile = PathOf("e.bin");
  // The recent lists are kept in this file, so its unchanged text at the end shows that nothing
  // was recorded on disk either.
  const std::string ini = ReadFile("initip.INI");
  ClickItem("AllFiles1");
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.Status(1), "All files Save OK");
  EXPECT_EQ(ReadFile("p.hex"), ReadFixture("pic16f84_clipped.hex"));
  EXPECT_EQ(core.ProgramImage().Size(), 2048u);
  // The data image is no program image: no configuration record.
  const std::vector<std::string> dataLines = SplitTextLines(ReadFile("d.hex"));
  // 64 bytes make 4 records, and the end record is the fifth line. The fourth starts at 3 * 16 =
  // 0x30, hence the head with length 10, address 0030 and type 00.
  ASSERT_EQ(dataLines.size(), 5u);
  EXPECT_EQ(dataLines[3].substr(0, 9), ":10003000");
  MemoryImage back;
  ParseHexLines(dataLines, back);
  EXPECT_EQ(back.Bytes(), Bytes(Pattern(64)));
  EXPECT_EQ(ReadFile("e.bin"), Pattern(300));
  EXPECT_FALSE(core.FileSources().ProgramLoaded || core.FileSources().DataLoaded ||
               core.FileSources().FlashLoaded);
  EXPECT_EQ(core.FileSources().ProgramFile, PathOf("p.hex"));
  EXPECT_EQ(core.FileSources().DataFile, PathOf("d.hex"));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("e.bin"));
  for (const std::string& entry : core.RecentFiles()) EXPECT_TRUE(entry.empty()) << entry;
  EXPECT_EQ(ReadFile("initip.INI"), ini);
}

// Save as takes over the name, sets the flag and adds the list entry, each for its own image only:
// the program's flag and list stay untouched. Neither image is cut or filled up to the device's
// size.
TEST_F(CoreFilesTest, SaveAsOfDataAndEepromWritesTheWholeImageAndTakesTheName) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  core.DataImage().Assign(Bytes(Pattern(20)));
  core.FlashImage().Assign(Bytes(Pattern(300)));
  Dialogs().QueueFile(PathOf("d.hex"));
  ClickItem("DataMemory4");
  Dialogs().QueueFile(PathOf("e.bin"));
  ClickItem("FLASH4");
  ASSERT_TRUE(Dialogs().Errors().empty());
  // 20 bytes give a full record and one of 4 bytes at address 0x0010. Its checksum: 04 + 00 + 10 +
  // 00 + 73 + 7A + 81 + 88 = 20A, and the two's complement of 0A is F6.
  EXPECT_EQ(ReadFile("d.hex"),
            ":10000000030A11181F262D343B424950575E656C78\r\n"
            ":04001000737A8188F6\r\n:00000001FF\r\n");
  EXPECT_EQ(ReadFile("e.bin"), Pattern(300));
  EXPECT_EQ(core.FileSources().DataFile, PathOf("d.hex"));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("e.bin"));
  EXPECT_TRUE(core.FileSources().DataLoaded);
  EXPECT_TRUE(core.FileSources().FlashLoaded);
  EXPECT_FALSE(core.FileSources().ProgramLoaded);
  EXPECT_EQ(core.RecentFiles()[8], PathOf("d.hex"));
  EXPECT_EQ(core.RecentFiles()[16], PathOf("e.bin"));
  EXPECT_TRUE(core.RecentFiles()[0].empty());
  EXPECT_EQ(core.FlashImage().Size(), 300u);
}

// Loads that could never end or would fill the memory are refused at once with a text of their
// own, in the chosen language; the image and everything around it stay as they were.
TEST_F(CoreFilesTest, FifoDeviceAndOversizedFileAreRefusedInTheChosenLanguage) {
  CoreOptions o;
  // The language file has to lie in the work folder, as the test switches to the Russian texts.
  o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
  AppCore& core = CreateCore(o);
  SelectProcessor(kPic16F84);
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so the kind of
  // file has to be checked before it is read.
  ASSERT_EQ(::mkfifo(PathOf("pipe.hex").c_str(), 0600), 0);
  {
    std::ofstream big(PathOf("big.bin"), std::ios::binary);
    // Seeking past the end and writing one byte makes a file of 16777217 bytes without writing the
    // gap.
    big.seekp((16 << 20));  // one byte past 16 MiB
    big.put('x');
  }
  WriteFile("d.bin", Pattern(64));
  // A good load first, so that each refusal has an image, a name and a list entry to leave alone.
  Dialogs().QueueFile(PathOf("d.bin"));
  ClickItem("DataMemory3");
  const std::string notRegular = ": not a regular file (a FIFO, a device or a socket)";
  const std::string tooLarge =
      ": the file is larger than 16 MiB (16777216 bytes), more than any image, so it is not read";
  struct Row {
    std::string path;
    std::string english;
    std::string russian;
  };
  const Row rows[] = {
      {PathOf("pipe.hex"), "Cannot open file " + PathOf("pipe.hex") + notRegular,
       "Не удаётся открыть файл " + PathOf("pipe.hex") +
           ": это не обычный файл (канал FIFO, устройство или сокет)"},
      {"/dev/zero", "Cannot open file /dev/zero" + notRegular,
       "Не удаётся открыть файл /dev/zero: это не обычный файл (канал FIFO, устройство или сокет)"},
      {PathOf("big.bin"), "Cannot open file " + PathOf("big.bin") + tooLarge,
       "Не удаётся открыть файл " + PathOf("big.bin") +
           ": файл больше 16 МиБ (16777216 байт), больше любого образа, и не читается"},
  };
  for (const char* language : {"L0", "L1"}) {
    ClickItem(language);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.path);
      Dialogs().ClearLog();
      // The page of another image, so that a refused load that still switched to the data page
      // would be noticed.
      core.ShowPage(kFlashPage);
      Dialogs().QueueFile(row.path);
      ClickItem("DataMemory3");
      EXPECT_EQ(Dialogs().Errors(), std::vector<std::string>{
                                        std::string(language) == "L0" ? row.english : row.russian});
      EXPECT_EQ(core.DataImage().Bytes(), Bytes(Pattern(64)));
      EXPECT_EQ(core.FileSources().DataFile, PathOf("d.bin"));
      EXPECT_EQ(core.RecentFiles()[8], PathOf("d.bin"));
      EXPECT_TRUE(core.RecentFiles()[9].empty());
      EXPECT_EQ(core.ActivePage(), kFlashPage);
    }
  }
}

// A file marked read-only is not replaced by any save, for root as well: the box says so, and
// "All Files" shows "Save Error".
TEST_F(CoreFilesTest, ReadOnlyTargetIsRefusedByEverySave) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  core.ProgramImage().Assign(Bytes(Pattern(2048)));
  core.DataImage().Assign(Bytes(Pattern(64)));
  WriteFile("locked.bin", "keep");
  ASSERT_EQ(::chmod(PathOf("locked.bin").c_str(), 0444), 0);
  // The target is relative and is resolved from the link's own folder, so it means the file next
  // to it.
  std::filesystem::create_symlink("locked.bin", PathOf("link.bin"));
  for (const std::string& name : {PathOf("locked.bin"), PathOf("link.bin")}) {
    SCOPED_TRACE(name);
    // The message names the path as it was chosen: for the link that is the link's name, not the
    // target's.
    const std::string refusal = "Cannot write file " + name + ": the file is read-only";
    Dialogs().ClearLog();
    Dialogs().QueueFile(name);
    ClickItem("DataMemory4");
    EXPECT_EQ(Dialogs().Errors(), std::vector<std::string>{refusal});
    EXPECT_NE(core.FileSources().DataFile, name);
    core.FileSources().ProgramFile = name;
    // Both flags have to be set for "All Files"; the program's alone enables the quick save.
    core.FileSources().ProgramLoaded = core.FileSources().DataLoaded = true;
    ASSERT_TRUE(core.MenuItem("ProgrammMemory2").Usable());
    Dialogs().ClearLog();
    ClickItem("ProgrammMemory2");
    EXPECT_EQ(Dialogs().Errors(), std::vector<std::string>{refusal});
    ClickItem("AllFiles1");
    EXPECT_EQ(core.Status(1), "Save Error");
    EXPECT_EQ(ReadFile("locked.bin"), "keep");
    // A save that replaced the link by a regular file would leave the target's contents as they
    // are, so the check above would not notice it.
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.bin")));
  }
}

// Saves and the recent list reach files through symbolic links: the target is replaced, the
// link stays (an INI file behind a link as well).
TEST_F(CoreFilesTest, SavesAndTheRecentListWriteThroughSymbolicLinks) {
  // The targets lie in a folder of their own, so the save has to follow each link out of the work
  // folder.
  TempDir elsewhere;
  const std::filesystem::path real = elsewhere.Path();
  AppCore& core = CreateCore();
  { std::ofstream(real / "initip.INI", std::ios::binary) << "[init]\r\nCOM=COM1\r\n"; }
  // Replaced only after the core has been created, so it is the later update of the recent list
  // that meets the link.
  std::filesystem::remove(PathOf("initip.INI"));
  std::filesystem::create_symlink(real / "initip.INI", PathOf("initip.INI"));
  std::ofstream(real / "prog.bin", std::ios::binary) << "old";
  std::filesystem::create_symlink(real / "prog.bin", PathOf("prog.bin"));

  SelectProcessor(kPic16F84);
  core.ProgramImage().Assign(Bytes(Pattern(100)));
  Dialogs().QueueFile(PathOf("prog.bin"));
  ClickItem("ProgrammMemory4");
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("prog.bin")));
  EXPECT_EQ(ReadWhole((real / "prog.bin").string()), Pattern(100));
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("initip.INI")));
  // The list update keeps the lines that were in the target and adds its section behind them. The
  // entry holds the path of the link, as chosen in the dialog, and not the target's.
  EXPECT_EQ(ReadWhole((real / "initip.INI").string()),
            "[init]\r\nCOM=COM1\r\n[rlfiles]\r\nrlfile00=" + PathOf("prog.bin") + "\r\n");
}

}  // namespace
