/*
 * Turns the result of a comparison into lines of text, in two parallel forms: templates filled
 * from DiffTexts for the window, and fixed English for script mode. A verify arrives as a finished
 * ImageDiff, so VerifyReportLines and VerifyScriptLines only classify it with HintOf and format
 * it. A compare is computed here: CompareImageWithFile walks both sides and fills a CompareReport,
 * which CompareReportLines and CompareScriptLines then render. The two forms share the helpers for
 * addresses and values, so they show the same numbers.
 */
#include "images/diff_report.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace veldrix {

// The rows must stand in the order of ReportTextId: DiffTexts copies them by position and looks
// them up by the enum value, so a row put in the middle without its enum value would shift the
// texts after it. The array size rejects surplus rows, but a missing row would leave null
// pointers, from which DiffTexts cannot build strings.
const ReportText kReportTexts[kReportTextCount] = {
    {"Diff count", "%1 bytes differ, first at %2"},
    {"Diff verify bytes", "Device %1, image %2 there"},
    {"Diff compare bytes", "Image %1, file %2 there"},
    {"Diff bits", "Bits set %1, cleared %2"},
    {"Hint not written",
     "Hint: every byte read 0xFF: not written, write-protected or no device in the socket"},
    {"Hint not erased", "Hint: only cleared bits: not erased before writing"},
    {"Hint few bytes", "Hint: a few scattered bytes: a bad contact or a worn cell"},
    {"Compare differ", "The image and the file differ"},
    {"Compare identical", "The image and the file are identical"},
    {"Diff count one", "%1 byte differs, at %2"},
    {"Diff words", "%1 words differ, first at %2"},
    {"Diff words one", "%1 word differs, at %2"},
    {"Hint read zero", "Hint: every byte read 0x00: write-protected or a data line held low"},
    {"Compare lengths bytes", "Lengths differ (in bytes): image %1, file %2"},
    {"Compare lengths words", "Lengths differ (in words): image %1, file %2"},
    {"Compare beyond bytes", "The file holds %1 bytes more than the memory"},
    {"Compare beyond bytes one", "The file holds %1 byte more than the memory"},
    {"Compare beyond words", "The file holds %1 words more than the memory"},
    {"Compare beyond words one", "The file holds %1 word more than the memory"},
    {"Compare image empty", "The image is empty: nothing to compare"},
    {"Hint not written words",
     "Hint: every word read %1: not written, write-protected or no device in the socket"},
    {"Verify memory", "Memory: %1"},
    {"Verify config memory", "Configuration memory"},
};

namespace {

// The hint bodies of script mode (fixed English, after "verify: hint: ").
std::string ScriptHint(DiffHint hint, unsigned wordBits) {
  switch (hint) {
    case DiffHint::NotWritten:
      // Zero WordBits means a byte comparison. A word comparison names its own erased word
      // instead, since 14-bit words read 0x3FFF, whose high byte is not 0xFF.
      if (wordBits != 0) {
        return "every word read " + ErasedWordText(wordBits) +
               ": not written, write-protected or no device in the socket";
      }
      return "every byte read 0xFF: not written, write-protected or no device in the socket";
    case DiffHint::ReadZero:
      return "every byte read 0x00: write-protected or a data line held low";
    case DiffHint::NotErased:
      return "only cleared bits: not erased before writing";
    case DiffHint::FewBytes:
      return "a few scattered bytes: a bad contact or a worn cell";
    case DiffHint::None:
      break;
  }
  return "";
}

// The hint's text in the user's language; kReportTextCount for DiffHint::None.
ReportTextId HintText(DiffHint hint) {
  switch (hint) {
    case DiffHint::NotWritten:
      return kTextHintNotWritten;
    case DiffHint::ReadZero:
      return kTextHintReadZero;
    case DiffHint::NotErased:
      return kTextHintNotErased;
    case DiffHint::FewBytes:
      return kTextHintFewBytes;
    case DiffHint::None:
      break;
  }
  // One past the last text, so it is no valid index; the caller has to test for it before the
  // lookup.
  return kReportTextCount;
}

// A value as the grid shows it: two hex digits for a byte, four for a word.
std::string HexUnit(uint32_t value, size_t unitBytes) {
  char buf[12];
  if (unitBytes >= 2) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(value & 0xFFFFu));
  } else {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(value & 0xFFu));
  }
  return buf;
}

// A unit size of 0 is taken as 1, which keeps the divisions by it defined.
size_t Unit(size_t unitBytes) { return unitBytes ? unitBytes : 1; }

