// A language chosen while texts are shown, in the core: status panel 1 is told its text anew in
// the new words (a step with its done mark, a report, a production note), a grid's note goes,
// the configuration panel's texts are reworded; and the Reload Files rule of an empty list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/core_fixture.h"
#include "support/device_data.h"

using namespace veldrix;

namespace {

using namespace items;

// Language 1 words a few texts; every other text falls back to the English one.
const char* const kLanguageFile =
    "[init]\r\nLang=0\r\n[0]\r\nLang0=English\r\n[1]\r\nLang1=Test\r\n"
    "uiLoading EEPROM=EEPROM lesen\r\nuiStep OK=: fertig\r\nsmes4=Alles gut\r\n"
    "uiConfiguration=Konfig\r\nuiConf WDT enabled=WDT an\r\nuiConf CP off=Kein CP\r\n"
    "uiConf range=%1 bis %2\r\nuiConfig word=Wort:\r\nuiNo card read=Keine Karte\r\n"
    "uiMonitor missing=Monitor %1 fehlt (%2)\r\n";

class CoreLanguageRedraw : public CoreFixture {
 protected:
  AppCore& Start(const std::string& setup) {
    CoreOptions o;
    o.setup = ParseSetup(setup);
    o.files["inilang.INI"] = kLanguageFile;
    return CreateCore(o);
  }
  // The status texts the view was told since the last call.
  std::vector<std::string> StatusTold() {
    std::vector<std::string> told;
    for (size_t i = seen_; i < View().events.size(); ++i) {
      if (View().events[i].rfind("status 1: ", 0) == 0) told.push_back(View().events[i].substr(10));
    }
    seen_ = View().events.size();
    return told;
  }

 private:
  size_t seen_ = 0;
};

// Each row: the command, then status panel 1 in English, after switching to language 1, and
// after switching back.
TEST_F(CoreLanguageRedraw, StatusPanelOneIsToldItsTextAnew) {
  struct Case {
    const char* what;
    const char* setup;
    int processor;
    int flash;
    void (AppCore::*command)();
    std::string english;
    std::string worded;
  };
  const std::vector<Case> cases = {
      {"a direct EEPROM step and its mark", "eeprom=24C02", kNoProcessor, k24C02,
       &AppCore::ReadDeviceCommand, "Loading EEPROM: OK", "EEPROM lesen: fertig"},
      {"a message text", "universal", kPic84, kNoFlash, &AppCore::ReadDeviceCommand,
       "All operation: OK", "Alles gut"},
      {"a report of no card", "card=no", kPic84, k24C02, &AppCore::ReadDeviceCommand,
       "Not found Smart Card!", "Keine Karte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppCore& core = Start(c.setup);
    SelectProcessor(c.processor);
    SelectFlash(c.flash);
    Click([&] { (core.*c.command)(); });
    ASSERT_EQ(core.Status(1), c.english);
    StatusTold();
    ClickItem("L1");
    EXPECT_EQ(core.Status(1), c.worded);
    EXPECT_EQ(StatusTold(), std::vector<std::string>{c.worded});
    ClickItem("L0");
    EXPECT_EQ(core.Status(1), c.english);
  }
}

// A card preparation's refusal of a missing monitor file in the language's words.
TEST_F(CoreLanguageRedraw, MonitorRefusalIsInTheLanguage) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ClickItem("L1");
  SelectProcessor(kPic84);
  SelectFlash(k24C02);
  std::remove(PathOf("Monit.bin").c_str());
  Click([&] { core.ReadDeviceCommand(); });
  EXPECT_EQ(core.Status(1), "Monitor " + PathOf("Monit.bin") + " fehlt (1024)");
  EXPECT_EQ(core.LastReport(), core.Status(1));
}

// A text set as it is (a link's fixed error text) stays; a grid's note, which the core cannot
// reword, is cleared rather than left in the old language.
TEST_F(CoreLanguageRedraw, PlainTextsStayAndGridNotesGo) {
  AppCore& core = Start("universal");
  core.SetStatus(1, "Write Error. Stop All Operation!");
  ClickItem("L1");
  EXPECT_EQ(core.Status(1), "Write Error. Stop All Operation!");
  core.GridNote("Not found: 12 34");
  ClickItem("L0");
  EXPECT_EQ(core.Status(1), "");
}

// The panel's texts in language 1: the worded ones as the file has them, a protected range
// through its pattern, the rest in English; a switch back restores them.
TEST_F(CoreLanguageRedraw, ConfigurationPanelTextsAreReworded) {
  AppCore& core = Start("universal");
  SelectProcessor(kPic628);
  ClickItem("L1");
  EXPECT_EQ(core.Caption("GroupBox1"), "Konfig");
  EXPECT_EQ(core.Caption("OSClb"), "Oscillator Configuration");
  ASSERT_EQ(core.Panel().checks.size(), 6u);
  EXPECT_EQ(core.Panel().checks[0].text, "WDT an");
  EXPECT_EQ(core.Panel().checks[1].text, "PWR disabled");
  EXPECT_EQ(core.Panel().protectOptions,
            (std::vector<std::string>{"Kein CP", "0400h bis 07FFh", "0200h bis 07FFh",
                                      "0000h bis 07FFh"}));
  EXPECT_EQ(core.Panel().wordLabel, "Wort:3FFF");
  // A check changed by the user keeps its state and reads its other text.
  Click([&] { core.SetCheck(0, false); });
  EXPECT_EQ(core.Panel().checks[0].text, "WDT disabled");
  EXPECT_FALSE(core.Panel().checks[0].checked);
  ClickItem("L0");
  EXPECT_EQ(core.Panel().protectOptions,
            (std::vector<std::string>{"CP off", "0400h to 07FFh", "0200h to 07FFh",
                                      "0000h to 07FFh"}));
  EXPECT_EQ(core.Panel().wordLabel, "Config word:3FFB");
  EXPECT_EQ(core.ConfigText("RC"), "RC");
}

// A Reload Files list without a file is disabled with its reason; a file on it enables it.
TEST_F(CoreLanguageRedraw, EmptyReloadListsAreDisabled) {
  AppCore& core = Start("universal");
  SelectProcessor(kPic84);
  SelectFlash(k24C02);
  for (const char* list : {"ProgrammMemory1", "DataMemory1", "FLASH1", "SMP1"}) {
    SCOPED_TRACE(list);
    EXPECT_TRUE(core.MenuItem(list).visible);
    EXPECT_FALSE(core.MenuItem(list).enabled);
    EXPECT_EQ(core.WhyUnavailable(list), "the recent-file list is empty");
  }
  core.AddRecentFile(PathOf("eeprom.bin"), 2);
  EXPECT_TRUE(core.MenuItem("FLASH1").Usable());
  EXPECT_EQ(core.WhyUnavailable("FLASH1"), "");
  EXPECT_FALSE(core.MenuItem("DataMemory1").enabled);
  SelectFlash(kNoFlash);
  EXPECT_FALSE(core.MenuItem("FLASH1").visible);
}

}  // namespace
