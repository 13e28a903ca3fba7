// Device selection in the core: the title, the active page, the device commands and the grids
// after each change of the two lists; the descriptors, display limits and images they set, and
// the configuration panel a processor change leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

// One choice in a device list. The test treats a list value other than 'P' as the EEPROM list, so
// a mistyped letter would not be reported.
struct Choice {
  char list;  // 'P' the processor list, 'F' the EEPROM list
  int item;
};

// A sequence of choices and the state expected once the last one is made; the states in between
// are not checked. One flag can stand for several checks: tools covers both the device tools and
// the tabs, processorGrids both the program and the data grid.
struct SelectionCase {
  const char* name;
  std::vector<Choice> choices;
  std::string title;
  int page;
  bool tools;
  bool processorGrids;
  bool flashGrid;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectionCase. A failing case is then reported by its name instead of a dump of its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class CoreSelectionTest : public DeviceFixture,
                          public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(CoreSelectionTest, TitlePageToolsAndGrids) {
  const SelectionCase& c = GetParam();
  AppCore& core = Start();
  // Order matters: the same two devices chosen the other way round give the same form of title but
  // another active page.
  for (const Choice& choice : c.choices) {
    if (choice.list == 'P') {
      ChooseProcessor(choice.item);
    } else {
      ChooseFlash(choice.item);
    }
  }
  EXPECT_EQ(core.Title(), c.title);
  EXPECT_EQ(core.ActivePage(), c.page);
  // Expected in each case, even with both lists at "none"; only the tools and tabs depend on a
  // device being chosen.
  EXPECT_TRUE(core.PagesEnabled());
  EXPECT_EQ(core.DeviceToolsEnabled(), c.tools);
  EXPECT_EQ(core.TabsEnabled(), c.tools);
  EXPECT_EQ(core.Grid(kProgramPage).visible, c.processorGrids);
  EXPECT_EQ(core.Grid(kDataPage).visible, c.processorGrids);
  EXPECT_EQ(core.Grid(kFlashPage).visible, c.flashGrid);
}

// The name becomes part of the test's name, so GoogleTest needs it to be unique in the suite and
// made of letters, digits or underscores.
std::string SelectionName(const ::testing::TestParamInfo<SelectionCase>& info) {
  return info.param.name;
}

// The expected page follows the list used last. Choosing a device shows that device's page, 0 for
// a processor and 2 for an EEPROM; choosing "none" shows the other list's page, even if nothing is
// chosen there. So BothBackToZero ends on 0, its last choice being no EEPROM, and
// NoProcessorChosenFirst on 2. The title puts the processor before the EEPROM whatever the order
// of choice, and keeps its two trailing spaces when both are unset.
INSTANTIATE_TEST_SUITE_P(
    Lists, CoreSelectionTest,
    ::testing::Values(
        SelectionCase{"Eeprom24C64", {{'F', k24C64}}, "Veldrix  [24C64[65]]", 2, true, false, true},
        SelectionCase{
            "At2323", {{'P', kAt2323}}, "Veldrix  [AT90S2323[2343]]", 0, true, true, false},
        SelectionCase{"Pic84A", {{'P', kPic84A}}, "Veldrix  [PIC16F84A]", 0, true, true, false},
        SelectionCase{"Eeprom24C16", {{'F', k24C16}}, "Veldrix  [24C16]", 2, true, false, true},
        SelectionCase{"BothFullTexts",
                      {{'P', kAt2323}, {'F', k24C64}},
                      "Veldrix  [AT90S2323[2343]+24C64[65]]",
                      2,
                      true,
                      true,
                      true},
        SelectionCase{"ProcessorAfterEeprom",
                      {{'F', k24C16}, {'P', kPic84A}},
                      "Veldrix  [PIC16F84A+24C16]",
                      0,
                      true,
                      true,
                      true},
        SelectionCase{"BackToNoProcessor",
                      {{'P', kPic84A}, {'F', k24C16}, {'P', kNoProcessor}},
                      "Veldrix  [24C16]",
                      2,
                      true,
                      false,
                      true},
        SelectionCase{"BackToNoFlash",
                      {{'P', kPic84A}, {'F', k24C16}, {'F', kNoFlash}},
                      "Veldrix  [PIC16F84A]",
                      0,
                      true,
                      true,
                      false},
        SelectionCase{"BothBackToZero",
                      {{'P', kPic84A}, {'F', k24C16}, {'P', kNoProcessor}, {'F', kNoFlash}},
                      "Veldrix  ",
                      0,
                      false,
                      false,
                      false},
        SelectionCase{
            "NoProcessorChosenFirst", {{'P', kNoProcessor}}, "Veldrix  ", 2, false, false, false}),
    SelectionName);

class CoreSelectionStateTest : public DeviceFixture {};

TEST_F(CoreSelectionStateTest, GridsAreHiddenAtStart) {
  AppCore& core = Start();
  for (int page : {kProgramPage, kDataPage, kFlashPage}) {
    EXPECT_FALSE(core.Grid(page).visible) << page;
  }
}

// The title shows the full list text, such as 24C64[65], while the descriptor holds only 24C64.
// Round brackets are not cut, as PIC16F(C)84 shows.
TEST_F(CoreSelectionStateTest, DescriptorsGetTheTextBeforeTheBracketAndGridsTheirLimits) {
  AppCore& core = Start();
  ChooseFlash(k24C64);
  EXPECT_EQ(core.Eeprom().DeviceName, "24C64");
  EXPECT_EQ(core.Eeprom().Capacity, 8192);
  EXPECT_EQ(core.Grid(kFlashPage).showLimit, 8192);

  ChooseProcessor(kAt2323);
  EXPECT_EQ(core.Processor().DeviceName, "AT90S2323");
  EXPECT_EQ(core.Grid(kProgramPage).showLimit, 2048);
  EXPECT_EQ(core.Grid(kDataPage).showLimit, 128);
  // An assertion that ends the test, since the next line would read past the end of an empty list.
  ASSERT_EQ(core.Panel().protectOptions.size(), 3u);
  EXPECT_EQ(core.Panel().protectOptions[0], "Unlock");

  // Goes straight from one processor to another, so the limits must be replaced: the data limit
  // drops from 128 to 64.
  ChooseProcessor(kPic84);
  EXPECT_EQ(core.Processor().DeviceName, "PIC16F(C)84");
  EXPECT_EQ(core.Grid(kProgramPage).showLimit, 2048);
  EXPECT_EQ(core.Grid(kDataPage).showLimit, 64);
  EXPECT_EQ(core.Grid(kProgramPage).width, 16);
  EXPECT_EQ(core.Grid(kDataPage).width, 8);
}

// Everything is filled first, because an image that was empty from the start would pass the checks
// without having been cleared.
TEST_F(CoreSelectionStateTest, ProcessorChangeEmptiesItsImagesAndKeepsTheFlash) {
  AppCore& core = Start();
  ChooseDevices(kPic84, k24C02);
  core.ProgramImage().Assign(WordPattern(1024));
  core.DataImage().Assign(Pattern(64));
  core.ConfigImage().Assign(ConfigArea({1, 2, 3, 4, 5, 6, 7, 8}));
  core.SetConfigWord(0x1234);
  core.FlashImage().Assign(Pattern(256, 9));
  // Every image as a read that stopped part-way leaves it.
  core.FileSources() = tfilesource{"p.hex", true,        "d.hex",  true,      "f.bin",
                                   true,    {100, 2048}, {10, 64}, {50, 256}, "p.hex"};
  // Drops the events logged during the set-up, so the searches below see only what the next
  // selection causes.
  View().events.clear();

  ChooseProcessor(kPic876);

  EXPECT_TRUE(core.ProgramImage().Empty());
  EXPECT_TRUE(core.DataImage().Empty());
  // Unlike the program and data images, the configuration image does not become empty: it goes
  // back to eight words of 0x3FFF, and the word 0x1234 set above is replaced by the same value.
  EXPECT_EQ(core.ConfigImage().Bytes(), ConfigArea(std::vector<uint16_t>(8, 0x3FFF)));
  EXPECT_EQ(core.ConfigWord(), 0x3FFF);
  EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 9));
  // The processor's grids were emptied and show their (empty) images anew; the EEPROM's grid
  // was left alone.
  for (int page : {kProgramPage, kDataPage}) {
    EXPECT_TRUE(core.GridImage(page).Empty()) << page;
    const std::string grid = "grid " + std::to_string(page) + ": ";
    // The two searches prove that a clear and a load took place, not which came first.
    EXPECT_NE(std::find(View().events.begin(), View().events.end(), grid + "clear"),
              View().events.end())
        << page;
    EXPECT_NE(std::find(View().events.begin(), View().events.end(), grid + "load"),
              View().events.end())
        << page;
  }
  for (const std::string& e : View().events) {
    EXPECT_NE(e, "grid 2: clear");
    EXPECT_NE(e, "grid 2: load");
  }
  EXPECT_EQ(core.GridImage(kFlashPage).Bytes(), Pattern(256, 9));
  EXPECT_EQ(core.FileSources().ProgramFile, "");
  EXPECT_FALSE(core.FileSources().ProgramLoaded);
  EXPECT_EQ(core.FileSources().DataFile, "");
  EXPECT_FALSE(core.FileSources().DataLoaded);
  // The combined file name is dropped together with the processor's own files.
  EXPECT_EQ(core.FileSources().CombinedFile, "");
  EXPECT_EQ(core.FileSources().FlashFile, "f.bin");
  EXPECT_TRUE(core.FileSources().FlashLoaded);
  // The emptied images hold no filler any more; the EEPROM's still does.
  EXPECT_FALSE(core.FileSources().ProgramRead.Incomplete());
  EXPECT_FALSE(core.FileSources().DataRead.Incomplete());
  // The read set above stopped at 50 of 256, and the processor change leaves that record as it
  // was.
  EXPECT_TRUE(core.FileSources().FlashRead.Incomplete());

  // Choosing the same EEPROM again empties its image; the processor's stay.
  core.ProgramImage().Assign(WordPattern(10));
  ChooseFlash(k24C02);
  EXPECT_TRUE(core.FlashImage().Empty());
  EXPECT_TRUE(core.GridImage(kFlashPage).Empty());
  EXPECT_EQ(core.FileSources().FlashFile, "");
  EXPECT_FALSE(core.FileSources().FlashLoaded);
  EXPECT_FALSE(core.FileSources().FlashRead.Incomplete());
  // The ten words were put in after the processor change had emptied this image; without them,
  // keeping and clearing would look the same.
  EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(10));
}

