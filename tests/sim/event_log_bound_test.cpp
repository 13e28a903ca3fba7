// Long runs keep no history: a unit told not to keep its events records none, and a trace that
// keeps none holds only the command it is decoding, while the trace lines stay byte for byte
// those of a run that keeps everything.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/simulated_port.h"
#include "sim/wire_trace.h"
#include "sim_test_util.h"

using namespace veldrix;

namespace {

struct Outcome {
  std::string trace;
  std::vector<UnitEvent> unitEvents;
  std::vector<UnitEvent> traceEvents;
};

// Eight writes of a 24C256's 32768 bytes, each read back, with a wrong echo (fault echo=5) so that
// the trace's notes need the written bytes of the command being decoded.
Outcome LongRun(bool keep) {
  ProgrammerUnit unit(ParseSetup("echo=5"));
  unit.SetKeepEvents(keep);
  SimulatedPort inner(unit);
  std::ostringstream out;
  TracingPort port(inner, out);
  port.SetKeepEvents(keep);
  port.SetShowBytes(false);
  port.Open();
  for (int pass = 0; pass < 8; ++pass) {
    Exchange(port, {0xCC, 0x07});
    Exchange(port, WriteCommand(1, 15, Iota(32768, static_cast<uint8_t>(pass))));
    HostRead(port, 1, 15, 32768);
  }
  port.Close();
  return {out.str(), unit.Events(), port.Events()};
}

TEST(EventLogBound, AUnitAndATraceThatKeepNoEventsHoldNoneAfterLongWrites) {
  const Outcome kept = LongRun(true);
  const Outcome bare = LongRun(false);
  ASSERT_EQ(kept.unitEvents.size(), 8u * 5u);  // control, select, write, select, read
  EXPECT_EQ(kept.traceEvents, kept.unitEvents);
  EXPECT_TRUE(bare.unitEvents.empty());
  // Only the command being decoded: the last read, whole.
  ASSERT_EQ(bare.traceEvents.size(), 1u);
  EXPECT_EQ(bare.traceEvents.front(), kept.unitEvents.back());
  EXPECT_EQ(bare.trace, kept.trace);
  EXPECT_NE(kept.trace.find("# wrong echo"), std::string::npos);
}

// Keeping can be switched off part-way: what was recorded is dropped (the unit) or cut to the
// latest command (the trace).
TEST(EventLogBound, SwitchingKeepingOffDropsWhatWasKept) {
  ProgrammerUnit unit;
  SimulatedPort inner(unit);
  std::ostringstream out;
  TracingPort port(inner, out);
  port.Open();
  Exchange(port, {0xCC, 0x07});
  Exchange(port, WriteCommand(1, 8, Iota(16)));
  ASSERT_EQ(unit.Events().size(), 3u);
  unit.SetKeepEvents(false);
  port.SetKeepEvents(false);
  EXPECT_TRUE(unit.Events().empty());
  EXPECT_EQ(EventStrings(port.Events()), std::vector<std::string>{"write 16"});
  EXPECT_EQ(port.Events().front().bytes, Iota(16));
}

}  // namespace
