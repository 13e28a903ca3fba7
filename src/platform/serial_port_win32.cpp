#include <windows.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "platform/port_info.h"
#include "platform/wide_text.h"
#include "platform/win32_serial_port.h"

namespace veldrix {

namespace {

// The devices this process has open: a named mutex is held per thread, and a second port object
// of the same thread would take it again.
std::mutex heldLock;
std::set<std::string>& HeldDevices() {
  static std::set<std::string> held;
  return held;
}

std::string UpperName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "Global\Veldrix.Port.COM1": one name per device for every session of the machine.
std::wstring MutexName(const std::string& device) {
  std::string name = UpperName(device);
  std::replace(name.begin(), name.end(), '\\', '_');
  return WideText("Global\\Veldrix.Port." + name);
}

}  // namespace

Win32SerialPort::Win32SerialPort(ComNameMap names) : names_(std::move(names)) {}

Win32SerialPort::~Win32SerialPort() { Close(); }

std::string Win32SerialPort::Label() const {
  const std::string& device = device_.empty() ? names_.DevicePath(name_) : device_;
  if (device.empty() || device == name_) return name_;
  return name_ + " (" + device + ")";
}

void Win32SerialPort::Fail(const std::string& what, unsigned long err) const {
  throw SerialError(Label() + ": " + what + (what.empty() ? "" : ": ") + WindowsErrorText(err));
}

void Win32SerialPort::RequireOpen(const char* operation) const {
  if (!handle_) throw SerialError(Label() + ": " + operation + ": the port is not open");
}

void Win32SerialPort::Open() {
  if (handle_) return;
  const std::string device = names_.Resolve(name_);
  auto busy = [&]() { throw PortOpenError(DiagnoseOpenFailure(name_, device, ERROR_BUSY)); };

  const std::string key = UpperName(device);
  {
    std::lock_guard<std::mutex> guard(heldLock);
    if (HeldDevices().count(key)) busy();
    HeldDevices().insert(key);
  }
  held_ = key;
  auto release = [this]() {
    if (mutex_) {
      ::ReleaseMutex(mutex_);
      ::CloseHandle(mutex_);
      mutex_ = nullptr;
    }
    std::lock_guard<std::mutex> guard(heldLock);
    HeldDevices().erase(held_);
    held_.clear();
  };

  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(device).c_str());
  if (mutex) {
    const DWORD got = ::WaitForSingleObject(mutex, 0);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
      ::CloseHandle(mutex);
      release();
      busy();
    }
    mutex_ = mutex;
  }

  HANDLE h = ::CreateFileW(WideText(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    release();
    throw PortOpenError(DiagnoseOpenFailure(name_, device, static_cast<int>(err)));
  }
  // A handle of no known type has no device behind it (Wine opens a COM name whose device is
  // gone that way; Windows itself refuses the open with "not found").
  const DWORD type = ::GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN) {
    ::CloseHandle(h);
    release();
    throw PortOpenError(DiagnoseOpenFailure(name_, device, ERROR_FILE_NOT_FOUND));
  }
  // Only a character device that takes line settings is a serial port (a file or NUL is not).
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (type != FILE_TYPE_CHAR || !::GetCommState(h, &dcb)) {
    ::CloseHandle(h);
    release();
    throw PortOpenError(DiagnoseOpenFailure(name_, device, ERROR_BAD_DEV_TYPE));
  }
  device_ = device;
  auto failOpen = [&](const std::string& what) {
    const DWORD err = ::GetLastError();
    const std::string label = Label();
    ::CloseHandle(h);
    release();
    device_.clear();
    throw SerialError(label + ": " + what + ": " + WindowsErrorText(err));
  };
  dcb.BaudRate = CBR_19200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(h, &dcb)) failOpen("cannot set the line settings");
  ::SetupComm(h, 4096, 4096);  // a driver that keeps its own buffer sizes is no failure
  handle_ = h;
  readWaitMs_ = -1;
  pending_.reset();
  try {
    SetReadWait(0);
    SetDTR(false);
    SetRTS(false);
  } catch (...) {
    Close();
    throw;
  }
}

void Win32SerialPort::Close() {
  if (!handle_) return;
  ::CloseHandle(handle_);
  handle_ = nullptr;
  if (mutex_) {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
    mutex_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(heldLock);
    HeldDevices().erase(held_);
  }
  held_.clear();
  device_.clear();
  pending_.reset();
}

void Win32SerialPort::SetReadWait(int waitMs) {
  if (waitMs == readWaitMs_) return;
  COMMTIMEOUTS t{};
  if (waitMs == 0) {
    // MAXDWORD, 0, 0: a read returns at once with what is there.
    t.ReadIntervalTimeout = MAXDWORD;
  } else {
    // MAXDWORD, MAXDWORD, n: a read returns as soon as a byte is there, or after n ms.
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(waitMs);
  }
  t.WriteTotalTimeoutMultiplier = 100;
  t.WriteTotalTimeoutConstant = 1000;
  if (!::SetCommTimeouts(handle_, &t)) Fail("cannot set the time-outs", ::GetLastError());
  readWaitMs_ = waitMs;
}

void Win32SerialPort::ModemLine(const char* line, bool on, unsigned long function) {
  if (::EscapeCommFunction(handle_, function)) return;
  const DWORD err = ::GetLastError();
  // A line without modem lines (a virtual port, Wine's port on a pseudo-terminal): nothing to
  // drive.
  if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_INVALID_PARAMETER)
    return;
  Fail(std::string("cannot switch ") + line + (on ? " on" : " off"), err);
}

void Win32SerialPort::SetDTR(bool on) {
  RequireOpen("set DTR");
  ModemLine("DTR", on, on ? SETDTR : CLRDTR);
}

void Win32SerialPort::SetRTS(bool on) {
  RequireOpen("set RTS");
  ModemLine("RTS", on, on ? SETRTS : CLRRTS);
}

void Win32SerialPort::Purge() {
  RequireOpen("purge");
  pending_.reset();
  if (!::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
    Fail("cannot purge the buffers", ::GetLastError());
}

int Win32SerialPort::Write(const uint8_t* data, int n) {
  RequireOpen("write");
  if (n <= 0) return 0;
  DWORD written = 0;
  // The write time-outs bound the call: it returns when the bytes are sent or the time is up.
  if (!::WriteFile(handle_, data, static_cast<DWORD>(n), &written, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err != ERROR_TIMEOUT && err != ERROR_SEM_TIMEOUT) Fail("write failed", err);
  }
  return static_cast<int>(written);
}

int Win32SerialPort::Read(uint8_t* buffer, int n) {
  RequireOpen("read");
  if (n <= 0) return 0;
  int got = 0;
  if (pending_) {
    buffer[got++] = *pending_;
    pending_.reset();
    if (got == n) return got;
  }
  SetReadWait(0);
  DWORD read = 0;
  if (!::ReadFile(handle_, buffer + got, static_cast<DWORD>(n - got), &read, nullptr)) {
    const DWORD err = ::GetLastError();
    if (got > 0) return got;  // the kept byte counts; the error comes again at the next read
    Fail("read failed", err);
  }
  return got + static_cast<int>(read);
}

bool Win32SerialPort::WaitForInput(int timeoutMs) {
  RequireOpen("wait for input");
  if (pending_) return true;
  SetReadWait(std::max(1, timeoutMs));
  uint8_t byte = 0;
  DWORD read = 0;
  if (!::ReadFile(handle_, &byte, 1, &read, nullptr)) Fail("wait for input failed", ::GetLastError());
  if (read == 0) return false;
  pending_ = byte;
  return true;
}

}  // namespace veldrix
