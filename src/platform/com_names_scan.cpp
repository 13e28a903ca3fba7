// The serial devices behind COM1..COM4 on Linux: USB adapters, then on-board UARTs.
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/com_names.h"

namespace veldrix {

namespace {

std::string UpperName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Names in dir of the form prefix + decimal number, ordered by that number (ttyUSB2 before
// ttyUSB10).
std::vector<std::string> NumberedEntries(const std::string& dir, const std::string& prefix) {
  std::vector<std::pair<unsigned long, std::string>> found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    if (digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    found.emplace_back(std::stoul(digits), name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.second);
  return names;
}

// 1 when the on-board port has a UART, 0 when it has none, -1 when that cannot be told.
// The kernel lists every possible 8250 port; a port without a chip has type PORT_UNKNOWN (0).
int HasUart(const std::string& sysEntry, const std::string& device) {
  if (!Exists(sysEntry + "/device")) return 0;
  std::ifstream typeFile(sysEntry + "/type");
  int type = -1;
  if (typeFile >> type) return type != PORT_UNKNOWN ? 1 : 0;
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  serial_struct info{};
  int result = -1;
  if (::ioctl(fd, TIOCGSERIAL, &info) == 0) result = info.type != PORT_UNKNOWN ? 1 : 0;
  ::close(fd);
  return result;
}

}  // namespace

std::vector<std::string> ComNameMap::ScanDevices() const {
  const std::string dev = root_ + "/dev";
  const std::string sys = root_ + "/sys/class/tty";
  std::vector<std::string> devices;
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const auto& name : NumberedEntries(dev, prefix)) devices.push_back(dev + "/" + name);
  for (const auto& name : NumberedEntries(dev, "ttyS")) {
    std::string path = dev + "/" + name;
    if (HasUart(sys + "/" + name, path) == 1) devices.push_back(path);
  }
  return devices;
}

std::string ComNameMap::DevicePath(const std::string& name) const {
  if (!IsComName(name)) return name;
  auto found = overrides_.find(UpperName(name));
  if (found != overrides_.end()) return found->second;
  int number = std::stoi(name.substr(3));
  if (number > 4) return "";
  auto devices = ScanDevices();
  if (static_cast<size_t>(number) > devices.size()) return "";
  return devices[static_cast<size_t>(number) - 1];
}

}  // namespace veldrix
