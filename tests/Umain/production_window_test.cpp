// Production runs in the window: the questions after a failed device, the Stop button, the
// loaded images left as they were, and the dialog with its offer to continue from the log.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <fstream>

#include "Umain/production_dialog.h"
#include "device_bench.h"
#include "production/production_log.h"

using namespace veldrix;

namespace {

using namespace items;

// Takes production runs through a broken card, a Stop click and a continued log, and checks what
// each leaves behind. A run blocks inside RunProductionSeries, so the operator's part is played by
// hooks: one fires when a question opens, the other when the clock sleeps. Answers to questions
// must be queued before the run starts. The outcome is read from the run summary, the log, the
// dialog log and the contents of the cards taken out.
class ProductionWindow : public DeviceFixture {
 protected:
  // Every test here begins with a chosen processor and card and a 256-byte image, with "card.bin"
  // recorded as its source; the file itself is not created.
  TForm1& StartCards(const std::string& setup) {
    TForm1& w = Start(setup);
    ChooseDevices(kPic84, k24C02);
    w.Core().FlashImage().Assign(Pattern(256, 9));
    w.Core().FileSources().FlashFile = "card.bin";
    return w;
  }
  // By default each number takes two binary bytes at address 0, beginning at 1 with step 1.
  static veldrix::ProductionSettings Settings(int count,
                                              const std::string& words = "flash 0 2 bin 1 1") {
    veldrix::ProductionSettings s;
    s.serial = ParseSerialSetting(words);
    s.count = count;
    s.logPath = "runs.csv";
    return s;
  }
  // Rows of failed devices count too, which is how a reused number comes to appear twice.
  std::vector<uint64_t> LoggedSerials() {
    std::vector<uint64_t> out;
    for (const LogEntry& e : ReadLog(PathOf("runs.csv"))) out.push_back(e.serial);
    return out;
  }
};

struct FailureCase {
  const char* name;
  // The value of reuse matters only with goOn, since a run that stops never asks about the number.
  bool goOn, reuse;
  std::vector<uint64_t> serials;
  RunEnd end;
};
// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProductionFailure : public ProductionWindow,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProductionFailure, AsksToGoOnAndWhetherToReuseTheNumber) {
  const FailureCase& c = GetParam();
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02,swap=1,badcard=2");
  Dialogs().QueueYesNo(c.goOn);
  // Answers are queued in the order of the questions: go on first, then the number.
  if (c.goOn) Dialogs().QueueYesNo(c.reuse);
  // While the question is open the operator takes the broken card out and switches the unit
  // off and on (it stays inside the broken block write); the next card comes a poll later.
  bool replaced = false;
  Dialogs().SetQuestionHook([&] {
    // Going on brings a second question, and the hook must not pull out the replacement card then.
    if (replaced) return;
    replaced = true;
    Unit().TakeCardOut();
    Unit().ResetProtocol();
  });
  const RunSummary s = w.Core().RunProductionSeries(Settings(4));
  Dialogs().SetQuestionHook(nullptr);
  EXPECT_EQ(s.end, c.end);
  // The failed device uses up one of the four places: going on gives four log rows with one
  // failure among them, not four good devices.
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(LoggedSerials(), c.serials);
  std::vector<std::string> questions;
  // Keeps only the lines that begin with "question: ", so other dialog messages do not disturb the
  // comparison.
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
  // The second row belongs to the broken card, and its result is the error text itself in all
  // three cases.
  EXPECT_EQ(ReadLog(PathOf("runs.csv"))[1].result, "Write Error. Stop All Operation!");
}

