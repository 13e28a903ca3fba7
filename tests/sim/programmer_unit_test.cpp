/*
 * Tests the simulated programmer through the byte protocol a host speaks to it. A typical test
 * builds a ProgrammerUnit from a setup text, opens a SimulatedPort on it, sends raw bytes and
 * compares the answer byte for byte, then asks the unit for its memories, events or counters. A
 * memory type has to be selected before a block is read or written, and the card's EEPROM (type 9)
 * answers only after a monitor with a fitting parameter has been uploaded. The later groups cover
 * faults, protection, card swaps and saved state.
 */
#include "sim/programmer_unit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/simulated_port.h"
#include "sim_test_util.h"

using namespace veldrix;

namespace {

// A unit with an open port for the tests that need no special setup. The order of the members
// matters: port_ is built on unit_, so unit_ must be declared first, and it is then also destroyed
// last.
class UnitTest : public ::testing::Test {
 protected:
  explicit UnitTest(const std::string& setup = "") : unit_(ParseSetup(setup)), port_(unit_) {
    port_.Open();
  }
  ProgrammerUnit unit_;
  SimulatedPort port_;
};

// The bytes go out singly so that a missing or early confirmation shows at the byte that caused
// it. The select command is three bytes long, 0xBB, the bits (0x0B = 11) and the type, and
// InCommand turns false with the third.
TEST_F(UnitTest, ConfirmsEveryCommandByteOneAtATime) {
  // Each byte is answered as soon as it is received, never earlier.
  EXPECT_EQ(Exchange(port_, {0xBB}), Bytes({0xAA}));
  EXPECT_EQ(Exchange(port_, {0x0B}), Bytes({0xAA}));
  EXPECT_TRUE(unit_.InCommand());
  EXPECT_EQ(Exchange(port_, {0x01}), Bytes({0xAA}));
  EXPECT_FALSE(unit_.InCommand());
  EXPECT_EQ(EventStrings(unit_.Events()), std::vector<std::string>({"select 1 bits 11"}));
  EXPECT_EQ(unit_.Events()[0], UnitEvent::Select(1, 11));
}

TEST_F(UnitTest, BlockWriteEchoesEveryByteAndStoresIt) {
  Bytes data = {0x00, 0xFF, 0x55, 0xAA, 0xBB, 0xCC};  // command-like bytes are plain data here
  Bytes answer = Exchange(port_, WriteCommand(1, 8, data));
  // Six confirmations come first, three for the select and three for the head of the write. After
  // them each data byte is answered by itself instead of 0xAA.
  EXPECT_EQ(answer, Concat({Repeat(0xAA, 6), data}));
  EXPECT_EQ(unit_.Memory(1), data);
  EXPECT_EQ(unit_.Events(),
            std::vector<UnitEvent>({UnitEvent::Select(1, 8), UnitEvent::Write(1, 6, data)}));
  // A new command is understood right after the block.
  EXPECT_EQ(Exchange(port_, {0xCC, 0x07}), Bytes({0xAA, 0xAA, 0xAA}));
}

// The length of a read and the places where the unit stops to wait for the host.
struct ReadCase {
  int count;
  std::vector<int> pauseAfter;  // data indexes after which the unit waits for the host's 0xAA
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << "count " << c.count; }

// UnitTest is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ReadPacing : public UnitTest, public ::testing::WithParamInterface<ReadCase> {};

// Follows a read from pause to pause. For count 40 the first exchange brings data bytes 0 and 1,
// the first 0xAA brings 2 to 17, the second 18 to 33 and the third the last six.
TEST_P(ReadPacing, PausesAfterIndexesWithRemainderOneUntilAcknowledged) {
  const ReadCase& c = GetParam();
  Bytes stored = Iota(c.count, 0x40);
  unit_.SetMemory(1, stored);
  Bytes got = Exchange(port_, ReadCommand(1, 8, static_cast<uint16_t>(c.count)));
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 6), Repeat(0xAA, 6));
  Bytes data(got.begin() + 6, got.end());
  size_t expectEnd = 0;
  for (int pause : c.pauseAfter) {
    expectEnd = pause + 1;
    // Checked before the 0xAA is sent, as this shows the unit really stopped here and did not run
    // on. It is an assertion because the rest of the loop makes no sense once the sizes differ.
    ASSERT_EQ(data.size(), expectEnd) << "unit must wait after data byte " << pause;
    EXPECT_TRUE(unit_.InCommand());
    Bytes more = Exchange(port_, {0xAA});
    data.insert(data.end(), more.begin(), more.end());
  }
  EXPECT_EQ(data, stored);
  EXPECT_FALSE(unit_.InCommand());
  // Nothing may be left over on the line. The control command at the end of the test then shows
  // that the unit takes 0xCC as a command again.
  EXPECT_EQ(Drain(port_), Bytes());
  EXPECT_EQ(unit_.Events().back(), UnitEvent::Read(1, static_cast<uint16_t>(c.count), stored));
  EXPECT_EQ(Exchange(port_, {0xCC, 0x10}), Bytes({0xAA, 0xAA, 0x01}));
}

