#pragma once
// Helpers for tests of ports that cannot be opened: a pseudo-terminal, a second process that
// holds a device open for exclusive use, and a scope in which root loses the privilege that
// lets it pass the exclusive mark (so that "busy" can be seen when the tests run as root).
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace veldrix {

// The master side of a pseudo-terminal; the slave path is what a port opens.
class PtyPair {
 public:
  PtyPair() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slave_ = ::ptsname(fd_);
  }
  ~PtyPair() { ::close(fd_); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  const std::string& SlavePath() const { return slave_; }
  // The bytes written to the slave so far (reads the master without waiting).
  std::string Received() const {
    std::string got;
    char buf[256];
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    ::fcntl(fd_, F_SETFL, flags);
    return got;
  }

 private:
  int fd_ = -1;
  std::string slave_;
};

// A child process that opens the device, marks it exclusive (TIOCEXCL) and keeps it until the
// object goes away. The child uses system calls only (it is forked from a threaded process).
// How a holder keeps the device: marked exclusive (TIOCEXCL), locked as terminal programs lock
// it (flock), or merely open.
enum class HoldMode { Exclusive, Locked, Plain };

class ExclusiveHolder {
 public:
  explicit ExclusiveHolder(const std::string& device, HoldMode mode = HoldMode::Exclusive) {
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("no fork");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      bool held = fd >= 0;
      if (held && mode == HoldMode::Exclusive) held = ::ioctl(fd, TIOCEXCL) == 0;
      if (held && mode == HoldMode::Locked) held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      char ok = held ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char ignored;
      (void)!::read(stop[0], &ignored, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (ok != 'y') throw std::runtime_error("the holder could not open " + device);
  }
  ~ExclusiveHolder() {
    ::close(stop_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ExclusiveHolder(const ExclusiveHolder&) = delete;
  ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;

  int Pid() const { return static_cast<int>(pid_); }
  // The command name the system shows for it (/proc/PID/comm).
  std::string Name() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
};

// While it lives, this process works without CAP_SYS_ADMIN in its effective set: an exclusive
// terminal then refuses it as it refuses any user. Nothing changes for an ordinary user.
class WithoutAdminCapability {
 public:
  WithoutAdminCapability() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct changed[2] = {saved_[0], saved_[1]};
    changed[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    dropped_ = ::syscall(SYS_capset, &header_, changed) == 0;
  }
  ~WithoutAdminCapability() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutAdminCapability(const WithoutAdminCapability&) = delete;
  WithoutAdminCapability& operator=(const WithoutAdminCapability&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace veldrix
