// While a tool-bar command waits in a pause, the window handles input; a click on another tool
// button, a device list or "Choice COM" then starts nothing.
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

TEST_F(ReentryTest, ClicksDuringPausesStartNothing) {
  TForm1& w = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ChooseDevices(kPic84, k24C02);
  const QString title = w.windowTitle();
  Reset();

  int pausesSeen = 0;
  Clock().SetSleepHook([&](int64_t) {
    ++pausesSeen;
    w.TbPan->click();
    w.TBver->click();
    w.TBeraze->click();
    w.Tload->click();
    Choose(w.CB_proc, kAt8515);
    Choose(w.CB_FLASH, kNoFlash);
    w.Item("COM21")->trigger();
  });

  w.TloadClick();
  Clock().SetSleepHook(nullptr);

  EXPECT_EQ(pausesSeen, 12);
  // Exactly the smart-card read, once, undisturbed.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"control 16 -> 01", "select 3 bits 10", "read 16",
                                      "select 4 bits 10", "read 64",          "select 2 bits 10",
                                      "read 2048",        "control 4 -> AA",  "control 0 -> AA",
                                      "select 2 bits 10", "write 512",        "select 9 bits 10",
                                      "read 256",         "control 4 -> AA",  "select 4 bits 10",
                                      "write 64",         "select 2 bits 10", "write 2048",
                                      "select 3 bits 10", "write 16",         "control 3 -> AA"}));
  EXPECT_EQ(Status(), "All operation: OK");
  EXPECT_TRUE(Dialogs().Log().empty());
  EXPECT_EQ(w.CB_proc->currentIndex(), kPic84);
  EXPECT_EQ(w.CB_FLASH->currentIndex(), k24C02);
  EXPECT_EQ(w.Core().Processor().DeviceName, "PIC16F(C)84");
  EXPECT_EQ(w.Core().Eeprom().DeviceName, "24C02");
  EXPECT_EQ(w.Core().ComPort1().Name(), "COM1");
  EXPECT_EQ(w.windowTitle(), title);

  // The same clicks with no command running do act.
  Choose(w.CB_proc, kAt8515);
  EXPECT_EQ(w.Core().Processor().DeviceName, "AT90S8515");
  Reset();
  w.TBver->click();
  EXPECT_EQ(Status(), "All operation: OK");
  EXPECT_EQ(Events().front(), "select 20 bits 12");
}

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

// A refused change of a panel list puts back the option the panel showed, also when the panel
// was refilled since the user's last change; WRITE DEVICE then writes the word the user saw.
TEST_F(ReentryTest, RefusedPanelChoiceKeepsTheShownOption) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);
  Choose(w.CPbox, 1);       // "CP on"
  ChooseProcessor(kPic84);  // the refill shows the blank word: "CP off"
  ASSERT_EQ(w.CPbox->currentIndex(), 0);
  Reset();

  bool chosen = false;
  Clock().SetSleepHook([&](int64_t) {
    if (chosen) return;
    chosen = true;
    Choose(w.CPbox, 1);
  });
  w.TbPanClick();
  Clock().SetSleepHook(nullptr);

  EXPECT_TRUE(chosen);
  EXPECT_EQ(w.CPbox->currentIndex(), 0);
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFF);
  EXPECT_EQ(Unit().Memory(3),
            ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  EXPECT_EQ(Status(), "All operation: OK");
}

// Choosing, during a command, the option a refill has just selected changes nothing.
TEST_F(ReentryTest, RefusedChoiceOfTheShownOptionKeepsIt) {
  TForm1& w = Start();
  ChooseProcessor(kPic84A);
  Unit().SetMemory(3, ConfigArea({0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF}));
  w.Core().ShowConfigWord(0x000F);  // a refill selects "CP on"
  w.Core().SetConfigWord(0x000F);
  ASSERT_EQ(w.CPbox->currentIndex(), 1);
  Reset();

  bool chosen = false;
  Clock().SetSleepHook([&](int64_t) {
    if (chosen) return;
    chosen = true;
    Choose(w.CPbox, 1);
  });
  w.TbPanClick();
  Clock().SetSleepHook(nullptr);

  EXPECT_TRUE(chosen);
  EXPECT_EQ(w.CPbox->currentIndex(), 1);
  EXPECT_EQ(w.Core().ConfigWord(), 0x000F);
  EXPECT_EQ(Unit().Memory(3).size(), 16u);
  EXPECT_EQ(Unit().Memory(3)[14], 0x0F);
  EXPECT_EQ(Unit().Memory(3)[15], 0x00);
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
