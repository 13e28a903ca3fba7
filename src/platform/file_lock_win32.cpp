// The lock file's lock on Windows: LockFileEx on one byte far past any content. Windows locks
// keep other handles from reading and writing the range they cover, so the byte locked is one
// no file ever holds: the lock then only orders the processes that ask for it, as flock does.
#include <windows.h>

#include "platform/file_lock.h"
#include "platform/wide_text.h"

namespace veldrix {

namespace {
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
}

FileWriteLock::FileWriteLock(const std::string& path) {
  const std::wstring lock = WideText(path + ".lock");
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    h = ::CreateFileW(lock.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    ::CloseHandle(h);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

FileWriteLock::~FileWriteLock() {
  if (handle_ == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(h, 0, 1, 0, &at);
  ::CloseHandle(h);
}

}  // namespace veldrix
