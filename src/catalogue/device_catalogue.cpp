// The two device tables and their look-ups.
#include "catalogue/device_catalogue.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace veldrix {
namespace {

constexpr char kAt2323[] = "AT90S2323";

constexpr NameTest kEquals = NameTest::Equals, kContains = NameTest::Contains;
constexpr uint8_t kPicProg = kPicProgramMemory, kPicData = kPicDataMemory;
constexpr uint8_t kAvrProg = kAvrProgramMemory, kAvrData = kAvrDataMemory;
constexpr uint8_t kPicWord = kPicProgramWordBits, kAvrWord = kAvrProgramWordBits;
constexpr ConfigFamily kNone = ConfigFamily::None, k84 = ConfigFamily::Pic16F84,
                       k87x = ConfigFamily::Pic16F87X8k, k62x = ConfigFamily::Pic16F62X,
                       kAt = ConfigFamily::At1200;

// The processor list. Each row: list text, descriptor name, name rule (test, name, and also
// contains), family, address bits, data bits, program and data memory types, PIC, PIC variant,
// configuration word of the card preparation, program and data word bits, keeps the previous
// device's sizes. The rules are tested in this order and the first that holds decides; the
// PIC16F627's rule ("PIC16F62" and "627") must stay before the PIC16F628's ("PIC16F62").
constexpr ProcessorModel kProcessors[] = {
    {"NO PROCESSOR", "NO PROCESSOR", kEquals, "NO PROCESSOR", nullptr, kNone, 8, 0, 0, 0, false,
     false, 0, kAvrWord, kByteBits, true},
    {"PIC16F(C)83", "PIC16F(C)83", kEquals, "PIC16F(C)83", nullptr, k84, 9, 6, kPicProg, kPicData,
     true, false, 0, kPicWord, kByteBits, false},
    {"PIC16F(C)84", "PIC16F(C)84", kEquals, "PIC16F(C)84", nullptr, k84, 10, 6, kPicProg, kPicData,
     true, false, 0, kPicWord, kByteBits, false},
    {"PIC16F84A", "PIC16F84A", kEquals, "PIC16F84A", nullptr, k84, 10, 6, kPicProg, kPicData, true,
     true, 0, kPicWord, kByteBits, false},
    {"PIC16F627", "PIC16F627", kContains, "PIC16F62", "627", k62x, 10, 7, kPicProg, kPicData, true,
     true, 0x3F6F, kPicWord, kByteBits, false},
    {"PIC16F628", "PIC16F628", kContains, "PIC16F62", nullptr, k62x, 11, 7, kPicProg, kPicData,
     true, true, 0x3F6F, kPicWord, kByteBits, false},
    {"PIC16F876", "PIC16F876", kEquals, "PIC16F876", nullptr, k87x, 13, 8, kPicProg, kPicData, true,
     true, 0x3F7F, kPicWord, kByteBits, false},
    {"AT90S2323[2343]", kAt2323, kContains, kAt2323, nullptr, kAt, 10, 7, kAvrProg, kAvrData, false,
     false, 0, kAvrWord, kByteBits, false},
    {"AT90S8515", "AT90S8515", kEquals, "AT90S8515", nullptr, kAt, 12, 9, kAvrProg, kAvrData, false,
     false, 0, kAvrWord, kByteBits, false},
};

// The EEPROM list: the 24Cxx family after no EEPROM. A name outside it is looked at as no EEPROM
// by the descriptor (8 address bits, as "NO FLASH").
constexpr EepromModel kEeproms[] = {
    {"NO FLASH", "NO FLASH", 8, kByteBits}, {"24C00", "24C00", 4, kByteBits},
    {"24C01", "24C01", 7, kByteBits},       {"24C02", "24C02", 8, kByteBits},
    {"24C04", "24C04", 9, kByteBits},       {"24C08", "24C08", 10, kByteBits},
    {"24C16", "24C16", 11, kByteBits},      {"24C32", "24C32", 12, kByteBits},
    {"24C64[65]", "24C64", 13, kByteBits},  {"24C128", "24C128", 14, kByteBits},
    {"24C256", "24C256", 15, kByteBits},
};

struct FamilyName {
  ConfigFamily family;
  const char* tag;
};
constexpr FamilyName kFamilyTags[] = {
    {ConfigFamily::None, "tipNO PROCESSOR"},       {ConfigFamily::Pic16F84, "tipPIC16F84"},
    {ConfigFamily::Pic16F87X8k, "tipPIC16F87X8k"}, {ConfigFamily::Pic16F62X, "tipPIC16F62X"},
    {ConfigFamily::At1200, "tipAT1200"},
};

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The rule of a row: == compares the whole name, Contains is a substring test with exact case
// ("pic16f628" holds no row).
bool RuleHolds(const ProcessorModel& row, const std::string& name) {
  if (!(row.nameTest == NameTest::Contains ? Contains(name, row.namePart) : name == row.namePart))
    return false;
  return row.alsoContains == nullptr || Contains(name, row.alsoContains);
}

template <typename Row>
int IndexOfText(std::span<const Row> rows, const std::string& listText) {
  const auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const Row& r) { return listText == r.listText; });
  return it == rows.end() ? -1 : static_cast<int>(std::distance(rows.begin(), it));
}

}  // namespace

const char* FamilyTag(ConfigFamily family) {
  for (const FamilyName& f : kFamilyTags) {
    if (f.family == family) return f.tag;
  }
  return kFamilyTags[0].tag;
}

ConfigFamily FamilyOfTag(const std::string& tag) {
  for (const FamilyName& f : kFamilyTags) {
    if (tag == f.tag) return f.family;
  }
  return ConfigFamily::None;
}

std::span<const ProcessorModel> Processors() { return kProcessors; }
std::span<const EepromModel> Eeproms() { return kEeproms; }

const ProcessorModel* FindProcessor(const std::string& deviceName) {
  for (const ProcessorModel& row : kProcessors) {
    if (RuleHolds(row, deviceName)) return &row;
  }
  return nullptr;
}

const EepromModel* FindEeprom(const std::string& deviceName) {
  for (const EepromModel& row : kEeproms) {
    if (deviceName == row.deviceName) return &row;
  }
  return nullptr;
}

int ProcessorIndex(const std::string& listText) { return IndexOfText(Processors(), listText); }
int EepromIndex(const std::string& listText) { return IndexOfText(Eeproms(), listText); }

bool NameSaysPic(const std::string& deviceName) { return Contains(deviceName, "PIC"); }

bool IsExactlyAt2323(const std::string& deviceName) { return deviceName == kAt2323; }

bool IsAt2323IgnoringCase(const std::string& deviceName) {
  const std::string at2323 = kAt2323;
  return deviceName.size() == at2323.size() &&
         std::equal(deviceName.begin(), deviceName.end(), at2323.begin(),
                    [](unsigned char x, unsigned char y) {
                      return std::toupper(x) == std::toupper(y);
                    });
}

}  // namespace veldrix
