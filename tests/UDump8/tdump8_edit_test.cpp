// Edit mode of the hex dump grid: entry parsing, the range check, writing back into the copy,
// the Shift-drag selection and what it highlights.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "UDump8/tdump8.h"

using namespace veldrix;

namespace {

const std::string kRange = Tdump8::kRangeText;
const std::string kFormat = Tdump8::kFormatText;

// A grid that is loaded and already in edit mode, with its messages and change reports recorded.
// The handlers hold the address of this object, so it must not be copied or moved after
// construction.
struct EditGrid {
  Tdump8 grid;
  std::vector<std::string> messages;
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  // Messages and changes share this list so that their order can be checked; a test may add its
  // own entries, as the click test does.
  std::vector<std::string> events;

  EditGrid(std::vector<uint8_t> bytes, uint8_t width) {
    grid.ShowMessage = [this](const std::string& t) {
      messages.push_back(t);
      events.push_back("message");
    };
    grid.OnChange = [this](Tdump8& sender, TOutInf& info) {
      EXPECT_EQ(&sender, &grid);
      changes.emplace_back(info.First, info.Last);
      events.push_back("change");
    };
    // The image ends with the constructor. Later edits work on the grid's own ImageCopy, so
    // nothing refers back to it.
    MemoryImage image(std::move(bytes));
    grid.LoadImage(image, width);
    grid.SetEditData(true);
  }
};

// ---------------------------------------------------------------- parsing

struct HexCase {
  const char* text;
  uint32_t value;
  // The parser returns a value even when it sets this flag, and both are compared.
  bool bad;
};
void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexTest, Value) {
  bool bad = false;
  EXPECT_EQ(Tdump8::ParseHex(GetParam().text, bad), GetParam().value);
  EXPECT_EQ(bad, GetParam().bad);
}

// A character that is no hex digit still adds its code at its place: "zz" gives 90 * 16 + 90 =
// 1530, " 1" gives 32 * 16 + 1 = 513 and "-1" gives 45 * 16 + 1 = 721. These values matter because
// the range check still sees them after the format message. An empty text is 0 and no error.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexTest,
    ::testing::Values(HexCase{"", 0, false}, HexCase{"0", 0, false}, HexCase{"1ff", 0x1FF, false},
                      HexCase{"aBcD", 0xABCD, false}, HexCase{"FFFFFFFF", 0xFFFFFFFF, false},
                      // only the last eight digits count
                      HexCase{"123456789", 0x23456789, false},
                      // other characters count with their (upper-cased) code
                      HexCase{"zz", 90 + 90 * 16, true}, HexCase{"ZZ", 90 + 90 * 16, true},
                      HexCase{"g", 'G', true}, HexCase{" 1", 1 + 32 * 16, true},
                      HexCase{"-1", 1 + '-' * 16, true}));

struct DecimalCase {
  const char* text;
  uint32_t value;
  bool bad;
};
void PrintTo(const DecimalCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimalTest, Value) {
  bool bad = false;
  EXPECT_EQ(Tdump8::ParseDecimal(GetParam().text, bad), GetParam().value) << GetParam().text;
  EXPECT_EQ(bad, GetParam().bad) << GetParam().text;
}

// The text is read as a signed 32-bit number and returned as its bit pattern, so "-1" is
// 0xFFFFFFFF and 2147483648 is already out of range. Failures return 0xFFFFFFFF as well, so the
// flag alone tells a bad text from "-1". Unlike in hex, an empty text is an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalTest,
    ::testing::Values(
        DecimalCase{"0", 0, false}, DecimalCase{"255", 255, false}, DecimalCase{"+12", 12, false},
        DecimalCase{"-1", 0xFFFFFFFF, false}, DecimalCase{"2147483647", 0x7FFFFFFF, false},
        DecimalCase{"-2147483648", 0x80000000, false}, DecimalCase{"2147483648", 0xFFFFFFFF, true},
        DecimalCase{"", 0xFFFFFFFF, true}, DecimalCase{"-", 0xFFFFFFFF, true},
        DecimalCase{"1a", 0xFFFFFFFF, true}, DecimalCase{"99999999999999", 0xFFFFFFFF, true}));

