// Whole-file reads and safe saves on Windows. A save writes a temporary file ".veldrix-XXXXXX"
// beside the target with write-through, flushes it, and puts it in the target's place with
// ReplaceFileW (which keeps the replaced file's attributes and permissions) or, for a new file,
// MoveFileExW with MOVEFILE_WRITE_THROUGH. A target with several hard links, or one in a folder
// where no new file can be made, is written in place with its old bytes put back on a failure.
// Temporary files of a killed save older than a day are removed by the next save beside them.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/file_io.h"
#include "platform/wide_text.h"

namespace veldrix {

namespace {

constexpr const char* kNotRegular = ": not a regular file (a FIFO, a device or a socket)";
constexpr const char* kTemporaryPrefix = ".veldrix-";
constexpr size_t kTemporarySuffix = 6;
// Counted in the 100-nanosecond units of a FILETIME, so ages compare without conversion: 86400
// seconds times 10000000 is 864000000000.
constexpr ULONGLONG kStale100ns = 24ULL * 60 * 60 * 10000000;  // a day

// The reasons a user meets most are worded as on every other system; the rest as Windows says.
std::string Reason(const std::string& path, DWORD err) {
  // Stays 0 for a code without a case below, which selects the Windows text.
  int posix = 0;
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      posix = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
      posix = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      posix = ENOSPC;
      break;
    default:
      break;
  }
  return path + ": " + (posix ? std::string(std::strerror(posix)) : WindowsErrorText(err));
}

[[noreturn]] void RefuseNotRegular(const std::string& path) {
  throw FileError(FileFault::NotRegular, path, "Cannot open file " + path + kNotRegular);
}

[[noreturn]] void RefuseTooLarge(const std::string& path) {
  throw FileError(FileFault::TooLarge, path,
                  "Cannot open file " + path +
                      ": the file is larger than 16 MiB (16777216 bytes), more than any image, "
                      "so it is not read");
}

// Device names Windows finds in every folder (CON, NUL, COM1, ...; also with an extension):
// opening one would open the device.
bool IsDeviceName(const std::string& path) {
  // These prefixes lead into the device namespace whatever name follows, so the last component
  // need not be looked at.
  if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\GLOBALROOT", 0) == 0) return true;
  const auto slash = path.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Extension and trailing spaces do not make a device name an ordinary one: "C:\logs\nul .txt" is
  // cut to "nul ", then "nul", and compared as "NUL".
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == name) return true;
  // COM1 to COM9 and LPT1 to LPT9; COM10 has five characters and passes as an ordinary name.
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  // The root keeps its backslash: "C:\a.prg" gives "C:\", because "C:" alone would mean the
  // current folder of that drive.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// The file a write lands in: a symbolic link is followed to its final target.
std::string FinalTarget(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WideText(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return path;
  // Access 0 asks only for information about the file. Without FILE_FLAG_OPEN_REPARSE_POINT the
  // handle belongs to the end of the link, and the backup flag lets a folder be opened as well.
  HANDLE h = ::CreateFileW(WideText(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;  // a dangling link: the save creates the name
  std::wstring buffer(32768, L'\0');
  const DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), 32767, FILE_NAME_NORMALIZED);
  ::CloseHandle(h);
  if (n == 0 || n >= 32767) return path;
  buffer.resize(n);
  // The final name comes back in the "\\?\" form. The longer UNC prefix is tested first, as the
  // shorter one matches it too: "\\?\UNC\srv\d\a.prg" loses 8 characters and becomes
  // "\\srv\d\a.prg", while "\\?\C:\a.prg" loses 4.
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) buffer = L"\\\\" + buffer.substr(8);
  else if (buffer.rfind(L"\\\\?\\", 0) == 0) buffer = buffer.substr(4);
  return NarrowText(buffer);
}

// Writes from the handle's current position, so the caller sets that first. Pieces of at most 1
// MiB keep each count within a DWORD, and a write that takes no bytes counts as a failure, or the
// loop would not end.
bool WriteAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

// Reads from the current position to the end, or until out holds more than limit. Passing the
// limit still returns true: the caller must compare out.size() with the limit itself. False means
// that a read failed.
bool ReadAll(HANDLE h, std::string& out, size_t limit) {
  out.clear();
  std::vector<char> buf(65536);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return false;
    if (n == 0) return true;
    out.append(buf.data(), n);
    if (out.size() > limit) return true;
  }
}

