#pragma once
// The figures a progress bar shows beside its bar for the block in transfer: how much of it is
// done, in percent, and how long the rest will take at the pace so far.
#include <cstdint>
#include <optional>
#include <string>

namespace veldrix {

class TransferFigures {
 public:
  // A transfer of total units began at nowUs (total 0 or less: none runs).
  void Begin(int32_t total, int64_t nowUs);
  // done units of it are done at nowUs.
  void Advance(int32_t done, int64_t nowUs);
  void End();

  bool Active() const { return total_ > 0; }
  int32_t Done() const { return done_; }
  int32_t Total() const { return total_; }
  // 0..100, rounded down: 100 only when every unit is done.
  int Percent() const;
  // Whole seconds left (rounded up), from the pace of the transfer so far; none while too little
  // is done or too little time has passed for a pace to mean anything.
  std::optional<int64_t> SecondsLeft() const;

  // The pace is taken once this much of the transfer has taken its time.
  static constexpr int64_t kMinElapsedUs = 250000;

 private:
  int32_t total_ = 0;
  int32_t done_ = 0;
  int64_t startUs_ = 0;
  int64_t nowUs_ = 0;
};

// A duration as a clock shows it: "0:07", "12:30", "1:02:03".
std::string DurationText(int64_t seconds);

}  // namespace veldrix
