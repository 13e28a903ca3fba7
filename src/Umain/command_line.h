#pragma once
// The program's command line:
//   veldrix [--workdir DIR] [--port COMn=DEVICE]... [--help]
// Each option is parsed by a function of its own in command_line.cpp, so that new options slot in
// beside them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CommandLine {
  std::string workDir;  // empty: the current directory
  // --port overrides in the order given: (COM name, device path).
  std::vector<std::pair<std::string, std::string>> ports;
  bool help = false;
};

// The result of parsing: the options, or the message for a bad command line.
struct CommandLineResult {
  std::optional<CommandLine> options;
  std::string error;
};

// args: the arguments after the program name.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

std::string CommandLineUsage();
