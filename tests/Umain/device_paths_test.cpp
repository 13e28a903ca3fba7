// The paths of READ DEVICE, WRITE DEVICE, READ BUFFER and WRITE BUFFER against the simulated
// programmer unit: the decoded command log, the pauses, the final status, the boxes shown and
// the images afterwards.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <functional>

#include "UDump8/qt/tdump8_view.h"
#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

// Runs one READ or WRITE command against the simulated unit for each table entry and compares what
// it leaves behind. An entry names the devices, the unit's setup and a prepare step, then the log,
// pauses, status and boxes expected. The test chooses the devices, prepares, clears the recorded
// log, clicks the command and compares; the expected loaded flags and grid contents it works out
// itself from the command and the choices. Three functions build the tables for READ DEVICE, WRITE
// DEVICE and the two buffer commands. The numbers in the select entries tell the unit's memories
// apart.
struct PathCase {
  const char* name;
  // Item number in the processor list, chosen before prepare runs; above 0 a processor counts as
  // chosen, and a reading command must then set its loaded flags. flash works the same way for the
  // EEPROM list.
  int proc;
  int flash;
  const char* setup;
  Command command;
  // Runs after the devices are chosen, before the command (fills images, unit memories, answers).
  std::function<void(TForm1&, ProgrammerUnit&, FakeDialogs&)> prepare;
  // The whole log in order, from the click on; a single extra select or read fails the case.
  std::vector<std::string> events;
  std::vector<int64_t> pausesMs;
  std::string status;
  std::vector<std::string> dialogs;
  // Further checks of the images and the unit afterwards.
  std::function<void(TForm1&, ProgrammerUnit&)> check;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// DeviceFixture already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base a second time.
class DevicePathTest : public DeviceFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DevicePathTest, LogPausesStatusAndImages) {
  const PathCase& c = GetParam();
  TForm1& w = Start(c.setup);
  ChooseDevices(c.proc, c.flash);
  if (c.prepare) c.prepare(w, Unit(), Dialogs());
  // Drops what choosing and preparing have logged. The answers queued and the memories set by
  // prepare have to outlast this, since the command needs them.
  Reset();

  Click(w, c.command);

  EXPECT_EQ(Events(), c.events);
  EXPECT_EQ(PausesMs(), c.pausesMs);
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(Dialogs().Log(), c.dialogs);
  // Holds for each way out, also after a missing card or a refused protected chip: the panel is
  // hidden again, the bar is at 0 and no operation is left running.
  EXPECT_TRUE(w.Panel1->isHidden());
  EXPECT_EQ(w.ProgressBar1->value(), 0);
  EXPECT_FALSE(w.Core().OperationRunning());

  // The reading commands set the loaded flags and reload the grids of the chosen devices.
  const bool reading = c.command == Command::ReadDevice || c.command == Command::ReadBuffer;
  // The flags follow the choice of devices and not the success of the reading: the case without a
  // card expects them set although nothing was read. The processor stands for program and data,
  // the EEPROM list for the flash flag.
  EXPECT_EQ(w.Core().FileSources().ProgramLoaded, reading && c.proc > 0);
  EXPECT_EQ(w.Core().FileSources().DataLoaded, reading && c.proc > 0);
  EXPECT_EQ(w.Core().FileSources().FlashLoaded, reading && c.flash > 0);
  if (reading && c.proc > 0) {
    EXPECT_EQ(w.dump81->Logic().ImageCopy, w.Core().ProgramImage());
    EXPECT_EQ(w.dump81->Logic().BitWidth, 16);
    EXPECT_EQ(w.dump82->Logic().ImageCopy, w.Core().DataImage());
  }
  if (reading && c.flash > 0) {
    EXPECT_EQ(w.dump83->Logic().ImageCopy, w.Core().FlashImage());
  }
  if (c.check) c.check(w, Unit());
}

void FillFlash(TForm1& w, size_t n) { w.Core().FlashImage().Assign(Pattern(n, 0x20)); }

