// Device selection: the window title, the active page, the device commands and the grids after
// each change of the two lists; the descriptors, display limits and images they set.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "UDump8/qt/tdump8_view.h"
#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;

struct Choice {
  char list;  // 'P' CB_proc, 'F' CB_FLASH
  int item;
};

struct SelectionCase {
  const char* name;
  std::vector<Choice> choices;
  std::string title;
  int page;
  bool tools;
  bool processorGrids;
  bool flashGrid;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public DeviceFixture, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, TitlePageToolsAndGrids) {
  const SelectionCase& c = GetParam();
  TForm1& w = Start();
  for (const Choice& choice : c.choices) {
    if (choice.list == 'P') {
      ChooseProcessor(choice.item);
    } else {
      ChooseFlash(choice.item);
    }
  }
  EXPECT_EQ(w.windowTitle().toStdString(), c.title);
  EXPECT_EQ(w.PageControl1->currentIndex(), c.page);
  EXPECT_TRUE(w.PageControl1->isEnabled());
  EXPECT_EQ(w.ToolBar1->isEnabled(), c.tools);
  for (QToolButton* b : {w.Tload, w.TbPan, w.TBver, w.TBeraze}) {
    EXPECT_EQ(b->isEnabled(), c.tools) << b->objectName().toStdString();
  }
  for (int page = 0; page < 3; ++page) EXPECT_EQ(w.PageControl1->isTabEnabled(page), c.tools);
  EXPECT_EQ(!w.dump81->isHidden(), c.processorGrids);
  EXPECT_EQ(!w.dump82->isHidden(), c.processorGrids);
  EXPECT_EQ(!w.dump83->isHidden(), c.flashGrid);
}

std::string SelectionName(const ::testing::TestParamInfo<SelectionCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SelectionTest,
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

class SelectionStateTest : public DeviceFixture {};

TEST_F(SelectionStateTest, GridsAreSizedAndHiddenAtStart) {
  TForm1& w = Start();
  for (Tdump8View* grid : {w.dump81, w.dump82, w.dump83}) {
    EXPECT_TRUE(grid->isHidden());
    EXPECT_EQ(grid->columnWidth(0), 66);
    for (int col = 1; col <= 8; ++col) EXPECT_EQ(grid->columnWidth(col), 33);
    EXPECT_EQ(grid->columnWidth(9), 132);
  }
}

TEST_F(SelectionStateTest, DescriptorsGetTheTextBeforeTheBracketAndGridsTheirLimits) {
  TForm1& w = Start();
  ChooseFlash(k24C64);
  EXPECT_EQ(w.Core().Eeprom().DeviceName, "24C64");
  EXPECT_EQ(w.Core().Eeprom().Capacity, 8192);
  EXPECT_EQ(w.dump83->Logic().ShowLimit, 8192);

  ChooseProcessor(kAt2323);
  EXPECT_EQ(w.Core().Processor().DeviceName, "AT90S2323");
  EXPECT_EQ(w.dump81->Logic().ShowLimit, 2048);
  EXPECT_EQ(w.dump82->Logic().ShowLimit, 128);
  ASSERT_EQ(w.CPbox->count(), 3);
  EXPECT_EQ(w.CPbox->itemText(0).toStdString(), "Unlock");

  ChooseProcessor(kPic84);
  EXPECT_EQ(w.Core().Processor().DeviceName, "PIC16F(C)84");
  EXPECT_EQ(w.dump81->Logic().ShowLimit, 2048);
  EXPECT_EQ(w.dump82->Logic().ShowLimit, 64);
  EXPECT_EQ(w.dump81->Logic().BitWidth, 16);
  EXPECT_EQ(w.dump82->Logic().BitWidth, 8);
}

TEST_F(SelectionStateTest, ProcessorChangeEmptiesItsImagesAndKeepsTheFlash) {
  TForm1& w = Start();
  ChooseDevices(kPic84, k24C02);
  w.Core().ProgramImage().Assign(WordPattern(1024));
  w.Core().DataImage().Assign(Pattern(64));
  w.Core().ConfigImage().Assign(ConfigArea({1, 2, 3, 4, 5, 6, 7, 8}));
  w.Core().SetConfigWord(0x1234);
  w.Core().FlashImage().Assign(Pattern(256, 9));
  // Every image as a read that stopped part-way leaves it.
  w.Core().FileSources() = veldrix::tfilesource{"p.hex", true,        "d.hex",  true,      "f.bin",
                                                true,    {100, 2048}, {10, 64}, {50, 256}, "p.hex"};

  ChooseProcessor(kPic876);

  EXPECT_TRUE(w.Core().ProgramImage().Empty());
  EXPECT_TRUE(w.Core().DataImage().Empty());
  EXPECT_EQ(w.Core().ConfigImage().Bytes(), ConfigArea(std::vector<uint16_t>(8, 0x3FFF)));
  EXPECT_EQ(w.Core().ConfigWord(), 0x3FFF);
  EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(256, 9));
  EXPECT_TRUE(w.dump81->Logic().ImageCopy.Empty());
  EXPECT_TRUE(w.dump82->Logic().ImageCopy.Empty());
  EXPECT_EQ(w.Core().FileSources().ProgramFile, "");
  EXPECT_FALSE(w.Core().FileSources().ProgramLoaded);
  EXPECT_EQ(w.Core().FileSources().DataFile, "");
  EXPECT_FALSE(w.Core().FileSources().DataLoaded);
  EXPECT_EQ(w.Core().FileSources().CombinedFile, "");
  EXPECT_EQ(w.Core().FileSources().FlashFile, "f.bin");
  EXPECT_TRUE(w.Core().FileSources().FlashLoaded);
  // The emptied images hold no filler any more; the EEPROM's still does.
  EXPECT_FALSE(w.Core().FileSources().ProgramRead.Incomplete());
  EXPECT_FALSE(w.Core().FileSources().DataRead.Incomplete());
  EXPECT_TRUE(w.Core().FileSources().FlashRead.Incomplete());

  // Choosing the same EEPROM again empties its image; the processor's stay.
  w.Core().ProgramImage().Assign(WordPattern(10));
  ChooseFlash(k24C02);
  EXPECT_TRUE(w.Core().FlashImage().Empty());
  EXPECT_TRUE(w.dump83->Logic().ImageCopy.Empty());
  EXPECT_EQ(w.Core().FileSources().FlashFile, "");
  EXPECT_FALSE(w.Core().FileSources().FlashLoaded);
  EXPECT_FALSE(w.Core().FileSources().FlashRead.Incomplete());
  EXPECT_EQ(w.Core().ProgramImage().Bytes(), WordPattern(10));
}

