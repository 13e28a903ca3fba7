#pragma once
// The one helper behind every wait of the link for a byte from the programmer unit: the
// confirmation of a command byte, the reply of a control command, the echo of a written byte and
// a data byte of a block read.
//
// The callers keep their poll loops and counters literally (one immediate read = one poll, the
// checks in their own order); this helper only reads and says how many polls an empty read costs.
// - In-process ports (IsRealLine false) have their answer ready before the read is made: every
//   empty read costs 1 poll and nothing sleeps, so the counts can be checked read by read.
// - On a real line an immediate read costs microseconds while one byte takes 0.5 ms at 19200
//   baud, so bare counts would run out long before the unit could answer. There each empty read
//   is followed by a sleep on the port (WaitForInput, which returns as soon as a byte arrives),
//   and the empty read is charged as many polls as immediate reads the elapsed time stands for:
//   limit * elapsed / minimum time, at least 1. The limit thus runs out after about the minimum
//   time, and never before it: until the minimum time has passed the counter is held one above
//   its failing value.
#include <cstdint>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace veldrix {

class PollWait {
 public:
  // limit: the loop's initial count; failAt: the counter value at which the loop fails;
  // minMs: the least time the wait lasts on a real line before it may fail.
  PollWait(SerialPort& port, Clock& clock, int limit, int failAt, int minMs);

  // One poll: an immediate read of at most one byte.
  bool Read(uint8_t& b);
  // The counter after one more poll, given its value before.
  int Spend(int polls);

  // Longest sleep on the port between two reads.
  static constexpr int kSliceMs = 10;

 private:
  SerialPort& port_;
  Clock& clock_;
  const bool realLine_;
  const int limit_;
  const int failAt_;
  const int64_t minUs_;
  int64_t startUs_ = 0;
  int64_t markUs_ = 0;
  bool lastEmpty_ = false;
};

}  // namespace veldrix
