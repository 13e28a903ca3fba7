/*
 * Checks when a read counts as incomplete and how the question about it is worded. The first test
 * works on the received and expected counts alone, the second on the replacement of numbered
 * placeholders, and the last sends a memory name and both counts through one pattern, which shows
 * that they fill %1, %2 and %3 in the order name, received, expected.
 */
#include "images/read_shortfall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veldrix;

namespace {

TEST(ReadShortfall, IncompleteOnlyWhileBytesAreMissing) {
  struct Row {
    ReadShortfall read;
    bool incomplete;
  };
  // With 0 of 0 nothing was expected, so nothing is missing; 255 of 256 is the closest case that
  // still counts as short.
  const Row rows[] = {{{0, 0}, false}, {{0, 256}, true}, {{255, 256}, true}, {{256, 256}, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.read.Incomplete(), row.incomplete)
        << row.read.received << "/" << row.read.expected;
  }
  ReadShortfall r{10, 64};
  r.Forget();
  EXPECT_FALSE(r.Incomplete());
}

TEST(ReadShortfall, PlaceholdersTakeTheirValues) {
  const std::string values[3] = {"Data Memory", "10", "64"};
  struct Row {
    std::string pattern;
    std::string filled;
  };
  const Row rows[] = {
      {"The %1 image was not read completely (%2 of %3 bytes). Write it anyway?",
       "The Data Memory image was not read completely (10 of 64 bytes). Write it anyway?"},
      // Order and repetition are the language's.
      {"%3/%2 %1 %1", "64/10 Data Memory Data Memory"},
      // No value for %4, and a '%' that is no placeholder, stay as written.
      {"%4 %% 100% %", "%4 %% 100% %"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FillPlaceholders(row.pattern, values, 3), row.filled) << row.pattern;
  }
  // A value is not searched for placeholders again.
  const std::string tricky[1] = {"%2"};
  EXPECT_EQ(FillPlaceholders("%1 %2", tricky, 1), "%2 %2");
}

TEST(ReadShortfall, QuestionNamesTheMemoryAndBothCounts) {
  EXPECT_EQ(ShortfallQuestion("%1: %2 of %3", "Ext.FLASH", ReadShortfall{100, 256}),
            "Ext.FLASH: 100 of 256");
}

}  // namespace
