// A device name in a script that is no item of its list: a slip of case is taken as the item,
// anything else names the nearest items (or every item when none is near).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "script/item_names.h"
#include "script/script_parse.h"

using namespace veldrix;

namespace {

struct NameCase {
  const char* line;
  // The item the line chooses, or empty when the line is refused.
  const char* item;
  // The whole reason of a refused line, after "script: line 1: ".
  const char* reason;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ScriptItemNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ScriptItemNames, SlipsAreTakenOrAnsweredWithTheNearestItems) {
  const NameCase& c = GetParam();
  const ScriptParse parse = ParseScript(std::string(c.line) + "\n");
  if (*c.item) {
    ASSERT_TRUE(parse.Ok()) << parse.error;
    ASSERT_EQ(parse.commands.size(), 1u);
    EXPECT_EQ(parse.commands[0].text, c.item);
  } else {
    EXPECT_EQ(parse.error, std::string("script: line 1: ") + c.reason);
    EXPECT_TRUE(parse.commands.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptItemNames,
    ::testing::Values(
        // Case alone differs: the item is chosen under its own text.
        NameCase{"processor pic16f84a", "PIC16F84A", ""},
        NameCase{"processor pic16f(c)84", "PIC16F(C)84", ""},
        NameCase{"processor No Processor", "NO PROCESSOR", ""},
        NameCase{"flash 24c64[65]", "24C64[65]", ""}, NameCase{"flash no flash", "NO FLASH", ""},
        // A chip's own name, which an item writes with its alternative.
        NameCase{"processor PIC16F84", "",
                 "the processor list has no item 'PIC16F84'; did you mean 'PIC16F(C)84' or "
                 "'PIC16F84A'?"},
        NameCase{"processor pic16c84", "",
                 "the processor list has no item 'pic16c84'; did you mean 'PIC16F(C)84'?"},
        NameCase{"processor AT90S2323", "",
                 "the processor list has no item 'AT90S2323'; did you mean 'AT90S2323[2343]'?"},
        NameCase{"processor AT90S2343", "",
                 "the processor list has no item 'AT90S2343'; did you mean 'AT90S2323[2343]'?"},
        NameCase{"flash 24C65", "",
                 "the EEPROM list has no item '24C65'; did you mean '24C64[65]'?"},
        // A typing slip, or a name cut short: every item at the same distance.
        NameCase{"processor PIC16F877", "",
                 "the processor list has no item 'PIC16F877'; did you mean 'PIC16F876'?"},
        NameCase{"processor AT90S8535", "",
                 "the processor list has no item 'AT90S8535'; did you mean 'AT90S8515'?"},
        NameCase{"processor PIC16F62", "",
                 "the processor list has no item 'PIC16F62'; did you mean 'PIC16F627' or "
                 "'PIC16F628'?"},
        NameCase{"flash 24C0", "",
                 "the EEPROM list has no item '24C0'; did you mean '24C00', '24C01', '24C02', "
                 "'24C04' or '24C08'?"},
        // Two neighbours swapped count as one slip; a letter too many as well.
        NameCase{"flash 24C265", "",
                 "the EEPROM list has no item '24C265'; did you mean '24C64[65]' or '24C256'?"},
        // Nothing near: the whole list.
        NameCase{"flash 24C512", "",
                 "the EEPROM list has no item '24C512'; its items are 'NO FLASH', '24C00', "
                 "'24C01', '24C02', '24C04', '24C08', '24C16', '24C32', '24C64[65]', '24C128' or "
                 "'24C256'"},
        NameCase{"processor ATmega8", "",
                 "the processor list has no item 'ATmega8'; its items are 'NO PROCESSOR', "
                 "'PIC16F(C)83', 'PIC16F(C)84', 'PIC16F84A', 'PIC16F627', 'PIC16F628', "
                 "'PIC16F876', 'AT90S2323[2343]' or 'AT90S8515'"}));

TEST(ItemSpellings, AnAlternativeReplacesTheCharactersBeforeIt) {
  using S = std::vector<std::string>;
  EXPECT_EQ(ItemSpellings("PIC16F(C)84"), (S{"PIC16F(C)84", "PIC16F84", "PIC16C84"}));
  EXPECT_EQ(ItemSpellings("AT90S2323[2343]"), (S{"AT90S2323[2343]", "AT90S2323", "AT90S2343"}));
  EXPECT_EQ(ItemSpellings("24C64[65]"), (S{"24C64[65]", "24C64", "24C65"}));
  EXPECT_EQ(ItemSpellings("24C02"), (S{"24C02"}));
  // Brackets that hold more than the text before them, or nothing, add no spelling of their own.
  EXPECT_EQ(ItemSpellings("A[BCD]"), (S{"A[BCD]", "A"}));
  EXPECT_EQ(ItemSpellings("AB[]"), (S{"AB[]", "AB"}));
  EXPECT_EQ(ItemSpellings("AB[C"), (S{"AB[C"}));
}

TEST(ItemIgnoringCase, TwoItemsThatDifferOnlyInCaseChooseNeither) {
  EXPECT_EQ(ItemIgnoringCase("ab", {"AB", "Ab"}), std::nullopt);
  EXPECT_EQ(ItemIgnoringCase("ab", {"AB", "AC"}), "AB");
}

}  // namespace
