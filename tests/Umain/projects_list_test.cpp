// The Project menu: seven-line project files and the recent-project list in fIniStr.INI.
#include <QAction>
#include <QWindow>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

// One slot as fIniStr.INI holds it: s0..s6, then the real path of the project file.
using Slot = std::array<std::string, 8>;

const std::string kComport = "[comport]\r\ncomport=COM1\r\n";

std::string SlotsIni(const std::vector<Slot>& records) {
  std::string text;
  for (size_t n = 0; n < 8; ++n) {
    text += "[f" + std::to_string(n) + "]\r\n";
    const Slot empty{};
    const Slot& slot = n < records.size() ? records[n] : empty;
    for (size_t j = 0; j < 7; ++j) text += "s" + std::to_string(j) + "=" + slot[j] + "\r\n";
    text += "path=" + slot[7] + "\r\n";
  }
  return text;
}

Slot Numbered(int n) {
  const std::string tag = std::to_string(n);
  const std::string path = "/proj/p" + tag + ".prg";
  return {"name " + tag, "b" + tag, "c" + tag, "d" + tag, "e" + tag, "f" + tag, path, path};
}

std::vector<Slot> EightSlots() {
  std::vector<Slot> records;
  for (int n = 0; n < 8; ++n) records.push_back(Numbered(n));
  return records;
}

std::string ProjectText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

class ProjectsTest : public QtWindowFixture {
 protected:
  TForm1& Open(const std::string& ini) {
    WindowOptions options;
    if (!ini.empty()) options.files["fIniStr.INI"] = ini;
    TForm1& w = CreateWindow(options);
    Dialogs().ClearLog();
    return w;
  }
  void Click(const std::string& item) { Window().Item(item)->trigger(); }
  // The captions of the visible items f01..f71 ("" for a hidden one).
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int n = 0; n < 8; ++n) {
      QAction* item = Window().Item("f" + std::to_string(n) + "1");
      out.push_back(item->isVisible() ? item->text().toStdString() : "");
    }
    return out;
  }
  std::string Title() { return Window().windowTitle().toStdString(); }
};

TEST_F(ProjectsTest, LoadingTheSameProjectTwiceListsItTwice) {
  TForm1& w = Open(kComport);
  const std::vector<std::string> lines = {"one",  "two", "three",        "four",
                                          "five", "six", PathOf("a.prg")};
  WriteFile("a.prg", ProjectText(lines));
  Dialogs().QueueFile(PathOf("a.prg"));
  Dialogs().QueueFile(PathOf("a.prg"));
  Click("LoadProject1");
  Click("LoadProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  const Slot a = {"one", "two", "three", "four", "five", "six", PathOf("a.prg"), PathOf("a.prg")};
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni({a, a}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{PathOf("a.prg"), PathOf("a.prg"), "", "", "", "", "", ""}));
  EXPECT_TRUE(w.Item("N1")->isVisible());
  EXPECT_EQ(w.Core().ProjectName(), PathOf("a.prg"));
  EXPECT_EQ(Title(), "Veldrix  [" + PathOf("a.prg") + "]");
  EXPECT_FALSE(w.Item("SaveProject1")->isEnabled());  // loading does not enable saving
}

TEST_F(ProjectsTest, CreatingWithAFullListDropsSlotSeven) {
  TForm1& w = Open(kComport + SlotsIni(EightSlots()));
  ASSERT_EQ(Shown()[7], "/proj/p7.prg");
  Dialogs().QueueFile(PathOf("new.prg"));
  Click("CreateProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  // The new record keeps s0..s5 of the record that was at the top.
  Slot created = Numbered(0);
  created[6] = created[7] = PathOf("new.prg");
  std::vector<Slot> expected = {created};
  for (int n = 0; n < 7; ++n) expected.push_back(Numbered(n));
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni(expected));
  EXPECT_EQ(ReadFile("new.prg"),
            ProjectText({"name 0", "b0", "c0", "d0", "e0", "f0", PathOf("new.prg")}));
  EXPECT_EQ(Shown()[0], PathOf("new.prg"));
  EXPECT_EQ(Shown()[7], "/proj/p6.prg");
  EXPECT_TRUE(w.Item("SaveProject1")->isEnabled());
  EXPECT_EQ(Title(), "Veldrix  [" + PathOf("new.prg") + "]");
}

