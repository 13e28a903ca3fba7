// Production runs in the window: the Stop button shown while a run goes and stopping it, and
// the dialog with its offer to continue from the log. The run itself is tested on the core
// (tests/app/production_series_test.cpp).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Umain/production_dialog.h"
#include "device_bench.h"
#include "production/production_log.h"

using namespace veldrix;

namespace {

using namespace items;

// Runs production series and the production dialog against the bench's unit, clock and queued
// dialog answers. RunProductionSeries returns only when the run has ended, so a test acts or looks
// in mid-run from a sleep hook on the clock. Afterwards it checks the returned summary, the log
// rows and the cards taken out of the unit. The dialog tests fill the fields, call Accept, SaveJob
// or OpenJob, and then read Settings, Problem or the job file.
class ProductionWindow : public DeviceFixture {
 protected:
  // Sets the card's image and its source name directly in the core, so no card.bin exists on disk
  // unless a test writes one. The image has 256 bytes, the size of a 24C02.
  TForm1& StartCards(const std::string& setup) {
    TForm1& w = Start(setup);
    ChooseDevices(kPic84, k24C02);
    w.Core().FlashImage().Assign(Pattern(256, 9));
    w.Core().FileSources().FlashFile = "card.bin";
    return w;
  }
  // The words are memory, address, width in bytes, format, first number and step: the default
  // writes 1, 2, 3 and so on as two binary bytes at address 0. The log path is relative, and
  // LoggedSerials finds the same file through PathOf.
  static veldrix::ProductionSettings Settings(int count,
                                              const std::string& words = "flash 0 2 bin 1 1") {
    veldrix::ProductionSettings s;
    s.serial = ParseSerialSetting(words);
    s.count = count;
    s.logPath = "runs.csv";
    return s;
  }
  // Gives one number for each log row, in file order; a number logged twice appears twice.
  std::vector<uint64_t> LoggedSerials() {
    std::vector<uint64_t> out;
    for (const LogEntry& e : ReadLog(PathOf("runs.csv"))) out.push_back(e.serial);
    return out;
  }
};

// The button follows the core's run: shown while it goes, hidden after; its click is the core's
// Stop (the run ends after the current device).
TEST_F(ProductionWindow, StopButtonShowsDuringTheRunAndStopsIt) {
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02,swap=3");
  QAction* stopAction = nullptr;
  // Qt shows or hides a widget in a tool bar through the action that holds it, so the test looks
  // up that action and reads its visibility.
  for (QAction* a : w.ToolBar1->actions())
    if (w.ToolBar1->widgetForAction(a) == w.TbStop) stopAction = a;
  ASSERT_NE(stopAction, nullptr);
  EXPECT_FALSE(stopAction->isVisible());
  // The Stop button is clicked while the run waits for the second card.
  bool visibleDuringRun = false;
  bool runningDuringRun = false;
  Clock().SetSleepHook([&](int64_t us) {
    // One card already taken out means that the first device is finished; the half-second sleep is
    // then the wait for the second.
    if (us == 500000 && Unit().CardsTakenOut().size() == 1) {
      visibleDuringRun = stopAction->isVisible();
      runningDuringRun = w.Core().ProductionRunning();
      // The click is handled inside this sleep, before the run gets control back.
      w.TbStop->click();
    }
  });
  const RunSummary s = w.Core().RunProductionSeries(Settings(5, "flash 0x7F 1 bin 200 1"));
  // The hook refers to local variables of this test, so it must be gone before they are.
  Clock().SetSleepHook(nullptr);
  EXPECT_TRUE(runningDuringRun);
  EXPECT_TRUE(visibleDuringRun);
  EXPECT_FALSE(w.Core().ProductionRunning());
  EXPECT_FALSE(stopAction->isVisible());
  EXPECT_EQ(s.end, RunEnd::Stopped);
  // Of the five numbers planned, 200 to 204, only the first was used; all five would fit the
  // single byte.
  EXPECT_EQ(LoggedSerials(), (std::vector<uint64_t>{200}));
  EXPECT_EQ(Unit().CardsTakenOut().size(), 1u);
}

TEST_F(ProductionWindow, DialogOffersToContinueFromTheLogAndRefusesBadFields) {
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02");
  {
    veldrix::ProductionDialog fresh(w);
    // The dialog itself is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the box would appear together with it.
    EXPECT_FALSE(fresh.Resume->isVisibleTo(&fresh));
  }
  {
    // The inner block closes the stream, so the row is on disk before the next dialog looks for a
    // log. The name is the one the dialog uses when its log field is left alone.
    std::ofstream out(PathOf("production.csv"));
    LogEntry e;
    e.time = "2026-12-22T07:30:00Z";
    e.run = 1;
    e.serial = 41;
    e.result = "ok";
    out << LogHeader() << "\n" << LogLine(e);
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
  // Resume is still ticked, so the 1 in the Start field is not used: the last logged number 41
  // plus the step 2 gives 43.
  EXPECT_EQ(SerialSettingText(s.serial), "flash 0x20 3 bcd 43 2 le");
  EXPECT_EQ(s.count, 7);
  EXPECT_EQ(s.logPath, "production.csv");

  veldrix::ProductionDialog bad(w);
  bad.Step->setText("0");
  EXPECT_FALSE(bad.Accept());
  EXPECT_EQ(bad.Problem(), "the step must be a decimal number of at least 1, not '0'");
  // A refused dialog stays usable: once the step is corrected, the same object accepts.
  bad.Step->setText("1");
  bad.Resume->setChecked(false);
  // With Resume unticked the Start field counts again, giving 5 where continuing the log would
  // give 42.
  bad.Start->setText("5");
  EXPECT_TRUE(bad.Accept());
  EXPECT_EQ(bad.Settings().serial.start, 5u);
}

// "Production run..." with no device chosen says why instead of doing nothing.
TEST_F(ProductionWindow, MenuItemWithNothingChosenSaysWhy) {
  TForm1& w = Start("eeprom=24C02");
  Dialogs().ClearLog();
  w.Production1Click();
  // The whole dialog log is compared, so a further message or question would fail the test as
  // well.
  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"message: Production run: choose a processor or an EEPROM "
                                      "first; a run writes the chosen devices."}));
}

