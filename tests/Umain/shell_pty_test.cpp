// Start-up against the veldrix-sim program on a real pseudo-terminal, through PosixSerialPort.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com_names.h"
#include "platform/posix_serial_port.h"
#include "support/qt_window_fixture.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace {

class ShellPty : public QtWindowFixture {};

TEST_F(ShellPty, StartUpFindsTheSimulatorOnComOne) {
  SimProcess sim(SimExe(), {"--no-pace"});
  // An empty device tree: only the override names a device, so no real port of the machine
  // running the test is touched.
  const std::string emptyRoot = WorkDir() + "/no-devices";
  std::filesystem::create_directory(emptyRoot);
  ComNameMap names(emptyRoot);
  names.SetOverride("COM1", sim.DevicePath());
  PosixSerialPort port(names);

  TForm1& w = CreateWindowOn(port, nullptr, WindowOptions{});

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Programmer is find successfully on COM1"});
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM1\r\n");
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM1\r\n");
  EXPECT_EQ(w.Core().ComPort1().Name(), "COM1");
  EXPECT_TRUE(w.Core().ComPort1().IsOpen());
  EXPECT_EQ(w.Core().Processor().ErrorText, "");
  EXPECT_TRUE(sim.Running());
}

}  // namespace
