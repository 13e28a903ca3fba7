#pragma once
// Runs the veldrix-sim program as a child process for end-to-end tests and benchmarks: starts it,
// reads the pseudo-terminal path from the first line of its output, and stops it (SIGTERM, then
// SIGKILL if it does not end within two seconds) when the object goes away.
#include <sys/types.h>

#include <string>
#include <vector>

namespace veldrix {

class SimProcess {
 public:
  // exe: the veldrix-sim program; args: its options (e.g. {"--no-pace", "--setup", "card=no"}).
  // Throws std::runtime_error when it cannot be started or prints no path within 10 s.
  SimProcess(const std::string& exe, const std::vector<std::string>& args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The slave device path of the simulator's pseudo-terminal ("/dev/pts/N").
  const std::string& DevicePath() const { return path_; }
  pid_t Pid() const { return pid_; }
  // True while the process has not ended.
  bool Running();
  // Waits up to timeoutMs for the process to end by itself; true when it ended.
  bool WaitForExit(int timeoutMs);
  // Sends SIGTERM and waits; returns the exit status (-1 when it had to be killed).
  int Stop();
  // Exit status once ended (-1 while running, or when ended by a signal).
  int ExitStatus() const { return status_; }

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  std::string path_;
  int status_ = -1;
  bool ended_ = false;
};

#ifdef VELDRIX_SIM_EXE
// The veldrix-sim program of this build.
inline std::string SimExe() { return VELDRIX_SIM_EXE; }
#endif

}  // namespace veldrix
