// A language chosen while texts are shown: the configuration panel's captions and options and
// status panel 1 show them anew in the words of the shipped language file, and nothing of the
// language before stays on screen.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "device_bench.h"
#include "platform/profile_file.h"

using namespace veldrix;

namespace {

using namespace items;

std::string Text(const QString& s) { return s.toStdString(); }

std::vector<std::string> Options(const QComboBox* box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box->count(); ++i) texts.push_back(Text(box->itemText(i)));
  return texts;
}

std::vector<std::string> Checks(const QListWidget* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(Text(list->item(i)->text()));
  return texts;
}

class LanguageRedraw : public DeviceFixture {
 protected:
  TForm1& StartShipped(const std::string& setup) {
    WindowOptions options;
    options.setup = ParseSetup(setup);
    options.copyFiles = {Shipped()};
    TForm1& w = CreateWindow(options);
    Reset();
    return w;
  }
  static std::string Shipped() { return std::string(VELDRIX_DATA) + "/inilang.INI"; }
  // A text of the shipped file: language 0 is English, where a key the file lacks reads as the
  // built-in English text.
  static std::string Shipped(int language, const std::string& key, const std::string& english) {
    return ProfileFile(Shipped()).ReadString(std::to_string(language), key, english);
  }
  void Switch(int language) { ClickItem("L" + std::to_string(language)); }
};

// One text of the window: where it is shown, and what it is made of in a language (from the
// shipped file).
struct ShownText {
  const char* what;
  std::function<std::string(TForm1&)> shown;
  std::function<std::string(int language)> expected;
};

