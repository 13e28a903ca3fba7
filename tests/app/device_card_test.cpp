// Smart cards: the monitor upload with its parameter, the card's EEPROM reached through it,
// and the card's processor restored from the images afterwards.

#include "device_bench.h"
#include "link/monitor.h"
#include "support/monitor_bytes.h"

using namespace veldrix;

namespace {

using namespace items;

class CardTest : public DeviceFixture {};

TEST_F(CardTest, Reading24C02OnPic84CardUploadsMonitorAndRestoresTheCard) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ChooseDevices(kPic84, k24C02);
  const std::vector<uint8_t> eeprom = Pattern(256, 0x5A);
  const std::vector<uint8_t> program = WordPattern(1024, 0x0200);
  const std::vector<uint8_t> data = Pattern(64, 0x90);
  const std::vector<uint8_t> config =
      ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5});
  Unit().SetMemory(1, eeprom);
  Unit().SetMemory(2, program);
  Unit().SetMemory(4, data);
  Unit().SetMemory(3, config);
  Reset();

  Click(core, Command::ReadDevice);

  ASSERT_EQ(Status(), "All operation: OK") << (Dialogs().Log().empty() ? "" : Dialogs().Log()[0]);
  // The monitor: parameter 0x48 (reading, 8-byte blocks) in both slots of MonitorImage, and the
  // PIC half uploaded with RETLW 0x48 as its last word.
  EXPECT_EQ(core.MonitorImage().WordAt(1022, 0), 0x0048);
  EXPECT_EQ(core.MonitorImage().WordAt(510, 0), 0x3448);
  const UnitEvent* upload = FindEvent("write 512");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->memType, 2);
  std::vector<uint8_t> expectedUpload(core.MonitorImage().Bytes().begin(),
                                      core.MonitorImage().Bytes().begin() + 512);
  EXPECT_EQ(upload->bytes, expectedUpload);
  EXPECT_EQ(upload->bytes[510], 0x48);
  EXPECT_EQ(upload->bytes[511], 0x34);
  EXPECT_EQ(FindEvent("control 0 -> AA") != nullptr, true);  // PIC16F(C)84: plain variant

  // The unit served memory type 9 with the card EEPROM's contents.
  const UnitEvent* cardRead = FindEvent("read 256");
  ASSERT_NE(cardRead, nullptr);
  EXPECT_EQ(cardRead->memType, 9);
  EXPECT_EQ(cardRead->bytes, eeprom);
  EXPECT_EQ(core.FlashImage().Bytes(), eeprom);

  // The card's processor holds its own program, data and configuration again.
  EXPECT_EQ(Unit().MemoryBytes(2, 0, 2048), program);
  EXPECT_EQ(Unit().MemoryBytes(4, 0, 64), data);
  EXPECT_EQ(Unit().MemoryBytes(3, 0, 16), config);
  EXPECT_EQ(Unit().EraseCount(), 2);
  EXPECT_EQ(core.ProgramImage().Bytes(), program);
  EXPECT_EQ(core.DataImage().Bytes(), data);
}

struct PrepareCase {
  const char* name;
  int proc;
  int flash;
  bool writing;
  // Events of the card preparation from its erase to the monitor upload, inclusive.
  std::vector<std::string> events;
  std::vector<int64_t> pausesMs;  // the preparation's own pauses
  uint8_t uploadMemType;
  uint16_t uploadWord255;  // last word of the upload: the parameter slot
  uint16_t configWritten;  // word at offset 14 of the configuration sent, 0 when none
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

class PrepareCardTest : public DeviceFixture, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(PrepareCardTest, EraseVariantConfigurationAndUpload) {
  const PrepareCase& c = GetParam();
  AppCore& core = Start("universal");
  ChooseDevices(c.proc, c.flash);
  Reset();

  core.PrepareCard(c.writing);

  EXPECT_EQ(Events(), c.events);
  EXPECT_EQ(PausesMs(), c.pausesMs);
  const UnitEvent* upload = FindEvent("write 512");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->memType, c.uploadMemType);
  ASSERT_EQ(upload->bytes.size(), 512u);
  EXPECT_EQ(upload->bytes[510] | (upload->bytes[511] << 8), c.uploadWord255);
  const UnitEvent* config = FindEvent("write 16");
  if (c.configWritten == 0) {
    EXPECT_EQ(config, nullptr);
  } else {
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->memType, 3);
    EXPECT_EQ(config->bytes[14] | (config->bytes[15] << 8), c.configWritten);
    EXPECT_EQ(core.ConfigImage().WordAt(14, 0), c.configWritten);
  }
}

