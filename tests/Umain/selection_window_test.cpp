// Device selection as the window shows it: the lists, title, page, tool bar, tabs and grids follow
// the core after each pick; the grids' column sizes and their scrolling on a click.
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "UDump8/qt/tdump8_view.h"
#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

class SelectionStateTest : public DeviceFixture {};

// The window shows what the core chose: the lists' items, the title, the page, the tool bar, the
// tabs and the grids, after each pick the user makes in the lists.
TEST_F(SelectionStateTest, TheWindowRendersTheCoresSelection) {
  TForm1& w = Start();
  const AppCore& core = w.Core();
  struct Step {
    QComboBox* list;
    int item;
  };
  for (const Step& step : {Step{w.CB_FLASH, k24C64}, Step{w.CB_proc, kAt2323},
                           Step{w.CB_proc, kNoProcessor}, Step{w.CB_FLASH, kNoFlash}}) {
    Choose(step.list, step.item);
    SCOPED_TRACE(core.Title());
    EXPECT_EQ(w.CB_proc->currentIndex(), core.ProcessorIndex());
    EXPECT_EQ(w.CB_FLASH->currentIndex(), core.EepromIndex());
    EXPECT_EQ(w.windowTitle().toStdString(), core.Title());
    EXPECT_EQ(w.PageControl1->currentIndex(), core.ActivePage());
    EXPECT_EQ(w.PageControl1->isEnabled(), core.PagesEnabled());
    EXPECT_EQ(w.ToolBar1->isEnabled(), core.DeviceToolsEnabled());
    for (QToolButton* b : {w.Tload, w.TbPan, w.TBver, w.TBeraze}) {
      EXPECT_EQ(b->isEnabled(), core.DeviceToolsEnabled()) << b->objectName().toStdString();
    }
    for (int page = 0; page < 3; ++page) {
      EXPECT_EQ(w.PageControl1->isTabEnabled(page), core.TabsEnabled()) << page;
    }
    int page = 0;
    for (Tdump8View* grid : {w.dump81, w.dump82, w.dump83}) {
      EXPECT_EQ(!grid->isHidden(), core.Grid(page).visible) << page;
      EXPECT_EQ(grid->Logic().ShowLimit, core.Grid(page).showLimit) << page;
      EXPECT_EQ(grid->Logic().ImageCopy.Bytes(), core.GridImage(page).Bytes()) << page;
      ++page;
    }
  }
  // The last pick left nothing chosen: the device commands are off again.
  EXPECT_FALSE(w.ToolBar1->isEnabled());
  EXPECT_EQ(w.windowTitle().toStdString(), "Veldrix  ");
}

TEST_F(SelectionStateTest, GridsAreSizedAndHiddenAtStart) {
  TForm1& w = Start();
  for (Tdump8View* grid : {w.dump81, w.dump82, w.dump83}) {
    EXPECT_TRUE(grid->isHidden());
    EXPECT_EQ(grid->columnWidth(0), 66);
    for (int col = 1; col <= 8; ++col) EXPECT_EQ(grid->columnWidth(col), 33);
    EXPECT_EQ(grid->columnWidth(9), 132);
  }
}

TEST_F(SelectionStateTest, GridClickKeepsTheAddressColumnInView) {
  // Even a character column far wider than the page never scrolls the address column away.
  TForm1& w = Start();
  ChooseDevices(items::kPic84, items::k24C02);
  w.show();
  for (Tdump8View* grid : {w.dump81, w.dump82, w.dump83}) {
    w.PageControl1->setCurrentWidget(grid->parentWidget());
    grid->setColumnWidth(9, 3000);
    QCoreApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(2, 9));
    emit grid->gridClicked();
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0) << grid->objectName().toStdString();
    EXPECT_EQ(grid->columnViewportPosition(0), 0) << grid->objectName().toStdString();
  }
}

}  // namespace
