/*
 * Runs the program through RunProcess with a fixed display environment. A timeout is recorded as a
 * non-fatal test failure, so the caller still receives status -1 and the output captured until
 * then; standard error is dropped.
 */
#include "support/veldrix_process.h"

#include <gtest/gtest.h>

#include "support/process_run.h"

namespace veldrix {

VeldrixRun RunVeldrix(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& stdinFile, int timeoutMs) {
  ProcessRun run;
  run.exe = exe;
  run.args = args;
  run.env = {{"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"QT_QPA_PLATFORM", "xcb"}};
  run.stdinFile = stdinFile;
  run.timeoutMs = timeoutMs;
  const ProcessResult r = RunProcess(run);
  if (r.timedOut) ADD_FAILURE() << "veldrix did not finish within " << timeoutMs << " ms";
  return {r.status, r.out};
}

}  // namespace veldrix
