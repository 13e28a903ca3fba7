// The device catalogue: the two lists, the rows their names select, the families' tags and the
// AT90S2323 name tests.
#include "catalogue/device_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veldrix;

namespace {

using veldrix::ConfigFamily;
using veldrix::EepromModel;
using veldrix::ProcessorModel;

// "AT90S2323[2343]" gives "AT90S2323". Without a bracket find returns npos, and substr then
// returns the whole text.
std::string CutBeforeBracket(const std::string& text) { return text.substr(0, text.find('[')); }

// Every processor list item, in list order, with the fields its descriptor gets (a fresh one:
// the no-processor row's sizes are those of a descriptor with no device before).
TEST(Catalogue, ProcessorRowsInListOrder) {
  struct Expected {
    // The item's text as the list shows it. The device name below is the same text cut before its
    // bracket, and the two are looked up by different functions.
    const char* listText;
    const char* deviceName;
    ConfigFamily family;
    // The first two are counts of address bits, so sizes are powers of two: 10 and 6 for the
    // PIC16F(C)84 mean 1024 program words and 64 data bytes.
    int addressBits, dataBits, programMemory, dataMemory;
    bool pic, picVariant;
    uint16_t monitorConfigWord;
    int programWordBits;
    bool keepsPreviousSizes;
  };
  // The order counts: each row is compared by position, and that position must also be the index
  // ProcessorIndex returns. A device added to the catalogue needs its row here at the same place.
  const std::vector<Expected> expected = {
      {"NO PROCESSOR", "NO PROCESSOR", ConfigFamily::None, 8, 0, 0, 0, false, false, 0, 16, true},
      {"PIC16F(C)83", "PIC16F(C)83", ConfigFamily::Pic16F84, 9, 6, 2, 4, true, false, 0, 14, false},
      {"PIC16F(C)84", "PIC16F(C)84", ConfigFamily::Pic16F84, 10, 6, 2, 4, true, false, 0, 14,
       false},
      {"PIC16F84A", "PIC16F84A", ConfigFamily::Pic16F84, 10, 6, 2, 4, true, true, 0, 14, false},
      {"PIC16F627", "PIC16F627", ConfigFamily::Pic16F62X, 10, 7, 2, 4, true, true, 0x3F6F, 14,
       false},
      {"PIC16F628", "PIC16F628", ConfigFamily::Pic16F62X, 11, 7, 2, 4, true, true, 0x3F6F, 14,
       false},
      {"PIC16F876", "PIC16F876", ConfigFamily::Pic16F87X8k, 13, 8, 2, 4, true, true, 0x3F7F, 14,
       false},
      {"AT90S2323[2343]", "AT90S2323", ConfigFamily::At1200, 10, 7, 6, 8, false, false, 0, 16,
       false},
      {"AT90S8515", "AT90S8515", ConfigFamily::At1200, 12, 9, 6, 8, false, false, 0, 16, false},
  };
  const auto rows = veldrix::Processors();
  // Stops the test on a different count, since the loop walks the catalogue's rows and would read
  // past the end of the expected ones.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.listText);
    // A reference, not a copy: the lookup below is checked by address, so FindProcessor must
    // return a pointer into the same table that Processors gives out.
    const ProcessorModel& row = rows[i];
    EXPECT_STREQ(row.listText, e.listText);
    EXPECT_STREQ(row.deviceName, e.deviceName);
    EXPECT_EQ(row.deviceName, CutBeforeBracket(row.listText));
    // The descriptor's name selects this very row.
    EXPECT_EQ(veldrix::FindProcessor(row.deviceName), &row);
    EXPECT_EQ(row.family, e.family);
    EXPECT_EQ(row.addressBits, e.addressBits);
    EXPECT_EQ(row.dataBits, e.dataBits);
    EXPECT_EQ(row.programMemory, e.programMemory);
    EXPECT_EQ(row.dataMemory, e.dataMemory);
    EXPECT_EQ(row.pic, e.pic);
    EXPECT_EQ(row.picVariant, e.picVariant);
    EXPECT_EQ(row.monitorConfigWord, e.monitorConfigWord);
    EXPECT_EQ(row.programWordBits, e.programWordBits);
    // The same in each row, the one without a processor included, so it has no column in the table
    // above.
    EXPECT_EQ(row.dataWordBits, 8);
    EXPECT_EQ(row.keepsPreviousSizes, e.keepsPreviousSizes);
    // The index is found by the item's text, the row by its device name. Only AT90S2323[2343] has
    // two different texts, so only that row would show them mixed up.
    EXPECT_EQ(veldrix::ProcessorIndex(row.listText), static_cast<int>(i));
  }
}

