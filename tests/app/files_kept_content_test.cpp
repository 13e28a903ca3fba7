// Saves that keep what their files held, saves of incompletely read images and files larger than
// the chip: the combined file through a program load and quick save, through the EEPROM image's
// name and through a reload of the data list; Save Files as and Export of a short image or a
// short configuration area; and a file larger than the EEPROM on its way to the chip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_bench.h"
#include "images/image_files.h"
#include "images/intel_hex.h"

namespace {

// The images as a device read of a PIC leaves them, with an EEPROM image beside them.
void FillImages(AppCore& core) {
  // Assign fills an image without setting its loaded flag, so the flags are set by hand below; the
  // Save Files entries are enabled by them. Capacity counts words, so the program image is twice
  // as many bytes long.
  core.ProgramImage().Assign(WordPattern(static_cast<size_t>(core.Processor().Capacity)));
  core.DataImage().Assign(Pattern(static_cast<size_t>(core.Processor().DataCapacity), 0x30));
  // Eight words, 16 bytes: four ID words, three erased words and the configuration word 3FF1.
  core.ConfigImage().Assign(
      ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF1}));
  core.FlashImage().Assign(Pattern(256, 0xA0));
  core.FileSources().ProgramLoaded = core.FileSources().DataLoaded =
      core.FileSources().FlashLoaded = true;
}

// Builds the whole log entry of the question up to the answer; callers append " -> yes" or " ->
// no". The comparison is exact, so a change to the dialog's text has to be made here too.
std::string SaveQuestion(const std::string& file, size_t bytes) {
  return "question: Save leaves part of the file out | The file " + file + " holds " +
         std::to_string(bytes) + " bytes that this save does not write; they would be lost. " +
         "Save anyway?";
}

// The helpers queue the dialog's answer before the click, because the dialog opens and takes its
// answer while the click runs. Their ASSERTs leave only the helper: after a failure the test
// itself goes on.
class KeptContentTest : public DeviceFixture {
 protected:
  // Export file > MPLAB of the current images into name (".hex" added).
  void Export(const std::string& name) {
    Dialogs().QueueFile(PathOf(name));
    ClickItem("MPLAB2");
    ASSERT_TRUE(Dialogs().Errors().empty()) << Dialogs().Errors()[0];
  }
  void Load(const std::string& item, const std::string& name) {
    Dialogs().QueueFile(PathOf(name));
    ClickItem(item);
    ASSERT_TRUE(Dialogs().Errors().empty()) << Dialogs().Errors()[0];
  }
};

// Everything the file holds is written again, so the quick save asks nothing and gives back the
// same bytes. The export has 1024 words = 2048 bytes in 128 records, one configuration record, 64
// data bytes stored as words in 8 records, and the end record.
TEST_F(KeptContentTest, ProgramFileWithDataWordsIsSavedBackWhole) {
  AppCore& core = Start();
  ChooseDevices(items::kPic84, items::kNoFlash);
  FillImages(core);
  Export("job");
  const std::string exported = ReadFile("job.hex");
  ASSERT_EQ(SplitTextLines(exported).size(), 128u + 1u + 8u + 1u);

  ChooseProcessor(items::kPic84);
  Load("ProgrammMemory3", "job.hex");
  Dialogs().ClearLog();
  ClickItem("ProgrammMemory2");
  // The streamed Log()[0] is evaluated only when the expectation fails, that is when the log has
  // an entry, so an empty log is not indexed.
  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  EXPECT_EQ(ReadFile("job.hex"), exported);
}

