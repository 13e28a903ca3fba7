#pragma once
// The exclusive lock a process holds on "<path>.lock" for one read-modify-write of the file at
// path, released when it goes out of scope: other processes wait for it. Taken by flock on
// POSIX systems and by LockFileEx on Windows; both are released by the system when the process
// ends, however it ends. A lock file that cannot be created (a folder the user cannot write,
// where the program still saves in place) is opened for reading, which both locks accept as
// well; one that cannot be opened at all leaves the write unlocked, as it was before there was
// a lock.
#include <cstdint>
#include <string>

namespace veldrix {

class FileWriteLock {
 public:
  explicit FileWriteLock(const std::string& path);
  ~FileWriteLock();
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

 private:
  intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE; -1: no lock taken
};

}  // namespace veldrix
