// The window's layout as a user reads it, in every language of the shipped file: the panel's
// captions fit inside their group, status panel 1 shortens a long text in its middle, the
// character column is as fixed-width as the hex cells, a small memory shows no rows past its
// end, an empty Reload Files list is disabled, marked cells stay readable in a dark palette, and
// the top menus open with Alt and a letter of their caption.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>

#include <set>
#include <string>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/eliding_label.h"
#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

// WCAG's contrast ratio of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
           0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(45, 45, 45));
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  p.setColor(QPalette::Base, QColor(30, 30, 30));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(45, 45, 45));
  p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  p.setColor(QPalette::Highlight, QColor(40, 90, 160));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

class LayoutRules : public DeviceFixture {
 protected:
  TForm1& StartShipped() {
    WindowOptions options;
    options.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
    TForm1& w = CreateWindow(options);
    Reset();
    return w;
  }
};

// Each caption of the configuration panel, in each language, fits its label whole (no "..."
// and no tool tip), and each label lies inside the group's frame.
TEST_F(LayoutRules, PanelCaptionsStayInsideTheirGroup) {
  TForm1& w = StartShipped();
  ChooseProcessor(kPic628);
  w.show();
  const QRect inside = w.GroupBox1->contentsRect();
  for (const char* language : {"L0", "L1", "L2"}) {
    SCOPED_TRACE(language);
    ClickItem(language);
    for (QLabel* label : {w.CPlb, w.OSClb, w.Label5, w.IDlb, w.Labconf}) {
      SCOPED_TRACE(label->objectName().toStdString());
      EXPECT_TRUE(inside.contains(label->geometry())) << label->geometry().right();
      EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    EXPECT_LE(w.GroupBox1->fontMetrics().horizontalAdvance(w.GroupBox1->title()),
              inside.width());
  }
  // A caption too long for its label is cut at its end and held whole in the tool tip.
  const std::string longer = "Oscillator Configuration of this processor family";
  w.Core().LanguageIni().WriteString("0", "uiOscillator Configuration", longer);
  ClickItem("L0");
  EXPECT_EQ(w.OSClb->toolTip().toStdString(), longer);
  EXPECT_TRUE(w.OSClb->text().endsWith(QChar(0x2026)));
  EXPECT_LE(w.OSClb->fontMetrics().horizontalAdvance(w.OSClb->text()), w.OSClb->width());
}

// Status panel 1 shows a text too long for it with its middle left out: the start and the end
// stay in sight and the tool tip holds it whole. A text that fits has no tool tip.
TEST_F(LayoutRules, StatusPanelOneElidesInTheMiddle) {
  TForm1& w = StartShipped();
  w.show();
  auto* panel = static_cast<ElidingLabel*>(w.StatusPanel1);
  const std::string start = "Monitor file /home/user/a/rather/long/path/of/many/folders";
  const std::string end = "the card was not touched.";
  const std::string whole = start + "/Monit.bin is missing or shorter than 512 bytes: " + end;
  w.Core().SetStatus(1, whole);
  const QString shown = panel->ShownText();
  EXPECT_EQ(panel->text().toStdString(), whole);
  EXPECT_EQ(panel->toolTip().toStdString(), whole);
  ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QString::fromStdString(start.substr(0, 8))));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("touched.")));
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());

  w.Core().SetStatus(1, "All operation: OK");
  EXPECT_EQ(panel->ShownText().toStdString(), "All operation: OK");
  EXPECT_TRUE(panel->toolTip().isEmpty());
}

// The character column is drawn in the hex cells' font, and that font is fixed-width: every
// character takes the same advance.
TEST_F(LayoutRules, CharacterColumnUsesTheHexCellsFixedWidthFont) {
  TForm1& w = StartShipped();
  ChooseProcessor(kPic84);
  Tdump8View* grid = w.dump82;
  const QVariant hex = grid->Model().data(grid->Model().index(0, 1), Qt::FontRole);
  const QVariant chars =
      grid->Model().data(grid->Model().index(0, Tdump8::kCharCol), Qt::FontRole);
  ASSERT_TRUE(hex.isValid());
  ASSERT_TRUE(chars.isValid());
  const QFont font = chars.value<QFont>();
  EXPECT_EQ(font, hex.value<QFont>());
  const QFontMetrics metrics(font);
  for (const char* text : {"i", "W", ".", "M", "Ж", "1"}) {
    EXPECT_EQ(metrics.horizontalAdvance(QString::fromUtf8(text)),
              metrics.horizontalAdvance(QStringLiteral("0")))
        << text;
  }
}

