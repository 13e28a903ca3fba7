#include "images/intel_hex.h"

#include <algorithm>
#include <string_view>

#include "platform/file_io.h"

namespace veldrix {

namespace {

constexpr size_t kRecordBytes = 16;
constexpr uint32_t kConfigRecordAddress = 0x4000;
constexpr uint32_t kCombinedDataAddress = 0x4200;
// Four address digits reach byte 0xFFFF; past it the records would need extended addresses.
constexpr size_t kHexAddressLimit = 0x10000;
constexpr const char* kEndRecord = ":00000001FF";
constexpr const char* kDigits = "0123456789ABCDEF";

// Appends the upper-case hex digits of value, at least width of them (more when the value needs
// them).
void AppendHex(std::string& out, uint32_t value, size_t width) {
  char digits[8];
  size_t n = 0;
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  if (n < width) out.append(width - n, '0');
  while (n > 0) out += digits[--n];
}

uint32_t ValueOf(std::string_view text) {
  // Unsigned arithmetic: a long text simply wraps around in 32 bits.
  uint32_t value = 0;
  uint32_t weight = 1;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    unsigned char c = static_cast<unsigned char>(*it);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // Not a hex digit: counts with its character code, no error.
      digit = c;
    }
    value += digit * weight;
    weight *= 16;
  }
  return value;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters from position `from` (counted from 1) on, at most `length` of them; positions
// past the end of the text are simply missing.
std::string_view Field(std::string_view text, size_t from, size_t length) {
  if (from > text.size()) return {};
  return text.substr(from - 1, length);
}

std::string BinaryNameFor(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (base.size() >= 4) {
    std::string tail = base.substr(base.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), AsciiLower);
    if (tail == ".hex") base.resize(base.size() - 4);
  }
  if (base.empty()) base = "NAME";
  return base + ".bin";
}

void RefuseLongPart(const std::string& fileName, const std::string& part, size_t endAddress) {
  if (endAddress <= kHexAddressLimit) return;
  throw FileError(fileName + ": " + part + " of " + std::to_string(endAddress) +
                  " bytes is longer than 64 KiB, which an Intel HEX file without extended address "
                  "records cannot hold; save it under a binary file name (for example " +
                  BinaryNameFor(fileName) + ")");
}

