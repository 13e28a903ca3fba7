// The main window at start-up: the design-time window and its geometry, the view of the core's
// first state, help, the about box and the splash window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "Uabout/tform2.h"
#include "Unit3/tform3.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

// Builds the window through the fixture and compares its widgets with the core's texts and with
// literal design values, without choosing a device. Text turns a QString into a std::string so
// that a failed comparison prints readably, and ItemTexts and MenuNames flatten a list or menu
// into a vector, so one comparison covers content, count and order. The help and about tests drive
// the window through its menu items and key events, while the splash test needs no main window.
std::string Text(const QString& s) { return s.toStdString(); }

std::vector<std::string> ItemTexts(QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(Text(box->itemText(i)));
  return items;
}

std::vector<std::string> MenuNames(QMenu* menu) {
  std::vector<std::string> names;
  for (QAction* a : menu->actions()) names.push_back(Text(a->objectName()));
  return names;
}

class ShellStart : public QtWindowFixture {};

TEST_F(ShellStart, StartUpViewShowsTheCoresTextsAndItsGeometry) {
  // The file goes into the fixture's options before the window is created, so it is already there
  // during start-up.
  const std::string monitor = "\x01\x02\x00\xFF monitor bytes";
  WindowOptions o;
  o.programmerOn = {"COM1"};
  o.files["Monit.bin"] = monitor;
  TForm1& w = CreateWindow(o);
  const AppCore& core = w.Core();

  EXPECT_EQ(Text(w.PageControl1->tabText(2)), "Ext.FLASH");
  EXPECT_EQ(Text(w.PageControl1->tabText(2)), core.Caption("TabSheet3"));
  // MenuCaption and the core's Caption are keyed by the same item name, so this checks that the
  // window passes the core's texts on.
  for (const char* item : {"Loadfiles1", "SaveFilesas1", "SMP1", "TestLink1"}) {
    EXPECT_EQ(MenuCaption(w.Item(item)), core.Caption(item)) << item;
  }
  // A literal is checked too, because a comparison with the core alone would also pass if both
  // sides held the same wrong text.
  EXPECT_EQ(MenuCaption(w.Item("Loadfiles1")), "Files");
  EXPECT_EQ(Text(w.Tload->text()), core.Caption("Tload"));
  EXPECT_EQ(Text(w.Tload->text()), "READ DEVICE");
  EXPECT_EQ(Text(w.Panel1->text()), core.Caption("Panel1"));
  // isVisibleTo asks whether the panel would show if the window were shown, so the answer does not
  // depend on the window being on screen.
  EXPECT_FALSE(w.Panel1->isVisibleTo(&w));
  // The grids stay hidden and the tools disabled until a device is chosen.
  for (QWidget* grid : {static_cast<QWidget*>(w.dump81), static_cast<QWidget*>(w.dump82),
                        static_cast<QWidget*>(w.dump83)}) {
    EXPECT_TRUE(grid->isHidden()) << Text(grid->objectName());
  }
  EXPECT_FALSE(w.ToolBar1->isEnabled());
  EXPECT_FALSE(w.PageControl1->isEnabled());
  EXPECT_EQ(w.ToolBar1->x(), w.PageControl1->x());
  EXPECT_EQ(w.ToolBar1->width(), w.PageControl1->width());
}

