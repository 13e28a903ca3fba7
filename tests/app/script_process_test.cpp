// The veldrix program itself in script mode: started as a process with no display, talking to
// veldrix-sim on a pseudo-terminal through the real serial port, with a wire trace.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/veldrix_process.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// with "" holds for both.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a program started next reads it. An existing file is replaced.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own new directory, removed afterwards with whatever the run left there, so a
// file found by a test comes from that test alone.
class ScriptProcess : public ::testing::Test {
 protected:
  // mkdtemp overwrites the XXXXXX in the string it is given, so dir_ can take the name only after
  // the call. A constructor cannot use the ASSERT macros, because they return from the function;
  // hence ADD_FAILURE.
  ScriptProcess() {
    std::string pattern = (fs::temp_directory_path() / "veldrix-script-proc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", Path("Monit.bin"));
    // Standard input for the runs that take their script from a file: they find its end at once
    // and cannot wait for a terminal.
    WriteBytes(Path("empty-stdin"), "");
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  ~ScriptProcess() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// "  12.345 ms  TX  CC": time since the start, direction, the byte.
const std::regex kByteLine(R"( *([0-9]+\.[0-9]{3}) ms  (TX|RX)  ([0-9A-F]{2}))");

// Checks one read from three sides: the lines on standard output, the saved file, and the bytes
// the trace saw on the wire. All three are compared with the contents seeded into the simulator.
TEST_F(ScriptProcess, EepromReadThroughThePtyWithTrace) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  // The simulator starts with a known 24C02.
  ProgrammerUnit seed(ParseSetup("eeprom=24C02"));
  std::vector<uint8_t> contents(256);
  // The values wrap modulo 256: index 85 gives 0 and index 86 gives 253. As 3 is odd, all 256
  // bytes differ, so a shifted, repeated or dropped byte shows in the comparison.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(255 - i * 3);
  seed.SetMemory(1, contents);
  WriteBytes(Path("sim.state"), seed.SaveState());
  SimProcess sim(SimExe(), {"--setup", "eeprom=24C02", "--state", Path("sim.state")});

  // The script covers two rules of the syntax as well: a line starting with # does nothing, and an
  // unquoted file name may contain a blank, since the file expected below is "eeprom copy.bin".
  WriteBytes(Path("run.txt"),
             "# read the 24C02 and keep it\n"
             "flash 24C02\n"
             "read-device\n"
             "save-flash-as eeprom copy.bin\n");
  const VeldrixRun run = RunVeldrix(VeldrixExe(),
                                    {"--workdir", dir_, "--port", "COM1=" + sim.DevicePath(),
                                     "--trace", Path("wire.txt"), "--script", Path("run.txt")},
                                    Path("empty-stdin"), 60000);

  // The whole output is compared, so an extra line fails the test as much as a missing one.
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
      // Set anew at each note, so any note other than the read's ends the collecting, and bytes of
      // the probes and the selection before it stay out of readData.
      inRead = line == "# read 256";
    } else if (std::regex_match(line, m, kByteLine)) {
      const double ms = std::stod(m[1]);
      // Times may repeat but not go back. After the loop lastMs is the time of the last byte in
      // the trace, which the check of the duration uses.
      EXPECT_GE(ms, lastMs) << line;
      lastMs = ms;
      // Only what the unit sent is kept; the host's own bytes during the read, such as its
      // acknowledgements, are TX lines and are passed over.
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
                          "control 6 (probe off) -> AA", "close", "open COM1", "RTS on", "DTR off",
                          "purge", "purge", "select 1 bits 8", "read 256"}));
  // After the count: the unit's confirmation of its last byte, then the 256 data bytes.
  std::vector<uint8_t> expected = {0xAA};
  // 257 bytes in all: AA, then FF, FC, F9 and so on from the seeded contents.
  expected.insert(expected.end(), contents.begin(), contents.end());
  EXPECT_EQ(readData, expected);
  // The pause before the block and the block itself take real time on the paced line.
  EXPECT_GT(lastMs, 700.0);
}

// The program stops at the first error unless --keep-going is given; the exit status says an
// error occurred either way.
TEST_F(ScriptProcess, KeepGoingRunsTheLinesAfterAnError) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("run.txt"), "flash 24C02\nread-device\nshow-config\n");
  const std::string readFails = "status: Read Error. Stop All Operation!";
  // One run of the same failing script: the options added to the common ones, and the line its
  // output must end with.
  struct Row {
    std::vector<std::string> extra;
    std::string last;
  };
  const Row rows[] = {{{}, "script: line 2: stopped after an error"},
                      {{"--keep-going"}, "config: 0000 checksum: ---- id: FFFF"}};
  for (const Row& row : rows) {
    std::vector<std::string> args = {"--workdir", dir_, "--simulate=eeprom=24C02,stop=100@1",
                                     "--script", Path("run.txt")};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    const VeldrixRun run = RunVeldrix(VeldrixExe(), args, Path("empty-stdin"), 60000);
    const Lines lines = SplitLines(run.out);
    // Fatal, because with fewer than two lines the index size() - 2 below would wrap around.
    ASSERT_GE(lines.size(), 2u) << run.out;
    // In both runs the read error is the last line but one: a single line follows it, either the
    // script's stop or the answer of show-config.
    EXPECT_EQ(lines[lines.size() - 2], readFails) << run.out;
    EXPECT_EQ(lines.back(), row.last);
    EXPECT_EQ(run.status, 1);
  }
}

