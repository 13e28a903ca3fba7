// The verify and compare reports in the user's language: the hint that matches the cause, one
// byte in the singular and more in the plural in every shipped language, the German words for
// reset bits and erased cells, and script mode's fixed English lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_bench.h"
#include "images/diff_report.h"

using namespace veldrix;

namespace {

using ByteList = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// One read-back compared with the common image, and the hint expected both as a value and as
// script text.
struct HintCase {
  const char* name;
  ByteList found;
  DiffHint hint;
  const char* scriptHint;  // after "verify: hint: "; null: no hint line
};

TEST(ReportHints, EachPatternGetsTheHintOfItsCause) {
  const ByteList image = Pattern(32, 0x21);
  ByteList oneOff = image;
  // This change also only clears bits, yet FewBytes is expected: a small count goes before the
  // not-erased pattern. In the same way a read-back of all 0x00 must give ReadZero.
  oneOff[7] = 0x00;
  ByteList onlyCleared = image;
  // The AND can clear bits but never set one, and twelve bytes are too many for the few-bytes
  // hint.
  for (size_t i = 0; i < 12; ++i) onlyCleared[i] &= 0x01;
  ByteList mixed = image;
  // Flipping bits 7 and 0 can both set and clear: 0x21 becomes 0xA0. That fits no pattern, so no
  // hint is expected.
  for (size_t i = 0; i < 12; ++i) mixed[i] ^= 0x81;
  const HintCase cases[] = {
      {"identical", image, DiffHint::None, nullptr},
      {"all 0xFF", ByteList(32, 0xFF), DiffHint::NotWritten,
       "every byte read 0xFF: not written, write-protected or no device in the socket"},
      {"all 0x00", ByteList(32, 0x00), DiffHint::ReadZero,
       "every byte read 0x00: write-protected or a data line held low"},
      {"one byte", oneOff, DiffHint::FewBytes,
       "a few scattered bytes: a bad contact or a worn cell"},
      {"twelve bytes only cleared", onlyCleared, DiffHint::NotErased,
       "only cleared bits: not erased before writing"},
      {"twelve bytes set and cleared", mixed, DiffHint::None, nullptr},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The device's bytes come first and the image second; swapped, set and cleared bits would
    // change places and the not-erased case would fail.
    const ImageDiff d = DiffBytes(c.found, image, image.size());
    EXPECT_EQ(HintOf(d), c.hint);
    const Lines lines = VerifyScriptLines(d, 1);
    // With a hint there are exactly two lines, the hint being the second.
    const bool hinted = lines.size() == 2;
    EXPECT_EQ(hinted, c.scriptHint != nullptr);
    if (hinted) {
      EXPECT_EQ(lines[1], std::string("verify: hint: ") + c.scriptHint);
    }
  }
}

// The report lines of the shipped languages, read from data/inilang.INI as a switch reads them.
class ReportLanguages : public DeviceFixture {
 protected:
  AppCore& StartIn(int language) {
    CoreOptions o;
    // The shipped language file is copied into the working folder, so the test checks the real
    // translations.
    o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
    AppCore& core = CreateCore(o);
    Click([&] { core.ApplyLanguage(language); });
    return core;
  }
};

// Expected texts of one language. Only the one-byte verify is compared in full; the other fields
// are single lines of their reports.
struct LanguageCase {
  int language;
  Lines oneByte;  // verify of one differing byte, at 0x0005, A5 against 05
  std::string twoBytes;
  std::string oneWord;  // compare count of one differing word at 0x0009
  std::string twoWords;
  std::string beyondOne, beyondMany;
  std::string notErasedHint;
};

TEST_F(ReportLanguages, SingularAndPluralInEveryLanguage) {
  ByteList image = Pattern(16);
  ByteList one = image;
  // A5 against 05 differs in the mask A0, hence two bits set and none cleared.
  one[5] = 0xA5;
  ByteList two = one;
  // The second difference lies at a higher address, so the first one reported stays 0x0005.
  two[9] = 0x19;
  const ImageDiff oneDiff = DiffBytes(one, image, 16);
  const ImageDiff twoDiff = DiffBytes(two, image, 16);
  const ByteList words = WordPattern(16);
  ByteList oneWordFile = words;
  // Byte 18 belongs to word 9 at two bytes a word, so the report must give the word address 0x0009
  // and not the byte offset.
  oneWordFile[18] = 0x40;
  ByteList twoWordsFile = oneWordFile;
  // Byte 22 is in word 11, which makes two differing words with the first still at 0x0009.
  twoWordsFile[22] = 0x00;
  const CompareReport oneWord = CompareImageWithFile(words, oneWordFile, 2048, 2, 0x3FFF);
  const CompareReport twoWords = CompareImageWithFile(words, twoWordsFile, 2048, 2, 0x3FFF);
  // The contents are equal and only the memory size differs: 16 bytes against 15 leave 1 beyond
  // the end, and against 12 in the next call leave 4.
  const CompareReport beyondOne = CompareImageWithFile(image, ByteList(image.begin(), image.end()),
                                                       15, 1, 0xFFFF);
  const CompareReport beyondMany = CompareImageWithFile(image, ByteList(image.begin(), image.end()),
                                                        12, 1, 0xFFFF);

  const LanguageCase cases[] = {
      {0,
       {"1 byte differs, at 0x0005", "Device A5, image 05 there", "Bits set 2, cleared 0",
        "Hint: a few scattered bytes: a bad contact or a worn cell"},
       "2 bytes differ, first at 0x0005",
       "1 word differs, at 0x0009",
       "2 words differ, first at 0x0009",
       "The file holds 1 byte more than the memory",
       "The file holds 4 bytes more than the memory",
       "Hint: only cleared bits: not erased before writing"},
      {1,
       {"Различается 1 байт, по адресу 0x0005", "Там в устройстве A5, в образе 05",
        "Битов установлено 2, сброшено 0",
        "Подсказка: несколько отдельных байтов: плохой контакт или изношенная ячейка"},
       "Различаются байтов: 2, первый по адресу 0x0005",
       "Различается 1 слово, по адресу 0x0009",
       "Различаются слов: 2, первое по адресу 0x0009",
       "Файл длиннее памяти на 1 байт",
       "Файл длиннее памяти; лишних байтов: 4",
       "Подсказка: только сброшенные биты: перед записью не стёрто"},
      {2,
       {"1 Byte verschieden, bei 0x0005", "Dort Baustein A5, Abbild 05",
        "Bits gesetzt 2, zurückgesetzt 0",
        "Hinweis: einige verstreute Bytes: schlechter Kontakt oder verschlissene Zelle"},
       "2 Bytes verschieden, das erste bei 0x0005",
       "1 Wort verschieden, bei 0x0009",
       "2 Wörter verschieden, das erste bei 0x0009",
       "Die Datei enthält 1 Byte mehr, als der Speicher fasst",
       "Die Datei enthält 4 Bytes mehr, als der Speicher fasst",
       "Hinweis: nur zurückgesetzte Bits: vor dem Schreiben nicht gelöscht (nicht leer)"},
  };
  // One core goes through all the languages, so each switch also has to replace the texts of the
  // one before.
  AppCore& core = StartIn(0);
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.language);
    Click([&] { core.ApplyLanguage(c.language); });
    // Fetched after the switch, so that the reports are built with the texts of this language.
    const DiffTexts& t = core.ReportTexts();
    EXPECT_EQ(VerifyReportLines(oneDiff, 1, t), c.oneByte);
    EXPECT_EQ(VerifyReportLines(twoDiff, 1, t).front(), c.twoBytes);
    EXPECT_EQ(CompareReportLines(oneWord, t).front(), c.oneWord);
    EXPECT_EQ(CompareReportLines(twoWords, t).front(), c.twoWords);
    // The line about the surplus bytes is the last of its report, while the count checked above is
    // the first.
    EXPECT_EQ(CompareReportLines(beyondOne, t).back(), c.beyondOne);
    EXPECT_EQ(CompareReportLines(beyondMany, t).back(), c.beyondMany);
    EXPECT_EQ(t[kTextHintNotErased], c.notErasedHint);
    // Every text of the report has its own translation (none falls back to English), and the
    // German texts keep "gelöscht" for the erased cell alone.
    if (c.language != 0) {
      // An entry equal to the English text counts as untranslated, so a translation that happens
      // to be spelled the same would fail here too.
      for (int id = 0; id < kReportTextCount; ++id) {
        EXPECT_NE(t[static_cast<ReportTextId>(id)], kReportTexts[id].english)
            << kReportTexts[id].key;
      }
    }
  }
  // Chosen explicitly, so the German checks do not depend on which case ran last.
  Click([&] { core.ApplyLanguage(2); });
  EXPECT_EQ(core.ReportTexts()[kTextBits].find("gelöscht"), std::string::npos);
  EXPECT_NE(core.ReportTexts()[kTextHintNotErased].find("nicht gelöscht"), std::string::npos);
}