TEST(Catalogue, EepromRowsInListOrder) {
  struct Expected {
    const char* listText;
    const char* deviceName;
    // The size in bytes as a power of two: 8 for the 24C02 is 256 bytes, 13 for the 24C64 is 8192.
    // NO FLASH has 8 as well, so this field does not tell whether a device is chosen.
    int addressBits;
  };
  const std::vector<Expected> expected = {
      {"NO FLASH", "NO FLASH", 8}, {"24C00", "24C00", 4},    {"24C01", "24C01", 7},
      {"24C02", "24C02", 8},       {"24C04", "24C04", 9},    {"24C08", "24C08", 10},
      {"24C16", "24C16", 11},      {"24C32", "24C32", 12},   {"24C64[65]", "24C64", 13},
      {"24C128", "24C128", 14},    {"24C256", "24C256", 15},
  };
  const auto rows = veldrix::Eeproms();
  // As with the processors, a different count must end the test before the loop indexes the
  // expected rows.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].listText);
    const EepromModel& row = rows[i];
    EXPECT_STREQ(row.listText, expected[i].listText);
    EXPECT_STREQ(row.deviceName, expected[i].deviceName);
    EXPECT_EQ(row.deviceName, CutBeforeBracket(row.listText));
    EXPECT_EQ(row.addressBits, expected[i].addressBits);
    EXPECT_EQ(row.wordBits, 8);
    // The 24C64 is found here by its cut name, while its index below needs the full text with the
    // bracket.
    EXPECT_EQ(veldrix::FindEeprom(row.deviceName), &row);
    EXPECT_EQ(veldrix::EepromIndex(row.listText), static_cast<int>(i));
  }
}

// Names outside the lists: the first rule that holds decides, and exact rules take no variant.
TEST(Catalogue, ProcessorNameRules) {
  struct Case {
    const char* name;
    const char* selects;  // deviceName of the row, nullptr: none
  };
  // A name with PIC16F62 anywhere in it selects the PIC16F628, or the PIC16F627 if 627 occurs
  // anywhere too, even in front. This is tried before AT90S2323, which may also stand anywhere, so
  // a name with both selects the PIC. The other rows need the whole name, so PIC16F876A and
  // AT90S8515[x] select nothing. Case counts throughout.
  const std::vector<Case> cases = {
      {"XPIC16F62", "PIC16F628"},
      {"PIC16F62", "PIC16F628"},
      {"PIC16F628 627", "PIC16F627"},
      {"627PIC16F62", "PIC16F627"},
      {"PIC16F62 AT90S2323", "PIC16F628"},
      {"AT90S2323[2343]", "AT90S2323"},
      {"xAT90S2323y", "AT90S2323"},
      {"pic16f628", nullptr},
      {"at90s2323", nullptr},
      {"PIC16F876A", nullptr},
      {"PIC16F84", nullptr},
      {"AT90S8515[x]", nullptr},
      {"no processor", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessorModel* row = veldrix::FindProcessor(c.name);
    // No match is a null pointer, not the NO PROCESSOR row, so a caller must test the result
    // before using it.
    if (c.selects == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      // Ends the test on a null row, which the next line would dereference.
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->deviceName, c.selects);
    }
  }
}