TEST_F(ScriptProcess, BadScriptFromStandardInputSendsNothing) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("in.txt"), "flash 24C02\nread-device\nwrite-everything\n");
  // No device behind COM1: the run must end before the port would be opened.
  const VeldrixRun run = RunVeldrix(VeldrixExe(),
                                    {"--workdir", dir_, "--port", "COM1=" + Path("no-such-tty"),
                                     "--trace", Path("wire.txt"), "--script", "-"},
                                    Path("in.txt"), 20000);
  EXPECT_EQ(SplitLines(run.out), (Lines{"script: line 3: unknown command 'write-everything'"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(fs::exists(Path("initip.INI")));
  EXPECT_FALSE(fs::exists(Path("inilang.INI")));
  EXPECT_EQ(ReadBytes(Path("wire.txt")), "");
}

// The image holds 00 to 0F, so address 5 should read 05, but the simulated device keeps A5 there.
// From 00000101 to 10100101 two bits are set and none cleared, which is what the verify line must
// say. A mismatch has its own status, 3.
TEST_F(ScriptProcess, VerifyMismatchExitsWithThree) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += static_cast<char>(i);
  WriteBytes(Path("img.bin"), sixteen);
  WriteBytes(Path("in.txt"), "flash 24C02\nload-flash img.bin\nwrite-device\n");
  const VeldrixRun run = RunVeldrix(
      VeldrixExe(), {"--workdir", dir_, "--simulate=eeprom=24C02,stuck=0005:A5", "--script", "-"},
      Path("in.txt"), 30000);
  const Lines lines = SplitLines(run.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "verify: 1 byte differs, at 0x0005 (device A5, image 05); bits set 2, "
                      "cleared 0"),
            lines.end())
      << run.out;
  EXPECT_EQ(run.status, 3);
}

TEST_F(ScriptProcess, ListPortsNeedsNoDisplayAndOpensNothing) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("image.bin"), "kept as it is");
  const VeldrixRun run = RunVeldrix(VeldrixExe(),
                                    {"--list-ports", "--port", "COM2=" + Path("image.bin"),
                                     "--port", "COM6=" + Path("serial/by-id/usb-gone")},
                                    Path("empty-stdin"), 20000);
  EXPECT_EQ(run.status, 0);
  const Lines lines = SplitLines(run.out);
  // COM1 to COM4 are listed with or without an override, COM6 because it has one; there is no line
  // for COM5. The check is fatal since fixed indexes are used below.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  // COM1, COM3 and COM4 are whatever this machine has; the overrides are known.
  for (const auto& [index, name] :
       std::vector<std::pair<int, std::string>>{{0, "COM1: "}, {2, "COM3: "}, {3, "COM4: "}}) {
    // rfind with position 0 tests for a prefix only, so the text after the port's name is free.
    EXPECT_EQ(lines[static_cast<size_t>(index)].rfind(name, 0), 0u)
        << lines[static_cast<size_t>(index)];
  }
  EXPECT_EQ(lines[1], "COM2: " + Path("image.bin") + "; not a serial device");
  EXPECT_EQ(lines[4], "COM6: " + Path("serial/by-id/usb-gone") + "; no such device");
  // Listing must leave the file behind an override untouched, even though it exists and could be
  // opened.
  EXPECT_EQ(ReadBytes(Path("image.bin")), "kept as it is");
  EXPECT_FALSE(fs::exists(Path("initip.INI")));
}

// The first five lines of output come from the start-up search, which tries all four ports; the
// last two come from the script's com command, which tries COM1 alone.
TEST_F(ScriptProcess, OpenFailureReachesScriptOutputAndTrace) {
  ASSERT_TRUE(fs::exists(VeldrixExe())) << "build the veldrix target: " << VeldrixExe();
  WriteBytes(Path("in.txt"), "com COM1\n");
  // COM2 to COM4 are mapped to missing devices so that no device of this machine is opened.
  const VeldrixRun run = RunVeldrix(VeldrixExe(),
                                    {"--workdir", dir_, "--port", "COM1=/dev/null", "--port",
                                     "COM2=" + Path("tty2"), "--port", "COM3=" + Path("tty3"),
                                     "--port", "COM4=" + Path("tty4"), "--trace", Path("wire.txt"),
                                     "--script", "-"},
                                    Path("in.txt"), 20000);
  const std::string notFound =
      "error: Programmer was not found. Connect programmer and choice COM port again.";
  // The same text is expected after "error: " in the output and after "# open COM1 failed: " in
  // the trace. /dev/null exists but is no terminal, so its reason differs from that of the missing
  // devices.
  const std::string devNull = "COM1 (/dev/null): not a serial device (not a terminal)";
  EXPECT_EQ(
      SplitLines(run.out),
      (Lines{notFound, "error: " + devNull, "error: COM2 (" + Path("tty2") + "): no such device",
             "error: COM3 (" + Path("tty3") + "): no such device",
             "error: COM4 (" + Path("tty4") + "): no such device", notFound, "error: " + devNull}));
  // The failed opens are reported but do not count as a script error, so the status stays 0.
  EXPECT_EQ(run.status, 0);
  const Lines trace = SplitLines(ReadBytes(Path("wire.txt")));
  // The trace notes each attempt: three for COM1, though the output names it only twice, and one
  // for COM4.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "# open COM1 failed: " + devNull), 3);
  EXPECT_EQ(std::count(trace.begin(), trace.end(),
                       "# open COM4 failed: COM4 (" + Path("tty4") + "): no such device"),
            1);
}

}  // namespace
