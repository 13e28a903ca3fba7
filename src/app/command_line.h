#pragma once
// The program's command line:
//   veldrix [--workdir DIR] [--port COMn=DEVICE]... [--simulate[=SETUP]] [--trace FILE]
//           [--script FILE|-] [--keep-going] [--list-ports] [--help] [--version] [FILE]...
//   veldrix --production-export CONNINFO SERIES FILE.csv
// Each option is parsed by a function of its own in command_line.cpp, so that new options slot in
// beside them.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldrix {

struct CommandLine {
  std::string workDir;  // empty: the current directory
  // --port overrides in the order given: (COM name, device path).
  std::vector<std::pair<std::string, std::string>> ports;
  bool help = false;
  // --list-ports: print what each COM name leads to and exit.
  bool listPorts = false;
  bool version = false;  // --version: print VersionLine() and exit
  // --simulate[=SETUP]: every COM name reaches an in-process programmer unit holding SETUP (the
  // notation of sim/setup.h; empty: the universal socket). Excludes --port.
  bool simulate = false;
  std::string simulateSetup;
  // --trace FILE: every byte on the line and the decoded commands go to FILE.
  std::string traceFile;
  // --script FILE|-: script mode on that file ("-": standard input); empty: the window.
  std::string scriptSource;
  // --keep-going: script mode runs every line, also after an error (the exit status still says
  // that one occurred).
  bool keepGoing = false;
  // --production-export CONNINFO SERIES FILE: the series kept in the database written to FILE
  // as the CSV production log, then exit.
  struct Export {
    std::string conninfo, series, file;
  };
  std::optional<Export> productionExport;
  // Image files to load at start-up: the first into the page shown, each next one into the
  // next page (after "--", every argument is a file).
  std::vector<std::string> files;
};

// The result of parsing: the options, or the message for a bad command line.
struct CommandLineResult {
  std::optional<CommandLine> options;
  std::string error;
};

// args: the arguments after the program name.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

std::string CommandLineUsage();
// The line to print when the window is wanted but there is no display to show it on: neither
// DISPLAY nor WAYLAND_DISPLAY is set and QT_QPA_PLATFORM names no platform that draws elsewhere
// (offscreen, a framebuffer, VNC). std::nullopt when the window can be tried.
std::optional<std::string> NoDisplayMessage(const std::function<const char*(const char*)>& getenv);

// The line to print when the window would be shown through an X server that does not answer:
// DISPLAY is set, WAYLAND_DISPLAY is not, QT_QPA_PLATFORM names no other platform first, and
// reachable(DISPLAY) is false. std::nullopt otherwise.
std::optional<std::string> DeadDisplayMessage(
    const std::function<const char*(const char*)>& getenv,
    const std::function<bool(const std::string& display)>& reachable);

// "veldrix X.Y.Z" and a line end: the answer to --version.
std::string VersionLine();

}  // namespace veldrix
