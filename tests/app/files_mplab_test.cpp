// "Import file" / "Export file" -> "MPLAB" on the core: the combined HEX file of all processor
// memories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/intel_hex.h"
#include "support/core_fixture.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84 = 2;  // 1024 program words, 64 data bytes
constexpr int k24C02 = 3;     // 256 bytes

std::string Fixture(const std::string& name) {
  return std::string(VELDRIX_FIXTURES) + "/files/" + name;
}

std::vector<uint8_t> Words(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// Program words as a device read gives them: 16 bits, some with the top two bits set.
std::vector<uint16_t> ProgramWords() {
  std::vector<uint16_t> words(1024);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<uint16_t>((i * 37 + 5) & 0x3FFF);
    if (i % 5 == 0) words[i] |= 0xC000;
  }
  return words;
}

std::vector<uint8_t> DataBytes() {
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xF0 - 3 * i);
  return bytes;
}

const std::vector<uint16_t> kConfigWords = {0x3F81, 0x3F82, 0x3F83, 0x3F84,
                                            0x3FFF, 0x3FFF, 0x3FFF, 0x3FF1};

class CoreMplabTest : public CoreFixture {
 protected:
  AppCore& Open() {
    AppCore& core = CreateCore();
    Dialogs().ClearLog();
    return core;
  }

  // The images as READ DEVICE leaves them for a PIC16F84 (and an EEPROM image beside them).
  void FillAsAfterRead() {
    AppCore& core = Core();
    SelectProcessor(kPic16F84);
    SelectFlash(k24C02);
    core.ProgramImage().Assign(Words(ProgramWords()));
    core.DataImage().Assign(DataBytes());
    core.ConfigImage().Assign(Words(kConfigWords));
    core.SetConfigWord(0x3FF1);
    core.FlashImage().Assign(std::vector<uint8_t>(256, 0x5A));
    core.FileSources().ProgramLoaded = core.FileSources().DataLoaded =
        core.FileSources().FlashLoaded = true;
    core.FileSources().FlashFile = PathOf("flash name");  // in WorkDir: "All Files" writes it
  }
};

uint32_t RecordAddress(const std::string& line) { return HexValue(line.substr(3, 4)); }

TEST_F(CoreMplabTest, ExportOfADeviceReadAndImportBackGiveTheSameMemories) {
  AppCore& core = Open();
  FillAsAfterRead();
  Dialogs().QueueFile(PathOf("job"));
  ClickItem("MPLAB2");
  ASSERT_TRUE(Dialogs().Errors().empty());
  ASSERT_TRUE(FileExists("job.hex"));
  EXPECT_EQ(Dialogs().Log().back(), "save: hex|*.hex");
  EXPECT_EQ(core.SaveDialog2().filter, "prg|*.prg");
  EXPECT_EQ(core.SaveDialog2().fileName, PathOf("job.hex"));

  // 128 program records, the record at 0x4000, 8 data records, the end record.
  const std::vector<std::string> lines = SplitTextLines(ReadFile("job.hex"));
  ASSERT_EQ(lines.size(), 128u + 1u + 8u + 1u);
  for (size_t i = 0; i < 128; ++i) EXPECT_EQ(RecordAddress(lines[i]), 16 * i) << i;
  EXPECT_EQ(lines[128].substr(0, 9), ":10400000");
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(RecordAddress(lines[129 + i]), 0x4200 + 16 * i) << i;
  EXPECT_EQ(lines.back(), ":00000001FF");
  EXPECT_EQ(core.FileSources().ProgramFile, PathOf("job.hex"));
  EXPECT_EQ(core.FileSources().DataFile, PathOf("job.hex"));
  EXPECT_EQ(core.RecentFiles()[24], PathOf("job.hex"));
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(core.RecentFiles()[static_cast<size_t>(i)].empty()) << i;

  // A fresh processor selection empties everything; the import brings it all back.
  SelectProcessor(kPic16F84);
  ASSERT_EQ(core.ConfigWord(), 0x3FFF);
  core.ShowPage(kFlashPage);
  Dialogs().ClearLog();
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("MPLAB1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(Dialogs().Log().back(), "open: hex|*.hex");
  EXPECT_EQ(core.OpenDialog2().filter, "PRG|*.prg");
  std::vector<uint16_t> masked = ProgramWords();
  for (uint16_t& word : masked) word &= 0x3FFF;
  for (size_t i = 0; i < masked.size(); ++i) {
    ASSERT_EQ(core.ProgramImage().WordAt(2 * i, 0), masked[i]) << i;
  }
  EXPECT_EQ(core.ProgramImage().Size(), 0x4280u);  // the whole combined image stays
  EXPECT_EQ(core.ConfigImage().Bytes(), Words(kConfigWords));
  EXPECT_EQ(core.DataImage().Bytes(), DataBytes());
  EXPECT_EQ(core.ConfigWord(), 0x3FF1);
  EXPECT_EQ(core.Panel().wordLabel, "Config word:3FF1");
  EXPECT_TRUE(core.FileSources().ProgramLoaded);
  EXPECT_TRUE(core.FileSources().DataLoaded);
  EXPECT_EQ(core.FileSources().ProgramFile, PathOf("job.hex"));
  EXPECT_EQ(core.FileSources().DataFile, PathOf("job.hex"));
  EXPECT_EQ(core.Grid(kProgramPage).width, 14);
  EXPECT_TRUE(core.Grid(kDataPage).loaded);
  EXPECT_EQ(core.GridImage(kDataPage).Bytes(), DataBytes());
  // The EEPROM image plays no part in the combined file.
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(256, 0x5A));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("flash name"));
  EXPECT_TRUE(core.FileSources().FlashLoaded);
  // The active page stays; the list holds the file once.
  EXPECT_EQ(core.ActivePage(), kFlashPage);
  EXPECT_EQ(core.RecentFiles()[24], PathOf("job.hex"));
  EXPECT_TRUE(core.RecentFiles()[25].empty());
}

