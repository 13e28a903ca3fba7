// The checksum of the configuration panel: the program words as 14-bit words (whatever bits a
// file had above them, and however the file was opened), plus the configuration word, shown
// again whenever the program image changes. A PIC16F84 has 1024 program words; its family's
// checksum adds the configuration word's 14 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_bench.h"
#include "production/serial_number.h"

using namespace veldrix;

namespace {

using namespace items;

// Word 0 = 1234, words 8 and 9 = 0ABC and C005 (two bits above the 14), nothing between: the
// gap words 1..7 and every word from 10 on are erased.
const std::string kGappedHex =
    ":020000003412B8\n"
    ":04001000BC0A05C061\n"
    ":00000001FF\n";
// 1234 + 0ABC + 0005 + 1021 erased words (3FFF) + the configuration word 3FFF, in 16 bits:
// 1CF5 + 1022 * 3FFF = 1CF5 + 7C02 (mod 10000) = 98F7.
constexpr const char* kGappedSum = "98F7";
// Word 0 = 1234 alone: 1234 + 1024 * 3FFF = 1234 + FC00 = 0E34.
const std::string kOneWordHex = ":020000003412B8\n:00000001FF\n";
constexpr const char* kOneWordSum = "0E34";
// The blank image: 1024 * 3FFF + 3FFF = FC00 + 3FFF = 3BFF.
constexpr const char* kBlankSum = "3BFF";

struct OpenCase {
  const char* name;
  const char* item;        // the menu item that opens the file
  const char* reloadItem;  // the recent item that opens it again after it changed; null: none
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class ChecksumOpenTest : public DeviceFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ChecksumOpenTest, SumsTheFourteenBitWordsOfTheOpenedFile) {
  const OpenCase& c = GetParam();
  AppCore& core = Start();
  ChooseProcessor(kPic84);
  ASSERT_EQ(core.Panel().checksum, kBlankSum);
  WriteFile("job.hex", kGappedHex);
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem(c.item);
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.ConfigWord(), 0x3FFF);
  EXPECT_EQ(core.Panel().checksum, kGappedSum);

  if (c.reloadItem == nullptr) return;
  WriteFile("job.hex", kOneWordHex);
  ClickItem(c.reloadItem);
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.Panel().checksum, kOneWordSum);
}

std::string OpenName(const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Files, ChecksumOpenTest,
                         ::testing::Values(OpenCase{"LoadFiles", "ProgrammMemory3", nullptr},
                                           OpenCase{"Import", "MPLAB1", nullptr},
                                           OpenCase{"ReloadLoaded", "ProgrammMemory3", "fl0"},
                                           OpenCase{"ReloadImported", "MPLAB1", "fi0"}),
                         OpenName);

class ChecksumDeviceTest : public DeviceFixture {};

TEST_F(ChecksumDeviceTest, ReadDeviceShowsTheSumOfTheProgramRead) {
  AppCore& core = Start();
  ChooseProcessor(kPic84);
  // Words 0100 + 3 i for i = 0..1023 (the last 0CFD): 1024 * 0100 + 3 * 1023 * 1024 / 2 =
  // 40000 + 17FA00 = 1BFA00, FA00 in 16 bits; with the word 3FF1 read: FA00 + 3FF1 = 39F1.
  Unit().SetMemory(2, WordPattern(1024));
  Unit().SetMemory(3, ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF1}));

  Click(core, Command::ReadDevice);

  ASSERT_EQ(Status(), "All operation: OK");
  EXPECT_EQ(core.ConfigWord(), 0x3FF1);
  EXPECT_EQ(core.Panel().checksum, "39F1");
}

TEST_F(ChecksumDeviceTest, ProductionRunLeavesTheSumOfTheLoadedImage) {
  AppCore& core = Start();
  ChooseProcessor(kPic84);
  WriteFile("job.hex", kOneWordHex);
  Dialogs().QueueFile(PathOf("job.hex"));
  ClickItem("ProgrammMemory3");
  ASSERT_EQ(core.Panel().checksum, kOneWordSum);
  ProductionSettings settings;
  // The number goes into program word 1 of each device: the checksum shown while the device is
  // written counts it, the loaded image (and so the panel afterwards) does not.
  settings.serial = ParseSerialSetting("program 2 2 bin 5 1");
  settings.count = 1;
  settings.logPath = "runs.csv";

  const RunSummary summary = core.RunProductionSeries(settings);

  ASSERT_EQ(summary.devices, 1);
  ASSERT_EQ(summary.failed, 0);
  EXPECT_EQ(Unit().MemoryBytes(2, 2, 2), (std::vector<uint8_t>{0x00, 0x05}));
  EXPECT_EQ(core.ProgramImage().Bytes(), (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(core.Panel().checksum, kOneWordSum);
}

}  // namespace
