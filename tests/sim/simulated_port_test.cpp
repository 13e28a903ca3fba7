/*
 * Tests the in-memory serial port and the tracing wrapper around it. SimulatedPort hands written
 * bytes to the ProgrammerUnit attached to the opened name and queues the answers for Read, while
 * recording line actions and counting calls. TracingPort passes the traffic through to an inner
 * port, writes it out as text and decodes it into events. The tests drive both with the raw-byte
 * helpers, and a port has to be opened before bytes can pass.
 */
#include "sim/simulated_port.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/wire_trace.h"
#include "sim_test_util.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

TEST(SimulatedPort, ProgrammerOnOneNameOnly) {
  ProgrammerUnit unit;
  SimulatedPort port;
  port.AddEmptyPort("COM1");
  port.AddEmptyPort("COM2");
  port.Attach("COM3", unit);

  port.SetName("COM1");
  port.Open();
  EXPECT_EQ(Exchange(port, {0xCC, 0x07}), Bytes());  // nothing attached: silence
  EXPECT_FALSE(port.WaitForInput(1000));
  port.Close();

  port.SetName("COM4");
  // A name that was neither added nor attached cannot be opened. The failed attempt leaves the
  // port closed and adds nothing to the recorded actions checked below.
  EXPECT_THROW(port.Open(), SerialError);
  EXPECT_FALSE(port.IsOpen());

  port.SetName("COM3");
  port.Open();
  EXPECT_EQ(port.Unit(), &unit);
  EXPECT_EQ(Exchange(port, {0xCC, 0x07}), Bytes({0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(port.Actions(), std::vector<std::string>({"open COM1", "close", "open COM3"}));
}

TEST(SimulatedPort, UnlistedNamesCanBeSilentPorts) {
  ProgrammerUnit unit;
  SimulatedPort port;
  port.Attach("COM3", unit);
  port.SetUnlistedSilent(true);
  port.SetName("COM1");
  port.Open();
  EXPECT_EQ(port.Unit(), nullptr);
  EXPECT_EQ(Exchange(port, {0xCC, 0x07}), Bytes());
  // The unit sits on COM3, so bytes written to the silent COM1 must not reach it.
  EXPECT_EQ(unit.ReceivedCount(), 0);
}

TEST(SimulatedPort, BusyPortFailsToOpen) {
  ProgrammerUnit unit;
  SimulatedPort port(unit);
  port.SetName("COM2");
  // The failure is tied to the name, so the same port object opens normally once it is set to
  // COM1.
  port.SetOpenFails("COM2");
  EXPECT_THROW(port.Open(), SerialError);
  port.SetName("COM1");
  EXPECT_NO_THROW(port.Open());
}

TEST(SimulatedPort, OpenAndCloseAreIdempotentAndLinesRecorded) {
  ProgrammerUnit unit;
  SimulatedPort port(unit);
  port.Close();
  port.Open();
  port.Open();
  EXPECT_FALSE(port.Dtr());
  EXPECT_FALSE(port.Rts());
  port.SetRTS(true);
  port.SetDTR(false);
  EXPECT_TRUE(port.Rts());
  port.Purge();
  port.Close();
  port.Close();
  // The close before the first open, the second open and the second close leave no entry, so a
  // repeated call cannot be mistaken for a real change of state.
  EXPECT_EQ(port.Actions(),
            std::vector<std::string>({"open COM1", "RTS on", "DTR off", "purge", "close"}));
  uint8_t b = 0;
  EXPECT_THROW(port.Write(&b, 1), SerialError);
  EXPECT_THROW(port.Read(&b, 1), SerialError);
}

TEST(SimulatedPort, PurgeDropsWaitingAnswers) {
  ProgrammerUnit unit;
  SimulatedPort port(unit);
  port.Open();
  uint8_t cmd[] = {0xCC, 0x07};
  port.Write(cmd, 2);
  // The answers are already queued when Write returns, so a zero timeout is enough to see them,
  // and the purge has something to drop.
  EXPECT_TRUE(port.WaitForInput(0));
  port.Purge();
  EXPECT_FALSE(port.WaitForInput(0));
  EXPECT_EQ(Drain(port), Bytes());
}

TEST(SimulatedPort, CountsReadsAndHonoursLatencyAndWriteBudget) {
  ProgrammerUnit unit;
  SimulatedPort port(unit);
  port.Open();
  port.SetReadLatency(3);
  // Counting starts here, so the totals below cover just the reads of this loop.
  port.ResetCounters();
  uint8_t b = 0xCC;
  port.Write(&b, 1);
  int reads = 0;
  uint8_t in = 0;
  while (port.Read(&in, 1) == 0) ++reads;
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(in, 0xAA);
  // A latency of 3 makes three reads come back empty before the fourth delivers 0xAA: four calls,
  // three of them empty.
  EXPECT_EQ(port.ReadCalls(), 4);
  EXPECT_EQ(port.EmptyReads(), 3);

  port.SetReadLatency(0);
  port.SetWriteBudget(1);
  uint8_t two[] = {0x07, 0xCC};
  // The budget of one byte lets 0x07 through and holds back 0xCC; with the budget used up, the
  // next write takes nothing. Together with the 0xCC sent earlier, the unit has received two
  // bytes.
  EXPECT_EQ(port.Write(two, 2), 1);
  EXPECT_EQ(port.Write(two, 1), 0);
  EXPECT_EQ(port.BytesWritten(), 2);
  EXPECT_EQ(unit.ReceivedCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// TracingPort

TEST(TracingPort, TraceLinesAndDecodedCommands) {
  ProgrammerUnit unit;
  unit.SetMemory(1, {0x10, 0x11, 0x12});
  SimulatedPort inner(unit);
  // The clock moves when the test advances it, which makes the time column predictable down to the
  // last digit.
  VirtualClock clock;
  std::ostringstream out;
  TracingPort port(inner, out, clock);
  port.Open();
  port.Purge();
  Exchange(port, {0xCC, 0x07});
  // Advances by 12345 microseconds, shown as 12.345 ms on the byte lines that follow.
  clock.Advance(12345);
  Exchange(port, WriteCommand(4, 6, {0x42}));
  // HostRead acknowledges after data byte 1, so the trace has a TX AA between RX 11 and RX 12.
  Bytes data = HostRead(port, 1, 8, 3);
  EXPECT_EQ(data, Bytes({0x10, 0x11, 0x12}));
  port.Close();
  const std::string expected =
      "# open COM1\n"
      "# purge\n"
      "    0.000 ms  TX  CC\n"
      "    0.000 ms  RX  AA\n"
      "    0.000 ms  TX  07\n"
      "    0.000 ms  RX  AA\n"
      "    0.000 ms  RX  AA\n"
      "# control 7 (probe) -> AA\n"
      "   12.345 ms  TX  BB\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  06\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  04\n"
      "# select 4 bits 6\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  AB\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  01\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  00\n"
      "# write 1\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  42\n"
      "   12.345 ms  RX  42\n"
      "   12.345 ms  TX  BB\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  08\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  01\n"
      "# select 1 bits 8\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  BA\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  03\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  TX  00\n"
      "# read 3\n"
      "   12.345 ms  RX  AA\n"
      "   12.345 ms  RX  10\n"
      "   12.345 ms  RX  11\n"
      "   12.345 ms  TX  AA\n"
      "   12.345 ms  RX  12\n"
      "# close\n";
  // A note appears as soon as its command is fully known: the select note comes after the memory
  // type is sent and before its confirmation, while the control note has to wait for the reply.
  EXPECT_EQ(out.str(), expected);
}

TEST(TracingPort, HostViewOfEventsEqualsTheUnitsView) {
  ProgrammerUnit unit(ParseSetup("control=16:none"));
  unit.SetMemory(2, Iota(40));
  SimulatedPort inner(unit);
  std::ostringstream out;
  TracingPort port(inner, out);
  port.Open();
  Exchange(port, {0xCC, 0x04});
  Exchange(port, WriteCommand(2, 10, PicMonitor(0x48)));
  // Of 18 bytes, those at index 1 and 17 are acknowledged, so this read ends with an
  // acknowledgement, as does the two-byte read after it.
  HostRead(port, 2, 10, 18);
  HostRead(port, 1, 8, 2);
  Exchange(port, {0x33});
  Exchange(port, {0xCC, 0x10});
  port.Purge();  // the host gives up on the missing reply
  // The wrapper sees just the bytes on the line, yet it must reach the same events as the unit
  // that carried out the commands.
  EXPECT_EQ(port.Events(), unit.Events());
  EXPECT_EQ(EventStrings(port.Events()),
            std::vector<std::string>({"control 4 -> AA", "select 2 bits 10", "write 512",
                                      "select 2 bits 10", "read 18", "select 1 bits 8", "read 2",
                                      "stray 33", "control 16 -> none"}));
}

TEST(TracingPort, NotesWrongEchoAndBadConfirmation) {
  // The two positions count differently: echo=0 is the first data byte, while confirm=7 counts
  // from one. The write command uses up six confirmations, so the seventh is the answer to the
  // 0xCC sent afterwards.
  ProgrammerUnit unit(ParseSetup("echo=0,confirm=7:55"));
  SimulatedPort inner(unit);
  std::ostringstream out;
  TracingPort port(inner, out);
  port.SetShowBytes(false);
  port.Open();
  Exchange(port, WriteCommand(1, 8, {0xFF}));
  Exchange(port, {0xCC});
  EXPECT_EQ(out.str(),
            "# open COM1\n# select 1 bits 8\n# write 1\n# wrong echo 00 for FF at data byte 0\n"
            "# confirmation 55 instead of AA\n");
}

TEST(TracingPort, WritesToAFile) {
  ProgrammerUnit unit;
  SimulatedPort inner(unit);
  TempDir dir;
  std::string path = dir.File("trace.txt");
  {
    // The inner block destroys the port before the file is read back, so no output is left waiting
    // in a buffer.
    TracingPort port(inner, path);
    port.Open();
    Exchange(port, {0xCC, 0x10});
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("# control 16 (card present) -> 01\n"), std::string::npos)
      << text.str();
  // A trace file that cannot be created is reported by the constructor, before any port is opened
  // through it.
  EXPECT_THROW(TracingPort(inner, std::string("/nonexistent-dir/x/trace.txt")), SerialError);
}

}  // namespace
