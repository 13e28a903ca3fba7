// The veldrix program itself in script mode: started as a process with no display, talking to
// veldrix-sim on a pseudo-terminal through the real serial port, with a wire trace.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/programmer_unit.h"
#include "sim/setup.h"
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

Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Finished {
  int status = -1;  // exit status; -1 when killed or ended by a signal
  std::string out;  // standard output
};

// Runs the program with stdin from stdinFile, stdout into outFile, no display and a platform
// name that would need one, so only the program's own choice of the offscreen platform lets it
// start. Killed after timeoutMs.
Finished RunVeldrix(const std::vector<std::string>& args, const std::string& stdinFile,
                    const std::string& outFile, int timeoutMs) {
  std::vector<std::string> all = {VeldrixExe()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(stdinFile.c_str(), O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    execv(all[0].c_str(), argv.data());
    _exit(127);
  }
  Finished result;
  if (pid < 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "veldrix did not finish within " << timeoutMs << " ms";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(st)) result.status = WEXITSTATUS(st);
  result.out = ReadBytes(outFile);
  return result;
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
                 Path("empty-stdin"), Path("out.txt"), 60000);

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
                                  Path("in.txt"), Path("out.txt"), 20000);
  EXPECT_EQ(SplitLines(run.out), (Lines{"script: line 3: unknown command 'write-everything'"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(fs::exists(Path("initip.INI")));
  EXPECT_FALSE(fs::exists(Path("inilang.INI")));
  EXPECT_EQ(ReadBytes(Path("wire.txt")), "");
}

}  // namespace

namespace {

TEST_F(ScriptProcess, ListPortsNeedsNoDisplayAndOpensNothing) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("image.bin"), "kept as it is");
  const Finished run =
      RunVeldrix({"--list-ports", "--port", "COM2=" + Path("image.bin"), "--port",
                  "COM6=" + Path("serial/by-id/usb-gone")},
                 Path("empty-stdin"), Path("out.txt"), 20000);
  EXPECT_EQ(run.status, 0);
  const Lines lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  // COM1, COM3 and COM4 are whatever this machine has; the overrides are known.
  for (const auto& [index, name] : std::vector<std::pair<int, std::string>>{
           {0, "COM1: "}, {2, "COM3: "}, {3, "COM4: "}}) {
    EXPECT_EQ(lines[static_cast<size_t>(index)].rfind(name, 0), 0u) << lines[static_cast<size_t>(index)];
  }
  EXPECT_EQ(lines[1], "COM2: " + Path("image.bin") + "; not a serial device");
  EXPECT_EQ(lines[4], "COM6: " + Path("serial/by-id/usb-gone") + "; no such device");
  EXPECT_EQ(ReadBytes(Path("image.bin")), "kept as it is");
  EXPECT_FALSE(fs::exists(Path("initip.INI")));
}

TEST_F(ScriptProcess, OpenFailureReachesScriptOutputAndTrace) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("in.txt"), "com COM1\n");
  // COM2 to COM4 are mapped to missing devices so that no device of this machine is opened.
  const Finished run = RunVeldrix(
      {"--workdir", dir_, "--port", "COM1=/dev/null", "--port", "COM2=" + Path("tty2"), "--port",
       "COM3=" + Path("tty3"), "--port", "COM4=" + Path("tty4"), "--trace", Path("wire.txt"),
       "--script", "-"},
      Path("in.txt"), Path("out.txt"), 20000);
  const std::string notFound =
      "message: Programmer was not found. Connect programmer and choice COM port again.";
  const std::string devNull = "COM1 (/dev/null): not a serial device (not a terminal)";
  EXPECT_EQ(SplitLines(run.out),
            (Lines{notFound, "message: " + devNull,
                   "message: COM2 (" + Path("tty2") + "): no such device",
                   "message: COM3 (" + Path("tty3") + "): no such device",
                   "message: COM4 (" + Path("tty4") + "): no such device", notFound,
                   "message: " + devNull}));
  EXPECT_EQ(run.status, 0);
  const Lines trace = SplitLines(ReadBytes(Path("wire.txt")));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "# open COM1 failed: " + devNull), 3);
  EXPECT_EQ(std::count(trace.begin(), trace.end(),
                       "# open COM4 failed: COM4 (" + Path("tty4") + "): no such device"),
            1);
}

}  // namespace