TEST_F(CoreMplabTest, ExportAddsHexUnlessTheNameEndsInLowerCaseHex) {
  AppCore& core = Open();
  FillAsAfterRead();
  struct Row {
    std::string chosen;
    std::string written;
  };
  // The file's own name decides: a folder whose name holds ".hex" plays no part.
  std::filesystem::create_directories(PathOf("proj.hex files"));
  const Row rows[] = {{"job", "job.hex"},
                      {"a.hex", "a.hex"},
                      {"b.HEX", "b.HEX.hex"},
                      {"c.hex.prg", "c.hex.prg.hex"},
                      {"proj.hex files/d", "proj.hex files/d.hex"},
                      {"proj.hex files/e.hex", "proj.hex files/e.hex"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chosen);
    Dialogs().QueueFile(PathOf(row.chosen));
    ClickItem("MPLAB2");
    EXPECT_TRUE(Dialogs().Errors().empty());
    EXPECT_TRUE(FileExists(row.written));
    EXPECT_EQ(core.FileSources().ProgramFile, PathOf(row.written));
    EXPECT_EQ(core.RecentFiles()[24], PathOf(row.written));
  }
  EXPECT_FALSE(FileExists("b.HEX"));
}

TEST_F(CoreMplabTest, DialogsGetTheirOwnFiltersBackAfterCancelAndFailure) {
  AppCore& core = Open();
  FillAsAfterRead();
  const std::vector<uint8_t> program = core.ProgramImage().Bytes();

  Dialogs().QueueFileCancel();
  ClickItem("MPLAB1");
  EXPECT_EQ(core.OpenDialog2().filter, "PRG|*.prg");
  Dialogs().QueueFile(PathOf("missing.hex"));
  ClickItem("MPLAB1");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find("missing.hex"), std::string::npos);
  EXPECT_EQ(core.OpenDialog2().filter, "PRG|*.prg");
  EXPECT_EQ(core.ProgramImage().Bytes(), program);
  EXPECT_TRUE(core.FileSources().ProgramFile.empty());
  EXPECT_TRUE(core.RecentFiles()[24].empty());

  Dialogs().QueueFile(PathOf("no-such-dir/job.hex"));
  ClickItem("MPLAB2");
  ASSERT_EQ(Dialogs().Errors().size(), 2u);
  EXPECT_EQ(core.SaveDialog2().filter, "prg|*.prg");
  EXPECT_TRUE(core.FileSources().ProgramFile.empty());
  EXPECT_TRUE(core.RecentFiles()[24].empty());
  // The combined image was built before the write failed.
  EXPECT_EQ(core.ProgramImage().Size(), 0x4280u);

  // The project commands see their own filters.
  Dialogs().ClearLog();
  Dialogs().QueueFileCancel();
  Dialogs().QueueFileCancel();
  ClickItem("CreateProject1");
  ClickItem("LoadProject1");
  EXPECT_EQ(Dialogs().Log(), (std::vector<std::string>{"save: prg|*.prg", "open: PRG|*.prg"}));
}

