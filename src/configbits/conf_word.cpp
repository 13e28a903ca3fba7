// Matching, composing and decoding configuration words, the protection test, the device checksum
// and the ID digits.
#include "configbits/tconf.h"

namespace veldrix {

namespace {

constexpr size_t kConfigWordOffset = 14;
constexpr int kIdWords = 4;

// The last option of a group (entries first .. first+count-1) that matches the word, 0-based;
// the first one when none does.
int ChosenOption(const tconf& table, uint16_t word, int first, int count) {
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    if (MatchOption(table, word, first + i).matches) chosen = i;
  }
  return chosen;
}

uint16_t IdNibble(const MemoryImage& configImage, int word) {
  return configImage.WordAt(2 * static_cast<size_t>(word), kErasedWord) & 0xF;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

OptionMatch MatchOption(const tconf& table, uint16_t word, int entry) {
  if ((word & table.OptionMask[entry]) == table.OptionValue[entry]) {
    return {true, table.OptionText[entry]};
  }
  return {false, table.OptionOffText[entry]};
}

ConfSelection DecodeConfigWord(const tconf& table, uint16_t word) {
  ConfSelection selection;
  for (int i = 0; i < table.ItemCount && i < kFirstProtectEntry; ++i) {
    selection.checked[i] = MatchOption(table, word, i).matches;
  }
  selection.protect = ChosenOption(table, word, kFirstProtectEntry, table.ProtectCount);
  selection.osc = ChosenOption(table, word, kFirstOscEntry, table.OscCount);
  return selection;
}

uint16_t ComposeWordOfSelection(const tconf& table, const ConfSelection& selection) {
  // The entries of a family cover disjoint bits, so the 16-bit sum equals the bitwise OR.
  uint16_t word = table.FixedBits;
  for (int i = 0; i < table.ItemCount && i < kFirstProtectEntry; ++i) {
    if (selection.checked[i]) word = static_cast<uint16_t>(word + table.OptionValue[i]);
  }
  if (table.ProtectCount > 0 && selection.protect >= 0 && selection.protect < table.ProtectCount) {
    word = static_cast<uint16_t>(word + table.OptionValue[kFirstProtectEntry + selection.protect]);
  }
  if (table.OscCount > 0 && selection.osc >= 0 && selection.osc < table.OscCount) {
    word = static_cast<uint16_t>(word + table.OptionValue[kFirstOscEntry + selection.osc]);
  }
  return word;
}

uint16_t ProtectionMask(const tconf& table) {
  return table.ProtectCount > 0 ? table.OptionMask[kFirstProtectEntry] : 0;
}

bool IsProtected(const tconf& table, uint16_t word) {
  return (ProtectionMask(table) & static_cast<uint16_t>(~word)) != 0;
}

uint16_t ConfigChecksum(const tconf& table, uint16_t configWord, const MemoryImage& programImage,
                        const MemoryImage& configImage) {
  const uint16_t mask = ProtectionMask(table);
  const uint16_t protectBits = configWord & mask;
  // A word whose protection bits match no option (possible for a word read from a device) is
  // shown as option 1, "CP off", and summed as that option: the whole program.
  int32_t words = table.ProtectFrom[1];
  for (int k = 1; k <= table.ProtectCount; ++k) {
    if (table.OptionValue[kFirstProtectEntry - 1 + k] == protectBits) words = table.ProtectFrom[k];
  }
  // The program words as the device holds them: 14 bits each, whatever the file had above.
  uint16_t sum = 0;
  for (int32_t j = 0; j < words; ++j) {
    sum = static_cast<uint16_t>(
        sum + (programImage.WordAt(2 * static_cast<size_t>(j), kErasedWord) & kErasedWord));
  }
  if (protectBits != mask) {
    // With protection on the ID value joins the sum, word 0 as the most significant digit.
    uint16_t id = 0;
    for (int w = 0; w < kIdWords; ++w)
      id = static_cast<uint16_t>((id << 4) | IdNibble(configImage, w));
    sum = static_cast<uint16_t>(sum + id);
  }
  sum = static_cast<uint16_t>(
      sum + (configImage.WordAt(kConfigWordOffset, kErasedWord) & table.ChecksumMask));
  return sum;
}

std::string IdText(const MemoryImage& configImage) {
  // Word 0 is the last digit here.
  uint16_t id = 0;
  for (int w = kIdWords - 1; w >= 0; --w)
    id = static_cast<uint16_t>((id << 4) | IdNibble(configImage, w));
  return Hex4(id);
}

void WriteIdDigits(const std::string& text, MemoryImage& configImage) {
  if (text.size() != static_cast<size_t>(kIdWords)) return;
  int digits[kIdWords];
  for (int i = 0; i < kIdWords; ++i) {
    // Digit i is character 4 - i (counted from 1): the last character is digit 0.
    digits[i] = HexDigitValue(text[static_cast<size_t>(kIdWords - 1 - i)]);
    if (digits[i] < 0) return;
  }
  for (int i = 0; i < kIdWords; ++i) {
    uint16_t word = digits[i] == 0xF ? kErasedWord : static_cast<uint16_t>(0x3F80 + digits[i]);
    configImage.PutWord(2 * static_cast<size_t>(i), word);
  }
}

std::string Hex4(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  return out;
}

}  // namespace veldrix
