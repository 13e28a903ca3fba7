// While a tool-bar command waits in a pause, or a selection lets the view handle its events, the
// core refuses every other command: another tool-bar command, a device list, "Choice COM" or a
// change of the configuration panel then starts nothing and changes nothing.
#include "device_bench.h"
#include "device_view.h"

using namespace veldrix;

namespace {

using namespace items;

class ReentryTest : public DeviceFixture {};

// A tool-bar command through the error boundary, as its button runs it; false when refused.
bool Started(AppCore& core, Command command) { return ::Click(core, command); }

TEST_F(ReentryTest, ClicksDuringPausesStartNothing) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ChooseDevices(kPic84, k24C02);
  const std::string title = core.Title();
  Reset();

  int pausesSeen = 0;
  int ran = 0;
  Clock().SetSleepHook([&](int64_t) {
    ++pausesSeen;
    ran += Started(core, Command::WriteDevice);
    ran += Started(core, Command::ReadBuffer);
    ran += Started(core, Command::WriteBuffer);
    ran += Started(core, Command::ReadDevice);
    ran += core.RunCommand([&] { core.ChooseProcessor(kAt8515); });
    ran += core.RunCommand([&] { core.ChooseEeprom(kNoFlash); });
    ran += core.RunCommand([&] { core.RunMenuItem("COM21"); });
  });

  Click(core, Command::ReadDevice);
  Clock().SetSleepHook(nullptr);

  EXPECT_EQ(pausesSeen, 12);
  EXPECT_EQ(ran, 0);
  // Exactly the smart-card read, once, undisturbed.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"control 16 -> 01", "select 3 bits 10", "read 16",
                                      "select 4 bits 10", "read 64",          "select 2 bits 10",
                                      "read 2048",        "control 4 -> AA",  "control 0 -> AA",
                                      "select 2 bits 10", "write 512",        "select 9 bits 10",
                                      "read 256",         "control 4 -> AA",  "select 4 bits 10",
                                      "write 64",         "select 2 bits 10", "write 2048",
                                      "select 3 bits 10", "write 16",         "control 3 -> AA"}));
  EXPECT_EQ(Status(), "All operation: OK");
  EXPECT_TRUE(Dialogs().Log().empty());
  EXPECT_EQ(core.ProcessorIndex(), kPic84);
  EXPECT_EQ(core.EepromIndex(), k24C02);
  EXPECT_EQ(core.Processor().DeviceName, "PIC16F(C)84");
  EXPECT_EQ(core.Eeprom().DeviceName, "24C02");
  EXPECT_EQ(core.ComPort1().Name(), "COM1");
  EXPECT_EQ(core.Title(), title);
  EXPECT_FALSE(core.CommandRunning());

  // The same clicks with no command running do act.
  ChooseProcessor(kAt8515);
  EXPECT_EQ(core.Processor().DeviceName, "AT90S8515");
  Reset();
  EXPECT_TRUE(Started(core, Command::ReadBuffer));
  EXPECT_EQ(Status(), "All operation: OK");
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().front(), "select 20 bits 12");
}

// A refused change of a panel list keeps the option the panel showed, also when the panel was
// refilled since the user's last change; WRITE DEVICE then writes the word the user saw.
TEST_F(ReentryTest, RefusedPanelChoiceKeepsTheShownOption) {
  AppCore& core = Start();
  ChooseProcessor(kPic84A);
  Click([&] { core.ChooseProtection(1); });  // "CP on"
  ASSERT_EQ(ShownProtection(core), "CP on");
  ChooseProcessor(kPic84);  // the refill shows the blank word: "CP off"
  ASSERT_EQ(core.Panel().protect, 0);
  Reset();

  bool chosen = false;
  bool ran = true;
  Clock().SetSleepHook([&](int64_t) {
    if (chosen) return;
    chosen = true;
    ran = core.RunCommand([&] { core.ChooseProtection(1); });
  });
  Click(core, Command::WriteDevice);
  Clock().SetSleepHook(nullptr);

  EXPECT_TRUE(chosen);
  EXPECT_FALSE(ran);
  EXPECT_EQ(core.Panel().protect, 0);
  EXPECT_EQ(ShownProtection(core), "CP off");
  EXPECT_EQ(core.ConfigWord(), 0x3FFF);
  EXPECT_EQ(Unit().Memory(3),
            ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  EXPECT_EQ(Status(), "All operation: OK");
}

// Choosing, during a command, the option a refill has just selected changes nothing.
TEST_F(ReentryTest, RefusedChoiceOfTheShownOptionKeepsIt) {
  AppCore& core = Start();
  ChooseProcessor(kPic84A);
  Unit().SetMemory(3, ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  core.ShowConfigWord(0x000F);  // a refill selects "CP on"
  core.SetConfigWord(0x000F);
  ASSERT_EQ(core.Panel().protect, 1);
  Reset();

  bool chosen = false;
  bool ran = true;
  Clock().SetSleepHook([&](int64_t) {
    if (chosen) return;
    chosen = true;
    ran = core.RunCommand([&] { core.ChooseProtection(1); });
  });
  Click(core, Command::WriteDevice);
  Clock().SetSleepHook(nullptr);

  EXPECT_TRUE(chosen);
  EXPECT_FALSE(ran);
  EXPECT_EQ(core.Panel().protect, 1);
  EXPECT_EQ(ShownProtection(core), "CP on");
  EXPECT_EQ(core.ConfigWord(), 0x000F);
  EXPECT_EQ(Unit().Memory(3).size(), 16u);
  EXPECT_EQ(Unit().Memory(3)[14], 0x0F);
  EXPECT_EQ(Unit().Memory(3)[15], 0x00);
}

// A device selection lets the view handle its events part-way (between resetting the images and
// loading the grids); a click made then starts nothing in the middle of the selection.
TEST_F(ReentryTest, ClickDuringASelectionStartsNothing) {
  AppCore& core = Start();
  ChooseProcessor(kPic84);  // the tool bar is enabled from now on
  Reset();
  int handled = 0;
  bool ran = true;
  View().onEvents = [&] {
    if (handled++ == 0) ran = Started(core, Command::ReadDevice);
  };
  ChooseProcessor(kPic84A);
  View().onEvents = nullptr;

  EXPECT_GE(handled, 1);  // the selection let the view handle its events
  EXPECT_FALSE(ran);      // and the click made then was refused
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(core.ConfTable().ProtectCount, 2);  // the selection ran to its end
  EXPECT_EQ(core.ProcessorIndex(), kPic84A);
  EXPECT_EQ(core.Title(), "Veldrix  [PIC16F84A]");

  // Once the selection is over, the same click reads the processor.
  EXPECT_TRUE(Started(core, Command::ReadDevice));
  EXPECT_FALSE(Events().empty());
}

}  // namespace
