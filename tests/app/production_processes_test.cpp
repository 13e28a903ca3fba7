// Four veldrix processes in script mode, each on its own veldrix-sim unit (a real pty through
// the real serial port), share one production log: the numbers they take are distinct and
// consecutive, and every line is whole, whatever order the units finish in.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "production/production_log.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// Forks four program processes that write to one CSV log and checks that the result reads as a
// single shared sequence. The processes get the same card image and script, but each has its own
// simulator, working directory and output file. The log is read only after every process has
// ended. It is then checked by its size, by its parsed entries and against the lines the processes
// printed.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

pid_t StartVeldrix(std::vector<std::string> args, const std::string& outFile) {
  args.insert(args.begin(), std::string(VELDRIX_BIN_DIR) + "/src/veldrix");
  // These pointers stay valid only while args is left unchanged, and execv needs the closing null.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    // Only standard output goes to the file; error output still appears in the test's own.
    dup2(out, STDOUT_FILENO);
    // Lets Qt start without a display. It is set in the child, so the test program's own
    // environment stays as it was.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

TEST(ProductionProcesses, FourUnitsShareOneSequence) {
  constexpr int kUnits = 4, kEach = 5;
  TempDir dir;
  const std::string log = dir.File("shared.csv");
  {
    std::ofstream card(dir.File("chip.bin"), std::ios::binary);
    for (int i = 0; i < 256; ++i) card.put(static_cast<char>(i));
  }
  std::string script = "flash 24C02\nload-flash " + dir.File("chip.bin") +
                       "\nserial flash 0x10 3 bcd 500 1\nproduction-log " + log + "\nproduction " +
                       std::to_string(kEach) + "\n";
  // The first device is written without a prompt line, so five devices take four.
  for (int i = 1; i < kEach; ++i) script += "next-device\n";
  std::ofstream(dir.File("run.txt")) << script;

  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<pid_t> pids;
  for (int u = 0; u < kUnits; ++u) {
    sims.push_back(std::make_unique<SimProcess>(
        SimExe(), std::vector<std::string>{"--no-pace", "--setup", "eeprom=24C02"}));
    const std::string work = dir.File("unit" + std::to_string(u));
    std::filesystem::create_directory(work);
    std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", work + "/Monit.bin");
    pids.push_back(StartVeldrix({"--workdir", work, "--port", "COM1=" + sims.back()->DevicePath(),
                                 "--script", dir.File("run.txt")},
                                dir.File("out" + std::to_string(u) + ".txt")));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (pid_t pid : pids) {
    int st = 0;
    while (waitpid(pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ADD_FAILURE() << "a veldrix process did not finish";
        // After the kill, st holds a death by signal, so the check after the loop fails for this
        // process too.
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  for (int u = 0; u < kUnits; ++u)
    if (HasFailure()) ADD_FAILURE() << ReadBytes(dir.File("out" + std::to_string(u) + ".txt"));

  const std::string text = ReadBytes(log);
  // Device lines have a fixed length that includes the line break, so the header and 20 lines give
  // one exact size. A torn, doubled or lost line would change it.
  ASSERT_EQ(text.size(), LogHeader().size() + 1 + kUnits * kEach * kLogLineLength);
  const std::vector<LogEntry> entries = ReadLog(log);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kUnits * kEach));
  std::set<uint64_t> serials;
  std::map<uint64_t, int> perRun;
  for (const LogEntry& e : entries) {
    serials.insert(e.serial);
    ++perRun[e.run];
    EXPECT_EQ(e.result, "ok");
    EXPECT_EQ(e.verify, VerifyCounts{});
  }
  EXPECT_EQ(serials.size(), entries.size());
  EXPECT_EQ(*serials.begin(), 500u);
  // Twenty different numbers from 500 to 519 have no gap.
  EXPECT_EQ(*serials.rbegin(), 500u + kUnits * kEach - 1);
  ASSERT_EQ(perRun.size(), static_cast<size_t>(kUnits));
  // Each process has its own run number, and none took devices from another's share.
  for (const auto& [run, n] : perRun) EXPECT_EQ(n, kEach) << "run " << run;

  // Each process printed its own devices' lines, the same fields as the log.
  size_t printed = 0;
  for (int u = 0; u < kUnits; ++u) {
    std::ifstream out(dir.File("out" + std::to_string(u) + ".txt"));
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("produced: ", 0) != 0) continue;
      ++printed;
      // The prefix "produced: " is 10 characters long; what follows is parsed like a log line.
      const auto e = ParseLogLine(line.substr(10));
      ASSERT_TRUE(e.has_value()) << line;
      // The whole entry is compared, time included, so the printed line and the logged one must
      // come from the same record.
      EXPECT_NE(std::find(entries.begin(), entries.end(), *e), entries.end()) << line;
    }
  }
  // Catches a process that logged a device without printing it, which the search above cannot
  // notice.
  EXPECT_EQ(printed, entries.size());
}

}  // namespace
