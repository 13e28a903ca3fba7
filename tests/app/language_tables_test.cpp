// The language file in the core: the Language menu's items, the captions, the message texts,
// and the one value written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port_info.h"
#include "platform/profile_file.h"
#include "platform/text_codec.h"
#include "support/core_fixture.h"

using namespace veldrix;

namespace {

// The Language menu's items as the user finds them.
struct Shown {
  std::vector<std::string> visibleLanguages;  // "L0=English", ...
  // Names only, such as "L2", since a hidden item's caption is not looked at.
  std::vector<std::string> hiddenLanguages;
};

// Asks the core for items L0 to L7 in number order and puts each into exactly one of the two
// lists. Both lists therefore stay sorted by number, and the tests can compare them whole.
Shown Languages(const AppCore& core) {
  Shown s;
  for (int n = 0; n < 8; ++n) {
    const std::string name = "L" + std::to_string(n);
    if (core.MenuItem(name).visible) {
      s.visibleLanguages.push_back(name + "=" + core.Caption(name));
    } else {
      s.hiddenLanguages.push_back(name);
    }
  }
  return s;
}

// Every text the language step sets: the captions by control, then the program's texts.
std::vector<std::string> CaptionsAndMessages(const AppCore& core) {
  // The order is fixed: the named captions, then the message, extra and file texts. Two results
  // can then be compared with ==, entry by entry. The strings are copies, so a result taken under
  // one language stays as it was when the core switches to another.
  std::vector<std::string> texts;
  for (const char* name :
       {"TabSheet1",       "TabSheet2",       "TabSheet3",      "Loadfiles1",
        "LoadFiles",       "ProgrammMemory3", "DataMemory3",    "ReloadFiles",
        "ProgrammMemory1", "DataMemory1",     "SaveFiles2",     "ProgrammMemory2",
        "DataMemory2",     "AllFiles1",       "SaveFilesas1",   "Savefiles1",
        "ProgrammMemory4", "DataMemory4",     "ChoiceCOM1",     "Language1",
        "Help1",           "About1",          "CreateProject1", "SaveProject1",
        "LoadProject1",    "Importfile1",     "SMP1",           "Exportfile1",
        "CB_proc",         "CB_FLASH",        "Tload",          "TbPan",
        "TBver",           "TBeraze",         "Panel1"}) {
    // The std::string around "=" is needed: name is a plain pointer, and adding a literal to it
    // would not compile.
    texts.push_back(name + std::string("=") + core.Caption(name));
  }
  texts.insert(texts.end(), core.MessageTexts().begin(), core.MessageTexts().end());
  texts.insert(texts.end(), core.ExtraTexts().begin(), core.ExtraTexts().end());
  texts.insert(texts.end(), core.FileTexts().begin(), core.FileTexts().end());
  return texts;
}

// In the order Languages() visits the items, as the vectors are compared element by element.
const std::vector<std::string> kAllHidden = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"};

class CoreLanguageTables : public CoreFixture {
 protected:
  // Starts a core on the given language file with a programmer answering on COM1, the port
  // remembered in fIniStr.INI. The log is cleared afterwards, so the box of the start-up search
  // does not mix with what a test causes itself.
  AppCore& CreateWith(const std::string& languageFile) {
    CoreOptions o;
    o.programmerOn = {"COM1"};
    o.files["inilang.INI"] = languageFile;
    o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
    AppCore& core = CreateCore(o);
    Dialogs().ClearLog();
    return core;
  }
  // Works on a copy of the shipped file in the test's own directory. Choosing a language writes
  // the number back, and that must not touch the data directory.
  AppCore& CreateWithShippedFile() {
    CoreOptions o;
    o.copyFiles = {std::string(VELDRIX_DATA) + "/inilang.INI"};
    return CreateCore(o);
  }
};

// Without a language file even L0 is hidden, yet the start-up still creates the file, holding the
// number and no language section. The texts then are the built-in ones.
TEST_F(CoreLanguageTables, NoFileHidesTheMenuAndWritesTheNumber) {
  AppCore& core = CreateCore();
  EXPECT_EQ(Languages(core).hiddenLanguages, kAllHidden);
  EXPECT_TRUE(core.LanguageNames().empty());
  EXPECT_EQ(ReadFile("inilang.INI"), "[init]\r\nLang=0\r\n");
  EXPECT_EQ(core.Caption("TabSheet1"), "Programm Memory");
  EXPECT_EQ(core.Caption("About1"), "About");
  EXPECT_EQ(core.MessageText(23),
            "Programmer was not found. Connect programmer and choice COM port again.");
}

// Three sections, the first of them [init], leave two languages. L0 and L1 are shown, and the
// other six of the eight items are hidden.
TEST_F(CoreLanguageTables, MenuShowsOneItemPerSectionAfterInit) {
  AppCore& core = CreateWith("[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=Second\r\n");
  const Shown s = Languages(core);
  EXPECT_EQ(s.visibleLanguages, (std::vector<std::string>{"L0=English", "L1=Second"}));
  EXPECT_EQ(s.hiddenLanguages, (std::vector<std::string>{"L2", "L3", "L4", "L5", "L6", "L7"}));
}

// Section 0 lacks the key Lang0, but the section itself is enough to show the item, under a
// substitute caption. Its other keys still apply: the stored number is 0, so Files is worded from
// it at start-up.
TEST_F(CoreLanguageTables, SectionWithoutItsNameShowsNoAssign) {
  AppCore& core = CreateWith("[init]\r\nLang=0\r\n[0]\r\nFiles=Datei\r\n");
  EXPECT_EQ(Languages(core).visibleLanguages, std::vector<std::string>{"L0=No assign"});
  EXPECT_EQ(core.Caption("Loadfiles1"), "Datei");
}

TEST_F(CoreLanguageTables, NamesComeFromTheSectionOrderTextsFromTheNumber) {
  // The menu names language n after the (n + 2)-th section; the texts come from section "n".
  AppCore& core = CreateWith(
      "[init]\r\nLang=0\r\n[1]\r\nLang0=FirstInFile\r\nFiles=One\r\n[0]\r\nLang1=SecondInFile\r\n"
      "Files=Zero\r\n");
  // The sections stand in the order init, 1, 0. Language 0 takes the second section, [1], and
  // reads Lang0 there; language 1 takes the third, [0], and reads Lang1. The caption below comes
  // from the section called "0", because the stored number is 0.
  EXPECT_EQ(Languages(core).visibleLanguages,
            (std::vector<std::string>{"L0=FirstInFile", "L1=SecondInFile"}));
  EXPECT_EQ(core.Caption("Loadfiles1"), "Zero");
}

TEST_F(CoreLanguageTables, ChoosingALanguageWithOneKeyChangesOnlyItsControls) {
  // The comment line and the blank line are there for the check of the file at the end: a rewrite
  // that dropped or reordered anything but the number would show.
  const std::string file =
      "; user's file\r\n[init]\r\nLang=0\r\n\r\n[0]\r\nLang0=English\r\n[1]\r\nData Memory=X\r\n";
  AppCore& core = CreateWith(file);

  ClickItem("L1");

  // The one key Data Memory words five controls: the tab and the four menu items that carry the
  // same text.
  EXPECT_EQ(core.Caption("TabSheet2"), "X");
  for (const char* item : {"DataMemory1", "DataMemory2", "DataMemory3", "DataMemory4"}) {
    EXPECT_EQ(core.Caption(item), "X") << item;
  }
  // Keys that section 1 lacks fall back to the built-in English. They cannot come from section 0,
  // which holds nothing but its name.
  EXPECT_EQ(core.Caption("TabSheet1"), "Programm Memory");
  EXPECT_EQ(core.Caption("TabSheet3"), "Ext.FLASH");
  EXPECT_EQ(core.Caption("ProgrammMemory1"), "Programm Memory");
  EXPECT_EQ(core.Caption("Loadfiles1"), "Files");
  EXPECT_EQ(core.Caption("SaveFilesas1"), "Save Files as");
  EXPECT_EQ(core.Caption("SMP1"), "Reload File");
  EXPECT_EQ(core.Caption("TBver"), "READ BUFFER");
  EXPECT_EQ(core.Caption("Panel1"), "Do not extract device from panel");
  EXPECT_EQ(core.Caption("CB_proc"), "PROCESSOR TIP");
  // The processor list keeps showing its item: none is chosen.
  EXPECT_EQ(core.ProcessorIndex(), 0);
  EXPECT_EQ(core.ProcessorItem(), "NO PROCESSOR");
  EXPECT_EQ(core.MessageText(0), "Code protection is enabled. Further reading is disabled");
  // Only the number changed, in place; every other byte of the user's file is kept.
  EXPECT_EQ(ReadFile("inilang.INI"),
            "; user's file\r\n[init]\r\nLang=1\r\n\r\n[0]\r\nLang0=English\r\n[1]\r\n"
            "Data Memory=X\r\n");
  // Captions that are never translated.
  EXPECT_EQ(core.Caption("FLASH1"), "FLASH");
  EXPECT_EQ(core.Caption("MPLAB1"), "MPLAB");
  EXPECT_EQ(core.Caption("COM11"), "COM1");
  EXPECT_EQ(core.Title(), "Veldrix");
}

TEST_F(CoreLanguageTables, MessageTextsReachTheBoxesOfThePortSearch) {
  // smes22 ends in a no-break space: blanks at the end of a value do not survive. The start-up
  // applies the stored language before it searches the programmer, so its box is translated.
  CoreOptions o;
  o.programmerOn = {"COM1"};
  // The empty sections 0 and 1 are needed: the name of language 2 is taken from the fourth
  // section, counting [init] as the first.
  o.files["inilang.INI"] =
      "[init]\r\nLang=2\r\n[0]\r\n[1]\r\n[2]\r\nLang2=Third\r\nsmes22=Found on\xC2\xA0\r\n"
      "smes23=Nothing.\r\n";
  // Made with CreateCore rather than CreateWith, which would clear the log and with it the
  // start-up box that is checked below.
  AppCore& core = CreateCore(o);
  ASSERT_EQ(core.MessageText(22), "Found on\xC2\xA0");
  ClickItem("COM11");
  ClickItem("COM21");
  // One box from the start-up and one from each click, in that order. COM2 has no programmer, and
  // the reason under its text stays English because section 2 has no key for it. The literals are
  // split before COM1 since C is a hex digit: joined on, it would be read as part of the escape
  // \xA0.
  EXPECT_EQ(Dialogs().Log(),
            (std::vector<std::string>{"message: Found on\xC2\xA0"
                                      "COM1",
                                      "message: Found on\xC2\xA0"
                                      "COM1",
                                      "message: Nothing.\nCOM2: no answer in 1.0 s: is the unit "
                                      "powered, cabled to this port, set to "
                                      "19200 baud?"}));
  EXPECT_EQ(core.MessageText(4), "All operation: OK");
}

TEST_F(CoreLanguageTables, Windows1251FileKeepsItsBytesAndShowsCyrillic) {
  // "Русский" and "Память данных" in windows-1251.
  const std::string russian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";
  const std::string dataMemory = "\xCF\xE0\xEC\xFF\xF2\xFC \xE4\xE0\xED\xED\xFB\xF5";
  const std::string before = "[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=" + russian +
                             "\r\nData Memory=" + dataMemory + "\r\nsmes4=" + dataMemory + "\r\n";
  // Guards the test's own premise: were these bytes valid UTF-8, nothing here would exercise the
  // windows-1251 reading.
  ASSERT_FALSE(IsValidUtf8(before));
  AppCore& core = CreateWith(before);

  ClickItem("L1");

  // Six characters replace six, so no later byte moves. The search cannot stop at "Lang0=English",
  // where the digit stands before the equals sign.
  std::string after = before;
  after.replace(after.find("Lang=0"), 6, "Lang=1");
  EXPECT_EQ(ReadFile("inilang.INI"), after);
  // The expected texts are UTF-8: the core converts what it shows, while the file above keeps its
  // windows-1251 bytes.
  EXPECT_EQ(core.Caption("L1"), "Русский");
  EXPECT_EQ(core.Caption("TabSheet2"), "Память данных");
  EXPECT_EQ(core.MessageText(4), "Память данных");
}

TEST_F(CoreLanguageTables, ShippedFileHasThreeCompleteLanguages) {
  AppCore& core = CreateWithShippedFile();
  const std::string shipped = ReadFile("inilang.INI");
  EXPECT_TRUE(IsValidUtf8(shipped));
  EXPECT_EQ(Languages(core).visibleLanguages,
            (std::vector<std::string>{"L0=English", "L1=Русский", "L2=Deutsch"}));

  // Written out by hand, so a new caption or grid key is checked here once it is added to this
  // list. The port and file texts further down are taken from the program's own tables and follow
  // them by themselves.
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
  // This same object is read again after the switch to L1 at the end, where it must see the number
  // the core has written meanwhile.
  ProfileFile ini(PathOf("inilang.INI"));
  // The translations name every text; the English section gives the built-in ones.
  for (const char* section : {"1", "2"}) {
    for (const std::string& key : keys) {
      // ReadString gives back its third argument for an absent key, so "<missing>" stands for a
      // gap in the section.
      EXPECT_NE(ini.ReadString(section, key, "<missing>"), "<missing>") << section << " " << key;
    }
    // The message texts are numbered smes0 to smes23. The bound is a literal and has to grow with
    // the table.
    for (int k = 0; k < 24; ++k) {
      EXPECT_NE(ini.ReadString(section, "smes" + std::to_string(k), "<missing>"), "<missing>")
          << section << " smes" << k;
    }
    // The texts beside them, with every place the program fills in.
    const std::pair<const char*, std::vector<const char*>> extra[] = {
        {"Incomplete image", {}},
        {"Incomplete image question", {"%1", "%2", "%3"}},
        {"Card erased", {"%1", "%2", "%3"}},
        {"Card restore", {}},
        {"Card restore question", {"%1", "%2", "%3"}},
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
    // No language has been chosen yet and the file's number is 0, so FileTexts() still holds the
    // English texts. This comparison has to come before the click on L1.
    for (size_t k = 0; k < core.FileTexts().size(); ++k) {
      const std::string text = ini.ReadString(section, "sfile" + std::to_string(k), "<missing>");
      EXPECT_NE(text, "<missing>") << section << " sfile" << k;
      // A text that names the file in English names it in every language.
      EXPECT_EQ(text.find("%1") != std::string::npos,
                core.FileTexts()[k].find("%1") != std::string::npos)
          << section << " sfile" << k;
    }
  }
  // The translations need only exist, but the English section must match the built-in port texts
  // word for word.
  for (const PortTextRow& row : PortTextRows()) {
    EXPECT_EQ(ini.ReadString("0", row.key, "<missing>"), row.english) << row.key;
  }
  // The English section shows exactly what the program shows with no language file (a
  // language number without a section).
  ClickItem("L0");
  const std::vector<std::string> english = CaptionsAndMessages(core);
  // The file has sections 0 to 2, so number 7 finds no key and each text falls back to the
  // built-in one. A text worded differently in section 0 would make the two lists unequal.
  core.ApplyLanguage(7);
  EXPECT_EQ(english, CaptionsAndMessages(core));
  // Still the built-in text of number 7. It ends in a blank because the port name is put directly
  // after it.
  EXPECT_EQ(core.MessageText(22), "Programmer is find successfully on ");

  ClickItem("L1");
  EXPECT_EQ(core.Caption("TabSheet1"), "Память программ");
  EXPECT_EQ(core.Caption("Tload"), "ЧИТАТЬ");
  EXPECT_EQ(core.Text(ExtraText::CloseWaits), "Окно закроется по окончании операции.");
  EXPECT_EQ(ini.ReadString("init", "Lang", ""), "1");
  // Only the number changed.
  std::string expected = shipped;
  // Built from the bytes read before any language was clicked. If the file did not store number 0,
  // find would fail and replace would throw, ending the test here.
  expected.replace(expected.find("Lang=0"), 6, "Lang=1");
  EXPECT_EQ(ReadFile("inilang.INI"), expected);
}

}  // namespace
