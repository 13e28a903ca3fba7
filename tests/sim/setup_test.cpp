/*
 * Checks the text notation for simulated unit setups. ParseSetup turns a comma-separated text into
 * a UnitSetup, whose faults member holds the misbehaviour asked for, and ToString turns it back
 * into text. The first tests compare single fields, a parameterized suite parses texts, prints
 * them and parses the result again, and another feeds bad texts and looks for a telling part of
 * the SetupError message.
 */
#include "sim/setup.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace veldrix;

namespace {

TEST(Setup, EmptyAndUniversalAreTheDefaultSocket) {
  UnitSetup def;
  EXPECT_EQ(ParseSetup(""), def);
  EXPECT_EQ(ParseSetup("universal"), def);
  // Surrounding blanks and letter case do not matter: this text gives the same setup as the empty
  // one.
  EXPECT_EQ(ParseSetup(" Universal "), def);
  EXPECT_TRUE(def.IsUniversal());
  EXPECT_TRUE(def.cardPresent);
  EXPECT_EQ(def.protectionMask, 0x3000);
  EXPECT_EQ(def.eepromAddressBits, 0);
  EXPECT_EQ(def.ToString(), "universal");
}

TEST(Setup, SocketContents) {
  UnitSetup s = ParseSetup("chip=pic16f876, eeprom=24c64, card=no");
  EXPECT_EQ(s.chip, "PIC16F876");
  EXPECT_EQ(s.protectionMask, 0x3030);
  EXPECT_EQ(s.eeprom, "24C64");
  // A 24C64 holds 64 Kbit, that is 8192 bytes or 2 to the 13th, hence 13 address bits.
  EXPECT_EQ(s.eepromAddressBits, 13);
  EXPECT_FALSE(s.cardPresent);
  EXPECT_FALSE(s.IsUniversal());

  EXPECT_EQ(ParseSetup("chip=PIC16F627").protectionMask, 0x3C00);
  EXPECT_EQ(ParseSetup("chip=PIC16F(C)84").protectionMask, 0x3FF0);
  EXPECT_EQ(ParseSetup("chip=AT90S2343").protectionMask, 0);
  // An explicit mask holds even when the chip option comes after it, so the chip's own mask must
  // not overwrite it.
  EXPECT_EQ(ParseSetup("mask=3030,chip=PIC16F84").protectionMask, 0x3030);
  EXPECT_EQ(ParseSetup("eeprom=24C00").eepromAddressBits, 4);
  EXPECT_EQ(ParseSetup("eeprom=24C256").eepromAddressBits, 15);
  UnitSetup none = ParseSetup("chip=none,eeprom=none");
  EXPECT_FALSE(none.chipPresent);
  EXPECT_FALSE(none.eepromPresent);
}

TEST(Setup, Faults) {
  // Positions and counts are decimal while byte values are hexadecimal: confirm=3:55 means
  // position 3 and byte 0x55, and silent=10 means ten.
  UnitFaults f = ParseSetup(
                     "confirm=3:55,silent=10,echo=5@1,stop=17,control=7:0,control=16:none,"
                     "unknown=3f,drop=40")
                     .faults;
  EXPECT_EQ(f.badConfirmAt, 3);
  EXPECT_EQ(f.badConfirmByte, 0x55);
  EXPECT_EQ(f.silentAfter, 10);
  EXPECT_EQ(f.wrongEchoAt, 5);
  EXPECT_EQ(f.wrongEchoMemType, 1);
  EXPECT_EQ(f.readStopAt, 17);
  // Without an @ part the memory type stays 0, which is why an explicit @0 is refused in the error
  // cases below.
  EXPECT_EQ(f.readStopMemType, 0);
  ASSERT_EQ(f.controlReplies.size(), 2u);
  EXPECT_EQ(f.controlReplies.at(7), std::optional<uint8_t>(0));
  // The key must exist with an empty value: at() would throw if "none" had simply left the entry
  // out.
  EXPECT_EQ(f.controlReplies.at(16), std::nullopt);
  EXPECT_EQ(f.unknownReply, std::optional<uint8_t>(0x3F));
  EXPECT_EQ(f.dropAfter, 40);
  const UnitFaults cells = ParseSetup("wp=yes,clearonly=yes,fill=0f,stuck=12A:5b").faults;
  EXPECT_TRUE(cells.eepromWriteProtected);
  EXPECT_TRUE(cells.eepromClearOnly);
  EXPECT_EQ(cells.eepromFill, std::optional<uint8_t>(0x0F));
  EXPECT_EQ(cells.stuckAt, 0x12A);
  EXPECT_EQ(cells.stuckByte, 0x5B);
}

class SetupRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(SetupRoundTrip, ToStringParsesBackToTheSameSetup) {
  UnitSetup s = ParseSetup(GetParam());
  // Setups are compared instead of texts, so ToString is free to choose its own spelling and
  // order.
  EXPECT_EQ(ParseSetup(s.ToString()), s) << s.ToString();
}

INSTANTIATE_TEST_SUITE_P(Texts, SetupRoundTrip,
                         ::testing::Values("universal", "chip=PIC16F84,eeprom=24C02,card=yes",
                                           "chip=none,eeprom=none,card=no",
                                           "chip=AT90S8515,mask=00FF",
                                           "confirm=2:00,silent=0,echo=0,stop=3@9",
                                           "control=1:55,control=3:none,unknown=AA,drop=7",
                                           "eeprom=24C02,wp=yes,clearonly=yes,fill=0F",
                                           "stuck=7FFF:00",
                                           "chip=PIC16F84,eeprom=24C02,swap=3,badcard=2"));

struct BadSetup {
  const char* text;
  const char* messagePart;
};
// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as the raw bytes of two pointers.
void PrintTo(const BadSetup& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SetupErrors : public ::testing::TestWithParam<BadSetup> {};

TEST_P(SetupErrors, NamesTheProblem) {
  try {
    ParseSetup(GetParam().text);
    FAIL() << "accepted " << GetParam().text;
  } catch (const SetupError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().messagePart), std::string::npos) << e.what();
  }
}

// Several cases sit just past a limit: byte 100 is hexadecimal, so 256, and address 8000 follows
// 7FFF, which the round trip accepts.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetupErrors,
    ::testing::Values(
        BadSetup{"chip=PIC99", "unknown chip 'PIC99'"},
        BadSetup{"eeprom=24C03", "unknown EEPROM '24C03'"},
        BadSetup{"card=maybe", "expected yes or no"},
        BadSetup{"silent=x", "bad number 'x' in 'silent=x'"},
        BadSetup{"confirm=3", "separated by ':'"}, BadSetup{"confirm=0:55", "count from 1"},
        BadSetup{"control=7:100", "too large"}, BadSetup{"echo=1@0", "memory type 0"},
        BadSetup{"speed=9600", "unknown option 'speed'"}, BadSetup{"fast", "unknown option 'fast'"},
        BadSetup{"chip=PIC16F84,chip=PIC16F84A", "given twice"},
        BadSetup{"control=7:AA,control=7:00", "given twice"}, BadSetup{"mask=", "missing value"},
        BadSetup{"wp=maybe", "expected yes or no in 'wp=maybe'"}, BadSetup{"fill=100", "too large"},
        BadSetup{"stuck=12", "separated by ':'"}, BadSetup{"stuck=8000:00", "too large"},
        BadSetup{"swap=x", "bad number 'x' in 'swap=x'"},
        BadSetup{"badcard=0", "cards count from 1"}));

}  // namespace
