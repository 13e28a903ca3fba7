// Production runs on the core, as the window's dialog starts them: the questions after a failed
// device, the Stop button's command, and the loaded images left as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_bench.h"
#include "production/production_log.h"

using namespace veldrix;

namespace {

using namespace items;

// A production run blocks until it ends, so each test scripts the operator beforehand, with queued
// answers or a hook that fires inside the run. Afterwards it compares the returned summary with
// the lines of runs.csv, and the Stop test also looks at the bytes of the card that was taken out.
class ProductionSeries : public DeviceFixture {
 protected:
  // The image is filled in memory and card.bin is just the name recorded for it, so a test can
  // check later that the run changed neither.
  AppCore& StartCards(const std::string& setup) {
    AppCore& core = Start(setup);
    ChooseDevices(kPic84, k24C02);
    core.FlashImage().Assign(Pattern(256, 9));
    core.FileSources().FlashFile = "card.bin";
    return core;
  }
  // The words place the serial and give its first value: "flash 0x7F 1 bin 200 1" puts 200 at
  // address 0x7F of the first device.
  static ProductionSettings Settings(int count, const std::string& words = "flash 0 2 bin 1 1") {
    ProductionSettings s;
    s.serial = ParseSerialSetting(words);
    s.count = count;
    s.logPath = "runs.csv";
    return s;
  }
  // Failed devices are logged too, so a number that is written again appears twice here.
  std::vector<uint64_t> LoggedSerials() {
    std::vector<uint64_t> out;
    for (const LogEntry& e : ReadLog(PathOf("runs.csv"))) out.push_back(e.serial);
    return out;
  }
};

// reuse matters only when goOn is true; serials holds the expected log, failed attempt included.
struct FailureCase {
  const char* name;
  bool goOn, reuse;
  std::vector<uint64_t> serials;
  RunEnd end;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProductionFailure : public ProductionSeries,
                          public ::testing::WithParamInterface<FailureCase> {};

// Card 2 fails with number 2 and still counts as one of the four devices. Going on therefore logs
// 1, 2, 3, 4 with a fresh number or 1, 2, 2, 3 with the old one, three good cards either way.
TEST_P(ProductionFailure, AsksToGoOnAndWhetherToReuseTheNumber) {
  const FailureCase& c = GetParam();
  AppCore& core = StartCards("chip=PIC16F84,eeprom=24C02,swap=1,badcard=2");
  Dialogs().QueueYesNo(c.goOn);
  // The second question comes only after a yes to the first.
  if (c.goOn) Dialogs().QueueYesNo(c.reuse);
  // While the question is open the operator takes the broken card out and switches the unit
  // off and on (it stays inside the broken block write); the next card comes a poll later.
  bool replaced = false;
  Dialogs().SetQuestionHook([&] {
    // Going on asks twice; without this flag the second question would pull a card again.
    if (replaced) return;
    replaced = true;
    Unit().TakeCardOut();
    Unit().ResetProtocol();
  });
  const RunSummary s = core.RunProductionSeries(Settings(4));
  // The hook refers to locals of this test, so it is removed before they go away.
  Dialogs().SetQuestionHook(nullptr);
  EXPECT_EQ(s.end, c.end);
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(LoggedSerials(), c.serials);
  std::vector<std::string> questions;
  for (const std::string& line : Dialogs().Log())
    if (line.rfind("question: ", 0) == 0) questions.push_back(line);
  std::vector<std::string> expected = {
      std::string("question: Production run | The device failed: Write Error. Stop All "
                  "Operation!. Go on with the next device? -> ") +
      (c.goOn ? "yes" : "no")};
  if (c.goOn)
    expected.push_back(std::string("question: Production run | Write serial number 2 again on "
                                   "the next device? -> ") +
                       (c.reuse ? "yes" : "no"));
  EXPECT_EQ(questions, expected);
  EXPECT_EQ(ReadLog(PathOf("runs.csv"))[1].result, "Write Error. Stop All Operation!");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProductionFailure,
    ::testing::Values(FailureCase{"Stop", false, false, {1, 2}, RunEnd::Failed},
                      FailureCase{"GoOnWithTheNextNumber", true, false, {1, 2, 3, 4}, RunEnd::Done},
                      FailureCase{"GoOnReusingTheNumber", true, true, {1, 2, 2, 3}, RunEnd::Done}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(ProductionSeries, StopEndsTheRunAfterTheCurrentDeviceAndImagesStayAsLoaded) {
  AppCore& core = StartCards("chip=PIC16F84,eeprom=24C02,swap=3");
  // This is a copy, so a serial written into the core's own image would show up as a difference
  // below.
  const std::vector<uint8_t> loaded = core.FlashImage().Bytes();
  EXPECT_FALSE(core.ProductionRunning());
  // Stop is given while the run waits for the second card.
  bool runningMeanwhile = false;
  Clock().SetSleepHook([&](int64_t us) {
    // Other sleeps pass through here too; the half-second wait with exactly one card out is the
    // moment between the first and second device.
    if (us == 500000 && Unit().CardsTakenOut().size() == 1) {
      runningMeanwhile = core.ProductionRunning();
      core.StopProduction();
    }
  });
  const RunSummary s = core.RunProductionSeries(Settings(5, "flash 0x7F 1 bin 200 1"));
  Clock().SetSleepHook(nullptr);
  EXPECT_TRUE(runningMeanwhile);
  EXPECT_FALSE(core.ProductionRunning());
  EXPECT_EQ(s.end, RunEnd::Stopped);
  // Five devices were asked for, but the stop leaves one log line.
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{200}));
  EXPECT_EQ(core.FlashImage().Bytes(), loaded);
  EXPECT_EQ(core.FileSources().FlashFile, "card.bin");
  ASSERT_EQ(Unit().CardsTakenOut().size(), 1u);
  EXPECT_EQ(Unit().CardsTakenOut()[0][0x7F], 200);
  // The byte before the serial still comes from the image, so the one-byte number did not spill
  // over.
  EXPECT_EQ(Unit().CardsTakenOut()[0][0x7E], loaded[0x7E]);
}

}  // namespace
