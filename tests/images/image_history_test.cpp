// The undo history of an image: each change undone to exactly the bytes before it and redone to
// exactly the bytes after it, also when the image grows or shrinks; typed digits joining their
// cell's step; changes made outside the history found by Sync; the bounds on kept steps.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "images/image_history.h"

using namespace veldrix;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i holds start + i, wrapped to 8 bits, so a byte in the wrong place shows at once:
// Counting(6, 1) is 1, 2, 3, 4, 5, 6.
Bytes Counting(size_t n, uint8_t start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

// The change must leave exactly one step in the history, whatever number of calls it makes,
// because the test undoes once and then expects nothing more to undo.
struct ChangeCase {
  const char* name;
  Bytes before;
  std::function<void(ImageHistory&, MemoryImage&)> change;
  Bytes after;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class HistoryChangeTest : public ::testing::TestWithParam<ChangeCase> {};

// Reset comes before the change, so the history has the starting bytes to compare with and return
// to. The change is then played back and forth once, with the whole image compared at each stop,
// size included.
TEST_P(HistoryChangeTest, UndoGivesTheBytesBeforeAndRedoTheBytesAfter) {
  const ChangeCase& c = GetParam();
  MemoryImage image(c.before);
  ImageHistory history;
  history.Reset(image);
  c.change(history, image);
  ASSERT_EQ(image.Bytes(), c.after);
  EXPECT_EQ(history.Current(), c.after);
  ASSERT_TRUE(history.Undo(image));
  EXPECT_EQ(image.Bytes(), c.before);
  // A second Undo that returns false shows that the change was kept as a single step and that
  // Reset left none of its own.
  EXPECT_FALSE(history.Undo(image));
  ASSERT_TRUE(history.Redo(image));
  EXPECT_EQ(image.Bytes(), c.after);
  EXPECT_FALSE(history.Redo(image));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HistoryChangeTest,
    ::testing::Values(
        ChangeCase{"OneByte", Counting(8, 0),
                   [](ImageHistory& h, MemoryImage& i) { h.Change(i, 3, {0xAA}, 0xFF); },
                   Bytes{0, 1, 2, 0xAA, 4, 5, 6, 7}},
        ChangeCase{"PastTheEndFillsTheGap", Counting(2, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     // Writing at offset 4 of a two-byte image leaves offsets 2 and 3 without
                     // data; they take the last argument, 0xFF, and the size becomes 6.
                     h.Change(i, 4, {0x11, 0x22}, 0xFF);
                   },
                   Bytes{0, 1, 0xFF, 0xFF, 0x11, 0x22}},
        ChangeCase{"AcrossTheEnd", Counting(4, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     // Offset 3 is overwritten and offsets 4 and 5 are appended, so one undo has
                     // to put back the old 3 and also cut the size from 6 to 4.
                     h.Change(i, 3, {9, 9, 9}, 0xFF);
                   },
                   Bytes{0, 1, 2, 9, 9, 9}},
        ChangeCase{"IntoAnEmptyImage", Bytes{},
                   [](ImageHistory& h, MemoryImage& i) { h.Change(i, 0, {5}, 0xFF); }, Bytes{5}},
        ChangeCase{"SyncOfALoadThatShrinks", Counting(10, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     // Assign goes round the history, so only Sync can notice it. Undo must bring
                     // back the eight bytes from offset 2 on, not just the seven that were cut
                     // off.
                     i.Assign({0, 1, 7});
                     EXPECT_TRUE(h.Sync(i));
                   },
                   Bytes{0, 1, 7}},
        ChangeCase{"SyncOfAReadThatGrows", Counting(3, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     // The old bytes 0, 1, 2 become 1, 2, 3 as well, so the step covers changed
                     // bytes together with the growth.
                     i.Assign(Counting(6, 1));
                     EXPECT_TRUE(h.Sync(i));
                   },
                   Counting(6, 1)},
        ChangeCase{"SyncOfAnEmptying", Counting(5, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     i.Clear();
                     EXPECT_TRUE(h.Sync(i));
                   },
                   Bytes{}},
        ChangeCase{"SyncOfAChangeInTheMiddle", Counting(8, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     Bytes b = i.Bytes();
                     // Offsets 3 and 4 between the two changed bytes stay as they were; a single
                     // Sync still has to give a single step.
                     b[2] = b[5] = 0xEE;
                     i.Assign(b);
                     EXPECT_TRUE(h.Sync(i));
                   },
                   Bytes{0, 1, 0xEE, 3, 4, 0xEE, 6, 7}},
        ChangeCase{"DigitsOfOneCellAreOneStep", Counting(4, 0),
                   [](ImageHistory& h, MemoryImage& i) {
                     // The fifth argument is false for the first digit and true for the second,
                     // which joins it. One undo therefore gives back 1, not the half-typed 0x0A.
                     h.Change(i, 1, {0x0A}, 0xFF, false, true);
                     h.Change(i, 1, {0xAB}, 0xFF, true, true);
                   },
                   Bytes{0, 0xAB, 2, 3}}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return param.param.name; });

TEST(ImageHistory, AChangeAfterAnUndoDropsTheRedoAndAnUndoneCellIsNotJoined) {
  MemoryImage image(Counting(4, 0));
  ImageHistory history;
  history.Reset(image);
  history.Change(image, 0, {0xA0}, 0xFF, false, true);
  history.Change(image, 1, {0xB0}, 0xFF, false, true);
  // Cell 1 is back to 1 here, and its step waits as a redo until the next change drops it.
  ASSERT_TRUE(history.Undo(image));
  // A digit meant for the undone cell starts a step of its own.
  history.Change(image, 1, {0xC0}, 0xFF, true, true);
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(image.Bytes(), (Bytes{0xA0, 0xC0, 2, 3}));
  // Only cell 1 goes back. Had the new digit joined the step of cell 0, this undo would have
  // reverted both cells.
  ASSERT_TRUE(history.Undo(image));
  EXPECT_EQ(image.Bytes(), (Bytes{0xA0, 1, 2, 3}));
  ASSERT_TRUE(history.Undo(image));
  EXPECT_EQ(image.Bytes(), Counting(4, 0));
  // After the undos the history's bytes and the image agree, so Sync finds no change and reports
  // false.
  EXPECT_FALSE(history.Sync(image));
}

TEST(ImageHistory, OldestStepsGoPastTheBoundsButTheLastStaysWhateverItsSize) {
  MemoryImage image(Bytes(16, 0));
  ImageHistory history;
  history.Reset(image);
  // The first round writes 0 over 0; all later rounds change their byte, so at least kMaxSteps + 4
  // real changes are made and the bound is passed either way.
  for (size_t n = 0; n < ImageHistory::kMaxSteps + 5; ++n) {
    history.Change(image, n % 16, {static_cast<uint8_t>(n)}, 0xFF);
  }
  EXPECT_EQ(history.StepCount(), ImageHistory::kMaxSteps);
  // One step larger than the byte bound: it alone is kept, and it still undoes.
  const Bytes big(ImageHistory::kMaxBytes, 0x5A);
  // Taken before the Assign, since it is the state the one remaining step must lead back to.
  const Bytes before = image.Bytes();
  image.Assign(big);
  ASSERT_TRUE(history.Sync(image));
  EXPECT_EQ(history.StepCount(), 1u);
  ASSERT_TRUE(history.Undo(image));
  EXPECT_EQ(image.Bytes(), before);
  // The small steps were dropped to make room for the big one, so undo ends here and not at the
  // zero-filled image.
  EXPECT_FALSE(history.CanUndo());
}

}  // namespace