// For memory 1 the bits give the size as a power of two: 256 bytes give 8, 2048 give 11; a
// processor uses one value for all its memories. When the EEPROM sits on a card, as in
// Pic84With24C02Card, configuration, data and program are read first, because the chip is then
// erased to take the 512 byte monitor. The EEPROM is read through select 9, and afterwards data,
// program and configuration are written back in that order.
std::vector<PathCase> ReadDeviceCases() {
  return {
      {"EepromAlone24C02",
       kNoProcessor,
       k24C02,
       "universal",
       Command::ReadDevice,
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) { u.SetMemory(1, Pattern(256, 7)); },
       {"select 1 bits 8", "read 256"},
       {700},
       "Loading EEPROM: OK",
       {},
       [](TForm1& w, ProgrammerUnit&) {
         EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(256, 7));
       }},
      {"At2323With24C16",
       kAt2323,
       k24C16,
       "universal",
       Command::ReadDevice,
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) {
         // Each memory gets a different start value, so an image filled from the wrong one would
         // not match: 1 is the EEPROM, 8 the data, 6 the program.
         u.SetMemory(1, Pattern(2048, 1));
         u.SetMemory(8, Pattern(128, 2));
         u.SetMemory(6, Pattern(2048, 3));
       },
       {"control 16 -> 01", "control 8 -> AA", "select 1 bits 11", "read 2048", "select 8 bits 10",
        "read 128", "select 6 bits 10", "read 2048"},
       {700, 700, 700, 700, 700},
       "All operation: OK",
       {},
       [](TForm1& w, ProgrammerUnit&) {
         EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(2048, 1));
         EXPECT_EQ(w.Core().DataImage().Bytes(), Pattern(128, 2));
         EXPECT_EQ(w.Core().ProgramImage().Bytes(), Pattern(2048, 3));
         // No configuration read: the panel shows the word 0xFFFF, the lock option "Unlock".
         EXPECT_EQ(w.CPbox->currentText().toStdString(), "Unlock");
       }},
      {"Pic84AAlone",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) {
         // Eight words make the 16 bytes read. The first four carry the ID digits 1 to 4 in their
         // low digit and the last is the configuration word.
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
       [](TForm1& w, ProgrammerUnit&) {
         EXPECT_EQ(w.Core().ConfigWord(), 0x3FF5);
         EXPECT_EQ(w.Core().DataImage().Bytes(), Pattern(64, 9));
         EXPECT_EQ(w.Core().ProgramImage().Bytes(), WordPattern(1024));
         // In 0x3FF5 bits 4 to 13 are all 1, which means no protection, and the two lowest bits
         // are 01, which select XT.
         EXPECT_EQ(w.CPbox->currentText().toStdString(), "CP off");
         EXPECT_EQ(w.OSCbox->currentText().toStdString(), "XT");
         EXPECT_EQ(w.Labconf->text().toStdString(), "Config word:3FF5");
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
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) { u.SetConfigWord(0x3F4F); },
       {"control 16 -> 01", "select 3 bits 13", "read 16"},
       {700, 700},
       kStatusBefore,
       {"message: Code protection is enabled. Further reading is disabled"},
       [](TForm1& w, ProgrammerUnit& u) {
         // 0x3F4F has bits 4 and 5 at 0, so the chip is protected. Reaching the EEPROM on the card
         // would mean erasing the processor, and a protected one cannot be read first and put
         // back, so the command ends with a message and no question.
         EXPECT_EQ(w.Core().ConfigWord(), 0x3F4F);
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
       [](TForm1&, ProgrammerUnit& u, FakeDialogs& d) {
         // Bits 4 to 13 are 0 in this word, which turns protection on. No EEPROM is chosen here,
         // so the user is asked and may go on.
         u.SetConfigWord(0x000F);
         d.QueueYesNo(false);
       },
       {"select 3 bits 10", "read 16"},
       {700, 700},
       kStatusBefore,
       {"question: Code protection is enabled | Read? -> no"},
       [](TForm1& w, ProgrammerUnit&) {
         // After no the command stops behind the configuration: both images stay empty, but the
         // word just read is kept.
         EXPECT_TRUE(w.Core().DataImage().Empty());
         EXPECT_TRUE(w.Core().ProgramImage().Empty());
         EXPECT_EQ(w.Core().ConfigWord(), 0x000F);
       }},
      {"Pic84AProtectedAnswerYes",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadDevice,
       [](TForm1&, ProgrammerUnit& u, FakeDialogs& d) {
         u.SetConfigWord(0x000F);
         d.QueueYesNo(true);
       },
       {"select 3 bits 10", "read 16", "select 4 bits 10", "read 64", "select 2 bits 10",
        "read 2048"},
       {700, 700, 700, 700},
       "All operation: OK",
       {"question: Code protection is enabled | Read? -> yes"},
       [](TForm1& w, ProgrammerUnit&) {
         // A protected PIC reads its program memory as zeros.
         EXPECT_EQ(w.Core().ProgramImage().Bytes(), std::vector<uint8_t>(2048, 0));
         EXPECT_EQ(w.CPbox->currentText().toStdString(), "CP on");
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

// A separate EEPROM is read back after writing, with as many bytes as were written, while the
// processor's memories show no read in the log. A PIC is erased by control 4 before its memories
// are written, an empty image is left out, and the configuration or lock byte comes last, just
// before control 3.
std::vector<PathCase> WriteDeviceCases() {
  return {
      {"EepromAlone256Bytes",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 256); },
       {"select 1 bits 8", "write 256", "select 1 bits 8", "read 256"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       [](TForm1&, ProgrammerUnit& u) { EXPECT_EQ(u.MemoryBytes(1, 0, 256), Pattern(256, 0x20)); }},
      {"EepromAlone100BytesPadded",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 100); },
       {"select 1 bits 8", "write 112", "select 1 bits 8", "read 112"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       [](TForm1& w, ProgrammerUnit& u) {
         // 100 bytes are filled with 0xFF up to 112 = 7 * 16. The window's image grows as well,
         // not only the bytes sent.
         std::vector<uint8_t> expected = Pattern(100, 0x20);
         expected.resize(112, 0xFF);
         EXPECT_EQ(w.Core().FlashImage().Bytes(), expected);
         EXPECT_EQ(u.MemoryBytes(1, 0, 112), expected);
       }},
      {"EepromAlone300BytesCut",
       kNoProcessor,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 300); },
       {"select 1 bits 8", "write 256", "select 1 bits 8", "read 256"},
       {700, 700},
       "Writing EXP FLASH: OK",
       {},
       [](TForm1& w, ProgrammerUnit&) {
         // Only the 256 bytes that fit the chip are sent; the image itself keeps all 300.
         EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(300, 0x20));
       }},
      {"Eeprom24C00Sixteen",
       kNoProcessor,
       k24C00,
       "universal",
       Command::WriteDevice,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 16); },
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
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) {
         // Only the program is filled: the empty data image gives no select 4, and the 16
         // configuration bytes are written even though none were loaded.
         w.Core().ProgramImage().Assign(WordPattern(1024));
       },
       {"control 4 -> AA", "select 2 bits 10", "write 2048", "select 3 bits 10", "write 16",
        "control 3 -> AA"},
       {700, 700, 400},
       "All operation: OK",
       {},
       [](TForm1&, ProgrammerUnit& u) {
         EXPECT_EQ(u.MemoryBytes(2, 0, 2048), WordPattern(1024));
         EXPECT_EQ(u.ConfigWord(), 0x3FFF);
       }},
      {"Pic84AHundredWords",
       kPic84A,
       kNoFlash,
       "universal",
       Command::WriteDevice,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) {
         // 100 words are 200 bytes and go out without padding, unlike WRITE BUFFER, which sends
         // 224 for the same image.
         w.Core().ProgramImage().Assign(WordPattern(100));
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
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) {
         w.Core().DataImage().Assign(Pattern(512, 5));
         w.Core().ProgramImage().Assign(Pattern(8192, 6));
       },
       {"control 5 -> AA", "select 8 bits 12", "write 512", "select 6 bits 12", "write 8192",
        "select 7 bits 12", "write 1", "control 3 -> AA"},
       {700, 700, 400, 300},
       "All operation: OK",
       {},
       [](TForm1&, ProgrammerUnit& u) {
         // "Unlock" composes 0x0006; the lock byte is the word shifted right by one.
         EXPECT_EQ(u.MemoryBytes(7, 0, 1), std::vector<uint8_t>{0x03});
         EXPECT_EQ(u.MemoryBytes(8, 0, 512), Pattern(512, 5));
       }},
      {"At2323With24C02",
       kAt2323,
       k24C02,
       "universal",
       Command::WriteDevice,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 256); },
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
       [](TForm1& w, ProgrammerUnit& u, FakeDialogs&) {
         FillFlash(w, 512);
         // Program words that are in the chip but not in the window's images, so that the check
         // can see them erased.
         u.SetMemory(2, WordPattern(1024));
       },
       {"control 16 -> 01", "control 4 -> AA", "control 0 -> AA", "select 2 bits 10", "write 512",
        "select 9 bits 10", "write 512", "control 4 -> AA", "select 3 bits 10", "write 16",
        "control 3 -> AA"},
       {300, 500, 400, 700, 700, 700, 700, 400},
       "All operation: OK",
       {},
       [](TForm1&, ProgrammerUnit& u) {
         // Written through select 9, the monitor's way, yet found in memory 1 afterwards, the
         // EEPROM itself.
         EXPECT_EQ(u.MemoryBytes(1, 0, 512), Pattern(512, 0x20));
         // With empty processor images the card's processor ends erased but for its
         // configuration words.
         std::vector<uint8_t> erased;
         // An erased 14-bit word is 0x3FFF, stored low byte first as FF 3F; 1024 of them make the
         // 2048 bytes.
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

// The buffer has memories of its own: 17 for an EEPROM alone, 18 program, 19 configuration, 20
// data and 22 for an EEPROM chosen together with a processor. These cases log no control entry, so
// no card is looked for and no chip is erased.
std::vector<PathCase> BufferCases() {
  return {
      {"ReadBufferEepromAlone24C16",
       kNoProcessor,
       k24C16,
       "universal",
       Command::ReadBuffer,
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) { u.SetMemory(17, Pattern(2048, 4)); },
       {"select 17 bits 11", "read 2048"},
       {},
       "Loading EEPROM: OK",
       {},
       [](TForm1& w, ProgrammerUnit&) {
         EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(2048, 4));
       }},
      {"WriteBufferEepromAlone24C16",
       kNoProcessor,
       k24C16,
       "universal",
       Command::WriteBuffer,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 2048); },
       {"select 17 bits 11", "write 2048"},
       {},
       "Writing EEPROM: OK",
       {},
       [](TForm1&, ProgrammerUnit& u) {
         EXPECT_EQ(u.MemoryBytes(17, 0, 2048), Pattern(2048, 0x20));
       }},
      {"ReadBufferPic84A",
       kPic84A,
       kNoFlash,
       "universal",
       Command::ReadBuffer,
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) {
         // The ID words hold bare digits here. After the reading the configuration image has them
         // as 0x3F80 plus the digit, 1 as 0x3F81, so it differs from the bytes in the unit.
         u.SetMemory(19, ConfigArea({1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF5}));
       },
       {"select 20 bits 10", "read 64", "select 18 bits 10", "read 2048", "select 19 bits 10",
        "read 16"},
       {400, 400},
       "All operation: OK",
       {},
       [](TForm1& w, ProgrammerUnit&) {
         EXPECT_EQ(w.Core().ConfigWord(), 0x3FF5);
         EXPECT_EQ(w.Labconf->text().toStdString(), "Config word:3FF5");
         // The ID digits shown, written back as ID words.
         EXPECT_EQ(w.Core().ConfigImage().Bytes(),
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
       [](TForm1&, ProgrammerUnit& u, FakeDialogs&) { u.SetMemory(22, Pattern(256, 0x40)); },
       {"select 20 bits 10", "read 64", "select 18 bits 10", "read 2048", "select 19 bits 10",
        "read 16", "select 22 bits 10", "read 256"},
       {400, 400, 400},
       "All operation: OK",
       {},
       [](TForm1& w, ProgrammerUnit&) {
         EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(256, 0x40));
       }},
      {"WriteBufferPic84AShortImages",
       kPic84A,
       kNoFlash,
       "universal",
       Command::WriteBuffer,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) {
         w.Core().DataImage().Assign(Pattern(50, 1));
         w.Core().ProgramImage().Assign(WordPattern(100));
         // No EEPROM is chosen, so this image must neither be sent nor padded: the log has no
         // select 17 or 22, and it keeps its 40 bytes.
         FillFlash(w, 40);
       },
       {"select 20 bits 10", "write 64", "select 18 bits 10", "write 224", "select 19 bits 10",
        "write 16"},
       {300, 300, 300},
       "All operation: OK",
       {},
       [](TForm1& w, ProgrammerUnit& u) {
         std::vector<uint8_t> data = Pattern(50, 1);
         data.resize(64, 0xFF);
         EXPECT_EQ(w.Core().DataImage().Bytes(), data);
         std::vector<uint8_t> program = WordPattern(100);
         program.resize(224, 0xFF);  // 112 words, the last 12 of them 0xFFFF
         // The rounding goes by 16 words: 100 become 112, which is 224 bytes. The filled image is
         // kept in the window and is what the unit got.
         EXPECT_EQ(w.Core().ProgramImage().Bytes(), program);
         EXPECT_EQ(u.MemoryBytes(18, 0, 224), program);
         EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(40, 0x20));
       }},
      {"WriteBufferPic84With24C02",
       kPic84,
       k24C02,
       "universal",
       Command::WriteBuffer,
       [](TForm1& w, ProgrammerUnit&, FakeDialogs&) { FillFlash(w, 256); },
       {"select 22 bits 10", "write 256", "select 19 bits 10", "write 16"},
       {300, 300, 300, 300},
       "All operation: OK",
       {},
       [](TForm1&, ProgrammerUnit& u) {
         EXPECT_EQ(u.MemoryBytes(22, 0, 256), Pattern(256, 0x20));
         // Bytes 14 and 15 are the eighth word, the configuration word 0x3FFF with its low byte
         // first.
         EXPECT_EQ(u.MemoryBytes(19, 14, 2), (std::vector<uint8_t>{0xFF, 0x3F}));
       }},
  };
}

// The names become parts of test names, so they may use only letters, digits and underscores and
// must be unique within one table.
std::string CaseName(const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; }

// The first argument keeps equal case names of different tables apart, such as At8515Alone for
// reading and for writing.
INSTANTIATE_TEST_SUITE_P(ReadDevice, DevicePathTest, ::testing::ValuesIn(ReadDeviceCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(WriteDevice, DevicePathTest, ::testing::ValuesIn(WriteDeviceCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Buffer, DevicePathTest, ::testing::ValuesIn(BufferCases()), CaseName);

}  // namespace
