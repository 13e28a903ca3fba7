// TbStop through the core: a device command ends after the current block, its image counts as
// incomplete (WRITE DEVICE then asks before writing it), status panel 1 says it stopped, no box
// is shown; on a card the processor gets its memories back first. The progress figures beside
// the bar while a transfer runs.
#include <algorithm>
#include <string>
#include <vector>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

constexpr const char* kStopped = "Stopped after the current block";
constexpr const char* kRestored = "Stopped; the card's processor was restored";

class CoreStopTest : public DeviceFixture {};

TEST_F(CoreStopTest, A24C256ReadEndsAfterItsBlockAndTheWriteAsksAboutTheImage) {
  AppCore& core = Start();
  ChooseDevices(kNoProcessor, k24C256);
  Unit().SetMemory(1, Pattern(32768, 5));
  Reset();
  EXPECT_FALSE(core.StopAvailable());

  // The user clicks Stop once 4000 bytes have come, while the bar moves; every step of the bar
  // (128 bytes) takes 100 ms on the clock, and the figures beside the bar are noted.
  std::vector<std::string> figures;
  bool shown = true;
  View().onEvents = [&] {
    shown = shown && core.StopAvailable();
    const std::string text = core.ProgressText();
    if (!text.empty()) figures.push_back(text);
    Clock().Advance(100000);
    if (core.FlashImage().Position() >= 4000) core.RequestStop();
  };
  ASSERT_TRUE(Click(core, Command::ReadDevice));
  View().onEvents = nullptr;

  EXPECT_TRUE(shown);
  EXPECT_FALSE(core.StopAvailable());
  EXPECT_TRUE(core.LastOperationStopped());
  EXPECT_TRUE(Dialogs().Messages().empty());
  EXPECT_EQ(Status(), kStopped);
  EXPECT_EQ(core.ProgressPosition(), 0);
  EXPECT_EQ(core.ProgressText(), "");
  // The bar moves every 128 bytes: the stop is seen at the step of byte 4096, the read ends at
  // the next acknowledgement (index 4097).
  const ReadShortfall& read = core.FileSources().FlashRead;
  EXPECT_EQ(read.received, 4098u);
  EXPECT_EQ(read.expected, 32768u);
  EXPECT_EQ(Events(), (std::vector<std::string>{"select 1 bits 15", "read 32768"}));
  EXPECT_EQ(Unit().Events()[1].bytes, Pattern(4098, 5));
  std::vector<uint8_t> image = Pattern(4098, 5);
  image.resize(32768, 0xFF);
  EXPECT_EQ(core.FlashImage().Bytes(), image);
  EXPECT_TRUE(core.FileSources().FlashLoaded);

  // The percent alone while too little time has passed for a pace (128 bytes at once, 384 in
  // 200 ms); 512 bytes in 300 ms: the 32256 to go take 18.9 s at that pace, shown as 0:19;
  // 4096 bytes in 3.1 s: 21.7 s to go.
  ASSERT_EQ(figures.size(), 32u);
  EXPECT_EQ(figures[0], "0%");
  EXPECT_EQ(figures[2], "1%");
  EXPECT_EQ(figures[3], "1% \u00B7 0:19 left");
  EXPECT_EQ(figures[31], "12% \u00B7 0:22 left");

  // WRITE DEVICE asks before writing the incomplete image; No sends nothing.
  Reset();
  ASSERT_TRUE(Click(core, Command::WriteDevice));
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  EXPECT_NE(Dialogs().Log()[0].find("4098 of 32768"), std::string::npos) << Dialogs().Log()[0];
  EXPECT_TRUE(Unit().Events().empty());

  // A Stop with no command running is forgotten: the next read runs whole.
  core.RequestStop();
  Reset();
  ASSERT_TRUE(Click(core, Command::ReadDevice));
  EXPECT_EQ(core.FlashImage().Bytes(), Pattern(32768, 5));
  EXPECT_FALSE(core.FileSources().FlashRead.Incomplete());
  EXPECT_FALSE(core.LastOperationStopped());
  EXPECT_EQ(Status(), "Loading EEPROM: OK");
}

TEST_F(CoreStopTest, ACardEepromReadRestoresTheProcessorFirst) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C16,card=yes");
  ChooseDevices(kPic84, k24C16);
  Unit().SetMemory(2, Pattern(2048, 0x11));
  Unit().SetMemory(4, Pattern(64, 0x50));
  Unit().SetMemory(1, Pattern(2048, 0x90));
  Reset();
  View().onEvents = [&] {
    if (core.FileSources().FlashRead.expected > 0 && core.FlashImage().Position() >= 100) {
      core.RequestStop();
    }
  };
  ASSERT_TRUE(Click(core, Command::ReadDevice));
  View().onEvents = nullptr;

  EXPECT_TRUE(core.LastOperationStopped());
  EXPECT_TRUE(Dialogs().Messages().empty());
  EXPECT_EQ(Status(), kRestored);
  // The bar moves every 16 bytes of the EEPROM's 2048: the stop is seen at byte 112, the read
  // ends at index 113.
  EXPECT_EQ(core.FileSources().FlashRead.received, 114u);
  EXPECT_EQ(core.FileSources().FlashRead.expected, 2048u);
  const std::vector<std::string> tail = {"select 9 bits 10", "read 2048",        "control 4 -> AA",
                                         "select 4 bits 10", "write 64",         "select 2 bits 10",
                                         "write 2048",       "select 3 bits 10", "write 16",
                                         "control 3 -> AA"};
  const std::vector<std::string> events = Events();
  ASSERT_GE(events.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(events.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                     events.end()),
            tail);
  EXPECT_EQ(FindEvent("read 2048", 1)->bytes, Pattern(114, 0x90));
  // The card's processor holds its own program and data again, and no monitor.
  EXPECT_EQ(FindEvent("write 2048")->bytes, Pattern(2048, 0x11));
  EXPECT_EQ(FindEvent("write 64")->bytes, Pattern(64, 0x50));
  EXPECT_EQ(std::vector<uint8_t>(Unit().Memory(2).begin(), Unit().Memory(2).begin() + 2048),
            Pattern(2048, 0x11));
  EXPECT_EQ(Unit().MonitorParameter(), std::nullopt);
  EXPECT_FALSE(Unit().InCommand());
}

}  // namespace
