#pragma once
// A tiny scripted SerialPort that counts its reads: each written byte may queue an answer, and an
// answer may come only after a given number of empty reads.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/progress_bar.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

using namespace veldrix;

class CountingPort : public SerialPort {
 public:
  struct Pending {
    uint8_t byte;
    int emptyReadsBefore;
  };

  // Called for every byte accepted by Write; the default confirms it with 0xAA at once.
  std::function<void(CountingPort&, uint8_t)> onWrite = [](CountingPort& p, uint8_t) {
    p.Queue(0xAA);
  };

  void Queue(uint8_t b, int emptyReadsBefore = 0) { input_.push_back({b, emptyReadsBefore}); }

  void SetName(const std::string& name) override { name_ = name; }
  std::string Name() const override { return name_; }
  void Open() override { open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  void SetDTR(bool) override {}
  void SetRTS(bool) override {}
  void Purge() override {
    ++purges;
    input_.clear();
  }

  int Write(const uint8_t* data, int n) override {
    int done = 0;
    for (int i = 0; i < n; ++i) {
      if (acceptWrites == 0) break;
      if (acceptWrites > 0) --acceptWrites;
      written.push_back(data[i]);
      readsSinceWrite = 0;
      lastWriteUs = clock ? clock->NowUs() : 0;
      ++done;
      onWrite(*this, data[i]);
    }
    return done;
  }

  int Read(uint8_t* buffer, int n) override {
    ++reads;
    ++readsSinceWrite;
    if (n < 1 || input_.empty()) return 0;
    if (input_.front().emptyReadsBefore > 0) {
      --input_.front().emptyReadsBefore;
      return 0;
    }
    buffer[0] = input_.front().byte;
    input_.pop_front();
    return 1;
  }

  // On a real-line-like port the wait moves the virtual clock by waitAdvanceUs.
  bool WaitForInput(int timeoutMs) override {
    ++waits;
    if (clock) clock->Advance(waitAdvanceUs >= 0 ? waitAdvanceUs : timeoutMs * 1000LL);
    return !input_.empty() && input_.front().emptyReadsBefore == 0;
  }
  bool IsRealLine() const override { return realLine; }

  std::vector<uint8_t> written;
  int reads = 0;
  int readsSinceWrite = 0;
  int64_t lastWriteUs = 0;  // virtual time of the last byte written
  int waits = 0;
  int purges = 0;
  int acceptWrites = -1;  // bytes Write still accepts; -1: all
  bool realLine = false;
  VirtualClock* clock = nullptr;
  int64_t waitAdvanceUs = -1;  // -1: the whole time-out passes

 private:
  std::string name_;
  bool open_ = false;
  std::deque<Pending> input_;
};

// Records what a transfer does to the window's progress bar and pauses.
class RecordingBar : public ProgressBar {
 public:
  void SetMaximum(int32_t maximum) override {
    this->maximum = maximum;
    ++maximumSets;
  }
  void SetPosition(int32_t position) override {
    this->position = position;
    positions.push_back(position);
  }
  void ProcessMessages() override { ++messagePumps; }
  void Delay(int ms) override {
    delays.push_back(ms);
    if (onDelay) onDelay(ms);
  }

  int32_t maximum = -1;
  int32_t position = -1;
  int maximumSets = 0;
  int messagePumps = 0;
  std::vector<int32_t> positions;
  std::vector<int> delays;
  std::function<void(int)> onDelay;
};
