/*
 * The constructor opens the lock file and blocks in flock; the destructor closes the descriptor
 * and leaves the file itself in place.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace veldrix {

FileWriteLock::FileWriteLock(const std::string& path) {
  const std::string lock = path + ".lock";
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  // A signal that interrupts the wait must not end it, so EINTR calls flock again.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  handle_ = fd;
}

FileWriteLock::~FileWriteLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing the only descriptor releases the lock
}

}  // namespace veldrix
