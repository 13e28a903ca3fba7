#pragma once
#include <cstdint>

namespace veldrix {

// What a block transfer needs of the window: ProgressBar1, the pending-message pump, and the
// window's timed pause (Delay). The Qt side moves the bar and processes pending messages.
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void SetMaximum(int32_t maximum) = 0;
  virtual void SetPosition(int32_t position) = 0;
  // Let the toolkit process pending messages (called at each progress step).
  virtual void ProcessMessages() = 0;
  // The window's pause: returns after ms milliseconds, processing messages meanwhile.
  virtual void Delay(int ms) = 0;

  // The user asked the operation to stop. A block read asks at each point where the unit waits
  // for the acknowledgement of a block of 16 bytes, and ends there (OperationStopped). A block
  // write never asks: the unit takes every byte up to the count it was given as data, so a write
  // ends only with its count.
  virtual bool StopRequested() { return false; }
  // The figures of the transfer running: done of total units (0 of total at its start, at each
  // progress step the units done so far); total 0: the transfer ended (a stopped or failed one
  // leaves its last figures until the operation's end).
  virtual void TransferProgress(int32_t /*done*/, int32_t /*total*/) {}
};

}  // namespace veldrix
