// Error reporting, the tool-bar operation frame, the timed pause, the error boundary and the
// guard that keeps a second command from starting while an operation waits, on the core.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "support/core_fixture.h"

using namespace veldrix;

namespace {

// The tests start a core on simulated ports, let its search for the programmer run, then call
// RunOperation, ReportError, Delay and RunCommand directly and compare the dialog log, the status
// panels and the port's actions. An error text waits in the ErrorText of the processor or the
// EEPROM until a report shows it in a box and in panel 1 and empties it. RunOperation reopens the
// port before its body runs and turns a failure into one such report. Logs are cumulative, so a
// test clears them before the step it measures.
const std::string kUnknown = "Unknown Error! Stop All Operation!";

class ShellReport : public CoreFixture {
 protected:
  // The remembered port has a unit that answers, so the search succeeds without a time-out and
  // leaves no error text pending. The logs are cleared after CreateCore, so a test sees only what
  // it caused itself.
  AppCore& Create() {
    CoreOptions o;
    o.programmerOn = {"COM1"};
    o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
    AppCore& core = CreateCore(o);
    Dialogs().ClearLog();
    Port().ClearActions();
    Unit().ClearEvents();
    return core;
  }
};

TEST_F(ShellReport, ConfirmationErrorIsShownOnceThenAPortErrorSaysWhy) {
  AppCore& core = Create();
  // Confirmations are counted over the whole run: the start-up search sent three control
  // commands of two confirmed bytes each, so the next one is the 7th.
  UnitFaults spoil;
  spoil.badConfirmAt = 3 * 2 + 1;
  // 0x55 is 85 in decimal, the number that the expected message prints in brackets.
  spoil.badConfirmByte = 0x55;
  Unit().SetFaults(spoil);
  // The bar is moved off zero first, otherwise the check for 0 after the report would prove
  // nothing.
  core.Bar().SetPosition(40);
  ASSERT_EQ(core.ProgressPosition(), 40);

  core.RunOperation([&] { core.Processor().ProbeProgrammer(true, core.ComPort1()); });

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Error! Responce(85) <> ConfirmCommand"});
  EXPECT_EQ(core.Status(1), "Error! Responce(85) <> ConfirmCommand");
  EXPECT_EQ(core.Processor().ErrorText, "");
  EXPECT_EQ(core.ProgressPosition(), 0);

  Dialogs().ClearLog();
  core.ComPort1().SetName("COM9");  // no such port: the frame's reopen fails
  // The body is empty, so the reported text can only come from the frame's own attempt to open the
  // port.
  core.RunOperation([] {});
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: cannot open COM9: no such port"});
  EXPECT_EQ(core.Status(1), "cannot open COM9: no such port");
}

TEST_F(ShellReport, APortFailurePartWayIsReportedWithItsReason) {
  AppCore& core = Create();
  core.RunOperation([&] {
    // The frame has already opened the port when the body starts, so closing it here makes the
    // first use inside the body fail, not the opening.
    Port().Close();  // the line is gone under the operation
    core.Processor().ProbeProgrammer(true, core.ComPort1());
  });
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  // rfind with start position 0 tests for a prefix only; the rest of the reason is left open and
  // printed if the check fails.
  EXPECT_EQ(Dialogs().Log()[0].rfind("message: purge on COM1: ", 0), 0u) << Dialogs().Log()[0];
  EXPECT_NE(core.Status(1), kUnknown);
}

TEST_F(ShellReport, AnOperationShowsItsOwnErrorNotTheSearchsTimeOut) {
  // The programmer sits on COM2: the search's probes on COM1 time out first and leave
  // "Out of Time" pending; the operation's own failure has no text of its own.
  CoreOptions o;
  o.programmerOn = {"COM2"};
  AppCore& core = CreateCore(o);
  ASSERT_EQ(core.Processor().ErrorText, "Out of Time");
  // Now both texts are stale. The frame has to drop them before the body runs, or the next report
  // would blame this operation for an older failure.
  core.Eeprom().SetError("left from before");
  Dialogs().ClearLog();

  // The exception's own words are not shown: with both error texts empty, the report falls back to
  // the unknown error.
  core.RunOperation([] { throw std::runtime_error("no text of its own"); });

  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + kUnknown});
  EXPECT_EQ(core.Status(1), kUnknown);
  Dialogs().ClearLog();
  // A body that succeeds after a failed one brings no box, so the earlier failure leaves nothing
  // behind.
  core.RunOperation([&] { core.Processor().Control(0xCC, 0x07, core.ComPort1()); });
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{});
}

