#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace veldrix {

namespace {

// Links followed before a write gives up, as the kernel's own limit for path lookups.
constexpr int kMaxLinks = 40;

std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// The result of a call made on a path that already failed, or of a fallback that may be refused:
// what is reported is the error before it, so this result is dropped on purpose. (A cast to void
// does not drop a result the C library marks warn_unused_result, as it does with fortified
// functions.)
void BestEffort(int /*result*/) {}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr const char* kNotRegular = ": not a regular file (a FIFO, a device or a socket)";

[[noreturn]] void RefuseNotRegular(const std::string& path) {
  throw FileError(FileFault::NotRegular, path, "Cannot open file " + path + kNotRegular);
}

[[noreturn]] void RefuseTooLarge(const std::string& path) {
  throw FileError(FileFault::TooLarge, path,
                  "Cannot open file " + path +
                      ": the file is larger than 16 MiB (16777216 bytes), more than any image, "
                      "so it is not read");
}

// A process over its file-size limit gets SIGXFSZ, which ends it by default; ignored, the write
// fails with EFBIG instead and the save reports it. A handler someone else installed stays.
// Looked at before every write, so that a later reset to the default is undone as well.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// The file a write to path lands in: symbolic links followed to their end (a dangling link ends
// at the name it points to, which the write then creates).
std::string FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
      ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
      if (n < 0) throw FileError("Cannot write file " + Reason(path, errno));
      if (static_cast<size_t>(n) < buf.size()) {
        std::string link(buf.data(), static_cast<size_t>(n));
        current = (!link.empty() && link[0] == '/') ? link : DirectoryOf(current) + "/" + link;
        break;
      }
      buf.resize(buf.size() * 2);
    }
  }
  throw FileError("Cannot write file " + Reason(path, ELOOP));
}

// Temporary files beside the target are named ".veldrix-" and six letters or digits.
constexpr const char* kTemporaryPrefix = ".veldrix-";
constexpr size_t kTemporarySuffix = 6;
// A temporary file of our own older than this is what a killed save left behind.
constexpr time_t kStaleSeconds = 24 * 60 * 60;