// A file made for the larger processor is loaded with the smaller one chosen. The quick save would
// cut both the program and the data part, so it asks first; the same save is then tried with each
// answer.
TEST_F(KeptContentTest, QuickSaveForASmallerProcessorAsksAndNoKeepsTheFile) {
  AppCore& core = Start();
  ChooseDevices(items::kPic876, items::kNoFlash);
  FillImages(core);
  const size_t bigProgram = 2 * static_cast<size_t>(core.Processor().Capacity);
  const size_t bigData = 2 * static_cast<size_t>(core.Processor().DataCapacity);
  Export("big");
  const std::string exported = ReadFile("big.hex");

  ChooseProcessor(items::kPic84);
  const size_t program = 2 * static_cast<size_t>(core.Processor().Capacity);
  const size_t data = 2 * static_cast<size_t>(core.Processor().DataCapacity);
  Load("ProgrammMemory3", "big.hex");
  // Bytes, two for each program word and two for each data byte. The configuration record is not
  // counted, since both processors write one.
  const size_t lost = (bigProgram - program) + (bigData - data);

  Dialogs().ClearLog();
  Dialogs().QueueYesNo(false);
  ClickItem("ProgrammMemory2");
  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{SaveQuestion(PathOf("big.hex"), lost) + " -> no"});
  EXPECT_EQ(ReadFile("big.hex"), exported);
  // A save that goes through clips the program image to the device, so a size still above the
  // limit shows that the question comes before the clipping.
  EXPECT_GT(core.ProgramImage().Size(), program);  // No changes nothing, the image included

  Dialogs().ClearLog();
  Dialogs().QueueYesNo(true);
  ClickItem("ProgrammMemory2");
  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{SaveQuestion(PathOf("big.hex"), lost) + " -> yes"});
  // The processor's program words, the configuration record, its data words, the end record.
  EXPECT_EQ(SplitTextLines(ReadFile("big.hex")).size(), program / 16 + 1 + data / 16 + 1);
}

// Two images share one file name here: "All Files" writes the combined file and then the EEPROM
// image over it. Only the second write loses something, so there is exactly one question.
TEST_F(KeptContentTest, AllFilesAsksBeforeTheEepromOverwritesTheCombinedFile) {
  AppCore& core = Start();
  ChooseDevices(items::kPic84, items::k24C02);
  FillImages(core);
  // Save as gives the EEPROM image the name backup.hex. It has to come before the export, which
  // then replaces the contents while the EEPROM image keeps the name.
  Dialogs().QueueFile(PathOf("backup.hex"));
  ClickItem("FLASH4");
  Export("backup");
  const std::string exported = ReadFile("backup.hex");
  // A known text in the panel, so that the check after the answer "no" can tell an untouched
  // status from one written anew.
  core.SetStatus(1, kStatusBefore);

  Dialogs().ClearLog();
  Dialogs().QueueYesNo(false);
  ClickItem("AllFiles1");
  // The combined file, written first, holds everything but the EEPROM's first 256 bytes.
  const size_t combined = 2 * 1024 + 16 + 2 * 64;
  // 2048 + 16 + 128 = 2192 bytes in the file, less the 256 that the EEPROM image covers: 1936
  // bytes would be lost.
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{
                                 SaveQuestion(PathOf("backup.hex"), combined - 256) + " -> no"});
  EXPECT_EQ(ReadFile("backup.hex"), exported);
  EXPECT_EQ(Status(), kStatusBefore);

  Dialogs().ClearLog();
  Dialogs().QueueYesNo(true);
  ClickItem("AllFiles1");
  EXPECT_EQ(Dialogs().Log().size(), 1u);
  EXPECT_EQ(Status(), "All files Save OK");
  // Now the file holds the EEPROM image alone: 256 bytes in 16 records and the end record.
  EXPECT_EQ(SplitTextLines(ReadFile("backup.hex")).size(), 16u + 1u);
}

// An entry of the data list may name a combined file, whose start is program memory. The reload
// has to pick out the data words instead of taking the bytes from address 0.
TEST_F(KeptContentTest, ReloadOfTheCombinedFileAsDataTakesItsDataWords) {
  AppCore& core = Start();
  ChooseDevices(items::kPic84, items::kNoFlash);
  FillImages(core);
  const std::vector<uint8_t> data = core.DataImage().Bytes();
  Export("job");
  ClickItem("DataMemory2");  // the quick save puts job.hex on the data list
  ASSERT_EQ(core.RecentFile(1, 0), PathOf("job.hex"));

  // Other contents of the same length, so that only a real reload can make the comparison below
  // succeed.
  core.DataImage().Assign(Pattern(64, 0x77));
  ClickItem("fd0");
  EXPECT_EQ(core.DataImage().Bytes(), data);
}

