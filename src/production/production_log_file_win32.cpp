// The shared log file on Windows: one handle shared with the other processes for reading and
// writing, LockFileEx for each step, positioned reads and writes, FlushFileBuffers for a device's
// final line. The byte locked lies far past any content: a Windows lock keeps other handles
// from reading the range it covers, and the log stays readable while a step runs.
#include <windows.h>
// after windows.h
#include <io.h>

#include <algorithm>

#include "platform/wide_text.h"
#include "production/production_log.h"

namespace veldrix {

namespace {

constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::string OsError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + WindowsErrorText(::GetLastError());
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

void ProductionLog::LockFile() const {
  OVERLAPPED at = At(uint64_t{kLockOffsetHigh} << 32);
  if (!::LockFileEx(HandleOf(fd_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
    throw LogError(OsError("cannot lock the log", path_));
}

void ProductionLog::UnlockFile() const {
  OVERLAPPED at = At(uint64_t{kLockOffsetHigh} << 32);
  ::UnlockFileEx(HandleOf(fd_), 0, 1, 0, &at);
}

ProductionLog::ProductionLog(const std::string& path) : path_(path) {
  HANDLE h = ::CreateFileW(WideText(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw LogError(OsError("cannot open the log", path));
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd_ < 0) {
    ::CloseHandle(h);
    throw LogError("cannot open the log " + path + ": no file descriptor left");
  }
}

ProductionLog::~ProductionLog() {
  if (fd_ >= 0) ::_close(fd_);
}

std::string ProductionLog::ReadAll() {
  HANDLE h = HandleOf(fd_);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h, &size)) throw LogError(OsError("cannot read the log", path_));
  std::string text(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < text.size()) {
    OVERLAPPED at = At(done);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    if (!::ReadFile(h, text.data() + done, want, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw LogError(OsError("cannot read the log", path_));
    }
    if (n == 0) break;
    done += n;
  }
  text.resize(done);
  return text;
}

void ProductionLog::WriteAt(off_t offset, const std::string& text, bool flush) {
  HANDLE h = HandleOf(fd_);
  size_t done = 0;
  while (done < text.size()) {
    OVERLAPPED at = At(static_cast<uint64_t>(offset) + done);
    DWORD n = 0;
    if (!::WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &n, &at) ||
        n == 0)
      throw LogError(OsError("cannot write the log", path_));
    done += n;
  }
  if (flush && !::FlushFileBuffers(h)) throw LogError(OsError("cannot flush the log", path_));
}

}  // namespace veldrix
