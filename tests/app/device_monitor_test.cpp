// The monitor file is checked before a card is touched: a missing or short "Monit.bin" stops
// the command before the first erase, and on a real line the demonstration file, which holds no
// monitor code, is refused.
#include <cstdio>
#include <fstream>

#include "device_bench.h"
#include "link/monitor.h"
#include "sim/simulated_port.h"
#include "support/monitor_bytes.h"

using namespace veldrix;

namespace {

using namespace items;

// The expected events and pauses are those from before the monitor check; a command or a pause
// beyond them means that the card preparation had begun.
struct MonitorFileCase {
  const char* name;
  Command command;
  bool present;
  size_t size;  // bytes of the file when present
  std::vector<std::string> events;
  std::vector<int64_t> pausesMs;
};

void PrintTo(const MonitorFileCase& c, std::ostream* os) { *os << c.name; }

class MonitorFileTest : public DeviceFixture,
                        public ::testing::WithParamInterface<MonitorFileCase> {};

// The card holds a known program, and the unit must end with that program and no erase. The
// refusal must also appear both as a box and as the status line.
TEST_P(MonitorFileTest, StopsBeforeTheFirstErase) {
  const MonitorFileCase& c = GetParam();
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ChooseDevices(kPic84, k24C02);
  const std::vector<uint8_t> program = WordPattern(1024);
  Unit().SetMemory(2, program);
  // Removed first, so that a case without a file does not find one already in the work directory.
  std::remove(PathOf("Monit.bin").c_str());
  // Filled with 3F, the file holds words of 0x3F3F, which fit 14 bits, so that its length is what
  // gets it refused.
  if (c.present) WriteFile("Monit.bin", std::string(c.size, '\x3F'));
  Reset();

  Click(core, c.command);

  const std::string text = "Monitor file " + PathOf("Monit.bin") +
                           " is missing or shorter than 1024 bytes: the card was not touched.";
  EXPECT_EQ(Events(), c.events);
  EXPECT_EQ(PausesMs(), c.pausesMs);
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + text});
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(Unit().EraseCount(), 0);
  EXPECT_EQ(Unit().MemoryBytes(2, 0, 2048), program);
  // The refusal is reported by the box and the status, and leaves no error text on the processor.
  EXPECT_TRUE(core.Processor().ErrorText.empty());
}

// What READ DEVICE sends for a PIC16F84 on a card before it needs the monitor: the card check,
// then the configuration area, the data and the program. The real-line test below expects the same
// list.
const std::vector<std::string> kProcessorRead = {"control 16 -> 01", "select 3 bits 10",
                                                 "read 16",          "select 4 bits 10",
                                                 "read 64",          "select 2 bits 10",
                                                 "read 2048"};

std::string MonitorName(const ::testing::TestParamInfo<MonitorFileCase>& info) {
  return info.param.name;
}

// The read cases go through the whole processor read before the refusal, while the write cases
// send just the card check and do not pause at all. The 1023 bytes of ReadShort are one below the
// limit, so an off-by-one in the length check would show here.
INSTANTIATE_TEST_SUITE_P(
    Files, MonitorFileTest,
    ::testing::Values(
        MonitorFileCase{
            "ReadMissing", Command::ReadDevice, false, 0, kProcessorRead, {700, 700, 700, 700}},
        MonitorFileCase{
            "ReadShort", Command::ReadDevice, true, 1023, kProcessorRead, {700, 700, 700, 700}},
        MonitorFileCase{
            "ReadEmpty", Command::ReadDevice, true, 0, kProcessorRead, {700, 700, 700, 700}},
        MonitorFileCase{"WriteMissing", Command::WriteDevice, false, 0, {"control 16 -> 01"}, {}},
        MonitorFileCase{"WriteShort", Command::WriteDevice, true, 600, {"control 16 -> 01"}, {}}),
    MonitorName);