bool IsTemporaryName(const char* name) {
  const size_t prefix = std::strlen(kTemporaryPrefix);
  if (std::strncmp(name, kTemporaryPrefix, prefix) != 0) return false;
  if (std::strlen(name) != prefix + kTemporarySuffix) return false;
  for (const char* c = name + prefix; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

// Writes all of bytes at offset; false with errno set when a write fails.
bool WriteAll(int fd, off_t offset, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                         offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The whole contents of an open regular file, without the read bound (the file is the one being
// saved over, and its old bytes are what a failed save puts back); false with errno set.
bool ReadAll(int fd, std::string& out) {
  out.clear();
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf.data(), static_cast<size_t>(n));
  }
}

// The file itself gets the new bytes: its owner, mode, other names and everything else the
// system keeps about it stay as they are. The old bytes are read first and, when a write fails
// half-way, written back before the error is raised, so a failed save leaves the file as it
// was. Only a save killed while writing can leave the file part new, part old: the price of
// saving a file that has several names or lives in a folder no new file can be made in.
void WriteInPlace(const std::string& path, const std::string& target, const std::string& bytes) {
  int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw FileError("Cannot write file " + Reason(path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("Cannot write file " + path + kNotRegular);
  }
  std::string old;
  if (!ReadAll(fd, old)) {
    int err = errno;
    ::close(fd);
    throw FileError("Cannot read file " + Reason(path, err));
  }
  if (old == bytes) {
    ::close(fd);
    return;
  }
  if (WriteAll(fd, 0, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
      ::fsync(fd) == 0) {
    if (::close(fd) != 0) throw FileError("Cannot write file " + Reason(path, errno));
    return;
  }
  const int err = errno;
  // The old bytes go back where they were: they took that room before, so they fit again.
  if (WriteAll(fd, 0, old)) BestEffort(::ftruncate(fd, static_cast<off_t>(old.size())));
  (void)::fsync(fd);
  ::close(fd);
  throw FileError("Cannot write file " + Reason(path, err));
}

struct Temporary {
  int fd = -1;
  int error = 0;
  std::string name;  // empty while the file has no name (O_TMPFILE)
};

// A new file for the save in dir: an unnamed one where the system makes them (Linux O_TMPFILE),
// which a killed save never leaves behind, else one named .veldrix-XXXXXX.
Temporary CreateTemporary(const std::string& dir) {
  Temporary tmp;
#ifdef O_TMPFILE
  tmp.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (tmp.fd >= 0) return tmp;
  tmp.error = errno;
  // Folders that cannot be written, or do not exist, refuse named files as well; other errors
  // mean a file system or kernel without unnamed files.
  if (tmp.error == EACCES || tmp.error == EPERM || tmp.error == ENOENT || tmp.error == ENOTDIR ||
      tmp.error == EROFS)
    return tmp;
#endif
  std::string tmpl = dir + "/" + kTemporaryPrefix + "XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  tmp.fd = ::mkstemp(name.data());
  if (tmp.fd < 0) {
    tmp.error = errno;
    return tmp;
  }
  ::fcntl(tmp.fd, F_SETFD, FD_CLOEXEC);
  tmp.error = 0;
  tmp.name = name.data();
  return tmp;
}

// Gives the unnamed file of tmp a free name .veldrix-XXXXXX in dir; 0 or the error.
int NameTemporary(Temporary& tmp, const std::string& dir) {
#ifdef O_TMPFILE
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const std::string self = "/proc/self/fd/" + std::to_string(tmp.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "/" + kTemporaryPrefix;
    for (size_t i = 0; i < kTemporarySuffix; ++i)
      name += kLetters[random() % (sizeof kLetters - 1)];
    int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, a process allowed to (root) links the descriptor itself.
    if (rc != 0 && errno == ENOENT)
      rc = ::linkat(tmp.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (rc == 0) {
      tmp.name = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
#else
  (void)tmp;
  (void)dir;
  return ENOTSUP;
#endif
}

// Temporary files of our own (same owner) older than a day beside the target: what saves that
// were killed left behind (on systems without unnamed files, or killed between naming and
// renaming). Younger ones may belong to a save running right now and stay.
void RemoveStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    if (!IsTemporaryName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (now - st.st_mtime < kStaleSeconds) continue;
    (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  // Decided before the file is opened: opening a FIFO would wait for a writer, and opening a
  // device can act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw FileError("Cannot open file " + Reason(path, errno));
  if (S_ISDIR(st.st_mode)) throw FileError("Cannot open file " + Reason(path, EISDIR));
  if (!S_ISREG(st.st_mode)) RefuseNotRegular(path);
  if (static_cast<unsigned long long>(st.st_size) > kMaxReadBytes) RefuseTooLarge(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw FileError("Cannot open file " + Reason(path, errno));
  // The name may have been replaced by something else between the two looks.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    RefuseNotRegular(path);
  }
  std::string out;
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw FileError("Cannot read file " + Reason(path, err));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
    if (out.size() > kMaxReadBytes) {
      ::close(fd);
      RefuseTooLarge(path);
    }
  }
  ::close(fd);
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty())
    throw FileError("Cannot create file \"\": " + std::string(std::strerror(ENOENT)));
  IgnoreFileSizeSignal();
  const std::string target = FinalTarget(path);
  // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
  struct stat st {};
  mode_t mode;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) throw FileError("Cannot write file " + Reason(path, EISDIR));
    // A FIFO or a device would be replaced by a regular file, which is never what a save means.
    if (!S_ISREG(st.st_mode)) throw FileError("Cannot write file " + path + kNotRegular);
    // The rename would replace a read-only file as easily as any other: the mode decides, for
    // root as well.
    if ((st.st_mode & 0222) == 0 || (::access(target.c_str(), W_OK) != 0 && errno == EACCES)) {
      throw FileError(FileFault::ReadOnly, path,
                      "Cannot write file " + path + ": the file is read-only");
    }
    mode = st.st_mode & 07777;
    // A file with several names: a new file put in place of one name would part it from the
    // others, so every name gets the new bytes only when the file itself is written.
    if (st.st_nlink > 1) {
      WriteInPlace(path, target, bytes);
      return;
    }
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string dir = DirectoryOf(target);
  Temporary tmp = CreateTemporary(dir);
  if (tmp.fd < 0) {
    const int err = tmp.error;
    // A writable file in a folder the user cannot write: written in place.
    if (exists && (err == EACCES || err == EPERM)) {
      WriteInPlace(path, target, bytes);
      return;
    }
    throw FileError("Cannot create file " + Reason(path, err));
  }
  auto fail = [&](const char* what, int err) {
    ::close(tmp.fd);
    if (!tmp.name.empty()) ::unlink(tmp.name.c_str());
    throw FileError(std::string(what) + Reason(path, err));
  };
  // The replacement keeps the owner and group of the file it replaces (root's saves would give
  // it to root otherwise); the mode is set after, as a change of owner clears set-id bits. A
  // user who may not give the file to its owner keeps what the system allows (the group, or
  // nothing), as any editor's save does.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    if (::fchown(tmp.fd, st.st_uid, st.st_gid) != 0) {
      BestEffort(::fchown(tmp.fd, static_cast<uid_t>(-1), st.st_gid));
    }
  }
  if (::fchmod(tmp.fd, mode) != 0) fail("Cannot create file ", errno);
  if (!WriteAll(tmp.fd, 0, bytes)) fail("Cannot write file ", errno);
  if (::fsync(tmp.fd) != 0) fail("Cannot write file ", errno);
  if (tmp.name.empty()) {
    // An unnamed file gets a name only now that it is complete, just before the rename.
    const int err = NameTemporary(tmp, dir);
    if (err != 0) fail("Cannot create file ", err);
  }
  if (::close(tmp.fd) != 0) {
    int err = errno;
    ::unlink(tmp.name.c_str());
    throw FileError("Cannot write file " + Reason(path, err));
  }
  if (::rename(tmp.name.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.name.c_str());
    throw FileError("Cannot write file " + Reason(path, err));
  }
  RemoveStaleTemporaries(dir);
}

}  // namespace veldrix
