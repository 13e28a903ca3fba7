// The paths of READ DEVICE, WRITE DEVICE, READ BUFFER and WRITE BUFFER against the simulated
// programmer unit: the decoded command log, the pauses, the final status, the boxes shown and
// the images afterwards.
#include <functional>

#include "device_bench.h"
#include "device_view.h"

using namespace veldrix;

namespace {

using namespace items;

// One run of a command. The expected lists are compared whole and in order, so an extra, missing
// or moved command, pause or box fails the case. The prepare and check functions may be null.
struct PathCase {
  const char* name;
  int proc;
  int flash;
  const char* setup;
  Command command;
  // Runs after the devices are chosen, before the command (fills images, unit memories, answers).
  std::function<void(AppCore&, ProgrammerUnit&, FakeDialogs&)> prepare;
  std::vector<std::string> events;
  std::vector<int64_t> pausesMs;
  std::string status;
  std::vector<std::string> dialogs;
  // Further checks of the images and the unit afterwards.
  std::function<void(AppCore&, ProgrammerUnit&)> check;
};

// Prints the case by name in failure messages; the struct with its functions and lists has no
// readable form otherwise.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DevicePathTest : public DeviceFixture, public ::testing::WithParamInterface<PathCase> {};

// Expects a settled state after every path, including those that stop early on a missing card or a
// protected chip: panel hidden, progress back at 0 and no operation running.
TEST_P(DevicePathTest, LogPausesStatusAndImages) {
  const PathCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(c.proc, c.flash);
  // Runs before the reset, so that what a case puts into the unit or the images is not taken for
  // the command's work. Queued answers have to survive that reset.
  if (c.prepare) c.prepare(core, Unit(), Dialogs());
  Reset();
  // The view's event list keeps growing, so its length is noted here and the grid checks look only
  // at what the command added.
  const size_t viewFrom = View().events.size();

  Click(core, c.command);

  EXPECT_EQ(Events(), c.events);
  EXPECT_EQ(PausesMs(), c.pausesMs);
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(Dialogs().Log(), c.dialogs);
  EXPECT_FALSE(core.OperationPanelShown());
  EXPECT_EQ(core.ProgressPosition(), 0);
  EXPECT_FALSE(core.OperationRunning());

  // The reading commands set the loaded flags and reload the grids of the chosen devices.
  const bool reading = c.command == Command::ReadDevice || c.command == Command::ReadBuffer;
  // The flags follow the command and the chosen devices, not the success of the read:
  // Pic84With24C02NoCard stops at the card check and still expects them set. The writing cases
  // expect them clear, although their images were filled.
  EXPECT_EQ(core.FileSources().ProgramLoaded, reading && c.proc > 0);
  EXPECT_EQ(core.FileSources().DataLoaded, reading && c.proc > 0);
  EXPECT_EQ(core.FileSources().FlashLoaded, reading && c.flash > 0);
  if (reading && c.proc > 0) {
    EXPECT_TRUE(GridLoadedSince(View(), viewFrom, kProgramPage));
    EXPECT_TRUE(core.Grid(kProgramPage).loaded);
    // The program grid must be 16 wide for PIC and AVR processors alike.
    EXPECT_EQ(core.Grid(kProgramPage).width, 16);
    EXPECT_TRUE(GridLoadedSince(View(), viewFrom, kDataPage));
    EXPECT_TRUE(core.Grid(kDataPage).loaded);
  }
  if (reading && c.flash > 0) {
    EXPECT_TRUE(GridLoadedSince(View(), viewFrom, kFlashPage));
    EXPECT_TRUE(core.Grid(kFlashPage).loaded);
    // The grid has to show the image just read, not a read-back, and so must equal the core's
    // EEPROM image.
    EXPECT_FALSE(core.Grid(kFlashPage).readBack);
    EXPECT_EQ(core.GridImage(kFlashPage), core.FlashImage());
  }
  if (c.check) c.check(core, Unit());
}

// Fills the image directly and not through a file load, so the loaded flag stays clear, as the
// writing cases expect.
void FillFlash(AppCore& core, size_t n) { core.FlashImage().Assign(Pattern(n, 0x20)); }

// The bits sent with a select give the size of the address. An EEPROM alone uses its own: 8 for
// 256 bytes, 11 for 2048. A processor's memories share the width of its program: 10 for 1024
// words, 12 for the 4096 words of the AT8515, even when 64 or 512 data bytes are read. In the card
// case the processor is read first, because loading the monitor erases it; what was read is
// written back after the EEPROM.
std::vector<PathCase> ReadDeviceCases() {
  return {
      {"EepromAlone24C02",
       kNoProcessor,
       k24C02,
       "universal",
       Command::ReadDevice,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) { u.SetMemory(1, Pattern(256, 7)); },
       {"select 1 bits 8", "read 256"},
       {700},
       "Loading EEPROM: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         // The image is exactly as long as the chosen device.
         EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 7));
       }},
      {"At2323With24C16",
       kAt2323,
       k24C16,
       "universal",
       Command::ReadDevice,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) {
         // Three different patterns, so that a read landing in the wrong image would show. With
         // this processor the EEPROM is read directly as type 1, after control 8, and no monitor
         // is loaded.
         u.SetMemory(1, Pattern(2048, 1));
         u.SetMemory(8, Pattern(128, 2));
         u.SetMemory(6, Pattern(2048, 3));
       },
       {"control 16 -> 01", "control 8 -> AA", "select 1 bits 11", "read 2048", "select 8 bits 10",
        "read 128", "select 6 bits 10", "read 2048"},
       {700, 700, 700, 700, 700},
       "All operation: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         EXPECT_EQ(core.FlashImage().Bytes(), Pattern(2048, 1));
         EXPECT_EQ(core.DataImage().Bytes(), Pattern(128, 2));
         EXPECT_EQ(core.ProgramImage().Bytes(), Pattern(2048, 3));
         // No configuration read: the panel shows the word 0xFFFF, the lock option "Unlock".
         EXPECT_EQ(ShownProtection(core), "Unlock");
       }},
      {"Pic84AAlone",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) {
         // The area is eight words: four ID words, three left at 0x3FFF and the configuration word
         // last, 16 bytes in all.
         u.SetMemory(3,
                     ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5}));
         u.SetMemory(4, Pattern(64, 9));
         u.SetMemory(2, WordPattern(1024));
       },
       {"select 3 bits 10", "read 16", "select 4 bits 10", "read 64", "select 2 bits 10",
        "read 2048"},
       {700, 700, 700, 700},
       "All operation: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         // One word feeds three places on the panel: 0x3FF5 gives the protection "CP off", the
         // oscillator "XT" and the label with its hex digits.
         EXPECT_EQ(core.ConfigWord(), 0x3FF5);
         EXPECT_EQ(core.DataImage().Bytes(), Pattern(64, 9));
         EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(1024));
         EXPECT_EQ(ShownProtection(core), "CP off");
         EXPECT_EQ(ShownOscillator(core), "XT");
         EXPECT_EQ(core.Panel().wordLabel, "Config word:3FF5");
       }},
      {"At8515Alone",
       kAt8515,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       nullptr,
       {"select 8 bits 12", "read 512", "select 6 bits 12", "read 8192"},
       {700, 700, 700, 700},
       "All operation: OK",
       {},
       nullptr},
      {"Pic876With24C64Protected",
       kPic876,
       k24C64,
       "chip=PIC16F876,eeprom=24C64,card=yes",
       Command::ReadDevice,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) { u.SetConfigWord(0x3F4F); },
       {"control 16 -> 01", "select 3 bits 13", "read 16"},
       {700, 700},
       kStatusBefore,
       {"message: Code protection is enabled. Further reading is disabled"},
       [](AppCore& core, ProgrammerUnit& u) {
         // The word that stopped the command is kept and can be shown. With an EEPROM chosen the
         // protection ends the read with a message, where the processor alone gets a question.
         EXPECT_EQ(core.ConfigWord(), 0x3F4F);
         EXPECT_EQ(u.EraseCount(), 0);  // the card is left untouched
       }},
      {"Pic84With24C02NoCard",
       kPic84,
       k24C02,
       "chip=PIC16F84,eeprom=24C02,card=no",
       Command::ReadDevice,
       nullptr,
       {"control 16 -> 00"},
       {},
       "Not found Smart Card!",
       {"message: Not found Smart Card!"},
       nullptr},
      {"Pic84AProtectedAnswerNo",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs& d) {
         // The answer must be queued before the command runs, because the question comes up in the
         // middle of the read.
         u.SetConfigWord(0x000F);
         d.QueueYesNo(false);
       },
       {"select 3 bits 10", "read 16"},
       {700, 700},
       kStatusBefore,
       {"question: Code protection is enabled | Read? -> no"},
       [](AppCore& core, ProgrammerUnit&) {
         // After a No the data and program images are still empty, but the configuration word
         // stays, as it was read before the question.
         EXPECT_TRUE(core.DataImage().Empty());
         EXPECT_TRUE(core.ProgramImage().Empty());
         EXPECT_EQ(core.ConfigWord(), 0x000F);
       }},
      {"Pic84AProtectedAnswerYes",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs& d) {
         // The same protected chip as in the case above, with the other answer: the read goes on
         // with the data and the program.
         u.SetConfigWord(0x000F);
         d.QueueYesNo(true);
       },
       {"select 3 bits 10", "read 16", "select 4 bits 10", "read 64", "select 2 bits 10",
        "read 2048"},
       {700, 700, 700, 700},
       "All operation: OK",
       {"question: Code protection is enabled | Read? -> yes"},
       [](AppCore& core, ProgrammerUnit&) {
         // A protected PIC reads its program memory as zeros.
         EXPECT_EQ(core.ProgramImage().Bytes(), std::vector<uint8_t>(2048, 0));
         EXPECT_EQ(ShownProtection(core), "CP on");
       }},
      {"Pic84With24C02Card",
       kPic84,
       k24C02,
       "chip=PIC16F84,eeprom=24C02,card=yes",
       Command::ReadDevice,
       nullptr,
       {"control 16 -> 01", "select 3 bits 10", "read 16", "select 4 bits 10", "read 64",
        "select 2 bits 10", "read 2048",
        // card preparation: erase, variant, monitor upload
        "control 4 -> AA", "control 0 -> AA", "select 2 bits 10", "write 512",
        // the EEPROM through the monitor, then the processor restored
        "select 9 bits 10", "read 256", "control 4 -> AA", "select 4 bits 10", "write 64",
        "select 2 bits 10", "write 2048", "select 3 bits 10", "write 16", "control 3 -> AA"},
       {700, 700, 700, 700, 300, 500, 400, 700, 1000, 500, 700, 700},
       "All operation: OK",
       {},
       nullptr},
      {"NothingChosen",
       kNoProcessor,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       nullptr,
       {},
       {},
       kStatusBefore,
       {},
       nullptr},
  };
}

