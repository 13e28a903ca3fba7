#pragma once
// What a port did when the programmer unit was looked for on it, in words a user can act on:
// no answer at all, a wrong answer, or an answer and then silence; who else has the line open;
// and the COM names that lead to no device, summed up on one line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/port_info.h"
#include "platform/serial_port.h"

namespace veldrix {

// Passes everything to the port and keeps count of what the unit sent: the bytes 0xAA and the
// first other byte.
class WatchedPort final : public SerialPort {
 public:
  explicit WatchedPort(SerialPort& inner) : inner_(inner) {}

  int Answers() const { return answers_; }
  const std::optional<uint8_t>& Wrong() const { return wrong_; }

  void SetName(const std::string& name) override { inner_.SetName(name); }
  std::string Name() const override { return inner_.Name(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  void SetDTR(bool on) override { inner_.SetDTR(on); }
  void SetRTS(bool on) override { inner_.SetRTS(on); }
  void Purge() override { inner_.Purge(); }
  int Write(const uint8_t* data, int n) override { return inner_.Write(data, n); }
  int Read(uint8_t* buffer, int n) override;
  bool WaitForInput(int timeoutMs) override { return inner_.WaitForInput(timeoutMs); }
  bool IsRealLine() const override { return inner_.IsRealLine(); }
  std::string DevicePath() const override { return inner_.DevicePath(); }
  LineLatency Latency() const override { return inner_.Latency(); }
  void Note(const std::string& text) override { inner_.Note(text); }
  std::string TakeTraceFailure() override { return inner_.TakeTraceFailure(); }

 private:
  SerialPort& inner_;
  int answers_ = 0;
  std::optional<uint8_t> wrong_;
};

enum class ProbeFault {
  None,        // answered as expected
  Silent,      // nothing came back
  Wrong,       // a byte other than 0xAA came back
  ThenSilent,  // it answered, then nothing came back
};

// How the probe went: answeredBefore counts answers on the same port earlier in the search.
ProbeFault ClassifyProbe(bool ok, int answeredBefore, const WatchedPort& watched);

// "COM1 (/dev/ttyS0): no answer in 1.0 s: is the unit powered, ...", with "; also open in
// ModemManager (pid 812)" when others hold the line. waitMs: the time the link waits for an
// answer.
std::string ProbeReason(const std::string& label, ProbeFault fault, uint8_t wrongByte, int waitMs,
                        const std::vector<PortHolder>& alsoOpen, const PortTexts& texts);

// "COM2-COM4: no device", "COM2, COM4: no device"; empty for no names. Names are COM names.
std::string NoDeviceLine(const std::vector<std::string>& names, const PortTexts& texts);

}  // namespace veldrix
