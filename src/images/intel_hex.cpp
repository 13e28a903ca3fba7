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

namespace {

constexpr uint32_t kEndOfFile = 0x01;
constexpr uint32_t kSegmentAddress = 0x02;
constexpr uint32_t kStartSegment = 0x03;
constexpr uint32_t kLinearAddress = 0x04;
constexpr uint32_t kStartLinear = 0x05;

// One record as the reader sees it: the base it is read under, its address and count.
struct RecordPlace {
  size_t line;
  uint64_t base;
  uint32_t address;
  uint32_t count;
};

uint8_t DataByte(std::string_view line, uint32_t index) {
  // Pairs past the end of the line read 0.
  if (10 + 2 * static_cast<size_t>(index) > line.size()) return 0x00;
  return static_cast<uint8_t>(ValueOf(Field(line, 10 + 2 * index, 2)) & 0xFF);
}

// The data records of the lines up to the first end record, each with the base that the
// extended address records before it set.
std::vector<RecordPlace> DataRecords(const std::vector<std::string>& lines) {
  std::vector<RecordPlace> records;
  uint64_t base = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const uint32_t type = ValueOf(Field(line, 8, 2));
    if (type == kEndOfFile) break;
    if (type == kSegmentAddress || type == kLinearAddress) {
      const uint64_t value = (uint64_t{DataByte(line, 0)} << 8) | DataByte(line, 1);
      base = type == kSegmentAddress ? value * 16 : value << 16;
      continue;
    }
    if (type == kStartSegment || type == kStartLinear) continue;
    // Type 00 and every type the format does not name are read as data.
    records.push_back({i, base, ValueOf(Field(line, 4, 4)), ValueOf(Field(line, 2, 2))});
  }
  return records;
}

}  // namespace

HexReadReport ParseHexLines(const std::vector<std::string>& lines, MemoryImage& image) {
  image.Clear();
  HexReadReport report;
  const std::vector<RecordPlace> records = DataRecords(lines);
  if (records.empty()) return report;
  uint64_t origin = records.front().base;
  for (const RecordPlace& r : records) origin = std::min(origin, r.base);
  // Every field is at most 4 characters, each worth at most 255 as a digit, so a record's end
  // relative to its base stays below kLargestHexImage; extended bases can reach further, and
  // what lies past the bound is left out.
  uint64_t size = 0;
  for (const RecordPlace& r : records) {
    const uint64_t start = r.base - origin + r.address;
    if (start < kLargestHexImage) {
      size = std::max(size, std::min<uint64_t>(start + r.count, kLargestHexImage));
    }
    if (start + r.count > kLargestHexImage) {
      const uint64_t kept = start >= kLargestHexImage ? 0 : kLargestHexImage - start;
      const uint64_t first = origin + start + kept;
      if (report.droppedBytes == 0 || first < report.firstDropped) report.firstDropped = first;
      report.droppedBytes += r.count - kept;
    }
  }
  image.Assign(std::vector<uint8_t>(size, 0xFF));
  for (const RecordPlace& r : records) {
    const uint64_t start = r.base - origin + r.address;
    if (r.count == 0 || start >= kLargestHexImage) continue;
    const uint32_t kept =
        static_cast<uint32_t>(std::min<uint64_t>(r.count, kLargestHexImage - start));
    std::vector<uint8_t> data(kept);
    for (uint32_t j = 0; j < kept; ++j) data[j] = DataByte(lines[r.line], j);
    image.SetPosition(static_cast<size_t>(start));
    image.Write(data.data(), data.size());
    report.covered.emplace_back(static_cast<size_t>(start), static_cast<size_t>(start) + kept);
  }
  image.SetPosition(0);
  return report;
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
