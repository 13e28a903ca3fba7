#pragma once
// Runs a program as a child process to its end, for tests of the built and installed programs:
// standard input from a file (or empty), standard output and error captured, environment
// variables set or removed, a working directory, and a time limit after which it is killed.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veldrix {

struct ProcessRun {
  std::string exe;
  std::vector<std::string> args;
  // name -> value; std::nullopt removes the variable. Everything else is inherited.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;        // empty: the test's own
  std::string stdinFile;  // empty: /dev/null
  int timeoutMs = 60000;
};

struct ProcessResult {
  int status = -1;  // exit status; -1 when it could not start, was killed or died of a signal
  bool timedOut = false;
  std::string out;
  std::string err;
};

ProcessResult RunProcess(const ProcessRun& run);

// The text split at line ends (a last line without one counts too).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace veldrix
