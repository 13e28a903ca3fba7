#pragma once
// The report of a failed verify or of a compare, as lines of text: how many bytes differ, where
// the first one is, the two bytes there, the bits set and cleared, and a hint where the pattern
// points at a cause. The window shows the lines under its headline; script mode prints its own
// fixed one-line form. The user's texts are templates with %1, %2, ... taken from the language
// file by their keys; the English defaults are here.
#include <cstddef>
#include <string>
#include <vector>

#include "images/image_diff.h"

namespace veldrix {

// What the pattern of a verify's differences suggests.
enum class DiffHint {
  None,
  NotWritten,  // every byte read 0xFF (every word erased): not written, write-protected or no
               // device in the socket
  NotErased,   // the device only has bits cleared against the image: not erased before writing
  FewBytes,    // a few scattered bytes: a bad contact or a worn cell
};

// Up to this many differing bytes count as "a few".
constexpr size_t kFewDifferingBytes = 8;

DiffHint HintOf(const ImageDiff& diff);

// One user text: its key in a language section and its English default.
struct ReportText {
  const char* key;
  const char* english;
};

// The report's texts, in the order of DiffTexts' fields.
enum ReportTextId {
  kTextDiffCount,     // "%1 bytes differ, first at %2"
  kTextVerifyBytes,   // "Device %1, image %2 there"
  kTextCompareBytes,  // "Image %1, file %2 there"
  kTextBits,          // "Bits set %1, cleared %2"
  kTextHintNotWritten,
  kTextHintNotErased,
  kTextHintFewBytes,
  kTextCompareDiffer,        // headline of a compare that found differences
  kTextIdentical,            // "The image and the file are identical"
  kTextDiffWords,            // "%1 words differ, first at %2": a program memory counted in words
  kTextHintNotWrittenWords,  // the not-written hint of words; %1 the erased word
  kTextVerifyMemory,         // "Memory: %1", the line naming the verified memory
  kTextConfigMemory,         // the name of the PIC configuration area in that line
  kReportTextCount
};
extern const ReportText kReportTexts[kReportTextCount];

// The texts in use (English unless the window put translations in).
struct DiffTexts {
  std::vector<std::string> text;  // indexed by ReportTextId
  DiffTexts();
  const std::string& operator[](ReportTextId id) const { return text[id]; }
};

// %1, %2, ... of a template replaced by args[0], args[1], ...; other text kept as it is.
std::string FormatTemplate(const std::string& pattern, const std::vector<std::string>& args);

// "0x%04X" of an address.
std::string AddressText(size_t address);

// The report lines under the headline. unitBytes is the size of one addressed element (2 for a
// program memory counted in words, else 1): the first address is First / unitBytes, as the grid
// shows it. A word comparison (ImageDiff::WordBits) is already counted in words: its counts, its
// first address and its 4-digit values are taken as they are. A verify names the device's and the
// image's byte and adds a hint; a compare (found = the file, expected = the image) names the
// image's and the file's byte and adds no hint, since the hints speak of a device. Empty for
// identical contents.
std::vector<std::string> VerifyReportLines(const ImageDiff& diff, size_t unitBytes,
                                           const DiffTexts& texts);
std::vector<std::string> CompareReportLines(const ImageDiff& diff, size_t unitBytes,
                                            const DiffTexts& texts);

// The compare of an image with the contents of a file: found = the file, expected = the image,
// over the longer of the two up to limit bytes (a byte past the end of one side differs). With
// a wordMask other than 0xFFFF both sides first have every whole 16-bit little-endian word ANDed
// with it, as the program grid masks a PIC's words on load.
ImageDiff CompareImageWithFile(std::vector<uint8_t> image, std::vector<uint8_t> file, size_t limit,
                               uint16_t wordMask);

// Script mode's fixed lines:
//   "verify: N bytes differ, first at 0xAAAA (device DD, image II); bits set S, cleared C"
//   "verify: N words differ, first at 0xAAAA (device DDDD, image IIII); ..."  (a word comparison)
//   "verify: hint: ..."  (only when there is a hint)
//   "compare: identical" or "compare: N bytes differ, first at 0xAAAA (image II, file FF); ..."
std::vector<std::string> VerifyScriptLines(const ImageDiff& diff, size_t unitBytes);
std::string CompareScriptLine(const ImageDiff& diff, size_t unitBytes);
// "verify: memory: NAME", the script line naming the verified memory.
std::string VerifyMemoryScriptLine(const std::string& memory);

// The erased word of a word comparison ("0x3FFF" for 14 bits, "0xFFFF" for 16).
std::string ErasedWordText(unsigned wordBits);

}  // namespace veldrix