std::string PrepareName(const ::testing::TestParamInfo<PrepareCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cards, PrepareCardTest,
    ::testing::Values(
        PrepareCase{"ReadPic84With24C02",
                    kPic84,
                    k24C02,
                    false,
                    {"control 4 -> AA", "control 0 -> AA", "select 2 bits 10", "write 512"},
                    {300, 500, 400},
                    2,
                    0x3448,
                    0},
        PrepareCase{"WritePic876With24C64",
                    kPic876,
                    k24C64,
                    true,
                    {"control 4 -> AA", "control 1 -> AA", "select 3 bits 13", "write 16",
                     "select 2 bits 13", "write 512"},
                    {300, 500, 400, 400},
                    2,
                    0x3490,
                    0x3F7F},
        PrepareCase{"WritePic627With24C01",
                    kPic627,
                    k24C01,
                    true,
                    {"control 4 -> AA", "control 1 -> AA", "select 3 bits 10", "write 16",
                     "select 2 bits 10", "write 512"},
                    {300, 500, 400, 400},
                    2,
                    0x3408,
                    0x3F6F},
        PrepareCase{"ReadPic84AWith24C16",
                    kPic84A,
                    k24C16,
                    false,
                    {"control 4 -> AA", "control 1 -> AA", "select 2 bits 10", "write 512"},
                    {300, 500, 400, 400},
                    2,
                    0x3450,
                    0},
        // The other processors get the second half, so the slot holds the plain parameter.
        PrepareCase{"ReadAt8515With24C16",
                    kAt8515,
                    k24C16,
                    false,
                    {"control 5 -> AA", "select 6 bits 12", "write 512"},
                    {300, 500, 700},
                    6,
                    0x0050,
                    0},
        PrepareCase{"WriteAt8515With24C256",
                    kAt8515,
                    k24C256,
                    true,
                    {"control 5 -> AA", "select 6 bits 12", "write 512"},
                    {300, 500, 700},
                    6,
                    0x0090,
                    0}),
    PrepareName);

// A card read that fails once the card's processor has been erased says so below the error
// text; one that fails before the erase, or after the card got its memories back, does not.
struct ErasedCase {
  const char* name;
  const char* fault;  // added to the card's setup
  std::string text;   // the box and status panel 1
  int erases;         // erases the unit has seen
};

void PrintTo(const ErasedCase& c, std::ostream* os) { *os << c.name; }

class CardErasedTest : public DeviceFixture, public ::testing::WithParamInterface<ErasedCase> {};

TEST_P(CardErasedTest, ErrorTextSaysWhereTheCardsMemoriesAre) {
  const ErasedCase& c = GetParam();
  AppCore& core = Start(std::string("chip=PIC16F84,eeprom=24C02,card=yes,") + c.fault);
  ChooseDevices(kPic84, k24C02);
  Unit().SetMemory(2, WordPattern(1024, 0x0200));
  Unit().SetMemory(4, Pattern(64, 0x90));
  Reset();

  Click(core, Command::ReadDevice);

  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + c.text});
  EXPECT_EQ(Status(), c.text);
  EXPECT_EQ(Unit().EraseCount(), c.erases);
  EXPECT_TRUE(core.Processor().ErrorText.empty());
  // What the note promises: the card's own memories are in the images.
  EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(1024, 0x0200));
  EXPECT_EQ(core.DataImage().Bytes(), Pattern(64, 0x90));
}

const std::string kReadError = "Read Error. Stop All Operation!";
const std::string kWriteError = "Write Error. Stop All Operation!";

INSTANTIATE_TEST_SUITE_P(
    Faults, CardErasedTest,
    ::testing::Values(
        // The first type-2 write is the monitor upload right after the first erase.
        ErasedCase{"MonitorUploadEcho", "echo=5@2", kWriteError + kCardErasedNote, 1},
        ErasedCase{"CardEepromStops", "stop=50@9", kReadError + kCardErasedNote, 1},
        // The unit erases but its reply is lost: the card counts as erased.
        ErasedCase{"EraseUnanswered", "control=4:none", "Out of Time" + kCardErasedNote, 1},
        // The first type-4 write is the data EEPROM written back after the second erase.
        ErasedCase{"RestoreDataEcho", "echo=3@4", kWriteError + kCardErasedNote, 2},
        // The card holds its memories again when the closing command fails.
        ErasedCase{"FinishUnanswered", "control=3:none", "Out of Time", 2}),
    [](const ::testing::TestParamInfo<ErasedCase>& param) {
      return std::string(param.param.name);
    });

