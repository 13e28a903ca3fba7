// The language file: menu of languages, captions, message texts, and the one value written.
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <string>
#include <vector>

#include "platform/port_info.h"
#include "platform/profile_file.h"
#include "platform/text_codec.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

std::string Text(const QString& s) { return s.toStdString(); }

// The captions the language step sets, by control, as the window shows them.
struct Shown {
  std::vector<std::string> visibleLanguages;  // "L0=English", ...
  std::vector<std::string> hiddenLanguages;
};

Shown Languages(TForm1& w) {
  Shown s;
  for (int n = 0; n < 8; ++n) {
    QAction* a = w.Item("L" + std::to_string(n));
    if (a->isVisible()) {
      s.visibleLanguages.push_back("L" + std::to_string(n) + "=" + Text(a->text()));
    } else {
      s.hiddenLanguages.push_back("L" + std::to_string(n));
    }
  }
  return s;
}

// Every text the language step sets, as the window shows it.
std::vector<std::string> CaptionsAndMessages(TForm1& w) {
  std::vector<std::string> texts;
  for (int page = 0; page < 3; ++page) texts.push_back(Text(w.PageControl1->tabText(page)));
  for (const char* item :
       {"Loadfiles1",      "LoadFiles",       "ProgrammMemory3", "DataMemory3",
        "ReloadFiles",     "ProgrammMemory1", "DataMemory1",     "SaveFiles2",
        "ProgrammMemory2", "DataMemory2",     "AllFiles1",       "SaveFilesas1",
        "Savefiles1",      "ProgrammMemory4", "DataMemory4",     "ChoiceCOM1",
        "Language1",       "Help1",           "About1",          "CreateProject1",
        "SaveProject1",    "LoadProject1",    "Importfile1",     "SMP1",
        "Exportfile1"}) {
    texts.push_back(item + std::string("=") + Text(w.Item(item)->text()));
  }
  texts.push_back(Text(w.CB_proc->placeholderText()));
  texts.push_back(Text(w.CB_FLASH->placeholderText()));
  for (QToolButton* b : {w.Tload, w.TbPan, w.TBver, w.TBeraze}) texts.push_back(Text(b->text()));
  texts.push_back(Text(w.Panel1->text()));
  texts.insert(texts.end(), w.Core().MessageTexts().begin(), w.Core().MessageTexts().end());
  texts.insert(texts.end(), w.Core().ExtraTexts().begin(), w.Core().ExtraTexts().end());
  texts.insert(texts.end(), w.Core().FileTexts().begin(), w.Core().FileTexts().end());
  return texts;
}

const std::vector<std::string> kAllHidden = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"};

class LanguageTables : public QtWindowFixture {
 protected:
  TForm1& CreateWith(const std::string& languageFile) {
    WindowOptions o;
    o.programmerOn = {"COM1"};
    o.files["inilang.INI"] = languageFile;
    o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
    TForm1& w = CreateWindow(o);
    Dialogs().ClearLog();
    return w;
  }
};

TEST_F(LanguageTables, NoFileHidesTheMenuAndWritesTheNumber) {
  WindowOptions o;
  TForm1& w = CreateWindow(o);
  EXPECT_EQ(Languages(w).hiddenLanguages, kAllHidden);
  EXPECT_EQ(ReadFile("inilang.INI"), "[init]\r\nLang=0\r\n");
  EXPECT_EQ(Text(w.PageControl1->tabText(0)), "Programm Memory");
  EXPECT_EQ(Text(w.Item("About1")->text()), "About");
  EXPECT_EQ(w.Core().MessageText(23),
            "Programmer was not found. Connect programmer and choice COM port again.");
}

TEST_F(LanguageTables, MenuShowsOneItemPerSectionAfterInit) {
  TForm1& w = CreateWith("[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=Second\r\n");
  const Shown s = Languages(w);
  EXPECT_EQ(s.visibleLanguages, (std::vector<std::string>{"L0=English", "L1=Second"}));
  EXPECT_EQ(s.hiddenLanguages, (std::vector<std::string>{"L2", "L3", "L4", "L5", "L6", "L7"}));
}

TEST_F(LanguageTables, SectionWithoutItsNameShowsNoAssign) {
  TForm1& w = CreateWith("[init]\r\nLang=0\r\n[0]\r\nFiles=Datei\r\n");
  EXPECT_EQ(Languages(w).visibleLanguages, std::vector<std::string>{"L0=No assign"});
  EXPECT_EQ(Text(w.Item("Loadfiles1")->text()), "Datei");
}

