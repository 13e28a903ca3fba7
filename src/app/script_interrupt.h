#pragma once
// Script mode's Stop: an interrupt (SIGINT, Ctrl+C) asks the running command to stop as TbStop
// does: a device command ends after the current block (a card's processor restored first), a
// production run after the current device; the script then ends after that line. A second
// interrupt takes the default action and ends the process at once.
namespace veldrix {

class ScriptInterrupt {
 public:
  // Installs the handler for the object's lifetime; the one before is put back after it.
  ScriptInterrupt();
  ~ScriptInterrupt();
  ScriptInterrupt(const ScriptInterrupt&) = delete;
  ScriptInterrupt& operator=(const ScriptInterrupt&) = delete;

  // An interrupt came since the handler was installed.
  static bool Requested();
};

// The exit status of a script ended by an interrupt: 128 + SIGINT, as a shell reports it.
inline constexpr int kExitInterrupted = 130;

}  // namespace veldrix