// The grid's address of a verify's first difference: a word comparison counts in words already.
size_t FirstAddress(const ImageDiff& d, size_t unitBytes) {
  // First is a word index here, and dividing it again would halve the address. A byte comparison
  // with First 25 and unitBytes 2 gives address 12.
  if (d.WordBits != 0) return d.First;
  return d.First / Unit(unitBytes);
}

// A verify's two first values as the report shows them: bytes as 2 hex digits, words as 4.
std::string FirstValue(const ImageDiff& d, bool found) {
  // DiffBytes leaves the two word fields at 0, so WordBits has to decide which pair is read.
  if (d.WordBits != 0) return HexUnit(found ? d.FoundFirstWord : d.ExpectedFirstWord, 2);
  return HexUnit(found ? d.FoundFirst : d.ExpectedFirst, 1);
}

// Script mode's count: "N bytes differ, first at 0xAAAA", "1 byte differs, at 0xAAAA" (words
// alike).
std::string ScriptCount(size_t count, size_t address, bool words) {
  const std::string unit = words ? "word" : "byte";
  if (count == 1) return "1 " + unit + " differs, at " + AddressText(address);
  return std::to_string(count) + " " + unit + "s differ, first at " + AddressText(address);
}

std::string ScriptBits(size_t set, size_t cleared) {
  return "bits set " + std::to_string(set) + ", cleared " + std::to_string(cleared);
}

// The count line in the user's language, singular for one.
std::string CountLine(const DiffTexts& t, size_t count, size_t address, bool words) {
  const ReportTextId id = words ? (count == 1 ? kTextDiffWordsOne : kTextDiffWords)
                                : (count == 1 ? kTextDiffCountOne : kTextDiffCount);
  return FormatTemplate(t[id], {std::to_string(count), AddressText(address)});
}

// The value of the unit at index u of side: little-endian, a missing byte reads 0xFF, masked.
uint32_t UnitValue(const std::vector<uint8_t>& side, size_t end, size_t u, size_t unitBytes,
                   uint32_t mask) {
  // Bytes 0x34, 0x12 give 0x1234. With only 0x34 present the value is 0xFF34, which a 14-bit mask
  // turns into 0x3F34. The caller must keep end within side.size() and unitBytes at 4 or less, the
  // width of value.
  uint32_t value = 0;
  for (size_t k = 0; k < unitBytes; ++k) {
    const size_t at = u * unitBytes + k;
    const uint32_t b = at < end ? side[at] : 0xFFu;
    value |= b << (8 * k);
  }
  return value & mask;
}

// A side's length in units: its part in the memory and, past the memory's end, up to its last
// unit that is not erased.
size_t LengthOf(const std::vector<uint8_t>& side, size_t end, size_t memoryUnits, size_t unitBytes,
                uint32_t mask, size_t& beyond) {
  // Rounded up, so a trailing part of a unit counts as one: 5 bytes in units of 2 make 3 units.
  const size_t units = (end + unitBytes - 1) / unitBytes;
  beyond = 0;
  // Scanning down from the end stops at the last unit that is not erased; erased units before it
  // still count. With 10 units, a memory of 8, unit 9 erased and unit 8 not, beyond becomes 1 and
  // the length 9.
  for (size_t u = units; u > memoryUnits; --u) {
    if (UnitValue(side, end, u - 1, unitBytes, mask) != mask) {
      beyond = u - memoryUnits;
      break;
    }
  }
  return std::min(units, memoryUnits) + beyond;
}

}  // namespace

// The order of the tests decides, since several can hold at once. Three differing bytes with only
// cleared bits give FewBytes, not NotErased. An all-zero read has no set bits either, so it must
// be caught before the NotErased test.
DiffHint HintOf(const ImageDiff& d) {
  if (d.Identical()) return DiffHint::None;
  if (d.AllFoundErased) return DiffHint::NotWritten;
  // A memory that reads 0x00 everywhere was not written at all or cannot drive its data line;
  // it is not a memory that was left unerased.
  if (d.AllFoundZero) return DiffHint::ReadZero;
  // For a word comparison this limit counts words, because Differing does.
  if (d.Differing <= kFewDifferingBytes) return DiffHint::FewBytes;
  // With no bit set, each differing bit is 0 in the device and 1 in the image. A larger difference
  // with bits changed both ways gets no hint.
  if (d.BitsSet == 0) return DiffHint::NotErased;
  return DiffHint::None;
}

// Copies the English defaults in table order, so that a ReportTextId is a valid index. operator[]
// does not check its index, so whoever replaces texts must keep the vector at its full length.
DiffTexts::DiffTexts() {
  for (const ReportText& row : kReportTexts) text.emplace_back(row.english);
}