TEST_F(LanguageTables, NamesComeFromTheSectionOrderTextsFromTheNumber) {
  // The menu names language n after the (n + 2)-th section; the texts come from section "n".
  TForm1& w = CreateWith(
      "[init]\r\nLang=0\r\n[1]\r\nLang0=FirstInFile\r\nFiles=One\r\n[0]\r\nLang1=SecondInFile\r\n"
      "Files=Zero\r\n");
  EXPECT_EQ(Languages(w).visibleLanguages,
            (std::vector<std::string>{"L0=FirstInFile", "L1=SecondInFile"}));
  EXPECT_EQ(Text(w.Item("Loadfiles1")->text()), "Zero");
}

TEST_F(LanguageTables, ChoosingALanguageWithOneKeyChangesOnlyItsControls) {
  const std::string file =
      "; user's file\r\n[init]\r\nLang=0\r\n\r\n[0]\r\nLang0=English\r\n[1]\r\nData Memory=X\r\n";
  TForm1& w = CreateWith(file);

  w.Item("L1")->trigger();

  EXPECT_EQ(Text(w.PageControl1->tabText(1)), "X");
  for (const char* item : {"DataMemory1", "DataMemory2", "DataMemory3", "DataMemory4"}) {
    EXPECT_EQ(Text(w.Item(item)->text()), "X") << item;
  }
  EXPECT_EQ(Text(w.PageControl1->tabText(0)), "Programm Memory");
  EXPECT_EQ(Text(w.PageControl1->tabText(2)), "Ext.FLASH");
  EXPECT_EQ(Text(w.Item("ProgrammMemory1")->text()), "Programm Memory");
  EXPECT_EQ(Text(w.Item("Loadfiles1")->text()), "Files");
  EXPECT_EQ(Text(w.Item("SaveFilesas1")->text()), "Save Files as");
  EXPECT_EQ(Text(w.Item("SMP1")->text()), "Reload File");
  EXPECT_EQ(Text(w.TBver->text()), "READ BUFFER");
  EXPECT_EQ(Text(w.Panel1->text()), "Do not extract device from panel");
  EXPECT_EQ(Text(w.CB_proc->placeholderText()), "PROCESSOR TIP");
  EXPECT_EQ(Text(w.CB_proc->currentText()), "NO PROCESSOR");
  EXPECT_EQ(w.Core().MessageText(0), "Code protection is enabled. Further reading is disabled");
  // Only the number changed, in place; every other byte of the user's file is kept.
  EXPECT_EQ(ReadFile("inilang.INI"),
            "; user's file\r\n[init]\r\nLang=1\r\n\r\n[0]\r\nLang0=English\r\n[1]\r\n"
            "Data Memory=X\r\n");
  // Captions that are never translated.
  EXPECT_EQ(Text(w.Item("FLASH1")->text()), "FLASH");
  EXPECT_EQ(Text(w.Item("MPLAB1")->text()), "MPLAB");
  EXPECT_EQ(Text(w.Item("COM11")->text()), "COM1");
  EXPECT_EQ(Text(w.windowTitle()), "Veldrix");
}

TEST_F(LanguageTables, MessageTextsReachTheBoxesOfThePortSearch) {
  // smes22 ends in a no-break space: blanks at the end of a value do not survive. The start-up
  // applies the stored language before it searches the programmer, so its box is translated.
  WindowOptions o;
  o.programmerOn = {"COM1"};
  o.files["inilang.INI"] =
      "[init]\r\nLang=2\r\n[0]\r\n[1]\r\n[2]\r\nLang2=Third\r\nsmes22=Found on\xC2\xA0\r\n"
      "smes23=Nothing.\r\n";
  TForm1& w = CreateWindow(o);
  ASSERT_EQ(w.Core().MessageText(22), "Found on\xC2\xA0");
  w.Item("COM11")->trigger();
  w.Item("COM21")->trigger();
  EXPECT_EQ(Dialogs().Log(), (std::vector<std::string>{"message: Found on\xC2\xA0"
                                                       "COM1",
                                                       "message: Found on\xC2\xA0"
                                                       "COM1",
                                                       "message: Nothing."}));
  EXPECT_EQ(w.Core().MessageText(4), "All operation: OK");
}

TEST_F(LanguageTables, Windows1251FileKeepsItsBytesAndShowsCyrillic) {
  // "Русский" and "Память данных" in windows-1251.
  const std::string russian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";
  const std::string dataMemory = "\xCF\xE0\xEC\xFF\xF2\xFC \xE4\xE0\xED\xED\xFB\xF5";
  const std::string before = "[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=" + russian +
                             "\r\nData Memory=" + dataMemory + "\r\nsmes4=" + dataMemory + "\r\n";
  ASSERT_FALSE(IsValidUtf8(before));
  TForm1& w = CreateWith(before);

  w.Item("L1")->trigger();

  std::string after = before;
  after.replace(after.find("Lang=0"), 6, "Lang=1");
  EXPECT_EQ(ReadFile("inilang.INI"), after);
  EXPECT_EQ(Text(w.Item("L1")->text()), "Русский");
  EXPECT_EQ(Text(w.PageControl1->tabText(1)), "Память данных");
  EXPECT_EQ(w.Core().MessageText(4), "Память данных");
}