TEST_F(KeptContentTest, DataLoadOfAnUnknownCombinedFileTakesItsDataWords) {
  AppCore& core = Start();
  ChooseDevices(items::kPic84, items::kNoFlash);
  FillImages(core);
  const std::vector<uint8_t> data = core.DataImage().Bytes();
  Export("job");
  const std::string exported = ReadFile("job.hex");
  // The test writes this copy itself, past the core, so the data words have to be recognised from
  // the file's contents and not from a remembered name.
  WriteFile("other.hex", exported);  // a file this run has never read or written

  core.DataImage().Clear();
  Load("DataMemory3", "other.hex");
  EXPECT_EQ(core.DataImage().Bytes(), data);
}

// ---- incomplete images ----------------------------------------------------------------

struct ShortSaveCase {
  // In setup, "stop=10@4" ends the read of memory type 4 after 10 bytes. The numbers in the
  // question follow from it: received is the 10, expected the full size of that memory in bytes.
  const char* name;
  const char* setup;  // with the fault that stops the read
  const char* item;   // Save Files as item, or "MPLAB2" for the export
  std::string asked;  // the question's memory name
  size_t received;
  size_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const ShortSaveCase& c, std::ostream* os) { *os << c.name; }

std::string ShortSaveName(const ::testing::TestParamInfo<ShortSaveCase>& param) {
  return param.param.name;
}

class ShortSaveTest : public KeptContentTest,
                      public ::testing::WithParamInterface<ShortSaveCase> {};

// The counterpart of SaveQuestion for images cut short by a stopped read; again without the
// answer, which the caller appends.
std::string IncompleteQuestion(const std::string& memory, size_t received, size_t expected) {
  return "question: Incomplete image | The " + memory + " image was not read completely (" +
         std::to_string(received) + " of " + std::to_string(expected) + " bytes). Write it anyway?";
}

// Reads a device that stops early, then saves twice: "no" must leave no file behind, "yes" must
// write the short image. The file dialog's answer is queued again for the second try, as each
// click uses one up.
TEST_P(ShortSaveTest, SaveAsksAndNoWritesNothing) {
  const ShortSaveCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(items::kPic84A, items::kNoFlash);
  for (uint8_t type : {2, 4}) Unit().SetMemory(type, Pattern(4096, type));
  Click(core, Command::ReadDevice);
  ASSERT_EQ(Dialogs().Messages().size(), 1u);

  Dialogs().ClearLog();
  Dialogs().QueueFile(PathOf("short.hex"));
  Dialogs().QueueYesNo(false);
  ClickItem(c.item);
  const std::vector<std::string> log = Dialogs().Log();
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // logged.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), IncompleteQuestion(c.asked, c.received, c.expected) + " -> no");
  EXPECT_FALSE(FileExists("short.hex"));

  Dialogs().ClearLog();
  Dialogs().QueueFile(PathOf("short.hex"));
  Dialogs().QueueYesNo(true);
  ClickItem(c.item);
  EXPECT_EQ(Dialogs().Log().back(),
            IncompleteQuestion(c.asked, c.received, c.expected) + " -> yes");
  EXPECT_TRUE(FileExists("short.hex"));
}

