// End to end: the link through PosixSerialPort and the veldrix-sim program on a pseudo-terminal
// (a real line: the waits sleep on the port between reads).
#include <gtest/gtest.h>

#include <vector>

#include "link/counting_port.h"
#include "link/teeprom.h"
#include "platform/posix_serial_port.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace {

TEST(LinkOnPty, ControlWriteAndReadBackThroughTheSimulatorProgram) {
  SimProcess sim(SimExe(), {"--no-pace", "--setup", "eeprom=24C02,card=yes"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  ASSERT_TRUE(port.IsRealLine());

  tPRO16 processor;
  EXPECT_TRUE(processor.CardPresent(port));
  EXPECT_TRUE(processor.ProbeProgrammer(true, port));

  tEEPROM eeprom;
  eeprom.SetDeviceType("24C02");
  RecordingBar bar;
  std::vector<uint8_t> data(256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
  MemoryImage image(data);
  EXPECT_EQ(eeprom.WriteBlock(1, 256, bar, port, image), 256);
  MemoryImage back;
  EXPECT_EQ(eeprom.ReadBlock(1, 256, bar, port, back), 256);
  EXPECT_EQ(back.Bytes(), data);
  EXPECT_TRUE(eeprom.VerifyFlash(256, 1, bar, port, image));
  EXPECT_EQ(eeprom.ErrorText, "");
  EXPECT_EQ(processor.ErrorText, "");
}

}  // namespace
