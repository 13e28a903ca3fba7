// The device tables of tEEPROM and tPRO16, including the fields a processor-less choice keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/teeprom.h"

using namespace veldrix;

namespace {

TEST(Descriptor, CreateStartsEmpty) {
  tPRO16 d;
  EXPECT_EQ(d.DataBits, 0);
  EXPECT_EQ(d.DeviceName, "");
  EXPECT_EQ(d.ProgressCount, 0);
  EXPECT_EQ(d.ProgressStep, 0);
  EXPECT_EQ(d.ErrorText, "");
  EXPECT_EQ(d.Capacity, 0);
  EXPECT_EQ(d.DataCapacity, 0);
  EXPECT_EQ(d.AddressBits, 0);
  EXPECT_EQ(d.ProgramMemory, 0);
  EXPECT_EQ(d.DataMemory, 0);
  EXPECT_EQ(d.Family, "");
}

struct Row {
  bool processor;
  const char* before;  // device set first on the same object ("" = none)
  const char* name;
  int addressBits, capacity, dataBits, dataCapacity, programMemory, dataMemory;
  const char* family;
};

TEST(Descriptor, DeviceTables) {
  const std::vector<Row> rows = {
      // External EEPROMs: the data fields are never touched.
      {false, "", "24C00", 4, 16, 0, 0, 0, 0, ""},
      {false, "", "24C01", 7, 128, 0, 0, 0, 0, ""},
      {false, "", "24C02", 8, 256, 0, 0, 0, 0, ""},
      {false, "", "24C04", 9, 512, 0, 0, 0, 0, ""},
      {false, "", "24C08", 10, 1024, 0, 0, 0, 0, ""},
      {false, "", "24C16", 11, 2048, 0, 0, 0, 0, ""},
      {false, "", "24C32", 12, 4096, 0, 0, 0, 0, ""},
      {false, "", "24C64", 13, 8192, 0, 0, 0, 0, ""},
      {false, "", "24C128", 14, 16384, 0, 0, 0, 0, ""},
      {false, "", "24C256", 15, 32768, 0, 0, 0, 0, ""},
      {false, "", "NO FLASH", 8, 256, 0, 0, 0, 0, ""},
      {false, "", "24C64[65]", 8, 256, 0, 0, 0, 0, ""},
      {false, "", "24c16", 8, 256, 0, 0, 0, 0, ""},
      {false, "24C256", "", 8, 256, 0, 0, 0, 0, ""},
      // Processors outside the lists (the list items are in ListItemsOnAFreshProcessor).
      {true, "", "AT90S2323[2343]", 10, 1024, 7, 128, 6, 8, "tipAT1200"},
      {true, "", "XPIC16F62", 11, 2048, 7, 128, 2, 4, "tipPIC16F62X"},
      {true, "", "PIC16F628 627", 10, 1024, 7, 128, 2, 4, "tipPIC16F62X"},
      {true, "", "PIC16F62 AT90S2323", 11, 2048, 7, 128, 2, 4, "tipPIC16F62X"},
      {true, "", "pic16f628", 8, 256, 0, 1, 0, 0, "tipNO PROCESSOR"},
      // Names that must match exactly (suffix, lower case) fall to the last row.
      {true, "", "PIC16F876A", 8, 256, 0, 1, 0, 0, "tipNO PROCESSOR"},
      {true, "", "AT90S8515[x]", 8, 256, 0, 1, 0, 0, "tipNO PROCESSOR"},
      {true, "", "pic16f84a", 8, 256, 0, 1, 0, 0, "tipNO PROCESSOR"},
      {true, "", "NO PROCESSOR", 8, 256, 0, 1, 0, 0, "tipNO PROCESSOR"},
      // The last row keeps DataBits and the memory codes of the previous device.
      {true, "AT90S8515", "NO PROCESSOR", 8, 256, 9, 512, 6, 8, "tipNO PROCESSOR"},
      {true, "PIC16F876", "pic16f84a", 8, 256, 8, 256, 2, 4, "tipNO PROCESSOR"},
      {true, "NO PROCESSOR", "PIC16F627", 10, 1024, 7, 128, 2, 4, "tipPIC16F62X"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.before) + " -> " + r.name);
    tPRO16 processor;
    tEEPROM eeprom;
    tEEPROM& d = r.processor ? processor : eeprom;
    if (*r.before) d.SetDeviceType(r.before);
    d.SetDeviceType(r.name);
    EXPECT_EQ(d.DeviceName, r.name);
    EXPECT_EQ(d.AddressBits, r.addressBits);
    EXPECT_EQ(d.Capacity, r.capacity);
    EXPECT_EQ(d.DataBits, r.dataBits);
    EXPECT_EQ(d.DataCapacity, r.dataCapacity);
    EXPECT_EQ(d.ErrorText, "");
    if (r.processor) {
      EXPECT_EQ(processor.ProgramMemory, r.programMemory);
      EXPECT_EQ(processor.DataMemory, r.dataMemory);
      EXPECT_EQ(processor.Family, r.family);
      EXPECT_STREQ(veldrix::FamilyTag(processor.ConfigFamily()), r.family);
    }
  }
}

}  // namespace

