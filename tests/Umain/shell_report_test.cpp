// Error reporting, the tool-bar operation frame, the timed pause and the guard that keeps a
// second command from starting while an operation waits.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

const std::string kUnknown = "Unknown Error! Stop All Operation!";

class ShellReport : public QtWindowFixture {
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

TEST_F(ShellReport, ConfirmationErrorIsShownOnceThenAPortErrorSaysWhy) {
  TForm1& w = Create();
  // Confirmations are counted over the whole run: the start-up search sent three control
  // commands of two confirmed bytes each, so the next one is the 7th.
  UnitFaults spoil;
  spoil.badConfirmAt = 3 * 2 + 1;
  spoil.badConfirmByte = 0x55;
  Unit().SetFaults(spoil);
  w.ProgressBar1->setValue(40);

  w.Core().RunOperation([&] { w.Core().Processor().ProbeProgrammer(true, w.Core().ComPort1()); });

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Error! Responce(85) <> ConfirmCommand"});
  EXPECT_EQ(w.Core().Status(1), "Error! Responce(85) <> ConfirmCommand");
  EXPECT_EQ(w.Core().Processor().ErrorText, "");
  EXPECT_EQ(w.ProgressBar1->value(), 0);

  Dialogs().ClearLog();
  w.Core().ComPort1().SetName("COM9");  // no such port: the frame's reopen fails
  w.Core().RunOperation([] {});
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: cannot open COM9: no such port"});
  EXPECT_EQ(w.Core().Status(1), "cannot open COM9: no such port");
}

TEST_F(ShellReport, APortFailurePartWayIsReportedWithItsReason) {
  TForm1& w = Create();
  w.Core().RunOperation([&] {
    Port().Close();  // the line is gone under the operation
    w.Core().Processor().ProbeProgrammer(true, w.Core().ComPort1());
  });
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  EXPECT_EQ(Dialogs().Log()[0].rfind("message: purge on COM1: ", 0), 0u) << Dialogs().Log()[0];
  EXPECT_NE(w.Core().Status(1), kUnknown);
}

TEST_F(ShellReport, AnOperationShowsItsOwnErrorNotTheSearchsTimeOut) {
  // The programmer sits on COM2: the search's probes on COM1 time out first and leave
  // "Out of Time" pending; the operation's own failure has no text of its own.
  WindowOptions o;
  o.programmerOn = {"COM2"};
  TForm1& w = CreateWindow(o);
  ASSERT_EQ(w.Core().Processor().ErrorText, "Out of Time");
  w.Core().Eeprom().SetError("left from before");
  Dialogs().ClearLog();

  w.Core().RunOperation([] { throw std::runtime_error("no text of its own"); });

  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kUnknown});
  EXPECT_EQ(w.Core().Status(1), kUnknown);
  Dialogs().ClearLog();
  w.Core().RunOperation([&] { w.Core().Processor().Control(0xCC, 0x07, w.Core().ComPort1()); });
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{});
}

TEST_F(ShellReport, HooksGivenBeforeConstructionSeeStartUpAndReports) {
  std::vector<std::string> seen;
  WindowOptions o;
  o.programmerOn = {"COM2"};
  o.onStatusChanged = [&](int panel, const std::string& text) {
    seen.push_back("status " + std::to_string(panel) + ": " + text);
  };
  o.onErrorReported = [&](const std::string& text) { seen.push_back("report: " + text); };
  TForm1& w = CreateWindow(o);
  w.Core().FileSources().DataFile = "d.bin";
  w.PageControl1->setCurrentIndex(1);
  w.Core().ReportError();
  EXPECT_EQ(seen, (std::vector<std::string>{"status 0: d.bin", "status 1: Out of Time",
                                            "report: Out of Time"}));
}

TEST_F(ShellReport, ProcessorTextFirstThenEepromTextThenUnknown) {
  TForm1& w = Create();
  w.Core().Processor().SetError("processor text");
  w.Core().Eeprom().SetError("eeprom text");
  for (int i = 0; i < 3; ++i) {
    w.ProgressBar1->setValue(50);
    w.Core().ReportError();
    EXPECT_EQ(w.ProgressBar1->value(), 0);
  }
  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"message: processor text", "message: eeprom text",
                                      "message: " + kUnknown}));
  EXPECT_EQ(w.Core().Status(1), kUnknown);
  EXPECT_EQ(w.Core().Processor().ErrorText, "");
  EXPECT_EQ(w.Core().Eeprom().ErrorText, "");
}

TEST_F(ShellReport, OperationFrameReopensThePortAndShowsTheNotice) {
  TForm1& w = Create();
  bool panelShown = false;
  std::vector<std::string> actionsBefore;
  w.Core().RunOperation([&] {
    panelShown = w.Panel1->isVisibleTo(&w);
    actionsBefore = Port().Actions();
    EXPECT_TRUE(w.Core().OperationRunning());
  });
  EXPECT_TRUE(panelShown);
  EXPECT_FALSE(w.Panel1->isVisibleTo(&w));
  EXPECT_FALSE(w.Core().OperationRunning());
  EXPECT_EQ(actionsBefore, (std::vector<std::string>{"close", "open COM1", "RTS on", "DTR off"}));
  EXPECT_TRUE(Dialogs().Log().empty());
}

TEST_F(ShellReport, ErrorInsideTheFrameIsReportedAndTheNoticeHidden) {
  TForm1& w = Create();
  w.Core().RunOperation([&] {
    w.Core().Eeprom().SetError("Write Error. Stop All Operation!");
    throw ExhError("Write Error!");
  });
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: Write Error. Stop All Operation!"});
  EXPECT_FALSE(w.Panel1->isVisibleTo(&w));
  EXPECT_FALSE(w.Core().OperationRunning());
}

