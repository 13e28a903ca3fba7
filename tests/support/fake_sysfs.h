#pragma once
// A fake system tree for the port listings, laid out as the kernel does it:
//   dev/ttyUSB0, dev/serial/by-id/NAME -> ../../ttyUSB0
//   sys/devices/pci0000:00/usb1/1-N/{idVendor,idProduct,manufacturer,product,serial}
//   sys/devices/pci0000:00/usb1/1-N/1-N:1.0/ttyUSB0/{latency_timer, driver -> bus/usb-serial/...}
//   sys/class/tty/ttyUSB0/device -> the port directory above
//   sys/class/tty/ttyS0/{type, device -> sys/devices/platform/serial8250}
//   proc/PID/{comm, fd/N -> a device}
#include <optional>
#include <string>

namespace veldrix {

struct FakeUsbAdapter {
  std::string tty = "ttyUSB0";
  std::string vendorId = "0403", productId = "6001";
  std::string manufacturer = "FTDI", product = "FT232R USB UART";
  std::optional<std::string> serial = "A9XYZ";
  std::string driver = "ftdi_sio";
  std::optional<int> latencyTimerMs = 16;
  std::string byId;  // the by-id link name; empty: none
};

class FakeSysfs {
 public:
  explicit FakeSysfs(std::string root) : root_(std::move(root)) {}
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Creates dev/ and sys/class/tty/ even when nothing else is added.
  void MakeEmpty() const;
  void AddUsbAdapter(const FakeUsbAdapter& adapter, int usbPort) const;
  // An on-board port with a UART (type 4, 16550A) or without one (type 0).
  void AddOnBoard(const std::string& tty, bool hasUart) const;
  // A process named comm; with device, it holds that device open (as descriptor 3).
  void AddProcess(int pid, const std::string& comm, const std::string& device = "") const;

 private:
  void Write(const std::string& relative, const std::string& text) const;
  void Link(const std::string& relative, const std::string& target) const;
  std::string root_;
};

}  // namespace veldrix
