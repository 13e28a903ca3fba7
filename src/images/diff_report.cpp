#include "images/diff_report.h"

#include <algorithm>
#include <cstdio>

namespace veldrix {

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
    {"Diff words", "%1 words differ, first at %2"},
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
      if (wordBits != 0) {
        return "every word read " + ErasedWordText(wordBits) +
               ": not written, write-protected or no device in the socket";
      }
      return "every byte read 0xFF: not written, write-protected or no device in the socket";
    case DiffHint::NotErased:
      return "only cleared bits: not erased before writing";
    case DiffHint::FewBytes:
      return "a few scattered bytes: a bad contact or a worn cell";
    case DiffHint::None:
      break;
  }
  return "";
}

std::string Hex2(unsigned b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", b & 0xFFu);
  return buf;
}

std::string Hex4(unsigned w) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", w & 0xFFFFu);
  return buf;
}

// The grid's address of the first difference: a word comparison counts in words already.
size_t FirstAddress(const ImageDiff& d, size_t unitBytes) {
  if (d.WordBits != 0) return d.First;
  return d.First / (unitBytes ? unitBytes : 1);
}

// The two first values as the report shows them: bytes as 2 hex digits, words as 4.
std::string Value(const ImageDiff& d, bool found) {
  if (d.WordBits != 0) return Hex4(found ? d.FoundFirstWord : d.ExpectedFirstWord);
  return Hex2(found ? d.FoundFirst : d.ExpectedFirst);
}

std::string Count(const ImageDiff& d, size_t unitBytes) {
  return std::to_string(d.Differing) + (d.WordBits != 0 ? " words" : " bytes") +
         " differ, first at " + AddressText(FirstAddress(d, unitBytes));
}

std::string Bits(const ImageDiff& d) {
  return "bits set " + std::to_string(d.BitsSet) + ", cleared " + std::to_string(d.BitsCleared);
}

std::vector<std::string> CommonLines(const ImageDiff& d, size_t unitBytes, const DiffTexts& t,
                                     ReportTextId bytesText, bool foundFirst) {
  if (d.Identical()) return {};
  const ReportTextId count = d.WordBits != 0 ? kTextDiffWords : kTextDiffCount;
  return {FormatTemplate(t[count],
                         {std::to_string(d.Differing), AddressText(FirstAddress(d, unitBytes))}),
          FormatTemplate(t[bytesText], {Value(d, foundFirst), Value(d, !foundFirst)}),
          FormatTemplate(t[kTextBits], {std::to_string(d.BitsSet), std::to_string(d.BitsCleared)})};
}

}  // namespace

DiffHint HintOf(const ImageDiff& d) {
  if (d.Identical()) return DiffHint::None;
  if (d.AllFoundErased) return DiffHint::NotWritten;
  if (d.Differing <= kFewDifferingBytes) return DiffHint::FewBytes;
  if (d.BitsSet == 0) return DiffHint::NotErased;
  return DiffHint::None;
}

DiffTexts::DiffTexts() {
  for (const ReportText& row : kReportTexts) text.emplace_back(row.english);
}

std::string FormatTemplate(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(pattern[i + 1] - '1');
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

std::string AddressText(size_t address) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%04zX", address);
  return buf;
}

std::vector<std::string> VerifyReportLines(const ImageDiff& d, size_t unitBytes,
                                           const DiffTexts& t) {
  std::vector<std::string> lines = CommonLines(d, unitBytes, t, kTextVerifyBytes, true);
  switch (HintOf(d)) {
    case DiffHint::NotWritten:
      lines.push_back(d.WordBits != 0 ? FormatTemplate(t[kTextHintNotWrittenWords],
                                                       {ErasedWordText(d.WordBits)})
                                      : t[kTextHintNotWritten]);
      break;
    case DiffHint::NotErased:
      lines.push_back(t[kTextHintNotErased]);
      break;
    case DiffHint::FewBytes:
      lines.push_back(t[kTextHintFewBytes]);
      break;
    case DiffHint::None:
      break;
  }
  return lines;
}

std::vector<std::string> CompareReportLines(const ImageDiff& d, size_t unitBytes,
                                            const DiffTexts& t) {
  return CommonLines(d, unitBytes, t, kTextCompareBytes, false);
}

std::vector<std::string> VerifyScriptLines(const ImageDiff& d, size_t unitBytes) {
  if (d.Identical()) return {};
  std::vector<std::string> lines = {"verify: " + Count(d, unitBytes) + " (device " +
                                    Value(d, true) + ", image " + Value(d, false) + "); " +
                                    Bits(d)};
  const DiffHint hint = HintOf(d);
  if (hint != DiffHint::None) {
    lines.push_back("verify: hint: " + ScriptHint(hint, d.WordBits));
  }
  return lines;
}

std::string VerifyMemoryScriptLine(const std::string& memory) {
  return "verify: memory: " + memory;
}

std::string ErasedWordText(unsigned wordBits) { return AddressText((1u << wordBits) - 1u); }

std::string CompareScriptLine(const ImageDiff& d, size_t unitBytes) {
  if (d.Identical()) return "compare: identical";
  return "compare: " + Count(d, unitBytes) + " (image " + Value(d, false) + ", file " +
         Value(d, true) + "); " + Bits(d);
}

ImageDiff CompareImageWithFile(std::vector<uint8_t> image, std::vector<uint8_t> file, size_t limit,
                               uint16_t wordMask) {
  if (wordMask != 0xFFFF) {
    for (std::vector<uint8_t>* side : {&image, &file}) {
      for (size_t i = 0; i + 1 < side->size(); i += 2) {
        (*side)[i] = static_cast<uint8_t>((*side)[i] & (wordMask & 0xFF));
        (*side)[i + 1] = static_cast<uint8_t>((*side)[i + 1] & (wordMask >> 8));
      }
    }
  }
  const size_t count = std::min(std::max(image.size(), file.size()), limit);
  return DiffBytes(file, image, count);
}

}  // namespace veldrix