// The script functions take no DiffTexts, so the language chosen in a core has no way into these
// lines; no fixture is needed.
TEST(ReportScriptLines, StayEnglishWithTheSingular) {
  const ByteList image = Pattern(16);
  ByteList one = image;
  one[5] = 0xA5;
  EXPECT_EQ(VerifyScriptLines(DiffBytes(one, image, 16), 1),
            (Lines{"verify: 1 byte differs, at 0x0005 (device A5, image 05); bits set 2, cleared 0",
                   "verify: hint: a few scattered bytes: a bad contact or a worn cell"}));
  ByteList two = one;
  // 16 against 06 sets one more bit, which brings the total to 3. The address and the byte pair
  // still describe the first difference.
  two[6] = 0x16;
  EXPECT_EQ(VerifyScriptLines(DiffBytes(two, image, 16), 1).front(),
            "verify: 2 bytes differ, first at 0x0005 (device A5, image 05); bits set 3, cleared 0");
  // Here the image is the first argument and the file the second, and the text names them in that
  // order. The whole result is compared, so a compare adds no hint line.
  EXPECT_EQ(CompareScriptLines(CompareImageWithFile(image, one, 256, 1, 0xFFFF)),
            Lines{"compare: 1 byte differs, at 0x0005 (image 05, file A5); bits set 2, cleared 0"});
}

}  // namespace
