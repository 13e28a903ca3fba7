// A monitor file that cannot be the monitor the card's processor needs is refused before the
// card is erased, with the reason: a word of the PIC half wider than 14 bits, or a parameter slot
// holding neither an erased word nor a parameter. Accepted files go on to the card as before.
#include <cstdio>
#include <random>

#include "device_bench.h"
#include "support/monitor_bytes.h"

using namespace veldrix;

namespace {

using namespace items;

// Gives n bytes that depend only on the seed: the standard fixes the output of mt19937, so a case
// holds the same file on every run and platform.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Stores the word low byte first, so 0x1200 at offset 510 becomes 00 at 510 and 12 at 511. Both
// bytes must lie inside the string. The string is taken by value, so the helper calls nest without
// changing a shared file.
std::string WithWord(std::string bytes, size_t offset, uint16_t word) {
  bytes[offset] = static_cast<char>(word & 0xFF);
  bytes[offset + 1] = static_cast<char>(word >> 8);
  return bytes;
}

// The bytes run 00 to FF four times. The word at offset 62 is 0x3F3E and still fits 14 bits; the
// next, 40 41 at offset 64, reads 0x4140 and does not.
std::string Counting1024() {
  std::string bytes(1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i & 0xFF);
  return bytes;
}

// These ranges are compared as text inside the refusal message, so they must match its wording
// exactly. The accepted cases below use words from the same ranges.
const char* const kPicSlotWords = "0x3FFF, 0x3400..0x37FF";
const char* const kAvrSlotWords = "0xFFFF, 0x0000..0x00FF";

struct RefusedCase {
  const char* name;
  int processor;
  int flash;
  Command command;
  std::string file;
  // The reason after "Monitor file PATH was refused: "; empty: only the ending is compared.
  std::string reason;
};

// GoogleTest finds this overload by the argument's type and prints the case name on a failure;
// without it the struct would be dumped as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class MonitorRefusedTest : public DeviceFixture,
                           public ::testing::WithParamInterface<RefusedCase> {};

// Runs the command twice, first with no monitor file and then with the refused one. The first run
// records what is sent before the card preparation, and the second must send exactly that, so the
// test needs no command list of its own for each processor.
TEST_P(MonitorRefusedTest, StopsBeforeTheCardIsErasedAndSaysWhy) {
  const RefusedCase& c = GetParam();
  AppCore& core = Start("universal");
  ChooseDevices(c.processor, c.flash);
  const std::vector<uint8_t> program = WordPattern(1024);
  const std::vector<uint8_t> eeprom = Pattern(2048, 0x21);
  // Known contents in both program memories, 2 for the PICs and 6 for the AVR, so that an erase or
  // an upload would show whichever processor the case chooses.
  Unit().SetMemory(2, program);
  Unit().SetMemory(6, eeprom);
  // What the command sends when the file is missing: everything before the card preparation.
  std::remove(PathOf("Monit.bin").c_str());
  Reset();
  Click(core, c.command);
  const std::vector<std::string> beforePreparation = Events();
  // Guards the baseline: had the first run already erased the card, the comparison of events below
  // would prove nothing.
  ASSERT_EQ(Unit().EraseCount(), 0);

  WriteFile("Monit.bin", c.file);
  // Drops the events and the missing-file message of the first run, so that the single box
  // expected below belongs to the refused file.
  Reset();
  Click(core, c.command);

  const std::string start = "Monitor file " + PathOf("Monit.bin") + " was refused: ";
  const std::string end = " The card was not touched.";
  ASSERT_EQ(Dialogs().Log().size(), 1u);
  const std::string shown = Dialogs().Log()[0];
  if (!c.reason.empty()) {
    EXPECT_EQ(shown, "message: " + start + c.reason + end);
  } else {
    // For random files the first word that is too wide is not spelled out in the case. The
    // beginning, the middle and the ending are compared, and the offset and the word between them
    // are left open.
    EXPECT_EQ(shown.rfind("message: " + start + "the word at offset ", 0), 0u) << shown;
    EXPECT_NE(shown.find(", wider than the 14 bits of a PIC program word"), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
  }
  // The status line repeats the box text, without the "message: " that the dialog log puts in
  // front.
  EXPECT_EQ(Status(), shown.substr(std::string("message: ").size()));
  EXPECT_EQ(Events(), beforePreparation);
  EXPECT_EQ(Unit().EraseCount(), 0);
  EXPECT_EQ(Unit().MemoryBytes(2, 0, 2048), program);
  EXPECT_EQ(Unit().MemoryBytes(6, 0, 2048), eeprom);
}

// The name becomes part of the test name, so it must be unique within the instantiation and hold
// only letters, digits and underscores.
std::string RefusedName(const ::testing::TestParamInfo<RefusedCase>& info) {
  return info.param.name;
}

// The common end of the reasons about a word too wide; a case puts the offset and the word in
// front of it.
const std::string kWide =
    ", wider than the 14 bits of a PIC program word, so the file holds no "
    "PIC monitor.";

// The two slot cases start from ErasedMonitor and change one word, so that nothing but the slot
// can cause the refusal. 0x1200 fits 14 bits but lies outside 0x3400..0x37FF, and 0x1234 lies
// above 0x00FF. The slots are the last words of the two 512-byte halves, at 510 for the PICs and
// at 1022 for the AVR.
INSTANTIATE_TEST_SUITE_P(
    Files, MonitorRefusedTest,
    ::testing::Values(
        RefusedCase{"RandomRead", kPic84, k24C02, Command::ReadDevice, RandomBytes(1024, 7), ""},
        RefusedCase{"RandomWrite", kPic84, k24C02, Command::WriteDevice, RandomBytes(1024, 8), ""},
        // Byte i = i: word 32 (bytes 40 41) is the first above 3FFF.
        RefusedCase{"CountingBytes", kPic84, k24C02, Command::ReadDevice, Counting1024(),
                    "the word at offset 64 of its PIC half is 0x4140" + kWide},
        RefusedCase{"ErasedBytesAreNoPicWords", kPic627, k24C16, Command::ReadDevice,
                    std::string(1024, '\xff'),
                    "the word at offset 0 of its PIC half is 0xFFFF" + kWide},
        RefusedCase{"PicSlotHoldsCode", kPic84, k24C02, Command::ReadDevice,
                    WithWord(ErasedMonitor(), 510, 0x1200),
                    std::string("its parameter slot at offset 510 holds 0x1200, where an erased "
                                "word or a parameter (") +
                        kPicSlotWords + ") belongs."},
        RefusedCase{"AvrSlotHoldsCode", kAt8515, k24C16, Command::WriteDevice,
                    WithWord(ErasedMonitor(), 1022, 0x1234),
                    std::string("its parameter slot at offset 1022 holds 0x1234, where an erased "
                                "word or a parameter (") +
                        kAvrSlotWords + ") belongs."}),
    RefusedName);

struct AcceptedCase {
  const char* name;
  int processor;
  int flash;
  std::string file;  // empty: the demonstration file
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class MonitorAcceptedTest : public DeviceFixture,
                            public ::testing::WithParamInterface<AcceptedCase> {};

// The counterpart of the refusals: with an accepted file the read runs to its end without a box.
TEST_P(MonitorAcceptedTest, CardReadGoesThrough) {
  const AcceptedCase& c = GetParam();
  AppCore& core = Start("universal");
  ChooseDevices(c.processor, c.flash);
  // For an empty string nothing is written, and the file already in the work directory stays in
  // use.
  if (!c.file.empty()) WriteFile("Monit.bin", c.file);
  Reset();

  Click(core, Command::ReadDevice);

  EXPECT_TRUE(Dialogs().Log().empty()) << Dialogs().Log()[0];
  EXPECT_EQ(Status(), "All operation: OK");
  EXPECT_EQ(Unit().EraseCount(), 2);  // the card preparation's and the restore's
}

std::string AcceptedName(const ::testing::TestParamInfo<AcceptedCase>& info) {
  return info.param.name;
}

// WithWord is applied last, so the slot holds the case's word whatever AcceptedMonitor left there.
// 0x3448 lies inside the PIC range and 0x37FF is its upper end, which still counts as a parameter.
// The AVR case passes raw random words, without AcceptedMonitor.
INSTANTIATE_TEST_SUITE_P(
    Files, MonitorAcceptedTest,
    ::testing::Values(AcceptedCase{"DemoFile", kPic84, k24C02, ""},
                      AcceptedCase{"PicWordsAndRetlwSlot", kPic84, k24C02,
                                   WithWord(AcceptedMonitor(RandomBytes(1024, 9)), 510, 0x3448)},
                      AcceptedCase{"PicWordsAndHighestRetlw", kPic627, k24C16,
                                   WithWord(AcceptedMonitor(RandomBytes(1024, 9)), 510, 0x37FF)},
                      // The other processors' instructions are 16 bits wide: only the slot counts.
                      AcceptedCase{"AvrAnyWordsAndParameterSlot", kAt8515, k24C16,
                                   WithWord(RandomBytes(1024, 10), 1022, 0x00D0)}),
    AcceptedName);

}  // namespace