// ---------------------------------------------------------------- entries

struct EntryCase {
  const char* name;
  uint8_t width;
  bool hex;
  std::string text;
  std::vector<std::string> messages;
  // The text the cell shows afterwards: the entry as typed if it was taken, or else the old text.
  std::string cellAfter;
  std::vector<uint8_t> copyAfter;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

// BeginEdit keeps the cell's text in OldText, and SetEditText parses the entry, compares it with
// the width's limit and then either writes the bytes or puts the old text back. The cell at column
// 1, row 0 starts at offset 0 of the copy, so an accepted value changes the first one, two or four
// bytes.
TEST_P(EntryTest, CheckAndWriteBack) {
  const EntryCase& c = GetParam();
  EditGrid g({0x11, 0x22, 0x33, 0x44}, c.width);
  // Has to come before the old text is read, since the flag decides whether 0x11 is shown as "11"
  // or "17".
  g.grid.SetDataHex(c.hex);
  const std::string old = g.grid.Cell(1, 0);
  EXPECT_EQ(g.grid.BeginEdit(1, 0), "") << "the editor starts empty";
  EXPECT_EQ(g.grid.OldText, old);
  g.grid.SetEditText(1, 0, c.text);
  EXPECT_EQ(g.messages, c.messages);
  EXPECT_EQ(g.grid.Cell(1, 0), c.cellAfter);
  EXPECT_EQ(g.grid.ImageCopy.Bytes(), c.copyAfter);
}

// A bad text can bring two messages: "zz" is 1530 and a bad decimal is 0xFFFFFFFF, and both exceed
// 0xFF. At 32 bits nothing exceeds the mask, so "x" brings the format message alone and the old
// value 0x44332211 returns as 1144201745. "-2" is taken there and stored as FE FF FF FF. At 14
// bits the load has already turned 44 into 04, which is why the copies end in 04. The accepted "a"
// stays "a" and is not rewritten as "0A".
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    ::testing::Values(
        EntryCase{"HexTooLarge", 8, true, "1ff", {kRange}, "11", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{"HexEmptyStoresZero", 8, true, "", {}, "", {0x00, 0x22, 0x33, 0x44}},
        EntryCase{
            "HexNotANumber", 8, true, "zz", {kFormat, kRange}, "11", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{"HexGood", 8, true, "a", {}, "a", {0x0A, 0x22, 0x33, 0x44}},
        EntryCase{"DecimalGood", 8, false, "255", {}, "255", {0xFF, 0x22, 0x33, 0x44}},
        EntryCase{"DecimalTooLarge", 8, false, "256", {kRange}, "17", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{"DecimalNegative", 8, false, "-1", {kRange}, "17", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{
            "DecimalNotANumber", 8, false, "x", {kFormat, kRange}, "17", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{"DecimalEmpty", 8, false, "", {kFormat, kRange}, "17", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{"Width14Limit", 14, true, "3fff", {}, "3fff", {0xFF, 0x3F, 0x33, 0x04}},
        EntryCase{"Width14TooLarge", 14, true, "4000", {kRange}, "2211", {0x11, 0x22, 0x33, 0x04}},
        EntryCase{
            "Width32NotANumber", 32, false, "x", {kFormat}, "1144201745", {0x11, 0x22, 0x33, 0x44}},
        EntryCase{"Width32Negative", 32, false, "-2", {}, "-2", {0xFE, 0xFF, 0xFF, 0xFF}}),
    [](const auto& p) { return std::string(p.param.name); });

// Column 3 of row 0 is word 2, so BEEF goes to offsets 4 and 5, just past the four loaded bytes,
// low byte first.
TEST(Tdump8Edit, WordEntryIsLittleEndianAndExtendsTheCopy) {
  EditGrid g({0x01, 0x02, 0x03, 0x04}, 16);
  g.grid.BeginEdit(3, 0);
  g.grid.SetEditText(3, 0, "BEEF");
  EXPECT_EQ(g.grid.ImageCopy.Bytes(), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xEF, 0xBE}));
  g.grid.BeginEdit(1, 1);
  g.grid.SetEditText(1, 1, "1234");
  std::vector<uint8_t> expected{0x01, 0x02, 0x03, 0x04, 0xEF, 0xBE};
  // Column 1 of row 1 is word 8 at offset 16. The copy ended at 6, so offsets 6 to 15 are filled
  // with zeros before the new word.
  expected.resize(16, 0x00);
  expected.push_back(0x34);
  expected.push_back(0x12);
  EXPECT_EQ(g.grid.ImageCopy.Bytes(), expected);
  EXPECT_EQ(g.grid.Cell(1, 1), "1234");
  EXPECT_TRUE(g.messages.empty());
}

TEST(Tdump8Edit, EveryEditorChangeIsCheckedAndTheEntryNeverReachesTheSource) {
  MemoryImage source(std::vector<uint8_t>{0x11});
  Tdump8 grid;
  std::vector<std::string> messages;
  grid.ShowMessage = [&](const std::string& t) { messages.push_back(t); };
  grid.LoadImage(source, 8);
  grid.SetEditData(true);
  grid.BeginEdit(1, 0);
  // Plays the texts an editor passes through while someone types and deletes. "fff" is refused
  // with one message, and the following "ff" is accepted without a new BeginEdit.
  for (const char* text : {"f", "ff", "fff", "ff"}) grid.SetEditText(1, 0, text);
  EXPECT_EQ(messages, std::vector<std::string>{kRange});
  EXPECT_EQ(grid.ImageCopy.Bytes(), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(source.Bytes(), std::vector<uint8_t>{0x11});
}

// The call is ignored without a message, and the column keeps its text even though "00" would be a
// valid byte.
TEST(Tdump8Edit, AddressAndCharacterColumnsTakeNoEntry) {
  EditGrid g({0x11, 0x22}, 8);
  for (int col : {0, 9}) {
    const std::string before = g.grid.Cell(col, 0);
    g.grid.BeginEdit(col, 0);
    g.grid.SetEditText(col, 0, "00");
    EXPECT_EQ(g.grid.Cell(col, 0), before);
  }
  EXPECT_EQ(g.grid.ImageCopy.Bytes(), (std::vector<uint8_t>{0x11, 0x22}));
  EXPECT_TRUE(g.messages.empty());
}

TEST(Tdump8Edit, EditDataSwitchesTheEditor) {
  Tdump8 grid;
  EXPECT_FALSE(grid.goEditing);
  grid.SetEditData(true);
  EXPECT_TRUE(grid.editdata);
  EXPECT_TRUE(grid.goEditing);
  grid.SetEditData(false);
  EXPECT_FALSE(grid.editdata);
  EXPECT_FALSE(grid.goEditing);
}

// ---------------------------------------------------------------- selection

TEST(Tdump8Selection, ShiftDragUpwardsReportsOrderedIndices) {
  EditGrid g(std::vector<uint8_t>(64, 0), 8);
  int repaints = 0;
  g.grid.Repaint = [&] { ++repaints; };
  // The arguments are column, row, the Shift state and whether the left button is down. The press
  // sets the anchor and closes the editor for the length of the drag.
  g.grid.MousePress(3, 2, true, true);
  EXPECT_TRUE(g.grid.Selecting);
  EXPECT_FALSE(g.grid.goEditing) << "no editor during a selection";
  g.grid.MouseMove(true, 4, 1);
  // The same cell again leaves the end unchanged and must not cause another repaint.
  g.grid.MouseMove(true, 4, 1);
  g.grid.MouseMove(true, 5, 0);
  EXPECT_EQ(g.grid.EndCol, 5);
  EXPECT_EQ(g.grid.EndRow, 0);
  g.grid.MouseRelease(5, 0);
  EXPECT_FALSE(g.grid.Selecting);
  EXPECT_TRUE(g.grid.goEditing);
  ASSERT_EQ(g.changes.size(), 1u);
  // The anchor at column 3, row 2 is element 2 * 8 + 2 = 18, and the end at column 5, row 0 is
  // element 4. First takes the smaller index whichever way the drag went.
  EXPECT_EQ(g.changes[0], (std::pair<uint32_t, uint32_t>{4, 18}));
  EXPECT_EQ(g.grid.ChangeInfo.First, 4u);
  EXPECT_EQ(g.grid.ChangeInfo.Last, 18u);
  // press (2), two moves that changed the end (2), release (1)
  EXPECT_EQ(repaints, 5);
}

// A move without Shift stops the drag before it stores the new cell, so the end stays at column 6,
// row 3. The release then reports nothing, yet it still opens the editor again.
TEST(Tdump8Selection, MoveWithoutShiftAbandonsTheDrag) {
  EditGrid g(std::vector<uint8_t>(64, 0), 8);
  g.grid.MousePress(2, 1, true, true);
  g.grid.MouseMove(true, 6, 3);
  g.grid.MouseMove(false, 7, 4);
  EXPECT_FALSE(g.grid.Selecting);
  EXPECT_EQ(g.grid.EndCol, 6);
  EXPECT_EQ(g.grid.EndRow, 3);
  g.grid.MouseRelease(7, 4);
  EXPECT_TRUE(g.changes.empty());
  EXPECT_EQ(g.grid.EndCol, 6) << "the stored end stays where it was";
  EXPECT_TRUE(g.grid.goEditing);
}

TEST(Tdump8Selection, PressWithoutShiftOrRightButtonStartsNothing) {
  EditGrid g(std::vector<uint8_t>(64, 0), 8);
  g.grid.MousePress(2, 1, false, true);
  EXPECT_FALSE(g.grid.Selecting);
  g.grid.MousePress(2, 1, true, false);
  EXPECT_FALSE(g.grid.Selecting);
  // No drag was started, so this release has no selection to report.
  g.grid.MouseRelease(4, 1);
  EXPECT_TRUE(g.changes.empty());
}

// Without edit mode the press, move, release and Shift key leave the selection fields at zero. The
// release must not turn the editor on either, because goEditing may come back just when editdata
// is set.
TEST(Tdump8Selection, NothingRunsOutsideEditMode) {
  Tdump8 grid;
  int changes = 0;
  grid.OnChange = [&](Tdump8&, TOutInf&) { ++changes; };
  grid.MousePress(3, 2, true, true);
  EXPECT_FALSE(grid.Selecting);
  grid.MouseMove(true, 5, 0);
  grid.MouseRelease(5, 0);
  grid.KeyDown(true);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(grid.goEditing);
  EXPECT_EQ(grid.AnchorCol + grid.AnchorRow + grid.EndCol + grid.EndRow, 0);
}

// The editor closes as soon as Shift goes down, before a button is pressed. A release opens it
// again even if no drag took place.
TEST(Tdump8Selection, ShiftKeyClosesTheEditorUntilTheNextRelease) {
  EditGrid g({}, 8);
  g.grid.KeyDown(false);
  EXPECT_TRUE(g.grid.goEditing);
  g.grid.KeyDown(true);
  EXPECT_FALSE(g.grid.goEditing);
  g.grid.MouseRelease(1, 0, false);
  EXPECT_TRUE(g.grid.goEditing);
}

TEST(Tdump8Selection, ClickRunsTheClickHandlerThenReportsTheLastSelection) {
  EditGrid g(std::vector<uint8_t>(64, 0), 8);
  g.grid.OnClick = [&] { g.events.push_back("click"); };
  g.grid.MousePress(1, 0, true, true);
  g.grid.MouseRelease(2, 1);
  // Removes the change event of the release from the order check. The changes list is not cleared,
  // so it ends with three entries: one from the release and one from each click.
  g.events.clear();
  g.grid.Click();
  g.grid.Click();
  EXPECT_EQ(g.events, (std::vector<std::string>{"click", "change", "click", "change"}));
  ASSERT_EQ(g.changes.size(), 3u);
  // Column 1 of row 0 is element 0 and column 2 of row 1 is element 9. A click reports the stored
  // selection again and does not start a new one.
  EXPECT_EQ(g.changes[2], (std::pair<uint32_t, uint32_t>{0, 9}));

  Tdump8 plain;
  int clicks = 0;
  plain.OnClick = [&] { ++clicks; };
  plain.Click();
  EXPECT_EQ(clicks, 1) << "no change handler: the click alone";
}

TEST(Tdump8Selection, CornersInTheAddressOrCharacterColumnStayInTheirRow) {
  EditGrid g(std::vector<uint8_t>(64, 0), 8);
  g.grid.MousePress(0, 0, true, true);
  g.grid.MouseRelease(9, 1);
  ASSERT_EQ(g.changes.size(), 1u);
  // The address column counts as the first cell of its row and the character column as the last,
  // so the corners give 0 and 1 * 8 + 7 = 15. Plain column arithmetic would give -1 and 16, which
  // belong to other rows.
  EXPECT_EQ(g.changes[0], (std::pair<uint32_t, uint32_t>{0, 15}));
}

// Renders which cells of the first rows are highlighted: '#' selected, '.' not.
std::vector<std::string> Picture(const Tdump8& grid, int rows, int currentCol, int currentRow) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    // The current cell is passed along because IsSelected uses it as the moving corner while a
    // drag is running; at other times the stored end counts.
    for (int c = 0; c < 10; ++c) line += grid.IsSelected(c, r, currentCol, currentRow) ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

// The picture has one string for each of the first four rows and one character for each of the ten
// columns, starting with the address column.
struct ShapeCase {
  const char* name;
  bool editdata;
  bool selecting;
  int anchorCol, anchorRow, endCol, endRow;
  int currentCol, currentRow;
  std::vector<std::string> picture;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, Highlight) {
  const ShapeCase& c = GetParam();
  Tdump8 grid;
  grid.SetEditData(c.editdata);
  // The fields are set directly, so the shape is tested apart from the mouse handling that
  // normally fills them.
  grid.Selecting = c.selecting;
  grid.AnchorCol = c.anchorCol;
  grid.AnchorRow = c.anchorRow;
  grid.EndCol = c.endCol;
  grid.EndRow = c.endRow;
  EXPECT_EQ(Picture(grid, 4, c.currentCol, c.currentRow), c.picture);
}

// A selection over several rows runs like text: from the upper corner to column 9, through columns
// 1 to 9 of the rows between, and from column 1 to the lower corner. Column 0 is not highlighted
// in these pictures. Equal corners highlight nothing at rest but one cell during a drag. In the
// drag case the stored end is still column 2, and the current column 4 gives columns 2 to 4.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(ShapeCase{"SameRowBackwards",
                                true,
                                false,
                                5,
                                1,
                                2,
                                1,
                                0,
                                0,
                                {"..........", "..####....", "..........", ".........."}},
                      ShapeCase{"MultiRowLikeText",
                                true,
                                false,
                                6,
                                0,
                                3,
                                2,
                                0,
                                0,
                                {"......####", ".#########", ".###......", ".........."}},
                      ShapeCase{"MultiRowUpwards",
                                true,
                                false,
                                3,
                                2,
                                6,
                                0,
                                0,
                                0,
                                {"......####", ".#########", ".###......", ".........."}},
                      ShapeCase{"EndInCharacterColumn",
                                true,
                                false,
                                8,
                                1,
                                9,
                                2,
                                0,
                                0,
                                {"..........", "........##", ".#########", ".........."}},
                      ShapeCase{"AnchorEqualsEnd",
                                true,
                                false,
                                4,
                                1,
                                4,
                                1,
                                4,
                                1,
                                {"..........", "..........", "..........", ".........."}},
                      ShapeCase{"DraggingUsesTheCurrentCell",
                                true,
                                true,
                                2,
                                0,
                                2,
                                0,
                                4,
                                0,
                                {"..###.....", "..........", "..........", ".........."}},
                      ShapeCase{"DraggingOnTheAnchorCell",
                                true,
                                true,
                                2,
                                0,
                                2,
                                0,
                                2,
                                0,
                                {"..#.......", "..........", "..........", ".........."}},
                      ShapeCase{"NotInEditMode",
                                false,
                                false,
                                6,
                                0,
                                3,
                                2,
                                0,
                                0,
                                {"..........", "..........", "..........", ".........."}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
