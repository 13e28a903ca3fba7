// The Project menu as the core's view: the items of the recent-project list, the separator and
// Save Project follow the core; a path is shown literally in an item and in the window title.
#include <QAction>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

const std::string kComport = "[comport]\r\ncomport=COM1\r\n";

class ProjectsTest : public QtWindowFixture {
 protected:
  TForm1& Open(const std::string& ini) {
    WindowOptions options;
    options.files["fIniStr.INI"] = ini;
    TForm1& w = CreateWindow(options);
    Dialogs().ClearLog();
    return w;
  }
  // Every item of the list, the separator, the Project menu and Save Project against the core.
  void ExpectMenuShown() {
    TForm1& w = Window();
    for (int n = 0; n < 8; ++n) {
      const std::string name = "f" + std::to_string(n) + "1";
      const ItemState state = w.Core().MenuItem(name);
      EXPECT_EQ(w.Item(name)->isVisible(), state.visible) << name;
      if (state.visible) {
        // Qt takes '&' in a caption for a mnemonic mark: the view doubles it.
        QString caption = QString::fromStdString(w.Core().Caption(name));
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        EXPECT_EQ(w.Item(name)->text(), caption) << name;
      }
    }
    EXPECT_EQ(w.Item("N1")->isVisible(), w.Core().MenuItem("N1").visible);
    EXPECT_EQ(w.Item("Savefiles1")->isVisible(), w.Core().MenuItem("Savefiles1").visible);
    EXPECT_EQ(w.Item("SaveProject1")->isEnabled(), w.Core().SaveProjectEnabled());
  }
};

TEST_F(ProjectsTest, TheMenuFollowsTheCoresListWithPathsShownLiterally) {
  TForm1& w = Open(kComport + "[f0]\r\ns0=x\r\ns6=/proj/a&b.prg\r\npath=/proj/a&b.prg\r\n");
  {
    SCOPED_TRACE("start");
    ExpectMenuShown();
    EXPECT_EQ(w.Item("f01")->text().toStdString(), "/proj/a&&b.prg");
    EXPECT_FALSE(w.Item("f11")->isVisible());
  }

  // A project created from the menu goes to the top; Save Project is enabled for it.
  Dialogs().QueueFile(PathOf("R&D.prg"));
  w.Item("CreateProject1")->trigger();
  ASSERT_TRUE(Dialogs().Errors().empty());
  {
    SCOPED_TRACE("created");
    ExpectMenuShown();
    EXPECT_EQ(w.Item("f01")->text().toStdString(), PathOf("R&&D.prg"));
    EXPECT_EQ(w.Item("f11")->text().toStdString(), "/proj/a&&b.prg");
    EXPECT_TRUE(w.Item("SaveProject1")->isEnabled());
  }

  // A list read anew without any record hides every item and the separator.
  WriteFile("fIniStr.INI", kComport);
  w.Core().LoadRecentProjects();
  {
    SCOPED_TRACE("emptied");
    ExpectMenuShown();
    EXPECT_FALSE(w.Item("f01")->isVisible());
    EXPECT_FALSE(w.Item("N1")->isVisible());
  }
}

TEST_F(ProjectsTest, TitleShowsAProjectPathWithAModifiedMarkLiterally) {
  // Qt takes "[*]" in a window title for the place of its "modified" mark and drops it.
  TForm1& w = Open(kComport);
  std::filesystem::create_directory(PathOf("[*]"));
  Dialogs().QueueFile(PathOf("[*]/new.prg"));
  w.Item("CreateProject1")->trigger();
  ASSERT_TRUE(Dialogs().Errors().empty());
  w.winId();
  ASSERT_NE(w.windowHandle(), nullptr);
  EXPECT_EQ(w.windowHandle()->title().toStdString(), "Veldrix  [" + PathOf("[*]/new.prg") + "]");
  EXPECT_EQ(w.windowHandle()->title().toStdString(), w.Core().Title());
}

}  // namespace