TEST_F(LanguageTables, ShippedFileHasThreeCompleteLanguages) {
  WindowOptions o;
  o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
  TForm1& w = CreateWindow(o);
  const std::string shipped = ReadFile("inilang.INI");
  EXPECT_TRUE(IsValidUtf8(shipped));
  EXPECT_EQ(Languages(w).visibleLanguages,
            (std::vector<std::string>{"L0=English", "L1=Русский", "L2=Deutsch"}));

  const std::vector<std::string> keys = {"Programm Memory",
                                         "Data Memory",
                                         "Ext.FLASH",
                                         "Files",
                                         "Load Files",
                                         "Reload Files",
                                         "Save Files",
                                         "All Files",
                                         "Save Files as",
                                         "Project",
                                         "Choice COM",
                                         "Language",
                                         "Help",
                                         "About",
                                         "PROCESSOR TIP",
                                         "FLASH TIP",
                                         "READ DEVICE",
                                         "WRITE DEVICE",
                                         "READ BUFFER",
                                         "WRITE BUFFER",
                                         "Create Project",
                                         "Save Project",
                                         "Load Project",
                                         "Import file",
                                         "Reload File",
                                         "Export file",
                                         "Panel1",
                                         "Compare",
                                         "Diff count",
                                         "Diff verify bytes",
                                         "Diff compare bytes",
                                         "Diff bits",
                                         "Hint not written",
                                         "Hint not erased",
                                         "Hint few bytes",
                                         "Compare differ",
                                         "Compare identical",
                                         "Go to prompt",
                                         "Find prompt",
                                         "Bad address",
                                         "No such address",
                                         "Bad pattern",
                                         "Not found",
                                         "Find wrapped",
                                         "Mark image",
                                         "Mark file",
                                         "Test link"};
  ProfileFile ini(PathOf("inilang.INI"));
  // The translations name every text; the English section gives the built-in ones.
  for (const char* section : {"1", "2"}) {
    for (const std::string& key : keys) {
      EXPECT_NE(ini.ReadString(section, key, "<missing>"), "<missing>") << section << " " << key;
    }
    for (int k = 0; k < 24; ++k) {
      EXPECT_NE(ini.ReadString(section, "smes" + std::to_string(k), "<missing>"), "<missing>")
          << section << " smes" << k;
    }
    // The texts beside them, with every place the program fills in.
    const std::pair<const char*, std::vector<const char*>> extra[] = {
        {"Incomplete image", {}},
        {"Incomplete image question", {"%1", "%2", "%3"}},
        {"Card erased", {"%1", "%2", "%3"}},
        {"Close waits", {}}};
    for (const auto& [key, places] : extra) {
      const std::string text = ini.ReadString(section, key, "<missing>");
      EXPECT_NE(text, "<missing>") << section << " " << key;
      for (const char* place : places) {
        EXPECT_NE(text.find(place), std::string::npos) << section << " " << key << " " << place;
      }
    }
    for (const PortTextRow& row : PortTextRows()) {
      EXPECT_NE(ini.ReadString(section, row.key, "<missing>"), "<missing>")
          << section << " " << row.key;
    }
    for (size_t k = 0; k < w.Core().FileTexts().size(); ++k) {
      const std::string text = ini.ReadString(section, "sfile" + std::to_string(k), "<missing>");
      EXPECT_NE(text, "<missing>") << section << " sfile" << k;
      // A text that names the file in English names it in every language.
      EXPECT_EQ(text.find("%1") != std::string::npos,
                w.Core().FileTexts()[k].find("%1") != std::string::npos)
          << section << " sfile" << k;
    }
  }
  for (const PortTextRow& row : PortTextRows()) {
    EXPECT_EQ(ini.ReadString("0", row.key, "<missing>"), row.english) << row.key;
  }
  // The English section shows exactly what the program shows with no language file (a
  // language number without a section).
  w.Item("L0")->trigger();
  const std::vector<std::string> english = CaptionsAndMessages(w);
  w.Core().ApplyLanguage(7);
  EXPECT_EQ(english, CaptionsAndMessages(w));
  EXPECT_EQ(w.Core().MessageText(22), "Programmer is find successfully on ");

  w.Item("L1")->trigger();
  EXPECT_EQ(Text(w.PageControl1->tabText(0)), "Память программ");
  EXPECT_EQ(Text(w.Tload->text()), "ЧИТАТЬ");
  EXPECT_EQ(w.Core().Text(veldrix::ExtraText::CloseWaits), "Окно закроется по окончании операции.");
  EXPECT_EQ(ini.ReadString("init", "Lang", ""), "1");
  // Only the number changed.
  std::string expected = shipped;
  expected.replace(expected.find("Lang=0"), 6, "Lang=1");
  EXPECT_EQ(ReadFile("inilang.INI"), expected);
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
