// The shared log file on POSIX systems: the file the path names opened and flock'ed for each
// step (reopened when a rename replaced it), positioned reads and writes, fdatasync for a
// device's final line.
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

void ProductionLog::OpenLocked() {
  for (;;) {
    if (fd_ < 0) {
      fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd_ < 0) throw LogError(OsError("cannot open the log", path_));
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) throw LogError(OsError("cannot lock the log", path_));
    }
    // The lock counts only on the file the path names now: another process may have replaced
    // it while this one waited, or a tool saved it by rename since the last step.
    struct stat held {}, named {};
    if (fstat(fd_, &held) != 0) throw LogError(OsError("cannot read the log", path_));
    if (stat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return;
    }
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }
}

void ProductionLog::UnlockFile() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

void ProductionLog::CloseFile() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

ProductionLog::FileId ProductionLog::HeldFile() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) throw LogError(OsError("cannot read the log", path_));
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

off_t ProductionLog::FileSize() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) throw LogError(OsError("cannot read the log", path_));
  return st.st_size;
}

std::string ProductionLog::ReadRange(off_t from, size_t length) {
  std::string text(length, '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        pread(fd_, text.data() + done, text.size() - done, from + static_cast<off_t>(done));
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