TEST_F(SelectionStateTest, ReadDeviceThenAnotherProcessorKeepsTheFlashRead) {
  TForm1& w = Start("chip=PIC16F84,eeprom=24C02,card=yes");
  ChooseDevices(kPic84, k24C02);
  Unit().SetMemory(1, Pattern(256, 0x33));
  w.TloadClick();
  ASSERT_EQ(w.Core().FlashImage().Bytes(), Pattern(256, 0x33));
  ASSERT_FALSE(w.Core().ProgramImage().Empty());

  ChooseProcessor(kPic84A);

  EXPECT_TRUE(w.Core().ProgramImage().Empty());
  EXPECT_TRUE(w.Core().DataImage().Empty());
  EXPECT_EQ(w.Core().FlashImage().Bytes(), Pattern(256, 0x33));
  EXPECT_TRUE(w.Core().FileSources().FlashLoaded);
  EXPECT_EQ(w.dump83->Logic().ImageCopy.Bytes(), Pattern(256, 0x33));
}

TEST_F(SelectionStateTest, NoProcessorEmptiesAndDisablesThePanel) {
  TForm1& w = Start();
  ChooseDevices(kPic84A, k24C16);
  ASSERT_EQ(w.ConfBox->count(), 2);
  ChooseProcessor(kNoProcessor);
  EXPECT_EQ(w.ConfBox->count(), 0);
  EXPECT_FALSE(w.ConfBox->isEnabled());
  EXPECT_EQ(w.CPbox->count(), 0);
  EXPECT_FALSE(w.CPbox->isEnabled());
  EXPECT_FALSE(w.CPlb->isEnabled());
  EXPECT_EQ(w.OSCbox->count(), 0);
  EXPECT_FALSE(w.OSCbox->isEnabled());
  EXPECT_FALSE(w.OSClb->isEnabled());
  EXPECT_TRUE(w.Edit2->isHidden());
  EXPECT_TRUE(w.MaskEdit1->isHidden());
  EXPECT_EQ(w.Labconf->text().toStdString(), "Config word:");
}

}  // namespace

namespace {

TEST_F(SelectionStateTest, GridClickKeepsTheAddressColumnInView) {
  // Even a character column far wider than the page never scrolls the address column away.
  TForm1& w = Start();
  ChooseDevices(items::kPic84, items::k24C02);
  w.show();
  for (Tdump8View* grid : {w.dump81, w.dump82, w.dump83}) {
    w.PageControl1->setCurrentWidget(grid->parentWidget());
    grid->setColumnWidth(9, 3000);
    QCoreApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(2, 9));
    emit grid->gridClicked();
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0) << grid->objectName().toStdString();
    EXPECT_EQ(grid->columnViewportPosition(0), 0) << grid->objectName().toStdString();
  }
}

}  // namespace
