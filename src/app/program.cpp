// The program's entry below the window: the options are read before anything starts, so that a
// bad command line, --help, --version, --list-ports and script mode need no display and no
// toolkit.
#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "app/app_core.h"
#include "app/command_line.h"
#include "app/script_runner.h"
#if VELDRIX_HAS_DATABASE
#include "database/database_run_log.h"
#endif
#include "platform/display_probe.h"
#include "platform/file_error.h"
#include "platform/install_layout.h"
#include "platform/port_info.h"
#include "platform/system_serial_port.h"
#include "script/script_parse.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "sim/wire_trace.h"

namespace veldrix {

int RunProgram(int argc, char** argv, const std::string& dataFromBin,
               const WindowLauncher& window) {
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
  if (options.productionExport) {
    const CommandLine::Export& e = *options.productionExport;
    try {
#if VELDRIX_HAS_DATABASE
      const size_t rows = ExportSeries(e.conninfo, e.series, e.file);
#else
      const size_t rows = 0;
      throw std::runtime_error(kNoDatabaseText);
#endif
      std::printf("exported: %zu devices of series %s to %s\n", rows, e.series.c_str(),
                  e.file.c_str());
      return 0;
    } catch (const std::exception& error) {
      std::printf("error: %s\n", error.what());
      return 1;
    }
  }
  ComNameMap names;
  for (const auto& [com, device] : options.ports) names.SetOverride(com, device);
  if (options.listPorts) {
    for (const std::string& line : ListPortLines(names)) std::puts(line.c_str());
    return 0;
  }

  // A script is read and checked whole before anything starts: a bad one ends the run before
  // a byte is sent.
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
  } else if (!window) {
    std::fprintf(stderr, "%s\n", kNoWindowMessage);
    return 2;
  } else if (const auto missing = NoDisplayMessage(std::getenv)) {
    // Without this the toolkit aborts with a message about its platform plugins.
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 2;
  } else if (const auto dead = DeadDisplayMessage(std::getenv, [](const std::string& display) {
               return XDisplayReachable(display);
             })) {
    // A DISPLAY that no server answers makes the toolkit abort as well.
    std::fprintf(stderr, "%s\n", dead->c_str());
    return 2;
  }
  std::vector<std::string> files;
  for (const std::string& name : options.files) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) {
      std::fprintf(stderr, "veldrix: no such file: %s\n", name.c_str());
      return 2;
    }
    files.push_back(std::filesystem::absolute(name, error).lexically_normal().string());
  }

  // WorkDir: --workdir; else, for an installed program, the user's own data directory, seeded
  // from the shared one; else (the build tree) the current directory.
  // The Monit.bin that comes with the program, named when a working directory has none: the
  // installed copy, or for a program run from its build tree the one in the source tree.
  const auto shared = InstalledDataDirectory(ExecutableDirectory(), dataFromBin);
  const std::string shippedMonitor =
      shared ? (std::filesystem::path(*shared) / "Monit.bin").lexically_normal().string()
             : std::string("data/demo/Monit.bin");
  std::string workDir = options.workDir;
  if (workDir.empty()) {
    if (shared) {
      workDir = UserWorkDirectory(std::getenv);
      try {
        SeedWorkDirectory(*shared, workDir);
      } catch (const FileError& e) {
        std::fprintf(stderr, "veldrix: cannot prepare the working directory: %s\n", e.what());
        return 2;
      }
    }
  }

  // ComPort1: a serial device, or the simulated unit on every COM name; with --trace every byte
  // on it is also written to the trace file.
  std::unique_ptr<ProgrammerUnit> unit;
  std::unique_ptr<SerialPort> line;
  if (options.simulate) {
    unit = std::make_unique<ProgrammerUnit>(ParseSetup(options.simulateSetup));
    unit->SetKeepEvents(false);  // nobody reads them, and they would grow by every byte
    line = std::make_unique<SimulatedPort>(*unit);
  } else {
    line = std::make_unique<SystemSerialPort>(names);
  }
  // The Choice COM items tell where each name leads (not for the simulated unit).
  DescribePort describePort;
  if (!options.simulate) {
    describePort = [names](const std::string& com, const PortTexts& texts) {
      return DeviceSummary(names.DevicePath(com), names.Root(), texts);
    };
  }
  std::unique_ptr<TracingPort> tracing;
  // The window always keeps the trace for its log window, and writes it to the --trace file too.
  std::unique_ptr<TracedLine> traced;
  if (!scriptMode) {
    try {
      traced = std::make_unique<TracedLine>(*line, options.traceFile);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "veldrix: %s\n", e.what());
      return 2;
    }
  } else if (!options.traceFile.empty()) {
    try {
      tracing = std::make_unique<TracingPort>(*line, options.traceFile);
      tracing->SetKeepEvents(false);  // the trace file has the lines; no history is kept
    } catch (const std::exception& e) {
      std::fprintf(stderr, "veldrix: %s\n", e.what());
      return 2;
    }
  }
  SerialPort& port = traced    ? traced->Port()
                     : tracing ? static_cast<SerialPort&>(*tracing)
                               : *line;

  if (scriptMode) {
    AppEnv env;
    env.port = &port;
    env.workDir = workDir;
    env.describePort = describePort;
    env.shippedMonitor = shippedMonitor;
    return RunScriptMode(scriptText, env, std::cout, options.keepGoing);
  }
  return window(WindowStart{argc, argv, &port, workDir, describePort, shippedMonitor,
                            &traced->Capture(), files});
}

}  // namespace veldrix
