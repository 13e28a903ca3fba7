// The device commands of devops against the in-process programmer unit, with a fake host: the
// whole log of decoded commands and host calls in order, the error text a failure leaves, and
// the images, names and read records afterwards.
#include <fstream>
#include <functional>

#include "device_bench.h"
#include "link/monitor.h"
#include "support/monitor_bytes.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// Selects the one DeviceOperations call a row makes. The switch in the test body has no default,
// so a new value needs its own case there; without one the row would run no command at all.
enum class Command { ReadDevice, WriteDevice, ReadBuffer, WriteBuffer };

// One row is one complete run: a bench with these devices, one command, then the log, the error
// text and the bench's state compared. Rows are brace-initialised by position, so a field added in
// the middle shifts the later values of each row. "NO PROCESSOR" and "NO FLASH" stand for a device
// that is not chosen.
struct OpCase {
  const char* name;
  const char* setup;
  const char* processor;
  const char* eeprom;
  Command command;
  // May change anything on the bench, workDir included, because workDir is set before it runs. A
  // nullptr is skipped, which leaves the bench as the setup text made it.
  std::function<void(DeviceBench&)> prepare;  // after the devices are set, before the command
  std::vector<std::string> log;
  // Independent of the error text: the NoCard row returns normally and still leaves a message, so
  // it has false here beside a text.
  bool throws;        // the command ends with ExhError
  // A nullptr demands an empty text only when throws is false. With throws true the body compares
  // no text, and the row has to look at it in check, as MonitorFileMissingTouchesNothing does.
  const char* error;  // the processor's or EEPROM's error text afterwards; nullptr: none
  std::function<void(DeviceBench&)> check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures; otherwise it would dump the struct's raw bytes.
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// A monitor file of 1024 recognisable bytes (not the demonstration file) that the card
// preparation accepts.
std::vector<uint8_t> MonitorBytes() { return AcceptedMonitor(Pattern(1024, 0x30)); }

// The data of the first decoded command with this text ("write 512").
std::vector<uint8_t> DataOf(const ProgrammerUnit& unit, const std::string& text) {
  // The first match wins, which matters when a text occurs twice. In the PIC16F627 row "write 16"
  // is sent once by the card preparation and again for the final configuration, and this returns
  // the preparation's bytes.
  for (const UnitEvent& e : unit.Events()) {
    if (e.ToString() == text) return e.bytes;
  }
  // Records the failure without leaving the function, since the fatal form cannot be used where a
  // value is returned. The caller then gets an empty vector and must not index it unchecked.
  ADD_FAILURE() << "no '" << text << "' on the wire";
  return {};
}

class DeviceOperationsTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(DeviceOperationsTest, WholeLogErrorAndImages) {
  const OpCase& c = GetParam();
  // Declared before the bench, so it is destroyed after it and the directory object outlives the
  // operations that look for the monitor file there.
  TempDir dir;
  {
    const auto bytes = MonitorBytes();
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before a command opens it.
    std::ofstream(dir.File("Monit.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  DeviceBench b(c.setup, c.processor, c.eeprom);
  b.workDir = dir.Path();
  if (c.prepare) c.prepare(b);
  // Drops what the setup and prepare caused, so that the first match in DataOf belongs to the
  // command under test.
  b.unit.ClearEvents();

  DeviceOperations ops = b.Operations();
  bool threw = false;
  // Only ExhError counts as an expected ending. Any other exception leaves the test body and
  // GoogleTest reports it as a failure of its own. After a caught one the checks below still run,
  // so a failing command's log is compared just as strictly.
  try {
    switch (c.command) {
      case Command::ReadDevice:
        ops.ReadDevice();
        break;
      case Command::WriteDevice:
        ops.WriteDevice();
        break;
      case Command::ReadBuffer:
        ops.ReadBuffer();
        break;
      case Command::WriteBuffer:
        ops.WriteBuffer();
        break;
    }
  } catch (const ExhError&) {
    threw = true;
  }

  EXPECT_EQ(b.host.Log(), c.log);
  EXPECT_EQ(threw, c.throws);
  // The processor's text takes precedence; the EEPROM's is looked at only when the processor has
  // none, as in the stuck-cell row, where no processor is chosen.
  const std::string& text = b.processor.ErrorText.empty() ? b.eeprom.ErrorText
                                                          : b.processor.ErrorText;
  if (c.error) {
    EXPECT_EQ(text, c.error);
  } else if (!c.throws) {
    EXPECT_EQ(text, "");
  }
  // Reached even when a comparison above has failed, because those are EXPECTs, so a check cannot
  // assume that the log matched.
  if (c.check) c.check(b);
}

// A PIC16F84 card read up to the EEPROM's read through the monitor: card check, configuration,
// data and program, then the card preparation for reading.
const std::vector<std::string> kPic84CardReadToEeprom = {
    "wire: control 16 -> 01",
    "delay 700",
    "wire: select 3 bits 10",
    "wire: read 16",
    "delay 700",
    "panel shows 3FFF",
    "delay 700",
    "status: m5",
    "wire: select 4 bits 10",
    "wire: read 64",
    "status: m6",
    "delay 700",
    "wire: select 2 bits 10",
    "wire: read 2048",
    "status: m4",
    "status: m7",
    "delay 300",
    "wire: control 4 -> AA",
    "delay 500",
    "wire: control 0 -> AA",
    "delay 400",
    "wire: select 2 bits 10",
    "wire: write 512",
    "status: m8",
    "delay 700",
    "wire: select 9 bits 10",
    "wire: read 256",
};

// The head is taken by value, so extending it leaves the shared kPic84CardReadToEeprom unchanged
// for the row that uses it as its whole log.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<OpCase> ReadCases() {
  return {
      {"EepromAloneDirect",
       "universal",
       "NO PROCESSOR",
       "24C02",
       Command::ReadDevice,
       [](DeviceBench& b) { b.unit.SetMemory(1, Pattern(256, 7)); },
       {"status: Loading EEPROM", "delay 700", "wire: select 1 bits 8", "wire: read 256",
        "status: Loading EEPROM: OK"},
       false,
       nullptr,
       [](DeviceBench& b) {
         EXPECT_EQ(b.flash.Bytes(), Pattern(256, 7));
         EXPECT_EQ(b.flashFile, "");  // emptied: a quick save must not overwrite the file
         EXPECT_EQ(b.programFile, "program.hex");
         // The read record must be complete: 256 bytes received for a 24C02, the same count as in
         // "read 256".
         EXPECT_EQ(b.flashRead.received, 256u);
         EXPECT_FALSE(b.flashRead.Incomplete());
       }},
      {"At2323BesideEeprom",
       "universal",
       "AT90S2323",
       "24C16",
       Command::ReadDevice,
       [](DeviceBench& b) {
         // Memories 1, 8 and 6 are the numbers the log selects for EEPROM, data and program. Each
         // gets a different pattern, so an image filled from the wrong memory would show.
         b.unit.SetMemory(1, Pattern(2048, 1));
         b.unit.SetMemory(8, Pattern(128, 2));
         b.unit.SetMemory(6, Pattern(2048, 3));
       },
       {"wire: control 16 -> 01", "wire: control 8 -> AA", "status: Loading EEPROM", "delay 700",
        "wire: select 1 bits 11", "wire: read 2048", "status: Loading EEPROM: OK", "delay 700",
        "delay 700", "panel shows FFFF", "delay 700", "status: m5", "wire: select 8 bits 10",
        "wire: read 128", "status: m6", "delay 700", "wire: select 6 bits 10", "wire: read 2048",
        "status: m4"},
       false,
       nullptr,
       [](DeviceBench& b) {
         // Although a card answers and both devices are chosen, the EEPROM is read directly
         // through select 1. No monitor is loaded and nothing has to be written back.
         EXPECT_EQ(b.flash.Bytes(), Pattern(2048, 1));
         EXPECT_EQ(b.data.Bytes(), Pattern(128, 2));
         EXPECT_EQ(b.program.Bytes(), Pattern(2048, 3));
       }},
      {"Pic84CardWithMonitor", "chip=PIC16F84,eeprom=24C02,card=yes", "PIC16F(C)84", "24C02",
       Command::ReadDevice,
       [](DeviceBench& b) {
         // The bytes go into memory 1, yet the log reads them with select 9: with the monitor
         // running, the unit serves the same EEPROM through the card's processor.
         b.unit.SetMemory(1, Pattern(256, 0x55));
         // Differs from the 3FFF read from the card, so the check can tell that the word written
         // back is the one composed from the panel.
         b.host.panelWord = 0x3FF1;
       },
       With(kPic84CardReadToEeprom,
            {"delay 1000", "wire: control 4 -> AA", "delay 500", "status: m9",
             "wire: select 4 bits 10", "wire: write 64", "delay 700", "status: m10",
             "wire: select 2 bits 10", "wire: write 2048", "delay 700", "panel composes 3FF1",
             "wire: select 3 bits 10", "wire: write 16", "wire: control 3 -> AA", "status: m4"}),
       false, nullptr,
       [](DeviceBench& b) {
         EXPECT_EQ(b.flash.Bytes(), Pattern(256, 0x55));
         // Reading a 24C02: parameter 0x48, and the PIC's slot the instruction returning it.
         EXPECT_EQ(b.monitor.WordAt(kPicSlotOffset, 0), 0x3448);
         // The AVR slot holds the bare parameter 0x0048, while the PIC slot holds 0x3400 + 0x48 =
         // 0x3448.
         EXPECT_EQ(b.monitor.WordAt(kAvrSlotOffset, 0), 0x0048);
         // A PIC gets the first 512 of the file's 1024 bytes, with the parameter word in the last
         // two, low byte first: 0x3448 becomes 48 at 510 and 34 at 511. MonitorBytes gives the
         // same bytes on each call, so it can stand for the file here.
         std::vector<uint8_t> upload = MonitorBytes();
         upload.resize(512);
         upload[510] = 0x48;
         upload[511] = 0x34;
         EXPECT_EQ(DataOf(b.unit, "write 512"), upload);
         EXPECT_EQ(b.configWord, 0x3FF1);
         EXPECT_EQ(b.unit.ConfigWord(), 0x3FF1);
       }},
      {"Pic876ProtectedBesideCard",
       "chip=PIC16F876,eeprom=24C64,card=yes",
       "PIC16F876",
       "24C64",
       Command::ReadDevice,
       [](DeviceBench& b) { b.unit.SetConfigWord(0x3F4F); },
       {"wire: control 16 -> 01", "delay 700", "wire: select 3 bits 13", "wire: read 16",
        "delay 700", "message: m0"},
       false,
       nullptr,
       [](DeviceBench& b) {
         EXPECT_EQ(b.configWord, 0x3F4F);
         // The protected word ends the command with a message right after the configuration read,
         // before the data and program reads and the erase that would have followed.
         EXPECT_EQ(b.unit.EraseCount(), 0);
       }},
      {"Pic84AProtectedAnswerNo",
       "universal",
       "PIC16F84A",
       "NO FLASH",
       Command::ReadDevice,
       [](DeviceBench& b) { b.unit.SetConfigWord(0x000F); },
       {"delay 700", "wire: select 3 bits 10", "wire: read 16", "delay 700",
        "question: m1 | m2 -> no"},
       false,
       nullptr,
       [](DeviceBench& b) {
         // The host answers no, so neither memory is read and the image stays as empty as it
         // began.
         EXPECT_TRUE(b.program.Empty());
         EXPECT_EQ(b.programFile, "");  // the configuration read empties the program's name
       }},
      {"NoCard",
       "chip=PIC16F84,eeprom=24C02,card=no",
       "PIC16F(C)84",
       "24C02",
       Command::ReadDevice,
       nullptr,
       {"wire: control 16 -> 00", "report"},
       false,
       "Not found Smart Card!",
       nullptr},
      // The card's EEPROM read stops part-way after the erase: the note says where the card's
      // own program and data are.
      {"CardReadFailsAfterErase", "chip=PIC16F84,eeprom=24C02,card=yes,stop=100@9", "PIC16F(C)84",
       "24C02", Command::ReadDevice, nullptr, kPic84CardReadToEeprom, true,
       "Read Error. Stop All Operation!\nerased; Program and Data go back with WRITE",
       [](DeviceBench& b) {
         // The setup's stop=100@9 cuts the read through select 9 after 100 of 256 bytes. The
         // record keeps both counts, and the log ends at that read: after a failure no restoring
         // writes follow.
         EXPECT_EQ(b.flashRead.received, 100u);
         EXPECT_EQ(b.flashRead.expected, 256u);
       }},
      {"MonitorFileMissingTouchesNothing",
       "chip=AT90S8515,eeprom=24C16,card=yes",
       "AT90S8515",
       "24C16",
       Command::ReadDevice,
       [](DeviceBench& b) { b.workDir += "/elsewhere"; },
       {"wire: control 16 -> 01", "delay 700", "delay 700", "panel shows FFFF", "delay 700",
        "status: m5", "wire: select 8 bits 12", "wire: read 512", "status: m6", "delay 700",
        "wire: select 6 bits 12", "wire: read 8192", "status: m4", "status: m7"},
       true,
       nullptr,  // checked below: the text names the path
       [](DeviceBench& b) {
         // The file is looked for after the card's memories have been read but before "control 4",
         // the erase, so a missing file costs the card nothing.
         EXPECT_EQ(b.unit.EraseCount(), 0);
         EXPECT_NE(b.processor.ErrorText.find("/elsewhere/Monit.bin is missing"),
                   std::string::npos);
         // Nothing erased yet, so no note about the card.
         EXPECT_EQ(b.processor.ErrorText.find("erased;"), std::string::npos);
       }},
  };
}

std::vector<OpCase> WriteCases() {
  return {
      {"EepromAlonePaddedAndVerified",
       "universal",
       "NO PROCESSOR",
       "24C02",
       Command::WriteDevice,
       [](DeviceBench& b) { b.flash.Assign(Pattern(100, 0x20)); },
       {"status: m15", "wire: select 1 bits 8", "wire: write 112", "delay 700",
        "wire: select 1 bits 8", "wire: read 112", "delay 700", "status: m15: OK"},
       false,
       nullptr,
       [](DeviceBench& b) {
         // The 100 bytes are rounded up to whole blocks of 16: seven blocks, 112 bytes, the last
         // 12 filled with FF. The verify reads back the same 112.
         std::vector<uint8_t> expected = Pattern(100, 0x20);
         expected.resize(112, 0xFF);
         EXPECT_EQ(b.unit.MemoryBytes(1, 0, 112), expected);
       }},
      {"VerifyFindsAStuckCell",
       "eeprom=24C02,stuck=0005:A5",
       "NO PROCESSOR",
       "24C02",
       Command::WriteDevice,
       [](DeviceBench& b) { b.flash.Assign(Pattern(16)); },
       {"status: m15", "wire: select 1 bits 8", "wire: write 16", "delay 700",
        "wire: select 1 bits 8", "wire: read 16", "verify failed: 1 differ"},
       true,
       "Verify Error. Stop All Operation!\n1 byte differs, at 0x0005\nDevice A5, image 05 "
       "there\nBits set 2, cleared 0\nHint: a few scattered bytes: a bad contact or a worn cell",
       [](DeviceBench& b) {
         // The host is shown what the device really holds. Cell 5 reads A5 where the image has 05;
         // the two differ by A0, which is two bits set and none cleared, as the error text says.
         std::vector<uint8_t> shown = Pattern(16);
         shown[5] = 0xA5;
         EXPECT_EQ(b.host.shownAfterVerify, shown);
         EXPECT_EQ(b.flash.Bytes(), Pattern(16));  // the image itself stays
       }},
      {"Pic627CardVariantAndConfiguration",
       "chip=PIC16F627,eeprom=24C01,card=yes",
       "PIC16F627",
       "24C01",
       Command::WriteDevice,
       [](DeviceBench& b) {
         b.flash.Assign(Pattern(128, 9));
         b.data.Assign(Pattern(128, 1));
         b.program.Assign(Pattern(2048, 2));
         // The word for the final configuration write. It differs from the preparation's word, so
         // the two "write 16" commands can be told apart.
         b.host.panelWord = 0x3F10;
       },
       {"wire: control 16 -> 01",
        "status: m7",
        "delay 300",
        "wire: control 4 -> AA",
        "delay 500",
        "wire: control 1 -> AA",
        "delay 400",
        "wire: select 3 bits 10",
        "wire: write 16",
        "delay 400",
        "wire: select 2 bits 10",
        "wire: write 512",
        "delay 700",
        "status: m15",
        "wire: select 9 bits 10",
        "wire: write 128",
        "delay 700",
        "status: m16",
        "wire: control 4 -> AA",
        "delay 700",
        "status: m17",
        "wire: select 4 bits 10",
        "wire: write 128",
        "delay 700",
        "status: m18",
        "wire: select 2 bits 10",
        "wire: write 2048",
        "status: m19",
        "delay 400",
        "panel composes 3F10",
        "wire: select 3 bits 10",
        "wire: write 16",
        "wire: control 3 -> AA",
        "status: m4"},
       false,
       nullptr,
       [](DeviceBench& b) {
         // Writing a 24C01: parameter 0x08; the card preparation's word is 0x3F6F.
         EXPECT_EQ(b.monitor.WordAt(kPicSlotOffset, 0), 0x3408);
         const std::vector<uint8_t> area = DataOf(b.unit, "write 16");
         // Fatal on purpose: it leaves the lambda before the indexing below if the command was not
         // found and DataOf returned nothing.
         ASSERT_EQ(area.size(), 16u);
         // The configuration word sits in the last two of the area's 16 bytes, low byte first, so
         // 6F and 3F make 0x3F6F.
         EXPECT_EQ(area[14], 0x6F);
         EXPECT_EQ(area[15], 0x3F);
         EXPECT_EQ(b.unit.MemoryBytes(1, 0, 128), Pattern(128, 9));
         // The last configuration write has replaced the preparation's word with the panel's.
         EXPECT_EQ(b.unit.ConfigWord(), 0x3F10);
       }},
      {"At8515CardUsesTheSecondHalf",
       "chip=AT90S8515,eeprom=24C16,card=yes",
       "AT90S8515",
       "24C16",
       Command::WriteDevice,
       [](DeviceBench& b) { b.flash.Assign(Pattern(16, 3)); },
       {"wire: control 16 -> 01", "status: m7", "delay 300", "wire: control 5 -> AA", "delay 500",
        "delay 700", "wire: select 6 bits 12", "wire: write 512", "delay 700", "status: m15",
        "wire: select 9 bits 12", "wire: write 16", "delay 700", "status: m16",
        // empty processor images: nothing selected, nothing written
        "wire: control 5 -> AA", "delay 700", "status: m17", "delay 700", "status: m18",
        "status: m19", "delay 400", "panel composes 3FFF", "bar delay 300",
        "wire: select 7 bits 12", "wire: write 1", "wire: control 3 -> AA", "status: m4"},
       false,
       nullptr,
       [](DeviceBench& b) {
         // An AT90S8515 gets bytes 512 to 1023 of the file, so index 510 of the upload is byte
         // 1022 of the file.
         std::vector<uint8_t> upload = MonitorBytes();
         upload.erase(upload.begin(), upload.begin() + 512);
         upload[510] = 0x10;  // writing a 24C16: parameter 0x10, in the copied slot
         upload[511] = 0x00;
         EXPECT_EQ(DataOf(b.unit, "write 512"), upload);
       }},
      {"IncompleteImageAnswerNoSendsNothing",
       "universal",
       "PIC16F84A",
       "NO FLASH",
       Command::WriteDevice,
       [](DeviceBench& b) {
         b.program.Assign(Pattern(2048));
         // Received and expected counts of an earlier, broken-off data read. The question is
         // raised from this record before any status or wire command, so answering no leaves the
         // device untouched.
         b.dataRead = ReadShortfall{20, 64};
       },
       {"question: incomplete | Data: 20 of 64, write? -> no"},
       false,
       nullptr,
       nullptr},
  };
}

std::vector<OpCase> BufferCases() {
  return {
      {"ReadBufferPicWithCard",
       "universal",
       "PIC16F(C)84",
       "24C02",
       Command::ReadBuffer,
       [](DeviceBench& b) {
         // The 16-byte configuration area. Its word is in bytes 14 and 15, low byte first: F5 and
         // 3F give 0x3FF5, the value the panel then shows.
         b.unit.SetMemory(19,
                          {1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xF5, 0x3F});
         b.unit.SetMemory(22, Pattern(256, 0x40));
       },
       {"status: m12", "wire: select 20 bits 10", "wire: read 64", "status: m6", "delay 400",
        "wire: select 18 bits 10", "wire: read 2048", "status: m13", "delay 400",
        "wire: select 19 bits 10", "wire: read 16", "panel shows 3FF5", "status: m3", "delay 400",
        "wire: select 22 bits 10", "wire: read 256", "status: m4"},
       false,
       nullptr,
       [](DeviceBench& b) {
         EXPECT_EQ(b.configWord, 0x3FF5);
         EXPECT_EQ(b.flash.Bytes(), Pattern(256, 0x40));
       }},
      {"WriteBufferPadsTheProgramToWholeBlocks",
       "universal",
       "PIC16F84A",
       "NO FLASH",
       Command::WriteBuffer,
       [](DeviceBench& b) {
         b.data.Assign(Pattern(50, 1));
         // 200 bytes go out as 224, seven blocks of 32; rounding to 16 would give 208. The 50 data
         // bytes go out as 64.
         b.program.Assign(Pattern(200, 2));
         // Written to the buffer as it stands here: the log has no "panel composes" line, unlike a
         // device write.
         b.configWord = 0x3FF2;
       },
       {"status: m17", "delay 300", "wire: select 20 bits 10", "wire: write 64",
        "status: Writing PROGRAM MEMORY", "delay 300", "wire: select 18 bits 10", "wire: write 224",
        "status: m19", "delay 300", "wire: select 19 bits 10", "wire: write 16", "status: m4"},
       false,
       nullptr,
       [](DeviceBench& b) {
         std::vector<uint8_t> program = Pattern(200, 2);
         program.resize(224, 0xFF);
         EXPECT_EQ(b.unit.MemoryBytes(18, 0, 224), program);
         // Offset 14 is the word's place in the area: 0x3FF2 is stored as F2, 3F.
         EXPECT_EQ(b.unit.MemoryBytes(19, 14, 2), (std::vector<uint8_t>{0xF2, 0x3F}));
       }},
      {"WriteBufferEepromAlone",
       "universal",
       "NO PROCESSOR",
       "24C16",
       Command::WriteBuffer,
       [](DeviceBench& b) { b.flash.Assign(Pattern(2048, 0x20)); },
       {"status: m20", "wire: select 17 bits 11", "wire: write 2048", "status: m20: OK"},
       false,
       nullptr,
       [](DeviceBench& b) { EXPECT_EQ(b.unit.MemoryBytes(17, 0, 2048), Pattern(2048, 0x20)); }},
  };
}

// GoogleTest builds the test's name from this, so a row's name must be unique within its suite and
// made of letters and digits only.
std::string CaseName(const ::testing::TestParamInfo<OpCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Read, DeviceOperationsTest, ::testing::ValuesIn(ReadCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Write, DeviceOperationsTest, ::testing::ValuesIn(WriteCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Buffer, DeviceOperationsTest, ::testing::ValuesIn(BufferCases()),
                         CaseName);

}  // namespace

namespace {

// The smart-card path needs both devices and a processor that is not the AT90S2323 in any case.
TEST(SmartCardPath, NeedsBothDevicesAndNoAt2323) {
  struct Case {
    bool processorChosen, flashChosen;
    const char* processor;
    bool card;
  };
  // The lower-case at90s2323 row makes sure the exclusion does not depend on how the name is
  // written.
  const std::vector<Case> cases = {
      {true, true, "PIC16F84A", true},   {true, true, "AT90S8515", true},
      {true, true, "AT90S2323", false},  {true, true, "at90s2323", false},
      {false, true, "PIC16F84A", false}, {true, false, "PIC16F84A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor);
    // A fresh object for each row, so no device type carries over from the row before.
    tPRO16 processor;
    processor.SetDeviceType(c.processor);
    EXPECT_EQ(IsSmartCardPath(c.processorChosen, c.flashChosen, processor), c.card);
  }
}

}  // namespace
