#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace veldrix {

namespace {

// Links followed before a write gives up, as the kernel's own limit for path lookups.
constexpr int kMaxLinks = 40;

std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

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
  if (::stat(target.c_str(), &st) == 0) {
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
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string tmpl = DirectoryOf(target) + "/.veldrix-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw FileError("Cannot create file " + Reason(path, errno));
  std::string tmp(name.data());
  auto fail = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw FileError(std::string(what) + Reason(path, err));
  };
  if (::fchmod(fd, mode) != 0) fail("Cannot create file ", errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file ", errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail("Cannot write file ", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw FileError("Cannot write file " + Reason(path, err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw FileError("Cannot write file " + Reason(path, err));
  }
}

}  // namespace veldrix
