// Start-up of the core against the veldrix-sim program on a real pseudo-terminal, through
// PosixSerialPort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com_names.h"
#include "platform/posix_serial_port.h"
#include "support/core_fixture.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace {

class ShellPty : public CoreFixture {};

TEST_F(ShellPty, StartUpFindsTheSimulatorOnComOne) {
  SimProcess sim(SimExe(), {"--no-pace"});
  // An empty device tree: only the override names a device, so no real port of the machine
  // running the test is touched.
  const std::string emptyRoot = WorkDir() + "/no-devices";
  std::filesystem::create_directory(emptyRoot);
  ComNameMap names(emptyRoot);
  names.SetOverride("COM1", sim.DevicePath());
  PosixSerialPort port(names);

  AppCore& core = CreateCoreOn(port, nullptr, CoreOptions{});

  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Programmer is find successfully on COM1"});
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM1\r\n");
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM1\r\n");
  EXPECT_EQ(core.ComPort1().Name(), "COM1");
  EXPECT_TRUE(core.ComPort1().IsOpen());
  EXPECT_EQ(core.Processor().ErrorText, "");
  EXPECT_EQ(core.DefaultCom(), "COM1");
  EXPECT_TRUE(sim.Running());
}

}  // namespace