// An EEPROM written alone is read back over the same length; processor memories are not. An empty
// image is skipped, but a processor's configuration or lock byte is still written and control 3
// ends the sequence. On a card the order is fixed: the monitor goes in first, the EEPROM is
// written through it as type 9, and then the processor is erased again and gets its own contents.
std::vector<PathCase> WriteDeviceCases() {
  return {
      {"EepromAlone256Bytes",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 256); },
       {"select 1 bits 8", "write 256", "select 1 bits 8", "read 256"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       [](AppCore&, ProgrammerUnit& u) {
         // Checked in the unit's memory, not just in the log, so that the bytes and not merely
         // their number are compared.
         EXPECT_EQ(u.MemoryBytes(1, 0, 256), Pattern(256, 0x20));
       }},
      {"EepromAlone100BytesPadded",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 100); },
       {"select 1 bits 8", "write 112", "select 1 bits 8", "read 112"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       [](AppCore& core, ProgrammerUnit& u) {
         // The length goes up to the next multiple of 16: 100 bytes become 112, or 7 times 16. The
         // 12 added bytes are 0xFF and stay in the core's image, so the image is longer after the
         // write.
         std::vector<uint8_t> expected = Pattern(100, 0x20);
         expected.resize(112, 0xFF);
         EXPECT_EQ(core.FlashImage().Bytes(), expected);
         EXPECT_EQ(u.MemoryBytes(1, 0, 112), expected);
       }},
      {"EepromAlone300BytesCut",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 300); },
       {"select 1 bits 8", "write 256", "select 1 bits 8", "read 256"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         // The cut to the 256 bytes of the device applies to the transfer alone; the image keeps
         // its 300 bytes.
         EXPECT_EQ(core.FlashImage().Bytes(), Pattern(300, 0x20));
       }},
      {"Eeprom24C00Sixteen",
       kNoProcessor,
       k24C00,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 16); },
       {"select 1 bits 4", "write 16", "select 1 bits 4", "read 16"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       nullptr},
      // Nothing is written, so nothing is read back: no read of 0 bytes goes to the unit.
      {"EepromAloneEmptyImage",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       nullptr,
       {},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       nullptr},
      {"Pic84AEmptyDataFullProgram",
       kPic84A,
       kNoFlash,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) {
         // The data image stays empty, so no select of memory 4 is expected, while the
         // configuration is written all the same.
         core.ProgramImage().Assign(WordPattern(1024));
       },
       {"control 4 -> AA", "select 2 bits 10", "write 2048", "select 3 bits 10", "write 16",
        "control 3 -> AA"},
       {700, 700, 400},
       "All operation: OK",
       {},
       [](AppCore&, ProgrammerUnit& u) {
         EXPECT_EQ(u.MemoryBytes(2, 0, 2048), WordPattern(1024));
         // Without a configuration read or chosen before, the word written is 0x3FFF.
         EXPECT_EQ(u.ConfigWord(), 0x3FFF);
       }},
      {"Pic84AHundredWords",
       kPic84A,
       kNoFlash,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) {
         // 100 words are sent as 200 bytes, although that is no multiple of 16: WRITE DEVICE does
         // not pad the program. WRITE BUFFER does, as WriteBufferPic84AShortImages shows.
         core.ProgramImage().Assign(WordPattern(100));
       },
       {"control 4 -> AA", "select 2 bits 10", "write 200", "select 3 bits 10", "write 16",
        "control 3 -> AA"},
       {700, 700, 400},
       "All operation: OK",
       {},
       nullptr},
      {"At8515Alone",
       kAt8515,
       kNoFlash,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) {
         // Both images have the full size of the chip's memories, so the lengths in the log are
         // the device's own, 512 and 8192.
         core.DataImage().Assign(Pattern(512, 5));
         core.ProgramImage().Assign(Pattern(8192, 6));
       },
       {"control 5 -> AA", "select 8 bits 12", "write 512", "select 6 bits 12", "write 8192",
        "select 7 bits 12", "write 1", "control 3 -> AA"},
       {700, 700, 400, 300},
       "All operation: OK",
       {},
       [](AppCore&, ProgrammerUnit& u) {
         // "Unlock" composes 0x0006; the lock byte is the word shifted right by one.
         EXPECT_EQ(u.MemoryBytes(7, 0, 1), std::vector<uint8_t>{0x03});
         EXPECT_EQ(u.MemoryBytes(8, 0, 512), Pattern(512, 5));
       }},
      {"At2323With24C02",
       kAt2323,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 256); },
       {"control 16 -> 01", "control 8 -> AA", "select 1 bits 8", "write 256", "select 1 bits 8",
        "read 256", "control 5 -> AA", "select 7 bits 10", "write 1", "control 3 -> AA"},
       {700, 700, 700, 700, 400, 300},
       "All operation: OK",
       {},
       nullptr},
      {"Pic84With24C04Card",
       kPic84,
       k24C04,
       "chip=PIC16F84,eeprom=24C04,card=yes",
       Command::WriteDevice,
       [](AppCore& core, ProgrammerUnit& u, FakeDialogs&) {
         // The program put into the unit gives the check something to lose. WRITE DEVICE does not
         // read the processor first, so this program is not brought back.
         FillFlash(core, 512);
         u.SetMemory(2, WordPattern(1024));
       },
       {"control 16 -> 01", "control 4 -> AA", "control 0 -> AA", "select 2 bits 10", "write 512",
        "select 9 bits 10", "write 512", "control 4 -> AA", "select 3 bits 10", "write 16",
        "control 3 -> AA"},
       {300, 500, 400, 700, 700, 700, 700, 400},
       "All operation: OK",
       {},
       [](AppCore&, ProgrammerUnit& u) {
         // The bytes were sent to type 9, the EEPROM behind the monitor, and are found in memory
         // 1.
         EXPECT_EQ(u.MemoryBytes(1, 0, 512), Pattern(512, 0x20));
         // With empty processor images the card's processor ends erased but for its
         // configuration words.
         std::vector<uint8_t> erased;
         // An erased PIC word is 0x3FFF, stored low byte first as FF 3F, and not a pair of FF
         // bytes.
         for (int i = 0; i < 1024; ++i) erased.insert(erased.end(), {0xFF, 0x3F});
         EXPECT_EQ(u.MemoryBytes(2, 0, 2048), erased);
         EXPECT_EQ(u.ConfigWord(), 0x3FFF);
       }},
      {"Pic84With24C02NoCard",
       kPic84,
       k24C02,
       "chip=PIC16F84,eeprom=24C02,card=no",
       Command::WriteDevice,
       nullptr,
       {"control 16 -> 00"},
       {},
       "Not found Smart Card!",
       {"message: Not found Smart Card!"},
       nullptr},
  };
}