// The Data Memory page of a 64-byte chip shows its 8 rows and none past them; the program page
// of the same chip (2048 bytes) still shows at least 16 rows while empty.
TEST_F(LayoutRules, SmallMemoryShowsNoRowsPastItsEnd) {
  TForm1& w = StartShipped();
  ChooseProcessor(kPic84);
  EXPECT_EQ(w.dump82->Model().rowCount(), 8);
  w.Core().DataImage().Assign(std::vector<uint8_t>(64, 0xA5));
  w.Core().FileSources().DataLoaded = true;
  ChooseProcessor(kPic84);  // reloads the grids
  EXPECT_EQ(w.dump82->Model().rowCount(), 8);
  EXPECT_EQ(w.dump81->Model().rowCount(), 16);
  ChooseProcessor(kPic876);  // an empty data EEPROM of 32 rows shows the first 16
  ASSERT_EQ(w.Core().Processor().DataCapacity, 256);
  EXPECT_EQ(w.dump82->Model().rowCount(), 16);
}

// A Reload Files list without a file is a disabled sub-menu, not an arrow to an empty menu; the
// first file loaded enables it.
TEST_F(LayoutRules, EmptyReloadListIsDisabled) {
  TForm1& w = StartShipped();
  ChooseDevices(kPic84, k24C02);
  emit w.Menu("Loadfiles1")->aboutToShow();
  for (const char* list : {"ProgrammMemory1", "DataMemory1", "FLASH1", "SMP1"}) {
    EXPECT_TRUE(w.Item(list)->isVisible()) << list;
    EXPECT_FALSE(w.Item(list)->isEnabled()) << list;
  }
  WriteFile("data.bin", std::string(64, '\x11'));
  w.Core().AddRecentFile(PathOf("data.bin"), 1);
  emit w.Menu("Loadfiles1")->aboutToShow();
  EXPECT_TRUE(w.Item("DataMemory1")->isEnabled());
  EXPECT_FALSE(w.Item("ProgrammMemory1")->isEnabled());
  EXPECT_FALSE(w.Item("FLASH1")->isEnabled());
}

// A failed verify's marked cells in a dark palette: the text drawn on the mark's colour has the
// contrast a reader needs (WCAG AA, 4.5:1), where the palette's light text would not.
TEST_F(LayoutRules, MarkedCellsStayReadableInADarkPalette) {
  TForm1& w = StartShipped();
  ChooseProcessor(kPic84);
  Tdump8View* grid = w.dump82;
  grid->setPalette(DarkPalette());
  std::vector<uint8_t> bytes(64, 0x00);
  w.Core().DataImage().Assign(bytes);
  ChooseProcessor(kPic84);
  w.Core().DataImage().Assign(bytes);
  grid->LoadImage(w.Core().DataImage(), 8);
  grid->SetMarks({9}, {0xFF}, "Device: %1");
  grid->show();
  grid->resize(473, 279);
  const QImage image = grid->grab().toImage();
  // Cell (column 2, row 1) is offset 9; sample its inside, off the selection of the current cell.
  const QRect cell = grid->visualRect(grid->Model().index(1, 2))
                         .translated(grid->viewport()->pos())
                         .adjusted(1, 1, -1, -1);
  ASSERT_TRUE(image.rect().contains(cell));
  const QColor mark = Tdump8View::MarkColor();
  double best = 1.0;
  int markPixels = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == mark) ++markPixels;
      best = std::max(best, Contrast(c, mark));
    }
  }
  EXPECT_GT(markPixels, cell.width() * cell.height() / 2);  // the cell is drawn marked
  EXPECT_GE(best, 4.5);
  EXPECT_GE(Contrast(Tdump8View::TextColorOn(mark), mark), 4.5);
  EXPECT_LT(Contrast(DarkPalette().color(QPalette::Text), mark), 4.5);
  // A dark background gets white text.
  EXPECT_EQ(Tdump8View::TextColorOn(QColor(20, 20, 60)), QColor(Qt::white));
}

// The top menus open with Alt and a letter of their caption, a different letter for each; the
// caption reads as the language has it.
TEST_F(LayoutRules, TopMenusHaveAltLettersWithoutChangingTheirCaptions) {
  TForm1& w = StartShipped();
  for (const char* language : {"L0", "L1", "L2"}) {
    SCOPED_TRACE(language);
    ClickItem(language);
    std::set<QString> keys;
    for (QAction* top : w.menuBar()->actions()) {
      if (!top->isVisible()) continue;
      const std::string name = top->objectName().toStdString();
      EXPECT_EQ(MenuCaption(top), w.Core().Caption(name)) << name;
      const QKeySequence key = QKeySequence::mnemonic(top->text());
      EXPECT_FALSE(key.isEmpty()) << name;
      EXPECT_TRUE(keys.insert(key.toString()).second) << name << " " << key.toString().toStdString();
    }
    EXPECT_EQ(keys.size(), 5u);  // File, Choice COM, Language, Help, About
  }
}

}  // namespace