TEST_F(ShellReport, HooksGivenBeforeConstructionSeeStartUpAndReports) {
  std::vector<std::string> seen;
  CoreOptions o;
  o.programmerOn = {"COM2"};
  o.onStatusChanged = [&](int panel, const std::string& text) {
    seen.push_back("status " + std::to_string(panel) + ": " + text);
  };
  o.onErrorReported = [&](const std::string& text) { seen.push_back("report: " + text); };
  AppCore& core = CreateCore(o);
  core.FileSources().DataFile = "d.bin";
  core.ShowPage(kDataPage);
  core.ReportError();
  // The order is part of the check: ShowPage fills panel 0, then ReportError sets panel 1 before
  // it calls the report hook. The text is the one left by the silent COM1, as the unit sits on
  // COM2.
  EXPECT_EQ(seen, (std::vector<std::string>{"status 0: d.bin", "status 1: Out of Time",
                                            "report: Out of Time"}));
}

TEST_F(ShellReport, ProcessorTextFirstThenEepromTextThenUnknown) {
  AppCore& core = Create();
  core.Processor().SetError("processor text");
  core.Eeprom().SetError("eeprom text");
  // Each report uses up one text: round 0 shows the processor's, round 1 the EEPROM's, and round 2
  // finds both empty. The bar is set again in each round because the report before it reset it to
  // 0.
  for (int i = 0; i < 3; ++i) {
    core.Bar().SetPosition(50);
    ASSERT_EQ(core.ProgressPosition(), 50);
    core.ReportError();
    EXPECT_EQ(core.ProgressPosition(), 0);
  }
  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"message: processor text", "message: eeprom text",
                                      "message: " + kUnknown}));
  EXPECT_EQ(core.Status(1), kUnknown);
  EXPECT_EQ(core.Processor().ErrorText, "");
  EXPECT_EQ(core.Eeprom().ErrorText, "");
  EXPECT_EQ(core.ReportCount(), 3);
  EXPECT_EQ(core.LastReport(), kUnknown);
}

TEST_F(ShellReport, OperationFrameReopensThePortAndShowsTheNotice) {
  AppCore& core = Create();
  bool panelShown = false;
  std::vector<std::string> actionsBefore;
  core.RunOperation([&] {
    panelShown = core.OperationPanelShown();
    // The actions are copied inside the body, which proves that the close, the open and both line
    // settings come before the operation's first step.
    actionsBefore = Port().Actions();
    EXPECT_TRUE(core.OperationRunning());
  });
  EXPECT_TRUE(panelShown);
  EXPECT_FALSE(core.OperationPanelShown());
  EXPECT_FALSE(core.OperationRunning());
  EXPECT_EQ(actionsBefore, (std::vector<std::string>{"close", "open COM1", "RTS on", "DTR off"}));
  EXPECT_TRUE(Dialogs().Log().empty());
}

TEST_F(ShellReport, ErrorInsideTheFrameIsReportedAndTheNoticeHidden) {
  AppCore& core = Create();
  core.RunOperation([&] {
    core.Eeprom().SetError("Write Error. Stop All Operation!");
    // The box shows the text set on the EEPROM, not the exception's shorter one; the exception
    // only ends the body and does not leave RunOperation.
    throw ExhError("Write Error!");
  });
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: Write Error. Stop All Operation!"});
  EXPECT_FALSE(core.OperationPanelShown());
  EXPECT_FALSE(core.OperationRunning());
}

TEST_F(ShellReport, DelayRecordsThePauseOnTheClock) {
  AppCore& core = Create();
  Clock().ClearSleeps();
  View().events.clear();
  core.Delay(300);
  core.Delay(1000);
  core.Delay(-5);  // a negative pause is none
  // Delay takes milliseconds and the clock records microseconds, so 300 becomes 300000. The
  // negative pause is raised to 0 but still reaches both the clock and the view.
  EXPECT_EQ(Clock().Sleeps(), (std::vector<int64_t>{300000, 1000000, 0}));
  EXPECT_EQ(View().events, (std::vector<std::string>{"pause 300", "pause 1000", "pause 0"}));
}

// Commands that must not start while an operation waits, each as its control runs it (through
// the core's error boundary); each returns whether the boundary let it run.
struct Interference {
  const char* name;
  std::function<bool(AppCore&)> act;
};

