/*
 * Holds the unit counts and two time stamps of one transfer and works out percent and remaining
 * time from them on request. Begin must come first, as Advance does nothing while the total is
 * zero, the state End restores.
 */
#include "link/transfer_figures.h"

#include <algorithm>
#include <cstdio>

namespace veldrix {

void TransferFigures::Begin(int32_t total, int64_t nowUs) {
  total_ = std::max(total, 0);
  done_ = 0;
  startUs_ = nowUs;
  nowUs_ = nowUs;
}

void TransferFigures::Advance(int32_t done, int64_t nowUs) {
  if (!Active()) return;
  done_ = std::clamp(done, 0, total_);
  nowUs_ = std::max(nowUs, startUs_);
}

void TransferFigures::End() { *this = TransferFigures{}; }

int TransferFigures::Percent() const {
  if (!Active()) return 0;
  // Widened before multiplying, as done_ * 100 would overflow 32 bits above some 21 million units.
  return static_cast<int>(static_cast<int64_t>(done_) * 100 / total_);
}

std::optional<int64_t> TransferFigures::SecondsLeft() const {
  const int64_t elapsed = nowUs_ - startUs_;
  if (!Active() || done_ <= 0 || elapsed < kMinElapsedUs) return std::nullopt;
  const int64_t leftUnits = total_ - done_;
  // elapsed / done per unit, times the units left, in whole seconds rounded up.
  const int64_t leftUs = elapsed * leftUnits / done_;
  // Adding 999999 rounds up: 30 of 100 units in 1 s leave 2333333 us, shown as 3 s.
  return (leftUs + 999999) / 1000000;
}

std::string DurationText(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  char text[32];
  if (h > 0) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  else std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
  return text;
}

}  // namespace veldrix
