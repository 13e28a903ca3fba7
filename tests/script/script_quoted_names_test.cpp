// FILE arguments in double quotes: the quotes go, every character between them stays.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script/script_parse.h"

using namespace veldrix;

namespace {

// One line of script and what becomes of its FILE argument. Either file or error is filled, never
// both.
struct QuotedCase {
  const char* name;
  std::string line;
  std::string file;   // the name taken, when error is empty
  std::string error;  // the reason for the line, "" when it is sound
};
void PrintTo(const QuotedCase& c, std::ostream* os) { *os << c.name; }

class ScriptQuotedName : public testing::TestWithParam<QuotedCase> {};

TEST_P(ScriptQuotedName, FileNameOrReason) {
  const QuotedCase& c = GetParam();
  const ScriptParse parse = ParseScript(c.line + "\n");
  // An empty error selects the branch for a sound line. Otherwise the full message is compared,
  // and no command may be left.
  if (c.error.empty()) {
    ASSERT_TRUE(parse.Ok()) << parse.error;
    ASSERT_EQ(parse.commands.size(), 1u);
    EXPECT_EQ(parse.commands[0].text, c.file);
  } else {
    EXPECT_EQ(parse.error, "script: line 1: " + c.error);
    EXPECT_TRUE(parse.commands.empty());
  }
}

// Quotes work only when the argument begins with one: a"b.hex keeps its quote as part of the name.
// Blanks outside the quotes go, those inside stay, so "data.bin " keeps its last blank. Unquoted
// names may hold blanks too, as a b.bin shows. Empty quotes give the same reason as no argument at
// all.
INSTANTIATE_TEST_SUITE_P(
    Names, ScriptQuotedName,
    testing::Values(
        QuotedCase{"Plain", "load-flash a b.bin", "a b.bin", ""},
        QuotedCase{"QuotesRemoved", "load-flash \"a.bin\"", "a.bin", ""},
        QuotedCase{"InnerBlanksKept", "save-flash-as \"my  card.bin\"", "my  card.bin", ""},
        QuotedCase{"BlankAtTheEnd", "save-data-as \"data.bin \"", "data.bin ", ""},
        QuotedCase{"BlankAtTheStart", "export \"  x.hex\"", "  x.hex", ""},
        QuotedCase{"BlanksAroundTheQuotes", "compare-flash   \"c.bin\"  ", "c.bin", ""},
        QuotedCase{"QuoteInsideAnUnquotedName", "load-program a\"b.hex", "a\"b.hex", ""},
        QuotedCase{"NoClosingQuote", "load-data \"d.bin", "",
                   "load-data: the file name has no closing '\"'"},
        QuotedCase{"TextAfterTheClosingQuote", "import \"a.hex\" b", "",
                   "import: text after the closing '\"' of the file name"},
        QuotedCase{"EmptyQuotes", "load-flash \"\"", "", "load-flash needs a file name"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