// While the run goes the tool bar shows the good and failed devices and the last number.
TEST_F(ProductionWindow, ToolBarShowsTheCountsDuringTheRun) {
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02,swap=1");
  QAction* countsAction = nullptr;
  for (QAction* a : w.ToolBar1->actions())
    if (w.ToolBar1->widgetForAction(a) == w.ProductionCounts) countsAction = a;
  ASSERT_NE(countsAction, nullptr);
  EXPECT_FALSE(countsAction->isVisible());
  std::vector<std::string> shown;
  Clock().SetSleepHook([&](int64_t us) {
    // Samples the text at each wait for a card while the counts are in sight.
    if (us == 500000 && countsAction->isVisible())
      shown.push_back(w.ProductionCounts->text().toStdString());
  });
  w.Core().RunProductionSeries(Settings(3, "flash 0x10 2 bin 41 1"));
  Clock().SetSleepHook(nullptr);
  // Calling front or back on an empty vector is undefined, so the test stops here if nothing was
  // sampled.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Good 1, failed 0, last serial number 41");
  // Three devices give numbers 41 to 43, but the last sample comes from the wait before the third,
  // when two are done.
  EXPECT_EQ(shown.back(), "Good 2, failed 0, last serial number 42");
  EXPECT_FALSE(countsAction->isVisible());
}

