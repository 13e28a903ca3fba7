#pragma once
// Serial numbers of a production run: where a number goes in the images and how it is written.
//
//   format  bytes for the number N in a field of W bytes (W = 1 .. 8)      largest N
//   bin     N as an unsigned binary number                                256^W - 1
//   bcd     two decimal digits per byte, high digit in the high nibble    10^(2W) - 1
//   dec     W ASCII decimal digits, leading zeros ("00000123")            10^W - 1
//   hex     W ASCII hexadecimal digits, upper case, leading zeros         16^W - 1
// Byte order: big-endian (be, the default) puts the most significant byte, or digit, first at
// the address; little-endian (le) reverses the field.
//
// Where the field goes in a PIC, whose program words keep 14 bits:
//   program ... (bytes)   the field's bytes as they are; every byte that lands in the high half
//                         of a word must be at most 0x3F, or the number does not fit
//   program ... retlw     one byte per word as "retlw k" (0x34kk): a table the program reads
//                         with a computed call; ADDRESS is even, the field takes 2W bytes
//   id ...                the identification words, one hexadecimal digit (nibble) per word,
//                         the field's first digit in the highest word used, so that the panel's
//                         ID field reads the number; each word 0x3F80 + digit (0x3FFF for F),
//                         as the ID field writes them; ADDRESS is the lowest word (0 .. 3), the
//                         field takes 2W words, W at most 2
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "images/memory_image.h"

namespace veldrix {

// A serial-number setting that cannot be used; the message says which part and why.
class SerialNumberError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SerialMemory { Program, Data, Flash, Id };
enum class SerialPlace { Bytes, Retlw };
enum class SerialFormat { Bin, Bcd, Dec, Hex };

struct SerialSetting {
  SerialMemory memory = SerialMemory::Flash;
  uint32_t address = 0;  // byte offset in the image
  int width = 4;         // bytes, 1 .. 8
  SerialFormat format = SerialFormat::Bin;
  uint64_t start = 1;
  uint64_t step = 1;  // at least 1
  bool littleEndian = false;
  SerialPlace place = SerialPlace::Bytes;  // retlw: program memory only
  // Bits a program word keeps (14 for a PIC), set for the run from the chosen processor; 0: the
  // bytes need not fit any word. Not part of the setting's words.
  unsigned wordBits = 0;

  bool operator==(const SerialSetting&) const = default;
};

// "program", "data", "flash", "id"; "bin", "bcd", "dec", "hex".
const char* MemoryWord(SerialMemory memory);
const char* FormatWord(SerialFormat format);
std::optional<SerialMemory> MemoryFromWord(const std::string& word);
std::optional<SerialFormat> FormatFromWord(const std::string& word);

// The largest number the field holds.
uint64_t LargestSerial(int width, SerialFormat format);
bool SerialFits(uint64_t number, const SerialSetting& setting);
// The offset in the field of the first byte that a program word of setting.wordBits bits
// cannot hold, when the field goes into program memory as bytes; nothing when every byte fits.
std::optional<size_t> FieldWordMisfit(const std::vector<uint8_t>& field,
                                      const SerialSetting& setting);
// The field's bytes for number; throws SerialNumberError when it does not fit (the message names
// the number, the width and the format) or the width is outside 1 .. 8.
std::vector<uint8_t> EncodeSerial(uint64_t number, const SerialSetting& setting);
// A decimal number of 1 to 20 digits that fits 64 bits, nothing else around it.
std::optional<uint64_t> ParseDecimal(const std::string& text);
// The bytes in hex, two upper-case digits each, no separator ("0000007B").
std::string BytesHex(const std::vector<uint8_t>& bytes);

// Parses the words "MEMORY ADDRESS WIDTH FORMAT START STEP [le|be] [retlw]" (ADDRESS 0x hex or
// decimal, START and STEP decimal). Throws SerialNumberError with the reason.
SerialSetting ParseSerialSetting(const std::string& text);
// The same words back (ParseSerialSetting(SerialSettingText(s)) == s).
std::string SerialSettingText(const SerialSetting& setting);

// A copy of image with the field at address. When the image is shorter, it grows first with
// the memory's erased bytes: 0xFF, or for program memory the erased word given (low byte
// first; 0x3FFF for a PIC, 0xFFFF for an AVR).
MemoryImage WithSerial(const MemoryImage& image, uint32_t address,
                       const std::vector<uint8_t>& field, uint16_t erasedWord = 0xFFFF);
// The field placed as the setting says: WithSerial for bytes, retlw words in program memory,
// nibbles in identification words 0 .. 3 of a configuration image (erased words 0x3FFF).
MemoryImage PlaceSerial(const MemoryImage& image, const SerialSetting& setting,
                        const std::vector<uint8_t>& field, uint16_t erasedWord = 0xFFFF);
// The bytes the field takes in its memory (2W for retlw, 2 per nibble for id words).
size_t PlacedBytes(const SerialSetting& setting);

}  // namespace veldrix
