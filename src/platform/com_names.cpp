/*
 * Checks COM names, keeps the devices given for them and turns a name into a path to open. A port
 * option is split and checked by ParsePortOption, then stored under its upper-case name, where
 * DevicePath looks before it scans. Resolve builds on DevicePath and turns an empty result into an
 * exception.
 */
#include "platform/com_names.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/port_info.h"

namespace veldrix {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

ComNameMap::ComNameMap(std::string root) : root_(std::move(root)) {}

bool ComNameMap::IsComName(const std::string& name) {
  if (name.size() < 4 || name.size() > 6 || Upper(name.substr(0, 3)) != "COM") return false;
  std::string digits = name.substr(3);
  if (digits[0] == '0') return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // At most three digits get here, so stoi cannot overflow; COM255 passes and COM256 does not.
  return std::stoi(digits) <= 255;
}

// The name is not checked here, but OverrideNames needs a number after its first three characters.
void ComNameMap::SetOverride(const std::string& name, const std::string& device) {
  overrides_[Upper(name)] = device;
}

std::pair<std::string, std::string> ComNameMap::ParsePortOption(const std::string& option) {
  // The first '=' splits the option, so the device part may contain more of them.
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

std::string ComNameMap::Resolve(const std::string& name) const {
  if (name.empty()) throw SerialError("no port name is set");
  std::string device = DevicePath(name);
  // Other names come back unchanged, so an empty path means a COM name without a device.
  if (device.empty()) {
    PortProblem problem;
    problem.fault = PortFault::Unmapped;
    problem.name = Upper(name);
    throw PortOpenError(problem);
  }
  return device;
}

std::vector<std::string> ComNameMap::OverrideNames() const {
  // Sorted by number, because the map's text order would put COM10 before COM2.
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
