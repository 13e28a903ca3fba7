// Script mode's Stop: the veldrix program reads a 24C256 from veldrix-sim on a pseudo-terminal
// (paced like the real line), is interrupted with SIGINT during the block, ends the read after
// the current block and then the script, with the status of an interrupted program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "support/process_run.h"
#include "support/sim_process.h"
#include "support/veldrix_process.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program as a child with its standard output on a pipe, no display, and a signal sent
// when the caller says.
class Child {
 public:
  Child(const std::string& exe, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
  }
  ~Child() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // Reads standard output until it holds text or timeoutMs passed; true when it does.
  bool WaitForOutput(const std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Reads to the end of the output and waits for the exit; the status (-1: killed, or ended by a
  // signal).
  int Finish(int timeoutMs) {
    WaitForOutput(std::string(1, '\0'), timeoutMs);  // to the end of the output
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  const std::string& Out() const { return out_; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  static constexpr int kRunning = -2;
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = kRunning;
  std::string out_;
};

class ScriptInterruptTest : public ::testing::Test {
 protected:
  ScriptInterruptTest() {
    std::string pattern = (fs::temp_directory_path() / "veldrix-interrupt-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", Path("Monit.bin"));
  }
  ~ScriptInterruptTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// "  12.345 ms  TX  CC": time since the start, direction, the byte.
const std::regex kByteLine(R"( *([0-9]+\.[0-9]{3}) ms  (TX|RX)  ([0-9A-F]{2}))");

TEST_F(ScriptInterruptTest, SigintEndsTheReadAfterItsBlockAndThenTheScript) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  ProgrammerUnit seed(ParseSetup("eeprom=24C256"));
  std::vector<uint8_t> contents(32768);
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(i * 7 + 1);
  seed.SetMemory(1, contents);
  std::ofstream(Path("sim.state"), std::ios::binary) << seed.SaveState();
  SimProcess sim(SimExe(), {"--pace", "--setup", "eeprom=24C256", "--state", Path("sim.state")});
  std::ofstream(Path("run.txt")) << "flash 24C256\nread-device\nsave-flash-as copy.bin\n";

  Child veldrix(VeldrixExe(), {"--workdir", dir_, "--port", "COM1=" + sim.DevicePath(), "--trace",
                               Path("wire.txt"), "--script", Path("run.txt")});
  ASSERT_TRUE(veldrix.WaitForOutput("status: Loading EEPROM\n", 20000)) << veldrix.Out();
  // Past the 700 ms pause, into the block (which takes some 35 s on the paced line).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  veldrix.Signal(SIGINT);
  const int status = veldrix.Finish(20000);

  EXPECT_EQ(SplitLines(veldrix.Out()),
            (Lines{"message: Programmer is find successfully on COM1", "status: Loading EEPROM",
                   "status: Stopped after the current block", "script: line 2: interrupted"}));
  EXPECT_EQ(status, 130);
  EXPECT_FALSE(fs::exists(Path("copy.bin")));

  // The wire after the read's command: the data bytes the unit sent, the host's acknowledgement
  // after each block but the last one read, and nothing after it.
  std::vector<uint8_t> received;
  int acks = 0;
  bool inRead = false;
  for (const std::string& line : SplitLines(ReadBytes(Path("wire.txt")))) {
    std::smatch m;
    if (line.rfind("# ", 0) == 0) {
      inRead = inRead || line == "# read 32768";
      continue;
    }
    if (!inRead || !std::regex_match(line, m, kByteLine)) continue;
    const auto b = static_cast<uint8_t>(std::stoi(m[3], nullptr, 16));
    if (m[2] == "RX") received.push_back(b);
    else if (b == 0xAA) ++acks;
    else ADD_FAILURE() << "host byte after the read: " << line;
  }
  // The first byte received after the count is the unit's confirmation of it.
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(received[0], 0xAA);
  received.erase(received.begin());
  const size_t n = received.size();
  EXPECT_LT(n, contents.size());
  EXPECT_EQ(n % 16, 2u) << n;  // the read ends at index 16k + 1
  EXPECT_EQ(received, std::vector<uint8_t>(contents.begin(), contents.begin() + n));
  EXPECT_EQ(acks, static_cast<int>((n - 2) / 16));
}

}  // namespace
