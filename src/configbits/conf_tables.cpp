// The configuration-bit tables of the processor families, as data: one table per family.
#include <span>

#include "configbits/tconf.h"

namespace veldrix {

namespace {

// ProtectFrom placeholder: the program capacity of the processor selected at load time.
constexpr int32_t kCapacity = -1;

struct CheckItemRow {
  uint16_t value;
  uint16_t mask;
  const char* text;     // the bit matches
  const char* offText;  // the bit does not match
};

struct ListOptionRow {
  uint16_t value;
  uint16_t mask;
  const char* text;         // "{E}" stands for the family's end address text
  int32_t protectFrom = 0;  // protection options only: program words the checksum sums
};

// A processor whose name contains `nameContains` gets this row for one protection option instead.
struct ProtectVariantRow {
  const char* nameContains;
  int option;  // 1-based protection option
  ListOptionRow row;
};

struct FamilyTable {
  veldrix::ConfigFamily family;
  uint16_t fixedBits;
  uint16_t checksumMask;
  std::span<const CheckItemRow> items;
  std::span<const ListOptionRow> protect;
  std::span<const ListOptionRow> osc;
  std::span<const ProtectVariantRow> variants;
  // "{E}" in option texts: endIfContains when the processor name contains endNameContains,
  // endOtherwise else.
  const char* endNameContains;
  const char* endIfContains;
  const char* endOtherwise;
};

constexpr CheckItemRow kPic84Items[] = {
    {0x0004, 0x0004, "WDT enabled", "WDT disabled"},
    {0x0008, 0x0008, "PWR disabled", "PWR enabled"},
};
constexpr ListOptionRow kPic84Protect[] = {
    {0x3FF0, 0x3FF0, "CP off", kCapacity},
    {0x0000, 0x3FF0, "CP on", 0},
};
constexpr ListOptionRow kRcOsc[] = {
    {3, 3, "RC"},
    {2, 3, "HC"},
    {1, 3, "XT"},
    {0, 3, "LP"},
};

constexpr CheckItemRow kPic87xItems[] = {
    {0x0004, 0x0004, "WDT enabled", "WDT disabled"},
    {0x0008, 0x0008, "PWR disabled", "PWR enabled"},
    {0x0040, 0x0040, "BODEN enabled", "BODEN disabled"},
    {0x0080, 0x0080, "LVP enabled", "LVP disabled"},
    {0x0100, 0x0100, "CPD off", "CPD on"},
    {0x0200, 0x0200, "WRT enabled", "WRT disabled"},
    {0x0800, 0x0800, "BKBUG disabled", "BKBUG enabled"},
};
constexpr ListOptionRow kPic87xProtect[] = {
    {0x3030, 0x3030, "CP off", kCapacity},
    {0x2020, 0x3030, "1F00h to 1FFFh", 0x1F00},
    {0x1010, 0x3030, "1000h to 1FFFh", 0x1000},
    {0x0000, 0x3030, "0000h to 1FFFh", 0},
};

constexpr CheckItemRow kPic62xItems[] = {
    {0x0004, 0x0004, "WDT enabled", "WDT disabled"},
    {0x0008, 0x0008, "PWR disabled", "PWR enabled"},
    {0x0020, 0x0020, "RA5 is MCLR", "RA5 is digital I/O,"},
    {0x0040, 0x0040, "BODEN enabled", "BODEN disabled"},
    {0x0080, 0x0080, "LVP enabled", "LVP disabled"},
    {0x0100, 0x0100, "CPD off", "CPD on"},
};
constexpr ListOptionRow kPic62xProtect[] = {
    {0x3C00, 0x3C00, "CP off", kCapacity},
    {0x2800, 0x3C00, "0400h to {E}", 0x400},
    {0x1400, 0x3C00, "0200h to {E}", 0x200},
    {0x0000, 0x3C00, "0000h to {E}", 0},
};
// The PIC16F627 has no upper protected half: its option 2 is a second "CP off" that sums the
// whole program, while the word still counts as protected.
constexpr ProtectVariantRow kPic62xVariants[] = {
    {"627", 2, {0x2800, 0x3C00, "CP off", kCapacity}},
};
constexpr ListOptionRow kPic62xOsc[] = {
    {0x13, 0x13, "ER:CLKOUT on RA6, R on RA7"},
    {0x12, 0x13, "ER:I/O on RA6, R on RA7"},
    {0x11, 0x13, "INTRC:CLKOUT on RA6, I/O on RA7"},
    {0x10, 0x13, "INTRC:I/O on RA6, I/O on RA7"},
    {0x03, 0x13, "EXTCLK"},
    {0x02, 0x13, "HS"},
    {0x01, 0x13, "XT"},
    {0x00, 0x13, "LP"},
};

// Lock bits of the AVR processors; the checksum is not used for them, ProtectFrom stays 0.
constexpr ListOptionRow kAt1200Protect[] = {
    {0x0006, 0x0006, "Unlock", 0},
    {0x0002, 0x0006, "Losk WR", 0},
    {0x0000, 0x0006, "Lock WR and Ver ", 0},
};

constexpr FamilyTable kFamilies[] = {
    {veldrix::ConfigFamily::Pic16F84,
     0x0000,
     0x3FFF,
     kPic84Items,
     kPic84Protect,
     kRcOsc,
     {},
     nullptr,
     nullptr,
     nullptr},
    {veldrix::ConfigFamily::Pic16F87X8k,
     0x0400,
     0x3BFF,
     kPic87xItems,
     kPic87xProtect,
     kRcOsc,
     {},
     nullptr,
     nullptr,
     nullptr},
    {veldrix::ConfigFamily::Pic16F62X, 0x0200, 0x3DFF, kPic62xItems, kPic62xProtect, kPic62xOsc,
     kPic62xVariants, "627", "03FFh", "07FFh"},
    {veldrix::ConfigFamily::At1200,
     0x0000,
     0x3FFF,
     {},
     kAt1200Protect,
     {},
     {},
     nullptr,
     nullptr,
     nullptr},
};

bool Contains(const std::string& text, const char* part) {
  return part != nullptr && text.find(part) != std::string::npos;
}

std::string ExpandText(const FamilyTable& family, const std::string& deviceName, const char* text) {
  std::string out = text;
  size_t at = out.find("{E}");
  if (at != std::string::npos) {
    const char* end = Contains(deviceName, family.endNameContains) ? family.endIfContains
                                                                   : family.endOtherwise;
    out.replace(at, 3, end != nullptr ? end : "");
  }
  return out;
}

void PutListOption(tconf& table, int entry, const std::string& text, const ListOptionRow& row) {
  table.OptionValue[entry] = row.value;
  table.OptionMask[entry] = row.mask;
  table.OptionText[entry] = text;
  // List options show the same text whether they match or not.
  table.OptionOffText[entry] = text;
}

}  // namespace

void ClearConfTable(tconf& table) {
  const uint16_t checksumMask = table.ChecksumMask;
  table = tconf{};
  table.ChecksumMask = checksumMask;
}

void FillConfTable(tconf& table, const std::string& family, const std::string& deviceName,
                   int32_t capacity) {
  FillConfTable(table, veldrix::FamilyOfTag(family), deviceName, capacity);
}

void FillConfTable(tconf& table, veldrix::ConfigFamily family, const std::string& deviceName,
                   int32_t capacity) {
  ClearConfTable(table);
  table.ChecksumMask = 0x3FFF;
  for (const FamilyTable& f : kFamilies) {
    if (f.family != family) continue;
    table.FixedBits = f.fixedBits;
    table.ChecksumMask = f.checksumMask;
    table.ItemCount = static_cast<uint16_t>(f.items.size());
    for (size_t i = 0; i < f.items.size(); ++i) {
      table.OptionValue[i] = f.items[i].value;
      table.OptionMask[i] = f.items[i].mask;
      table.OptionText[i] = f.items[i].text;
      table.OptionOffText[i] = f.items[i].offText;
    }
    table.ProtectCount = static_cast<uint16_t>(f.protect.size());
    for (size_t k = 1; k <= f.protect.size(); ++k) {
      ListOptionRow row = f.protect[k - 1];
      for (const ProtectVariantRow& v : f.variants) {
        if (v.option == static_cast<int>(k) && Contains(deviceName, v.nameContains)) row = v.row;
      }
      PutListOption(table, kFirstProtectEntry - 1 + static_cast<int>(k),
                    ExpandText(f, deviceName, row.text), row);
      table.ProtectFrom[k] = row.protectFrom == kCapacity ? capacity : row.protectFrom;
    }
    table.OscCount = static_cast<uint16_t>(f.osc.size());
    for (size_t i = 0; i < f.osc.size(); ++i) {
      PutListOption(table, kFirstOscEntry + static_cast<int>(i),
                    ExpandText(f, deviceName, f.osc[i].text), f.osc[i]);
    }
    return;
  }
}

}  // namespace veldrix
