// The window during a command: it handles input while the core waits, a refused change of a list
// shows the core's choice again, a queued click is refused, and a close waits for the command's
// end. What the core refuses meanwhile is tested against the core in tests/app.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <map>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

class ReentryTest : public DeviceFixture {};

// Closing the window while a read waits in a pause: the window stays, status panel 1 says it
// will close, the read runs to its end, and then the window closes. No file is written.
TEST_F(ReentryTest, CloseDuringAReadWaitsForItsEnd) {
  TForm1& w = Start("eeprom=24C02");
  ChooseDevices(kNoProcessor, k24C02);
  Unit().SetMemory(1, Pattern(256, 0x21));
  w.show();
  // Not in the application's own loop here: keep the closed window from telling it to quit.
  const bool quitOnClose = qApp->quitOnLastWindowClosed();
  qApp->setQuitOnLastWindowClosed(false);
  auto files = [this] {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(WorkDir())) {
      const std::string name = entry.path().filename().string();
      all[name] = ReadFile(name);
    }
    return all;
  };
  const auto filesBefore = files();
  Reset();

  const std::string note = "The window will close when the operation ends.";
  int closes = 0;
  bool visibleAfterClose = false;
  QString shownAfterClose;
  Clock().SetSleepHook([&](int64_t) {
    if (closes++ > 0) return;
    w.close();
    visibleAfterClose = w.isVisible();
    shownAfterClose = w.StatusPanel1->text();
  });
  w.Tload->click();
  Clock().SetSleepHook(nullptr);

  EXPECT_TRUE(visibleAfterClose);
  EXPECT_EQ(shownAfterClose.toStdString(), note + "  -  Loading EEPROM");
  // The read ran whole; the note stays in front of the step texts.
  EXPECT_EQ(Events(), (std::vector<std::string>{"select 1 bits 8", "read 256"}));
  EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(256, 0x21));
  EXPECT_EQ(Status(), "Loading EEPROM: OK");
  EXPECT_EQ(w.StatusPanel1->text().toStdString(), note + "  -  Loading EEPROM: OK");
  EXPECT_TRUE(Dialogs().Log().empty());

  // The close waited for the end of the command's handler and now goes through.
  EXPECT_TRUE(w.isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(files(), filesBefore);
  qApp->setQuitOnLastWindowClosed(quitOnClose);
}

TEST_F(ReentryTest, CloseWithNoCommandRunningClosesAtOnce) {
  TForm1& w = Start();
  w.show();
  const bool quitOnClose = qApp->quitOnLastWindowClosed();
  qApp->setQuitOnLastWindowClosed(false);
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(Status(), kStatusBefore);
  qApp->setQuitOnLastWindowClosed(quitOnClose);
}

// A list changed by the user while a command runs is refused and shows the core's choice again:
// the panel's option (also when the panel was refilled since the user's last change) and the
// device lists; WRITE DEVICE then writes the word the user saw.
TEST_F(ReentryTest, RefusedListChoicesShowTheCoresChoiceAgain) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);
  Choose(w.CPbox, 1);       // "CP on"
  ChooseProcessor(kPic84);  // the refill shows the blank word: "CP off"
  ASSERT_EQ(w.CPbox->currentIndex(), 0);
  Reset();

  bool chosen = false;
  int shownMeanwhile = -1;
  Clock().SetSleepHook([&](int64_t) {
    if (chosen) return;
    chosen = true;
    Choose(w.CPbox, 1);
    Choose(w.CB_proc, kAt8515);
    Choose(w.CB_FLASH, k24C02);
    shownMeanwhile = w.CPbox->currentIndex();
  });
  w.TbPan->click();
  Clock().SetSleepHook(nullptr);

  EXPECT_TRUE(chosen);
  EXPECT_EQ(shownMeanwhile, 0);
  EXPECT_EQ(w.CPbox->currentIndex(), 0);
  EXPECT_EQ(w.CPbox->currentIndex(), w.Core().Panel().protect);
  EXPECT_EQ(w.CB_proc->currentIndex(), kPic84);
  EXPECT_EQ(w.CB_FLASH->currentIndex(), kNoFlash);
  EXPECT_EQ(w.Core().ProcessorIndex(), kPic84);
  EXPECT_EQ(w.Core().EepromIndex(), kNoFlash);
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFF);
  EXPECT_EQ(Unit().Memory(3),
            ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  EXPECT_EQ(Status(), "All operation: OK");
}

}  // namespace

// A device selection processes pending messages part-way (between resetting the images and
// loading the grids); a click queued by then starts nothing in the middle of the selection.
TEST_F(ReentryTest, QueuedClickDuringASelectionStartsNothing) {
  TForm1& w = Start();
  ChooseProcessor(kPic84);  // the tool bar is enabled from now on
  Reset();
  int clicks = 0;
  QTimer::singleShot(0, &w, [&] {
    ++clicks;
    w.Tload->click();
  });
  ChooseProcessor(kPic84A);
  EXPECT_EQ(clicks, 1);  // delivered inside the selection, and refused
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(w.Core().ConfTable().ProtectCount, 2);  // the selection ran to its end
  EXPECT_EQ(w.windowTitle(), "Veldrix  [PIC16F84A]");

  // Once the selection is over, the same click reads the processor.
  w.Tload->click();
  EXPECT_FALSE(Events().empty());
}
