// The main window as a view of the core's recent-file lists: the items fl0..fi7 show the core's
// entries, with the names as literal captions, and a click reloads through the core. The lists
// themselves are tested on the core (tests/app/recent_lists_test.cpp).
#include <QAction>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84 = 2;
constexpr const char* kPrefix[4] = {"fl", "fd", "ff", "fi"};

class RecentViewTest : public QtWindowFixture {
 protected:
  // The shown items of a list: caption per visible item, "" for a hidden one.
  std::vector<std::string> Shown(int list) {
    std::vector<std::string> out;
    for (int p = 0; p < 8; ++p) {
      QAction* item = Window().Item(kPrefix[list] + std::to_string(p));
      out.push_back(item->isVisible() ? item->text().toStdString() : "");
    }
    return out;
  }
  // Every item as the core has it: shown when its entry is, captioned with the entry.
  void ExpectItemsAsTheCoreHasThem() {
    for (int list = 0; list < 4; ++list) {
      for (int p = 0; p < 8; ++p) {
        const std::string name = kPrefix[list] + std::to_string(p);
        QAction* item = Window().Item(name);
        EXPECT_EQ(item->isVisible(), Window().Core().MenuItem(name).visible) << name;
        if (item->isVisible()) {
          // Qt would take '&' for a mnemonic mark: the caption doubles it.
          QString literal = QString::fromStdString(Window().Core().Caption(name));
          literal.replace(QLatin1Char('&'), QLatin1String("&&"));
          EXPECT_EQ(item->text(), literal) << name;
        }
      }
    }
  }
};

TEST_F(RecentViewTest, ItemsShowTheCoresEntriesWithLiteralCaptions) {
  WindowOptions options;
  options.files["initip.INI"] =
      "[rlfiles]\r\nrlfile03=/m/x&y.hex\r\nrlfile13=/m/b.hex\r\nrlfile23=/m/c.hex\r\n";
  TForm1& w = CreateWindow(options);
  Dialogs().ClearLog();
  // Qt would take '&' for a mnemonic mark: the caption doubles it so the name shows literally.
  EXPECT_EQ(Shown(3),
            (std::vector<std::string>{"/m/x&&y.hex", "/m/b.hex", "/m/c.hex", "", "", "", "", ""}));
  for (int list = 0; list < 3; ++list) {
    EXPECT_EQ(Shown(list), std::vector<std::string>(8, "")) << list;
  }
  ExpectItemsAsTheCoreHasThem();

  // An entry the core adds shows at once; a click on it reloads the file through the core.
  WriteFile("p&0.bin", std::string("\x01\x02\x03\x04", 4));
  SelectProcessor(kPic16F84);
  w.Core().AddRecentFile(PathOf("p&0.bin"), 0);
  EXPECT_EQ(Shown(0)[0], PathOf("p&&0.bin"));
  ExpectItemsAsTheCoreHasThem();
  w.PageControl1->setCurrentIndex(1);
  w.Item("fl0")->trigger();
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(w.Core().FileSources().ProgramFile, PathOf("p&0.bin"));
  EXPECT_EQ(w.dump81->Logic().ImageCopy.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);
  ExpectItemsAsTheCoreHasThem();
}

}  // namespace
