// The window around the core's operation frame: its pause runs Timer1 in the event loop, the
// notice and the progress bar follow the core, and clicks handled part-way through an operation
// (the window's event pump) are refused, except the harmless ones (a page tab, help).
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

class ShellReportWindow : public QtWindowFixture {
 protected:
  TForm1& Create() {
    WindowOptions o;
    o.programmerOn = {"COM1"};
    o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
    TForm1& w = CreateWindow(o);
    Dialogs().ClearLog();
    Port().ClearActions();
    Unit().ClearEvents();
    return w;
  }
};

TEST_F(ShellReportWindow, NoticeAndProgressBarFollowTheOperationFrame) {
  TForm1& w = Create();
  w.Core().Bar().SetPosition(40);
  EXPECT_EQ(w.ProgressBar1->value(), 40);
  bool panelShown = false;
  w.Core().RunOperation([&] {
    panelShown = w.Panel1->isVisibleTo(&w);
    w.Core().Processor().SetError("processor text");
    throw std::runtime_error("failed");
  });
  EXPECT_TRUE(panelShown);
  EXPECT_FALSE(w.Panel1->isVisibleTo(&w));
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: processor text"});
  EXPECT_EQ(w.ProgressBar1->value(), 0);
  EXPECT_EQ(w.StatusPanel1->text().toStdString(), "processor text");
}

TEST_F(ShellReportWindow, DelayWaitsWithTheTimerRunning) {
  TForm1& w = Create();
  Clock().ClearSleeps();
  bool timerRanDuringPause = false;
  Clock().SetSleepHook([&](int64_t) { timerRanDuringPause = w.Timer1->isActive(); });
  w.Core().Delay(300);
  w.Core().Delay(1000);
  EXPECT_EQ(Clock().Sleeps(), (std::vector<int64_t>{300000, 1000000}));
  EXPECT_TRUE(timerRanDuringPause);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 1000);
}

TEST_F(ShellReportWindow, DelayOnTheSteadyClockLastsAtLeastThePause) {
  WindowOptions o;
  o.programmerOn = {};
  SimulatedPort silent;
  TForm1& w = CreateWindowOn(silent, nullptr, o);
  const int64_t start = SteadyClock::Instance().NowUs();
  w.Core().Delay(30);
  EXPECT_GE(SteadyClock::Instance().NowUs() - start, 30000);
  EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(ShellReportWindow, ClicksHandledDuringAnOperationAreRefused) {
  TForm1& w = Create();
  w.ToolBar1->setEnabled(true);
  std::vector<std::string> portActions;
  size_t unitEvents = 0;
  int clicked = 0;
  // A pause and a progress step, each with clicks for the window's event pump.
  w.Core().RunOperation([&] {
    portActions = Port().Actions();
    unitEvents = Unit().Events().size();
    Clock().SetSleepHook([&](int64_t) {
      ++clicked;
      w.Tload->click();
      w.Item("COM21")->trigger();
    });
    w.Core().Delay(500);
    Clock().SetSleepHook(nullptr);
    QTimer::singleShot(0, &w, [&] {
      ++clicked;
      w.TbPan->click();
      w.Item("L0")->trigger();
    });
    w.Core().Bar().ProcessMessages();
  });
  EXPECT_EQ(clicked, 2);
  EXPECT_EQ(Port().Actions(), portActions);
  EXPECT_EQ(Unit().Events().size(), unitEvents);
  EXPECT_TRUE(Dialogs().Log().empty());

  // Once the operation is over, the same click runs.
  w.Item("COM21")->trigger();
  EXPECT_EQ(OpenCount("COM2"), 1);
}

TEST_F(ShellReportWindow, HarmlessHandlersRunWhileAnOperationWaits) {
  TForm1& w = Create();
  w.Core().FileSources().DataFile = "data.bin";
  w.Core().RunOperation([&] {
    w.PageControl1->setCurrentIndex(1);
    w.Item("Help1")->trigger();
  });
  EXPECT_EQ(w.Core().ActivePage(), kDataPage);
  EXPECT_EQ(w.Core().Status(0), "data.bin");
  EXPECT_EQ(w.StatusPanel0->text().toStdString(), "data.bin");
  EXPECT_EQ(Help().calls.size(), 1u);
}

}  // namespace
