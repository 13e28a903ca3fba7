// The shared log file on Windows: one handle shared with the other processes for reading,
// writing and renaming, LockFileEx for each step (reopened when a rename replaced the file the
// path names), positioned reads and writes, FlushFileBuffers for a device's final line. The
// byte locked lies far past any content: a Windows lock keeps other handles from reading the
// range it covers, and the log stays readable while a step runs.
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

// The volume and file index of an open handle; false when the system cannot tell.
bool IdOf(HANDLE h, uint64_t& volume, uint64_t& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

void ProductionLog::OpenLocked() {
  for (;;) {
    if (fd_ < 0) {
      HANDLE h = ::CreateFileW(WideText(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) throw LogError(OsError("cannot open the log", path_));
      fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
      if (fd_ < 0) {
        ::CloseHandle(h);
        throw LogError("cannot open the log " + path_ + ": no file descriptor left");
      }
    }
    OVERLAPPED at = At(uint64_t{kLockOffsetHigh} << 32);
    if (!::LockFileEx(HandleOf(fd_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
      throw LogError(OsError("cannot lock the log", path_));
    // The lock counts only on the file the path names now.
    HANDLE named = ::CreateFileW(WideText(path_).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    uint64_t heldVolume = 0, heldFile = 0, namedVolume = 0, namedFile = 0;
    const bool same = named != INVALID_HANDLE_VALUE && IdOf(HandleOf(fd_), heldVolume, heldFile) &&
                      IdOf(named, namedVolume, namedFile) && heldVolume == namedVolume &&
                      heldFile == namedFile;
    if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
    if (same) return;
    UnlockFile();
    CloseFile();
  }
}

void ProductionLog::UnlockFile() {
  if (fd_ < 0) return;
  OVERLAPPED at = At(uint64_t{kLockOffsetHigh} << 32);
  ::UnlockFileEx(HandleOf(fd_), 0, 1, 0, &at);
}

void ProductionLog::CloseFile() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
}

ProductionLog::FileId ProductionLog::HeldFile() {
  FileId id;
  if (!IdOf(HandleOf(fd_), id.volume, id.file)) throw LogError(OsError("cannot read the log", path_));
  return id;
}

off_t ProductionLog::FileSize() {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(HandleOf(fd_), &size)) throw LogError(OsError("cannot read the log", path_));
  return static_cast<off_t>(size.QuadPart);
}

std::string ProductionLog::ReadRange(off_t from, size_t length) {
  HANDLE h = HandleOf(fd_);
  std::string text(length, '\0');
  size_t done = 0;
  while (done < text.size()) {
    OVERLAPPED at = At(static_cast<uint64_t>(from) + done);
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