// "Save job..." writes the controls' settings with the devices and image files; "Open job..."
// brings them back into a fresh dialog and into the window's devices.
TEST_F(ProductionWindow, JobSavedFromTheDialogOpensAgain) {
  TForm1& w = StartCards("chip=PIC16F84,eeprom=24C02");
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // core loads it.
  std::ofstream(PathOf("card.bin"), std::ios::binary) << std::string(256, '\x5A');
  w.Core().LoadFlashFile(PathOf("card.bin"));
  {
    veldrix::ProductionDialog dialog(w);
    // Everything set here differs from what the default dialog would have to show by chance, down
    // to the address 0x40 and the count 9; the byte order is left alone and is saved as "be".
    dialog.Memory->setCurrentIndex(2);
    dialog.Address->setText("0x40");
    dialog.Width->setValue(2);
    dialog.Format->setCurrentIndex(2);
    dialog.Start->setText("17");
    dialog.Count->setValue(9);
    dialog.ListFile->setText("batch.txt");
    // A database for the numbers, and no CSV copy.
    dialog.Database->setText("host=db.local dbname=veldrix");
    dialog.Series->setText("cards");
    dialog.LogFile->setText("");
    Dialogs().QueueFile(PathOf("line.job"));
    ASSERT_TRUE(dialog.SaveJob()) << dialog.Problem();
    // A password is never saved with the job.
    dialog.Database->setText("host=db.local dbname=veldrix password=s3cret");
    Dialogs().QueueFile(PathOf("secret.job"));
    EXPECT_FALSE(dialog.SaveJob());
    // PostgreSQL clients read passwords from this file, so the refusal names a place where the
    // password can go.
    EXPECT_NE(dialog.Problem().find("~/.pgpass"), std::string::npos) << dialog.Problem();
    EXPECT_FALSE(std::filesystem::exists(PathOf("secret.job")));
  }
  const std::string job = [&] {
    std::ifstream in(PathOf("line.job"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // The line has the same word order as the setting in a run: two decimal digits at 0x40,
  // beginning with 17.
  EXPECT_NE(job.find("serial=flash 0x40 2 dec 17 1 be\n"), std::string::npos) << job;
  EXPECT_NE(job.find("devices=9\n"), std::string::npos) << job;
  EXPECT_NE(job.find("list=batch.txt\n"), std::string::npos) << job;
  // The value has equals signs of its own; the key ends at the first one, and the reopened field
  // below must hold the rest whole.
  EXPECT_NE(job.find("database=host=db.local dbname=veldrix\n"), std::string::npos) << job;
  EXPECT_NE(job.find("series=cards\n"), std::string::npos) << job;
  // An empty log is written out as an empty value, which lets the reopened dialog tell "no CSV
  // copy" from its usual log name.
  EXPECT_NE(job.find("log=\n"), std::string::npos) << job;
  EXPECT_NE(job.find("flash=" + PathOf("card.bin") + "\n"), std::string::npos) << job;

  // Clears both choices, so the device names checked at the end can only have come from the job.
  ChooseDevices(kNoProcessor, kNoFlash);
  veldrix::ProductionDialog reopened(w);
  Dialogs().QueueFile(PathOf("line.job"));
  ASSERT_TRUE(reopened.OpenJob()) << reopened.Problem();
  EXPECT_EQ(reopened.Address->text().toStdString(), "0x40");
  EXPECT_EQ(reopened.Format->currentIndex(), 2);
  EXPECT_EQ(reopened.Count->value(), 9);
  EXPECT_EQ(reopened.ListFile->text().toStdString(), "batch.txt");
  EXPECT_EQ(reopened.Database->text().toStdString(), "host=db.local dbname=veldrix");
  EXPECT_EQ(reopened.Series->text().toStdString(), "cards");
  EXPECT_EQ(reopened.LogFile->text().toStdString(), "");
  EXPECT_EQ(w.Core().ProcessorItem(), "PIC16F(C)84");
  EXPECT_EQ(w.Core().EepromItem(), "24C02");
  EXPECT_EQ(w.Core().FlashImage().Bytes(), std::vector<uint8_t>(256, 0x5A));
}

}  // namespace
