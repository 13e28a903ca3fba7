// Start-up of script mode: `veldrix --simulate --script FILE` with a one-line script, run as a
// child process again and again; the wall time from the spawn to the exit and the peak resident
// memory of the child (wait4's ru_maxrss). The full program and the Qt-free one side by side;
// more programs may be named on the command line as LABEL=PATH (an older build, say). Goal for
// the Qt-free program: under 10 ms and under 10 MiB.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

using namespace veldrix;

namespace {

struct Run {
  double ms = 0;
  long maxRssKiB = 0;
  int status = -1;
};

Run Once(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

void Measure(const std::string& label, const std::string& exe, const TempDir& dir, int runs) {
  const std::vector<std::string> args = {"--workdir", dir.Path(), "--simulate", "--script",
                                         dir.File("one-line.txt")};
  std::vector<Run> all;
  Once(exe, args);  // the first run fills the page cache
  for (int i = 0; i < runs; ++i) all.push_back(Once(exe, args));
  std::vector<double> ms;
  long rss = 0;
  for (const Run& r : all) {
    ms.push_back(r.ms);
    rss = std::max(rss, r.maxRssKiB);
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "%-10s median %6.2f ms  min %6.2f ms  max %6.2f ms  peak %6.1f MiB  status %d  (%s)\n",
      label.c_str(), ms[ms.size() / 2], ms.front(), ms.back(), rss / 1024.0, all.front().status,
      exe.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> programs = {{"full", VELDRIX_EXE},
                                                               {"qt-free", VELDRIX_CLI_EXE}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "usage: bench_startup [LABEL=PATH]...\n");
      return 2;
    }
    programs.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
  }
  TempDir dir;
  {
    FILE* script = std::fopen(dir.File("one-line.txt").c_str(), "w");
    std::fputs("show-config\n", script);
    std::fclose(script);
    FILE* monitor = std::fopen(dir.File("Monit.bin").c_str(), "w");
    for (int i = 0; i < 1024; ++i) std::fputc(0xFF, monitor);
    std::fclose(monitor);
  }
  for (const auto& [label, exe] : programs) Measure(label, exe, dir, 50);
  return 0;
}
