// The main window as a view of the core's files: after a load the page, the grid, the panel's
// word and the status bar show the core's state, and the File menu shows and enables its items
// by the core's rules when it opens. What the commands do is tested on the core
// (tests/app/files_*_test.cpp).
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84A = 3;  // CB_proc item "PIC16F84A": 1024 words, 64 data bytes
constexpr int k24C02 = 3;      // CB_FLASH item "24C02": 256 bytes

constexpr const char* kFileItems[] = {
    "ReloadFiles",     "LoadFiles",   "Compare1",        "SaveFiles2",      "SaveFilesas1",
    "Importfile1",     "Exportfile1", "ProgrammMemory1", "ProgrammMemory2", "ProgrammMemory3",
    "ProgrammMemory4", "DataMemory1", "DataMemory2",     "DataMemory3",     "DataMemory4",
    "AllFiles1",       "FLASH1",      "FLASH2",          "FLASH3",          "FLASH4",
};

std::string Fixture(const std::string& name) {
  return std::string(VELDRIX_FIXTURES) + "/files/" + name;
}

class FilesViewTest : public QtWindowFixture {
 protected:
  // Opens the File menu and its sub-menus, then compares every File item with the core's rule.
  void ExpectFileMenuAsTheCoreHasIt(TForm1& w) {
    for (const char* menu : {"Loadfiles1", "ReloadFiles", "SaveFiles2", "SaveFilesas1"}) {
      emit w.Menu(menu)->aboutToShow();
    }
    for (const char* name : kFileItems) {
      const ItemState state = w.Core().MenuItem(name);
      EXPECT_EQ(w.Item(name)->isVisible(), state.visible) << name;
      // Qt disables a hidden action as well.
      EXPECT_EQ(w.Item(name)->isEnabled(), state.Usable()) << name;
    }
  }
};

TEST_F(FilesViewTest, WindowShowsTheCoresImagesPagesAndFileMenu) {
  TForm1& w = CreateWindow();
  Dialogs().ClearLog();
  ExpectFileMenuAsTheCoreHasIt(w);  // nothing chosen: the items are hidden
  EXPECT_FALSE(w.Item("LoadFiles")->isVisible());

  SelectProcessor(kPic16F84A);
  SelectFlash(k24C02);
  ExpectFileMenuAsTheCoreHasIt(w);  // devices chosen, nothing loaded
  EXPECT_FALSE(w.Item("ProgrammMemory2")->isEnabled());

  // A tab click goes to the core; a load shows the program page again.
  w.PageControl1->setCurrentIndex(2);
  EXPECT_EQ(w.Core().ActivePage(), kFlashPage);
  Dialogs().QueueFile(Fixture("pic_config.hex"));
  w.Item("ProgrammMemory3")->trigger();
  ASSERT_TRUE(Dialogs().Errors().empty());
  ASSERT_EQ(w.Core().ActivePage(), kProgramPage);
  EXPECT_EQ(w.PageControl1->currentIndex(), kProgramPage);

  // The grid holds its own copy of the core's words, cut to the core's width, up to its limit.
  const GridState& grid = w.Core().Grid(kProgramPage);
  ASSERT_EQ(grid.width, 14);
  EXPECT_EQ(w.dump81->Logic().BitWidth, grid.width);
  const MemoryImage& image = w.Core().GridImage(kProgramPage);
  const MemoryImage& copy = w.dump81->Logic().ImageCopy;
  ASSERT_EQ(copy.Size(), image.Size());
  for (size_t at = 0; at + 1 < image.Size(); at += 2) {
    ASSERT_EQ(copy.WordAt(at, 0), image.WordAt(at, 0) & 0x3FFF) << at;
  }
  EXPECT_EQ(w.dump81->Logic().RowCount(), grid.showLimit / 16);
  EXPECT_EQ(w.dump81->Logic().RowCount(), 2 * w.Core().Processor().Capacity / 16);
  EXPECT_EQ(w.Labconf->text().toStdString(), w.Core().Panel().wordLabel);
  EXPECT_EQ(w.Labconf->text().toStdString(), "Config word:3FF5");
  EXPECT_EQ(w.ShownStatus(0).toStdString(), w.Core().Status(0));
  EXPECT_EQ(w.ShownStatus(0).toStdString(), Fixture("pic_config.hex"));
  ExpectFileMenuAsTheCoreHasIt(w);  // program loaded: its quick save is enabled
  EXPECT_TRUE(w.Item("ProgrammMemory2")->isEnabled());

  // A failed load changes neither the grid's copy nor the page shown.
  w.PageControl1->setCurrentIndex(1);
  const std::vector<uint8_t> shown = w.dump82->Logic().ImageCopy.Bytes();
  Dialogs().QueueFile(PathOf("missing.bin"));
  w.Item("DataMemory3")->trigger();
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_EQ(w.dump82->Logic().ImageCopy.Bytes(), shown);
  EXPECT_EQ(w.dump82->Logic().ImageCopy.Bytes(), w.Core().GridImage(kDataPage).Bytes());
  EXPECT_EQ(w.PageControl1->currentIndex(), kDataPage);
  EXPECT_EQ(w.Core().ActivePage(), kDataPage);
}

}  // namespace