// Pauses fall after indexes 1, 17 and 33. Count 17 ends at index 16 and so has one pause only. For
// counts 2 and 18 the pause falls on the last byte: the final 0xAA brings no more data, but the
// command stays open until it arrives.
INSTANTIATE_TEST_SUITE_P(Counts, ReadPacing,
                         ::testing::Values(ReadCase{1, {}}, ReadCase{2, {1}}, ReadCase{16, {1}},
                                           ReadCase{17, {1}}, ReadCase{18, {1, 17}},
                                           ReadCase{40, {1, 17, 33}}));

// A write that lacks data has no way out through the protocol: each further byte counts as data,
// even 0xCC. ResetProtocol ends it, and the two bytes received so far are already in memory, so
// storing does not wait for the end of the block.
TEST_F(UnitTest, UnfinishedWriteTakesTheNextBytesAsDataUntilReset) {
  Exchange(port_, {0xBB, 8, 1, 0xAB, 4, 0, 0x01});
  EXPECT_EQ(Exchange(port_, {0xCC}), Bytes({0xCC}));  // echoed as data byte 1
  unit_.ResetProtocol();
  EXPECT_FALSE(unit_.InCommand());
  EXPECT_EQ(Exchange(port_, {0xCC, 0x07}), Bytes({0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(unit_.Memory(1), Bytes({0x01, 0xCC}));
}

// Unlike a write, a read that waits for 0xAA gives way to another byte. The 0xCC is confirmed as
// the start of a control command, and the unit notes the broken read in its log.
TEST_F(UnitTest, ReadAbandonedByTheHostTakesTheNextByteAsACommand) {
  Exchange(port_, ReadCommand(1, 8, 64));
  EXPECT_TRUE(unit_.InCommand());
  EXPECT_EQ(Exchange(port_, {0xCC, 0x07}), Bytes({0xAA, 0xAA, 0xAA}));
  EXPECT_FALSE(unit_.Log().empty());
}

// Two upper-case hex digits, for the case names.
std::string HexByte(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The braces make a string of these two characters. With parentheses the first character would
  // be taken as a repeat count for the second.
  return std::string{kDigits[b >> 4], kDigits[b & 15]};
}

// A control sub-code and the byte that must follow its two confirmations.
struct ControlCase {
  uint8_t sub;
  uint8_t reply;
};
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << "control " << static_cast<int>(c.sub) << " reply 0x" << HexByte(c.reply);
}

class ControlReplies : public UnitTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlReplies, AnswersAfterTheConfirmations) {
  EXPECT_EQ(Exchange(port_, {0xCC, GetParam().sub}), Bytes({0xAA, 0xAA, GetParam().reply}));
  EXPECT_EQ(unit_.Events(),
            std::vector<UnitEvent>({UnitEvent::Ctrl(GetParam().sub, GetParam().reply)}));
}

// Sub-codes 0 to 9 reply 0xAA, which looks just like a confirmation, so only the number of bytes
// tells them apart. Sub-code 16 replies 0x01 here because the default unit has a card in it.
INSTANTIATE_TEST_SUITE_P(SubCodes, ControlReplies,
                         ::testing::Values(ControlCase{0, 0xAA}, ControlCase{1, 0xAA},
                                           ControlCase{2, 0xAA}, ControlCase{3, 0xAA},
                                           ControlCase{4, 0xAA}, ControlCase{5, 0xAA},
                                           ControlCase{6, 0xAA}, ControlCase{7, 0xAA},
                                           ControlCase{8, 0xAA}, ControlCase{9, 0xAA},
                                           ControlCase{16, 0x01}));

// The card's presence is looked up at each poll, so SetCardPresent takes effect without opening
// the port again.
TEST(UnitCard, NoCardAnswersZeroToCardPresent) {
  ProgrammerUnit unit(ParseSetup("card=no"));
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(Exchange(port, {0xCC, 0x10}), Bytes({0xAA, 0xAA, 0x00}));
  unit.SetCardPresent(true);
  EXPECT_EQ(Exchange(port, {0xCC, 0x10}), Bytes({0xAA, 0xAA, 0x01}));
}

// A byte that starts no command leaves the line silent, but it is recorded twice: as an event and
// as a log entry that names it in hex.
TEST_F(UnitTest, UnknownByteIsLoggedAndNotAnswered) {
  EXPECT_EQ(Exchange(port_, {0x5A}), Bytes());
  EXPECT_EQ(EventStrings(unit_.Events()), std::vector<std::string>({"stray 5A"}));
  ASSERT_EQ(unit_.Log().size(), 1u);
  EXPECT_NE(unit_.Log()[0].find("5A"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Faults: each setup against one raw exchange, compared byte for byte.

struct FaultCase {
  const char* name;
  const char* setup;
  // All bytes of the case go out in one exchange, so the table also shows how the unit carries on
  // after the fault.
  Bytes sent;
  Bytes answered;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, AnswerIsAsConfigured) {
  ProgrammerUnit unit(ParseSetup(GetParam().setup));
  // Gives the read case known content: index 0 holds 0x00, the single byte that comes before the
  // stop.
  unit.SetMemory(1, Iota(16));
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(Exchange(port, GetParam().sent), GetParam().answered);
}

// Confirmations are counted from 1, data bytes from 0. confirm=3:55 changes only the third
// confirmation. silent=2 still lets the reply to the second byte out, hence three answers. A wrong
// echo is the complement: 0x20 comes back as 0xDF. With echo=0@4 the fault belongs to type 4, so a
// write to type 1 is echoed correctly. stop=1 sends data index 0 and then nothing.
INSTANTIATE_TEST_SUITE_P(
    Unit, Faults,
    ::testing::Values(
        FaultCase{"BadThirdConfirmation",
                  "confirm=3:55",
                  {0xBB, 0x08, 0x01, 0xCC, 0x07},
                  {0xAA, 0xAA, 0x55, 0xAA, 0xAA, 0xAA}},
        FaultCase{"SilentAfterTwo", "silent=2", {0xCC, 0x07, 0xCC, 0x07}, {0xAA, 0xAA, 0xAA}},
        FaultCase{"NothingAttached", "silent=0", {0xCC, 0x07}, {}},
        FaultCase{"WrongEchoAtIndexOne", "echo=1", WriteCommand(1, 8, {0x10, 0x20, 0x30}),
                  Concat({Repeat(0xAA, 6), {0x10, 0xDF, 0x30}})},
        FaultCase{"WrongEchoOnlyForItsType", "echo=0@4", WriteCommand(1, 8, {0x10, 0x20}),
                  Concat({Repeat(0xAA, 6), {0x10, 0x20}})},
        FaultCase{"ReadStopsAtIndexOne", "stop=1", ReadCommand(1, 8, 16),
                  Concat({Repeat(0xAA, 6), {0x00}})},
        FaultCase{"ControlReplyReplaced",
                  "control=7:55",
                  {0xCC, 0x07, 0xCC, 0x06},
                  {0xAA, 0xAA, 0x55, 0xAA, 0xAA, 0xAA}},
        FaultCase{"ControlWithoutReply", "control=3:none", {0xCC, 0x03}, {0xAA, 0xAA}},
        FaultCase{"CardAnswersAA", "control=16:AA", {0xCC, 0x10}, {0xAA, 0xAA, 0xAA}},
        FaultCase{
            "UnknownByteAnswered", "unknown=3F", {0x42, 0xCC, 0x07}, {0x3F, 0xAA, 0xAA, 0xAA}}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

// The third byte received breaks the line. Writing that byte still succeeds; the failure shows at
// the next read and at the next write, and the refused write is not counted, so the count stays at
// 3.
TEST(UnitDrop, LineDropsAfterTheNthByteAndThePortFails) {
  ProgrammerUnit unit(ParseSetup("drop=3"));
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(Exchange(port, {0xCC, 0x07}), Bytes({0xAA, 0xAA, 0xAA}));
  uint8_t b = 0xCC;
  port.Write(&b, 1);
  EXPECT_TRUE(unit.LineDropped());
  EXPECT_THROW(port.Read(&b, 1), SerialError);
  EXPECT_THROW(port.Write(&b, 1), SerialError);
  EXPECT_EQ(unit.ReceivedCount(), 3);
}

// Faults can be exchanged on a running unit. The write comes before SetFaults so that its three
// bytes can prove the memories survive the change.
TEST(UnitFaultsApi, SetFaultsChangesBehaviourAndKeepsMemories) {
  ProgrammerUnit unit;
  SimulatedPort port(unit);
  port.Open();
  Exchange(port, WriteCommand(4, 10, {1, 2, 3}));
  UnitFaults f;
  f.controlReplies[7] = 0x00;
  unit.SetFaults(f);
  EXPECT_EQ(Exchange(port, {0xCC, 0x07}), Bytes({0xAA, 0xAA, 0x00}));
  EXPECT_EQ(unit.Memory(4), Bytes({1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Memories, erase, protection

TEST_F(UnitTest, UnwrittenMemoryReadsErased) {
  // Types 2 and 3 hold PIC words of 14 bits, so an erased word is 0x3FFF and is sent low byte
  // first as FF 3F. The other types are plain bytes and read FF.
  EXPECT_EQ(HostRead(port_, 2, 10, 6), Bytes({0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F}));
  EXPECT_EQ(HostRead(port_, 3, 10, 4), Bytes({0xFF, 0x3F, 0xFF, 0x3F}));
  EXPECT_EQ(HostRead(port_, 6, 10, 4), Repeat(0xFF, 4));
  for (uint8_t t : {1, 4, 7, 8, 17, 18, 19, 20, 22})
    EXPECT_EQ(HostRead(port_, t, 8, 3), Repeat(0xFF, 3));
}

// Fills the memory types first and then sends control 4. The program, configuration and data
// stores (2, 3, 4, 6, 7, 8) fall back to erased, while the EEPROM (1) and the buffer stores (17 to
// 20 and 22) must keep 12 34.
TEST_F(UnitTest, EraseReturnsTheProcessorToErasedAndLeavesEepromAndBuffer) {
  for (uint8_t t : {1, 2, 3, 4, 6, 7, 8, 17, 18, 19, 20, 22})
    Exchange(port_, WriteCommand(t, 8, {0x12, 0x34}));
  EXPECT_EQ(Exchange(port_, {0xCC, 0x04}), Bytes({0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(unit_.EraseCount(), 1);
  EXPECT_EQ(HostRead(port_, 2, 10, 2), Bytes({0xFF, 0x3F}));
  EXPECT_EQ(HostRead(port_, 3, 10, 2), Bytes({0xFF, 0x3F}));
  for (uint8_t t : {4, 6, 7, 8}) EXPECT_EQ(HostRead(port_, t, 8, 2), Repeat(0xFF, 2)) << int(t);
  for (uint8_t t : {1, 17, 18, 19, 20, 22})
    EXPECT_EQ(HostRead(port_, t, 8, 2), Bytes({0x12, 0x34})) << int(t);
}

// All five stores are written before the first is read. If two types shared a store, the later
// value would have replaced the earlier one and the second loop would see it.
TEST_F(UnitTest, BufferStoresAreSeparate) {
  uint8_t v = 1;
  for (uint8_t t : {17, 18, 19, 20, 22}) Exchange(port_, WriteCommand(t, 8, {v++}));
  v = 1;
  for (uint8_t t : {17, 18, 19, 20, 22}) EXPECT_EQ(HostRead(port_, t, 8, 1), Bytes({v++}));
}

TEST_F(UnitTest, DirectAndCardEepromAreOneChip) {
  // Type 1 writes are seen by a card read through a good monitor and the other way round.
  Exchange(port_, WriteCommand(1, 8, Iota(16, 0x80)));
  // The erase goes before the upload, because an erase also makes the unit forget a monitor.
  EXPECT_EQ(Exchange(port_, {0xCC, 0x04}).back(), 0xAA);
  Exchange(port_, WriteCommand(2, 10, PicMonitor(0x48)));
  // The read covers 256 bytes: the 16 written directly as type 1, then 240 that were never written
  // and read FF.
  EXPECT_EQ(HostRead(port_, 9, 10, 256), Concat({Iota(16, 0x80), Repeat(0xFF, 240)}));
}

// A configuration word and whether it must protect the chip set up by setup. An empty setup leaves
// the unit without a named chip.
struct ProtectionCase {
  const char* setup;
  uint16_t word;
  bool protectedChip;
};

void PrintTo(const ProtectionCase& c, std::ostream* os) {
  *os << '"' << c.setup << "\" word 0x" << std::hex << c.word;
}

class Protection : public ::testing::TestWithParam<ProtectionCase> {};

// Protection hides the content without destroying it or refusing the read: the program comes back
// as zeros of the requested length.
TEST_P(Protection, ProtectedPicReadsProgramAsZeros) {
  ProgrammerUnit unit(ParseSetup(GetParam().setup));
  unit.SetMemory(2, {0x83, 0x12, 0x05, 0x28});
  unit.SetConfigWord(GetParam().word);
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(unit.IsProtected(), GetParam().protectedChip);
  Bytes expect = GetParam().protectedChip ? Repeat(0, 4) : Bytes({0x83, 0x12, 0x05, 0x28});
  EXPECT_EQ(HostRead(port, 2, 10, 4), expect);
  // The configuration area stays readable.
  Bytes config = HostRead(port, 3, 10, 16);
  ASSERT_EQ(config.size(), 16u);
  // The word is the last pair of the 16 bytes, low byte first: 0x3F7F stands as 7F at offset 14
  // and 3F at offset 15.
  EXPECT_EQ(config[14] | (config[15] << 8), GetParam().word);
}

// With a named chip only that family's protection bits count. 0x3FF1 has bits 1 to 3 clear and
// leaves a PIC16F84 open, and 0x3C6F leaves a PIC16F628 open although 0x03FF protects it.
// mask=0001 makes bit 0 decide, and 0x3FFE has it clear. The AVR chip is not protected by this
// word at all, even when it is 0.
INSTANTIATE_TEST_SUITE_P(
    Masks, Protection,
    ::testing::Values(ProtectionCase{"", 0x3FFF, false}, ProtectionCase{"", 0x000F, true},
                      // The universal socket does not know the family: the code-protection
                      // words of every family count as protected, their "CP off" words do not.
                      ProtectionCase{"", 0x3F7F, false},  // PIC16F876, CP off, LVP off
                      ProtectionCase{"", 0x3F6F, false},  // PIC16F62x, CP off, LVP off
                      ProtectionCase{"", 0x3FEF, false},  // PIC16F62x, CP off, FOSC2 clear
                      ProtectionCase{"", 0x2F6F, true},   // PIC16F876, 1F00h to 1FFFh
                      ProtectionCase{"", 0x1FDF, true},   // PIC16F876, 1000h to 1FFFh
                      ProtectionCase{"", 0x2BEF, true},   // PIC16F628, 0400h to 07FFh
                      ProtectionCase{"", 0x17EF, true},   // PIC16F62x, 0200h to the end
                      ProtectionCase{"", 0x03EF, true},   // PIC16F62x, all protected
                      ProtectionCase{"chip=PIC16F84", 0x3FF1, false},
                      ProtectionCase{"chip=PIC16F876", 0x3F7F, false},
                      ProtectionCase{"chip=PIC16F876", 0x3FCF, true},
                      ProtectionCase{"chip=PIC16F876", 0x0FFF, true},
                      ProtectionCase{"chip=PIC16F628", 0x03FF, true},
                      ProtectionCase{"chip=PIC16F628", 0x3C6F, false},
                      ProtectionCase{"chip=PIC16F84,mask=0001", 0x3FFE, true},
                      ProtectionCase{"chip=AT90S8515", 0x0000, false}));

// The erase resets the configuration word together with the program. The program therefore reads
// as erased words, FF 3F, and no longer as zeros.
TEST(UnitProtection, EraseLiftsTheProtection) {
  ProgrammerUnit unit;
  unit.SetMemory(2, {0x01, 0x02});
  unit.SetConfigWord(0x0000);
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(HostRead(port, 2, 10, 2), Bytes({0, 0}));
  Exchange(port, {0xCC, 0x04});
  EXPECT_FALSE(unit.IsProtected());
  EXPECT_EQ(HostRead(port, 2, 10, 2), Bytes({0xFF, 0x3F}));
}

// The protocol goes on as usual without the parts: the write is confirmed and echoed, and only the
// read-back shows that nothing was stored. Type 2 reads FF FF here, not the FF 3F of an erased
// PIC.
TEST(UnitAbsent, NoChipAndNoEepromReadFFAndForgetWrites) {
  ProgrammerUnit unit(ParseSetup("chip=none,eeprom=none"));
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(Exchange(port, WriteCommand(4, 8, {1, 2})), Concat({Repeat(0xAA, 6), {1, 2}}));
  Exchange(port, WriteCommand(1, 8, {1, 2}));
  EXPECT_EQ(HostRead(port, 4, 8, 2), Repeat(0xFF, 2));
  EXPECT_EQ(HostRead(port, 1, 8, 2), Repeat(0xFF, 2));
  EXPECT_EQ(HostRead(port, 2, 8, 2), Repeat(0xFF, 2));
}

// A 24C00 holds 16 bytes. Of the 20 bytes written, 0 to 15 fill it and 16 to 19 start again at
// address 0, so the chip ends up with 16 17 18 19 followed by 4 to 15.
TEST(UnitEeprom, NamedEepromWrapsAtItsCapacity) {
  ProgrammerUnit unit(ParseSetup("eeprom=24C00"));
  SimulatedPort port(unit);
  port.Open();
  Exchange(port, WriteCommand(1, 4, Iota(20)));
  EXPECT_EQ(HostRead(port, 1, 4, 16), Concat({Iota(4, 16), Iota(12, 4)}));
}

// Faults of the EEPROM's cells: each write of 00 .. 07 is echoed as sent; the read-back (of the
// direct and of the card's type, one chip) shows what the cells kept.
struct CellCase {
  const char* setup;
  Bytes readBack;
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.setup; }

class CellFaults : public ::testing::TestWithParam<CellCase> {};

// The echo comes from the protocol and not from the cells, so a faulty chip can't be noticed while
// writing. Only reading back reveals it.
TEST_P(CellFaults, WriteIsEchoedAndTheCellsKeepWhatTheFaultAllows) {
  ProgrammerUnit unit(ParseSetup(GetParam().setup));
  SimulatedPort port(unit);
  port.Open();
  EXPECT_EQ(Exchange(port, WriteCommand(1, 8, Iota(8))), Concat({Repeat(0xAA, 6), Iota(8)}));
  EXPECT_EQ(HostRead(port, 1, 8, 8), GetParam().readBack);
  EXPECT_EQ(unit.MemoryBytes(9, 0, 8), GetParam().readBack);
}

// Write protection leaves the cells as they were, FF or the fill byte. With clearonly a write can
// only turn ones into zeros, so erased cells at FF still take each value unchanged. stuck=0003:C3
// fixes a single address at C3.
INSTANTIATE_TEST_SUITE_P(
    Eeprom, CellFaults,
    ::testing::Values(CellCase{"eeprom=24C02", Iota(8)},
                      CellCase{"eeprom=24C02,wp=yes", Repeat(0xFF, 8)},
                      CellCase{"eeprom=24C02,wp=yes,fill=5A", Repeat(0x5A, 8)},
                      // 0x06 AND 0..7 = 0 0 2 2 4 4 6 6
                      CellCase{"eeprom=24C02,fill=06,clearonly=yes", Bytes{0, 0, 2, 2, 4, 4, 6, 6}},
                      CellCase{"eeprom=24C02,clearonly=yes", Iota(8)},
                      CellCase{"eeprom=24C02,stuck=0003:C3", Bytes{0, 1, 2, 0xC3, 4, 5, 6, 7}},
                      // An address past the capacity of the chip names no cell.
                      CellCase{"eeprom=24C02,stuck=0103:C3", Bytes{0, 1, 2, 3, 4, 5, 6, 7}}));

// ---------------------------------------------------------------------------------------------
// Monitor check for the card's EEPROM (type 9)

// The swap schedule: control 3 takes the card out, control 16 finds none N times, then a new
// blank card; the cards taken out keep what was written on them.
TEST(UnitCard, SwapScheduleTakesTheCardOutAfterEachWriteAndBringsABlankOne) {
  // swap=2 means that two polls find no card before the next one is there.
  ProgrammerUnit unit(ParseSetup("chip=PIC16F84,eeprom=24C02,swap=2"));
  SimulatedPort port(unit);
  port.Open();
  // One full round on a card: poll for it, erase, upload the monitor with a write parameter, write
  // the EEPROM, write type 4 and send control 3, which takes the card out. The write to type 4 is
  // there so that the new card can be seen to be blank in that memory as well.
  auto writeCard = [&](uint8_t fill) {
    EXPECT_EQ(Exchange(port, {0xCC, 0x10}).back(), 0x01);
    Exchange(port, {0xCC, 0x04});
    Exchange(port, WriteCommand(2, 10, PicMonitor(0x08)));
    const Bytes answer = Exchange(port, WriteCommand(9, 10, Repeat(fill, 16)));
    EXPECT_EQ(Bytes(answer.begin() + 6, answer.end()), Repeat(fill, 16));
    Exchange(port, WriteCommand(4, 10, Repeat(fill, 4)));
    EXPECT_EQ(Exchange(port, {0xCC, 0x03}).back(), 0xAA);
  };
  writeCard(0x11);
  EXPECT_EQ(unit.CardNumber(), 1);
  // First of the two polls without a card. The read of type 9 that follows is no poll and does not
  // bring the new card any nearer.
  EXPECT_EQ(Exchange(port, {0xCC, 0x10}).back(), 0x00);
  // While the card is out its EEPROM is not reachable.
  EXPECT_EQ(HostRead(port, 9, 10, 16), Repeat(0xFF, 16));
  EXPECT_EQ(Exchange(port, {0xCC, 0x10}).back(), 0x00);
  // The third poll finds a new card, blank in every memory.
  EXPECT_EQ(Exchange(port, {0xCC, 0x10}).back(), 0x01);
  EXPECT_EQ(unit.CardNumber(), 2);
  EXPECT_EQ(unit.MemoryBytes(1, 0, 16), Repeat(0xFF, 16));
  EXPECT_EQ(unit.MemoryBytes(4, 0, 4), Repeat(0xFF, 4));
  // The monitor leaves with the old card, so each new card needs its own upload.
  EXPECT_EQ(unit.MonitorParameter(), std::nullopt);
  writeCard(0x22);
  ASSERT_EQ(unit.CardsTakenOut().size(), 2u);
  EXPECT_EQ(unit.CardsTakenOut()[0], Repeat(0x11, 16));
  EXPECT_EQ(unit.CardsTakenOut()[1], Repeat(0x22, 16));
  // The erase count belongs to the unit and goes on across cards: one erase for each of the two.
  EXPECT_EQ(unit.EraseCount(), 2);
}

// Without swap in the setup, control 3 leaves the card where it is and the list of cards taken out
// stays empty. With swap=0 the very next poll finds a new card, so the loop goes through three
// cards. Card 2 echoes 0xA3, the complement of 0x5C, and card 3 is good again.
TEST(UnitCard, WithoutScheduleTheCardStaysAndBadCardBreaksOnlyItsOwnWrites) {
  ProgrammerUnit still(ParseSetup("chip=PIC16F84,eeprom=24C02"));
  SimulatedPort stillPort(still);
  stillPort.Open();
  Exchange(stillPort, {0xCC, 0x03});
  EXPECT_EQ(Exchange(stillPort, {0xCC, 0x10}).back(), 0x01);
  EXPECT_TRUE(still.CardsTakenOut().empty());

  ProgrammerUnit unit(ParseSetup("chip=PIC16F84,eeprom=24C02,swap=0,badcard=2"));
  SimulatedPort port(unit);
  port.Open();
  for (int card = 1; card <= 3; ++card) {
    SCOPED_TRACE(card);
    EXPECT_EQ(Exchange(port, {0xCC, 0x10}).back(), 0x01);
    Exchange(port, {0xCC, 0x04});
    Exchange(port, WriteCommand(2, 10, PicMonitor(0x08)));
    const Bytes answer = Exchange(port, WriteCommand(9, 10, Repeat(0x5C, 16)));
    EXPECT_EQ(Bytes(answer.begin() + 6, answer.end()), Repeat(card == 2 ? 0xA3 : 0x5C, 16));
    Exchange(port, {0xCC, 0x03});
  }
}

struct MonitorCase {
  const char* name;
  const char* setup;
  bool pic;  // upload to type 2 (PIC) or 6 (AVR)
  uint8_t parameter;
  // True reads the card's EEPROM through type 9, false writes it.
  bool reading;
  uint16_t count;
  // Whether the monitor's parameter fits the setup, the direction and the count, so that the
  // EEPROM is really reached.
  bool served;
};
void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class Monitor : public ::testing::TestWithParam<MonitorCase> {};

// Prepares the EEPROM directly as type 1, erases the processor, uploads a monitor and then uses
// type 9. A monitor that does not fit raises no error: a read gives FF for the whole length, and a
// write is answered with complements while the memory stays as it was.
TEST_P(Monitor, CardEepromServedOnlyWithTheRightParameter) {
  const MonitorCase& c = GetParam();
  ProgrammerUnit unit(ParseSetup(c.setup));
  Bytes content = Iota(c.count, 3);
  unit.SetMemory(1, content);
  SimulatedPort port(unit);
  port.Open();
  // The erase command depends on the family: control 4 for a PIC, control 5 for an AVR.
  EXPECT_EQ(Exchange(port, {0xCC, static_cast<uint8_t>(c.pic ? 4 : 5)}).back(), 0xAA);
  Exchange(port, WriteCommand(c.pic ? 2 : 6, 10,
                              c.pic ? PicMonitor(c.parameter) : AvrMonitor(c.parameter)));
  // Checked only for served cases; for the others the test makes no claim about whether the unit
  // noted a parameter.
  if (c.served) {
    ASSERT_EQ(unit.MonitorParameter(), std::optional<uint8_t>(c.parameter));
  }
  if (c.reading) {
    EXPECT_EQ(HostRead(port, 9, 10, c.count), c.served ? content : Repeat(0xFF, c.count));
  } else {
    Bytes data = Repeat(0x5C, c.count);
    Bytes answer = Exchange(port, WriteCommand(9, 10, data));
    Bytes echo(answer.begin() + 6, answer.end());
    EXPECT_EQ(echo, c.served ? data : Repeat(0xA3, c.count));
    // The echo alone would not prove the write, so the chip's content is compared too: the new
    // data, or the old content untouched.
    EXPECT_EQ(unit.Memory(1), c.served ? data : content);
  }
}

// In these cases a read parameter is the write parameter plus 0x40: 0x08 and 0x48 for the 24C02,
// 0x10 and 0x50 for the 24C16. The 24C256 read adds another 0x80 to make 0xD0, and the 24C32 is
// refused with 0x50. When the setup names no EEPROM, the count has to fit the parameter: reading
// 2048 bytes works with 0x50 and not with 0x48, and a write of 272 bytes is too long for 0x08,
// while 112 bytes are accepted with 0x10.
INSTANTIATE_TEST_SUITE_P(
    Parameters, Monitor,
    ::testing::Values(
        MonitorCase{"Read24C02", "chip=PIC16F84,eeprom=24C02", true, 0x48, true, 256, true},
        MonitorCase{"Read24C02WithWriteParameter", "chip=PIC16F84,eeprom=24C02", true, 0x08, true,
                    256, false},
        MonitorCase{"Read24C02WithBlock16", "chip=PIC16F84,eeprom=24C02", true, 0x50, true, 256,
                    false},
        MonitorCase{"Write24C16", "chip=PIC16F84,eeprom=24C16", true, 0x10, false, 112, true},
        MonitorCase{"Write24C16WithReadParameter", "chip=PIC16F84,eeprom=24C16", true, 0x50, false,
                    112, false},
        MonitorCase{"Read24C256", "chip=PIC16F876,eeprom=24C256", true, 0xD0, true, 64, true},
        MonitorCase{"Read24C32WithoutLargeBit", "chip=PIC16F876,eeprom=24C32", true, 0x50, true, 64,
                    false},
        MonitorCase{"AvrRead24C16", "chip=AT90S8515,eeprom=24C16", false, 0x50, true, 2048, true},
        MonitorCase{"AvrMonitorOnPicChip", "chip=PIC16F84,eeprom=24C16", false, 0x50, true, 32,
                    false},
        MonitorCase{"NoCard", "chip=PIC16F84,eeprom=24C02,card=no", true, 0x48, true, 256, false},
        MonitorCase{"UniversalReadSizeFromCount", "", true, 0x50, true, 2048, true},
        MonitorCase{"UniversalReadWrongClass", "", true, 0x48, true, 2048, false},
        MonitorCase{"UniversalWriteShorterThanCapacity", "", true, 0x10, false, 112, true},
        MonitorCase{"UniversalWriteTooLongForClass", "", true, 0x08, false, 272, false},
        MonitorCase{"UniversalAvr", "", false, 0xD0, true, 4096, true}),
    [](const ::testing::TestParamInfo<MonitorCase>& p) { return p.param.name; });

TEST(UnitMonitor, EraseAfterTheUploadForgetsTheMonitor) {
  ProgrammerUnit unit(ParseSetup("chip=PIC16F84,eeprom=24C02"));
  unit.SetMemory(1, Iota(4));
  SimulatedPort port(unit);
  port.Open();
  Exchange(port, {0xCC, 0x04});
  Exchange(port, WriteCommand(2, 10, PicMonitor(0x48)));
  // This read has to succeed first. It proves that the monitor worked, so the FF bytes after the
  // second erase can only come from losing it.
  EXPECT_EQ(HostRead(port, 9, 10, 4), Iota(4));
  Exchange(port, {0xCC, 0x04});
  EXPECT_EQ(unit.MonitorParameter(), std::nullopt);
  EXPECT_EQ(HostRead(port, 9, 10, 4), Repeat(0xFF, 4));
}

// Only the first 510 bytes of the image are written. The unit must not take such a partial program
// for a monitor, even though its beginning is the same.
TEST(UnitMonitor, ShortProgramWriteIsNoMonitor) {
  ProgrammerUnit unit;
  SimulatedPort port(unit);
  port.Open();
  Exchange(port, {0xCC, 0x04});
  Bytes m = PicMonitor(0x48);
  Exchange(port, WriteCommand(2, 10, Bytes(m.begin(), m.begin() + 510)));
  EXPECT_EQ(unit.MonitorParameter(), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// State between runs, events

TEST(UnitState, SaveAndLoadKeepEveryStoreAndTheMonitor) {
  ProgrammerUnit a;
  SimulatedPort port(a);
  port.Open();
  // v gives each type a different first byte, so stores swapped during loading would be noticed.
  // Type 2 is missing from the loop because the monitor upload fills it.
  uint8_t v = 1;
  for (uint8_t t : {1, 3, 4, 6, 7, 8, 17, 18, 19, 20, 22})
    Exchange(port, WriteCommand(t, 8, {v++, 0xFE}));
  Exchange(port, WriteCommand(2, 10, PicMonitor(0x48)));
  ProgrammerUnit b;
  b.LoadState(a.SaveState());
  for (uint8_t t : {1, 2, 3, 4, 6, 7, 8, 17, 18, 19, 20, 22})
    EXPECT_EQ(b.Memory(t), a.Memory(t)) << int(t);
  EXPECT_EQ(b.MonitorParameter(), std::optional<uint8_t>(0x48));
  // Saving the loaded unit again must give an equal state, which also covers what the checks above
  // do not ask for.
  EXPECT_EQ(b.SaveState(), a.SaveState());
}

TEST(UnitState, MalformedStateIsRejectedAndChangesNothing) {
  ProgrammerUnit unit;
  unit.SetMemory(1, {7});
  // The first line is sound and the second is not. Memory 4 must still be empty at the end, so the
  // whole text has to be checked before any of it is applied. The next two states fail for a type
  // that has no store and for an unknown word.
  EXPECT_THROW(unit.LoadState("mem 4 0102\nmem 1 0G\n"), std::runtime_error);
  EXPECT_THROW(unit.LoadState("mem 5 01\n"), std::runtime_error);
  EXPECT_THROW(unit.LoadState("bytes 1 01\n"), std::runtime_error);
  EXPECT_EQ(unit.Memory(1), Bytes({7}));
  EXPECT_TRUE(unit.Memory(4).empty());
}

// Only a select names its type; a read and a write show the count alone, and the data appears only
// through ToStringWithData. A control without a reply prints "none".
TEST(UnitEvents, ToStringForms) {
  EXPECT_EQ(UnitEvent::Select(1, 8).ToString(), "select 1 bits 8");
  EXPECT_EQ(UnitEvent::Read(2, 256).ToString(), "read 256");
  EXPECT_EQ(UnitEvent::Write(9, 3, {1, 2, 0xAB}).ToStringWithData(), "write 3: 01 02 AB");
  EXPECT_EQ(UnitEvent::Ctrl(16, 1).ToString(), "control 16 -> 01");
  EXPECT_EQ(UnitEvent::Ctrl(7, std::nullopt).ToString(), "control 7 -> none");
  EXPECT_EQ(UnitEvent::StrayByte(0x5A).ToString(), "stray 5A");
  // The data takes part in the comparison, so tests that compare whole events also check the bytes
  // transferred. The kind counts as well: a write and a read of the same type and length differ.
  EXPECT_NE(UnitEvent::Write(1, 2, {1, 2}), UnitEvent::Write(1, 2, {1, 3}));
  EXPECT_NE(UnitEvent::Write(1, 2), UnitEvent::Read(1, 2));
}

}  // namespace
