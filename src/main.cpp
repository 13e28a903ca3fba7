// Program entry: the splash window, the main window (whose creation searches the programmer),
// the about box, then the message loop. In script mode the window is created without being
// shown and without the splash, runs the script's commands and the program exits.
#include <QApplication>
#include <QCursor>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Umain/command_line.h"
#include "Umain/script_mode.h"
#include "Umain/tform1.h"
#include "Unit3/tform3.h"
#include "platform/install_layout.h"
#include "platform/port_info.h"
#include "platform/posix_serial_port.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_help_viewer.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "sim/wire_trace.h"

int main(int argc, char** argv) {
  // The options are read before the toolkit starts, so that a bad command line or --help
  // needs no display.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLineResult parsed = ParseCommandLine(args);
  if (!parsed.options) {
    std::fprintf(stderr, "veldrix: %s\n%s", parsed.error.c_str(), CommandLineUsage().c_str());
    return 2;
  }
  const CommandLine& options = *parsed.options;
  if (options.help) {
    std::fputs(CommandLineUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(VersionLine().c_str(), stdout);
    return 0;
  }
  ComNameMap names;
  for (const auto& [com, device] : options.ports) names.SetOverride(com, device);
  if (options.listPorts) {
    for (const std::string& line : ListPortLines(names)) std::puts(line.c_str());
    return 0;
  }

  // A script is read and checked whole before anything starts: a bad one ends the run before
  // a byte is sent. No window is shown then, so the program needs no display.
  const bool scriptMode = !options.scriptSource.empty();
  std::string scriptText;
  if (scriptMode) {
    std::string error;
    if (!ReadScriptSource(options.scriptSource, scriptText, error)) {
      std::fprintf(stderr, "veldrix: %s\n", error.c_str());
      return 2;
    }
    const ScriptParse script = ParseScript(scriptText);
    if (!script.Ok()) {
      std::cout << script.error << std::endl;
      return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (const auto missing = NoDisplayMessage(std::getenv)) {
    // Without this the toolkit aborts with a message about its platform plugins.
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 2;
  }

  // WorkDir: --workdir; else, for an installed program, the user's own data directory, seeded
  // from the shared one; else (the build tree) the current directory.
  std::string workDir = options.workDir;
  if (workDir.empty()) {
    if (const auto shared = InstalledDataDirectory(ExecutableDirectory(), VELDRIX_DATA_FROM_BIN)) {
      workDir = UserWorkDirectory(std::getenv);
      try {
        SeedWorkDirectory(*shared, workDir);
      } catch (const FileError& e) {
        std::fprintf(stderr, "veldrix: cannot prepare the working directory: %s\n", e.what());
        return 2;
      }
    }
  }

  // 1.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  // ComPort1: a serial device, or the simulated unit on every COM name; with --trace every byte
  // on it is also written to the trace file.
  std::unique_ptr<ProgrammerUnit> unit;
  std::unique_ptr<SerialPort> line;
  if (options.simulate) {
    unit = std::make_unique<ProgrammerUnit>(ParseSetup(options.simulateSetup));
    line = std::make_unique<SimulatedPort>(*unit);
  } else {
    line = std::make_unique<PosixSerialPort>(names);
  }
  // The Choice COM items tell where each name leads (not for the simulated unit).
  decltype(TForm1Env::describePort) describePort;
  if (!options.simulate) {
    describePort = [names](const std::string& com, const PortTexts& texts) {
      return DeviceSummary(names.DevicePath(com), names.Root(), texts);
    };
  }
  std::unique_ptr<TracingPort> tracing;
  if (!options.traceFile.empty()) {
    try {
      tracing = std::make_unique<TracingPort>(*line, options.traceFile);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "veldrix: %s\n", e.what());
      return 2;
    }
  }
  SerialPort& port = tracing ? static_cast<SerialPort&>(*tracing) : *line;

  if (scriptMode) {
    TForm1Env env;
    env.port = &port;
    env.workDir = workDir;
    env.describePort = describePort;
    return RunScriptMode(scriptText, env, std::cout, options.keepGoing);
  }

  QtDialogs dialogs;
  QtHelpViewer help;

  // 2. The splash keeps its design size in pixels and is painted before the long start-up.
  auto splash = std::make_unique<TForm3>();
  splash->show();
  splash->setCursor(Qt::WaitCursor);
  splash->repaint();
  QApplication::processEvents();

  // 3. FormCreate runs inside the constructor, while the splash is up.
  TForm1Env env;
  env.port = &port;
  env.dialogs = &dialogs;
  env.help = &help;
  env.workDir = workDir;
  env.describePort = describePort;
  TForm1 window(env);
  dialogs.SetParent(&window);

  // 4.
  splash->hide();
  splash.reset();

  // 5.
  window.CreateAboutBox();

  // 6.
  window.show();
  return app.exec();
}
