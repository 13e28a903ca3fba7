// The user's Stop in the block transfers and the figures they report, against the simulated
// programmer unit: a read ends where the unit waits for the acknowledgement of a block, a write
// never ends before its count; and the percent and time left of a transfer.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/counting_port.h"
#include "link/operation_stopped.h"
#include "link/teeprom.h"
#include "link/transfer_figures.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 37);
  return b;
}

// A bar whose user asks to stop from the stopAt-th question on (0: never), and that records the
// figures it is given.
class StopBar : public RecordingBar {
 public:
  explicit StopBar(int stopAt) : stopAt_(stopAt) {}
  bool StopRequested() override { return stopAt_ > 0 && ++asks >= stopAt_; }
  void TransferProgress(int32_t done, int32_t total) override { figures.emplace_back(done, total); }
  int asks = 0;
  std::vector<std::pair<int32_t, int32_t>> figures;

 private:
  int stopAt_;
};

// The host's side of the line: every byte written, "TX XX".
class TxPort : public SimulatedPort {
 public:
  using SimulatedPort::SimulatedPort;
  int Write(const uint8_t* data, int n) override {
    const int done = SimulatedPort::Write(data, n);
    for (int i = 0; i < done; ++i) sent.push_back(data[i]);
    return done;
  }
  Bytes sent;
};

TEST(BlockStop, ReadEndsWhereTheUnitWaitsForTheAcknowledgement) {
  struct Case {
    uint16_t count;
    int stopAt;    // the question that the user answers with Stop
    int received;  // bytes read when the read ends (count: it ran to its end)
    int acks;      // acknowledgements sent
  };
  const std::vector<Case> cases = {
      {40, 1, 2, 0},     // at index 1, before its acknowledgement
      {40, 2, 18, 1},    // at index 17
      {40, 3, 34, 2},    // at index 33
      {40, 4, 40, 3},    // no fourth block: the read runs to its end
      {18, 2, 18, 2},    // index 17 is the last byte: its acknowledgement ends the read, no stop
      {2, 1, 2, 1},      // the same with index 1
      {1, 1, 1, 0},      // no acknowledgement at all
      {256, 9, 130, 8},  // at index 129
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " bytes, stop at question " << c.stopAt);
    ProgrammerUnit unit(ParseSetup("eeprom=24C02"));
    const Bytes stored = Pattern(256, 0x11);
    unit.SetMemory(1, stored);
    TxPort port(unit);
    port.Open();
    tEEPROM eeprom;
    eeprom.SetDeviceType("24C02");
    StopBar bar(c.stopAt);
    MemoryImage image;
    bool stopped = false;
    try {
      EXPECT_EQ(eeprom.ReadBlock(1, c.count, bar, port, image), c.count);
    } catch (const OperationStopped&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, c.received < c.count);
    EXPECT_EQ(image.Position(), static_cast<size_t>(c.received));
    ASSERT_EQ(image.Size(), c.count);
    EXPECT_EQ(Bytes(image.Bytes().begin(), image.Bytes().begin() + c.received),
              Bytes(stored.begin(), stored.begin() + c.received));
    // On the line: select and begin read, each byte confirmed, then one 0xAA per block before
    // the stop; the unit sent exactly the bytes read and waits.
    Bytes expectedTx = {
        0xBB, 8, 1, 0xBA, static_cast<uint8_t>(c.count), static_cast<uint8_t>(c.count >> 8)};
    expectedTx.insert(expectedTx.end(), static_cast<size_t>(c.acks), 0xAA);
    EXPECT_EQ(port.sent, expectedTx);
    ASSERT_EQ(unit.Events().size(), 2u);
    EXPECT_EQ(unit.Events()[1].bytes, Bytes(stored.begin(), stored.begin() + c.received));
    EXPECT_EQ(unit.InCommand(), stopped);
    EXPECT_EQ(eeprom.ErrorText, "");

    // The next command is served as a command.
    MemoryImage again;
    StopBar going(0);
    EXPECT_EQ(eeprom.ReadBlock(1, 16, going, port, again), 16);
    EXPECT_EQ(again.Bytes(), Bytes(stored.begin(), stored.begin() + 16));
  }
}

TEST(BlockStop, WriteRunsToItsCountAndNeverAsks) {
  ProgrammerUnit unit(ParseSetup("eeprom=24C02"));
  TxPort port(unit);
  port.Open();
  tEEPROM eeprom;
  eeprom.SetDeviceType("24C02");
  StopBar bar(1);
  MemoryImage image(Pattern(40, 0x21));
  EXPECT_EQ(eeprom.WriteBlock(1, 40, bar, port, image), 40);
  EXPECT_EQ(bar.asks, 0);
  EXPECT_EQ(unit.MemoryBytes(1, 0, 40), Pattern(40, 0x21));
  EXPECT_FALSE(unit.InCommand());
}

TEST(BlockStop, TransfersReportTheirFigures) {
  // A read of 512 bytes moves the bar every 16 units: 0 of 512 at its start, then 16, 32, ...
  // of 512, and total 0 at its end.
  ProgrammerUnit unit(ParseSetup("eeprom=24C04"));
  SimulatedPort port(unit);
  port.Open();
  tEEPROM eeprom;
  eeprom.SetDeviceType("24C04");
  StopBar bar(0);
  MemoryImage image;
  eeprom.ReadBlock(1, 512, bar, port, image);
  std::vector<std::pair<int32_t, int32_t>> expected = {{0, 512}};
  for (int32_t done = 16; done <= 512; done += 16) expected.emplace_back(done, 512);
  expected.emplace_back(0, 0);
  EXPECT_EQ(bar.figures, expected);
}

TEST(TransferFigures, PercentAndTimeLeft) {
  struct Case {
    int32_t total;
    int32_t done;
    int64_t elapsedUs;
    int percent;
    std::optional<int64_t> secondsLeft;
  };
  const std::vector<Case> cases = {
      {32768, 0, 0, 0, std::nullopt},
      {32768, 0, 5000000, 0, std::nullopt},   // nothing done: no pace
      {32768, 128, 100000, 0, std::nullopt},  // too early for a pace
      {32768, 8192, 4000000, 25, 12},         // a quarter in 4 s: 12 s to go
      {32768, 16384, 10000000, 50, 10},
      {32768, 32767, 20000000, 99, 1},  // rounded up, never 0 before the end
      {32768, 32768, 20000000, 100, 0},
      {100, 33, 1000000, 33, 3},      // 67 units at 30.3 ms: 2.03 s -> 3
      {2048, 4096, 1000000, 100, 0},  // more than the total counts as all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total << " in " << c.elapsedUs);
    TransferFigures f;
    f.Begin(c.total, 1000);
    f.Advance(c.done, 1000 + c.elapsedUs);
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(f.Percent(), c.percent);
    EXPECT_EQ(f.SecondsLeft(), c.secondsLeft);
  }
  TransferFigures f;
  EXPECT_FALSE(f.Active());
  f.Begin(0, 0);
  EXPECT_FALSE(f.Active());
  f.Begin(10, 0);
  f.End();
  EXPECT_FALSE(f.Active());
  EXPECT_EQ(f.SecondsLeft(), std::nullopt);
}

TEST(TransferFigures, DurationText) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0:00"},     {7, "0:07"},       {59, "0:59"},      {60, "1:00"}, {750, "12:30"},
      {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {-5, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
