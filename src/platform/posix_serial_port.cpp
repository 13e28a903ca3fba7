#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/port_info.h"

namespace veldrix {

namespace {

using SteadyTime = std::chrono::steady_clock;

int RemainingMs(SteadyTime::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyTime::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

void SleepUs(int64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// One byte on the line at 19200 baud, 8N1: 10 bits.
constexpr int64_t kByteTimeUs = 10 * 1000000 / 19200;

}  // namespace

PosixSerialPort::PosixSerialPort(ComNameMap names) : names_(std::move(names)) {}

PosixSerialPort::~PosixSerialPort() { Close(); }

std::string PosixSerialPort::Label() const {
  const std::string& device = device_.empty() ? names_.DevicePath(name_) : device_;
  if (device.empty() || device == name_) return name_;
  return name_ + " (" + device + ")";
}

void PosixSerialPort::Fail(const std::string& what, int err) const {
  throw SerialError(Label() + ": " + what + (what.empty() ? "" : ": ") + std::strerror(err));
}

void PosixSerialPort::RequireOpen(const char* operation) const {
  if (fd_ < 0) throw SerialError(Label() + ": " + operation + ": the port is not open");
}

void PosixSerialPort::Open() {
  if (fd_ >= 0) return;
  const std::string device = names_.Resolve(name_);
  // O_NONBLOCK: a modem line without carrier must not block the open, and writes stay bounded
  // by the write time-out. It is kept: reads return at once either way (VMIN = VTIME = 0).
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // The device path is resolved already; who holds it is asked of the running system.
    throw PortOpenError(DiagnoseOpenFailure(name_, device, err));
  }
  device_ = device;
  // Until this port holds the lock, the exclusive mark on the tty may be another program's: a
  // refused open closes without touching it.
  bool locked = false;
  auto failOpen = [&](const std::string& what, int err) {
    if (locked) ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    std::string label = Label();
    device_.clear();
    throw SerialError(label + ": " + what + (err ? std::string(": ") + std::strerror(err) : ""));
  };
  if (!::isatty(fd)) {
    ::close(fd);
    device_.clear();
    throw PortOpenError(DiagnoseOpenFailure(name_, device, ENOTTY));
  }

  // TIOCEXCL does not stop root, so the device is also locked the way terminal programs lock
  // it (an advisory lock on the device, released when the descriptor closes): a second
  // program is refused as busy whoever runs it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) failOpen("cannot lock the device", errno);
    ::close(fd);
    device_.clear();
    throw PortOpenError(DiagnoseOpenFailure(name_, device, EBUSY));
  }
  locked = true;
  ::ioctl(fd, TIOCEXCL);

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) failOpen("cannot read the line settings", errno);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B19200) != 0 || ::cfsetospeed(&tio, B19200) != 0)
    failOpen("cannot set 19200 baud", errno);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) failOpen("cannot set the line settings", errno);

  // Low latency makes the UART driver pass each received byte on at once; not every driver
  // has it.
  serial_struct info{};
  lowLatency_.reset();
  if (::ioctl(fd, TIOCGSERIAL, &info) == 0) {
    info.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &info);
    // Some drivers accept the call and drop the flag: read back what holds.
    serial_struct now{};
    lowLatency_ = ::ioctl(fd, TIOCGSERIAL, &now) == 0 && (now.flags & ASYNC_LOW_LATENCY) != 0;
  }

  fd_ = fd;
  try {
    SetDTR(false);
    SetRTS(false);
  } catch (...) {
    Close();
    throw;
  }
}

LineLatency PosixSerialPort::Latency() const {
  LineLatency latency;
  if (fd_ < 0) return latency;
  latency.lowLatency = lowLatency_;
  const DeviceFacts facts = DescribeDevice(device_, names_.Root());
  latency.latencyTimerMs = facts.latencyTimerMs;
  latency.latencyTimerFile = facts.latencyTimerFile;
  return latency;
}

void PosixSerialPort::Close() {
  if (fd_ < 0) return;
  // The exclusive mark stays on the tty while any descriptor is open (a pty's other side keeps
  // one), so it is cleared before closing or the next open would be refused. This port holds
  // the device's lock, so the mark is its own.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  device_.clear();
}

void PosixSerialPort::SetModemLine(int bit, bool on) {
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return;
  int err = errno;
  // A pseudo-terminal has no modem lines: nothing to drive.
  if (err == ENOTTY || err == EINVAL) return;
  Fail(std::string("cannot switch ") + (bit == TIOCM_DTR ? "DTR" : "RTS") + (on ? " on" : " off"),
       err);
}

void PosixSerialPort::SetDTR(bool on) {
  RequireOpen("set DTR");
  SetModemLine(TIOCM_DTR, on);
}

void PosixSerialPort::SetRTS(bool on) {
  RequireOpen("set RTS");
  SetModemLine(TIOCM_RTS, on);
}

void PosixSerialPort::Purge() {
  RequireOpen("purge");
  if (::tcflush(fd_, TCIOFLUSH) != 0) Fail("cannot purge the buffers", errno);
}

int PosixSerialPort::Write(const uint8_t* data, int n) {
  RequireOpen("write");
  if (n <= 0) return 0;
  const auto deadline = SteadyTime::now() + std::chrono::milliseconds(100LL * n + 1000);
  int accepted = 0;
  while (accepted < n) {
    ssize_t w = ::write(fd_, data + accepted, static_cast<size_t>(n - accepted));
    if (w > 0) {
      accepted += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail("write failed", errno);
    int left = RemainingMs(deadline);
    if (left == 0) break;
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno != EINTR) Fail("write failed", errno);
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLOUT))
      Fail("write failed", EIO);
  }
  // Wait until the driver has sent what it took (tcdrain would block without end on a line
  // that never drains). What is still queued at the time-out is discarded and not counted.
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    int left = RemainingMs(deadline);
    if (left == 0) {
      ::tcflush(fd_, TCOFLUSH);
      accepted = std::max(0, accepted - queued);
      break;
    }
    SleepUs(std::clamp<int64_t>(queued * kByteTimeUs, 50, std::min<int64_t>(10000, left * 1000LL)));
  }
  return accepted;
}

int PosixSerialPort::Read(uint8_t* buffer, int n) {
  RequireOpen("read");
  if (n <= 0) return 0;
  for (;;) {
    ssize_t r = ::read(fd_, buffer, static_cast<size_t>(n));
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    Fail("read failed", errno);
  }
}

bool PosixSerialPort::WaitForInput(int timeoutMs) {
  RequireOpen("wait for input");
  const auto deadline = SteadyTime::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail("wait for input failed", errno);
    }
    if (r == 0) return false;
    if ((p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR))) return true;
    // A line that hung up (the other side of a pty closed) is readable at once but gives no
    // bytes. Bytes that came before the hang-up still count; otherwise sleeping out the time
    // keeps the caller's read loop from spinning.
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) return true;
    int left = RemainingMs(deadline);
    if (left > 0) SleepUs(left * 1000LL);
    return false;
  }
}

}  // namespace veldrix
