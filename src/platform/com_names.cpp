#include "platform/com_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "platform/port_info.h"

namespace veldrix {

namespace {

std::string Upper(std::string s) {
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

ComNameMap::ComNameMap(std::string root) : root_(std::move(root)) {}

bool ComNameMap::IsComName(const std::string& name) {
  if (name.size() < 4 || name.size() > 6 || Upper(name.substr(0, 3)) != "COM") return false;
  std::string digits = name.substr(3);
  if (digits[0] == '0') return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return std::stoi(digits) <= 255;
}

void ComNameMap::SetOverride(const std::string& name, const std::string& device) {
  overrides_[Upper(name)] = device;
}

std::pair<std::string, std::string> ComNameMap::ParsePortOption(const std::string& option) {
  auto eq = option.find('=');
  const std::string form = " (expected COMn=DEVICE, e.g. COM1=/dev/ttyUSB0)";
  if (eq == std::string::npos)
    throw std::invalid_argument("bad port option \"" + option + "\": no '='" + form);
  std::string name = option.substr(0, eq);
  std::string device = option.substr(eq + 1);
  if (!IsComName(name))
    throw std::invalid_argument("bad port option \"" + option + "\": \"" + name +
                                "\" is not a port name COM1..COM255" + form);
  if (device.empty())
    throw std::invalid_argument("bad port option \"" + option + "\": no device" + form);
  return {Upper(name), device};
}

void ComNameMap::AddPortOption(const std::string& option) {
  auto [name, device] = ParsePortOption(option);
  SetOverride(name, device);
}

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
  auto found = overrides_.find(Upper(name));
  if (found != overrides_.end()) return found->second;
  int number = std::stoi(name.substr(3));
  if (number > 4) return "";
  auto devices = ScanDevices();
  if (static_cast<size_t>(number) > devices.size()) return "";
  return devices[static_cast<size_t>(number) - 1];
}

std::string ComNameMap::Resolve(const std::string& name) const {
  if (name.empty()) throw SerialError("no port name is set");
  std::string device = DevicePath(name);
  if (device.empty()) {
    PortProblem problem;
    problem.fault = PortFault::Unmapped;
    problem.name = Upper(name);
    throw PortOpenError(problem);
  }
  return device;
}

std::vector<std::string> ComNameMap::OverrideNames() const {
  std::vector<std::pair<int, std::string>> numbered;
  for (const auto& entry : overrides_)
    numbered.emplace_back(std::stoi(entry.first.substr(3)), entry.first);
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> names;
  for (auto& n : numbered) names.push_back(n.second);
  return names;
}

std::string ComNameMap::OverrideOf(const std::string& name) const {
  auto found = overrides_.find(Upper(name));
  return found == overrides_.end() ? "" : found->second;
}

}  // namespace veldrix
