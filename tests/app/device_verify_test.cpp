// The report of a failed verify of WRITE DEVICE against units whose EEPROM misbehaves: the box
// and status text, the counts kept for the production log, the whole decoded conversation, and
// the EEPROM grid showing what the device holds with the differing cells marked.
#include <algorithm>

#include "device_bench.h"
#include "device_view.h"

using namespace veldrix;

namespace {

using namespace items;

// The image written: 16 bytes 00 01 .. 0F, so that every cell is recognisable.
const std::vector<uint8_t> kImage = Pattern(16, 0);

struct VerifyCase {
  const char* name;
  const char* setup;
  std::vector<uint8_t> device;  // what the EEPROM holds after the write
  std::string report;           // the lines below "Verify Error. Stop All Operation!"; "" = none
  size_t differing, first, bitsSet, bitsCleared;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> WithByte(std::vector<uint8_t> bytes, size_t at, uint8_t b) {
  bytes[at] = b;
  return bytes;
}

class VerifyReportTest : public DeviceFixture, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyReportTest, ReportsWhereHowMuchAndWhy) {
  const VerifyCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(kNoProcessor, k24C02);
  core.FlashImage().Assign(kImage);
  Reset();
  const size_t viewFrom = View().events.size();

  Click(core, Command::WriteDevice);

  // The whole conversation: the write, then the read-back of the same 16 bytes.
  EXPECT_EQ(Unit().Events(),
            (std::vector<UnitEvent>{UnitEvent::Select(1, 8), UnitEvent::Write(1, 16, kImage),
                                    UnitEvent::Select(1, 8), UnitEvent::Read(1, 16, c.device)}));
  const ImageDiff& kept = core.Eeprom().LastVerify;
  EXPECT_EQ(kept.Differing, c.differing);
  EXPECT_EQ(kept.BitsSet, c.bitsSet);
  EXPECT_EQ(kept.BitsCleared, c.bitsCleared);
  EXPECT_EQ(core.FlashImage().Bytes(), kImage) << "the image is never changed";
  const GridState& grid = core.Grid(kFlashPage);
  const std::vector<std::string> since(View().events.begin() + static_cast<ptrdiff_t>(viewFrom),
                                       View().events.end());
  if (c.report.empty()) {
    EXPECT_TRUE(Dialogs().Log().empty());
    EXPECT_EQ(Status(), "Writing EXP FLASH: OK");
    EXPECT_TRUE(grid.markOffsets.empty());
    EXPECT_FALSE(grid.readBack);
    EXPECT_EQ(std::count(since.begin(), since.end(), "verify failed"), 0);
    return;
  }
  const std::string text = "Verify Error. Stop All Operation!\n" + c.report;
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + text});
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(kept.First, c.first);
  // The view was told of the failed verify before the error, and of the grid's marks.
  const auto failed = std::find(since.begin(), since.end(), "verify failed");
  const auto error = std::find(since.begin(), since.end(), "error: " + text);
  ASSERT_NE(failed, since.end());
  ASSERT_NE(error, since.end());
  EXPECT_LT(failed, error);
  EXPECT_NE(std::find(since.begin(), since.end(), "grid 2: marks"), since.end());

  // The grid shows the device's bytes; every differing cell is marked with the image's value.
  EXPECT_TRUE(grid.loaded);
  EXPECT_TRUE(grid.readBack);
  EXPECT_FALSE(grid.markFromFile);
  EXPECT_EQ(core.GridImage(kFlashPage).Bytes(), c.device);
  ASSERT_EQ(grid.markOffsets.size(), c.differing);
  ASSERT_EQ(grid.markBytes.size(), c.differing);
  for (size_t i = 0; i < 16; ++i) {
    const bool differs = c.device[i] != kImage[i];
    const auto at = std::find(grid.markOffsets.begin(), grid.markOffsets.end(), i);
    EXPECT_EQ(at != grid.markOffsets.end(), differs) << i;
    if (at != grid.markOffsets.end()) {
      EXPECT_EQ(grid.markBytes[static_cast<size_t>(at - grid.markOffsets.begin())], kImage[i]) << i;
    }
  }

  // The next read shows what was read, without marks.
  Reset();
  Click(core, Command::ReadDevice);
  EXPECT_TRUE(core.Grid(kFlashPage).markOffsets.empty());
  EXPECT_FALSE(core.Grid(kFlashPage).readBack);
  EXPECT_EQ(core.GridImage(kFlashPage), core.FlashImage());
  // The read takes the whole EEPROM; its first 16 bytes are what the verify found.
  ASSERT_EQ(core.FlashImage().Size(), 256u);
  EXPECT_EQ(std::vector<uint8_t>(core.FlashImage().Bytes().begin(),
                                 core.FlashImage().Bytes().begin() + 16),
            c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Eeproms, VerifyReportTest,
    ::testing::Values(
        // Nothing reaches the cells: all 16 read erased. Bits set: 16 * 8 minus the 32 bits of
        // 00 .. 0F.
        VerifyCase{"WriteProtected", "eeprom=24C02,wp=yes", std::vector<uint8_t>(16, 0xFF),
                   "16 bytes differ, first at 0x0000\nDevice FF, image 00 there\n"
                   "Bits set 96, cleared 0\n"
                   "Hint: every byte read 0xFF: not written, write-protected or no device in the "
                   "socket",
                   16, 0, 96, 0},
        // Cells holding F0 that a write can only clear: F0 AND 0x = 00 everywhere; byte 0 agrees.
        // Every byte reading 00 looks like a data line held low.
        VerifyCase{"CellsOnlyClearBits", "eeprom=24C02,fill=F0,clearonly=yes",
                   std::vector<uint8_t>(16, 0x00),
                   "15 bytes differ, first at 0x0001\nDevice 00, image 01 there\n"
                   "Bits set 0, cleared 32\n"
                   "Hint: every byte read 0x00: write-protected or a data line held low",
                   15, 1, 0, 32},
        // One cell stuck at A5 where 05 was written: bits 7 and 5 set, none cleared.
        VerifyCase{"OneStuckByte", "eeprom=24C02,stuck=0005:A5", WithByte(kImage, 5, 0xA5),
                   "1 byte differs, at 0x0005\nDevice A5, image 05 there\n"
                   "Bits set 2, cleared 0\n"
                   "Hint: a few scattered bytes: a bad contact or a worn cell",
                   1, 5, 2, 0},
        VerifyCase{"CorrectWrite", "eeprom=24C02", kImage, "", 0, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
