#pragma once
// A test fixture that builds the main window TForm1 the way the program does, on test doubles:
// the work folder, simulated port, units, dialogs and clock of SimulatedBench
// (support/sim_bench.h), and a help viewer that records what it was asked to open.
//
// Usage:
//   class MyTest : public QtWindowFixture {};
//   TEST_F(MyTest, X) {
//     WindowOptions o;  o.programmerOn = {"COM3"};  o.files["fIniStr.INI"] =
//     "[comport]\r\ncomport=COM3\r\n"; TForm1& w = CreateWindow(o);
//     EXPECT_EQ(Unit("COM3").Events().size(), 3u);
//   }
// The window is created by CreateWindow (FormCreate runs inside the constructor, so the start-up
// search happens there); queue dialog answers on Dialogs() before calling it when start-up asks.
#include <QAction>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Umain/tform1.h"
#include "platform/clock.h"
#include "platform/help_viewer.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/fake_dialogs.h"
#include "support/sim_bench.h"

namespace veldrix {

// Records ShowTopic / ShowContext calls as "topic <file> <topic>" and "context <file> <n>".
class RecordingHelpViewer : public HelpViewer {
 public:
  void ShowTopic(const std::string& helpFile, const std::string& topic) override {
    calls.push_back("topic " + helpFile + " " + topic);
  }
  void ShowContext(const std::string& helpFile, int context) override {
    calls.push_back("context " + helpFile + " " + std::to_string(context));
  }
  std::vector<std::string> calls;
};

using WindowOptions = BenchOptions;

class QtWindowFixture : public SimulatedBench {
 protected:
  ~QtWindowFixture() override;

  // Prepares WorkDir and the port from the options, then constructs the window.
  TForm1& CreateWindow(const WindowOptions& options = WindowOptions{});
  // Constructs the window on another port (e.g. a PosixSerialPort on the simulator's pty) and
  // clock (nullptr: the steady clock); WorkDir is prepared from the options as above.
  TForm1& CreateWindowOn(SerialPort& port, veldrix::Clock* clock, const WindowOptions& options);

  TForm1& Window() { return *window_; }
  bool HasWindow() const { return window_ != nullptr; }
  RecordingHelpViewer& Help() { return help_; }

  // Choose an item of a device list and run its change handler, as the window's own code does.
  void SelectProcessor(int index);
  void SelectFlash(int index);
  // Runs a menu item the way a click does (through the window's error boundary).
  void ClickItem(const std::string& item) { Window().Item(item)->trigger(); }

 private:
  TForm1Env EnvOn(SerialPort& port, veldrix::Clock* clock, const WindowOptions& options);

  RecordingHelpViewer help_;
  std::unique_ptr<TForm1> window_;
};

// A menu item's caption as the user reads it: without the mark of its Alt+letter ("&Files" reads
// "Files"; "&&" is a literal '&').
inline std::string MenuCaption(const QAction* item) {
  const QString text = item->text();
  QString read;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    read += text[i];
  }
  return read.toStdString();
}

}  // namespace veldrix
