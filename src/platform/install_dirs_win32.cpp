// The folders of an installed program on Windows: the folder of veldrix.exe, and the user's
// data folder %APPDATA%\Veldrix (the roaming application data of the account).
#include <windows.h>

#include <filesystem>

#include "platform/install_layout.h"
#include "platform/wide_text.h"

namespace veldrix {

namespace fs = std::filesystem;

std::string ExecutableDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return NarrowText(fs::path(buffer).parent_path().wstring());
}

namespace {
bool IsAbsolute(const char* path) {
  return path && path[0] != '\0' && fs::path(path).is_absolute();
}
}  // namespace

std::string UserWorkDirectory(const std::function<const char*(const char*)>& getenv) {
  if (const char* appData = getenv("APPDATA"); IsAbsolute(appData))
    return (fs::path(appData) / "Veldrix").lexically_normal().string();
  // Without APPDATA (a service's environment): the roaming folder inside the user's profile.
  std::string profile;
  if (const char* p = getenv("USERPROFILE"); IsAbsolute(p)) profile = p;
  return (fs::path(profile) / "AppData" / "Roaming" / "Veldrix").lexically_normal().string();
}

}  // namespace veldrix
