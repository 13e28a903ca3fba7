// "Compare...": the active page's image against a file read the way the page's load reads it,
// the report in the box and the differing cells marked in the page's grid.
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <gtest/gtest.h>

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

// One Intel HEX data record of 16 bytes.
std::string Record(unsigned address, const std::vector<uint8_t>& bytes, size_t from) {
  char head[16];
  std::snprintf(head, sizeof head, ":10%04X00", address);
  std::string line = head;
  for (size_t i = from; i < from + 16; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    line += b;
  }
  return line + "00\r\n";
}

// 24 program words; words 8 to 15 erased (FF 3F) except word 12, which holds 0x1234.
std::vector<uint8_t> ProgramWithErasedMiddle() {
  std::vector<uint8_t> v = Ramp(48);
  for (size_t i = 0; i < 48; ++i) v[i] &= (i % 2 ? 0x3F : 0xFF);
  for (size_t w = 8; w < 16; ++w) {
    v[2 * w] = 0xFF;
    v[2 * w + 1] = 0x3F;
  }
  v[24] = 0x34;
  v[25] = 0x12;
  return v;
}

struct CompareCase {
  const char* name;
  int page;
  std::vector<uint8_t> image;
  const char* fileName;
  std::string file;
  std::string message;
  std::vector<std::pair<int, int>> marked;  // (col, row) of the marked cells
  std::string firstTip;                     // tool tip of the first marked cell
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> LastChanged(std::vector<uint8_t> v) {
  v.back() = 0x0F;
  return v;
}

class CompareTest : public QtWindowFixture, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(CompareTest, ReportsAndMarks) {
  const CompareCase& c = GetParam();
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
  ASSERT_TRUE(w.Item("Compare1")->isVisible() && w.Item("Compare1")->isEnabled());
  Dialogs().QueueFile(PathOf(c.fileName));
  ClickItem("Compare1");

  EXPECT_EQ(Dialogs().Messages(), std::vector<std::string>{c.message});
  EXPECT_EQ(image.Bytes(), c.image) << "the image is not touched";
  EXPECT_EQ(grid->Logic().MarkCount() > 0, !c.marked.empty());
  for (int row = 0; row < grid->Logic().RowCount(); ++row) {
    for (int col = 1; col <= 8; ++col) {
      const bool expected = std::find(c.marked.begin(), c.marked.end(), std::make_pair(col, row)) !=
                            c.marked.end();
      EXPECT_EQ(grid->Logic().IsMarked(col, row), expected) << col << "," << row;
    }
  }
  if (!c.marked.empty()) {
    const auto [col, row] = c.marked.front();
    EXPECT_EQ(
        grid->Model().data(grid->Model().index(row, col), Qt::ToolTipRole).toString().toStdString(),
        c.firstTip);
  }
}

const std::vector<uint8_t> kFlash = Ramp(256);
const std::vector<uint8_t> kProgram = ProgramWithErasedMiddle();

std::vector<std::pair<int, int>> RowsFrom(int firstElement, int lastElement) {
  std::vector<std::pair<int, int>> cells;
  for (int e = firstElement; e <= lastElement; ++e) cells.push_back({e % 8 + 1, e / 8});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CompareTest,
    ::testing::Values(
        CompareCase{"Identical",
                    2,
                    kFlash,
                    "same.bin",
                    Text(kFlash),
                    "The image and the file are identical",
                    {},
                    ""},
        // Byte 255 of the ramp is FC; the file has 0F there: bits 0 and 1 set, 4 to 7 cleared
        // (the file against the image).
        CompareCase{"LastByteDiffers",
                    2,
                    kFlash,
                    "last.bin",
                    Text(LastChanged(kFlash)),
                    "The image and the file differ\n1 byte differs, at 0x00FF\n"
                    "Image FC, file 0F there\nBits set 2, cleared 4",
                    {{8, 31}},
                    "File: 0F"},
        // 200 bytes: the 56 bytes from 0xC8 on are missing from the file and differ; missing
        // bytes read erased, so the file "sets" every bit that is 0 in the image there. Both
        // lengths are named.
        CompareCase{"ShorterFile", 2, kFlash, "short.bin",
                    Text(std::vector<uint8_t>(kFlash.begin(), kFlash.begin() + 200)),
                    "The image and the file differ\n56 bytes differ, first at 0x00C8\n"
                    "Image 7B, file FF there\nBits set 215, cleared 0\n"
                    "Lengths differ (in bytes): image 256, file 200",
                    RowsFrom(200, 255), "File: FF"},
        // The file skips words 8 to 15; its gap reads FF FF, which masks to the erased 3FFF as
        // on load. Only word 12 (image 1234) differs, at word address 0x000C; its bits are
        // counted over the 14 a PIC keeps.
        CompareCase{"HexFileWithAGap",
                    0,
                    kProgram,
                    "gap.HEX",
                    Record(0x0000, kProgram, 0) + Record(0x0020, kProgram, 32) + ":00000001FF\r\n",
                    "The image and the file differ\n1 word differs, at 0x000C\n"
                    "Image 1234, file 3FFF there\nBits set 9, cleared 0",
                    {{5, 1}},
                    "File: 3FFF"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
