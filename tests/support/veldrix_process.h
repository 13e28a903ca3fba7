#pragma once
// Runs the veldrix program as a child process for end-to-end tests: standard input from a file,
// standard output captured, no display and a platform name that would need one (so only the
// program's own choice of the offscreen platform lets script mode start). Killed (and the test
// failed) when it does not end within timeoutMs.
#include <string>
#include <vector>

namespace veldrix {

struct VeldrixRun {
  int status = -1;  // exit status; -1 when killed or ended by a signal
  std::string out;  // standard output
};

VeldrixRun RunVeldrix(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& stdinFile, int timeoutMs);

#ifdef VELDRIX_BIN_DIR
// The veldrix program of this build.
inline std::string VeldrixExe() { return std::string(VELDRIX_BIN_DIR) + "/src/veldrix"; }
#endif

}  // namespace veldrix
