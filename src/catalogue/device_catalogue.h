#pragma once
// The device catalogue: one row per item of the processor list and one per item of the EEPROM
// list, in list order. The lists, the script's device names, the link's descriptors and the
// configuration-bit families all read these rows; a new device is one new row. No other module
// is used here.
//
// The simulator (src/sim) keeps its own copy of the device sizes on purpose: it is the tests'
// independent oracle, so a wrong number here cannot make both sides agree.
#include <cstdint>
#include <span>
#include <string>

namespace veldrix {

// The configuration-bit family of a processor (the table of src/configbits it shows).
enum class ConfigFamily { None, Pic16F84, Pic16F87X8k, Pic16F62X, At1200 };
// "tipPIC16F84", "tipPIC16F87X8k", "tipPIC16F62X", "tipAT1200"; None: "tipNO PROCESSOR".
const char* FamilyTag(ConfigFamily family);
// The family whose FamilyTag is tag; None for any other text.
ConfigFamily FamilyOfTag(const std::string& tag);

// The programmer unit's memory types of a processor's program and data memory. link/protocol.h
// names the same numbers (kMemPicProgram, kMemPicData, kMemAvrProgram, kMemAvrData) and the link
// checks at compile time that they agree.
inline constexpr uint8_t kPicProgramMemory = 2;
inline constexpr uint8_t kPicDataMemory = 4;
inline constexpr uint8_t kAvrProgramMemory = 6;
inline constexpr uint8_t kAvrDataMemory = 8;

// The bits of a word the grids show: a PIC's program word has 14, an AVR's 16; data memory and
// EEPROM cells are bytes.
inline constexpr uint8_t kPicProgramWordBits = 14;
inline constexpr uint8_t kAvrProgramWordBits = 16;
inline constexpr uint8_t kByteBits = 8;

// How a descriptor name is tested against a processor row.
enum class NameTest {
  Equals,    // the whole name equals namePart
  Contains,  // the name contains namePart (case-sensitive)
};

struct ProcessorModel {
  const char* listText;    // the item text of the processor list ("AT90S2323[2343]")
  const char* deviceName;  // the descriptor's name: listText cut before '[' ("AT90S2323")
  // The name rule: the names of descriptors this row describes.
  NameTest nameTest;
  const char* namePart;      // compared with or looked for in the name
  const char* alsoContains;  // and the name must also contain this (nullptr: no second test)
  ConfigFamily family;
  uint8_t addressBits;    // program memory: 2^addressBits words
  uint8_t dataBits;       // data EEPROM: 2^dataBits bytes
  uint8_t programMemory;  // memory type of the program memory
  uint8_t dataMemory;     // memory type of the data EEPROM
  bool pic;               // a PIC: configuration area, 14-bit program words, PIC erase and monitor
  bool picVariant;        // the card preparation sends SetPicVariant(true), else (false)
  uint16_t monitorConfigWord;  // written by the card preparation after the variant; 0: none
  uint8_t programWordBits;     // bits of a program word in the grid
  uint8_t dataWordBits;        // bits of a data EEPROM cell in the grid
  // The row of no processor: a descriptor set to it keeps DataBits and the memory codes of the
  // device before, and is a PIC when "PIC" is in its name (see tPRO16::SetDeviceType).
  bool keepsPreviousSizes;
};

struct EepromModel {
  const char* listText;    // the item text of the EEPROM list ("24C64[65]")
  const char* deviceName;  // the descriptor's name: listText cut before '[' ("24C64")
  uint8_t addressBits;     // 2^addressBits bytes
  uint8_t wordBits;        // bits of a cell in the grid
};

std::span<const ProcessorModel> Processors();  // the list in order, "NO PROCESSOR" first
std::span<const EepromModel> Eeproms();        // the list in order, "NO FLASH" first

// The row that a descriptor name selects: the rows' name rules are tested in list order and the
// first that holds decides ("PIC16F627" is the row that also asks for "627", before "PIC16F628"
// that takes every other name containing "PIC16F62"). nullptr when no rule holds, as for any
// name outside the lists but those the contains rules take.
const ProcessorModel* FindProcessor(const std::string& deviceName);
// The EEPROM row whose deviceName equals deviceName exactly; nullptr for any other name.
const EepromModel* FindEeprom(const std::string& deviceName);

// Indexes of a list text in the two lists, -1 when it is not an item.
int ProcessorIndex(const std::string& listText);
int EepromIndex(const std::string& listText);

// "PIC" in a device name, with exact case: how a processor outside the lists is told to be a PIC.
bool NameSaysPic(const std::string& deviceName);

// The AT90S2323 is programmed with the EEPROM beside it reached directly, not as a smart card.
// The two paths that ask about it test the name differently, as they always have: the direct
// EEPROM path asks for exactly "AT90S2323", the smart-card path compares without regard to case.
// The list's own name passes both; only a name in other case (e.g. "at90s2323" from outside the
// list) tells them apart: it is neither read directly nor prepared as a card.
bool IsExactlyAt2323(const std::string& deviceName);       // == "AT90S2323"
bool IsAt2323IgnoringCase(const std::string& deviceName);  // case-insensitive equality

}  // namespace veldrix