// See the POSIX form: the file itself gets the new bytes, the old ones go back on a failure.
void WriteInPlace(const std::string& path, const std::string& target, const std::string& bytes) {
  // Others may go on reading, but nobody can open the file for writing while its old bytes are
  // held here for a possible restore.
  HANDLE h = ::CreateFileW(WideText(target).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) throw FileError("Cannot write file " + Reason(path, ::GetLastError()));
  std::string old;
  // No limit here: a restore needs the old contents complete, however large the file is.
  if (!ReadAll(h, old, SIZE_MAX)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    throw FileError("Cannot read file " + Reason(path, err));
  }
  // Equal contents need no write, so the file is not put at risk.
  if (old == bytes) {
    ::CloseHandle(h);
    return;
  }
  // Rewinds first, since ReadAll or a failed attempt leaves the position further on. SetEndOfFile
  // then cuts at the position reached: 60 new bytes over 100 old ones leave a file of 60. The same
  // steps serve the new bytes and the restore.
  auto rewrite = [h](const std::string& text) {
    return ::SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 && WriteAll(h, text) &&
           ::SetEndOfFile(h) && ::FlushFileBuffers(h);
  };
  if (rewrite(bytes)) {
    ::CloseHandle(h);
    return;
  }
  // Taken before the restore, whose own calls would overwrite the error to be reported.
  const DWORD err = ::GetLastError();
  (void)rewrite(old);
  ::CloseHandle(h);
  throw FileError("Cannot write file " + Reason(path, err));
}

