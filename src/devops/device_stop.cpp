// The user's Stop inside the device operations: where a stop is taken, and the card's processor
// given its memories back when a stop ends the card's EEPROM step after the card was erased.
#include "devops/device_operations.h"
#include "link/operation_stopped.h"

namespace veldrix {

bool DeviceOperations::StopBar::StopRequested() { return !ops_.shielded_ && host_.StopRequested(); }

bool DeviceOperations::StopGate::StopRequested() {
  return !ops_.shielded_ && host_.StopRequested();
}

// A stop asked before the pause ends the operation without it; one asked during it, as the
// pause ends.
void DeviceOperations::StopGate::Delay(int ms) {
  if (StopRequested()) throw OperationStopped();
  host_.Delay(ms);
  if (StopRequested()) throw OperationStopped();
}

void DeviceOperations::RestoreCardAfterStop() {
  const StopShield shield(*this);
  RestoreCard();
  SetCardAwaitsRestore(false);
  job_.processor.FinishOperation(true, job_.port);
  throw OperationStopped(true);
}

}  // namespace veldrix
