// The shared log file on POSIX systems: an exclusive flock for each step, positioned reads and
// writes, fdatasync for a device's final line.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "production/production_log.h"

namespace veldrix {

namespace {

std::string OsError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

void ProductionLog::LockFile() const {
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) throw LogError(OsError("cannot lock the log", path_));
  }
}

void ProductionLog::UnlockFile() const { flock(fd_, LOCK_UN); }

ProductionLog::ProductionLog(const std::string& path) : path_(path) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw LogError(OsError("cannot open the log", path));
}

ProductionLog::~ProductionLog() {
  if (fd_ >= 0) close(fd_);
}

std::string ProductionLog::ReadAll() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) throw LogError(OsError("cannot read the log", path_));
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw LogError(OsError("cannot read the log", path_));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  return text;
}

void ProductionLog::WriteAt(off_t offset, const std::string& text, bool flush) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd_, text.data() + done, text.size() - done,
                             offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw LogError(OsError("cannot write the log", path_));
    done += static_cast<size_t>(n);
  }
  if (flush && fdatasync(fd_) != 0) throw LogError(OsError("cannot flush the log", path_));
}

}  // namespace veldrix
