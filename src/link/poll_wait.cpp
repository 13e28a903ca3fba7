/*
 * Turns the time spent waiting on a real line into poll counts, with Read noting an empty result
 * and Spend sleeping on it before charging.
 */
#include "link/poll_wait.h"

#include <algorithm>

namespace veldrix {

PollWait::PollWait(SerialPort& port, Clock& clock, int limit, int failAt, int minMs)
    : port_(port),
      clock_(clock),
      realLine_(port.IsRealLine()),
      limit_(limit),
      failAt_(failAt),
      minUs_(static_cast<int64_t>(minMs) * 1000) {
  if (realLine_) startUs_ = markUs_ = clock_.NowUs();
}

bool PollWait::Read(uint8_t& b) {
  const bool got = port_.Read(&b, 1) == 1;
  lastEmpty_ = !got;
  return got;
}

int PollWait::Spend(int polls) {
  if (!realLine_) return polls - 1;
  if (lastEmpty_) {
    port_.WaitForInput(kSliceMs);
    lastEmpty_ = false;
  }
  const int64_t now = clock_.NowUs();
  // With a limit of 1000 and a minimum of 500 ms, 10 ms cost 20 polls; at least 1 keeps the
  // counter falling.
  const int64_t cost = std::max<int64_t>(1, (now - markUs_) * limit_ / minUs_);
  markUs_ = now;
  // Never jump past the failing value (the loops test for equality with it).
  int64_t next = std::max<int64_t>(polls - cost, failAt_);
  if (now - startUs_ < minUs_ && next <= failAt_) next = failAt_ + 1;
  return static_cast<int>(next);
}

}  // namespace veldrix
