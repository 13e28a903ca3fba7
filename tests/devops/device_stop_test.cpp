// The user's Stop inside the device commands, against the in-process programmer unit: where the
// operation ends (the whole log of decoded commands and host calls), what the images and their
// read records hold, and that a card's processor erased for the monitor always gets its own
// memories back before the operation ends.
#include <fstream>
#include <functional>

#include "device_bench.h"
#include "link/operation_stopped.h"
#include "support/monitor_bytes.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

enum class Command { ReadDevice, WriteDevice, ReadBuffer };

struct StopCase {
  const char* name;
  const char* setup;
  const char* processor;
  const char* eeprom;
  Command command;
  std::function<void(DeviceBench&)> prepare;   // after the devices are set
  std::function<bool(DeviceBench&)> stopWhen;  // the user's Stop, asked at each stop point
  std::vector<std::string> log;
  bool cardRestored;  // the stop says the card's processor got its memories back
  std::function<void(DeviceBench&)> check;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

bool OnWire(const ProgrammerUnit& unit, const std::string& text) {
  for (const UnitEvent& e : unit.Events()) {
    if (e.ToString() == text) return true;
  }
  return false;
}

// The last decoded command with this text.
const UnitEvent* LastOnWire(const ProgrammerUnit& unit, const std::string& text) {
  const UnitEvent* found = nullptr;
  for (const UnitEvent& e : unit.Events()) {
    if (e.ToString() == text) found = &e;
  }
  return found;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// The host bytes of a read of n data bytes stopped after received of them: the six confirmed
// command bytes (select, begin read) and one acknowledgement per block of 16 before the stop.
int64_t HostBytesOfStoppedRead(int received) { return 6 + (received - 2) / 16; }

class DeviceStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(DeviceStopTest, EndsAfterTheBlock) {
  const StopCase& c = GetParam();
  TempDir dir;
  {
    const auto bytes = AcceptedMonitor(Pattern(1024, 0x30));
    std::ofstream(dir.File("Monit.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  DeviceBench b(c.setup, c.processor, c.eeprom);
  b.workDir = dir.Path();
  if (c.prepare) c.prepare(b);
  b.unit.ClearEvents();
  b.host.stopWhen = [&] { return c.stopWhen(b); };

  DeviceOperations ops = b.Operations();
  bool stopped = false, restored = false;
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
    }
  } catch (const OperationStopped& e) {
    stopped = true;
    restored = e.CardRestored();
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(restored, c.cardRestored);
  EXPECT_EQ(b.host.Log(), c.log);
  // A stop is no failure: no error text is left for a report.
  EXPECT_EQ(b.processor.ErrorText, "");
  EXPECT_EQ(b.eeprom.ErrorText, "");
  if (c.check) c.check(b);
}

// A PIC16F84 card with a 24C16, read up to the EEPROM's read through the monitor.
const std::vector<std::string> kCardReadToEeprom = {"wire: control 16 -> 01",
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
                                                    "status: m8"};
// The card's processor given its own memories back, as READ DEVICE does after the EEPROM.
const std::vector<std::string> kCardRestore = {"delay 1000",
                                               "wire: control 4 -> AA",
                                               "delay 500",
                                               "status: m9",
                                               "wire: select 4 bits 10",
                                               "wire: write 64",
                                               "delay 700",
                                               "status: m10",
                                               "wire: select 2 bits 10",
                                               "wire: write 2048",
                                               "delay 700",
                                               "panel composes 3FFF",
                                               "wire: select 3 bits 10",
                                               "wire: write 16",
                                               "wire: control 3 -> AA"};

// The first n lines of a log.
std::vector<std::string> Prefix2(const std::vector<std::string>& log, size_t n) {
  return {log.begin(), log.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The card's own program and data, and its EEPROM.
void PrepareCard(DeviceBench& b) {
  b.unit.SetMemory(2, Pattern(2048, 0x11));
  b.unit.SetMemory(4, Pattern(64, 0x50));
  b.unit.SetMemory(1, Pattern(2048, 0x90));
}

// The card's processor holds its own program and data again, and no monitor.
void CheckCardRestored(DeviceBench& b) {
  EXPECT_EQ(Prefix(b.unit.Memory(2), 2048), Pattern(2048, 0x11));
  EXPECT_EQ(Prefix(b.unit.Memory(4), 64), Pattern(64, 0x50));
  EXPECT_EQ(b.unit.MonitorParameter(), std::nullopt);
  EXPECT_FALSE(b.unit.InCommand());
}

std::vector<StopCase> Cases() {
  return {
      // 24C256 alone: the read ends at the first acknowledgement after 1000 bytes came (index
      // 1009, so 1010 bytes), without that acknowledgement; the image counts as incomplete.
      {"Eeprom24C256Read",
       "universal",
       "NO PROCESSOR",
       "24C256",
       Command::ReadDevice,
       [](DeviceBench& b) { b.unit.SetMemory(1, Pattern(32768, 3)); },
       [](DeviceBench& b) { return b.flash.Position() >= 1000; },
       {"status: Loading EEPROM", "delay 700", "wire: select 1 bits 15", "wire: read 32768"},
       false,
       [](DeviceBench& b) {
         EXPECT_EQ(b.flashRead.received, 1010u);
         EXPECT_EQ(b.flashRead.expected, 32768u);
         EXPECT_TRUE(b.flashRead.Incomplete());
         EXPECT_EQ(b.flashFile, "");
         std::vector<uint8_t> expected = Pattern(1010, 3);
         expected.resize(32768, 0xFF);
         EXPECT_EQ(b.flash.Bytes(), expected);
         const UnitEvent* read = LastOnWire(b.unit, "read 32768");
         ASSERT_NE(read, nullptr);
         EXPECT_EQ(read->bytes, Pattern(1010, 3));
         EXPECT_EQ(b.unit.ReceivedCount(), HostBytesOfStoppedRead(1010));
         // The unit waits at the block's end; the next command is served in full.
         b.unit.ClearEvents();
         b.host.stopWhen = nullptr;
         b.Operations().ReadDevice();
         EXPECT_EQ(b.flash.Bytes(), Pattern(32768, 3));
         EXPECT_FALSE(b.flashRead.Incomplete());
         EXPECT_EQ(b.unit.Log().back(), "read abandoned at data byte 1010 by byte BB");
       }},
      // The card's EEPROM read ends after 114 bytes; the processor gets its memories back.
      {"CardEepromRead", "chip=PIC16F84,eeprom=24C16,card=yes", "PIC16F(C)84", "24C16",
       Command::ReadDevice, PrepareCard, [](DeviceBench& b) { return b.flash.Position() >= 100; },
       Join({kCardReadToEeprom,
             {"delay 700", "wire: select 9 bits 10", "wire: read 2048"},
             kCardRestore}),
       true,
       [](DeviceBench& b) {
         EXPECT_EQ(b.flashRead.received, 114u);
         EXPECT_EQ(b.flashRead.expected, 2048u);
         EXPECT_EQ(Prefix(b.flash.Bytes(), 114), Pattern(114, 0x90));
         const UnitEvent* read = LastOnWire(b.unit, "read 2048");
         ASSERT_NE(read, nullptr);
         EXPECT_EQ(read->bytes, Pattern(114, 0x90));
         // The restore's writes carry the images read before the card step.
         EXPECT_EQ(LastOnWire(b.unit, "write 2048")->bytes, Pattern(2048, 0x11));
         EXPECT_EQ(LastOnWire(b.unit, "write 64")->bytes, Pattern(64, 0x50));
         CheckCardRestored(b);
       }},
      // Stop right after the erase for the monitor: no upload, the processor restored.
      {"CardJustErased", "chip=PIC16F84,eeprom=24C16,card=yes", "PIC16F(C)84", "24C16",
       Command::ReadDevice, PrepareCard, [](DeviceBench& b) { return b.unit.EraseCount() >= 1; },
       Join({Prefix2(kCardReadToEeprom, 18), kCardRestore}), true,
       [](DeviceBench& b) {
         EXPECT_FALSE(OnWire(b.unit, "write 512"));
         EXPECT_EQ(b.flashRead.expected, 0u);  // the EEPROM read never began
         CheckCardRestored(b);
       }},
      // Stop during the monitor's upload: the upload (a write) ends with its count, then the
      // processor is restored; the EEPROM is not read.
      {"CardMonitorUpload", "chip=PIC16F84,eeprom=24C16,card=yes", "PIC16F(C)84", "24C16",
       Command::ReadDevice, PrepareCard, [](DeviceBench& b) { return OnWire(b.unit, "write 512"); },
       Join({kCardReadToEeprom, kCardRestore}), true,
       [](DeviceBench& b) {
         EXPECT_EQ(LastOnWire(b.unit, "write 512")->bytes.size(), 512u);
         EXPECT_FALSE(OnWire(b.unit, "read 2048") && OnWire(b.unit, "select 9 bits 10"));
         CheckCardRestored(b);
       }},
      // A stop before the card is touched ends the operation at once; nothing is erased.
      {"CardBeforeAnything",
       "chip=PIC16F84,eeprom=24C16,card=yes",
       "PIC16F(C)84",
       "24C16",
       Command::ReadDevice,
       PrepareCard,
       [](DeviceBench&) { return true; },
       {"wire: control 16 -> 01"},
       false,
       [](DeviceBench& b) {
         EXPECT_EQ(b.unit.EraseCount(), 0);
         EXPECT_EQ(Prefix(b.unit.Memory(2), 2048), Pattern(2048, 0x11));
       }},
      // WRITE DEVICE on a card: the EEPROM write ends with its count; the rest of the EEPROM
      // step is left out, the processor's own memories are written all the same.
      {"CardWrite",
       "chip=PIC16F84,eeprom=24C16,card=yes",
       "PIC16F(C)84",
       "24C16",
       Command::WriteDevice,
       [](DeviceBench& b) {
         b.flash.Assign(Pattern(2048, 0x21));
         b.data.Assign(Pattern(64, 0x31));
         b.program.Assign(Pattern(2048, 0x41));
       },
       [](DeviceBench& b) { return OnWire(b.unit, "select 9 bits 10"); },
       {"wire: control 16 -> 01",
        "status: m7",
        "delay 300",
        "wire: control 4 -> AA",
        "delay 500",
        "wire: control 0 -> AA",
        "delay 400",
        "wire: select 2 bits 10",
        "wire: write 512",
        "delay 700",
        "status: m15",
        "wire: select 9 bits 10",
        "wire: write 2048",
        "status: m16",
        "wire: control 4 -> AA",
        "delay 700",
        "status: m17",
        "wire: select 4 bits 10",
        "wire: write 64",
        "delay 700",
        "status: m18",
        "wire: select 2 bits 10",
        "wire: write 2048",
        "status: m19",
        "delay 400",
        "panel composes 3FFF",
        "wire: select 3 bits 10",
        "wire: write 16",
        "wire: control 3 -> AA"},
       true,
       [](DeviceBench& b) {
         EXPECT_EQ(b.unit.Memory(1), Pattern(2048, 0x21));
         EXPECT_EQ(Prefix(b.unit.Memory(2), 2048), Pattern(2048, 0x41));
         EXPECT_EQ(Prefix(b.unit.Memory(4), 64), Pattern(64, 0x31));
         EXPECT_EQ(b.host.Status(), "m19");  // never "All operation: OK"
       }},
      // A processor alone is left as the stop found it: here erased, nothing written.
      {"ProcessorWriteAfterErase",
       "chip=PIC16F84A",
       "PIC16F84A",
       "NO FLASH",
       Command::WriteDevice,
       [](DeviceBench& b) { b.program.Assign(Pattern(2048, 0x41)); },
       [](DeviceBench& b) { return b.unit.EraseCount() >= 1; },
       {"status: m16", "wire: control 4 -> AA"},
       false,
       [](DeviceBench& b) { EXPECT_FALSE(OnWire(b.unit, "write 2048")); }},
      // READ BUFFER: the program read ends after 514 bytes; the configuration is not read.
      {"BufferProgramRead",
       "chip=PIC16F84A",
       "PIC16F84A",
       "NO FLASH",
       Command::ReadBuffer,
       [](DeviceBench& b) { b.unit.SetMemory(18, Pattern(2048, 0x61)); },
       [](DeviceBench& b) { return b.program.Position() >= 500; },
       {"status: m12", "wire: select 20 bits 10", "wire: read 64", "status: m6", "delay 400",
        "wire: select 18 bits 10", "wire: read 2048"},
       false,
       [](DeviceBench& b) {
         EXPECT_EQ(b.programRead.received, 514u);
         EXPECT_EQ(b.programRead.expected, 2048u);
         EXPECT_EQ(Prefix(b.program.Bytes(), 514), Pattern(514, 0x61));
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Stop, DeviceStopTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StopCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
