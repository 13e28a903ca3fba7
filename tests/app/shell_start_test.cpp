// The core's start-up with and without its data files, and the design state it starts from: the
// lists' items, the dialogs, the captions, the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

// The tests create a core under different start conditions and read back the state its start-up
// leaves. The steps run in a fixed order: the tools and pages are disabled first, then the monitor
// file is loaded, and after it come the language and the search for the programmer. A failed load
// therefore leaves the captions, the INI files and the port untouched, and the tests tell the two
// outcomes apart by captions that differ slightly before and after the language step.
class ShellStart : public CoreFixture {};

TEST_F(ShellStart, WithoutMonitorFileShowsTheErrorAndKeepsTheDesignCaptions) {
  CoreOptions o;
  o.withMonitor = false;
  AppCore& core = CreateCore(o);

  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find("Monit.bin"), std::string::npos) << Dialogs().Errors()[0];
  // A search would end in a message box whether or not it found a unit, so an empty list also
  // shows that none took place.
  EXPECT_TRUE(Dialogs().Messages().empty());
  // The language step did not run: the design captions stay.
  EXPECT_EQ(core.Caption("TabSheet3"), "Ext. FLASH");
  EXPECT_EQ(core.Caption("Loadfiles1"), "File");
  EXPECT_EQ(core.Caption("SaveFilesas1"), "Save Files as...");
  EXPECT_EQ(core.Caption("SMP1"), "Reload");
  EXPECT_EQ(core.Caption("Tload"), "  READ DEVICE  ");
  EXPECT_EQ(core.Caption("Panel1"), "Don't extract device from panel");
  EXPECT_FALSE(FileExists("inilang.INI"));
  // No search: the port was never opened and keeps its first name.
  EXPECT_TRUE(Port().Actions().empty());
  // A search without INI files begins with COM1, so a port still named COM2 has not been through
  // one.
  EXPECT_EQ(core.ComPort1().Name(), "COM2");
  // The steps before the failure did run.
  EXPECT_FALSE(core.DeviceToolsEnabled());
  EXPECT_FALSE(core.PagesEnabled());
  EXPECT_FALSE(core.MenuItem("Savefiles1").visible);
  EXPECT_EQ(core.WorkDir(), WorkDir());
}

TEST_F(ShellStart, WithMonitorAndNoIniFilesRunsInEnglishAndWritesTheLanguage) {
  const std::string monitor = "\x01\x02\x00\xFF monitor bytes";
  CoreOptions o;
  o.programmerOn = {"COM1"};
  o.files["Monit.bin"] = monitor;
  AppCore& core = CreateCore(o);

  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.MonitorImage().Bytes(), std::vector<uint8_t>(monitor.begin(), monitor.end()));
  // The language texts differ from the design captions in small ways, here a missing space after
  // "Ext.", which is how the test knows that the language step ran.
  EXPECT_EQ(core.Caption("TabSheet3"), "Ext.FLASH");
  EXPECT_EQ(core.Caption("Loadfiles1"), "Files");
  EXPECT_EQ(core.Caption("SaveFilesas1"), "Save Files as");
  EXPECT_EQ(core.Caption("Tload"), "READ DEVICE");
  EXPECT_EQ(core.Caption("Panel1"), "Do not extract device from panel");
  // There was no language file before, so the start falls back to language 0 and stores that
  // choice.
  EXPECT_EQ(ReadFile("inilang.INI"), "[init]\r\nLang=0\r\n");
  EXPECT_EQ(core.MessageText(4), "All operation: OK");
  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Programmer is find successfully on COM1"});
  EXPECT_EQ(ReadFile("fIniStr.INI"), "[comport]\r\ncomport=COM1\r\n");
  EXPECT_FALSE(core.OperationPanelShown());
  EXPECT_FALSE(core.OperationRunning());
  // The grids stay hidden and the tools disabled until a device is chosen.
  for (int page = 0; page < kPageCount; ++page) {
    EXPECT_FALSE(core.Grid(page).visible) << "page " << page;
  }
  EXPECT_FALSE(core.DeviceToolsEnabled());
  EXPECT_FALSE(core.PagesEnabled());
  EXPECT_EQ(core.SaveDialog2().initialDir, WorkDir());
  EXPECT_EQ(core.OpenDialog1().initialDir, WorkDir());
}

TEST_F(ShellStart, DesignStateOfTheListsDialogsAndTitle) {
  AppCore& core = CreateCore();
  EXPECT_EQ(core.Title(), "Veldrix");
  // The order of the items matters as well as their text: the index 0 checked below stands for the
  // first entry, the one for no device.
  EXPECT_EQ(AppCore::ProcessorItems(),
            (std::vector<std::string>{"NO PROCESSOR", "PIC16F(C)83", "PIC16F(C)84", "PIC16F84A",
                                      "PIC16F627", "PIC16F628", "PIC16F876", "AT90S2323[2343]",
                                      "AT90S8515"}));
  EXPECT_EQ(AppCore::EepromItems(),
            (std::vector<std::string>{"NO FLASH", "24C00", "24C01", "24C02", "24C04", "24C08",
                                      "24C16", "24C32", "24C64[65]", "24C128", "24C256"}));
  EXPECT_EQ(core.ProcessorIndex(), 0);
  EXPECT_EQ(core.EepromIndex(), 0);
  EXPECT_FALSE(core.MenuItem("SaveProject1").enabled);
  EXPECT_FALSE(core.SaveProjectEnabled());
  EXPECT_EQ(core.Caption("TbPan"), "WRITE DEVICE");
  EXPECT_EQ(core.ProgressMaximum(), 100);
  // The ID text is already filled in although it is not shown, so the two are checked separately.
  EXPECT_EQ(core.Panel().idText, "FFFF");
  EXPECT_FALSE(core.Panel().idShown);
  // A filter is a label and a pattern split by a bar, while the default extension is written
  // without a dot. The save and open dialogs differ in the case of the label only.
  EXPECT_EQ(core.SaveDialog2().filter, "prg|*.prg");
  EXPECT_EQ(core.SaveDialog2().defaultExt, "prg");
  EXPECT_EQ(core.OpenDialog2().filter, "PRG|*.prg");
  EXPECT_EQ(core.OpenDialog1().filter, "");
}

}  // namespace
