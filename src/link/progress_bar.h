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
};

}  // namespace veldrix
