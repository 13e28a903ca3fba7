/*
 * Checks the parameter word that depends on an EEPROM's address width and the transfer direction,
 * the places in a 1024-byte monitor image that take it, and the demo monitor file. The image has
 * two halves of 512 bytes, each ending in a one-word slot, at bytes 510 and 1022. PatchMonitor
 * fills both slots, and CopyAvrHalf, run after it, makes the first half equal to the second. The
 * demo test reads Monit.bin below VELDRIX_DATA.
 */
#include "link/monitor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

using namespace veldrix;

namespace {

struct ParameterCase {
  const char* eeprom;
  uint8_t addressBits;
  bool reading;
  uint16_t parameter;
};
void PrintTo(const ParameterCase& c, std::ostream* os) {
  *os << c.eeprom << (c.reading ? " read" : " write");
}

class MonitorParameterTest : public ::testing::TestWithParam<ParameterCase> {};

// The expected words are sums: the block size (8 or 16), 0x40 for reading and 0x80 from 12 address
// bits up. The 24C256 read gives 0x10 + 0x40 + 0x80 = 0xD0, while the 24C16 with its 11 bits goes
// without the 0x80.
TEST_P(MonitorParameterTest, AddsSizeDirectionAndBlockSize) {
  const ParameterCase& c = GetParam();
  EXPECT_EQ(MonitorParameter(c.addressBits, c.reading), c.parameter) << c.eeprom;
}

INSTANTIATE_TEST_SUITE_P(Eeproms, MonitorParameterTest,
                         ::testing::Values(ParameterCase{"24C00", 4, true, 0x48},
                                           ParameterCase{"24C02", 8, true, 0x48},
                                           ParameterCase{"24C01", 7, false, 0x08},
                                           ParameterCase{"24C04", 9, false, 0x10},
                                           ParameterCase{"24C16", 11, false, 0x10},
                                           ParameterCase{"24C16", 11, true, 0x50},
                                           ParameterCase{"24C32", 12, false, 0x90},
                                           ParameterCase{"24C64", 13, false, 0x90},
                                           ParameterCase{"24C256", 15, true, 0xD0}));

TEST(MonitorBlockSizeTest, EightUpToEightAddressBitsSixteenAbove) {
  EXPECT_EQ(MonitorBlockSize(4), 8);
  EXPECT_EQ(MonitorBlockSize(8), 8);
  EXPECT_EQ(MonitorBlockSize(9), 16);
  EXPECT_EQ(MonitorBlockSize(15), 16);
}

// An image whose word i holds i + 0x1000 in the first half and i + 0x2000 in the second.
MemoryImage NumberedMonitor() {
  MemoryImage image;
  for (uint16_t i = 0; i < 256; ++i) image.PutWord(2 * i, static_cast<uint16_t>(0x1000 + i));
  for (uint16_t i = 0; i < 256; ++i) image.PutWord(512 + 2 * i, static_cast<uint16_t>(0x2000 + i));
  return image;
}

TEST(PatchMonitorTest, WritesBothSlotsAndNothingElse) {
  MemoryImage image = NumberedMonitor();
  MemoryImage expected = image;
  // The first slot carries 0x34 in its high byte, the second only the parameter. Words lie low
  // byte first, so 0x3448 is 0x48 at byte 510 and 0x34 at byte 511.
  expected.PutWord(510, 0x3448);
  expected.PutWord(1022, 0x0048);
  PatchMonitor(image, 0x48);
  EXPECT_EQ(image, expected);
  EXPECT_EQ(image.ByteAt(510), 0x48);
  EXPECT_EQ(image.ByteAt(511), 0x34);
  EXPECT_EQ(image.ByteAt(1022), 0x48);
  EXPECT_EQ(image.ByteAt(1023), 0x00);
}

TEST(CopyAvrHalfTest, SecondHalfReplacesFirstAndSlotGetsPlainParameter) {
  MemoryImage image = NumberedMonitor();
  PatchMonitor(image, 0x50);
  // The copy comes after the patch, so the first slot goes from 0x3450 to the 0x0050 of the second
  // half.
  CopyAvrHalf(image);
  ASSERT_EQ(image.Size(), 1024u);
  // Word 255 of each half is the slot and no longer holds its number, so the loop stops before it.
  for (size_t i = 0; i < 255; ++i) {
    EXPECT_EQ(image.WordAt(2 * i, 0), 0x2000 + i) << i;
    EXPECT_EQ(image.WordAt(512 + 2 * i, 0), 0x2000 + i) << i;
  }
  EXPECT_EQ(image.WordAt(510, 0), 0x0050);
  EXPECT_EQ(image.WordAt(1022, 0), 0x0050);
}

TEST(DemoMonitorFileTest, ErasedHalvesMarkerBeforeEachSlot) {
  std::ifstream in(std::string(VELDRIX_DATA) + "/demo/Monit.bin", std::ios::binary);
  ASSERT_TRUE(in) << "data/demo/Monit.bin missing";
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kMonitorMinSize);
  MemoryImage image(bytes);
  EXPECT_TRUE(IsDemoMonitor(image));

  const std::string marker(kDemoMonitorMarker);
  const size_t markerWords = marker.size() / 2;
  for (size_t half = 0; half < 2; ++half) {
    const size_t base = half * kMonitorHalfBytes;
    const uint16_t erased = half == 0 ? 0x3FFF : 0xFFFF;
    for (size_t w = 0; w < 256; ++w) {
      const size_t offset = base + 2 * w;
      // The marker fills the words just below the slot and is compared as text further down. Word
      // 255, the slot itself, is not skipped: in the file it must still be erased.
      if (w >= 255 - markerWords && w < 255) continue;
      EXPECT_EQ(image.WordAt(offset, 0), erased) << "offset " << offset;
    }
    const std::string text(bytes.begin() + base + 510 - marker.size(), bytes.begin() + base + 510);
    EXPECT_EQ(text, marker);
  }
}

TEST(DemoMonitorFileTest, MarkerIsFoundAnywhereAndOnlyWhenWhole) {
  MemoryImage plain = NumberedMonitor();
  EXPECT_FALSE(IsDemoMonitor(plain));
  const std::string marker(kDemoMonitorMarker);
  MemoryImage marked = plain;
  marked.SetPosition(100);
  marked.Write(reinterpret_cast<const uint8_t*>(marker.data()), marker.size());
  EXPECT_TRUE(IsDemoMonitor(marked));
  MemoryImage cut = plain;
  cut.SetPosition(100);
  cut.Write(reinterpret_cast<const uint8_t*>(marker.data()), marker.size() - 1);
  EXPECT_FALSE(IsDemoMonitor(cut));
}

}  // namespace
