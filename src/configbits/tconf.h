#pragma once
// Configuration-bit tables of the processor families, the word <-> selection translation, the
// protection test, the device checksum and the ID digits. No user interface here.
#include <array>
#include <cstdint>
#include <string>

#include "catalogue/device_catalogue.h"
#include "images/memory_image.h"

namespace veldrix {

// Entries 0..15: check items; 16..23: protection options (option k is entry 15 + k);
// 24..32: oscillator options.
constexpr int kFirstProtectEntry = 16;
constexpr int kFirstOscEntry = 24;

struct tconf {
  std::array<uint16_t, 33> OptionValue{};
  std::array<uint16_t, 33> OptionMask{};
  std::array<std::string, 33> OptionText{};
  std::array<std::string, 33> OptionOffText{};
  std::array<int32_t, 9> ProtectFrom{};
  uint16_t ItemCount = 0;
  uint16_t ProtectCount = 0;
  uint16_t OscCount = 0;
  uint16_t ChecksumMask = 0;
  uint16_t FixedBits = 0;
};

// Every word, integer and count to 0 and every text empty; ChecksumMask is left as it is.
void ClearConfTable(tconf& table);
// Fills the table of a configuration family (None leaves every count 0). deviceName and capacity
// are those of the processor at this moment (the PIC16F62X texts and the "CP off" ranges depend
// on them).
void FillConfTable(tconf& table, veldrix::ConfigFamily family, const std::string& deviceName,
                   int32_t capacity);
// The same by the family's tag ("tipPIC16F84", "tipPIC16F87X8k", "tipPIC16F62X", "tipAT1200";
// any other tag leaves every count 0).
void FillConfTable(tconf& table, const std::string& family, const std::string& deviceName,
                   int32_t capacity);

struct OptionMatch {
  bool matches;
  std::string text;
};
OptionMatch MatchOption(const tconf& table, uint16_t word, int entry);

// The panel's selections as indexes: check marks of items 0..ItemCount-1, the chosen protection
// option (0-based, entry 16 + index) and oscillator option (0-based, entry 24 + index).
struct ConfSelection {
  std::array<bool, 16> checked{};
  int protect = 0;
  int osc = 0;
  bool operator==(const ConfSelection&) const = default;
};
ConfSelection DecodeConfigWord(const tconf& table, uint16_t word);
uint16_t ComposeWordOfSelection(const tconf& table, const ConfSelection& selection);

// The protection mask of the family (the mask of its protection options; 0 when it has none).
uint16_t ProtectionMask(const tconf& table);
bool IsProtected(const tconf& table, uint16_t word);

// The device checksum (only meaningful for PICs), in 16-bit arithmetic: the program words, each
// taken as the 14 bits a PIC holds, with the ID (under code protection) and the configuration word.
uint16_t ConfigChecksum(const tconf& table, uint16_t configWord, const MemoryImage& programImage,
                        const MemoryImage& configImage);
// The four ID digits from the low nibbles of ConfigImage words 0..3, word 0 the last digit.
std::string IdText(const MemoryImage& configImage);
// Writes four ID digits (text of four hex digits, last character = digit 0) as the ID words at
// offset 0 of configImage: 0x3FFF for a digit F, 0x3F80 + digit otherwise.
void WriteIdDigits(const std::string& text, MemoryImage& configImage);

// Four upper-case hexadecimal digits.
std::string Hex4(uint16_t value);

}  // namespace veldrix
