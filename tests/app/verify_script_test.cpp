// "Verify after write" as a script and the settings see it: the verify-after-write and
// production-verify commands, the lines a failed read-back prints and the exit status, the
// item's state kept in initip.INI, and the verify counts of a production run's log for a
// processor.
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/script_runner.h"
#include "device_bench.h"
#include "sim/simulated_port.h"
#include "production/production_log.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Script mode in one working directory on one simulated unit, run after run.
class VerifyScript : public ::testing::Test {
 protected:
  void Unit(const std::string& setup) {
    unit_ = std::make_unique<ProgrammerUnit>(ParseSetup(setup));
    port_ = std::make_unique<SimulatedPort>(*unit_);
    // The start-up reads the monitor file; no card is written here.
    Write("Monit.bin", std::vector<uint8_t>(1024, 0xFF));
  }

  Lines Run(const std::string& script) {
    AppEnv env;
    env.port = port_.get();
    env.clock = &clock_;
    env.workDir = dir_.Path();
    std::ostringstream out;
    status_ = RunScriptMode(script, env, out);
    Lines lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static Lines Only(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_.File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir_.File(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  TempDir dir_;
  VirtualClock clock_;
  std::unique_ptr<ProgrammerUnit> unit_;
  std::unique_ptr<SimulatedPort> port_;
  int status_ = -1;
};

constexpr const char* kNoWords =
    "verify: hint: every word read 0x3FFF: not written, write-protected or no device in the socket";

// An empty socket: off, the write passes as it always did; on, the program memory's read-back
// prints the memory and the words, and the run ends with 3 after the failed line.
TEST_F(VerifyScript, EmptySocketFailsOnlyWithTheItemOn) {
  Unit("chip=none");
  Write("p.bin", WordPattern(16));
  const std::string start = "processor PIC16F876\nload-program p.bin\n";

  const Lines off = Run(start + "write-device\n");
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(Only(off, "verify: ").empty());
  EXPECT_EQ(off.back(), "status: All operation: OK");

  const Lines on = Run(start + "verify-after-write on\nwrite-device\n");
  EXPECT_EQ(status_, 3);
  EXPECT_EQ(Only(on, "verify: "),
            (Lines{"verify: memory: Programm Memory",
                   "verify: 16 words differ, first at 0x0000 (device 3FFF, image 0100); bits set "
                   "166, cleared 0",
                   kNoWords}));
  EXPECT_EQ(Only(on, "error: Verify"), (Lines{"error: Verify Error. Stop All Operation!"}));
  EXPECT_EQ(on.back(), "script: line 4: stopped after an error");
}

// The item's state is the core's and outlives the run: initip.INI [init] Verify.
TEST_F(VerifyScript, ItemStateIsKeptInTheSettings) {
  Unit("chip=none");
  Write("p.bin", WordPattern(4));
  Run("verify-after-write on\n");
  EXPECT_EQ(status_, 0);
  EXPECT_NE(Read("initip.INI").find("Verify=1"), std::string::npos) << Read("initip.INI");

  // The next run verifies without being told.
  Run("processor PIC16F876\nload-program p.bin\nwrite-device\n");
  EXPECT_EQ(status_, 3);

  Run("verify-after-write off\n");
  EXPECT_NE(Read("initip.INI").find("Verify=0"), std::string::npos) << Read("initip.INI");
  Run("processor PIC16F876\nload-program p.bin\nwrite-device\n");
  EXPECT_EQ(status_, 0);
}

TEST_F(VerifyScript, OnOffArgumentsAreCheckedBeforeAnythingIsSent) {
  Unit("chip=PIC16F84");
  const Lines a = Run("verify-after-write maybe\n");
  EXPECT_EQ(status_, 2);
  EXPECT_EQ(a, (Lines{"script: line 1: verify-after-write needs on or off, not 'maybe'"}));
  const Lines b = Run("production-verify\n");
  EXPECT_EQ(status_, 2);
  EXPECT_EQ(b, (Lines{"script: line 1: production-verify needs on or off, not ''"}));
  EXPECT_TRUE(unit_->Events().empty());
}

// A production run verifies each device by default, and its log has the counts for a chip in
// the socket too: zeros when every read-back agreed, the differing memory's otherwise (words on
// the program page); production-verify off leaves them empty.
TEST_F(VerifyScript, ProductionLogsTheVerifyCountsOfAProcessor) {
  Write("p.bin", WordPattern(16));
  const std::string run =
      "processor PIC16F(C)84\nload-program p.bin\nserial program 0x10 2 bin 5 1\n"
      "production-log runs.csv\n";
  auto fields = [](const Lines& lines) {
    Lines out;
    for (const std::string& line : Only(lines, "produced: ")) {
      // run,serial,written,processor,eeprom,result,differing,first,bits_set,bits_cleared
      const auto e = ParseLogLine(line.substr(10));
      if (!e) {
        out.push_back("not a log line: " + line);
        continue;
      }
      auto n = [&](size_t VerifyCounts::*m) {
        return e->verify ? std::to_string((*e->verify).*m) : std::string();
      };
      out.push_back(std::to_string(e->run) + "," + std::to_string(e->serial) + "," + e->written +
                    "," + e->processor + "," + e->eeprom + "," + e->result + "," +
                    n(&VerifyCounts::differing) + "," + n(&VerifyCounts::first) + "," +
                    n(&VerifyCounts::bitsSet) + "," + n(&VerifyCounts::bitsCleared));
    }
    return out;
  };

  Unit("chip=PIC16F84");
  EXPECT_EQ(fields(Run(run + "production 1\n")),
            (Lines{"1,5,0005,PIC16F(C)84,NO FLASH,ok,0,0,0,0"}));
  EXPECT_EQ(status_, 0);

  // Nothing in the socket: the data image is empty, so the program memory differs first; the
  // next number (6, bytes 00 06 at 0x10: word 8) is among the 16 words compared.
  Unit("chip=none");
  const Lines failed = Run(run + "production 1\n");
  EXPECT_EQ(status_, 1);
  const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> b = WordPattern(16);
    b[0x10] = 0x00;
    b[0x11] = 0x06;
    return b;
  }();
  size_t bitsSet = 0;
  for (size_t w = 0; w < 16; ++w) {
    const unsigned word = (image[2 * w] | (image[2 * w + 1] << 8)) & 0x3FFF;
    bitsSet += static_cast<size_t>(__builtin_popcount(0x3FFF & ~word));
  }
  EXPECT_EQ(fields(failed), (Lines{"2,6,0006,PIC16F(C)84,NO FLASH,verify failed,16,0," +
                                   std::to_string(bitsSet) + ",0"}));
  EXPECT_EQ(Only(failed, "verify: memory: "), (Lines{"verify: memory: Programm Memory"}));

  Unit("chip=PIC16F84");
  EXPECT_EQ(fields(Run(run + "production-verify off\nproduction 1\n")),
            (Lines{"3,7,0007,PIC16F(C)84,NO FLASH,ok,,,,"}));
}

}  // namespace