TEST_F(ShellStart, DesignWindowHasEveryControlAndMenuItem) {
  TForm1& w = CreateWindow();
  // The central widget is measured rather than the window, whose size also takes in the menu bar
  // and the status bar.
  EXPECT_EQ(w.centralWidget()->size(), QSize(640, 375));
  // The design size is the default and the smallest; the window may grow.
  EXPECT_EQ(w.minimumSize(), w.size());
  EXPECT_GT(w.maximumSize().height(), w.minimumSize().height());
  EXPECT_GT(w.maximumSize().width(), w.minimumSize().width());
  EXPECT_EQ(Text(w.windowTitle()), "Veldrix");

  for (const char* name :
       {"PageControl1", "TabSheet1",  "TabSheet2",    "TabSheet3",    "dump81",  "dump82",
        "dump83",       "ToolBar1",   "Tload",        "TbPan",        "TBver",   "TBeraze",
        "ProgressBar1", "StatusBar1", "StatusPanel0", "StatusPanel1", "CB_proc", "CB_FLASH",
        "GroupBox1",    "ConfBox",    "CPlb",         "CPbox",        "OSClb",   "OSCbox",
        "Label5",       "Edit2",      "IDlb",         "MaskEdit1",    "Labconf", "Panel1"}) {
    // findChild searches the whole widget tree by object name and type, and gives null when
    // nothing matches; the name in the message tells which control is absent.
    EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
  }
  EXPECT_NE(w.findChild<QTimer*>("Timer1"), nullptr);
  // Each grid lives on its own page, so a grid with the right name under the wrong tab would still
  // be an error.
  EXPECT_EQ(w.findChild<Tdump8View*>("dump82")->parentWidget(), w.TabSheet2);

  // Object names are compared instead of captions, so a change of language cannot affect these
  // checks. Separators are actions as well and appear in the lists: wbSeparator here, N1 and N2
  // further down.
  EXPECT_EQ(MenuNames(w.Menu("Loadfiles1")),
            (std::vector<std::string>{"ReloadFiles", "LoadFiles", "SaveFiles2", "SaveFilesas1",
                                      "Compare1", "ShowReadBack1", "SaveReadBack1", "Importfile1",
                                      "Exportfile1", "Production1",
                                      "VerifyAfterWrite1", "wbSeparator", "ReloadChanged1",
                                      "Log1"}));
  EXPECT_EQ(MenuNames(w.Menu("ReloadFiles")),
            (std::vector<std::string>{"ProgrammMemory1", "DataMemory1", "FLASH1"}));
  EXPECT_EQ(MenuNames(w.Menu("SaveFiles2")),
            (std::vector<std::string>{"ProgrammMemory2", "DataMemory2", "FLASH2", "AllFiles1"}));
  EXPECT_EQ(MenuNames(w.Menu("Importfile1")), (std::vector<std::string>{"MPLAB1", "SMP1"}));
  EXPECT_EQ(MenuNames(w.Menu("Exportfile1")), (std::vector<std::string>{"MPLAB2", "SMP2"}));
  EXPECT_EQ(MenuNames(w.Menu("Savefiles1")),
            (std::vector<std::string>{"CreateProject1", "SaveProject1", "LoadProject1", "N1", "f01",
                                      "f11", "f21", "f31", "f41", "f51", "f61", "f71"}));
  EXPECT_EQ(MenuNames(w.Menu("ChoiceCOM1")),
            (std::vector<std::string>{"COM11", "COM21", "COM31", "COM41", "N2", "TestLink1"}));
  EXPECT_EQ(MenuNames(w.Menu("Language1")),
            (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"}));
  const std::vector<std::pair<const char*, const char*>> lists = {
      {"ProgrammMemory1", "fl"}, {"DataMemory1", "fd"}, {"FLASH1", "ff"}, {"SMP1", "fi"}};
  for (const auto& [menu, prefix] : lists) {
    std::vector<std::string> expected;
    // The position is appended to the prefix: "fl" with 0 to 7 gives fl0 to fl7. RecentViewTest
    // builds the same names to find the items.
    for (int p = 0; p < 8; ++p) expected.push_back(prefix + std::to_string(p));
    EXPECT_EQ(MenuNames(w.Menu(menu)), expected) << menu;
  }
  EXPECT_TRUE(w.Item("N1")->isSeparator());
  // The data of an item carries its position in the list: f31 holds 3 and L5 holds 5, the first
  // digit of the name in both cases.
  EXPECT_EQ(w.Item("f31")->data().toInt(), 3);
  EXPECT_EQ(w.Item("L5")->data().toInt(), 5);
  EXPECT_FALSE(w.Item("SaveProject1")->isEnabled());
  EXPECT_NO_THROW(w.Item("Help1"));
  EXPECT_NO_THROW(w.Item("About1"));
  // An unknown name throws instead of giving null, so a misspelt item in a test fails at the
  // lookup and not at a later dereference.
  EXPECT_THROW(w.Item("NoSuchItem"), std::logic_error);

  // The lists show the core's items.
  EXPECT_EQ(ItemTexts(w.CB_proc), AppCore::ProcessorItems());
  EXPECT_EQ(ItemTexts(w.CB_FLASH), AppCore::EepromItems());
  EXPECT_EQ(w.CB_proc->currentIndex(), 0);
  EXPECT_EQ(w.CB_FLASH->currentIndex(), 0);
  EXPECT_EQ(w.Tload->size(), QSize(94, 21));
  EXPECT_EQ(Text(w.TbPan->text()), "WRITE DEVICE");
  EXPECT_EQ(w.ProgressBar1->size(), QSize(477, 17));
  EXPECT_EQ(w.ProgressBar1->maximum(), 100);
  EXPECT_EQ(w.StatusPanel0->width(), 300);
  EXPECT_EQ(w.Panel1->size(), QSize(200, 50));
  // Core().Delay leaves its own pause length in this timer, 1000 after Delay(1000) for example, so
  // the design value can be read only while no such pause has replaced it.
  EXPECT_EQ(w.Timer1->interval(), 400);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(w.ConfBox->size(), QSize(121, 110));
  EXPECT_EQ(Text(w.GroupBox1->title()), "Configuration");
  // In a Qt input mask, > turns the letters after it to upper case and each N requires one letter
  // or digit, so the field takes exactly four characters.
  EXPECT_EQ(Text(w.MaskEdit1->inputMask()), ">NNNN");
  EXPECT_EQ(Text(w.MaskEdit1->text()), "FFFF");
  EXPECT_FALSE(w.MaskEdit1->isEnabled());
  EXPECT_TRUE(w.Edit2->isReadOnly());
  EXPECT_EQ(w.Edit2->width(), 49);
  EXPECT_EQ(Text(w.Label5->text()), "Checsum");
}

TEST_F(ShellStart, HelpOpensTheTopicAndTheContexts) {
  TForm1& w = CreateWindow();
  const std::string file = WorkDir() + "/VeldrixHlp.html";
  // The window is shown and its pending events handled first, so that mapToGlobal below works with
  // the final positions.
  w.show();
  QApplication::processEvents();

  w.Item("Help1")->trigger();
  QCursor::setPos(w.mapToGlobal(QPoint(320, 150)));
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // its help call is recorded before the next line. The pointer is moved beforehand, so pointer
  // and receiver name the same area.
  QKeyEvent onPage(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(w.dump81, &onPage);
  QCursor::setPos(w.ToolBar1->mapToGlobal(QPoint(5, 5)));
  QKeyEvent onBar(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(w.ToolBar1, &onBar);

  // The calls are in the order made: the menu opens a topic, F1 over the page gives context 1 and
  // F1 over the tool bar context 7.
  EXPECT_EQ(Help().calls,
            (std::vector<std::string>{"topic " + file + " Cont", "context " + file + " 1",
                                      "context " + file + " 7"}));
}

TEST_F(ShellStart, AboutBoxShowsModallyAndClosesWithItsButton) {
  TForm1& w = CreateWindow();
  bool wasVisible = false;
  // The click must be queued before the item is triggered: the trigger does not return while the
  // modal box is open, and the box's own event loop runs this lambda, which closes it.
  QTimer::singleShot(0, &w, [&] {
    TForm2* about = w.AboutBox();
    ASSERT_NE(about, nullptr);
    wasVisible = about->isVisible();
    about->Button1->click();
  });
  w.Item("About1")->trigger();

  // Closing the box hides it without deleting it, so its title and sizes can still be read here.
  ASSERT_NE(w.AboutBox(), nullptr);
  EXPECT_TRUE(wasVisible);
  EXPECT_FALSE(w.AboutBox()->isVisible());
  EXPECT_EQ(Text(w.AboutBox()->windowTitle()), "Veldrix  V2.01");
  EXPECT_EQ(w.AboutBox()->size(), QSize(361, 220));
  // The two letters are Cyrillic, though they look like a Latin OK; a Latin string would not
  // compare equal.
  EXPECT_EQ(Text(w.AboutBox()->Button1->text()), "\u041E\u041A");
  EXPECT_EQ(w.AboutBox()->Button1->size(), QSize(337, 21));
}

TEST(ShellSplash, KeepsItsSizeInPixelsAtAnyDensity) {
  TForm3 splash;
  EXPECT_EQ(Text(splash.windowTitle()), "Universal Programmer");
  EXPECT_EQ(TForm3::ScaledSize(336, 261, 96, 96), QSize(336, 261));
  // Each side is scaled by 96 over its own density and cut down to a whole number: 336 * 96 / 120
  // = 268.8 gives 268, and 261 * 96 / 120 = 208.8 gives 208.
  EXPECT_EQ(TForm3::ScaledSize(336, 261, 120, 120), QSize(268, 208));
  // The two densities are independent: the width is halved at 192, and the height becomes 261 * 96
  // / 144 = 174.
  EXPECT_EQ(TForm3::ScaledSize(336, 261, 192, 144), QSize(168, 174));
  // The real splash is compared at the density of the screen running the test, so no fixed size is
  // assumed.
  EXPECT_EQ(splash.size(),
            TForm3::ScaledSize(336, 261, splash.logicalDpiX(), splash.logicalDpiY()));
}

}  // namespace
