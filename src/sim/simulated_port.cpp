/*
 * Connects the serial port interface to in-process unit models. Open turns the port name into a
 * unit pointer, possibly null, which the other calls use until Close clears it. Write hands its
 * bytes to the unit at once, so Read only collects what the unit has already put out.
 */
#include "sim/simulated_port.h"

#include <algorithm>

namespace veldrix {

void SimulatedPort::Open() {
  if (open_) return;
  auto fails = openFails_.find(name_);
  if (fails != openFails_.end() && fails->second)
    throw SerialError("cannot open " + name_ + ": device busy");
  auto it = ports_.find(name_);
  // A listed name wins even when its entry is null, so an empty port stays silent although the
  // constructor got a unit.
  if (it != ports_.end()) {
    unit_ = it->second;
  } else if (everywhere_) {
    unit_ = everywhere_;
  } else if (unlistedSilent_) {
    unit_ = nullptr;
  } else {
    throw SerialError("cannot open " + name_ + ": no such port");
  }
  open_ = true;
  dtr_ = false;
  rts_ = false;
  latencyLeft_ = readLatency_;
  actions_.push_back("open " + name_);
}

void SimulatedPort::Close() {
  if (!open_) return;
  open_ = false;
  unit_ = nullptr;
  actions_.push_back("close");
}

void SimulatedPort::CheckLine(const char* what) const {
  if (!open_) throw SerialError(std::string(what) + " on " + name_ + ": port not open");
  if (unit_ && unit_->LineDropped())
    throw SerialError(std::string(what) + " on " + name_ + ": line dropped");
}

void SimulatedPort::SetDTR(bool on) {
  CheckLine("set DTR");
  dtr_ = on;
  actions_.push_back(on ? "DTR on" : "DTR off");
}

void SimulatedPort::SetRTS(bool on) {
  CheckLine("set RTS");
  rts_ = on;
  actions_.push_back(on ? "RTS on" : "RTS off");
}

void SimulatedPort::Purge() {
  CheckLine("purge");
  if (unit_) unit_->DiscardOutput();
  latencyLeft_ = readLatency_;
  actions_.push_back("purge");
}

int SimulatedPort::Write(const uint8_t* data, int n) {
  CheckLine("write");
  int accepted = n;
  // With a budget of 5, a write of 8 bytes accepts 5 and the next returns 0.
  if (writeBudget_ >= 0) {
    accepted = std::min(n, writeBudget_);
    writeBudget_ -= accepted;
  }
  bytesWritten_ += accepted;
  if (unit_) unit_->Receive(data, accepted);
  return accepted;
}

int SimulatedPort::Read(uint8_t* buffer, int n) {
  CheckLine("read");
  ++readCalls_;
  if (!unit_ || unit_->PendingOutput() == 0 || n <= 0) {
    ++emptyReads_;
    return 0;
  }
  // With a latency of 2, two reads come back empty before each byte, so 3 waiting bytes take 9
  // reads.
  if (latencyLeft_ > 0) {
    --latencyLeft_;
    ++emptyReads_;
    return 0;
  }
  // With a latency every byte is delayed on its own; without one all waiting bytes come.
  int got = unit_->TakeOutput(buffer, readLatency_ > 0 ? 1 : n);
  latencyLeft_ = readLatency_;
  return got;
}

bool SimulatedPort::WaitForInput(int /*timeoutMs*/) {
  // Unlike the other line calls, this reports a closed port or dropped line as false instead of
  // throwing.
  if (!open_ || !unit_ || unit_->LineDropped()) return false;
  return unit_->PendingOutput() > 0;
}

}  // namespace veldrix