TEST_F(ProjectsTest, ChoosingSlotThreeMovesItToTheTop) {
  TForm1& w = Open(kComport + SlotsIni(EightSlots()));
  Click("f31");
  ASSERT_TRUE(Dialogs().Errors().empty());
  std::vector<Slot> expected;
  for (int n : {3, 0, 1, 2, 4, 5, 6, 7}) expected.push_back(Numbered(n));
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni(expected));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"/proj/p3.prg", "/proj/p0.prg", "/proj/p1.prg",
                                               "/proj/p2.prg", "/proj/p4.prg", "/proj/p5.prg",
                                               "/proj/p6.prg", "/proj/p7.prg"}));
  EXPECT_EQ(w.Core().ProjectName(), "/proj/p3.prg");
  EXPECT_TRUE(w.Item("SaveProject1")->isEnabled());
  EXPECT_EQ(Title(), "Veldrix  [/proj/p3.prg]");
}

TEST_F(ProjectsTest, SeventhLineNamingAnotherPathDoesNotRedirectTheSave) {
  TForm1& w = Open(kComport);
  const std::vector<std::string> lines = {"1", "2", "3", "4", "5", "6", PathOf("elsewhere.prg")};
  WriteFile("a.prg", ProjectText(lines));
  Dialogs().QueueFile(PathOf("a.prg"));
  Click("LoadProject1");
  EXPECT_EQ(w.Core().ProjectTable()[6], PathOf("elsewhere.prg"));  // kept and shown
  EXPECT_EQ(Shown()[0], PathOf("elsewhere.prg"));
  EXPECT_EQ(w.Core().ProjectName(), PathOf("a.prg"));
  EXPECT_EQ(Title(), "Veldrix  [" + PathOf("a.prg") + "]");

  // Choosing the entry again, also after the list was read back from the file, keeps the file
  // that was opened as the project.
  w.Core().LoadRecentProjects();
  Click("f01");
  EXPECT_EQ(w.Core().ProjectName(), PathOf("a.prg"));
  WriteFile("a.prg", "changed on disk\r\n");
  Click("SaveProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("a.prg"), ProjectText(lines));
  EXPECT_FALSE(FileExists("elsewhere.prg"));
  const Slot a = {"1", "2", "3", "4", "5", "6", PathOf("elsewhere.prg"), PathOf("a.prg")};
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni({a}));
}

TEST_F(ProjectsTest, OnlyTheFilledSlotShowsAndTheSeparatorFollowsIt) {
  struct Row {
    std::string ini;
    std::vector<std::string> shown;
    bool separator;
  };
  const Row rows[] = {
      {"[f2]\r\ns6=/x/p.prg\r\n", {"", "", "/x/p.prg", "", "", "", "", ""}, true},
      {"[f0]\r\ns0=\r\n", {"", "", "", "", "", "", "", ""}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ini);
    WriteFile("fIniStr.INI", row.ini);
    TForm1& w = HasWindow() ? Window() : Open(row.ini);
    w.Core().LoadRecentProjects();
    EXPECT_EQ(Shown(), row.shown);
    EXPECT_EQ(w.Item("N1")->isVisible(), row.separator);
  }
}

TEST_F(ProjectsTest, ShortProjectFileIsRejectedBeforeTheListMoves) {
  TForm1& w = Open(kComport + SlotsIni(EightSlots()));
  const std::string ini = ReadFile("fIniStr.INI");
  const auto table = w.Core().ProjectTable();
  WriteFile("short.prg", ProjectText({"1", "2", "3", "4", "5", "6"}));
  Dialogs().QueueFile(PathOf("short.prg"));
  Click("LoadProject1");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find("short.prg"), std::string::npos);
  EXPECT_EQ(w.Core().ProjectTable(), table);
  EXPECT_EQ(ReadFile("fIniStr.INI"), ini);
  EXPECT_TRUE(w.Core().ProjectName().empty());
  EXPECT_EQ(Title().find("short.prg"), std::string::npos);
}

TEST_F(ProjectsTest, SavingWithoutProjectFailsButStillSetsTheTitle) {
  TForm1& w = Open(kComport);
  const std::string ini = ReadFile("fIniStr.INI");
  w.Item("SaveProject1")->setEnabled(true);
  Click("SaveProject1");
  EXPECT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_EQ(Title(), "Veldrix  []");
  EXPECT_EQ(ReadFile("fIniStr.INI"), ini);
}

