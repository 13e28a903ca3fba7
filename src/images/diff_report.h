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
  ReadZero,    // every byte read 0x00: write-protected or a data line held low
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
  kTextCompareDiffer,  // headline of a compare that found differences
  kTextIdentical,      // "The image and the file are identical"
  kTextDiffCountOne,   // "%1 byte differs, at %2"
  kTextDiffWords,      // "%1 words differ, first at %2" (a compare of the program page)
  kTextDiffWordsOne,   // "%1 word differs, at %2"
  kTextHintReadZero,
  kTextLengthBytes,     // "Lengths differ (in bytes): image %1, file %2"
  kTextLengthWords,     // "Lengths differ (in words): image %1, file %2"
  kTextBeyondBytes,     // "The file holds %1 bytes more than the memory"
  kTextBeyondBytesOne,  // "The file holds %1 byte more than the memory"
  kTextBeyondWords,
  kTextBeyondWordsOne,
  kTextImageEmpty,           // "The image is empty: nothing to compare"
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

// The report lines under the headline of a failed verify. unitBytes is the size of one addressed
// element (2 for a program memory counted in words, else 1): the first address is First /
// unitBytes, as the grid shows it. A word comparison (ImageDiff::WordBits) is already counted in
// words: its counts, its first address and its 4-digit values are taken as they are. It names
// the device's and the image's value and adds a hint. Empty for identical contents.
std::vector<std::string> VerifyReportLines(const ImageDiff& diff, size_t unitBytes,
                                           const DiffTexts& texts);

// The compare of an image with the contents of a file, in the grid's units: bytes, or on the
// program page 16-bit little-endian words with only the bits the processor keeps (14 on a PIC).
// The memory's part [0, capacity) is compared unit by unit; a unit that one side lacks differs
// (its value reads erased). What lies past the memory's end is not compared but reported: the
// file "holds N more than the memory" up to its last unit there that is not erased (an erased
// tail would leave the memory as it is, and a HEX file's gaps read erased). Bytes from keepTo
// on are left out of both sides (a PIC program's configuration area from 0x4000, which the
// configuration panel shows). An empty image is reported as empty and not compared.
struct CompareReport {
  size_t unitBytes = 1;     // 1: bytes, 2: words
  bool imageEmpty = false;  // the image holds nothing: nothing was compared
  size_t imageLength = 0;   // units of each side: its part in the memory and what lies past it
  size_t fileLength = 0;
  size_t fileBeyond = 0;  // units of the file past the memory's end (to its last one not erased)
  size_t differing = 0;   // units in the memory that differ
  size_t first = 0;       // address of the first of them (in units)
  uint32_t imageFirst = 0;
  uint32_t fileFirst = 0;
  size_t bitsSet = 0;      // bits 1 in the file and 0 in the image, over the kept bits
  size_t bitsCleared = 0;  // bits 0 in the file and 1 in the image
  // The grid's marks: both bytes of each differing unit, each with the file's byte (masked).
  std::vector<size_t> markOffsets;
  std::vector<uint8_t> markBytes;

  bool LengthsDiffer() const { return imageLength != fileLength; }
  bool Identical() const {
    return !imageEmpty && differing == 0 && !LengthsDiffer() && fileBeyond == 0;
  }
};

CompareReport CompareImageWithFile(const std::vector<uint8_t>& image,
                                   const std::vector<uint8_t>& file, size_t capacity,
                                   size_t unitBytes, uint16_t wordMask,
                                   size_t keepTo = static_cast<size_t>(-1));

// The lines of a compare's box under its headline ("The image and the file differ"); the
// image-empty text alone for an empty image; empty for identical contents.
std::vector<std::string> CompareReportLines(const CompareReport& report, const DiffTexts& texts);

// Script mode's fixed lines:
//   "verify: N bytes differ, first at 0xAAAA (device DD, image II); bits set S, cleared C"
//   ("verify: 1 byte differs, at 0xAAAA (...); ..." for one byte)
//   "verify: N words differ, first at 0xAAAA (device DDDD, image IIII); ..."  (a word comparison)
//   "verify: hint: ..."  (only when there is a hint)
std::vector<std::string> VerifyScriptLines(const ImageDiff& diff, size_t unitBytes);
// "compare: identical"; "compare: the image is empty"; or, in this order, those that apply:
//   "compare: N bytes differ, first at 0xAAAA (image II, file FF); bits set S, cleared C"
//     (words on the program page: "compare: 1 word differs, at 0x000C (image 1234, file 3FFF)")
//   "compare: lengths differ: image A bytes, file B bytes"
//   "compare: the file holds N bytes more than the memory"
std::vector<std::string> CompareScriptLines(const CompareReport& report);
// "verify: memory: NAME", the script line naming the verified memory.
std::string VerifyMemoryScriptLine(const std::string& memory);

// The erased word of a word comparison ("0x3FFF" for 14 bits, "0xFFFF" for 16).
std::string ErasedWordText(unsigned wordBits);

}  // namespace veldrix
