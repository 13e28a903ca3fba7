// The language as the window shows it: the captions of the pages, menu items, lists, buttons and
// the panel follow the core's texts; the translated button captions fit their buttons.
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <string>
#include <vector>

#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

std::string Text(const QString& s) { return s.toStdString(); }

class LanguageTables : public QtWindowFixture {};

// Every caption the language sets, as the window shows it, against the core's, for each
// language of the shipped file (a Cyrillic one among them).
TEST_F(LanguageTables, TheWindowShowsTheCoresCaptions) {
  WindowOptions o;
  o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
  TForm1& w = CreateWindow(o);
  const AppCore& core = w.Core();
  for (const char* language : {"L1", "L2", "L0"}) {
    SCOPED_TRACE(language);
    w.Item(language)->trigger();
    for (int n = 0; n < 8; ++n) {
      const std::string name = "L" + std::to_string(n);
      EXPECT_EQ(w.Item(name)->isVisible(), core.MenuItem(name).visible) << name;
      if (core.MenuItem(name).visible) {
        EXPECT_EQ(MenuCaption(w.Item(name)), core.Caption(name)) << name;
      }
    }
    for (int page = 0; page < 3; ++page) {
      EXPECT_EQ(Text(w.PageControl1->tabText(page)),
                core.Caption("TabSheet" + std::to_string(page + 1)))
          << page;
    }
    for (const char* item :
         {"Loadfiles1",      "LoadFiles",    "ProgrammMemory3", "DataMemory3",     "ReloadFiles",
          "ProgrammMemory1", "DataMemory1",  "SaveFiles2",      "ProgrammMemory2", "DataMemory2",
          "AllFiles1",       "SaveFilesas1", "Savefiles1",      "ProgrammMemory4", "DataMemory4",
          "ChoiceCOM1",      "TestLink1",    "Language1",       "Help1",           "About1",
          "CreateProject1",  "SaveProject1", "LoadProject1",    "Importfile1",     "SMP1",
          "Exportfile1",     "Compare1",     "Production1"}) {
      EXPECT_EQ(MenuCaption(w.Item(item)), core.Caption(item)) << item;
    }
    // The lists show their texts only while no item is chosen; the processor list keeps
    // showing its item.
    EXPECT_EQ(Text(w.CB_proc->placeholderText()), core.Caption("CB_proc"));
    EXPECT_EQ(Text(w.CB_FLASH->placeholderText()), core.Caption("CB_FLASH"));
    EXPECT_EQ(Text(w.CB_proc->currentText()), core.ProcessorItem());
    for (QToolButton* b : {w.Tload, w.TbPan, w.TBver, w.TBeraze, w.TbStop}) {
      EXPECT_EQ(Text(b->text()), core.Caption(Text(b->objectName())));
    }
    EXPECT_EQ(Text(w.Panel1->text()), core.Caption("Panel1"));
  }
  // The last language is English again: the captions are the English ones.
  EXPECT_EQ(Text(w.PageControl1->tabText(0)), "Programm Memory");
  EXPECT_EQ(Text(w.Tload->text()), "READ DEVICE");
  EXPECT_EQ(Text(w.CB_proc->currentText()), "NO PROCESSOR");
}

TEST_F(LanguageTables, ShippedToolButtonCaptionsFitTheirButtons) {
  // The buttons keep their design size (94 x 21): no translated caption may be wider than the
  // design's own "  READ DEVICE  ", which the design made to fit.
  WindowOptions o;
  o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
  TForm1& w = CreateWindow(o);
  const QFontMetrics metrics(w.Tload->font());
  const int widest = metrics.horizontalAdvance(QStringLiteral("  READ DEVICE  "));
  for (const char* language : {"L0", "L1", "L2"}) {
    w.Item(language)->trigger();
    for (QToolButton* b : {w.Tload, w.TbPan, w.TBver, w.TBeraze}) {
      EXPECT_LE(metrics.horizontalAdvance(b->text()), widest)
          << language << " " << Text(b->objectName()) << " \"" << Text(b->text()) << "\"";
    }
  }
}

}  // namespace