TEST_F(ShellReport, NothingStartsWhileAnOperationWaits) {
  AppCore& core = Create();
  const std::string languageFile = ReadFile("inilang.INI");
  const std::vector<Interference> attempts = {
      {"tool button", [](AppCore& c) { return c.RunCommand([&] { c.ReadDeviceCommand(); }); }},
      {"second tool button",
       [](AppCore& c) { return c.RunCommand([&] { c.WriteDeviceCommand(); }); }},
      {"port choice", [](AppCore& c) { return c.RunCommand([&] { c.RunMenuItem("COM21"); }); }},
      {"language choice", [](AppCore& c) { return c.RunCommand([&] { c.RunMenuItem("L0"); }); }},
      {"file command",
       [](AppCore& c) { return c.RunCommand([&] { c.RunMenuItem("ProgrammMemory3"); }); }},
      {"project command",
       [](AppCore& c) { return c.RunCommand([&] { c.RunMenuItem("LoadProject1"); }); }},
      {"processor choice", [](AppCore& c) { return c.RunCommand([&] { c.ChooseProcessor(3); }); }},
      {"EEPROM choice", [](AppCore& c) { return c.RunCommand([&] { c.ChooseEeprom(2); }); }},
  };
  std::vector<std::string> ran;
  auto attemptAll = [&] {
    for (const Interference& a : attempts) {
      if (a.act(core)) ran.push_back(a.name);
    }
  };
  // Two files wait for an open dialog; finding both still queued at the end shows that no refused
  // command got as far as taking one.
  Dialogs().QueueFile(PathOf("Monit.bin"));
  Dialogs().QueueFile(PathOf("Monit.bin"));
  std::vector<std::string> portActions;
  size_t unitEvents = 0;
  int pauses = 0;
  // The hook runs inside Delay's sleep. It notes the port's actions and the unit's event count
  // before the attempts, so anything a command sent would show up as a difference later.
  Clock().SetSleepHook([&](int64_t) {
    ++pauses;
    portActions = Port().Actions();
    unitEvents = Unit().Events().size();
    attemptAll();
  });
  // A pause and a progress step, with commands clicked while the step lets the view handle
  // its events.
  core.RunOperation([&] {
    core.Delay(500);
    // The second way in is the view's event handling during a progress step. The handler is set
    // for this one call only.
    View().onEvents = attemptAll;
    core.Bar().ProcessMessages();
    View().onEvents = nullptr;
    EXPECT_EQ(Port().Actions(), portActions);
    EXPECT_EQ(Unit().Events().size(), unitEvents);
  });
  // The hook must go before the commands are run again below, as it would start all the attempts
  // on any later sleep.
  Clock().SetSleepHook(nullptr);

  EXPECT_EQ(ran, std::vector<std::string>{});
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(Clock().Sleeps(), std::vector<int64_t>{500000});
  // The list is unchanged even after the frame has ended, so leaving the frame adds no port action
  // of its own.
  EXPECT_EQ(Port().Actions(), portActions);
  EXPECT_EQ(Unit().Events().size(), unitEvents);
  // Refused commands are dropped silently, without a box.
  EXPECT_TRUE(Dialogs().Log().empty());
  EXPECT_EQ(Dialogs().PendingFiles(), 2u);
  EXPECT_EQ(ReadFile("inilang.INI"), languageFile);
  EXPECT_EQ(core.ProcessorIndex(), 0);
  EXPECT_EQ(core.EepromIndex(), 0);
  EXPECT_EQ(core.Processor().DeviceName, "");
  EXPECT_EQ(core.Eeprom().DeviceName, "");

  // Once the operation is over, the same commands run again.
  ClickItem("COM21");
  EXPECT_EQ(OpenCount("COM2"), 1);
}

TEST_F(ShellReport, HarmlessCommandsRunWhileAnOperationWaits) {
  AppCore& core = Create();
  core.FileSources().DataFile = "data.bin";
  bool ran = false;
  // The second argument, true, lets the command through while the operation is running; the
  // attempts in the test above leave it out and are refused.
  core.RunOperation([&] { ran = core.RunCommand([&] { core.ShowPage(kDataPage); }, true); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(core.ActivePage(), kDataPage);
  EXPECT_EQ(core.Status(0), "data.bin");
}

TEST_F(ShellReport, HandlerThatThrowsShowsTheErrorBox) {
  AppCore& core = Create();
  Click([] { throw FileError("/nowhere/a.hex: No such file or directory"); });
  // An int is not a std::exception and has no text, so the boundary needs its own wording for it.
  Click([] { throw 42; });
  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"error: /nowhere/a.hex: No such file or directory",
                                      "error: Unknown exception"}));
  // Both flags must be released after a throw, or later commands would be refused.
  EXPECT_FALSE(core.OperationRunning());
  EXPECT_FALSE(core.CommandRunning());
}

TEST_F(ShellReport, PageSwitchShowsTheFileOfThePage) {
  AppCore& core = Create();
  core.FileSources().ProgramFile = "/w/prog.hex";
  core.FileSources().DataFile = "";
  core.FileSources().FlashFile = "/w/flash.bin";
  // Page 1 has no file and comes right after one that has, so the panel must be emptied and not
  // keep the old path. Page 2 comes up twice to show that going back works too.
  const std::vector<std::pair<int, std::string>> cases = {
      {2, "/w/flash.bin"}, {1, ""}, {0, "/w/prog.hex"}, {2, "/w/flash.bin"}};
  for (const auto& [page, expected] : cases) {
    core.ShowPage(page);
    EXPECT_EQ(core.ActivePage(), page);
    EXPECT_EQ(core.Status(0), expected) << "page " << page;
  }
}

}  // namespace