// Works in a single pass and does not scan inserted arguments again, so a "%1" inside an argument
// stays as it is. Only one digit is read: "%12" is the first argument followed by "2".
std::string FormatTemplate(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(pattern[i + 1] - '1');
      // A placeholder without an argument falls through and is copied literally, the percent sign
      // now and its digit on the next round.
      if (n < args.size()) {
        out += args[n];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Four digits are the minimum, not a limit: 0x12345 is written in full. The buffer has room for
// the 16 digits of a 64-bit size_t.
std::string AddressText(size_t address) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%04zX", address);
  return buf;
}

std::vector<std::string> VerifyReportLines(const ImageDiff& d, size_t unitBytes,
                                           const DiffTexts& t) {
  if (d.Identical()) return {};
  const bool words = d.WordBits != 0;
  // These three lines are present for every difference; only the hint after them is optional.
  std::vector<std::string> lines = {
      CountLine(t, d.Differing, FirstAddress(d, unitBytes), words),
      FormatTemplate(t[kTextVerifyBytes], {FirstValue(d, true), FirstValue(d, false)}),
      FormatTemplate(t[kTextBits], {std::to_string(d.BitsSet), std::to_string(d.BitsCleared)})};
  const DiffHint hint = HintOf(d);
  // The word form carries a placeholder for the erased word, so it is handled before HintText,
  // which only knows the byte text.
  if (hint == DiffHint::NotWritten && words) {
    lines.push_back(FormatTemplate(t[kTextHintNotWrittenWords], {ErasedWordText(d.WordBits)}));
  } else if (const ReportTextId text = HintText(hint); text != kReportTextCount) {
    lines.push_back(t[text]);
  }
  return lines;
}

std::vector<std::string> VerifyScriptLines(const ImageDiff& d, size_t unitBytes) {
  if (d.Identical()) return {};
  // One byte read as FF where the image has 3C, at 0x0010, gives "verify: 1 byte differs, at
  // 0x0010 (device FF, image 3C); bits set 4, cleared 0".
  std::vector<std::string> lines = {
      "verify: " + ScriptCount(d.Differing, FirstAddress(d, unitBytes), d.WordBits != 0) +
      " (device " + FirstValue(d, true) + ", image " + FirstValue(d, false) + "); " +
      ScriptBits(d.BitsSet, d.BitsCleared)};
  const DiffHint hint = HintOf(d);
  if (hint != DiffHint::None) lines.push_back("verify: hint: " + ScriptHint(hint, d.WordBits));
  return lines;
}

std::string VerifyMemoryScriptLine(const std::string& memory) {
  return "verify: memory: " + memory;
}

// For 14 bits the shift gives 0x4000, and less one 0x3FFF. wordBits must be below the width of
// unsigned for the shift to be defined.
std::string ErasedWordText(unsigned wordBits) { return AddressText((1u << wordBits) - 1u); }

// Measures both lengths first, then compares unit by unit inside the memory, collecting counts,
// the first difference and the grid's marks in the same pass.
CompareReport CompareImageWithFile(const std::vector<uint8_t>& image,
                                   const std::vector<uint8_t>& file, size_t capacity,
                                   size_t unitBytes, uint16_t wordMask, size_t keepTo) {
  CompareReport r;
  r.unitBytes = Unit(unitBytes);
  const size_t ub = r.unitBytes;
  // Only 2-byte units use wordMask, so bits the processor does not keep cannot cause a difference;
  // a byte compare ignores the argument.
  const uint32_t mask = ub == 1 ? 0xFFu : ub == 2 ? static_cast<uint32_t>(wordMask) : 0xFFFFFFFFu;
  // Both sides are cut at keepTo here. The steps below must use these ends rather than size(), or
  // the excluded tail would enter the lengths and the compare.
  const size_t imageEnd = std::min(image.size(), keepTo);
  const size_t fileEnd = std::min(file.size(), keepTo);
  const size_t memoryUnits = capacity / ub;
  size_t imageBeyond = 0;
  r.imageLength = LengthOf(image, imageEnd, memoryUnits, ub, mask, imageBeyond);
  r.fileLength = LengthOf(file, fileEnd, memoryUnits, ub, mask, r.fileBeyond);
  // Tested after the lengths are set, so the report of an empty image still carries the file's
  // length.
  if (imageEnd == 0) {
    r.imageEmpty = true;
    return r;
  }
  const size_t imageUnits = (imageEnd + ub - 1) / ub;
  const size_t fileUnits = (fileEnd + ub - 1) / ub;
  // Runs to the end of the longer side, but not past the memory. An image of 4 units, a file of 6
  // and a memory of 5 compare 5 units, and unit 4 differs because the image lacks it.
  const size_t count = std::min(std::max(imageUnits, fileUnits), memoryUnits);
  for (size_t u = 0; u < count; ++u) {
    const uint32_t i = UnitValue(image, imageEnd, u, ub, mask);
    const uint32_t f = UnitValue(file, fileEnd, u, ub, mask);
    // A unit one side lacks differs, also where the other side holds the erased value.
    if (i == f && u < imageUnits && u < fileUnits) continue;
    if (r.differing == 0) {
      r.first = u;
      r.imageFirst = i;
      r.fileFirst = f;
    }
    ++r.differing;
    // Image 0x0F against file 0x3C counts 2 bits set (0x30) and 2 cleared (0x03).
    r.bitsSet += static_cast<size_t>(std::popcount(f & ~i & mask));
    r.bitsCleared += static_cast<size_t>(std::popcount(~f & i & mask));
    for (size_t k = 0; k < ub; ++k) {
      // Marks are byte offsets even when units are words: word 12 marks bytes 24 and 25, and a
      // file value of 0x1234 stores 0x34 and then 0x12.
      r.markOffsets.push_back(u * ub + k);
      r.markBytes.push_back(static_cast<uint8_t>(f >> (8 * k)));
    }
  }
  return r;
}

// Each condition adds its lines independently, so an identical compare falls through them and
// returns an empty list.
std::vector<std::string> CompareReportLines(const CompareReport& r, const DiffTexts& t) {
  if (r.imageEmpty) return {t[kTextImageEmpty]};
  const bool words = r.unitBytes == 2;
  std::vector<std::string> lines;
  if (r.differing > 0) {
    lines.push_back(CountLine(t, r.differing, r.first, words));
    lines.push_back(FormatTemplate(t[kTextCompareBytes], {HexUnit(r.imageFirst, r.unitBytes),
                                                          HexUnit(r.fileFirst, r.unitBytes)}));
    lines.push_back(
        FormatTemplate(t[kTextBits], {std::to_string(r.bitsSet), std::to_string(r.bitsCleared)}));
  }
  // Lengths can differ without a differing unit. For a memory and image of 8 units and a file of
  // 10 whose last unit is not erased, the report holds only this line (8 and 10) and the one for 2
  // units beyond.
  if (r.LengthsDiffer()) {
    lines.push_back(FormatTemplate(t[words ? kTextLengthWords : kTextLengthBytes],
                                   {std::to_string(r.imageLength), std::to_string(r.fileLength)}));
  }
  // Tested apart from the lengths, because an image that also runs past the memory can have the
  // same length as the file.
  if (r.fileBeyond > 0) {
    const bool one = r.fileBeyond == 1;
    const ReportTextId id = words ? (one ? kTextBeyondWordsOne : kTextBeyondWords)
                                  : (one ? kTextBeyondBytesOne : kTextBeyondBytes);
    lines.push_back(FormatTemplate(t[id], {std::to_string(r.fileBeyond)}));
  }
  return lines;
}

std::vector<std::string> CompareScriptLines(const CompareReport& r) {
  // An empty image is reported as empty even against an empty file, as Identical() is false for
  // it.
  if (r.imageEmpty) return {"compare: the image is empty"};
  if (r.Identical()) return {"compare: identical"};
  const bool words = r.unitBytes == 2;
  const std::string unit = words ? " words" : " bytes";
  std::vector<std::string> lines;
  if (r.differing > 0) {
    lines.push_back("compare: " + ScriptCount(r.differing, r.first, words) + " (image " +
                    HexUnit(r.imageFirst, r.unitBytes) + ", file " +
                    HexUnit(r.fileFirst, r.unitBytes) + "); " +
                    ScriptBits(r.bitsSet, r.bitsCleared));
  }
  if (r.LengthsDiffer()) {
    lines.push_back("compare: lengths differ: image " + std::to_string(r.imageLength) + unit +
                    ", file " + std::to_string(r.fileLength) + unit);
  }
  if (r.fileBeyond > 0) {
    // Only this count has a singular form; the lengths line above uses the plural unit for 1 too.
    const std::string beyondUnit = r.fileBeyond == 1 ? (words ? " word" : " byte") : unit;
    lines.push_back("compare: the file holds " + std::to_string(r.fileBeyond) + beyondUnit +
                    " more than the memory");
  }
  return lines;
}

}  // namespace veldrix
