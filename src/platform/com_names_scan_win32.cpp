// COM names on Windows are the system's own: COMn opens \\.\COMn, and the ports there are are
// listed in the registry (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), which every serial driver fills.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "platform/com_names.h"
#include "platform/wide_text.h"

namespace veldrix {

namespace {

std::string UpperName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<std::string> ComNameMap::ScanDevices() const {
  std::vector<std::pair<int, std::string>> found;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD nameLength = 256;
      wchar_t data[64];
      DWORD dataBytes = sizeof data - sizeof(wchar_t);
      DWORD type = 0;
      const LONG rc = ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
      data[dataBytes / sizeof(wchar_t)] = L'\0';
      const std::string com = UpperName(NarrowText(data));
      if (IsComName(com)) found.emplace_back(std::stoi(com.substr(3)), com);
    }
    ::RegCloseKey(key);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.second);
  return names;
}

std::string ComNameMap::DevicePath(const std::string& name) const {
  if (!IsComName(name)) return name;
  auto found = overrides_.find(UpperName(name));
  // An override may name another COM port ("COM1=COM7") or a device path as it is.
  const std::string device = found != overrides_.end() ? found->second : name;
  if (IsComName(device)) return "\\\\.\\" + UpperName(device);
  return device;
}

}  // namespace veldrix
