// Script mode's Stop on Windows: Ctrl+C in the console is noted by a console control handler
// (the command polls it at its stop points); a second one takes the default action and ends the
// process, as on POSIX systems.
#include <windows.h>

#include <atomic>

#include "app/script_interrupt.h"

namespace veldrix {

namespace {

std::atomic<bool> gInterrupted{false};

BOOL WINAPI OnControl(DWORD type) {
  if (type != CTRL_C_EVENT) return FALSE;
  if (gInterrupted.exchange(true)) return FALSE;  // the second one: the default action
  return TRUE;
}

}  // namespace

ScriptInterrupt::ScriptInterrupt() {
  gInterrupted = false;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

ScriptInterrupt::~ScriptInterrupt() { ::SetConsoleCtrlHandler(OnControl, FALSE); }

bool ScriptInterrupt::Requested() { return gInterrupted; }

}  // namespace veldrix
