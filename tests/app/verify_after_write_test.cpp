// "Verify after write": WRITE DEVICE reads back every memory it writes. Each case writes the same
// images twice on one simulated unit, first with the item off (the wire as it always was), then
// on; the second conversation must be the first one with a read-back of each memory inserted
// right after its write (for a card's EEPROM: the reading monitor uploaded, then the whole EEPROM
// read), and nothing else. A difference stops the write there with the report naming the memory,
// in words on the program page, and the page's grid shows what the device holds.
#include <algorithm>
#include <functional>
#include <optional>

#include "device_bench.h"

namespace {

using namespace items;

// What the device holds where a read-back finds something else than was written.
struct Fault {
  enum Kind { None, AllErased, StuckByte } kind = None;
  uint8_t memType = 0;  // the memory type the read-back of which differs
  size_t offset = 0;    // StuckByte: the byte's offset and value
  uint8_t value = 0;
};

struct VerifyCase {
  const char* name;
  const char* setup;
  int processor, flash;
  std::vector<uint8_t> program, data, eeprom;  // the images written
  Fault fault;
  // The lines below "Verify Error. Stop All Operation!"; "" when every read-back agrees.
  std::string report;
  int page;  // the grid that shows the read-back (-1: none, the configuration memory)
  size_t differing, first, bitsSet, bitsCleared;
  size_t compared;  // what all agreeing read-backs compared together (bytes and words)
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

constexpr uint8_t kCardEeprom = 9;

bool ProcessorType(uint8_t t) { return t == 2 || t == 3 || t == 4 || t == 6 || t == 8; }

// The bytes a read-back of a write brings: what was written, as the fault leaves it, padded to
// the read's count with erased bytes.
std::vector<uint8_t> ReadBack(const UnitEvent& write, size_t count, const Fault& fault) {
  std::vector<uint8_t> bytes = write.bytes;
  bytes.resize(count, 0xFF);
  if (fault.memType != write.memType) return bytes;
  if (fault.kind == Fault::AllErased) std::fill(bytes.begin(), bytes.end(), 0xFF);
  if (fault.kind == Fault::StuckByte && fault.offset < bytes.size())
    bytes[fault.offset] = fault.value;
  return bytes;
}

// The conversation with the read-backs, from the one without them: after every write of a
// processor memory that follows the card's EEPROM (or every one, without a card), its select
// again and the read of the same count; after the card's EEPROM write, the card preparation
// again with the monitor's reading parameter, then the whole EEPROM read. The conversation ends
// after the first read-back that differs.
std::vector<UnitEvent> WithReadBacks(const std::vector<UnitEvent>& plain, const Fault& fault,
                                     size_t eepromCapacity) {
  std::vector<UnitEvent> out;
  auto lastCard = std::find_if(plain.rbegin(), plain.rend(), [](const UnitEvent& e) {
    return e.kind == UnitEventKind::BeginWrite && e.memType == kCardEeprom;
  });
  const size_t processorFrom = lastCard == plain.rend() ? 0 : plain.rend() - lastCard;
  for (size_t i = 0; i < plain.size(); ++i) {
    const UnitEvent& e = plain[i];
    out.push_back(e);
    if (e.kind != UnitEventKind::BeginWrite || i == 0) continue;
    const UnitEvent& select = plain[i - 1];
    UnitEvent read;
    if (e.memType == kCardEeprom) {
      // The preparation: from the first erase of the conversation up to the card EEPROM's select.
      auto erase = std::find_if(plain.begin(), plain.end(), [](const UnitEvent& x) {
        return x.kind == UnitEventKind::Control && x.subCode == 4;
      });
      for (auto p = erase; p != plain.begin() + static_cast<long>(i) - 1; ++p) {
        UnitEvent step = *p;
        // Word 255 of the monitor: 0x3400 + parameter; reading adds 0x40 to the parameter.
        if (step.kind == UnitEventKind::BeginWrite && step.memType == 2) step.bytes[510] |= 0x40;
        out.push_back(step);
      }
      read = UnitEvent::Read(kCardEeprom, static_cast<uint16_t>(eepromCapacity),
                             ReadBack(e, eepromCapacity, fault));
    } else if (ProcessorType(e.memType) && i >= processorFrom) {
      read = UnitEvent::Read(e.memType, e.count, ReadBack(e, e.count, fault));
    } else {
      continue;
    }
    out.push_back(select);
    out.push_back(read);
    if (read.bytes != ReadBack(e, read.count, Fault{})) return out;
  }
  return out;
}

class VerifyAfterWriteTest : public DeviceFixture,
                             public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyAfterWriteTest, ReadsBackEachMemoryAndReportsTheFirstThatDiffers) {
  const VerifyCase& c = GetParam();
  AppCore& core = Start(c.setup);
  ChooseDevices(c.processor, c.flash);
  core.ProgramImage().Assign(c.program);
  core.DataImage().Assign(c.data);
  core.FlashImage().Assign(c.eeprom);
  ASSERT_FALSE(core.VerifyAfterWrite()) << "off until the user turns it on";

  // Off: the wire and the texts as they always were; only an EEPROM in the socket is read back.
  Reset();
  ::Click(core, Command::WriteDevice);
  const std::vector<UnitEvent> plain = Unit().Events();
  const std::string plainStatus = Status();
  const bool direct = c.flash != kNoFlash && (c.processor == kNoProcessor);

  core.SetVerifyAfterWrite(true);
  Reset();
  ::Click(core, Command::WriteDevice);
  const size_t capacity = static_cast<size_t>(std::max(core.Eeprom().Capacity, 0));
  const std::vector<UnitEvent> expected = direct ? plain : WithReadBacks(plain, c.fault, capacity);
  ASSERT_EQ(Unit().Events().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(Unit().Events()[i].ToStringWithData(), expected[i].ToStringWithData()) << i;
  }
  EXPECT_EQ(core.ProgramImage().Bytes(), c.program) << "the images are never changed";
  EXPECT_EQ(core.DataImage().Bytes(), c.data);
  EXPECT_TRUE(core.LastWriteVerified());
  const ImageDiff& kept = core.LastWriteVerify();

  if (c.report.empty()) {
    EXPECT_TRUE(Dialogs().Log().empty());
    EXPECT_EQ(Status(), plainStatus);
    EXPECT_EQ(kept.Compared, c.compared);
    EXPECT_TRUE(kept.Identical());
    for (int page = 0; page < kPageCount; ++page) EXPECT_FALSE(core.Grid(page).readBack) << page;
    return;
  }
  if (direct) {
    // The EEPROM's own read-back without the item: the same report without the memory's line.
    EXPECT_EQ(plainStatus,
              "Verify Error. Stop All Operation!\n" + c.report.substr(c.report.find('\n') + 1));
  } else {
    EXPECT_EQ(plainStatus.find("Verify"), std::string::npos) << "without the item it passes";
  }
  const std::string text = "Verify Error. Stop All Operation!\n" + c.report;
  EXPECT_EQ(Dialogs().Log(), std::vector<std::string>{"message: " + text});
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(kept.Differing, c.differing);
  EXPECT_EQ(kept.First, c.first);
  EXPECT_EQ(kept.BitsSet, c.bitsSet);
  EXPECT_EQ(kept.BitsCleared, c.bitsCleared);
  if (c.page < 0) {
    for (int page = 0; page < kPageCount; ++page) EXPECT_FALSE(core.Grid(page).readBack) << page;
    return;
  }
  // The page's grid shows the read-back; every differing byte is marked with the image's.
  const GridState& grid = core.Grid(c.page);
  EXPECT_TRUE(grid.readBack);
  const std::vector<uint8_t>& image = c.page == kProgramPage ? c.program
                                      : c.page == kDataPage  ? c.data
                                                             : c.eeprom;
  const std::vector<uint8_t> shown = core.GridImage(c.page).Bytes();
  std::vector<size_t> differ;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i >= image.size() || shown[i] != image[i]) differ.push_back(i);
  }
  // A word differs in both its bytes' marks, whichever byte changed.
  const size_t unit = c.page == kProgramPage ? 2 : 1;
  EXPECT_EQ(grid.markOffsets.size(), unit * c.differing);
  for (size_t offset : differ) {
    EXPECT_NE(std::find(grid.markOffsets.begin(), grid.markOffsets.end(), offset),
              grid.markOffsets.end())
        << offset;
  }
  for (size_t k = 0; k < grid.markOffsets.size(); ++k) {
    const size_t at = grid.markOffsets[k];
    EXPECT_EQ(grid.markBytes[k], at < image.size() ? image[at] : 0xFF) << at;
  }
}