// Here the EEPROM image comes from a real READ DEVICE on the simulated unit instead of being
// assigned, and must outlive the processor change too.
TEST_F(CoreSelectionStateTest, ReadDeviceThenAnotherProcessorKeepsTheFlashRead) {
  AppCore& core = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ChooseDevices(kPic84, k24C02);
  Unit().SetMemory(1, Pattern(256, 0x33));
  ::Click(core, Command::ReadDevice);
  ASSERT_EQ(core.FlashImage().Bytes(), Pattern(256, 0x33));
  // Makes sure the read filled the program image, so that finding it empty later is the work of
  // the selection.
  ASSERT_FALSE(core.ProgramImage().Empty());

  ChooseProcessor(kPic84A);

  EXPECT_TRUE(core.ProgramImage().Empty());
  EXPECT_TRUE(core.DataImage().Empty());
  EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 0x33));
  EXPECT_TRUE(core.FileSources().FlashLoaded);
  EXPECT_TRUE(core.Grid(kFlashPage).loaded);
  EXPECT_FALSE(core.Grid(kFlashPage).readBack);
  EXPECT_EQ(core.GridImage(kFlashPage).Bytes(), Pattern(256, 0x33));
}

TEST_F(CoreSelectionStateTest, NoProcessorEmptiesAndDisablesThePanel) {
  AppCore& core = Start();
  ChooseDevices(kPic84A, k24C16);
  // Shows that the panel had content before the processor was removed; otherwise the empty lists
  // below would prove nothing.
  ASSERT_EQ(core.Panel().checks.size(), 2u);
  // The EEPROM stays chosen, so the panel must empty on the loss of the processor alone.
  ChooseProcessor(kNoProcessor);
  const ConfigPanelState& panel = core.Panel();
  EXPECT_TRUE(panel.checks.empty());
  EXPECT_TRUE(panel.protectOptions.empty());
  EXPECT_TRUE(panel.oscOptions.empty());
  EXPECT_FALSE(panel.pic);
  EXPECT_FALSE(panel.idShown);
  EXPECT_EQ(panel.wordLabel, "Config word:");
}

}  // namespace
