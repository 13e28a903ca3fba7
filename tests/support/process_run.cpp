/*
 * Forks a child whose standard streams are redirected to files, polls until it ends or the
 * deadline passes, and hands back its status with the captured text. A fresh temporary directory
 * holds the capture files; they are read once the child is finished and then removed with the
 * directory. If that directory cannot be created, nothing is started and the default result comes
 * back.
 */
#include "support/process_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace veldrix {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProcessResult RunProcess(const ProcessRun& run) {
  // Output goes to files rather than pipes, so a chatty child never blocks on a full pipe.
  std::string tmpl = (std::filesystem::temp_directory_path() / "veldrix-run-XXXXXX").string();
  ProcessResult result;
  if (!::mkdtemp(tmpl.data())) return result;
  const std::string outFile = tmpl + "/out";
  const std::string errFile = tmpl + "/err";

  std::vector<std::string> all = {run.exe};
  all.insert(all.end(), run.args.begin(), run.args.end());
  // The pointers lead into the strings of all, so that vector must stay unchanged until execv.
  // Building them before the fork leaves less work for the child.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(run.stdinFile.empty() ? "/dev/null" : run.stdinFile.c_str(), O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // These codes reach the caller as ordinary exit statuses: 126 for a failed redirection or
    // working folder, 127 for a failed execv. _exit skips the exit handlers and stream buffers
    // inherited from the test process.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    for (const auto& [name, value] : run.env) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    // Changing folder comes after the opens, so a relative stdinFile is resolved against the
    // test's own folder, but a relative exe against cwd.
    if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) _exit(126);
    ::execv(all[0].c_str(), argv.data());
    _exit(127);
  }
  if (pid > 0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(run.timeoutMs);
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        result.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!result.timedOut && WIFEXITED(st)) result.status = WEXITSTATUS(st);
  }
  result.out = ReadAll(outFile);
  result.err = ReadAll(errFile);
  std::error_code ignored;
  std::filesystem::remove_all(tmpl, ignored);
  return result;
}

// Empty lines in the middle are kept: "a\n\nb" gives "a", "" and "b", while empty text gives no
// lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace veldrix
