// One script of device commands run through the veldrix program and the veldrix-sim program on
// a pseudo-terminal; its wire trace (times masked) and its output are compared whole with the
// recorded ones in tests/fixtures/trace. A change of the device-operation code that moves a
// single byte, pause-free reordering included, shows here.
//
// To record the fixtures again (only when the conversation is meant to change), run this test
// with VELDRIX_RECORD_TRACE=1 set: it then writes them instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "support/monitor_bytes.h"
#include "support/process_run.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/veldrix_process.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<uint8_t> Counting(size_t n, uint8_t start, uint8_t step) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + step * i);
  return bytes;
}

// The byte lines' time column ("   12.345 ms") becomes "* ms"; everything else stays.
std::string MaskTimes(const std::string& trace) {
  static const std::regex time(R"(^ *[0-9]+\.[0-9]{3} ms)", std::regex::multiline);
  return std::regex_replace(trace, time, "* ms");
}

TEST(DeviceTraceReplay, ScriptThroughPtyMatchesTheRecordedTrace) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  TempDir dir;
  const std::string fixtures = std::string(VELDRIX_FIXTURES) + "/trace/";

  // Every memory the script reaches holds a recognisable pattern, so the trace carries data.
  ProgrammerUnit seed(ParseSetup("universal"));
  seed.SetMemory(1, Counting(128, 0x11, 3));
  seed.SetMemory(2, Counting(1024, 0x05, 7));
  seed.SetMemory(4, Counting(64, 0x40, 1));
  seed.SetMemory(6, Counting(2048, 0x21, 5));
  seed.SetMemory(8, Counting(128, 0x80, 1));
  for (uint8_t type : {17, 18, 20, 22}) seed.SetMemory(type, Counting(2048, type, 9));
  WriteBytes(dir.File("sim.state"), seed.SaveState());
  // A monitor file that is not the demonstration file (a real line refuses that one) and that the
  // card preparation accepts.
  const std::vector<uint8_t> monitor = AcceptedMonitor(Counting(1024, 0x33, 1));
  WriteBytes(dir.File("Monit.bin"), std::string(monitor.begin(), monitor.end()));
  WriteBytes(dir.File("empty-stdin"), "");

  SimProcess sim(SimExe(), {"--no-pace", "--setup", "universal", "--state", dir.File("sim.state")});
  const VeldrixRun run = RunVeldrix(VeldrixExe(),
                                    {"--workdir", dir.Path(), "--port", "COM1=" + sim.DevicePath(),
                                     "--trace", dir.File("wire.txt"), "--script",
                                     fixtures + "device_ops.txt"},
                                    dir.File("empty-stdin"), 240000);
  const std::string trace = MaskTimes(ReadBytes(dir.File("wire.txt")));

  if (std::getenv("VELDRIX_RECORD_TRACE")) {
    WriteBytes(fixtures + "device_ops.trace", trace);
    WriteBytes(fixtures + "device_ops.out", run.out);
    GTEST_SKIP() << "recorded " << fixtures << "device_ops.trace and device_ops.out";
  }
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, ReadBytes(fixtures + "device_ops.out"));
  // Compared line by line first, so that a difference names its first line.
  const auto got = SplitLines(trace);
  const auto want = SplitLines(ReadBytes(fixtures + "device_ops.trace"));
  ASSERT_FALSE(want.empty());
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    ASSERT_EQ(got[i], want[i]) << "first difference at trace line " << i + 1;
  }
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace
