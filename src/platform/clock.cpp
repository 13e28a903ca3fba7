/*
 * Real time is read from the system's steady clock, while virtual time is a counter that a pause
 * moves forward at once.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace veldrix {

int64_t SteadyClock::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyClock::SleepUs(int64_t us) {
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

SteadyClock& SteadyClock::Instance() {
  static SteadyClock clock;
  return clock;
}

void VirtualClock::SleepUs(int64_t us) {
  if (us < 0) us = 0;
  now_ += us;
  sleeps_.push_back(us);
  // Last, so the hook already sees the new time and this pause recorded.
  if (hook_) hook_(us);
}

}  // namespace veldrix
