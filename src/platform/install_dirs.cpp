// The folders of an installed program on POSIX systems: the executable's own, from /proc, and
// the user's data folder after the XDG base directory rules.
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/install_layout.h"

namespace veldrix {

namespace fs = std::filesystem;

std::string ExecutableDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::string UserWorkDirectory(const std::function<const char*(const char*)>& getenv) {
  // A relative XDG_DATA_HOME is invalid and is ignored, as the XDG base directory rules say.
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return (fs::path(xdg) / "veldrix").lexically_normal().string();
  std::string home;
  if (const char* h = getenv("HOME"); h && h[0] != '\0') {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return (fs::path(home) / ".local/share/veldrix").lexically_normal().string();
}

}  // namespace veldrix