// With four devices and the second one broken, stopping logs 1, 2; going on with the next number
// logs 1, 2, 3, 4; reusing the number logs 1, 2, 2, 3, so no number is lost. The case names become
// parts of test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProductionFailure,
    ::testing::Values(FailureCase{"Stop", false, false, {1, 2}, RunEnd::Failed},
                      FailureCase{"GoOnWithTheNextNumber", true, false, {1, 2, 3, 4}, RunEnd::Done},
                      FailureCase{"GoOnReusingTheNumber", true, true, {1, 2, 2, 3}, RunEnd::Done}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(ProductionWindow, StopEndsTheRunAfterTheCurrentDeviceAndImagesStayAsLoaded) {
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02,swap=3");
  // A copy, not a reference, so it keeps the bytes from before the run.
  const std::vector<uint8_t> loaded = w.Core().FlashImage().Bytes();
  QAction* stopAction = nullptr;
  for (QAction* a : w.ToolBar1->actions())
    if (w.ToolBar1->widgetForAction(a) == w.TbStop) stopAction = a;
  ASSERT_NE(stopAction, nullptr);
  EXPECT_FALSE(stopAction->isVisible());
  // The Stop button is clicked while the run waits for the second card.
  bool visibleDuringRun = false;
  Clock().SetSleepHook([&](int64_t us) {
    // True only between the first card's removal and the arrival of the second, so the click
    // cannot interrupt a write.
    if (us == 500000 && Unit().CardsTakenOut().size() == 1) {
      visibleDuringRun = stopAction->isVisible();
      w.TbStop->click();
    }
  });
  const RunSummary s = w.Core().RunProductionSeries(Settings(5, "flash 0x7F 1 bin 200 1"));
  Clock().SetSleepHook(nullptr);
  EXPECT_TRUE(visibleDuringRun);
  EXPECT_FALSE(stopAction->isVisible());
  EXPECT_EQ(s.end, RunEnd::Stopped);
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{200}));
  // The number goes onto the card alone; the image in the core must not carry it into later work.
  EXPECT_EQ(w.Core().FlashImage().Bytes(), loaded);
  EXPECT_EQ(w.Core().FileSources().FlashFile, "card.bin");
  // The next lines index the first card, so its presence has to be certain.
  ASSERT_EQ(Unit().CardsTakenOut().size(), 1u);
  EXPECT_EQ(Unit().CardsTakenOut()[0][0x7F], 200);
  // The width is one byte, so the neighbour at 0x7E still holds the image's value while 0x7F holds
  // 200.
  EXPECT_EQ(Unit().CardsTakenOut()[0][0x7E], loaded[0x7E]);
}

TEST_F(ProductionWindow, DialogOffersToContinueFromTheLogAndRefusesBadFields) {
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02");
  {
    veldrix::ProductionDialog fresh(w);
    // Asks about visibility relative to the dialog, because the dialog is not on screen.
    EXPECT_FALSE(fresh.Resume->isVisibleTo(&fresh));
  }
  {
    // Written only after the first dialog is gone: the same constructor now finds a log and makes
    // its offer.
    std::ofstream out(PathOf("production.csv"));
    LogEntry e;
    e.time = "2026-12-22T07:30:00Z";
    e.run = 1;
    e.serial = 41;
    e.result = "ok";
    out << kLogHeader << "\n" << LogLine(e);
  }
  veldrix::ProductionDialog dialog(w);
  EXPECT_TRUE(dialog.Resume->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.Resume->text().toStdString(), "Continue from the log: last serial number 41");
  dialog.Memory->setCurrentIndex(2);
  dialog.Address->setText("0x20");
  dialog.Width->setValue(3);
  dialog.Format->setCurrentIndex(1);
  dialog.Order->setCurrentIndex(1);
  dialog.Start->setText("1");
  dialog.Step->setText("2");
  dialog.Count->setValue(7);
  ASSERT_TRUE(dialog.Accept()) << dialog.Problem();
  const veldrix::ProductionSettings& s = dialog.Settings();
  // The number continues from the log, 41 + 2 = 43, and the seven devices would take 43, 45 and so
  // on up to 55.
  EXPECT_EQ(SerialSettingText(s.serial), "flash 0x20 3 bcd 43 2 le");
  EXPECT_EQ(s.count, 7);
  EXPECT_EQ(s.logPath, "production.csv");

  veldrix::ProductionDialog bad(w);
  bad.Step->setText("0");
  EXPECT_FALSE(bad.Accept());
  EXPECT_EQ(bad.Problem(), "the step must be a decimal number of at least 1, not '0'");
  bad.Step->setText("1");
  // Without this the log's 41 would decide the first number and the 5 typed below would be
  // ignored.
  bad.Resume->setChecked(false);
  bad.Start->setText("5");
  EXPECT_TRUE(bad.Accept());
  EXPECT_EQ(bad.Settings().serial.start, 5u);
}

}  // namespace