// Data records of `count` bytes of the image from image offset `from`, at record addresses
// starting at `from`: 16 bytes each, the last one shorter.
void AppendDataRecords(std::vector<std::string>& lines, MemoryImage& image, size_t from,
                       size_t count) {
  size_t rest = count;
  while (rest > 0) {
    size_t n = std::min(rest, kRecordBytes);
    lines.push_back(
        FormatHexRecord(image, 0, static_cast<int>(n), static_cast<uint32_t>(from + count - rest)));
    rest -= n;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> PlainLines(const std::string& fileName, MemoryImage& image, size_t count,
                                    bool withConfig, MemoryImage& configImage) {
  RefuseLongPart(fileName, "the image", count);
  std::vector<std::string> lines;
  AppendDataRecords(lines, image, 0, count);
  if (withConfig) {
    // The identification and configuration record: the 16 bytes of the configuration image;
    // words it does not hold go out as the erased word 0x3FFF.
    uint8_t bytes[kRecordBytes];
    for (size_t i = 0; i < kRecordBytes; ++i) bytes[i] = (i % 2 == 0) ? 0xFF : 0x3F;
    configImage.SetPosition(0);
    configImage.Read(bytes, kRecordBytes);
    std::string record = ":10";
    AppendHex(record, kConfigRecordAddress, 4);
    record += "00";
    for (uint8_t b : bytes) AppendHex(record, b, 2);
    lines.push_back(AppendChecksum(record));
  }
  lines.push_back(kEndRecord);
  return lines;
}

std::vector<std::string> CombinedLines(const std::string& fileName, MemoryImage& image,
                                       size_t programBytes, size_t dataBytes) {
  RefuseLongPart(fileName, "the combined image", programBytes);
  RefuseLongPart(fileName, "the combined image", kCombinedDataAddress + dataBytes);
  std::vector<std::string> lines;
  AppendDataRecords(lines, image, 0, programBytes);
  lines.push_back(FormatHexRecord(image, 0, static_cast<int>(kRecordBytes), kConfigRecordAddress));
  AppendDataRecords(lines, image, kCombinedDataAddress, dataBytes);
  lines.push_back(kEndRecord);
  return lines;
}

}  // namespace

uint32_t HexValue(const std::string& text) { return ValueOf(text); }

std::string AppendChecksum(const std::string& record) {
  uint32_t sum = 0;
  for (size_t pos = 2; pos <= record.size(); pos += 2) sum += ValueOf(Field(record, pos, 2));
  std::string out = record;
  AppendHex(out, (256 - sum % 256) % 256, 2);
  return out;
}

std::string FormatHexRecord(MemoryImage& image, int type, int count, uint32_t address) {
  image.SetPosition(address);
  std::string record = ":";
  record.reserve(11 + 2 * static_cast<size_t>(std::max(count, 0)));
  AppendHex(record, static_cast<uint32_t>(count), 2);
  AppendHex(record, address, 4);
  AppendHex(record, static_cast<uint32_t>(type), 2);
  for (int i = 0; i < count; ++i) {
    uint8_t b = 0;
    image.ReadByte(b);
    AppendHex(record, b, 2);
  }
  return AppendChecksum(record);
}

std::vector<std::string> HexFileLines(MemoryImage& image, size_t count, bool withConfig,
                                      MemoryImage& configImage) {
  return PlainLines("HEX file", image, count, withConfig, configImage);
}

std::vector<std::string> CombinedHexFileLines(MemoryImage& image, size_t programBytes,
                                              size_t dataBytes) {
  return CombinedLines("HEX file", image, programBytes, dataBytes);
}

bool WriteHexFile(const std::string& fileName, MemoryImage& image, size_t count, bool withConfig,
                  MemoryImage& configImage) {
  WriteFileAtomically(fileName,
                      JoinLines(PlainLines(fileName, image, count, withConfig, configImage)));
  return true;
}

bool WriteCombinedHexFile(const std::string& fileName, MemoryImage& image, size_t programBytes,
                          size_t dataBytes) {
  WriteFileAtomically(fileName, JoinLines(CombinedLines(fileName, image, programBytes, dataBytes)));
  return true;
}

void ParseHexLines(const std::vector<std::string>& lines, MemoryImage& image) {
  image.Clear();
  if (lines.size() < 2) return;
  // The last line is never used, whatever it holds (normally the end record).
  const size_t used = lines.size() - 1;
  // Every field is at most 4 characters, each worth at most 255 as a digit, so a count stays
  // below 0x1100 and an address below 0x110000: the image never exceeds about 1.07 MiB.
  uint32_t size = 0;
  for (size_t i = 0; i < used; ++i) {
    uint32_t count = ValueOf(Field(lines[i], 2, 2));
    uint32_t address = ValueOf(Field(lines[i], 4, 4));
    size = std::max(size, address + count);
  }
  image.Assign(std::vector<uint8_t>(size, 0xFF));
  for (size_t i = 0; i < used; ++i) {
    const std::string& line = lines[i];
    uint32_t count = ValueOf(Field(line, 2, 2));
    if (count == 0) continue;
    image.SetPosition(ValueOf(Field(line, 4, 4)));
    std::vector<uint8_t> data(count, 0x00);  // pairs past the end of the line read 0
    for (uint32_t j = 0; j < count && 10 + 2 * j <= line.size(); ++j) {
      data[j] = static_cast<uint8_t>(ValueOf(Field(line, 10 + 2 * j, 2)) & 0xFF);
    }
    image.Write(data.data(), data.size());
  }
  image.SetPosition(0);
}

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  const size_t end = std::min(text.size(), text.find('\0'));
  while (pos < end) {
    size_t start = pos;
    while (pos < end && text[pos] != '\r' && text[pos] != '\n') ++pos;
    lines.push_back(text.substr(start, pos - start));
    if (pos < end && text[pos] == '\r') ++pos;
    if (pos < end && text[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace veldrix
