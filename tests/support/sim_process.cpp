/*
 * Starts the simulator with its standard output on a pipe, takes the first line as the device
 * path, and later ends and reaps the process. Running, WaitForExit and Stop all go through Reap,
 * which records the exit status once in status_ and ended_.
 */
#include "support/sim_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace veldrix {

SimProcess::SimProcess(const std::string& exe, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> all = {exe};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's copy of the write end closed, read reports end of file as soon as the child
  // exits, instead of the loop waiting out the deadline.
  close(fds[1]);
  // The first line of the output is the device path.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // Each poll gets only the time left, so a line arriving in several pieces still shares the
    // single 10 s limit.
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  auto nl = line.find('\n');
  if (nl == std::string::npos || nl == 0) {
    // The destructor does not run when a constructor throws, so the child must be stopped here.
    Stop();
    throw std::runtime_error("veldrix-sim (" + exe + ") printed no device path");
  }
  path_ = line.substr(0, nl);
}

SimProcess::~SimProcess() { Stop(); }

// Returns true once there is nothing left to wait for. A child can be reaped only once, so ended_
// keeps later calls away from waitpid and from a process id that may have been reused.
bool SimProcess::Reap(bool block) {
  if (ended_) return true;
  if (pid_ <= 0) return true;
  int st = 0;
  pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r == pid_) {
    ended_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return true;
  }
  return false;
}

bool SimProcess::Running() { return !Reap(false); }

// The state is tested before the clock, so a timeout of 0 still makes one check.
bool SimProcess::WaitForExit(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int SimProcess::Stop() {
  if (pid_ <= 0 || Reap(false)) return status_;
  kill(pid_, SIGTERM);
  if (!WaitForExit(2000)) {
    kill(pid_, SIGKILL);
    Reap(true);
    // Set even if the process exited by itself just before SIGKILL, so running past the two
    // seconds gives -1 in either case.
    status_ = -1;
  }
  return status_;
}

}  // namespace veldrix
