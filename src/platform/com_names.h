#pragma once
// Port names of the program ("COM1".."COM4") and the serial devices they stand for.
//
// COM1..COM4 are the first four serial devices of the system: USB adapters first (/dev/ttyUSB*
// in natural order, then /dev/ttyACM*), then the on-board ports /dev/ttyS* that have a UART
// behind them. A per-name override (command line "--port COM1=/dev/ttyUSB0") replaces the
// scanned device of that name. Any other name, such as a device path read from an INI file, is
// used unchanged. The devices are scanned at every Resolve, so an adapter plugged in while the
// program runs is found at the next open.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veldrix {

class ComNameMap {
 public:
  // root is put in front of /dev and /sys (empty: the running system); tests pass a fake tree.
  explicit ComNameMap(std::string root = "");

  // name is "COM" + a number (any case); device is the path to open for it.
  void SetOverride(const std::string& name, const std::string& device);
  // Splits "COM1=/dev/ttyUSB0" into ("COM1", "/dev/ttyUSB0"); raises std::invalid_argument with a
  // message naming the bad option for any other form.
  static std::pair<std::string, std::string> ParsePortOption(const std::string& option);
  // Parses the option and sets the override.
  void AddPortOption(const std::string& option);

  // True for "COM" followed by a number from 1 to 255, in any case.
  static bool IsComName(const std::string& name);

  // The serial devices found, in the order COM1, COM2, ... take them.
  std::vector<std::string> ScanDevices() const;
  // The device path to open for a name: its override, its scanned device (COM1..COM4), or the
  // name itself when it is not a COM name. Empty for a COM name with no device.
  std::string DevicePath(const std::string& name) const;
  // DevicePath, but a COM name with no device raises PortOpenError ("COM3 (none): no serial
  // device is mapped to this name ...").
  std::string Resolve(const std::string& name) const;

  // The root put in front of /dev, /sys and /proc ("" for the running system).
  const std::string& Root() const { return root_; }
  // The COM names given an override, in name order, and the device of one ("" when none).
  std::vector<std::string> OverrideNames() const;
  std::string OverrideOf(const std::string& name) const;

 private:
  std::string root_;
  std::map<std::string, std::string> overrides_;  // key: upper-case COM name
};

}  // namespace veldrix
