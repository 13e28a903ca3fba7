// READ DEVICE and WRITE DEVICE end to end: the core on a POSIX serial port, the veldrix-sim
// program answering on a pseudo-terminal at the line's own pace, real pauses. One short path
// each (an EEPROM alone), since every pause really passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "device_bench.h"
#include "platform/posix_serial_port.h"
#include "support/sim_process.h"
#include "support/veldrix_process.h"

using namespace veldrix;

namespace {

using namespace items;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The decoded commands of a veldrix-sim trace: its "# " lines for selections, transfers and
// control commands, in order.
std::vector<std::string> TracedCommands(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("# ", 0) != 0) continue;
    const std::string note = line.substr(2);
    for (const char* kind : {"select ", "read ", "write ", "control "}) {
      if (note.rfind(kind, 0) == 0) out.push_back(note);
    }
  }
  return out;
}

class PtyDeviceTest : public CoreFixture {
 protected:
  using CoreFixture::Click;
  void Click(AppCore& core, Command command) { ::Click(core, command); }
  // Starts veldrix-sim with the EEPROM's memory given, and the core on its pty as COM1.
  AppCore& StartOnSimulator(const std::vector<uint8_t>& eeprom) {
    ProgrammerUnit seed(ParseSetup("eeprom=24C02"));
    seed.SetMemory(1, eeprom);
    statePath_ = WorkDir() + "/sim-state.txt";
    tracePath_ = WorkDir() + "/sim-trace.txt";
    std::ofstream(statePath_, std::ios::binary) << seed.SaveState();
    sim_ = std::make_unique<SimProcess>(
        SimExe(), std::vector<std::string>{"--setup", "eeprom=24C02", "--state", statePath_,
                                           "--trace", tracePath_});
    port_.Names().SetOverride("COM1", sim_->DevicePath());
    AppCore& core = CreateCoreOn(port_, nullptr, CoreOptions{});
    SelectFlash(k24C02);
    Dialogs().ClearLog();
    return core;
  }
  // Ends the simulator; its memories are saved to the state file.
  ProgrammerUnit StopSimulator() {
    port_.Close();
    EXPECT_EQ(sim_->Stop(), 0);
    ProgrammerUnit unit(ParseSetup("eeprom=24C02"));
    unit.LoadState(ReadText(statePath_));
    return unit;
  }
  std::vector<std::string> Commands() const { return TracedCommands(ReadText(tracePath_)); }

  PosixSerialPort port_;
  std::unique_ptr<SimProcess> sim_;
  std::string statePath_;
  std::string tracePath_;
};

TEST_F(PtyDeviceTest, ReadDeviceOfAnEepromAlone) {
  const std::vector<uint8_t> eeprom = Pattern(256, 0x61);
  AppCore& core = StartOnSimulator(eeprom);
  ASSERT_EQ(core.ComPort1().Name(), "COM1");

  Click(core, Command::ReadDevice);

  EXPECT_EQ(core.Status(1), "Loading EEPROM: OK");
  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  EXPECT_EQ(core.FlashImage().Bytes(), eeprom);
  EXPECT_TRUE(core.FileSources().FlashLoaded);
  StopSimulator();
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
            (std::vector<std::string>{"select 1 bits 8", "read 256"}));
}

TEST_F(PtyDeviceTest, WriteDeviceOfAnEepromAloneWithReadBack) {
  AppCore& core = StartOnSimulator(std::vector<uint8_t>(256, 0xFF));
  const std::vector<uint8_t> image = Pattern(100, 0x11);
  core.FlashImage().Assign(image);

  Click(core, Command::WriteDevice);

  EXPECT_EQ(core.Status(1), "Writing EXP FLASH: OK");
  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  ProgrammerUnit unit = StopSimulator();
  std::vector<uint8_t> expected = image;
  expected.resize(112, 0xFF);
  EXPECT_EQ(unit.MemoryBytes(1, 0, 112), expected);
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(commands.end() - 4, commands.end()),
            (std::vector<std::string>{"select 1 bits 8", "write 112", "select 1 bits 8",
                                      "read 112"}));
}

// Two programs on one line, run by the same user (root included): a second veldrix started
// while the core reads is refused the port as busy, sends nothing, leaves the core's exclusive
// hold on its port in place, and the core's transfer ends unharmed.
TEST_F(PtyDeviceTest, SecondProgramIsRefusedWhileTheFirstReads) {
  ASSERT_TRUE(std::filesystem::exists(VeldrixExe())) << "build the veldrix target";
  const std::vector<uint8_t> eeprom = Pattern(256, 0x37);
  AppCore& core = StartOnSimulator(eeprom);
  const std::string second = WorkDir() + "/second";
  std::filesystem::create_directory(second);
  std::filesystem::copy_file(PathOf("Monit.bin"), second + "/Monit.bin");
  WriteFile("second/run.txt", "flash 24C02\nread-device\n");
  WriteFile("second/stdin", "");

  // Once the core's block read is under way (the progress bar has moved), the second program
  // runs to its end while the core lets its view handle events at a progress step.
  bool ran = false;
  VeldrixRun run;
  int exclusiveAfter = -1;
  View().onEvents = [&] {
    if (ran || core.ProgressPosition() == 0) return;
    ran = true;
    run = RunVeldrix(VeldrixExe(),
                     {"--workdir", second, "--port", "COM1=" + sim_->DevicePath(), "--port",
                      "COM2=" + second + "/none", "--port", "COM3=" + second + "/none", "--port",
                      "COM4=" + second + "/none", "--trace", second + "/wire.txt", "--script",
                      second + "/run.txt"},
                     second + "/stdin", 60000);
    const int fd = ::open(sim_->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    int on = 0;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0);
    exclusiveAfter = on;
    ::close(fd);
  };
  Click(core, Command::ReadDevice);
  View().onEvents = nullptr;

  ASSERT_TRUE(ran);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.substr(run.out.rfind("script: ")), "script: line 2: stopped after an error\n");
  EXPECT_EQ(exclusiveAfter, 1);
  // Every open of COM1 was refused as busy, and no byte went out.
  const std::string wire = ReadText(second + "/wire.txt");
  std::istringstream lines(wire);
  int busy = 0;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.rfind("# open COM", 0), 0u) << line;
    if (line.rfind("# open COM1 failed: ", 0) == 0) {
      EXPECT_NE(line.find("busy: in use by"), std::string::npos) << line;
      ++busy;
    }
  }
  // The remembered port and COM1 of the search, then the operation on the port the menu shows
  // in bold after a search that found nothing, COM1 again.
  EXPECT_EQ(busy, 3);

  EXPECT_EQ(core.Status(1), "Loading EEPROM: OK");
  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  EXPECT_EQ(core.FlashImage().Bytes(), eeprom);
  StopSimulator();
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{"control 7 (probe) -> AA", "control 7 (probe) -> AA",
                                      "control 6 (probe off) -> AA", "select 1 bits 8",
                                      "read 256"}));
}

}  // namespace
