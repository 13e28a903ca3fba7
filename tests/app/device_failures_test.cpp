// Link failures injected in the middle of each tool-bar command: the stored text in the box and
// in status panel 1, the progress bar back at 0, the images keeping what was read before the
// failure, and the next command working once the unit answers again.
#include <functional>

#include "device_bench.h"
#include "device_view.h"

using namespace veldrix;

namespace {

using namespace items;

// What the fault is given to place itself in the middle of the command: the confirmations and
// the bytes the unit has had so far.
struct Position {
  int confirmations;
  int64_t received;
};

struct FailureCase {
  const char* name;
  int proc;
  int flash;
  const char* setup;
  Command command;
  std::function<void(AppCore&, ProgrammerUnit&)> prepare;
  std::function<UnitFaults(Position)> fault;
  std::string text;
  std::function<void(AppCore&)> kept;  // what the images keep
  // The setup of the unit that answers the retry (the faulty one's memories carried over).
  const char* retrySetup;
  std::string retryStatus;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public DeviceFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ReportsStoredTextKeepsImagesAndRecovers) {
  const FailureCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(c.proc, c.flash);
  if (c.prepare) c.prepare(core, Unit());
  Reset();
  if (c.fault) Unit().SetFaults(c.fault(Position{ConfirmationsSoFar(), Unit().ReceivedCount()}));
  const size_t viewFrom = View().events.size();

  Click(core, c.command);

  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + c.text});
  EXPECT_EQ(Status(), c.text);
  EXPECT_EQ(core.ProgressPosition(), 0);
  EXPECT_FALSE(core.OperationPanelShown());
  EXPECT_FALSE(core.OperationRunning());
  EXPECT_TRUE(core.Processor().ErrorText.empty());
  EXPECT_TRUE(core.Eeprom().ErrorText.empty());
  if (c.kept) c.kept(core);
  if (c.command == Command::ReadDevice || c.command == Command::ReadBuffer) {
    // The grids show what was read up to the failure.
    if (c.proc > 0) {
      EXPECT_TRUE(GridLoadedSince(View(), viewFrom, kDataPage));
      EXPECT_TRUE(core.Grid(kDataPage).loaded);
      EXPECT_TRUE(core.FileSources().DataLoaded);
    }
    if (c.flash > 0) {
      EXPECT_TRUE(GridLoadedSince(View(), viewFrom, kFlashPage));
      EXPECT_TRUE(core.Grid(kFlashPage).loaded);
      EXPECT_FALSE(core.Grid(kFlashPage).readBack);
      EXPECT_EQ(core.GridImage(kFlashPage), core.FlashImage());
      EXPECT_TRUE(core.FileSources().FlashLoaded);
    }
  }

  // The unit is restarted without the fault; the core needs nothing reset.
  RestartUnit(c.retrySetup);
  Dialogs().ClearLog();

  Click(core, c.command);

  EXPECT_EQ(Status(), c.retryStatus);
  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
}

UnitFaults BadConfirmation(int at) {
  UnitFaults f;
  f.badConfirmAt = at;
  f.badConfirmByte = 0x55;
  return f;
}
UnitFaults SilentAfter(int64_t bytes) {
  UnitFaults f;
  f.silentAfter = static_cast<int>(bytes);
  return f;
}
UnitFaults WrongEcho(int at, uint8_t memType) {
  UnitFaults f;
  f.wrongEchoAt = at;
  f.wrongEchoMemType = memType;
  return f;
}
UnitFaults ReadStop(int at, uint8_t memType) {
  UnitFaults f;
  f.readStopAt = at;
  f.readStopMemType = memType;
  return f;
}
UnitFaults NoReply(uint8_t subCode) {
  UnitFaults f;
  f.controlReplies[subCode] = std::nullopt;
  return f;
}

const char* kReadError = "Read Error. Stop All Operation!";
const char* kWriteError = "Write Error. Stop All Operation!";
const char* kAllOk = "All operation: OK";

void PicMemories(AppCore&, ProgrammerUnit& u) {
  u.SetMemory(3, ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5}));
  u.SetMemory(4, Pattern(64, 0x31));
  u.SetMemory(2, WordPattern(1024));
  u.SetMemory(1, Pattern(256, 0x77));
}

void DataAndConfigKept(AppCore& core) {
  EXPECT_EQ(core.DataImage().Bytes(), Pattern(64, 0x31));
  EXPECT_EQ(core.ConfigWord(), 0x3FF5);
}

void FlashPattern(AppCore& core, ProgrammerUnit&) { core.FlashImage().Assign(Pattern(256, 0x42)); }

