// What Windows tells about a serial port without opening it: whether the COM name exists, and for
// a port of a Plug and Play device (a USB adapter) its hardware identity, maker, name, serial
// number and driver service from the device manager's records (SetupAPI). Windows does not say
// which process holds a port, so a busy port is reported without a holder.
#include <windows.h>
// after windows.h
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>

#include "platform/port_info.h"
#include "platform/wide_text.h"

namespace veldrix {

namespace {

std::string UpperName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "\\.\COM3" -> "COM3"; "" for a device that is not a COM port.
std::string ComNameOf(const std::string& device) {
  std::string name = device;
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  name = UpperName(name);
  return ComNameMap::IsComName(name) ? name : "";
}

bool ComPortExists(const std::string& com) {
  wchar_t target[1024];
  return ::QueryDosDeviceW(WideText(com).c_str(), target, 1024) != 0;
}

std::string Property(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
  wchar_t buffer[512] = {};
  DWORD type = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type,
                                           reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                           nullptr))
    return "";
  return NarrowText(buffer);  // a multi-string gives its first string
}

// "USB\VID_0403&PID_6001\A9XYZ": the hexadecimal number after key, "" when there is none.
std::string HexAfter(const std::string& id, const std::string& key) {
  const std::string upper = UpperName(id);
  const auto at = upper.find(key);
  if (at == std::string::npos) return "";
  std::string hex = upper.substr(at + key.size(), 4);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// The Plug and Play facts of the port named com, where the device manager has it.
void AddDeviceFacts(const std::string& com, DeviceFacts& facts) {
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t port[64] = {};
    DWORD bytes = sizeof port - 2;
    DWORD type = 0;
    const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                          reinterpret_cast<BYTE*>(port), &bytes) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    if (!named || UpperName(NarrowText(port)) != com) continue;
    wchar_t instance[512] = {};
    std::string instanceId;
    if (::SetupDiGetDeviceInstanceIdW(set, &info, instance, 511, nullptr))
      instanceId = NarrowText(instance);
    const std::string hardware = Property(set, info, SPDRP_HARDWAREID);
    facts.vendorId = HexAfter(hardware, "VID_");
    facts.productId = HexAfter(hardware, "PID_");
    facts.manufacturer = Property(set, info, SPDRP_MFG);
    facts.product = Property(set, info, SPDRP_FRIENDLYNAME);
    if (facts.product.empty()) facts.product = Property(set, info, SPDRP_DEVICEDESC);
    facts.driver = Property(set, info, SPDRP_SERVICE);
    // A USB device's instance ends in its serial number (or a made-up "&"-joined id without one).
    const auto slash = instanceId.rfind('\\');
    if (!facts.vendorId.empty() && slash != std::string::npos &&
        instanceId.find('&', slash) == std::string::npos)
      facts.serial = instanceId.substr(slash + 1);
    break;
  }
  ::SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

DeviceFacts DescribeDevice(const std::string& device, const std::string& /*root*/) {
  DeviceFacts facts;
  facts.device = device;
  const std::string com = ComNameOf(device);
  if (com.empty()) {
    facts.exists = ::GetFileAttributesW(WideText(device).c_str()) != INVALID_FILE_ATTRIBUTES;
    return facts;
  }
  facts.exists = ComPortExists(com);
  if (facts.exists) AddDeviceFacts(com, facts);
  return facts;
}

std::vector<PortHolder> FindHolders(const std::string&, const std::string&) { return {}; }
std::vector<PortHolder> RunningGrabbers(const std::string&) { return {}; }

PortProblem DiagnoseOpenFailure(const std::string& name, const std::string& device, int err,
                                const std::string& /*root*/) {
  PortProblem p;
  p.name = name;
  p.device = device;
  p.system = WindowsErrorText(static_cast<DWORD>(err));
  switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_INVALID_NAME:
      p.fault = PortFault::Missing;
      break;
    case ERROR_BAD_DEV_TYPE:
      p.fault = PortFault::NotTerminal;
      break;
    // A serial port is given to one handle at a time: another program's open is refused with
    // "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
    case ERROR_LOCK_VIOLATION:
      p.fault = PortFault::Busy;
      break;
    default:
      p.fault = PortFault::System;
      break;
  }
  return p;
}

std::string AccessState(const std::string& device, const std::string& root) {
  if (!DescribeDevice(device, root).exists) return "no such device";
  if (ComNameOf(device).empty()) return "not a serial device";
  return "ok";
}

std::vector<std::string> ListPortLines(const ComNameMap& names) {
  std::vector<std::pair<int, std::string>> numbered;
  auto add = [&numbered](const std::string& com) {
    const std::pair<int, std::string> entry{std::stoi(com.substr(3)), com};
    if (std::find(numbered.begin(), numbered.end(), entry) == numbered.end())
      numbered.push_back(entry);
  };
  for (const char* com : {"COM1", "COM2", "COM3", "COM4"}) add(com);
  for (const std::string& com : names.ScanDevices()) add(com);
  for (const std::string& com : names.OverrideNames()) add(com);
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> lines;
  for (const auto& [number, name] : numbered) {
    const std::string device = names.DevicePath(name);
    const DeviceFacts f = DescribeDevice(device, names.Root());
    if (!f.exists && names.OverrideOf(name).empty()) {
      lines.push_back(name + ": none");
      continue;
    }
    std::string line = name + ": " + device;
    auto part = [&line](const std::string& label, const std::string& value) {
      if (!value.empty()) line += "; " + label + (label.empty() ? "" : " ") + value;
    };
    if (!f.vendorId.empty()) part("usb", f.vendorId + ":" + f.productId);
    part("", f.manufacturer);
    part("", f.product);
    part("serial", f.serial);
    part("driver", f.driver);
    line += "; " + AccessState(device, names.Root());
    lines.push_back(line);
  }
  return lines;
}

}  // namespace veldrix