const std::vector<uint8_t> kProgram = WordPattern(16);  // words 0100, 0103, ... 012D
const std::vector<uint8_t> kData = Pattern(8, 0x40);    // 40 .. 47
const std::vector<uint8_t> kEeprom = Pattern(256, 0);   // 00 .. FF
const std::vector<uint8_t> kNoImage;

constexpr const char* kFew = "Hint: a few scattered bytes: a bad contact or a worn cell";
constexpr const char* kNoBytes =
    "Hint: every byte read 0xFF: not written, write-protected or no device in the socket";
constexpr const char* kNoWords =
    "Hint: every word read 0x3FFF: not written, write-protected or no device in the socket";

Fault Stuck(uint8_t type, size_t offset, uint8_t value) {
  return Fault{Fault::StuckByte, type, offset, value};
}
Fault Erased(uint8_t type) { return Fault{Fault::AllErased, type, 0, 0}; }

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, VerifyAfterWriteTest,
    ::testing::Values(
        // PIC16F84: data (8 bytes), program (16 words) and configuration (8 words) read back.
        VerifyCase{"Pic84Correct",
                   "chip=PIC16F84",
                   kPic84,
                   kNoFlash,
                   kProgram,
                   kData,
                   kNoImage,
                   {},
                   "",
                   0,
                   0,
                   0,
                   0,
                   0,
                   8 + 16 + 8},
        // Byte 0x15, the high byte of word 0x0A (011E), reads 00: the word reads 001E.
        VerifyCase{"Pic84ProgramStuck", "chip=PIC16F84,stuck=0015:00@2", kPic84, kNoFlash, kProgram,
                   kData, kNoImage, Stuck(2, 0x15, 0x00),
                   Lines({"Memory: Programm Memory", "1 word differs, at 0x000A",
                          "Device 001E, image 011E there", "Bits set 0, cleared 1", kFew}),
                   kProgramPage, 1, 0x0A, 0, 1, 0},
        // Data byte 3 (43) reads FF: five bits set.
        VerifyCase{"Pic84DataStuck", "chip=PIC16F84,stuck=0003:FF@4", kPic84, kNoFlash, kProgram,
                   kData, kNoImage, Stuck(4, 3, 0xFF),
                   Lines({"Memory: Data Memory", "1 byte differs, at 0x0003",
                          "Device FF, image 43 there", "Bits set 5, cleared 0", kFew}),
                   kDataPage, 1, 3, 5, 0, 0},
        // The low byte of ID word 0 reads 00: the erased ID 3FFF reads 3F00, eight bits cleared.
        // (A stuck byte of the configuration word itself would turn code protection on.)
        VerifyCase{"Pic84ConfigStuck", "chip=PIC16F84,stuck=0000:00@3", kPic84, kNoFlash, kProgram,
                   kData, kNoImage, Stuck(3, 0, 0x00),
                   Lines({"Memory: Configuration memory", "1 word differs, at 0x0000",
                          "Device 3F00, image 3FFF there", "Bits set 0, cleared 8", kFew}),
                   -1, 1, 0, 0, 8, 0},
        // Nothing in the socket: the data EEPROM, read back first, is all erased.
        VerifyCase{"Pic84EmptySocket", "chip=none", kPic84, kNoFlash, kProgram, kData, kNoImage,
                   Erased(4),
                   Lines({"Memory: Data Memory", "8 bytes differ, first at 0x0000",
                          "Device FF, image 40 there", "Bits set 44, cleared 0", kNoBytes}),
                   kDataPage, 8, 0, 44, 0, 0},
        VerifyCase{"Pic876Correct",
                   "chip=PIC16F876",
                   kPic876,
                   kNoFlash,
                   kProgram,
                   kData,
                   kNoImage,
                   {},
                   "",
                   0,
                   0,
                   0,
                   0,
                   0,
                   8 + 16 + 8},
        // No data image: the program memory is the first read back, every word 3FFF.
        VerifyCase{"Pic876EmptySocket", "chip=none", kPic876, kNoFlash, kProgram, kNoImage,
                   kNoImage, Erased(2),
                   Lines({"Memory: Programm Memory", "16 words differ, first at 0x0000",
                          "Device 3FFF, image 0100 there", "Bits set 166, cleared 0", kNoWords}),
                   kProgramPage, 16, 0, 166, 0, 0},
        // AT90S8515: data and program (16-bit words); its lock byte is not read back.
        VerifyCase{"At8515Correct",
                   "chip=AT90S8515",
                   kAt8515,
                   kNoFlash,
                   kProgram,
                   kData,
                   kNoImage,
                   {},
                   "",
                   0,
                   0,
                   0,
                   0,
                   0,
                   8 + 16},
        // Byte 1, the high byte of word 0 (0100), reads FF: the word reads FF00.
        VerifyCase{"At8515ProgramStuck", "chip=AT90S8515,stuck=0001:FF@6", kAt8515, kNoFlash,
                   kProgram, kData, kNoImage, Stuck(6, 1, 0xFF),
                   Lines({"Memory: Programm Memory", "1 word differs, at 0x0000",
                          "Device FF00, image 0100 there", "Bits set 7, cleared 0", kFew}),
                   kProgramPage, 1, 0, 7, 0, 0},
        VerifyCase{"At8515EmptySocket", "chip=none", kAt8515, kNoFlash, kProgram, kData, kNoImage,
                   Erased(8),
                   Lines({"Memory: Data Memory", "8 bytes differ, first at 0x0000",
                          "Device FF, image 40 there", "Bits set 44, cleared 0", kNoBytes}),
                   kDataPage, 8, 0, 44, 0, 0},
        // A card: its EEPROM (256 bytes) through the reading monitor, then its processor.
        VerifyCase{"CardCorrect",
                   "chip=PIC16F84,eeprom=24C02",
                   kPic84,
                   k24C02,
                   kProgram,
                   kData,
                   kEeprom,
                   {},
                   "",
                   0,
                   0,
                   0,
                   0,
                   0,
                   256 + 8 + 16 + 8},
        VerifyCase{"CardEepromStuck", "chip=PIC16F84,eeprom=24C02,stuck=0005:A5", kPic84, k24C02,
                   kProgram, kData, kEeprom, Stuck(9, 5, 0xA5),
                   Lines({"Memory: Ext.FLASH", "1 byte differs, at 0x0005",
                          "Device A5, image 05 there", "Bits set 2, cleared 0", kFew}),
                   kFlashPage, 1, 5, 2, 0, 0},
        // A write-protected EEPROM never takes the bytes: all 256 read erased, so all but the
        // last (FF) differ. Bits set: 8 * 256 minus the 1024 bits of 00 .. FF.
        VerifyCase{"CardEepromWriteProtected", "chip=PIC16F84,eeprom=24C02,wp=yes", kPic84, k24C02,
                   kProgram, kData, kEeprom, Erased(9),
                   Lines({"Memory: Ext.FLASH", "255 bytes differ, first at 0x0000",
                          "Device FF, image 00 there", "Bits set 1024, cleared 0", kNoBytes}),
                   kFlashPage, 255, 0, 1024, 0, 0},
        // A 24C256 alone: read back with the item off too; on, the report names it.
        VerifyCase{"Eeprom24C256Correct",
                   "eeprom=24C256",
                   kNoProcessor,
                   k24C256,
                   kNoImage,
                   kNoImage,
                   Pattern(32768, 7),
                   {},
                   "",
                   0,
                   0,
                   0,
                   0,
                   0,
                   32768},
        // Byte 7FF0 of the pattern is 00; the cell reads FF.
        VerifyCase{"Eeprom24C256Stuck", "eeprom=24C256,stuck=7FF0:FF", kNoProcessor, k24C256,
                   kNoImage, kNoImage, Pattern(32768, 0x10), Stuck(1, 0x7FF0, 0xFF),
                   Lines({"Memory: Ext.FLASH", "1 byte differs, at 0x7FF0",
                          "Device FF, image 00 there", "Bits set 8, cleared 0", kFew}),
                   kFlashPage, 1, 0x7FF0, 8, 0, 0},
        // Every 256 bytes of the pattern hold one FF, which reads back as written.
        VerifyCase{"Eeprom24C256EmptySocket", "eeprom=none", kNoProcessor, k24C256, kNoImage,
                   kNoImage, Pattern(32768, 0), Erased(1),
                   Lines({"Memory: Ext.FLASH", "32640 bytes differ, first at 0x0000",
                          "Device FF, image 00 there", "Bits set 131072, cleared 0", kNoBytes}),
                   kFlashPage, 32640, 0, 131072, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
