/*
 * Builds a small imitation of the dev, sys and proc trees below a root folder, out of plain files
 * and symbolic links. The Add methods for ports first make the common folders, then the device's
 * own folder, and last the class link and the dev entry that lead to it. Write and Link create
 * missing parent folders themselves.
 */
#include "support/fake_sysfs.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace veldrix {

namespace fs = std::filesystem;

void FakeSysfs::Write(const std::string& relative, const std::string& text) const {
  fs::create_directories(fs::path(Path(relative)).parent_path());
  std::ofstream out(Path(relative));
  out << text;
  if (!out) throw std::runtime_error("cannot write " + Path(relative));
}

void FakeSysfs::Link(const std::string& relative, const std::string& target) const {
  fs::create_directories(fs::path(Path(relative)).parent_path());
  // The target is stored as given, so a relative one is resolved from the link's own folder. An
  // existing link makes this throw, so the same tty cannot be added twice.
  fs::create_symlink(target, Path(relative));
}

void FakeSysfs::MakeEmpty() const {
  fs::create_directories(Path("dev"));
  fs::create_directories(Path("sys/class/tty"));
  fs::create_directories(Path("proc"));
}

void FakeSysfs::AddUsbAdapter(const FakeUsbAdapter& a, int usbPort) const {
  MakeEmpty();
  const std::string usb = "sys/devices/pci0000:00/usb1/1-" + std::to_string(usbPort);
  Write(usb + "/idVendor", a.vendorId + "\n");
  Write(usb + "/idProduct", a.productId + "\n");
  Write(usb + "/manufacturer", a.manufacturer + "\n");
  Write(usb + "/product", a.product + "\n");
  if (a.serial) Write(usb + "/serial", *a.serial + "\n");
  const std::string iface = usb + "/1-" + std::to_string(usbPort) + ":1.0";
  // For usbPort 2, ttyACM0 gets the folder 1-2/1-2:1.0 itself, while ttyUSB0 gets
  // 1-2/1-2:1.0/ttyUSB0.
  const bool acm = a.tty.rfind("ttyACM", 0) == 0;
  // A usb-serial adapter has a port directory of its own below the interface; an ACM modem's
  // tty device is the interface itself.
  const std::string portDir = acm ? iface : iface + "/" + a.tty;
  fs::create_directories(Path(portDir));
  const std::string bus = acm ? "sys/bus/usb/drivers/" : "sys/bus/usb-serial/drivers/";
  fs::create_directories(Path(bus + a.driver));
  Link(portDir + "/driver", Path(bus + a.driver));
  if (a.latencyTimerMs) Write(portDir + "/latency_timer", std::to_string(*a.latencyTimerMs) + "\n");
  Link("sys/class/tty/" + a.tty + "/device", Path(portDir));
  Write("dev/" + a.tty, "");
  // Two steps up from dev/serial/by-id is dev, where the tty entry lies.
  if (!a.byId.empty()) Link("dev/serial/by-id/" + a.byId, "../../" + a.tty);
}

void FakeSysfs::AddOnBoard(const std::string& tty, bool hasUart) const {
  MakeEmpty();
  const std::string platform = "sys/devices/platform/serial8250";
  fs::create_directories(Path("sys/bus/platform/drivers/serial8250"));
  // All on-board ports share this one platform device, so only the first call may create its
  // driver link.
  if (!fs::exists(Path(platform + "/driver"))) {
    fs::create_directories(Path(platform));
    Link(platform + "/driver", Path("sys/bus/platform/drivers/serial8250"));
  }
  Link("sys/class/tty/" + tty + "/device", Path(platform));
  Write("sys/class/tty/" + tty + "/type", hasUart ? "4\n" : "0\n");
  Write("dev/" + tty, "");
}

void FakeSysfs::AddProcess(int pid, const std::string& comm, const std::string& device) const {
  const std::string dir = "proc/" + std::to_string(pid);
  Write(dir + "/comm", comm + "\n");
  fs::create_directories(Path(dir + "/fd"));
  // The kernel shows the resolved path of what a descriptor holds.
  if (!device.empty()) Link(dir + "/fd/3", fs::weakly_canonical(device).string());
}

}  // namespace veldrix
