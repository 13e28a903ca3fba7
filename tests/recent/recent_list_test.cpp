// The shifting of the recent lists: which entry lands where, for files and for project slots.
#include "recent/recent_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veldrix;

namespace {

using List = std::vector<std::string>;

// One call of BringToTop on a copy of before. from is an index into the list, and from equal to
// the size stands for a newcomer that has no place in it yet.
struct BringCase {
  const char* name;
  List before;
  size_t from;
  List after;
};
void PrintTo(const BringCase& c, std::ostream* os) { *os << c.name; }

class BringToTopTable : public ::testing::TestWithParam<BringCase> {};

TEST_P(BringToTopTable, MovesTheEntriesAboveDown) {
  const BringCase& c = GetParam();
  List entries = c.before;
  // The span lets the call shift the entries in place, so the list can neither grow nor shrink.
  BringToTop(std::span<std::string>(entries), c.from);
  EXPECT_EQ(entries, c.after);
}

// With from 2 in a b c d, c is lifted out, a and b move down one place and d below stays: c a b d.
// With from 4, the size, all move down, d drops out and the top still holds the old a, the place
// where a caller puts the new entry.
const BringCase kBring[] = {
    {"TopStays", {"a", "b", "c", "d"}, 0, {"a", "b", "c", "d"}},
    {"SecondComesUp", {"a", "b", "c", "d"}, 1, {"b", "a", "c", "d"}},
    {"MiddleComesUpBelowStays", {"a", "b", "c", "d"}, 2, {"c", "a", "b", "d"}},
    {"LastComesUp", {"a", "b", "c", "d"}, 3, {"d", "a", "b", "c"}},
    {"NewcomerPushesTheLastOutTopKept", {"a", "b", "c", "d"}, 4, {"a", "a", "b", "c"}},
    {"NewcomerOnEmptyPlaces", {"a", "", "", ""}, 4, {"a", "a", "", ""}},
    {"OneEntryNewcomer", {"a"}, 1, {"a"}},
    {"EmptyList", {}, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, BringToTopTable, ::testing::ValuesIn(kBring),
                         [](const auto& p) { return std::string(p.param.name); });

// In a list of two, 2 is the last value allowed, as the newcomer. 3 throws, and the entries must
// be untouched afterwards.
TEST(BringToTop, PlaceBeyondANewcomerIsRefused) {
  List entries = {"a", "b"};
  EXPECT_THROW(BringToTop(std::span<std::string>(entries), 3), std::out_of_range);
  EXPECT_EQ(entries, (List{"a", "b"}));
}

// A row of several fields moves as a whole (the project slots: seven strings and a path).
TEST(BringToTop, RowsMoveWhole) {
  struct Row {
    int a;
    std::string b;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows = {{0, "zero"}, {1, "one"}, {2, "two"}};
  BringToTop(std::span<Row>(rows), 2);
  EXPECT_EQ(rows, (std::vector<Row>{{2, "two"}, {0, "zero"}, {1, "one"}}));
  // from 3 equals the size, so {1, "one"} falls off the end and the top row is left standing
  // twice.
  BringToTop(std::span<Row>(rows), 3);
  EXPECT_EQ(rows, (std::vector<Row>{{2, "two"}, {2, "two"}, {0, "zero"}}));
}

// changed is the expected return value of AddRecent: false only for the case whose name already
// stands on top.
struct AddCase {
  const char* name;
  List before;
  std::string added;
  bool changed;
  List after;
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddRecentTable : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddRecentTable, PutsTheNameOnTop) {
  const AddCase& c = GetParam();
  List entries = c.before;
  EXPECT_EQ(AddRecent(std::span<std::string>(entries), c.added), c.changed);
  EXPECT_EQ(entries, c.after);
}

// A name found in the list comes up from its own place, while one not found pushes the last entry
// out. The comparison is exact, so "b" is new beside "B" and "c" is lost.
const AddCase kAdd[] = {
    {"NewNameOnAFullList",
     {"a", "b", "c", "d", "e", "f", "g", "h"},
     "x",
     true,
     {"x", "a", "b", "c", "d", "e", "f", "g"}},
    {"NewNameOnAnEmptyList", {"", "", "", ""}, "x", true, {"x", "", "", ""}},
    {"NewNameFillsTheFirstEmptyPlaceBelow", {"a", "b", "", ""}, "x", true, {"x", "a", "b", ""}},
    {"TopNameAgain", {"a", "b", "c"}, "a", false, {"a", "b", "c"}},
    {"NameFromTheMiddle", {"a", "b", "c", "d"}, "c", true, {"c", "a", "b", "d"}},
    {"NameFromTheBottom", {"a", "b", "c", "d"}, "d", true, {"d", "a", "b", "c"}},
    // The last place of a duplicated name counts; the earlier copy moves down with the rest.
    {"DuplicateLastPlaceCounts", {"a", "x", "b", "x"}, "x", true, {"x", "a", "x", "b"}},
    {"TopAndBelowDuplicate", {"x", "a", "x", "b"}, "x", true, {"x", "x", "a", "b"}},
    {"NamesCompareExactly", {"a", "B", "c"}, "b", true, {"b", "a", "B"}},
};

INSTANTIATE_TEST_SUITE_P(Table, AddRecentTable, ::testing::ValuesIn(kAdd),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
