#pragma once
// The serial line to the programmer unit (ComPort1). Implementations: PosixSerialPort (termios)
// and SimulatedPort (an in-process programmer unit, src/sim).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace veldrix {

// A failure of the port itself (open, modem lines, purge, system read or write), carrying the
// operating system's reason.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How quickly the line passes received bytes on, where the port can tell.
struct LineLatency {
  std::optional<bool> lowLatency;     // the driver's low-latency mode; none: the driver has none
  std::optional<int> latencyTimerMs;  // a USB adapter's latency timer
  std::string latencyTimerFile;       // where it is set
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Takes effect at the next Open. Names "COM1".."COM4" are mapped to devices by the port.
  virtual void SetName(const std::string& name) = 0;
  virtual std::string Name() const = 0;

  // 19200 baud, 8N1, no flow control, DTR and RTS off. Does nothing when already open.
  virtual void Open() = 0;
  // Does nothing when not open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  virtual void SetDTR(bool on) = 0;
  virtual void SetRTS(bool on) = 0;
  // Discards what waits in the input buffer and what is not yet sent.
  virtual void Purge() = 0;

  // Returns the number of bytes written, waiting until they are sent or the write time-out
  // (100 ms per byte plus 1000 ms) passes.
  virtual int Write(const uint8_t* data, int n) = 0;
  // Returns at once with the bytes already received, at most n, possibly 0. Never waits.
  virtual int Read(uint8_t* buffer, int n) = 0;

  // Sleeps until input is waiting or timeoutMs passes; true when input is waiting.
  // The link calls it between empty reads so that it does not spin.
  virtual bool WaitForInput(int timeoutMs) = 0;

  // True for a real line, where one immediate read costs far less than a byte time and the
  // link pairs its read counts with minimum waiting times. False for in-process ports, whose
  // answers are already there when a read is made.
  virtual bool IsRealLine() const = 0;

  // The device the open line runs on ("/dev/ttyUSB0"); empty when there is none to name.
  virtual std::string DevicePath() const { return ""; }
  // Of the open line; nothing known by default.
  virtual LineLatency Latency() const { return {}; }

  // A remark of the link about the line ("no answer after 1000 ms"), for a port that keeps a
  // trace; nothing by default.
  virtual void Note(const std::string& /*text*/) {}
  // Why the port's trace could not be written, once (later calls: empty); empty by default.
  virtual std::string TakeTraceFailure() { return ""; }

  int WriteByte(uint8_t b) { return Write(&b, 1); }
};

}  // namespace veldrix