// The buffer has its own memory types: 18 for the program, 19 for the configuration and 20 for the
// data of PIC and AVR alike. The EEPROM is 17 when chosen alone and 22 beside a processor. No
// control commands are expected, as there is no card to find and no chip to erase, and nothing is
// read back after a write. A read takes the EEPROM last, a write sends it before the
// configuration.
std::vector<PathCase> BufferCases() {
  return {
      {"ReadBufferEepromAlone24C16",
       kNoProcessor,
       k24C16,
       "universal",
       Command::ReadBuffer,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) { u.SetMemory(17, Pattern(2048, 4)); },
       {"select 17 bits 11", "read 2048"},
       {},
       "Loading EEPROM: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         // Read from type 17, the place of an EEPROM chosen without a processor.
         EXPECT_EQ(core.FlashImage().Bytes(), Pattern(2048, 4));
       }},
      {"WriteBufferEepromAlone24C16",
       kNoProcessor,
       k24C16,
       "universal",
       Command::WriteBuffer,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 2048); },
       {"select 17 bits 11", "write 2048"},
       {},
       "Writing EEPROM: OK",
       {},
       [](AppCore&, ProgrammerUnit& u) {
         // The log ends with the write, so the unit's memory is the one proof that the bytes
         // arrived.
         EXPECT_EQ(u.MemoryBytes(17, 0, 2048), Pattern(2048, 0x20));
       }},
      {"ReadBufferPic84A",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadBuffer,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) {
         // The ID words are stored here as the plain numbers 1 to 4, unlike the 0x3F81 to 0x3F84
         // expected afterwards, which shows that they pass through the panel.
         u.SetMemory(19, ConfigArea({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5}));
       },
       {"select 20 bits 10", "read 64", "select 18 bits 10", "read 2048", "select 19 bits 10",
        "read 16"},
       {400, 400},
       "All operation: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         EXPECT_EQ(core.ConfigWord(), 0x3FF5);
         EXPECT_EQ(core.Panel().wordLabel, "Config word:3FF5");
         // The ID digits shown, written back as ID words.
         EXPECT_EQ(core.ConfigImage().Bytes(),
                   ConfigArea({0x3F81, 0x3F82, 0x3F83, 0x3F84, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5}));
       }},
      {"ReadBufferAt8515",
       kAt8515,
       kNoFlash,
       "universal",
       Command::ReadBuffer,
       nullptr,
       {"select 20 bits 12", "read 512", "select 18 bits 12", "read 8192", "select 19 bits 12",
        "read 16"},
       {400, 400},
       "All operation: OK",
       {},
       nullptr},
      {"ReadBufferPic84With24C02",
       kPic84,
       k24C02,
       "universal",
       Command::ReadBuffer,
       [](AppCore&, ProgrammerUnit& u, FakeDialogs&) { u.SetMemory(22, Pattern(256, 0x40)); },
       {"select 20 bits 10", "read 64", "select 18 bits 10", "read 2048", "select 19 bits 10",
        "read 16", "select 22 bits 10", "read 256"},
       {400, 400, 400},
       "All operation: OK",
       {},
       [](AppCore& core, ProgrammerUnit&) {
         // Filled through type 22, so a read from type 17 would not give this pattern.
         EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 0x40));
       }},
      {"WriteBufferPic84AShortImages",
       kPic84A,
       kNoFlash,
       "universal",
       Command::WriteBuffer,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) {
         // None of these lengths is a multiple of 16. The EEPROM image is filled although no
         // EEPROM is chosen, to show that it is neither sent nor padded.
         core.DataImage().Assign(Pattern(50, 1));
         core.ProgramImage().Assign(WordPattern(100));
         FillFlash(core, 40);
       },
       {"select 20 bits 10", "write 64", "select 18 bits 10", "write 224", "select 19 bits 10",
        "write 16"},
       {300, 300, 300},
       "All operation: OK",
       {},
       [](AppCore& core, ProgrammerUnit& u) {
         // 50 bytes go up to 64, which here is also the size of the chip's data memory.
         std::vector<uint8_t> data = Pattern(50, 1);
         data.resize(64, 0xFF);
         EXPECT_EQ(core.DataImage().Bytes(), data);
         // The 200 bytes of the program go up to 224, or 14 times 16. The padding is written as
         // bytes of 0xFF, so it does not form erased PIC words, which would be 0x3FFF.
         std::vector<uint8_t> program = WordPattern(100);
         program.resize(224, 0xFF);  // 112 words, the last 12 of them 0xFFFF
         EXPECT_EQ(core.ProgramImage().Bytes(), program);
         // The padded bytes reach the unit as well, not just the core's image.
         EXPECT_EQ(u.MemoryBytes(18, 0, 224), program);
         // Still 40 bytes: padding is left to the images that are sent.
         EXPECT_EQ(core.FlashImage().Bytes(), Pattern(40, 0x20));
       }},
      {"WriteBufferPic84With24C02",
       kPic84,
       k24C02,
       "universal",
       Command::WriteBuffer,
       [](AppCore& core, ProgrammerUnit&, FakeDialogs&) { FillFlash(core, 256); },
       {"select 22 bits 10", "write 256", "select 19 bits 10", "write 16"},
       {300, 300, 300, 300},
       "All operation: OK",
       {},
       [](AppCore&, ProgrammerUnit& u) {
         // The processor images are empty, so apart from the EEPROM just the configuration area is
         // sent.
         EXPECT_EQ(u.MemoryBytes(22, 0, 256), Pattern(256, 0x20));
         // Offset 14 is the eighth and last word of the area, the configuration word: 0x3FFF with
         // its low byte first.
         EXPECT_EQ(u.MemoryBytes(19, 14, 2), (std::vector<uint8_t>{0xFF, 0x3F}));
       }},
  };
}

// Shared by the three lists below; a name has to be unique within its own list.
std::string CaseName(const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; }

// The three lists run through the same test body. The first argument starts the full test name, as
// in ReadDevice/DevicePathTest.LogPausesStatusAndImages/Pic84AAlone, so the cases of one command
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(ReadDevice, DevicePathTest, ::testing::ValuesIn(ReadDeviceCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(WriteDevice, DevicePathTest, ::testing::ValuesIn(WriteDeviceCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Buffer, DevicePathTest, ::testing::ValuesIn(BufferCases()), CaseName);

}  // namespace
