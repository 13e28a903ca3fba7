// Time of the port listing that --list-ports prints (ListPortLines: the device scan, sysfs facts,
// by-id links and the holder search in /proc) over a fake system tree with 4 and with 64 USB
// adapters, each with a by-id link, and 200 processes of 8 open descriptors each; then with 64
// COM names (--port COM1..COM64, one per adapter), where every name is looked up in the one
// walk of /proc; then once on the running system. Target: under 50 ms with 64 names.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/port_info.h"
#include "support/fake_sysfs.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

using SteadyTime = std::chrono::steady_clock;

void BuildTree(const FakeSysfs& tree, int devices) {
  tree.MakeEmpty();
  for (int i = 0; i < devices; ++i) {
    FakeUsbAdapter a;
    a.tty = "ttyUSB" + std::to_string(i);
    a.serial = "A9XYZ" + std::to_string(i);
    a.byId = "usb-FTDI_FT232R_USB_UART_A9XYZ" + std::to_string(i) + "-if00-port0";
    tree.AddUsbAdapter(a, i + 1);
  }
  for (int pid = 1000; pid < 1200; ++pid) {
    tree.AddProcess(pid, "proc" + std::to_string(pid), tree.Path("dev/ttyUSB0"));
  }
}

// Median and maximum milliseconds of runs calls.
void Time(const char* what, const ComNameMap& names, int runs) {
  std::vector<double> ms;
  size_t lines = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = SteadyTime::now();
    lines += ListPortLines(names).size();
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyTime::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-36s median %7.3f ms  max %7.3f ms  (%zu lines per run)\n", what, ms[ms.size() / 2],
              ms.back(), lines / static_cast<size_t>(runs));
}

}  // namespace

int main() {
  for (int devices : {4, 64}) {
    TempDir dir;
    FakeSysfs tree(dir.Path());
    BuildTree(tree, devices);
    ComNameMap names(dir.Path());
    const std::string what = "fake tree, " + std::to_string(devices) + " devices";
    Time(what.c_str(), names, 50);
    if (devices == 64) {
      ComNameMap many(dir.Path());
      for (int i = 0; i < devices; ++i)
        many.SetOverride("COM" + std::to_string(i + 1),
                         tree.Path("dev/ttyUSB" + std::to_string(i)));
      Time("fake tree, 64 COM names", many, 50);
    }
  }
  Time("this system", ComNameMap(), 20);
  return 0;
}
