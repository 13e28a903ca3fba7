// The veldrix program itself in script mode: started as a process with no display, talking to
// veldrix-sim on a pseudo-terminal through the real serial port, with a wire trace.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "support/process_run.h"
#include "support/sim_process.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::string VeldrixExe() { return std::string(VELDRIX_BIN_DIR) + "/src/veldrix"; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Finished {
  int status = -1;  // exit status; -1 when killed or ended by a signal
  std::string out;  // standard output
};

// Runs the program with stdin from stdinFile, no display and a platform name that would need
// one, so only the program's own choice of the offscreen platform lets it start.
Finished RunVeldrix(const std::vector<std::string>& args, const std::string& stdinFile,
                    int timeoutMs) {
  ProcessRun run;
  run.exe = VeldrixExe();
  run.args = args;
  run.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
             {"QT_QPA_PLATFORM", "xcb"}};
  run.stdinFile = stdinFile;
  run.timeoutMs = timeoutMs;
  const ProcessResult r = RunProcess(run);
  if (r.timedOut) ADD_FAILURE() << "veldrix did not finish within " << timeoutMs << " ms";
  return {r.status, r.out};
}

class ScriptProcess : public ::testing::Test {
 protected:
  ScriptProcess() {
    std::string pattern = (fs::temp_directory_path() / "veldrix-script-proc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", Path("Monit.bin"));
    WriteBytes(Path("empty-stdin"), "");
  }
  ~ScriptProcess() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// "  12.345 ms  TX  CC": time since the start, direction, the byte.
const std::regex kByteLine(R"( *([0-9]+\.[0-9]{3}) ms  (TX|RX)  ([0-9A-F]{2}))");

TEST_F(ScriptProcess, EepromReadThroughThePtyWithTrace) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  // The simulator starts with a known 24C02.
  ProgrammerUnit seed(ParseSetup("eeprom=24C02"));
  std::vector<uint8_t> contents(256);
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(255 - i * 3);
  seed.SetMemory(1, contents);
  WriteBytes(Path("sim.state"), seed.SaveState());
  SimProcess sim(SimExe(), {"--setup", "eeprom=24C02", "--state", Path("sim.state")});

  WriteBytes(Path("run.txt"),
             "# read the 24C02 and keep it\n"
             "flash 24C02\n"
             "read-device\n"
             "save-flash-as eeprom copy.bin\n");
  const Finished run =
      RunVeldrix({"--workdir", dir_, "--port", "COM1=" + sim.DevicePath(), "--trace",
                  Path("wire.txt"), "--script", Path("run.txt")},
                 Path("empty-stdin"), 60000);

  EXPECT_EQ(SplitLines(run.out),
            (Lines{"message: Programmer is find successfully on COM1", "status: Loading EEPROM",
                   "status: Loading EEPROM: OK", "file: " + dir_ + "/eeprom copy.bin"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadBytes(Path("eeprom copy.bin")), std::string(contents.begin(), contents.end()));

  // The trace: one line per byte (time, direction, byte) or per decoded command / port action.
  Lines notes;
  std::vector<uint8_t> readData;
  bool inRead = false;
  double lastMs = 0;
  for (const std::string& line : SplitLines(ReadBytes(Path("wire.txt")))) {
    std::smatch m;
    if (line.rfind("# ", 0) == 0) {
      notes.push_back(line.substr(2));
      inRead = line == "# read 256";
    } else if (std::regex_match(line, m, kByteLine)) {
      const double ms = std::stod(m[1]);
      EXPECT_GE(ms, lastMs) << line;
      lastMs = ms;
      if (inRead && m[2] == "RX") {
        readData.push_back(static_cast<uint8_t>(std::stoi(m[3], nullptr, 16)));
      }
    } else {
      ADD_FAILURE() << "unreadable trace line '" << line << "'";
    }
  }
  // Start-up: the search's probe, then the port choice's probe and closing sub-code; then the
  // operation frame and the one block read.
  EXPECT_EQ(notes, (Lines{"open COM1", "RTS on", "DTR off", "purge", "control 7 (probe) -> AA",
                          "close", "open COM1", "purge", "control 7 (probe) -> AA", "purge",
                          "control 6 (probe off) -> AA", "close", "open COM1", "RTS on",
                          "DTR off", "purge", "purge", "select 1 bits 8", "read 256"}));
  // After the count: the unit's confirmation of its last byte, then the 256 data bytes.
  std::vector<uint8_t> expected = {0xAA};
  expected.insert(expected.end(), contents.begin(), contents.end());
  EXPECT_EQ(readData, expected);
  // The pause before the block and the block itself take real time on the paced line.
  EXPECT_GT(lastMs, 700.0);
}

TEST_F(ScriptProcess, BadScriptFromStandardInputSendsNothing) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("in.txt"), "flash 24C02\nread-device\nwrite-everything\n");
  // No device behind COM1: the run must end before the port would be opened.
  const Finished run = RunVeldrix({"--workdir", dir_, "--port", "COM1=" + Path("no-such-tty"),
                                   "--trace", Path("wire.txt"), "--script", "-"},
                                  Path("in.txt"), 20000);
  EXPECT_EQ(SplitLines(run.out), (Lines{"script: line 3: unknown command 'write-everything'"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(fs::exists(Path("initip.INI")));
  EXPECT_FALSE(fs::exists(Path("inilang.INI")));
  EXPECT_EQ(ReadBytes(Path("wire.txt")), "");
}

}  // namespace
