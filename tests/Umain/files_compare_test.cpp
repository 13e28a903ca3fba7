// The main window as a view of "Compare...": the menu item follows the core's rule, and the
// page's grid marks the cells of the bytes the core found differing, each with the file's value
// as its tool tip. The comparison itself is tested on the core (tests/app/files_compare_test.cpp).
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84 = 2;  // CB_proc item "PIC16F(C)84"
constexpr int k24C02 = 3;     // CB_FLASH item "24C02"

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// 24 program words; word 12 holds 0x1234, the others the ramp masked to 14 bits.
std::vector<uint8_t> ProgramWords() {
  std::vector<uint8_t> v = Ramp(48);
  for (size_t i = 0; i < 48; ++i) v[i] &= (i % 2 ? 0x3F : 0xFF);
  v[24] = 0x34;
  v[25] = 0x12;
  return v;
}

struct MarkCase {
  const char* name;
  int page;
  std::vector<uint8_t> image;
  const char* fileName;
  std::string file;
  std::vector<std::pair<int, int>> marked;  // (col, row) of the marked cells
  std::string firstTip;                     // tool tip of the first marked cell
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> LastChanged(std::vector<uint8_t> v) {
  v.back() = 0x0F;
  return v;
}

std::vector<uint8_t> WordErased(std::vector<uint8_t> v, size_t word) {
  v[2 * word] = 0xFF;
  v[2 * word + 1] = 0x3F;
  return v;
}

std::vector<std::pair<int, int>> CellsFrom(int firstElement, int lastElement) {
  std::vector<std::pair<int, int>> cells;
  for (int e = firstElement; e <= lastElement; ++e) cells.push_back({e % 8 + 1, e / 8});
  return cells;
}

class CompareViewTest : public QtWindowFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(CompareViewTest, GridMarksTheCoresDifferencesWithTheFilesValues) {
  const MarkCase& c = GetParam();
  TForm1& w = CreateWindow();
  SelectProcessor(kPic16F84);
  SelectFlash(k24C02);
  WriteFile(c.fileName, c.file);
  Tdump8View* grid = c.page == 0 ? w.dump81 : w.dump83;
  MemoryImage& image = c.page == 0 ? w.Core().ProgramImage() : w.Core().FlashImage();
  image.Assign(c.image);
  grid->LoadImage(image, c.page == 0 ? 14 : 8);
  w.PageControl1->setCurrentIndex(c.page);
  Dialogs().ClearLog();

  emit w.Menu("Loadfiles1")->aboutToShow();
  ASSERT_TRUE(w.Core().MenuItem("Compare1").Usable());
  ASSERT_TRUE(w.Item("Compare1")->isVisible() && w.Item("Compare1")->isEnabled());
  Dialogs().QueueFile(PathOf(c.fileName));
  w.Item("Compare1")->trigger();
  ASSERT_EQ(Dialogs().Messages().size(), 1u);
  ASSERT_FALSE(w.Core().Grid(c.page).markOffsets.empty());

  // Cell (col, row) holds element 8 * row + col - 1, of one byte or one word.
  const size_t unit = c.page == 0 ? 2 : 1;
  const std::vector<size_t>& offsets = w.Core().Grid(c.page).markOffsets;
  EXPECT_EQ(grid->Logic().MarkCount() > 0, !c.marked.empty());
  for (int row = 0; row < grid->Logic().RowCount(); ++row) {
    for (int col = 1; col <= 8; ++col) {
      const bool expected = std::find(c.marked.begin(), c.marked.end(), std::make_pair(col, row)) !=
                            c.marked.end();
      const size_t element = static_cast<size_t>(8 * row + col - 1);
      const bool byCore = std::any_of(offsets.begin(), offsets.end(),
                                      [&](size_t o) { return o / unit == element; });
      EXPECT_EQ(grid->Logic().IsMarked(col, row), expected) << col << "," << row;
      EXPECT_EQ(byCore, expected) << col << "," << row;
    }
  }
  const auto [col, row] = c.marked.front();
  EXPECT_EQ(
      grid->Model().data(grid->Model().index(row, col), Qt::ToolTipRole).toString().toStdString(),
      c.firstTip);
}

const std::vector<uint8_t> kFlash = Ramp(256);
const std::vector<uint8_t> kProgram = ProgramWords();

INSTANTIATE_TEST_SUITE_P(
    Files, CompareViewTest,
    ::testing::Values(MarkCase{"LastByteDiffers",
                               2,
                               kFlash,
                               "last.bin",
                               Text(LastChanged(kFlash)),
                               {{8, 31}},
                               "File: 0F"},
                      // The 56 bytes from 0xC8 on are missing from the file and read erased.
                      MarkCase{"ShorterFile", 2, kFlash, "short.bin",
                               Text(std::vector<uint8_t>(kFlash.begin(), kFlash.begin() + 200)),
                               CellsFrom(200, 255), "File: FF"},
                      // Word 12 (image 1234) is erased in the file: one cell with the file's word.
                      MarkCase{"ProgramWord",
                               0,
                               kProgram,
                               "word.bin",
                               Text(WordErased(kProgram, 12)),
                               {{5, 1}},
                               "File: 3FFF"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
