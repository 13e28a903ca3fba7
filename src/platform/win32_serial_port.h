#pragma once
// ComPort1 on a Windows serial port (the communications API): COMn opens \\.\COMn, or the device
// an override names.
//
// The line: 19200 baud, 8 data bits, no parity, one stop bit, no RTS/CTS, DSR/DTR or XON/XOFF
// flow control, errors never stop the line (fAbortOnError off); DTR and RTS off right after the
// open. Reads never wait (the read time-outs say "return at once"); a write waits until its bytes
// are sent or the write time-out (100 ms per byte plus 1000 ms) passes. WaitForInput waits in
// the driver for the next byte with a read time-out and keeps that byte for the next Read.
// Windows opens a serial port for one handle at a time; the port is also held by a named mutex
// per device while open (and by a list of this process's open ports), so that a second program
// or a second port object gets "busy" also where the system does not refuse the second open.
// Every failure raises SerialError naming the COM name and the device, with the system's reason;
// a failed open raises PortOpenError.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/com_names.h"
#include "platform/serial_port.h"

namespace veldrix {

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(ComNameMap names = ComNameMap());
  ~Win32SerialPort() override;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  ComNameMap& Names() { return names_; }

  void SetName(const std::string& name) override { name_ = name; }
  std::string Name() const override { return name_; }

  void Open() override;
  void Close() override;
  bool IsOpen() const override { return handle_ != nullptr; }

  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  void Purge() override;

  int Write(const uint8_t* data, int n) override;
  int Read(uint8_t* buffer, int n) override;
  bool WaitForInput(int timeoutMs) override;
  bool IsRealLine() const override { return true; }

  std::string DevicePath() const override { return device_; }

 private:
  std::string Label() const;
  [[noreturn]] void Fail(const std::string& what, unsigned long err) const;
  void RequireOpen(const char* operation) const;
  void ModemLine(const char* line, bool on, unsigned long function);
  // Sets the read time-outs: none (reads return at once) or waiting up to waitMs for a byte.
  void SetReadWait(int waitMs);

  ComNameMap names_;
  std::string name_ = "COM2";
  std::string device_;
  void* handle_ = nullptr;     // the port's HANDLE while open
  void* mutex_ = nullptr;      // the named mutex held for the device while open
  std::string held_;           // the device's entry in this process's list of open ports
  std::optional<uint8_t> pending_;  // a byte WaitForInput received, for the next Read
  int readWaitMs_ = -1;             // the read time-out set on the port; -1: none yet
};

}  // namespace veldrix