TEST_F(CoreMplabTest, ImportTakesWhatTheFileReaches) {
  AppCore& core = Open();
  // A raw binary combined image of exactly 0x4200 bytes: configuration words but no data.
  std::vector<uint8_t> exact(0x4200, 0xFF);
  const std::vector<uint8_t> config = Words(kConfigWords);
  std::copy(config.begin(), config.end(), exact.begin() + 0x4000);
  std::ofstream(PathOf("exact.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(exact.data()),
             static_cast<std::streamsize>(exact.size()));

  struct Row {
    std::string file;
    bool dataReached;
  };
  const Row rows[] = {{Fixture("pic_config.hex"), false}, {PathOf("exact.bin"), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    SelectProcessor(kPic16F84);
    core.DataImage().Assign({1, 2, 3});
    core.FileSources().DataFile = "data name";
    Dialogs().QueueFile(row.file);
    ClickItem("MPLAB1");
    ASSERT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(core.FileSources().ProgramFile, row.file);
    EXPECT_TRUE(core.FileSources().ProgramLoaded);
    EXPECT_EQ(core.ProgramImage().WordAt(0, 0), row.dataReached ? 0x3FFF : 0x2800);
    if (row.dataReached) {
      EXPECT_EQ(core.ConfigImage().Bytes(), config);
      EXPECT_TRUE(core.DataImage().Empty());
      EXPECT_TRUE(core.FileSources().DataLoaded);
      EXPECT_EQ(core.FileSources().DataFile, row.file);
      EXPECT_EQ(core.ConfigWord(), 0x3FF1);
      EXPECT_EQ(core.Panel().wordLabel, "Config word:3FF1");
    } else {
      // The words reach ConfigImage, and ConfigWord and the panel follow the file's word.
      EXPECT_EQ(core.ConfigImage().Bytes(),
                Words({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5}));
      EXPECT_EQ(core.ConfigWord(), 0x3FF5);
      EXPECT_EQ(core.Panel().wordLabel, "Config word:3FF5");
      EXPECT_EQ(core.DataImage().Bytes(), (std::vector<uint8_t>{1, 2, 3}));
      EXPECT_FALSE(core.FileSources().DataLoaded);
      EXPECT_EQ(core.FileSources().DataFile, "data name");
    }
  }
}

// After an export, ProgramFile and DataFile both name the combined file. A quick save or "All
// Files" to it writes it once, whole, as the export of the current images would; it never
// leaves the program alone or the data alone in it.
class CoreCombinedSaveTest : public CoreMplabTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(CoreCombinedSaveTest, ExportThenSaveKeepsTheCombinedFileWhole) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  const std::vector<uint8_t> program = Words(ProgramWords());
  WriteFile("p.bin", std::string(program.begin(), program.end()));
  const std::vector<uint8_t> data = DataBytes();
  WriteFile("d.bin", std::string(data.begin(), data.end()));
  Dialogs().QueueFile(PathOf("p.bin"));
  ClickItem("ProgrammMemory3");
  Dialogs().QueueFile(PathOf("d.bin"));
  ClickItem("DataMemory3");
  core.ConfigImage().Assign(Words(kConfigWords));
  Dialogs().QueueFile(PathOf("job"));
  ClickItem("MPLAB2");
  ASSERT_TRUE(Dialogs().Errors().empty());
  const std::string exported = ReadFile("job.hex");
  ASSERT_EQ(SplitTextLines(exported).size(), 138u);

  ASSERT_TRUE(core.MenuItem(GetParam()).Usable());
  ClickItem(GetParam());
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("job.hex"), exported);
  if (std::string(GetParam()) == "AllFiles1") {
    EXPECT_EQ(core.Status(1), "All files Save OK");
  }

  // Imported whole into fresh images: program, configuration and data all come back.
  SelectProcessor(kPic16F84);
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("MPLAB1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  std::vector<uint16_t> masked = ProgramWords();
  for (uint16_t& word : masked) word &= 0x3FFF;
  for (size_t i = 0; i < masked.size(); ++i)
    ASSERT_EQ(core.ProgramImage().WordAt(2 * i, 0), masked[i]) << i;
  EXPECT_EQ(core.ConfigImage().Bytes(), Words(kConfigWords));
  EXPECT_EQ(core.DataImage().Bytes(), DataBytes());
  EXPECT_EQ(core.ConfigWord(), 0x3FF1);
}

INSTANTIATE_TEST_SUITE_P(Commands, CoreCombinedSaveTest,
                         ::testing::Values("AllFiles1", "ProgrammMemory2", "DataMemory2"),
                         [](const auto& p) { return std::string(p.param); });

// After an import, edits of the images go into the combined file as an export of them would
// write it; a data file saved elsewhere in between takes the data alone, the combined file still
// gets everything.
TEST_F(CoreMplabTest, SaveAfterImportWritesTheExportOfTheCurrentImages) {
  AppCore& core = Open();
  FillAsAfterRead();
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("MPLAB2");
  SelectProcessor(kPic16F84);
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("MPLAB1");
  ASSERT_TRUE(Dialogs().Errors().empty());

  core.DataImage().Assign(std::vector<uint8_t>(64, 0x42));
  core.ProgramImage().PutWord(10, 0x1234);
  core.ConfigImage().PutWord(14, 0x3FF5);
  Dialogs().QueueFile(PathOf("d2.bin"));
  ClickItem("DataMemory4");
  core.DataImage().PutWord(0, 0x4443);
  ClickItem("AllFiles1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.Status(1), "All files Save OK");
  EXPECT_EQ(ReadFile("d2.bin"), "CD" + std::string(62, '\x42'));

  // The reference: an export of the same images to another name.
  const std::string saved = ReadFile("job.hex");
  Dialogs().QueueFile(PathOf("ref.hex"));
  ClickItem("MPLAB2");
  EXPECT_EQ(saved, ReadFile("ref.hex"));
  const std::vector<std::string> lines = SplitTextLines(saved);
  ASSERT_EQ(lines.size(), 138u);
  EXPECT_EQ(lines[0].substr(9 + 2 * 10, 4), "3412");    // the edited word 5, masked by the import
  EXPECT_EQ(lines[128].substr(9 + 2 * 14, 4), "F53F");  // the edited configuration word
  EXPECT_EQ(lines[129].substr(9, 8), "43004400");       // the edited data bytes
}

// "Save Files as..." over the combined file makes it a plain file: later saves write it plain.
TEST_F(CoreMplabTest, SaveAsOverTheCombinedFileMakesItAPlainFileAgain) {
  AppCore& core = Open();
  FillAsAfterRead();
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("MPLAB2");
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("ProgrammMemory4");
  const std::string plain = ReadFile("job.hex");
  EXPECT_EQ(SplitTextLines(plain).size(), 128u + 1u + 1u);
  EXPECT_EQ(core.FileSources().CombinedFile, "");
  ClickItem("ProgrammMemory2");
  EXPECT_EQ(ReadFile("job.hex"), plain);
}

}  // namespace

namespace {

// A file that ends between 0x4000 and 0x4200: WRITE DEVICE then sends the file's configuration
// word, not the one the panel showed before the import.
TEST_F(CoreMplabTest, ImportedConfigurationWordIsWhatWriteDeviceSends) {
  AppCore& core = Open();
  SelectProcessor(kPic16F84);
  ASSERT_EQ(core.ConfigWord(), 0x3FFF);
  Dialogs().QueueFile(Fixture("pic_config.hex"));
  ClickItem("MPLAB1");
  ASSERT_TRUE(Dialogs().Errors().empty()) << Dialogs().Errors()[0];
  Unit().ClearEvents();

  Click([&] { core.WriteDeviceCommand(); });

  EXPECT_EQ(core.Status(1), "All operation: OK");
  std::vector<std::string> events;
  for (const UnitEvent& e : Unit().Events()) {
    events.push_back(e.kind == UnitEventKind::BeginWrite && e.memType == 3 ? e.ToStringWithData()
                                                                           : e.ToString());
  }
  // Erase, the 1024 program words (no data part in the file), the eight configuration words as
  // the file holds them, the end of the operation.
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "control 4 -> AA", "select 2 bits 10", "write 2048", "select 3 bits 10",
                "write 16: 81 3F 82 3F 83 3F 84 3F FF 3F FF 3F FF 3F F5 3F", "control 3 -> AA"}));
}

}  // namespace
