#pragma once
// ComPort1 on a POSIX terminal device (termios): a USB adapter, an on-board UART or the slave
// side of a pseudo-terminal (the simulator's line). The port name is a COM name, mapped to a
// device by the ComNameMap, or a device path used as it is.
//
// The line: raw, 19200 baud, 8 data bits, no parity, one stop bit, no RTS/CTS and no XON/XOFF,
// modem status ignored (CLOCAL); reads never wait. DTR and RTS are switched off right after the
// open. The device is held for exclusive use while open (TIOCEXCL and an advisory lock, flock),
// so a second program (or a second port object) gets "busy", root too.
// Every failure raises SerialError naming the COM name and the device, with the system's reason;
// a failed open raises PortOpenError, which also says what to do about it.
#include <string>

#include "platform/com_names.h"
#include "platform/serial_port.h"

namespace veldrix {

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(ComNameMap names = ComNameMap());
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // The map used at each Open; overrides may be added before the port is opened.
  ComNameMap& Names() { return names_; }

  void SetName(const std::string& name) override { name_ = name; }
  std::string Name() const override { return name_; }

  void Open() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }

  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  void Purge() override;

  int Write(const uint8_t* data, int n) override;
  int Read(uint8_t* buffer, int n) override;
  bool WaitForInput(int timeoutMs) override;
  bool IsRealLine() const override { return true; }
  LineLatency Latency() const override;

  // The device opened (empty while closed).
  std::string DevicePath() const override { return device_; }

 private:
  // "COM1 (/dev/ttyUSB0)", or the path alone when the name is the path.
  std::string Label() const;
  [[noreturn]] void Fail(const std::string& what, int err) const;
  void RequireOpen(const char* operation) const;
  void SetModemLine(int bit, bool on);

  ComNameMap names_;
  std::string name_ = "COM2";  // ComPort1's name until start-up chooses one
  std::string device_;
  int fd_ = -1;
  std::optional<bool> lowLatency_;  // whether the driver took the low-latency mode at the open
};

}  // namespace veldrix
