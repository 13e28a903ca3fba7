#include "app/script_interrupt.h"

#include <signal.h>

namespace veldrix {

namespace {

volatile sig_atomic_t gInterrupted = 0;
struct sigaction gBefore {};

// The first interrupt is only noted (the command polls it at its stop points); the handler then
// gives way to the default action, so that a second one ends the process.
void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

ScriptInterrupt::ScriptInterrupt() {
  gInterrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &gBefore);
}

ScriptInterrupt::~ScriptInterrupt() { sigaction(SIGINT, &gBefore, nullptr); }

bool ScriptInterrupt::Requested() { return gInterrupted != 0; }

}  // namespace veldrix