std::vector<FailureCase> Cases() {
  return {
      // READ DEVICE of a PIC16F84A alone: 6 confirmations for the configuration area, 6 for
      // the data EEPROM; the 14th is the second byte of the program memory's selection.
      {"ReadDeviceWrongConfirmation", kPic84A, kNoFlash, "universal", Command::ReadDevice,
       PicMemories, [](Position p) { return BadConfirmation(p.confirmations + 14); },
       "Error! Responce(85) <> ConfirmCommand", DataAndConfigKept, "universal", kAllOk},
      // 7 bytes for the configuration read (6 command bytes, 1 acknowledgement), 10 for the
      // data read; the unit answers the 18th (0xBB of the program selection) and no more.
      {"ReadDeviceSilence", kPic84A, kNoFlash, "universal", Command::ReadDevice, PicMemories,
       [](Position p) { return SilentAfter(p.received + 18); }, "Out of Time", DataAndConfigKept,
       "universal", kAllOk},
      {"ReadDeviceDataStops", kPic84A, kNoFlash, "universal", Command::ReadDevice, PicMemories,
       [](Position) { return ReadStop(100, 2); }, kReadError,
       [](AppCore& core) {
         DataAndConfigKept(core);
         const std::vector<uint8_t> program = WordPattern(1024);
         ASSERT_EQ(core.ProgramImage().Size(), 2048u);
         EXPECT_TRUE(std::equal(program.begin(), program.begin() + 100,
                                core.ProgramImage().Bytes().begin()));
       },
       "universal", kAllOk},
      {"ReadDeviceCardEepromStops", kPic84, k24C02, "chip=PIC16F84,eeprom=24C02,card=yes",
       Command::ReadDevice, PicMemories, [](Position) { return ReadStop(50, 9); },
       kReadError + kCardErasedNote,
       [](AppCore& core) {
         DataAndConfigKept(core);
         EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(1024));
         const std::vector<uint8_t> eeprom = Pattern(256, 0x77);
         EXPECT_TRUE(
             std::equal(eeprom.begin(), eeprom.begin() + 50, core.FlashImage().Bytes().begin()));
       },
       "chip=PIC16F84,eeprom=24C02,card=yes", kAllOk},
      {"ReadDeviceNoCard", kPic84, k24C02, "chip=PIC16F84,eeprom=24C02,card=no",
       Command::ReadDevice, PicMemories, nullptr, "Not found Smart Card!",
       [](AppCore& core) { EXPECT_TRUE(core.DataImage().Empty()); },
       "chip=PIC16F84,eeprom=24C02,card=yes", kAllOk},
      {"WriteDeviceWrongEcho", kNoProcessor, k24C02, "universal", Command::WriteDevice,
       FlashPattern, [](Position) { return WrongEcho(100, 1); }, kWriteError,
       [](AppCore& core) { EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 0x42)); }, "universal",
       "Writing EXP FLASH: OK"},
      {"WriteDeviceEraseUnanswered", kPic84A, kNoFlash, "universal", Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&) { core.ProgramImage().Assign(WordPattern(1024)); },
       [](Position) { return NoReply(4); }, "Out of Time",
       [](AppCore& core) { EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(1024)); },
       "universal", kAllOk},
      {"WriteDeviceCardEepromEcho", kPic84, k24C04, "chip=PIC16F84,eeprom=24C04,card=yes",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&) { core.FlashImage().Assign(Pattern(512, 3)); },
       [](Position) { return WrongEcho(10, 9); }, kWriteError, nullptr,
       "chip=PIC16F84,eeprom=24C04,card=yes", kAllOk},
      {"WriteDeviceReadBackDiffers", kNoProcessor, k24C02, "chip=none,eeprom=none",
       Command::WriteDevice, FlashPattern, nullptr,
       "Verify Error. Stop All Operation!\n255 bytes differ, first at 0x0000\n"
       "Device FF, image 42 there\nBits set 1024, cleared 0\n"
       "Hint: every byte read 0xFF: not written, write-protected or no device in the socket",
       [](AppCore& core) { EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 0x42)); },
       "chip=none,eeprom=24C02", "Writing EXP FLASH: OK"},
      {"ReadBufferDataStops", kPic84A, kNoFlash, "universal", Command::ReadBuffer,
       [](AppCore&, ProgrammerUnit& u) { u.SetMemory(20, Pattern(64, 0x66)); },
       [](Position) { return ReadStop(5, 18); }, kReadError,
       [](AppCore& core) { EXPECT_EQ(core.DataImage().Bytes(), Pattern(64, 0x66)); }, "universal",
       kAllOk},
      // The second byte of the buffer selection.
      {"ReadBufferWrongConfirmation", kNoProcessor, k24C16, "universal", Command::ReadBuffer,
       nullptr, [](Position p) { return BadConfirmation(p.confirmations + 2); },
       "Error! Responce(85) <> ConfirmCommand", nullptr, "universal", "Loading EEPROM: OK"},
      // 70 bytes for the data block (6 command bytes, 64 data), 6 for the program block's
      // commands; the unit echoes 10 program bytes and then falls silent.
      {"WriteBufferSilenceInProgram", kPic84A, kNoFlash, "universal", Command::WriteBuffer,
       [](AppCore& core, ProgrammerUnit&) {
         core.DataImage().Assign(Pattern(64, 1));
         core.ProgramImage().Assign(WordPattern(512));
       },
       [](Position p) { return SilentAfter(p.received + 86); }, kWriteError,
       [](AppCore& core) { EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(512)); }, "universal",
       kAllOk},
      {"WriteBufferCardEepromEcho", kPic84, k24C02, "universal", Command::WriteBuffer, FlashPattern,
       [](Position) { return WrongEcho(3, 22); }, kWriteError, nullptr, "universal", kAllOk},
  };
}

std::string CaseName(const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, FailureTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