// WRITE DEVICE after a card read that stopped inside the card's EEPROM, with the processor
// erased: the answers to the restore question and then to the incomplete-image question.
struct RestoreCase {
  const char* name;
  std::vector<bool> answers;
  bool processorRestored;
  bool eepromWritten;  // the card's EEPROM got the short image (unread bytes as FF)
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class CardRestoreTest : public DeviceFixture, public ::testing::WithParamInterface<RestoreCase> {};

const std::string kRestoreQuestion =
    "question: Restore the card | The last card read stopped after the card's processor was "
    "erased. Write only the processor's program, configuration and data from the Programm Memory "
    "and Data Memory pages, and leave the card's EEPROM as it is? (No writes the Ext.FLASH image to "
    "the card's EEPROM too.)";

TEST_P(CardRestoreTest, WriteDeviceAfterAFailedReadRestoresTheProcessorAlone) {
  const RestoreCase& c = GetParam();
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes,stop=50@9");
  ChooseDevices(kPic84, k24C02);
  const std::vector<uint8_t> eeprom = Pattern(256, 0x5A);
  const std::vector<uint8_t> program = WordPattern(1024, 0x0200);
  const std::vector<uint8_t> data = Pattern(64, 0x90);
  const std::vector<uint8_t> config =
      ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5});
  Unit().SetMemory(1, eeprom);
  Unit().SetMemory(2, program);
  Unit().SetMemory(4, data);
  Unit().SetMemory(3, config);
  Reset();
  Click(core, Command::ReadDevice);
  ASSERT_EQ(Unit().EraseCount(), 1);
  ASSERT_TRUE(core.FileSources().FlashRead.Incomplete());
  ASSERT_NE(Unit().MemoryBytes(2, 0, 2048), program);  // the processor is erased

  ProgrammerUnit& unit = RestartUnit("chip=PIC16F84,eeprom=24C02,card=yes");
  Reset();
  for (bool answer : c.answers) Dialogs().QueueYesNo(answer);
  Click(core, Command::WriteDevice);

  ASSERT_FALSE(Dialogs().Log().empty());
  EXPECT_EQ(Dialogs().Log()[0], kRestoreQuestion + (c.answers[0] ? " -> yes" : " -> no"));
  EXPECT_EQ(Dialogs().PendingYesNo(), 0u);
  EXPECT_EQ(unit.MemoryBytes(2, 0, 2048) == program, c.processorRestored);
  EXPECT_EQ(unit.MemoryBytes(4, 0, 64) == data, c.processorRestored);
  if (c.processorRestored) {
    EXPECT_EQ(unit.MemoryBytes(3, 0, 16), config);
  }
  std::vector<uint8_t> shortImage(eeprom.begin(), eeprom.begin() + 50);
  shortImage.resize(256, 0xFF);
  EXPECT_EQ(unit.MemoryBytes(1, 0, 256), c.eepromWritten ? shortImage : eeprom);
  // Restoring alone uploads no monitor: the processor is erased once and written directly.
  bool monitorUploaded = false;
  for (const UnitEvent& e : unit.Events()) {
    if (e.ToString() == "write 512") monitorUploaded = true;
  }
  EXPECT_EQ(monitorUploaded, c.eepromWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CardRestoreTest,
    ::testing::Values(RestoreCase{"ProcessorAlone", {true}, true, false},
                      // No to the restore, Yes to writing the short image: as WRITE DEVICE always
                      // wrote it.
                      RestoreCase{"WholeCard", {false, true}, true, true},
                      RestoreCase{"Nothing", {false, false}, false, false}),
    [](const ::testing::TestParamInfo<RestoreCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(CardTest, RestoreQuestionEndsOnceTheProcessorHasItsMemoriesAgain) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes,stop=50@9");
  ChooseDevices(kPic84, k24C02);
  Click(core, Command::ReadDevice);
  RestartUnit("chip=PIC16F84,eeprom=24C02,card=yes");
  Dialogs().QueueYesNo(true);
  Click(core, Command::WriteDevice);
  ASSERT_EQ(Status(), "All operation: OK");

  // The card is whole again: the next WRITE DEVICE asks only about the short EEPROM image.
  Reset();
  Click(core, Command::WriteDevice);
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  EXPECT_EQ(Dialogs().Log()[0].rfind("question: Incomplete image |", 0), 0u) << Dialogs().Log()[0];

  // A read that fails again asks again; a whole read ends it.
  RestartUnit("chip=PIC16F84,eeprom=24C02,card=yes,stop=50@9");
  Click(core, Command::ReadDevice);
  RestartUnit("chip=PIC16F84,eeprom=24C02,card=yes");
  Click(core, Command::ReadDevice);
  ASSERT_EQ(Status(), "All operation: OK");
  Reset();
  Click(core, Command::WriteDevice);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{});
}

TEST_F(CardTest, ReadThatStopsBeforeTheCardIsTouchedHasNoNote) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes,stop=10@2");
  ChooseDevices(kPic84, k24C02);
  Reset();
  Click(core, Command::ReadDevice);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: Read Error. Stop All Operation!"});
  EXPECT_EQ(Unit().EraseCount(), 0);
}

TEST_F(CardTest, AvrUploadIsTheSecondHalfOfTheFile) {
  AppCore& core = Start("universal");
  ChooseDevices(kAt8515, k24C16);
  std::string file(1024, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + 1);
  file = AcceptedMonitor(file);
  WriteFile("Monit.bin", file);
  Reset();

  core.PrepareCard(false);

  const UnitEvent* upload = FindEvent("write 512");
  ASSERT_NE(upload, nullptr);
  std::vector<uint8_t> expected(file.begin() + 512, file.end());
  expected[510] = 0x50;
  expected[511] = 0x00;
  EXPECT_EQ(upload->bytes, expected);
}

}  // namespace