void RemoveStaleTemporaries(const std::string& dir) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW(WideText(dir + "\\" + kTemporaryPrefix + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  FILETIME nowFile{};
  ::GetSystemTimeAsFileTime(&nowFile);
  const ULONGLONG now = (ULONGLONG{nowFile.dwHighDateTime} << 32) | nowFile.dwLowDateTime;
  do {
    const std::string name = NarrowText(found.cFileName);
    // The search pattern also matches longer and shorter names; ours have 9 + 6 = 15 characters.
    if (name.size() != std::strlen(kTemporaryPrefix) + kTemporarySuffix) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const ULONGLONG written =
        (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    // A younger file may belong to a save still running. A deletion that fails is ignored, and the
    // next save beside it tries again.
    if (now - written < kStale100ns) continue;
    ::DeleteFileW(WideText(dir + "\\" + name).c_str());
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  // Judged by name alone, before any call touches the path.
  if (IsDeviceName(path)) RefuseNotRegular(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WideText(path).c_str(), GetFileExInfoStandard, &data))
    throw FileError("Cannot open file " + Reason(path, ::GetLastError()));
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    throw FileError("Cannot open file " + path + ": " + std::strerror(EISDIR));
  const ULONGLONG size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  if (size > kMaxReadBytes) RefuseTooLarge(path);
  // Sharing everything lets other programs write, rename or delete the file while it is being
  // read.
  HANDLE h = ::CreateFileW(WideText(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw FileError("Cannot open file " + Reason(path, ::GetLastError()));
  // Catches what the list of names does not: a handle that is not a disk file is closed unread.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    RefuseNotRegular(path);
  }
  std::string out;
  const bool ok = ReadAll(h, out, kMaxReadBytes);
  // Fetched before CloseHandle, which may change it; it has a meaning only when ok is false.
  const DWORD err = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) throw FileError("Cannot read file " + Reason(path, err));
  // The size checked above may be out of date by now. ReadAll stops soon after passing the limit,
  // so a file that grew is refused here instead of being returned cut short.
  if (out.size() > kMaxReadBytes) RefuseTooLarge(path);
  return out;
}

bool FileExists(const std::string& path) {
  // Folders count as well. A path whose attributes cannot be queried for another reason is
  // reported as missing.
  return ::GetFileAttributesW(WideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Volume serial number and file index together identify a file, so two hard links, or a link and
  // its target, compare equal. Access 0 is enough for the query, and a name that cannot be opened
  // makes the answer false.
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = ::CreateFileW(WideText(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty()) throw FileError("Cannot create file \"\": " + std::string(std::strerror(ENOENT)));
  if (IsDeviceName(path)) throw FileError("Cannot write file " + path + kNotRegular);
  // From here on the target is what gets written, while errors name the path the caller gave.
  const std::string target = FinalTarget(path);
  const std::wstring wideTarget = WideText(target);
  const DWORD attributes = ::GetFileAttributesW(wideTarget.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      throw FileError("Cannot write file " + path + ": " + std::strerror(EISDIR));
    if (attributes & FILE_ATTRIBUTE_READONLY)
      throw FileError(FileFault::ReadOnly, path, "Cannot write file " + path + ": the file is read-only");
    // Opened only to learn the link count and the kind of file. When it cannot be opened, both
    // checks are skipped and the save goes on with a temporary file.
    HANDLE h = ::CreateFileW(wideTarget.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info{};
      const bool several = ::GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
      const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
      ::CloseHandle(h);
      if (!disk) throw FileError("Cannot write file " + path + kNotRegular);
      if (several) {
        WriteInPlace(path, target, bytes);
        return;
      }
    }
  }
  const std::string dir = DirectoryOf(target);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string tmpName;
  HANDLE tmp = INVALID_HANDLE_VALUE;
  // Still the answer if all 100 names turn out to be taken.
  DWORD err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && tmp == INVALID_HANDLE_VALUE; ++attempt) {
    tmpName = dir + "\\" + kTemporaryPrefix;
    // The array's closing zero is left out, which leaves 62 characters to choose from.
    for (size_t i = 0; i < kTemporarySuffix; ++i) tmpName += kLetters[random() % (sizeof kLetters - 1)];
    // CREATE_NEW refuses a name in use, so no other save's file is overwritten. Being in the
    // target's folder, the file can be put in place by a rename instead of a copy.
    tmp = ::CreateFileW(WideText(tmpName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (tmp == INVALID_HANDLE_VALUE) {
      err = ::GetLastError();
      // Only a name collision is worth another try; another error would meet the next name too.
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (tmp == INVALID_HANDLE_VALUE) {
    if (exists && err == ERROR_ACCESS_DENIED) {
      WriteInPlace(path, target, bytes);
      return;
    }
    throw FileError("Cannot create file " + Reason(path, err));
  }
  const std::wstring wideTmp = WideText(tmpName);
  // The handle shares nothing, so it must be closed before the file can be deleted. This always
  // throws, hence no return after the calls below.
  auto fail = [&](const char* what, DWORD error) {
    ::CloseHandle(tmp);
    ::DeleteFileW(wideTmp.c_str());
    throw FileError(std::string(what) + Reason(path, error));
  };
  if (!WriteAll(tmp, bytes)) fail("Cannot write file ", ::GetLastError());
  // The contents must be on disk before the file takes the target's place, or a power loss could
  // leave the new name with incomplete data.
  if (!::FlushFileBuffers(tmp)) fail("Cannot write file ", ::GetLastError());
  ::CloseHandle(tmp);
  // Both ways of placing the file need the handle closed, as it was opened without sharing.
  // ReplaceFileW works only on an existing target, so a new file goes straight to the move.
  bool placed = false;
  if (exists)
    placed = ::ReplaceFileW(wideTarget.c_str(), wideTmp.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  // A new file, or a file system without ReplaceFileW's keeping of attributes.
  if (!placed)
    placed = ::MoveFileExW(wideTmp.c_str(), wideTarget.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!placed) {
    // The error of the move, the last call tried, read before the deletion can change it.
    err = ::GetLastError();
    ::DeleteFileW(wideTmp.c_str());
    throw FileError("Cannot write file " + Reason(path, err));
  }
  // Reached only once the new file is in place; the cleanup reports nothing, so it cannot turn a
  // finished save into a failure.
  RemoveStaleTemporaries(dir);
}

}  // namespace veldrix