TEST_F(ProjectsTest, ProjectFileLinesMayEndInLfOrCrAndLinesPastTheSeventhAreIgnored) {
  TForm1& w = Open(kComport + SlotsIni({Numbered(0)}));
  WriteFile("mixed.prg", "a\nb\rc\r\nd\ne\nf\n/shown/path.prg\nextra line\nmore\n");
  Dialogs().QueueFile(PathOf("mixed.prg"));
  Click("LoadProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  const Slot mixed = {"a", "b", "c", "d", "e", "f", "/shown/path.prg", PathOf("mixed.prg")};
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni({mixed, Numbered(0)}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"/shown/path.prg", "/proj/p0.prg", "", "", "", "", "", ""}));
  EXPECT_EQ(w.Core().ProjectName(), PathOf("mixed.prg"));
}

TEST_F(ProjectsTest, ChoosingSlotZeroMovesNothingButMakesItTheCurrentProject) {
  TForm1& w = Open(kComport + SlotsIni(EightSlots()));
  const std::string ini = ReadFile("fIniStr.INI");
  ASSERT_FALSE(w.Item("SaveProject1")->isEnabled());
  Click("f01");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("fIniStr.INI"), ini);
  EXPECT_EQ(w.Core().ProjectName(), "/proj/p0.prg");
  EXPECT_TRUE(w.Item("SaveProject1")->isEnabled());
  EXPECT_EQ(Title(), "Veldrix  [/proj/p0.prg]");
}

TEST_F(ProjectsTest, TitleShowsAProjectPathWithAModifiedMarkLiterally) {
  // Qt takes "[*]" in a window title for the place of its "modified" mark and drops it.
  TForm1& w = Open(kComport);
  std::filesystem::create_directory(PathOf("[*]"));
  Dialogs().QueueFile(PathOf("[*]/new.prg"));
  Click("CreateProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  w.winId();
  ASSERT_NE(w.windowHandle(), nullptr);
  EXPECT_EQ(w.windowHandle()->title().toStdString(), "Veldrix  [" + PathOf("[*]/new.prg") + "]");
}

// Project lines with blanks or double quotes at their ends go through fIniStr.INI unchanged: after
// a restart the list holds them exactly and a save writes the project file as it was.
TEST_F(ProjectsTest, LinesWithBlanksAndQuotesAtTheirEndsSurviveARestart) {
  Open("");
  const std::string path = PathOf("blanks.prg");
  const std::vector<std::string> lines = {" lead", "trail ", "\"quoted\"", "   ",
                                          "\"",    "\tx\t",  path};
  WriteFile("blanks.prg", ProjectText(lines));
  Dialogs().QueueFile(path);
  Click("LoadProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());

  TForm1& w = CreateWindow(WindowOptions{});
  for (size_t j = 0; j < lines.size(); ++j) EXPECT_EQ(w.Core().ProjectTable()[j], lines[j]) << j;
  EXPECT_EQ(w.Core().ProjectPath(0), path);
  WriteFile("blanks.prg", "");
  w.f01Click(0);
  Click("SaveProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("blanks.prg"), ProjectText(lines));
}

// A project path with a line break fits neither the project file's seventh line nor
// fIniStr.INI: creating or loading such a project is refused and changes nothing.
TEST_F(ProjectsTest, PathWithALineBreakIsRefusedAndChangesNothing) {
  TForm1& w = Open(SlotsIni({Numbered(0)}) + kComport);
  const std::string before = ReadFile("fIniStr.INI");
  const std::string name = "new\nproject.prg";
  WriteFile(name, ProjectText({"a", "b", "c", "d", "e", "f", PathOf(name)}));
  const std::string contents = ReadFile(name);
  for (const char* item : {"CreateProject1", "LoadProject1"}) {
    SCOPED_TRACE(item);
    Dialogs().ClearLog();
    Dialogs().QueueFile(PathOf(name));
    Click(item);
    ASSERT_EQ(Dialogs().Errors(),
              std::vector<std::string>{"A project path cannot hold a line break: nothing was "
                                       "opened, written or listed"});
    EXPECT_EQ(ReadFile("fIniStr.INI"), before);
    EXPECT_EQ(ReadFile(name), contents);
    EXPECT_EQ(w.Core().ProjectName(), "");
    EXPECT_EQ(w.Core().ProjectTable()[6], "/proj/p0.prg");
    EXPECT_FALSE(w.Item("SaveProject1")->isEnabled());
  }
}

}  // namespace