// Both ways out of the program are covered for each short memory. The configuration cases go
// through the program's save because a PIC's program file in HEX carries the configuration words:
// 8 words, 16 bytes, of which 6 arrived.
INSTANTIATE_TEST_SUITE_P(Cases, ShortSaveTest,
                         ::testing::Values(ShortSaveCase{"DataSaveAs", "chip=PIC16F84A,stop=10@4",
                                                         "DataMemory4", "Data Memory", 10, 64},
                                           ShortSaveCase{"DataExport", "chip=PIC16F84A,stop=10@4",
                                                         "MPLAB2", "Data Memory", 10, 64},
                                           ShortSaveCase{"ConfigSaveAs", "chip=PIC16F84A,stop=6@3",
                                                         "ProgrammMemory4", "configuration", 6, 16},
                                           ShortSaveCase{"ConfigExport", "chip=PIC16F84A,stop=6@3",
                                                         "MPLAB2", "configuration", 6, 16}),
                         ShortSaveName);

// A plain TEST_F on the parameterized fixture: no parameter is set here, so GetParam() must not be
// called. Both write commands have to ask before anything is sent, which the empty event list
// shows.
TEST_F(ShortSaveTest, ShortConfigurationAreaAsksBeforeADeviceWrite) {
  AppCore& core = Start("chip=PIC16F84A,stop=6@3");
  ChooseDevices(items::kPic84A, items::kNoFlash);
  Click(core, Command::ReadDevice);
  ASSERT_EQ(Dialogs().Messages().size(), 1u);
  for (Command write : {Command::WriteDevice, Command::WriteBuffer}) {
    Reset();
    Dialogs().QueueYesNo(false);
    Click(core, write);
    EXPECT_EQ(Dialogs().Log(),
              std::vector<std::string>{IncompleteQuestion("configuration", 6, 16) + " -> no"});
    EXPECT_TRUE(Events().empty()) << Events()[0];
  }
}

// ---- a file larger than the chip ------------------------------------------------------

TEST_F(KeptContentTest, FileLargerThanTheEepromIsReportedAndItsWriteAsked) {
  AppCore& core = Start("eeprom=24C02");
  ChooseDevices(items::kNoProcessor, items::k24C02);
  // 0x4200 is 16896 bytes; 16896 - 256 = 16640 of them lie beyond a 24C02, the numbers expected in
  // the texts below.
  MemoryImage big(Pattern(0x4200, 0x11));
  MemoryImage noConfig;
  SaveImageFile(PathOf("big.hex"), big, big.Size(), false, noConfig);
  MemoryImage part(Pattern(256, 0x11));
  SaveImageFile(PathOf("part.hex"), part, part.Size(), false, noConfig);

  // What a write of the chip's part alone sends.
  Load("FLASH3", "part.hex");
  Reset();
  Click(core, Command::WriteDevice);
  ASSERT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  // Kept as the reference: the write of the large image has to cause exactly these events, so not
  // one byte beyond the chip may be sent.
  const std::vector<std::string> partWrite = Events();
  ASSERT_FALSE(partWrite.empty());
  // The write above has already put the pattern into the chip. Zeros make it visible whether the
  // later writes change it.
  Unit().SetMemory(1, std::vector<uint8_t>(256, 0x00));

  Load("FLASH3", "big.hex");
  EXPECT_EQ(Status(), PathOf("big.hex") +
                          ": 16640 of its 16896 bytes lie beyond the 256 bytes of the memory; a "
                          "device write leaves them out");
  const std::string question =
      "question: Image larger than the chip | The Ext.FLASH image holds 16640 bytes beyond the "
      "256 bytes of the chip; they are not written. Write the chip's part?";
  for (Command write : {Command::WriteDevice, Command::WriteBuffer}) {
    Reset();
    Dialogs().QueueYesNo(false);
    Click(core, write);
    EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{question + " -> no"});
    EXPECT_TRUE(Events().empty()) << Events()[0];
  }
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), std::vector<uint8_t>(256, 0x00));

  Reset();
  Dialogs().QueueYesNo(true);
  Click(core, Command::WriteDevice);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{question + " -> yes"});
  EXPECT_EQ(Events(), partWrite);
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), Pattern(256, 0x11));
}

}  // namespace