TEST_F(ShellReport, DelayRecordsThePauseOnTheClock) {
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

TEST_F(ShellReport, DelayOnTheSteadyClockLastsAtLeastThePause) {
  WindowOptions o;
  o.programmerOn = {};
  SimulatedPort silent;
  TForm1& w = CreateWindowOn(silent, nullptr, o);
  const int64_t start = SteadyClock::Instance().NowUs();
  w.Core().Delay(30);
  EXPECT_GE(SteadyClock::Instance().NowUs() - start, 30000);
  EXPECT_FALSE(w.Timer1->isActive());
}

// Commands that must not start while an operation waits; each returns what it would have
// changed, so that the test sees whether it ran.
struct Interference {
  const char* name;
  std::function<void(TForm1&)> act;
};

TEST_F(ShellReport, NothingStartsWhileAnOperationWaits) {
  TForm1& w = Create();
  w.ToolBar1->setEnabled(true);
  w.PageControl1->setEnabled(true);
  const std::string languageFile = ReadFile("inilang.INI");
  const std::vector<Interference> attempts = {
      {"tool button", [](TForm1& f) { f.Tload->click(); }},
      {"second tool button", [](TForm1& f) { f.TbPan->click(); }},
      {"port choice", [](TForm1& f) { f.Item("COM21")->trigger(); }},
      {"language choice", [](TForm1& f) { f.Item("L0")->trigger(); }},
      {"file command", [](TForm1& f) { f.Item("ProgrammMemory3")->trigger(); }},
      {"project command", [](TForm1& f) { f.Item("LoadProject1")->trigger(); }},
      {"processor choice",
       [](TForm1& f) {
         f.CB_proc->setCurrentIndex(3);
         emit f.CB_proc->activated(3);
       }},
      {"EEPROM choice",
       [](TForm1& f) {
         f.CB_FLASH->setCurrentIndex(2);
         emit f.CB_FLASH->activated(2);
       }},
  };
  Dialogs().QueueFile(PathOf("Monit.bin"));
  Dialogs().QueueFile(PathOf("Monit.bin"));
  std::vector<std::string> portActions;
  size_t unitEvents = 0;
  int pauses = 0;
  Clock().SetSleepHook([&](int64_t) {
    ++pauses;
    portActions = Port().Actions();
    unitEvents = Unit().Events().size();
    for (const Interference& a : attempts) a.act(w);
  });
  // A pause and a progress step, with commands queued for the step's message pump.
  w.Core().RunOperation([&] {
    w.Core().Delay(500);
    QTimer::singleShot(0, &w, [&] {
      for (const Interference& a : attempts) a.act(w);
    });
    w.Core().Bar().ProcessMessages();
    EXPECT_EQ(Port().Actions(), portActions);
    EXPECT_EQ(Unit().Events().size(), unitEvents);
  });
  Clock().SetSleepHook(nullptr);

  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(Clock().Sleeps(), std::vector<int64_t>{500000});
  EXPECT_EQ(Port().Actions(), portActions);
  EXPECT_EQ(Unit().Events().size(), unitEvents);
  EXPECT_TRUE(Dialogs().Log().empty());
  EXPECT_EQ(Dialogs().PendingFiles(), 2u);
  EXPECT_EQ(ReadFile("inilang.INI"), languageFile);
  EXPECT_EQ(w.CB_proc->currentIndex(), 0);
  EXPECT_EQ(w.CB_FLASH->currentIndex(), 0);
  EXPECT_EQ(w.Core().Processor().DeviceName, "");
  EXPECT_EQ(w.Core().Eeprom().DeviceName, "");

  // Once the operation is over, the same commands run again.
  w.Item("COM21")->trigger();
  EXPECT_EQ(OpenCount("COM2"), 1);
}

TEST_F(ShellReport, HarmlessHandlersRunWhileAnOperationWaits) {
  TForm1& w = Create();
  w.Core().FileSources().DataFile = "data.bin";
  w.Core().RunOperation([&] {
    w.PageControl1->setCurrentIndex(1);
    w.Item("Help1")->trigger();
  });
  EXPECT_EQ(w.Core().Status(0), "data.bin");
  EXPECT_EQ(Help().calls.size(), 1u);
}

TEST_F(ShellReport, HandlerThatThrowsShowsTheErrorBox) {
  TForm1& w = Create();
  w.Guarded([] { throw FileError("/nowhere/a.hex: No such file or directory"); });
  w.Guarded([] { throw 42; });
  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"error: /nowhere/a.hex: No such file or directory",
                                      "error: Unknown exception"}));
  EXPECT_FALSE(w.Core().OperationRunning());
}

TEST_F(ShellReport, PageSwitchShowsTheFileOfThePage) {
  TForm1& w = Create();
  w.Core().FileSources().ProgramFile = "/w/prog.hex";
  w.Core().FileSources().DataFile = "";
  w.Core().FileSources().FlashFile = "/w/flash.bin";
  const std::vector<std::pair<int, std::string>> cases = {
      {2, "/w/flash.bin"}, {1, ""}, {0, "/w/prog.hex"}, {2, "/w/flash.bin"}};
  for (const auto& [page, expected] : cases) {
    w.PageControl1->setCurrentIndex(page);
    EXPECT_EQ(w.Core().Status(0), expected) << "page " << page;
  }
}

}  // namespace
