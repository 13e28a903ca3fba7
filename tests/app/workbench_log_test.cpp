// The operation log: one entry per device command, test link and compare, with the time of day,
// the port, the devices, the command's caption, its result (the report the user was shown) and
// its duration; and the live trace, the same bytes a --trace file gets.
#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/device_bench.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace {

struct LogCase {
  const char* name;
  const char* setup;
  int proc;
  int flash;
  Command command;
  bool failWrite;  // the unit spoils an echo of the first written block
  const char* what;
  const char* device;
  std::string result;  // "" : the text of the report the command showed
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class OperationLogTest : public DeviceFixture, public ::testing::WithParamInterface<LogCase> {};

TEST_P(OperationLogTest, OneEntryWithTheResultTheUserSaw) {
  const LogCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(c.proc, c.flash);
  if (c.command == Command::WriteDevice) {
    WriteFile("chip.bin", std::string(256, '\x55'));
    Dialogs().QueueFile(PathOf("chip.bin"));
    ClickItem("FLASH3");
  }
  if (c.failWrite) {
    UnitFaults faults;
    faults.wrongEchoAt = 3;
    Unit().SetFaults(faults);
  }
  ASSERT_TRUE(core.Log().Entries().empty());
  const int64_t before = Clock().NowUs();

  Click(core, c.command);

  ASSERT_EQ(core.Log().Entries().size(), 1u);
  const OperationEntry& e = core.Log().Entries()[0];
  EXPECT_TRUE(std::regex_match(e.time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << e.time;
  EXPECT_EQ(e.port, "COM1");
  EXPECT_EQ(e.device, c.device);
  EXPECT_EQ(e.what, c.what);
  if (c.result.empty()) {
    EXPECT_EQ(core.ReportCount(), 1);
    EXPECT_EQ(e.result, core.LastReport());
  } else {
    EXPECT_EQ(core.ReportCount(), 0) << core.LastReport();
    EXPECT_EQ(e.result, c.result);
  }
  // The duration is the command's own time (here the simulated pauses; a write that fails in
  // its first block has none).
  if (c.result == "OK") {
    EXPECT_GT(e.durationUs, 0);
  }
  EXPECT_EQ(e.durationUs, Clock().NowUs() - before);
  // The log window's line: the fields in order, the result on the same line.
  const std::string line = OperationLog::Line(e);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  EXPECT_EQ(line.rfind(e.time + "  COM1  " + c.device + "  " + c.what + "  ", 0), 0u) << line;
  EXPECT_TRUE(std::regex_search(line, std::regex("  [0-9]+\\.[0-9] s$"))) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OperationLogTest,
    ::testing::Values(LogCase{"Read", "universal", items::kPic84, items::k24C02,
                              Command::ReadDevice, false, "READ DEVICE", "PIC16F(C)84 + 24C02",
                              "OK"},
                      LogCase{"FailedWrite", "eeprom=24C02", items::kNoProcessor, items::k24C02,
                              Command::WriteDevice, true, "WRITE DEVICE", "24C02", ""},
                      // WRITE DEVICE reads the EEPROM back: a write that it found right says so.
                      LogCase{"VerifiedWrite", "eeprom=24C02", items::kNoProcessor, items::k24C02,
                              Command::WriteDevice, false, "WRITE DEVICE", "24C02", "OK, verified"},
                      LogCase{"FailedVerify", "eeprom=24C02,wp=yes", items::kNoProcessor,
                              items::k24C02, Command::WriteDevice, false, "WRITE DEVICE", "24C02",
                              ""},
                      LogCase{"ReadBuffer", "universal", items::kPic84, items::kNoFlash,
                              Command::ReadBuffer, false, "READ BUFFER", "PIC16F(C)84", "OK"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OperationLogTest, FailedVerifyNamesTheVerifyErrorAndEveryCommandAddsItsLine) {
  AppCore& core = Start("eeprom=24C02,wp=yes");
  Unit().SetMemory(1, Pattern(256, 0x10));
  ChooseFlash(items::k24C02);
  WriteFile("chip.bin", std::string(256, '\x55'));
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  Click(core, Command::WriteDevice);
  Click(core, Command::ReadDevice);
  ASSERT_EQ(core.Log().Entries().size(), 2u);
  EXPECT_EQ(core.Log().Entries()[0].result.rfind("Verify Error. Stop All Operation!", 0), 0u)
      << core.Log().Entries()[0].result;
  EXPECT_EQ(core.Log().Entries()[1].what, "READ DEVICE");
  EXPECT_EQ(core.Log().Entries()[1].result, "OK");
  // The log's text: each entry's line with its line end, in order.
  EXPECT_EQ(core.Log().Text(), OperationLog::Line(core.Log().Entries()[0]) + "\n" +
                                   OperationLog::Line(core.Log().Entries()[1]) + "\n");
  // A result of several lines stays on one line of the log.
  EXPECT_EQ(OperationLog::Line(core.Log().Entries()[0]).find('\n'), std::string::npos);
}

TEST_F(OperationLogTest, CompareAndTestLinkAreLoggedACancelledCompareIsNot) {
  AppCore& core = Start("eeprom=24C02");
  ChooseFlash(items::k24C02);
  WriteFile("a.bin", std::string(256, '\x11'));
  std::string other(256, '\x11');
  other[7] = '\x12';
  other[9] = '\x13';
  WriteFile("b.bin", other);
  Dialogs().QueueFile(PathOf("a.bin"));
  ClickItem("FLASH3");
  Dialogs().QueueFileCancel();
  ClickItem("Compare1");
  EXPECT_TRUE(core.Log().Entries().empty());
  Dialogs().QueueFile(PathOf("a.bin"));
  ClickItem("Compare1");
  Dialogs().QueueFile(PathOf("b.bin"));
  ClickItem("Compare1");
  ClickItem("TestLink1");
  const auto& entries = core.Log().Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].what, "Compare");
  EXPECT_EQ(entries[0].result, "identical");
  EXPECT_EQ(entries[1].result, "2 differ");
  EXPECT_EQ(entries[2].what, "Test link");
  EXPECT_EQ(entries[2].result, "OK");
}

TEST_F(OperationLogTest, EntriesAreInTheChosenLanguage) {
  CoreOptions options;
  options.setup = ParseSetup("eeprom=24C02");
  options.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
  AppCore& core = CreateCore(options);
  core.ApplyLanguage(1);
  SelectFlash(items::k24C02);
  WriteFile("chip.bin", std::string(256, '\x55'));
  Dialogs().QueueFile(PathOf("chip.bin"));
  ClickItem("FLASH3");
  Click(core, Command::WriteDevice);
  ASSERT_EQ(core.Log().Entries().size(), 1u);
  EXPECT_EQ(core.Log().Entries()[0].result, "OK, проверено");
  std::string caption = core.Caption("TbPan");
  caption.erase(0, caption.find_first_not_of(' '));
  caption.erase(caption.find_last_not_of(' ') + 1);
  EXPECT_EQ(core.Log().Entries()[0].what, caption);
}

// The live trace holds exactly the bytes the --trace file gets, line by line, also while the
// file is still being written.
TEST(TraceCapture, HoldsTheLinesTheTraceFileGets) {
  ProgrammerUnit unit(ParseSetup("universal"));
  SimulatedPort line(unit);
  const std::string path = ::testing::TempDir() + "/veldrix_capture_trace.txt";
  std::string captured;
  {
    TracedLine traced(line, path);
    SerialPort& port = traced.Port();
    port.SetName("COM1");
    port.Open();
    const uint8_t probe[] = {0xCC, 0x07, 0x01};
    port.Write(probe, 3);
    uint8_t reply[8];
    while (port.Read(reply, 8) > 0) {
    }
    port.Purge();
    port.Close();
    ASSERT_GT(traced.Capture().LineCount(), 0u);
    captured = traced.Capture().TextFrom(0);
    EXPECT_EQ(traced.Capture().TextFrom(traced.Capture().LineCount()), "");
  }
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  // A text file on Windows ends its lines in CR LF; the live copy keeps the lines alone.
  std::string text = bytes.str();
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_EQ(captured, text);
  EXPECT_NE(captured.find("  TX  CC\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find("# open COM1"), std::string::npos) << captured;
}

TEST(TraceCapture, AFileThatCannotBeCreatedIsRefused) {
  ProgrammerUnit unit(ParseSetup("universal"));
  SimulatedPort line(unit);
  EXPECT_THROW(TracedLine(line, "/nonexistent-dir/trace.txt"), SerialError);
  // Without a file the window still keeps the trace.
  TracedLine traced(line, "");
  traced.Port().SetName("COM1");
  traced.Port().Open();
  EXPECT_GT(traced.Capture().LineCount(), 0u);
}

// A long run keeps only the latest lines; the line numbers go on counting, so a view that showed
// up to a line number gets exactly the lines after it that are still kept.
TEST(TraceCapture, KeepsTheLatestLinesAndCountsEveryLine) {
  std::ostringstream file;
  TraceCapture capture(&file, 3);
  std::ostream out(&capture);
  out << "a\nb\nc\n";
  EXPECT_EQ(capture.TextFrom(1), "b\nc\n");
  out << "d\ne\npart";
  EXPECT_EQ(capture.LineCount(), 5u);
  EXPECT_EQ(capture.Dropped(), 2u);
  EXPECT_EQ(capture.TextFrom(0), "c\nd\ne\n");
  EXPECT_EQ(capture.TextFrom(4), "e\n");
  EXPECT_EQ(capture.TextFrom(5), "");
  out.flush();
  EXPECT_EQ(file.str(), "a\nb\nc\nd\ne\npart");  // the file gets every byte
}

}  // namespace