TEST(Catalogue, EepromNamesAreExact) {
  // Neither a shorter nor a longer name will do: 24C0 is only the beginning of several rows, and
  // 24C2560 merely begins with 24C256. The item text 24C64[65] is refused too, as rows are found
  // by the cut name.
  for (const char* name : {"24C64[65]", "24c16", "24C", "24C0", "24C2560", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(veldrix::FindEeprom(name), nullptr);
  }
}

// Only item texts have an index: not the descriptor names cut from them, nor other case.
TEST(Catalogue, IndexesOfTextsOutsideTheLists) {
  // The whole text must agree, so the blank at the end of "NO FLASH " is enough to miss. The
  // result is then -1, which must not be used as a list position.
  for (const char* text : {"AT90S2323", "24C64", "no processor", "NO FLASH ", "", "24C512"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(veldrix::ProcessorIndex(text), -1);
    EXPECT_EQ(veldrix::EepromIndex(text), -1);
  }
  // Each list's texts belong to it alone.
  EXPECT_EQ(veldrix::ProcessorIndex("NO FLASH"), -1);
  // Even the two items for no device are not interchangeable between the lists.
  EXPECT_EQ(veldrix::EepromIndex("NO PROCESSOR"), -1);
}

// Tags are checked in both directions, so each family's tag must lead back to that family.
TEST(Catalogue, FamilyTags) {
  struct Case {
    ConfigFamily family;
    const char* tag;
  };
  const std::vector<Case> cases = {
      {ConfigFamily::None, "tipNO PROCESSOR"},       {ConfigFamily::Pic16F84, "tipPIC16F84"},
      {ConfigFamily::Pic16F87X8k, "tipPIC16F87X8k"}, {ConfigFamily::Pic16F62X, "tipPIC16F62X"},
      {ConfigFamily::At1200, "tipAT1200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_STREQ(veldrix::FamilyTag(c.family), c.tag);
    EXPECT_EQ(veldrix::FamilyOfTag(c.tag), c.family);
  }
  // An unknown tag gives None, the same answer as the tag of no processor, so the result alone
  // does not tell the two apart. Case and the leading "tip" both count.
  EXPECT_EQ(veldrix::FamilyOfTag("tippic16f84"), ConfigFamily::None);
  EXPECT_EQ(veldrix::FamilyOfTag("PIC16F84"), ConfigFamily::None);
}

TEST(Catalogue, NameSaysPic) {
  // Only the capital letters PIC are looked for, anywhere in the name. This name passes although
  // FindProcessor has no row for it.
  EXPECT_TRUE(veldrix::NameSaysPic("PIC16F876A"));
  EXPECT_TRUE(veldrix::NameSaysPic("xPICx"));
  EXPECT_FALSE(veldrix::NameSaysPic("pic16f84a"));
  EXPECT_FALSE(veldrix::NameSaysPic("NO PROCESSOR"));
}

// The direct EEPROM path's test is exact, the smart-card path's ignores case.
TEST(Catalogue, At2323NameTests) {
  struct Case {
    const char* name;
    bool exactly, ignoringCase;
  };
  // Both tests compare the whole name, so a bracket or a blank at the end fails even the one that
  // ignores case. The list text AT90S2323[2343] therefore fails here although FindProcessor
  // accepts it; these tests need the cut device name.
  const std::vector<Case> cases = {
      {"AT90S2323", true, true},         {"at90s2323", false, true},   {"At90S2323", false, true},
      {"AT90S2323[2343]", false, false}, {"AT90S2323 ", false, false}, {"AT90S232", false, false},
      {"AT90S8515", false, false},       {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(veldrix::IsExactlyAt2323(c.name), c.exactly);
    EXPECT_EQ(veldrix::IsAt2323IgnoringCase(c.name), c.ignoringCase);
  }
}

}  // namespace
