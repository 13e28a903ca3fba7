// The veldrix-sim program end to end: a PosixSerialPort on its pseudo-terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/posix_serial_port.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/wire_trace.h"
#include "support/process_run.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes each byte and collects the answers, waiting for each of the expected counts.
Bytes Talk(SerialPort& port, const Bytes& out, int expectedAnswers) {
  // Only waits without input count towards the limit, 20 at a time, so 150 silent waits in total
  // end the loop. More bytes than expected can come back, since a read takes whatever fits the
  // buffer. With zero expected answers nothing is read and the result is empty.
  Bytes in;
  for (uint8_t b : out) port.Write(&b, 1);
  for (int waited = 0; static_cast<int>(in.size()) < expectedAnswers && waited < 3000;) {
    uint8_t buf[64];
    int n = port.Read(buf, sizeof buf);
    if (n > 0) in.insert(in.end(), buf, buf + n);
    else if (!port.WaitForInput(20)) waited += 20;
  }
  return in;
}

std::string ReadText(const std::string& path) {
  // A file that cannot be opened gives an empty string, so the comparison in the caller fails
  // instead of this helper.
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SimProgram, PacedLineAnswersTheProbe) {
  SimProcess sim(SimExe(), {"--pace"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  // Two bytes bring three answers: a confirmation for 0xCC, one for the control number 7, and then
  // the reply to the probe, also 0xAA.
  EXPECT_EQ(Talk(port, {0xCC, 0x07}, 3), Bytes({0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, SetupFromTheCommandLine) {
  SimProcess sim(SimExe(), {"--no-pace", "--setup", "card=no,control=7:55"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  // Control 0x10 is 16, the card query, and replies 00 because of card=no; control 7 replies with
  // the 55 from the setup.
  EXPECT_EQ(Talk(port, {0xCC, 0x10, 0xCC, 0x07}, 6), Bytes({0xAA, 0xAA, 0x00, 0xAA, 0xAA, 0x55}));
}

TEST(SimProgram, HelpListsEverySetupOption) {
  ProcessRun run;
  run.exe = SimExe();
  run.args = {"--help"};
  const ProcessResult r = RunProcess(run);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const SetupOptionUsage& u : SetupOptionUsages()) {
    // The indent and the trailing space pin the whole form, so an option that merely begins with
    // the same letters does not match.
    EXPECT_NE(r.out.find(std::string("    ") + u.form + " "), std::string::npos)
        << u.form << " is not in the usage:\n"
        << r.out;
  }
  // 80 columns at most, like any usage text.
  for (const std::string& line : SplitLines(r.out)) EXPECT_LE(line.size(), 80u) << line;
}

TEST(SimProgram, BadSetupIsRefused) {
  EXPECT_THROW(SimProcess(SimExe(), {"--setup", "chip=PIC99"}), std::runtime_error);
  EXPECT_THROW(SimProcess(SimExe(), {"--bogus"}), std::runtime_error);
}

TEST(SimProgram, StateSurvivesBetweenRuns) {
  TempDir dir;  // of this run alone: other users and other builds run the same tests
  std::string state = dir.File("state.txt");
  {
    SimProcess sim(SimExe(), {"--no-pace", "--state", state});
    PosixSerialPort port;
    port.SetName(sim.DevicePath());
    port.Open();
    // Selects memory type 20 with 8 bits, then writes 3 bytes, the count going low byte first. Six
    // command bytes give six confirmations, and the data bytes are echoed.
    EXPECT_EQ(Talk(port, {0xBB, 8, 20, 0xAB, 3, 0, 0x12, 0x34, 0x56}, 9),
              Bytes({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x12, 0x34, 0x56}));
    port.Close();
    // The first simulator has to be finished before the state file is read and a second one starts
    // from it.
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(ReadText(state), "mem 20 123456\n");
  SimProcess sim(SimExe(), {"--no-pace", "--state", state});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  // Eight answers are six confirmations and two data bytes; the unit then pauses for an
  // acknowledgement, and the 0xAA sent next releases the third byte.
  Bytes got = Talk(port, {0xBB, 8, 20, 0xBA, 3, 0}, 8);
  Bytes more = Talk(port, {0xAA}, 1);
  got.insert(got.end(), more.begin(), more.end());
  EXPECT_EQ(got, Bytes({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x12, 0x34, 0x56}));
}

TEST(SimProgram, TraceFileHoldsBytesAndDecodedCommands) {
  TempDir dir;
  std::string trace = dir.File("trace.txt");
  {
    SimProcess sim(SimExe(), {"--no-pace", "--trace", trace});
    PosixSerialPort port;
    port.SetName(sim.DevicePath());
    port.Open();
    // Waiting for the answer before sending 0x10 keeps the expected TX and RX order in the trace.
    Talk(port, {0xCC}, 1);
    Talk(port, {0x10}, 2);
    EXPECT_EQ(sim.Stop(), 0);
  }
  std::string text = ReadText(trace);
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Byte lines lose their time column ("   12.345 ms  TX  CC" -> "TX  CC"); notes stay whole.
  for (std::string l; std::getline(in, l);) {
    auto ms = l.find(" ms  ");
    // The mark " ms  " is five characters long, so the text after it starts at ms + 5.
    lines.push_back(l.rfind("#", 0) == 0 || ms == std::string::npos ? l : l.substr(ms + 5));
  }
  EXPECT_EQ(lines,
            std::vector<std::string>({"TX  CC", "RX  AA", "TX  10", "RX  AA", "RX  01",
                                      "# control 16 (card present) -> 01", "# stopped by signal"}));
}

TEST(SimProgram, DroppedLineEndsTheSimulator) {
  SimProcess sim(SimExe(), {"--no-pace", "--setup", "drop=2"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  // Zero answers are expected because the line drops at the second byte, and waiting for replies
  // could only run into the time limit.
  Talk(port, {0xCC, 0x07}, 0);
  EXPECT_TRUE(sim.WaitForExit(3000));
  EXPECT_EQ(sim.ExitStatus(), 0);
  // The line is gone: the port reports the failure.
  uint8_t b = 0xCC;
  // Both calls stand in one block because either the write or the read may be the one that notices
  // the lost line.
  EXPECT_THROW(
      {
        port.Write(&b, 1);
        port.Read(&b, 1);
      },
      SerialError);
}

TEST(SimProgram, TracingPortDecodesARealLine) {
  SimProcess sim(SimExe(), {"--no-pace"});
  PosixSerialPort posix;
  posix.SetName(sim.DevicePath());
  std::ostringstream out;
  TracingPort port(posix, out);
  // With byte lines off, the output holds just the "#" notes, which carry no times and can be
  // compared exactly.
  port.SetShowBytes(false);
  port.Open();
  // A confirmed write of two bytes, then a read of them back with its acknowledgement.
  for (uint8_t b : Bytes{0xBB, 8, 1, 0xAB, 2, 0, 0x61, 0x62}) Talk(port, {b}, 1);
  // The high byte of the count is held back, because it alone brings three answers: its
  // confirmation and both data bytes.
  for (uint8_t b : Bytes{0xBB, 8, 1, 0xBA, 2}) Talk(port, {b}, 1);
  EXPECT_EQ(Talk(port, {0}, 3), Bytes({0xAA, 0x61, 0x62}));
  // Acknowledges the second data byte. The read is complete by then, so no answer follows.
  Talk(port, {0xAA}, 0);
  port.Close();
  EXPECT_EQ(port.Events(),
            std::vector<UnitEvent>({UnitEvent::Select(1, 8), UnitEvent::Write(1, 2, {0x61, 0x62}),
                                    UnitEvent::Select(1, 8), UnitEvent::Read(1, 2, {0x61, 0x62})}));
  EXPECT_EQ(out.str(),
            "# open " + sim.DevicePath() +
                "\n# select 1 bits 8\n# write 2\n# select 1 bits 8\n# read 2\n# close\n");
}

}  // namespace