// Status panel 1 after each command, then after switching to Russian, German and English: each
// time the shipped file's text of that language, and never the text shown before the switch.
TEST_F(LanguageRedraw, StatusPanelOneFollowsEachSwitch) {
  auto text = [](const char* key, const char* english) {
    return [key, english](int n) { return Shipped(n, key, english); };
  };
  auto join = [](std::function<std::string(int)> a, std::function<std::string(int)> b) {
    return [a, b](int n) { return a(n) + b(n); };
  };
  const auto done = text("uiStep OK", ": OK");
  struct Case {
    const char* what;
    const char* setup;
    int processor;
    int flash;
    std::function<void(TForm1&)> command;
    std::function<std::string(int)> expected;
  };
  const std::vector<Case> cases = {
      {"READ DEVICE of an EEPROM alone", "eeprom=24C02", kNoProcessor, k24C02,
       [](TForm1& w) { w.TloadClick(); }, join(text("uiLoading EEPROM", "Loading EEPROM"), done)},
      {"READ BUFFER of an EEPROM alone", "eeprom=24C02", kNoProcessor, k24C02,
       [](TForm1& w) { w.TBverClick(); }, join(text("smes11", "Loading EEPROM"), done)},
      {"WRITE BUFFER of an EEPROM alone", "eeprom=24C02", kNoProcessor, k24C02,
       [](TForm1& w) { w.TBerazeClick(); }, join(text("smes20", "Writing EEPROM"), done)},
      {"READ DEVICE of a PIC", "universal", kPic84, kNoFlash, [](TForm1& w) { w.TloadClick(); },
       text("smes4", "All operation: OK")},
      {"READ DEVICE without a card", "card=no", kPic84, k24C02,
       [](TForm1& w) { w.TloadClick(); }, text("uiNo card read", "Not found Smart Card!")},
      {"WRITE DEVICE without a card", "card=no", kPic84, k24C02,
       [](TForm1& w) { w.TbPanClick(); }, text("smes14", "Not found Smart Card!")},
      {"All Files without a program", "universal", kPic84, kNoFlash,
       [](TForm1& w) { w.Item("AllFiles1")->trigger(); },
       text("uiProgram not loaded", "PROGRAMM MEMORY not loaded!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm1& w = StartShipped(c.setup);
    ChooseDevices(c.processor, c.flash);
    c.command(w);
    ASSERT_EQ(Text(w.StatusPanel1->text()), c.expected(0));
    std::string before = c.expected(0);
    for (int language : {1, 2, 0}) {
      SCOPED_TRACE(language);
      Switch(language);
      const std::string shown = Text(w.StatusPanel1->text());
      EXPECT_EQ(shown, c.expected(language));
      EXPECT_EQ(w.Core().Status(1), c.expected(language));
      EXPECT_NE(shown, before);
      before = shown;
    }
  }
}

// The configuration panel of each family: its captions, check items and options in each
// language, as the shipped file words them; the oscillator modes (RC, XT, ...) read the same.
TEST_F(LanguageRedraw, ConfigurationPanelFollowsEachSwitch) {
  TForm1& w = StartShipped("universal");
  const std::vector<ShownText> captions = {
      {"group", [](TForm1& f) { return Text(f.GroupBox1->title()); },
       [](int n) { return Shipped(n, "uiConfiguration", "Configuration"); }},
      {"protection", [](TForm1& f) { return Text(f.CPlb->text()); },
       [](int n) { return Shipped(n, "uiCode Protection", "Code Protection"); }},
      {"oscillator", [](TForm1& f) { return Text(f.OSClb->toolTip().isEmpty() ? f.OSClb->text()
                                                                                : f.OSClb->toolTip()); },
       [](int n) { return Shipped(n, "uiOscillator Configuration", "Oscillator Configuration"); }},
      {"checksum", [](TForm1& f) { return Text(f.Label5->text()); },
       [](int n) { return Shipped(n, "uiChecsum", "Checsum"); }},
      {"ID", [](TForm1& f) { return Text(f.IDlb->text()); },
       [](int n) { return Shipped(n, "uiID Value", "ID Value"); }},
      {"word", [](TForm1& f) { return Text(f.Labconf->text()); },
       [](int n) { return Shipped(n, "uiConfig word", "Config word:") + "3FFF"; }},
  };
  // The options as the family tables word them in English, and their keys.
  struct Worded {
    const char* key;
    const char* english;
  };
  auto words = [](const std::vector<Worded>& list, int n) {
    std::vector<std::string> out;
    for (const Worded& t : list) {
      out.push_back(t.key ? Shipped(n, t.key, t.english) : std::string(t.english));
    }
    return out;
  };
  auto range = [](int n, const char* from, const char* to) {
    std::string text = Shipped(n, "uiConf range", "%1 to %2");
    text.replace(text.find("%1"), 2, from);
    text.replace(text.find("%2"), 2, to);
    return text;
  };
  ChooseProcessor(kPic628);
  const std::vector<Worded> checks = {{"uiConf WDT enabled", "WDT enabled"},
                                      {"uiConf PWR disabled", "PWR disabled"},
                                      {"uiConf RA5 is MCLR", "RA5 is MCLR"},
                                      {"uiConf BODEN enabled", "BODEN enabled"},
                                      {"uiConf LVP enabled", "LVP enabled"},
                                      {"uiConf CPD off", "CPD off"}};
  const std::vector<Worded> osc = {{"uiConf ER CLKOUT", "ER:CLKOUT on RA6, R on RA7"},
                                   {"uiConf ER I/O", "ER:I/O on RA6, R on RA7"},
                                   {"uiConf INTRC CLKOUT", "INTRC:CLKOUT on RA6, I/O on RA7"},
                                   {"uiConf INTRC I/O", "INTRC:I/O on RA6, I/O on RA7"},
                                   {nullptr, "EXTCLK"},
                                   {nullptr, "HS"},
                                   {nullptr, "XT"},
                                   {nullptr, "LP"}};
  std::vector<std::string> shownBefore;
  for (int language : {1, 2, 0}) {
    SCOPED_TRACE(language);
    Switch(language);
    std::vector<std::string> shown;
    for (const ShownText& c : captions) {
      EXPECT_EQ(c.shown(w), c.expected(language)) << c.what;
      shown.push_back(c.shown(w));
    }
    EXPECT_EQ(Checks(w.ConfBox), words(checks, language));
    EXPECT_EQ(Options(w.CPbox), (std::vector<std::string>{
                                    Shipped(language, "uiConf CP off", "CP off"),
                                    range(language, "0400h", "07FFh"),
                                    range(language, "0200h", "07FFh"),
                                    range(language, "0000h", "07FFh")}));
    EXPECT_EQ(Options(w.OSCbox), words(osc, language));
    for (const std::string& s : Checks(w.ConfBox)) shown.push_back(s);
    for (const std::string& s : Options(w.CPbox)) shown.push_back(s);
    // None of the worded texts is left as the language before had it.
    for (size_t i = 0; i < shownBefore.size() && i < shown.size(); ++i) {
      EXPECT_NE(shown[i], shownBefore[i]) << i;
    }
    shownBefore = shown;
  }

  // An item checked by the user keeps its state and reads its other text in the new language.
  Choose(w.CB_proc, kPic84);
  w.ConfBox->item(0)->setCheckState(Qt::Unchecked);  // "WDT disabled"
  Switch(1);
  EXPECT_EQ(Checks(w.ConfBox)[0], Shipped(1, "uiConf WDT disabled", "WDT disabled"));
  EXPECT_EQ(w.ConfBox->item(0)->checkState(), Qt::Unchecked);
  // The AVRs' lock options.
  Choose(w.CB_proc, kAt8515);
  Switch(2);
  EXPECT_EQ(Options(w.CPbox),
            (std::vector<std::string>{Shipped(2, "uiConf Unlock", "Unlock"),
                                      Shipped(2, "uiConf Lock WR", "Losk WR"),
                                      Shipped(2, "uiConf Lock WR and Ver", "Lock WR and Ver ")}));
  Switch(0);
  EXPECT_EQ(Options(w.CPbox),
            (std::vector<std::string>{"Unlock", "Losk WR", "Lock WR and Ver "}));
}

// A failed verify's report in status panel 1 is written anew in the new language's words.
TEST_F(LanguageRedraw, VerifyReportFollowsASwitch) {
  TForm1& w = StartShipped("eeprom=24C02,stuck=10:00");
  ChooseFlash(k24C02);
  w.Core().FlashImage().Assign(std::vector<uint8_t>(256, 0x5A));
  w.Core().FileSources().FlashLoaded = true;
  w.TbPanClick();
  const std::string english = Text(w.StatusPanel1->toolTip());
  ASSERT_NE(english.find("Verify Error"), std::string::npos) << english;
  Switch(1);
  const std::string russian = Text(w.StatusPanel1->toolTip());
  EXPECT_EQ(russian, w.Core().Status(1));
  // The headline is the link's fixed text; the report's lines are the shipped Russian ones.
  EXPECT_NE(russian, english);
  std::string line = Shipped(1, "Diff count one", "%1 byte differs, at %2");
  line.replace(line.find("%1"), 2, "1");
  line.replace(line.find("%2"), 2, "0x0010");
  EXPECT_NE(russian.find(line), std::string::npos) << russian;
  EXPECT_EQ(english.find(line), std::string::npos);
}

}  // namespace
