// Loading a HEX file whose records reach past the largest image: the bytes below the bound are
// loaded and shown, and status panel 1 says how many were left out and from where.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/device_bench.h"

using namespace veldrix;

namespace {

class HexLoad : public DeviceFixture {};

TEST_F(HexLoad, BytesPastTheLargestImageAreToldInTheStatusPanel) {
  AppCore& core = Start();
  ChooseFlash(items::k24C02);
  // Two bytes at 0, then a linear base of 0x200000 and three bytes at 0x200010.
  WriteFile("far.hex",
            ":020000001122CB\r\n:020000040020DA\r\n:03001000AABBCCBC\r\n:00000001FF\r\n");
  View().events.clear();
  Dialogs().QueueFile(PathOf("far.hex"));

  ClickItem("FLASH3");

  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.FlashImage().Bytes(), (std::vector<uint8_t>{0x11, 0x22}));
  const std::string told = "status 1: " + PathOf("far.hex") +
                           ": 3 bytes from address 0x200010 lie past the largest image (1118430 "
                           "bytes) and were not loaded";
  EXPECT_NE(std::find(View().events.begin(), View().events.end(), told), View().events.end())
      << testing::PrintToString(View().events);
}

TEST_F(HexLoad, FileWithinTheImageTellsNothing) {
  AppCore& core = Start();
  ChooseFlash(items::k24C02);
  WriteFile("near.hex", ":020000001122CB\r\n:00000001FF\r\n");
  View().events.clear();
  Dialogs().QueueFile(PathOf("near.hex"));

  ClickItem("FLASH3");

  EXPECT_EQ(core.FlashImage().Bytes(), (std::vector<uint8_t>{0x11, 0x22}));
  for (const std::string& e : View().events)
    EXPECT_EQ(e.find("were not loaded"), std::string::npos);
}

}  // namespace
