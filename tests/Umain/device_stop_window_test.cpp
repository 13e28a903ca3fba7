// TbStop in the window: shown while a device command runs, with the percent of the block beside
// the progress bar; its click ends the read after the current block (the command itself is
// tested on the core, tests/app/device_stop_test.cpp).
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <regex>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

class StopWindow : public DeviceFixture {};

QAction* StopAction(TForm1& w) {
  for (QAction* a : w.ToolBar1->actions())
    if (w.ToolBar1->widgetForAction(a) == w.TbStop) return a;
  return nullptr;
}

TEST_F(StopWindow, StopButtonAndFiguresDuringARead) {
  TForm1& w = Start();
  ChooseDevices(kNoProcessor, k24C256);
  Unit().SetMemory(1, Pattern(32768, 5));
  Reset();
  QAction* stop = StopAction(w);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isVisible());

  // Looks at the window each time it handles its events; once the bar shows the figures of the
  // transfer (and 4000 bytes have come), the user clicks Stop.
  bool visibleDuringRead = false;
  QString figures;
  std::function<void()> look = [&] {
    if (w.ProgressBar1->isTextVisible() && w.Core().FlashImage().Position() >= 4000) {
      visibleDuringRead = stop->isVisible();
      figures = w.ProgressBar1->text();
      w.TbStop->click();
      return;
    }
    if (w.Core().OperationRunning()) QTimer::singleShot(0, &w, look);
  };
  QTimer::singleShot(0, &w, look);
  w.Tload->click();

  EXPECT_TRUE(visibleDuringRead);
  // The virtual clock does not move during the transfer: the percent alone, as the bar's text.
  EXPECT_TRUE(std::regex_match(figures.toStdString(), std::regex("[0-9]+%")))
      << figures.toStdString();
  EXPECT_FALSE(stop->isVisible());
  EXPECT_FALSE(w.ProgressBar1->isTextVisible());
  EXPECT_EQ(w.ShownStatus(1).toStdString(), "Stopped after the current block");
  EXPECT_TRUE(w.Core().FileSources().FlashRead.Incomplete());
  EXPECT_LT(w.Core().FileSources().FlashRead.received, 32768u);
  EXPECT_TRUE(Dialogs().Messages().empty());
}

}  // namespace
