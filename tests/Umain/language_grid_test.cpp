// What follows the language besides the captions: the verify report's lines, the grids' texts
// and the code page of their character column; and the file path in status panel 0.
#include <QAction>
#include <QLabel>
#include <gtest/gtest.h>

#include <string>

#include "UDump8/qt/tdump8_view.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

// Drives the main window through its language menu items and reads back what the grids, message
// boxes and status panel 0 show. The language tests open the window through one helper that puts
// the shipped language file in place first, then trigger an item such as L1 and compare the texts.
// The path test needs no language file and sets the core's status directly.
constexpr int k24C02 = 3;

class LanguageGrid : public QtWindowFixture {
 protected:
  TForm1& Open(const std::string& setup = "universal") {
    WindowOptions o;
    o.setup = ParseSetup(setup);
    o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
    return CreateWindow(o);
  }
};

TEST_F(LanguageGrid, CharacterColumnAndGridTextsFollowTheLanguage) {
  TForm1& w = Open();
  struct Case {
    const char* item;
    bool cyrillic;
    const char* goTo;
    const char* compare;
  };
  // English comes last, so the window is back in a non-Cyrillic language when the character check
  // below starts.
  for (const Case& c : {Case{"L1", true, "Перейти к адресу (hex):", "Сравнить..."},
                        Case{"L2", false, "Gehe zu Adresse (hex):", "Vergleichen..."},
                        Case{"L0", false, "Go to address (hex):", "Compare..."}}) {
    w.Item(c.item)->trigger();
    for (Tdump8View* grid : {w.dump81, w.dump82, w.dump83}) {
      EXPECT_EQ(grid->Cyrillic(), c.cyrillic) << c.item;
      EXPECT_EQ(grid->GetTexts().goToPrompt, c.goTo) << c.item;
    }
    EXPECT_EQ(w.Item("Compare1")->text().toStdString(), c.compare) << c.item;
  }
  SelectFlash(k24C02);
  // 0xFF tells the code pages apart: it is ÿ in Latin-1 and я in Windows-1251.
  MemoryImage erased(std::vector<uint8_t>(8, 0xFF));
  w.dump83->LoadImage(erased, 8);
  // Column 0 holds the address and 1 to 8 the bytes, so 9 is the characters. Each call asks the
  // model again, so the second check sees the switch without a new LoadImage.
  auto chars = [&] {
    return w.dump83->Model().data(w.dump83->Model().index(0, 9)).toString().toStdString();
  };
  EXPECT_EQ(chars(), "ÿÿÿÿÿÿÿÿ");
  w.Item("L1")->trigger();
  EXPECT_EQ(chars(), "яяяяяяяя");
}

TEST_F(LanguageGrid, VerifyReportInRussian) {
  TForm1& w = Open("eeprom=24C02,stuck=0005:A5");
  w.Item("L1")->trigger();
  SelectFlash(k24C02);
  std::vector<uint8_t> image(16);
  // Each byte equals its address, so cell 5 should hold 05 but reads A5. A5 is 10100101 and 05 is
  // 00000101: bits 5 and 7 are extra, hence 2 set and 0 cleared.
  for (size_t i = 0; i < 16; ++i) image[i] = static_cast<uint8_t>(i);
  w.Core().FlashImage().Assign(image);
  Dialogs().ClearLog();
  w.TbPanClick();
  EXPECT_EQ(Dialogs().Messages(),
            std::vector<std::string>{
                "Verify Error. Stop All Operation!\n"
                "Различается 1 байт, по адресу 0x0005\n"
                "Там в устройстве A5, в образе 05\n"
                "Битов установлено 2, сброшено 0\n"
                "Подсказка: несколько отдельных байтов: плохой контакт или изношенная ячейка"});
  // Byte 5 sits in column 6, after the address column.
  EXPECT_EQ(w.dump83->Model()
                .data(w.dump83->Model().index(0, 6), Qt::ToolTipRole)
                .toString()
                .toStdString(),
            "Образ: 05");
}

TEST_F(LanguageGrid, StatusPanelZeroElidesTheMiddleOfALongPath) {
  TForm1& w = CreateWindow();
  const std::string longPath =
      "/home/user/projects/programmer/images/customers/2026/december/very-long-folder-name/"
      "eeprom-dump-final.bin";
  w.Core().SetStatus(0, longPath);
  const QString shown = w.StatusPanel0->text();
  // U+2026 is the ellipsis character, not the year folder in the path.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("eeprom-dump-final.bin"))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
  EXPECT_LE(w.StatusPanel0->fontMetrics().horizontalAdvance(shown), w.StatusPanel0->width());
  EXPECT_EQ(w.StatusPanel0->toolTip().toStdString(), longPath);
  EXPECT_EQ(w.Core().Status(0), longPath) << "the panel's text is the whole path";
  // A path that fits is shown whole, and the tool tip left by the long one must go.
  w.Core().SetStatus(0, "/tmp/a.bin");
  EXPECT_EQ(w.StatusPanel0->text().toStdString(), "/tmp/a.bin");
  EXPECT_TRUE(w.StatusPanel0->toolTip().isEmpty());
}

}  // namespace
