// The window's device lists show the core's items, the same texts a script names.
#include <QComboBox>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_parse.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

// Creates the window and compares the item texts of its two device combo boxes with the lists that
// the script side and AppCore give.
class DeviceListsView : public QtWindowFixture {};

std::vector<std::string> ItemTexts(QComboBox* box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
  return texts;
}

TEST_F(DeviceListsView, ScriptListsAreTheWindowsLists) {
  TForm1& w = CreateWindow();
  // The vectors are compared item by item, so the same texts in another order fail too.
  EXPECT_EQ(ItemTexts(w.CB_proc), ScriptProcessorItems());
  EXPECT_EQ(ItemTexts(w.CB_FLASH), ScriptFlashItems());
  EXPECT_EQ(ItemTexts(w.CB_proc), AppCore::ProcessorItems());
  EXPECT_EQ(ItemTexts(w.CB_FLASH), AppCore::EepromItems());
}

}  // namespace
