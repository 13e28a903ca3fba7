#pragma once
// The program as a whole, below any window: the command line, --help, --version, --list-ports,
// the working directory, the port (a serial device, the simulated unit, with or without a
// trace) and script mode. Only a window, when one is wanted and this build has one, is left to
// the launcher the entry point gives; script mode never starts a toolkit.
#include <functional>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/app_log.h"
#include "platform/serial_port.h"

namespace veldrix {

// What the window is started with.
struct WindowStart {
  int argc = 0;
  char** argv = nullptr;
  SerialPort* port = nullptr;
  std::string workDir;
  DescribePort describePort;   // null for the simulated unit
  std::string shippedMonitor;  // the Monit.bin that comes with the program (AppEnv)
  // The live copy of the wire trace (the same lines a --trace file gets) and the image files
  // named on the command line, with their full paths.
  const TraceCapture* trace = nullptr;
  std::vector<std::string> files;
};

// Runs the window and returns the exit status; null: this build has no window.
using WindowLauncher = std::function<int(const WindowStart& start)>;

// The line printed when a build without a window is started without --script.
inline constexpr const char* kNoWindowMessage =
    "veldrix: this build has no window; use --script FILE, --list-ports, --version or --help";

// argv[1..] are the options. dataFromBin: the data directory of an installed program relative
// to the directory of its executable.
int RunProgram(int argc, char** argv, const std::string& dataFromBin,
               const WindowLauncher& window);

}  // namespace veldrix
