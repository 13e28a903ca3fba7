#pragma once
// Time source for pauses and waits. Production uses SteadyClock; tests use VirtualClock, which
// records every pause and never sleeps.
#include <cstdint>
#include <functional>
#include <vector>

namespace veldrix {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in microseconds.
  virtual int64_t NowUs() const = 0;
  // Blocks for us microseconds (a real sleep, never a spin).
  virtual void SleepUs(int64_t us) = 0;
  // True for a clock whose time moves only when SleepUs is called.
  virtual bool IsVirtual() const { return false; }
};

class SteadyClock final : public Clock {
 public:
  int64_t NowUs() const override;
  void SleepUs(int64_t us) override;
  static SteadyClock& Instance();
};

class VirtualClock final : public Clock {
 public:
  int64_t NowUs() const override { return now_; }
  // Advances the time at once, records the pause, then runs the hook (a test can act "during"
  // the pause, e.g. click a button while an operation waits).
  void SleepUs(int64_t us) override;
  bool IsVirtual() const override { return true; }

  const std::vector<int64_t>& Sleeps() const { return sleeps_; }
  void ClearSleeps() { sleeps_.clear(); }
  void SetSleepHook(std::function<void(int64_t)> hook) { hook_ = std::move(hook); }
  void Advance(int64_t us) { now_ += us; }

 private:
  int64_t now_ = 0;
  std::vector<int64_t> sleeps_;
  std::function<void(int64_t)> hook_;
};

}  // namespace veldrix