// The simulated unit behind a port that reports a real line. Empty waits move the virtual
// clock on, as time passes on a real line, so that the link's minimum waits can end.
class RealLinePort : public SerialPort {
 public:
  // Both references are kept, so the inner port and the clock must outlive this object.
  RealLinePort(SerialPort& inner, VirtualClock& clock) : inner_(inner), clock_(clock) {}
  void SetName(const std::string& name) override { inner_.SetName(name); }
  std::string Name() const override { return inner_.Name(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  void SetDTR(bool on) override { inner_.SetDTR(on); }
  void SetRTS(bool on) override { inner_.SetRTS(on); }
  void Purge() override { inner_.Purge(); }
  int Write(const uint8_t* data, int n) override { return inner_.Write(data, n); }
  int Read(uint8_t* buffer, int n) override { return inner_.Read(buffer, n); }
  // The clock moves on only when the wait found no input. It is advanced by the timeout times
  // 1000, so a wait of 20 ms adds 20000; the cast widens the value before the multiplication.
  bool WaitForInput(int timeoutMs) override {
    const bool waiting = inner_.WaitForInput(timeoutMs);
    if (!waiting) clock_.Advance(static_cast<int64_t>(timeoutMs) * 1000);
    return waiting;
  }
  // This answer makes the core treat the simulated unit as real hardware, and with it the
  // demonstration file is refused.
  bool IsRealLine() const override { return true; }

 private:
  SerialPort& inner_;
  VirtualClock& clock_;
};

// Builds the core on the wrapped port itself, where the other fixtures here start a unit through
// Start.
class RealLineMonitorTest : public CoreFixture {
 protected:
  using CoreFixture::Click;
  // The leading :: reaches the free function. Without it the name would resolve to this member,
  // which would call itself without end. The using declaration above keeps the inherited overloads
  // visible, which this one would otherwise hide.
  void Click(AppCore& core, Command command) { ::Click(core, command); }
  // Creates the core and chooses the PIC16F84 with a 24C02, then clears the unit's events and the
  // dialog log, so that a test sees just what its own command causes. With an empty source the
  // demonstration file is in use.
  AppCore& StartOnRealLine(const std::string& monitorSource = "") {
    CoreOptions options;
    options.monitorSource = monitorSource;
    AppCore& core = CreateCoreOn(line_, &Clock(), options);
    SelectProcessor(kPic84);
    SelectFlash(k24C02);
    unit_.ClearEvents();
    Dialogs().ClearLog();
    return core;
  }

  // The order of these three matters: members are constructed from top to bottom, and the
  // simulated port refers to the unit as the line refers to the simulated port.
  ProgrammerUnit unit_{ParseSetup("chip=PIC16F84,eeprom=24C02,card=yes")};
  SimulatedPort sim_{unit_};
  RealLinePort line_{sim_, Clock()};
};

TEST_F(RealLineMonitorTest, DemonstrationFileIsRefusedBeforeTheCardIsTouched) {
  AppCore& core = StartOnRealLine();
  // Makes sure the refusal below is about the demonstration file and not about some other fault of
  // the file.
  ASSERT_TRUE(IsDemoMonitor(core.MonitorImage()));

  Click(core, Command::ReadDevice);

  const std::string text = "Monitor file " + PathOf("Monit.bin") +
                           " is the demonstration file and holds no monitor program: the card "
                           "was not touched.";
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + text});
  EXPECT_EQ(core.Status(1), text);
  EXPECT_EQ(unit_.EraseCount(), 0);
  // The processor has been read in full before the refusal, with the same commands as for a
  // missing file.
  EXPECT_EQ(EventStrings(unit_.Events()), kProcessorRead);
}

// Shows that the real line refuses the demonstration file in particular and not monitor files in
// general.
TEST_F(RealLineMonitorTest, OtherMonitorFileIsUploaded) {
  const std::string source = WorkDir() + "/other-monitor.bin";
  {
    std::string bytes(1024, '\0');
    // Plain counting bytes would not pass the word check: the bytes 40 41 at offset 64 read as
    // 0x4140, wider than 14 bits. So they go through AcceptedMonitor before they are written.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the core is started with it.
    std::ofstream(source, std::ios::binary) << AcceptedMonitor(bytes);
  }
  AppCore& core = StartOnRealLine(source);

  Click(core, Command::ReadDevice);

  EXPECT_EQ(core.Status(1), "All operation: OK");
  EXPECT_TRUE(Dialogs().Log().empty());
  // One erase comes from the card preparation and one from the restore, so the monitor was really
  // used.
  EXPECT_EQ(unit_.EraseCount(), 2);
}

}  // namespace
