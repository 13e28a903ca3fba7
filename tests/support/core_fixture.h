#pragma once
// A test fixture that builds the application core the way the program does, on test doubles,
// with no toolkit: the work folder, simulated port, units, dialogs and clock of SimulatedBench
// (support/sim_bench.h), and a view that records what the core told it (RecordingView).
//
// Usage:
//   class MyTest : public CoreFixture {};
//   TEST_F(MyTest, X) {
//     CoreOptions o;  o.programmerOn = {"COM3"};
//     o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM3\r\n";
//     AppCore& core = CreateCore(o);
//     EXPECT_EQ(Unit("COM3").Events().size(), 3u);
//   }
// The core is created and started by CreateCore (the start-up search happens there); queue
// dialog answers on Dialogs() before calling it when start-up asks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "platform/clock.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/fake_dialogs.h"
#include "support/sim_bench.h"

namespace veldrix {

// What the core told its view, in order: "status N: TEXT", "part N", "grid P: CHANGE",
// "error: TEXT", "verify failed", "pause MS"; the hooks of CoreOptions run as well.
class RecordingView : public veldrix::AppView {
 public:
  void StatusChanged(int panel, const std::string& text) override;
  void PartChanged(ViewPart part) override;
  void GridChanged(int page, GridChange change) override;
  void ErrorReported(const std::string& text) override;
  void VerifyFailed(const ImageDiff& diff) override;
  void Pause(int ms, Clock& clock) override;
  void ProcessEvents() override {
    if (onEvents) onEvents();
  }

  std::vector<std::string> events;
  std::function<void(int panel, const std::string& text)> onStatusChanged;
  std::function<void(const std::string& text)> onErrorReported;
  std::function<void(const ImageDiff& diff)> onVerifyFailed;
  // Runs where a window would handle its pending events (a test's click "meanwhile").
  std::function<void()> onEvents;
};

using CoreOptions = BenchOptions;

class CoreFixture : public SimulatedBench {
 protected:
  ~CoreFixture() override;

  // Prepares WorkDir and the port from the options, then constructs and starts the core.
  AppCore& CreateCore(const CoreOptions& options = CoreOptions{});
  // Constructs and starts the core on another port (e.g. a PosixSerialPort on the simulator's
  // pty) and clock (nullptr: the steady clock); WorkDir is prepared from the options as above.
  AppCore& CreateCoreOn(SerialPort& port, veldrix::Clock* clock, const CoreOptions& options);

  AppCore& Core() { return *core_; }
  bool HasCore() const { return core_ != nullptr; }
  RecordingView& View() { return view_; }

  // The user's choice of a list item, through the core's error boundary as a click is.
  void SelectProcessor(int index);
  void SelectFlash(int index);
  // A menu item's command the way a click runs it (through the core's error boundary).
  void ClickItem(const std::string& item);
  // Any command through the error boundary (a tool-bar button, a panel change).
  void Click(const std::function<void()>& command);

 private:
  AppEnv EnvOn(SerialPort& port, veldrix::Clock* clock, const CoreOptions& options);

  RecordingView view_;
  std::unique_ptr<AppCore> core_;
};

}  // namespace veldrix
