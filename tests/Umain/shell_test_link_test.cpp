// The Choice COM items show the core's tips (as tool tip and status tip) and the captions of the
// language, also after a language choice.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <string>
#include <vector>

#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

// Feeds the core invented port descriptions and a two-language file, then compares the menu items
// with the core's tips at start and again after LClick(1). Literal texts are checked as well,
// since agreement with the core alone would not show that the right language was used.
class ShellTestLinkWindow : public QtWindowFixture {
 protected:
  static void ExpectTipsOfTheCore(TForm1& w) {
    const std::vector<std::string> tips = w.Core().ComTips();
    // A wrong count ends the helper here, before tips[n] could read past the end.
    ASSERT_EQ(tips.size(), 4u);
    const char* const items[4] = {"COM11", "COM21", "COM31", "COM41"};
    for (size_t n = 0; n < 4; ++n) {
      EXPECT_EQ(w.Item(items[n])->toolTip().toStdString(), tips[n]) << items[n];
      EXPECT_EQ(w.Item(items[n])->statusTip().toStdString(), tips[n]) << items[n];
    }
  }
};

TEST_F(ShellTestLinkWindow, ComItemsShowTheCoresTips) {
  WindowOptions o;
  // COM2 has a device, COM3 takes its text from the language in use, and COM1 and COM4 return an
  // empty description, for which the core supplies the portNoDevice text. The explicit std::string
  // gives both returns the same type, as the lambda needs.
  o.describePort = [](const std::string& com, const auto& texts) {
    if (com == "COM3") return "/dev/ttyUSB1 \u2014 " + texts("portMissing");
    return com == "COM2" ? std::string("/dev/ttyUSB0 \u2014 FT232R USB UART, serial A9XYZ") : "";
  };
  // Section 0 has no entry for the link item, so its caption stays "Test link" until language 1 is
  // chosen.
  o.files["inilang.INI"] =
      "[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=Deutsch\r\nportNoDevice=kein "
      "Gerät\r\nportMissing=fehlt\r\nTest link=Verbindung testen\r\n";
  TForm1& w = CreateWindow(o);
  ExpectTipsOfTheCore(w);
  EXPECT_EQ(w.Item("COM21")->toolTip().toStdString(),
            "/dev/ttyUSB0 \u2014 FT232R USB UART, serial A9XYZ");
  EXPECT_EQ(w.Item("TestLink1")->text().toStdString(), "Test link");

  // Hovering an item shows its tip in the status bar; leaving it brings the panels back.
  auto* bar = w.findChild<QStatusBar*>("StatusBar1");
  ASSERT_NE(bar, nullptr);
  w.Item("COM21")->showStatusText(&w);
  EXPECT_EQ(bar->currentMessage().toStdString(),
            "/dev/ttyUSB0 \u2014 FT232R USB UART, serial A9XYZ");
  // An empty tip is what Qt sends when the pointer leaves an item, and it clears the message.
  QStatusTipEvent leave{QString()};
  QCoreApplication::sendEvent(&w, &leave);
  EXPECT_EQ(bar->currentMessage().toStdString(), "");

  w.LClick(1);
  ExpectTipsOfTheCore(w);
  EXPECT_EQ(w.Item("COM41")->toolTip().toStdString(), "kein Gerät");
  EXPECT_EQ(w.Item("COM11")->text().toStdString(), "COM1");
  EXPECT_EQ(w.Item("TestLink1")->text().toStdString(), w.Core().Caption("TestLink1"));
  EXPECT_EQ(w.Item("TestLink1")->text().toStdString(), "Verbindung testen");
}

}  // namespace
