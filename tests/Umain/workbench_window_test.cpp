// The window's workbench: keys shown in the menus and run by the menus' rules, files dropped on a
// page's tab or elsewhere, the start with the remembered devices and the command line's files,
// the reload offer in the status bar with F5, the log window with its live trace equal to the
// --trace file, and a window that grows beyond its design size.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/device_bench.h"
#include "Umain/log_window.h"
#include "Umain/tform1.h"
#include "Umain/workbench.h"
#include "app/app_log.h"

using namespace veldrix;

namespace {

// Tests act on a TForm1 window through its widgets, menu items, shortcuts and hand-made drop
// events, then read the outcome back from the core, the status bar, the recorded dialogs and the
// files in the work directory. The fixture's helpers turn a key name or a list of paths into such
// input. File answers are queued in Dialogs() before the action that asks for them, and whatever
// hangs on timers or layout needs Settle to run the event loop first.
std::string Text(const QString& s) { return s.toStdString(); }

// Runs the event loop for at least the given wall time. The 20 ms cap on each pass keeps a steady
// stream of events from holding back the check of the clock, and the sleep keeps the wait from
// spinning.
void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

class WorkbenchWindow : public DeviceFixture {
 protected:
  // The result of findChild is dereferenced unchecked, so the window must already exist and own a
  // Workbench.
  Workbench& Bench() { return *Window().findChild<Workbench*>(); }
  // The window's shortcut for a key, as the key press would run it.
  void Press(const char* key) {
    // Emitting activated() bypasses Qt's own focus, enabled and ambiguity checks, so what stops a
    // key here is the rule in the connected code. The first match wins; an unknown key is recorded
    // as a failure but does not end the test.
    for (QShortcut* s : Window().findChildren<QShortcut*>()) {
      if (s->key() == QKeySequence(QString::fromLatin1(key))) {
        emit s->activated();
        return;
      }
    }
    ADD_FAILURE() << "no shortcut " << key;
  }
  // Sends the enter event and then the drop, as Qt does for a real drag. Both go straight to the
  // window, so the point must be in window coordinates.
  void Drop(const QPoint& at, const std::vector<std::string>& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    mime->setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The events do not own the mime data, and sendEvent returns only after delivery, so it can be
    // deleted here but not earlier.
    delete mime;
  }
  // tabRect is in the tab bar's coordinates; mapTo turns its centre into the window coordinates
  // Drop expects.
  QPoint TabCentre(int page) {
    QTabBar* bar = Window().PageControl1->tabBar();
    return bar->mapTo(&Window(), bar->tabRect(page).center());
  }
};

TEST_F(WorkbenchWindow, KeysAreShownInTheMenusAndTipsAndTheCaptionsStay) {
  TForm1& w = Start();
  ChooseDevices(items::kPic84, items::k24C02);
  w.PageControl1->setCurrentIndex(kProgramPage);
  struct Shown {
    const char* item;
    const char* key;
  };
  // An empty key text gives an empty QKeySequence, so DataMemory3 and FLASH3 must have no shortcut
  // while the program page is shown.
  for (const Shown& s :
       {Shown{"ProgrammMemory3", "Ctrl+O"}, Shown{"ProgrammMemory2", "Ctrl+S"},
        Shown{"ProgrammMemory4", "Ctrl+Shift+S"}, Shown{"DataMemory3", ""}, Shown{"FLASH3", ""},
        Shown{"Compare1", "Ctrl+D"}, Shown{"TestLink1", "Ctrl+T"}, Shown{"Log1", "Ctrl+L"}}) {
    EXPECT_EQ(w.Item(s.item)->shortcut(), QKeySequence(QString::fromLatin1(s.key))) << s.item;
    // The key is beside the caption, not in it.
    const std::string caption = s.item == std::string("Log1") ? "Log" : w.Core().Caption(s.item);
    EXPECT_EQ(Text(w.Item(s.item)->text()), caption) << s.item;
  }
  // The page's keys follow the page shown.
  w.PageControl1->setCurrentIndex(kFlashPage);
  // Ctrl+O has to leave one item as the other gets it: Qt treats a key held by two active actions
  // as ambiguous and triggers neither.
  EXPECT_EQ(w.Item("FLASH3")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_TRUE(w.Item("ProgrammMemory3")->shortcut().isEmpty());
  for (const auto& [button, key] :
       {std::pair{w.Tload, "Ctrl+R"}, std::pair{w.TbPan, "Ctrl+W"},
        std::pair{w.TBver, "Ctrl+Shift+R"}, std::pair{w.TBeraze, "Ctrl+Shift+W"}}) {
    EXPECT_EQ(Text(button->toolTip()), key);
    EXPECT_EQ(Text(button->text()), w.Core().Caption(Text(button->objectName())));
  }
}

TEST_F(WorkbenchWindow, AKeyDoesWhatItsItemWouldDoNow) {
  TForm1& w = Start();
  w.show();
  Settle(100);
  WriteFile("chip.bin", std::string(256, '\x42'));
  // No EEPROM chosen: the load item of its page is hidden, the key does nothing.
  w.PageControl1->setCurrentIndex(kFlashPage);
  // This answer stays queued when the first press does nothing and serves the second press, which
  // is why none is queued again. PendingFiles() at 0 then proves the load took it.
  Dialogs().QueueFile(PathOf("chip.bin"));
  Press("Ctrl+O");
  EXPECT_TRUE(Dialogs().Log().empty());
  ChooseFlash(items::k24C02);
  Press("Ctrl+O");
  EXPECT_EQ(Dialogs().PendingFiles(), 0u);
  EXPECT_EQ(w.Core().FlashImage().Bytes(), std::vector<uint8_t>(256, 0x42));
  Reset();
  // These guards end the test if the button could not be used, so a failure further down points at
  // the key.
  ASSERT_TRUE(w.Tload->isEnabled());
  ASSERT_TRUE(w.ToolBar1->isEnabled());
  ASSERT_FALSE(w.Tload->isHidden());
  Press("Ctrl+R");  // READ DEVICE
  EXPECT_FALSE(Events().empty());
  ASSERT_EQ(w.Core().Log().Entries().size(), 1u);
  EXPECT_EQ(w.Core().Log().Entries()[0].what, "READ DEVICE");
}

TEST_F(WorkbenchWindow, ADropOnATabLoadsThatPageElsewhereThePageShown) {
  TForm1& w = Start();
  w.show();
  Settle(100);
  ChooseDevices(items::kPic84, items::k24C02);
  WriteFile("data.bin", std::string(64, '\x21'));
  WriteFile("chip.bin", std::string(256, '\x42'));
  // With the program page shown, the flash image can only be filled because the drop point lies on
  // that tab, and the page must change to it.
  w.PageControl1->setCurrentIndex(kProgramPage);
  Drop(TabCentre(kFlashPage), {PathOf("chip.bin")});
  EXPECT_EQ(w.Core().FlashImage().Bytes(), std::vector<uint8_t>(256, 0x42));
  EXPECT_EQ(w.PageControl1->currentIndex(), kFlashPage);
  w.PageControl1->setCurrentIndex(kDataPage);
  // This point is in the middle of the grid, not on a tab, so the page shown decides.
  Drop(w.dump82->mapTo(&w, w.dump82->rect().center()), {PathOf("data.bin")});
  EXPECT_EQ(w.Core().DataImage().Bytes(), std::vector<uint8_t>(64, 0x21));
  EXPECT_EQ(Text(w.StatusPanel0->text()), PathOf("data.bin"));
  EXPECT_TRUE(Dialogs().Errors().empty());
}

TEST_F(WorkbenchWindow, TheStartChoosesTheRememberedDevicesThenLoadsTheCommandLinesFiles) {
  WindowOptions options;
  options.files["initip.INI"] = "[init]\r\nProcessor=PIC16F(C)84\r\nEEPROM=24C02\r\n";
  TForm1& w = CreateWindow(options);
  // The record holds four bytes at address 0. Its checksum makes the byte sum zero: 04+01+02+03+04
  // = 0E, and 100 - 0E = F2 in hex.
  WriteFile("prog.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
  WriteFile("data.bin", std::string(64, '\x21'));
  // The files must exist before this call, which restores the devices and then loads the list. The
  // program page is shown at the end although data.bin comes last.
  Bench().AfterStart({PathOf("prog.hex"), PathOf("data.bin")});
  EXPECT_EQ(w.CB_proc->currentIndex(), items::kPic84);
  EXPECT_EQ(w.CB_FLASH->currentIndex(), items::k24C02);
  EXPECT_EQ(w.Core().ProgramImage().Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(w.Core().DataImage().Bytes(), std::vector<uint8_t>(64, 0x21));
  EXPECT_EQ(w.PageControl1->currentIndex(), kProgramPage);
  // From now on a choice is remembered.
  ChooseFlash(items::k24C256);
  EXPECT_NE(ReadFile("initip.INI").find("EEPROM=24C256\r\n"), std::string::npos);
}

TEST_F(WorkbenchWindow, TheStatusBarOffersTheReloadAndF5TakesIt) {
  TForm1& w = Start();
  ChooseDevices(items::kNoProcessor, items::k24C02);
  WriteFile("chip.bin", std::string(256, '\x42'));
  Dialogs().QueueFile(PathOf("chip.bin"));
  w.Item("FLASH3")->trigger();
  EXPECT_TRUE(Bench().ReloadOffer->isHidden());
  const auto before = std::filesystem::last_write_time(PathOf("chip.bin"));
  WriteFile("chip.bin", std::string(256, '\x43'));
  // The new content has the same length, and a quick rewrite could keep the same time stamp on a
  // coarse file system. Moving the time two seconds on makes the change visible for certain.
  std::filesystem::last_write_time(PathOf("chip.bin"), before + std::chrono::seconds(2));
  // The offer is checked after two passes; the test does not say whether one would be enough.
  Bench().CheckFiles();
  Bench().CheckFiles();
  EXPECT_FALSE(Bench().ReloadOffer->isHidden());
  EXPECT_EQ(Text(Bench().ReloadOffer->text()),
            "Changed on disk: chip.bin. Click here or press F5 to reload");
  // No file answer is queued here, so the reload has to use the path it already knows.
  Press("F5");
  EXPECT_EQ(w.Core().FlashImage().Bytes(), std::vector<uint8_t>(256, 0x43));
  EXPECT_TRUE(Bench().ReloadOffer->isHidden());
  // "Reload changed files" is the core's setting, shown checked.
  w.Item("ReloadChanged1")->trigger();
  EXPECT_TRUE(w.Core().ReloadChanged());
  EXPECT_TRUE(w.Item("ReloadChanged1")->isChecked());
}

TEST_F(WorkbenchWindow, TheLogWindowShowsTheLinesAndTheTraceAsTheTraceFileHasIt) {
  BenchOptions options;
  options.setup = ParseSetup("chip=PIC16F84,eeprom=24C02,card=yes");
  PrepareWorkDir(options);
  AttachUnits(options);
  const std::string tracePath = PathOf("trace.txt");
  // Declared before the window so that it is destroyed after it: the window holds pointers to this
  // port and capture.
  TracedLine traced(Port(), tracePath);
  TForm1Env env;
  env.port = &traced.Port();
  env.dialogs = &Dialogs();
  env.clock = &Clock();
  env.workDir = WorkDir();
  TForm1 w(env);
  auto* bench = w.findChild<Workbench*>();
  bench->SetTrace(&traced.Capture());
  w.Item("Log1")->trigger();
  LogWindow& log = bench->Log();
  EXPECT_TRUE(log.isVisible());
  EXPECT_EQ(Text(log.windowTitle()), "Log");
  EXPECT_EQ(Text(log.Tabs->tabText(0)), "Operations");
  EXPECT_EQ(Text(log.Tabs->tabText(1)), "Wire trace");

  w.CB_proc->setCurrentIndex(items::kPic84);
  // Qt emits activated() only for a user's choice, not for setCurrentIndex, so the test emits it
  // itself.
  emit w.CB_proc->activated(items::kPic84);
  w.CB_FLASH->setCurrentIndex(items::k24C02);
  emit w.CB_FLASH->activated(items::k24C02);
  w.TloadClick();
  Settle(400);
  traced.Flush();  // the log window's timer shows what came meanwhile
  // Binary mode keeps line ends as written, which the byte-for-byte comparison needs.
  std::ifstream file(tracePath, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string traceFile = bytes.str();
  // Guards against two empty or nearly empty traces passing as equal.
  ASSERT_GT(traceFile.size(), 1000u);
  log.Tabs->setCurrentIndex(1);
  const std::string shown = Text(log.ShownText());
  // Comparing inside EXPECT_TRUE limits a failure's output to the two sizes instead of two whole
  // traces.
  EXPECT_TRUE(shown == traceFile) << shown.size() << " shown, " << traceFile.size()
                                  << " in the file";
  EXPECT_TRUE(shown == traced.Capture().TextFrom(0));

  log.Tabs->setCurrentIndex(0);
  ASSERT_EQ(w.Core().Log().Entries().size(), 1u);
  EXPECT_EQ(Text(log.ShownText()), OperationLog::Line(w.Core().Log().Entries()[0]) + "\n");
  // "Save log as..." writes the tab shown.
  Dialogs().QueueFile(PathOf("ops.log"));
  log.SaveButton->click();
  EXPECT_EQ(ReadFile("ops.log"), w.Core().Log().Text());
  EXPECT_EQ(w.Core().Log().Entries()[0].result, "OK");
}

TEST_F(WorkbenchWindow, ALargerWindowShowsMoreRowsAndNeverShrinksBelowTheDesign) {
  TForm1& w = Start();
  ChooseDevices(items::kNoProcessor, items::k24C256);
  w.show();
  Settle(100);
  const QSize design = w.size();
  // Counts whole rows: the integer division drops a row that is partly visible.
  const int rowsBefore = w.dump83->viewport()->height() / w.dump83->rowHeight(0);
  const QRect pages = w.PageControl1->geometry();
  const QRect list = w.CB_proc->geometry();
  const QRect tools = w.ToolBar1->geometry();
  w.resize(design + QSize(200, 300));
  Settle(100);
  EXPECT_EQ(w.PageControl1->geometry().size(), pages.size() + QSize(200, 300));
  EXPECT_EQ(w.CB_proc->geometry(), list.translated(200, 0));
  EXPECT_EQ(w.ToolBar1->geometry().top(), tools.top() + 300);
  EXPECT_EQ(w.ToolBar1->width(), tools.width() + 200);
  const int rowsAfter = w.dump83->viewport()->height() / w.dump83->rowHeight(0);
  // One row of slack is allowed: with rows of 20 pixels, 300 more pixels must bring at least 14
  // more rows.
  EXPECT_GE(rowsAfter, rowsBefore + 300 / w.dump83->rowHeight(0) - 1);
  // Qt holds a resize at the window's minimum size, so asking for 100 less each way must give
  // exactly the design size, with the pages back in their first place.
  w.resize(design - QSize(100, 100));
  Settle(100);
  EXPECT_EQ(w.size(), design);
  EXPECT_EQ(w.PageControl1->geometry(), pages);
}

TEST_F(WorkbenchWindow, SizeAndPlaceAreRememberedAfterTheStartAndComeBack) {
  TForm1& w = Start();
  // Called with no files, since remembering starts only after this step.
  Bench().AfterStart({});
  w.show();
  // Starting from the minimum keeps the request from being clipped, so the size differs from the
  // smallest one.
  w.resize(w.minimumSize() + QSize(120, 80));
  // Leaves time for a delayed save before the remembered place is read.
  Settle(900);
  const auto place = w.Core().RememberedWindowPlace();
  ASSERT_TRUE(place.has_value()) << ReadFile("initip.INI");
  EXPECT_EQ(place->width, w.width());
  EXPECT_EQ(place->height, w.height());
}

}  // namespace