namespace {

// The processors' ways the device operations and the window ask the descriptor about, after a
// device with other ways.
TEST(Descriptor, ProcessorWays) {
  struct Ways {
    const char* name;
    bool pic, picVariant;
    uint16_t monitorConfigWord;
    uint8_t eraseSubCode, programWordBits;
  };
  const std::vector<Ways> rows = {
      {"NO PROCESSOR", false, false, 0, 5, 16},
      {"pic16f84a", false, false, 0, 5, 16},
      {"PIC16F627", true, true, 0x3F6F, 4, 14},
      // No row holds it, but "PIC" in the name still makes a PIC of it.
      {"PIC16F876A", true, false, 0, 4, 14},
  };
  for (const Ways& r : rows) {
    SCOPED_TRACE(r.name);
    tPRO16 d;
    d.SetDeviceType("PIC16F876");  // ways of a previous device must not stay
    d.SetDeviceType(r.name);
    EXPECT_EQ(d.Pic(), r.pic);
    EXPECT_EQ(d.PicVariant(), r.picVariant);
    EXPECT_EQ(d.MonitorConfigWord(), r.monitorConfigWord);
    EXPECT_EQ(d.EraseSubCode(), r.eraseSubCode);
    EXPECT_EQ(d.ProgramWordBits(), r.programWordBits);
  }
}

}  // namespace

namespace {

// Every item of the processor list, by the descriptor's name (the item text cut before '['), on
// a fresh descriptor: each field the descriptor sets.
TEST(Descriptor, ListItemsOnAFreshProcessor) {
  struct Expected {
    const char* name;
    int addressBits, capacity, dataBits, dataCapacity, programMemory, dataMemory;
    const char* family;
    bool pic, picVariant;
    uint16_t monitorConfigWord;
    uint8_t eraseSubCode, programWordBits;
  };
  const std::vector<Expected> rows = {
      {"NO PROCESSOR", 8, 256, 0, 1, 0, 0, "tipNO PROCESSOR", false, false, 0, 5, 16},
      {"PIC16F(C)83", 9, 512, 6, 64, 2, 4, "tipPIC16F84", true, false, 0, 4, 14},
      {"PIC16F(C)84", 10, 1024, 6, 64, 2, 4, "tipPIC16F84", true, false, 0, 4, 14},
      {"PIC16F84A", 10, 1024, 6, 64, 2, 4, "tipPIC16F84", true, true, 0, 4, 14},
      {"PIC16F627", 10, 1024, 7, 128, 2, 4, "tipPIC16F62X", true, true, 0x3F6F, 4, 14},
      {"PIC16F628", 11, 2048, 7, 128, 2, 4, "tipPIC16F62X", true, true, 0x3F6F, 4, 14},
      {"PIC16F876", 13, 8192, 8, 256, 2, 4, "tipPIC16F87X8k", true, true, 0x3F7F, 4, 14},
      {"AT90S2323", 10, 1024, 7, 128, 6, 8, "tipAT1200", false, false, 0, 5, 16},
      {"AT90S8515", 12, 4096, 9, 512, 6, 8, "tipAT1200", false, false, 0, 5, 16},
  };
  for (const Expected& r : rows) {
    SCOPED_TRACE(r.name);
    tPRO16 d;
    d.SetDeviceType(r.name);
    EXPECT_EQ(d.DeviceName, r.name);
    EXPECT_EQ(d.AddressBits, r.addressBits);
    EXPECT_EQ(d.Capacity, r.capacity);
    EXPECT_EQ(d.DataBits, r.dataBits);
    EXPECT_EQ(d.DataCapacity, r.dataCapacity);
    EXPECT_EQ(d.ProgramMemory, r.programMemory);
    EXPECT_EQ(d.DataMemory, r.dataMemory);
    EXPECT_EQ(d.Family, r.family);
    EXPECT_STREQ(veldrix::FamilyTag(d.ConfigFamily()), r.family);
    EXPECT_EQ(d.Pic(), r.pic);
    EXPECT_EQ(d.PicVariant(), r.picVariant);
    EXPECT_EQ(d.MonitorConfigWord(), r.monitorConfigWord);
    EXPECT_EQ(d.EraseSubCode(), r.eraseSubCode);
    EXPECT_EQ(d.ProgramWordBits(), r.programWordBits);
    EXPECT_EQ(d.ErrorText, "");
  }
}

}  // namespace
