// The Project menu in the core: seven-line project files, the recent-project list in fIniStr.INI
// and the items, title and Save Project that follow them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

// One slot as fIniStr.INI holds it: s0..s6, then the real path of the project file.
using Slot = std::array<std::string, 8>;

// A section that has nothing to do with projects. The tests put it in fIniStr.INI to see that
// rewriting the list leaves it in place.
const std::string kComport = "[comport]\r\ncomport=COM1\r\n";

// Builds the list exactly as the core writes it, since the tests compare the whole file. All eight
// sections appear even for a short list: two records fill f0 and f1, and f2 to f7 get keys with
// empty values.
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

// Slot 3, for example, is "name 3", b3, c3, d3, e3, f3 and /proj/p3.prg twice, as the shown
// seventh line and as the real path. The tests create no such file, so choosing one of these
// entries has to work from the list alone.
Slot Numbered(int n) {
  const std::string tag = std::to_string(n);
  const std::string path = "/proj/p" + tag + ".prg";
  return {"name " + tag, "b" + tag, "c" + tag, "d" + tag, "e" + tag, "f" + tag, path, path};
}

// A full list, where one more entry must push the last one out.
std::vector<Slot> EightSlots() {
  std::vector<Slot> records;
  for (int n = 0; n < 8; ++n) records.push_back(Numbered(n));
  return records;
}

// Every line ends in CR LF, the last one too, which is the form the core itself saves.
std::string ProjectText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Each test starts a core on a given fIniStr.INI, queues the file the dialog will return, clicks a
// menu item and then compares the rewritten list, the captions, the title and the Save Project
// state. Queue the file before the click, because the click runs the whole command.
class CoreProjectsTest : public CoreFixture {
 protected:
  // An empty ini starts the core with no fIniStr.INI supplied. The log is cleared after the start
  // so that Errors() holds only what the test's own clicks cause.
  AppCore& Open(const std::string& ini) {
    CoreOptions options;
    if (!ini.empty()) options.files["fIniStr.INI"] = ini;
    AppCore& core = CreateCore(options);
    Dialogs().ClearLog();
    return core;
  }
  void Click(const std::string& item) { ClickItem(item); }
  // The captions of the visible items f01..f71 ("" for a hidden one).
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int n = 0; n < 8; ++n) {
      // The item name is the slot number followed by 1, so slot 3 is f31.
      const std::string name = "f" + std::to_string(n) + "1";
      out.push_back(Core().MenuItem(name).visible ? Core().Caption(name) : "");
    }
    return out;
  }
  std::string Title() { return Core().Title(); }
  // The menu item and the core each report this state; every call also checks that they agree.
  bool SaveEnabled() {
    EXPECT_EQ(Core().MenuItem("SaveProject1").enabled, Core().SaveProjectEnabled());
    return Core().MenuItem("SaveProject1").enabled;
  }
};

TEST_F(CoreProjectsTest, LoadingTheSameProjectTwiceListsItTwice) {
  AppCore& core = Open(kComport);
  const std::vector<std::string> lines = {"one",  "two", "three",        "four",
                                          "five", "six", PathOf("a.prg")};
  WriteFile("a.prg", ProjectText(lines));
  // Each click takes one queued file, so two loads need two entries.
  Dialogs().QueueFile(PathOf("a.prg"));
  Dialogs().QueueFile(PathOf("a.prg"));
  Click("LoadProject1");
  Click("LoadProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  const Slot a = {"one", "two", "three", "four", "five", "six", PathOf("a.prg"), PathOf("a.prg")};
  // The list does not merge equal paths: the second load puts another record on top and the first
  // moves to slot 1.
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni({a, a}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{PathOf("a.prg"), PathOf("a.prg"), "", "", "", "", "", ""}));
  EXPECT_TRUE(core.MenuItem("N1").visible);
  EXPECT_EQ(core.ProjectName(), PathOf("a.prg"));
  EXPECT_EQ(Title(), "Veldrix  [" + PathOf("a.prg") + "]");
  EXPECT_FALSE(SaveEnabled());  // loading does not enable saving
}

// Creating inserts at the top, writes the project file at once and enables Save Project, which
// loading does not.
TEST_F(CoreProjectsTest, CreatingWithAFullListDropsSlotSeven) {
  Open(kComport + SlotsIni(EightSlots()));
  ASSERT_EQ(Shown()[7], "/proj/p7.prg");
  Dialogs().QueueFile(PathOf("new.prg"));
  Click("CreateProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  // The new record keeps s0..s5 of the record that was at the top.
  Slot created = Numbered(0);
  created[6] = created[7] = PathOf("new.prg");
  std::vector<Slot> expected = {created};
  // Old slots 0 to 6 move down to 1 to 7, and old slot 7 has no place left.
  for (int n = 0; n < 7; ++n) expected.push_back(Numbered(n));
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni(expected));
  EXPECT_EQ(ReadFile("new.prg"),
            ProjectText({"name 0", "b0", "c0", "d0", "e0", "f0", PathOf("new.prg")}));
  EXPECT_EQ(Shown()[0], PathOf("new.prg"));
  EXPECT_EQ(Shown()[7], "/proj/p6.prg");
  EXPECT_TRUE(SaveEnabled());
  EXPECT_EQ(Title(), "Veldrix  [" + PathOf("new.prg") + "]");
}

TEST_F(CoreProjectsTest, ChoosingSlotThreeMovesItToTheTop) {
  AppCore& core = Open(kComport + SlotsIni(EightSlots()));
  Click("f31");
  ASSERT_TRUE(Dialogs().Errors().empty());
  std::vector<Slot> expected;
  // Only the slots above the chosen one move down by one; 4 to 7 keep their places.
  for (int n : {3, 0, 1, 2, 4, 5, 6, 7}) expected.push_back(Numbered(n));
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni(expected));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"/proj/p3.prg", "/proj/p0.prg", "/proj/p1.prg",
                                               "/proj/p2.prg", "/proj/p4.prg", "/proj/p5.prg",
                                               "/proj/p6.prg", "/proj/p7.prg"}));
  EXPECT_EQ(core.ProjectName(), "/proj/p3.prg");
  EXPECT_TRUE(SaveEnabled());
  EXPECT_EQ(Title(), "Veldrix  [/proj/p3.prg]");
}

// The seventh line is only what the menu shows, while the slot's path key records the file that
// was really opened. Saving must follow the path, or it would write a file the user never chose.
TEST_F(CoreProjectsTest, SeventhLineNamingAnotherPathDoesNotRedirectTheSave) {
  AppCore& core = Open(kComport);
  const std::vector<std::string> lines = {"1", "2", "3", "4", "5", "6", PathOf("elsewhere.prg")};
  WriteFile("a.prg", ProjectText(lines));
  Dialogs().QueueFile(PathOf("a.prg"));
  Click("LoadProject1");
  EXPECT_EQ(core.ProjectTable()[6], PathOf("elsewhere.prg"));  // kept and shown
  EXPECT_EQ(Shown()[0], PathOf("elsewhere.prg"));
  EXPECT_EQ(core.ProjectName(), PathOf("a.prg"));
  EXPECT_EQ(Title(), "Veldrix  [" + PathOf("a.prg") + "]");

  // Choosing the entry again, also after the list was read back from the file, keeps the file
  // that was opened as the project.
  core.LoadRecentProjects();
  Click("f01");
  EXPECT_EQ(core.ProjectName(), PathOf("a.prg"));
  // The file is spoiled first, so the comparison below passes only if the save really rewrote it.
  WriteFile("a.prg", "changed on disk\r\n");
  Click("SaveProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("a.prg"), ProjectText(lines));
  EXPECT_FALSE(FileExists("elsewhere.prg"));
  const Slot a = {"1", "2", "3", "4", "5", "6", PathOf("elsewhere.prg"), PathOf("a.prg")};
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni({a}));
}

// The seventh line decides whether a slot shows. In the first row s6 alone is enough, without a
// path key, and the entry stays in slot 2 rather than closing the gap; in the second no slot has
// an s6, so the separator is hidden too.
TEST_F(CoreProjectsTest, OnlyTheFilledSlotShowsAndTheSeparatorFollowsIt) {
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
    // The first row creates the core; the second reuses it, and LoadRecentProjects then reads the
    // file just overwritten.
    AppCore& core = HasCore() ? Core() : Open(row.ini);
    core.LoadRecentProjects();
    EXPECT_EQ(Shown(), row.shown);
    EXPECT_EQ(core.MenuItem("N1").visible, row.separator);
  }
}

// Six lines are one too few. The file has to be read and checked before anything is inserted,
// otherwise a bad file would already have pushed slot 7 out of the full list.
TEST_F(CoreProjectsTest, ShortProjectFileIsRejectedBeforeTheListMoves) {
  AppCore& core = Open(kComport + SlotsIni(EightSlots()));
  const std::string ini = ReadFile("fIniStr.INI");
  const auto table = core.ProjectTable();
  WriteFile("short.prg", ProjectText({"1", "2", "3", "4", "5", "6"}));
  Dialogs().QueueFile(PathOf("short.prg"));
  Click("LoadProject1");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  // The message must name the file that was refused.
  EXPECT_NE(Dialogs().Errors()[0].find("short.prg"), std::string::npos);
  EXPECT_EQ(core.ProjectTable(), table);
  EXPECT_EQ(ReadFile("fIniStr.INI"), ini);
  EXPECT_TRUE(core.ProjectName().empty());
  EXPECT_EQ(Title().find("short.prg"), std::string::npos);
}

// The title is set even though the save fails, and with no project its brackets are empty.
TEST_F(CoreProjectsTest, SavingWithoutProjectFailsButStillSetsTheTitle) {
  Open(kComport);
  const std::string ini = ReadFile("fIniStr.INI");
  // The item is disabled; its command runs all the same when it is clicked.
  ASSERT_FALSE(SaveEnabled());
  Click("SaveProject1");
  EXPECT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_EQ(Title(), "Veldrix  []");
  EXPECT_EQ(ReadFile("fIniStr.INI"), ini);
}

// LF, a lone CR and CR LF each end one line. If CR LF counted as two, an empty line would follow c
// and the seventh line would be f instead of the path.
TEST_F(CoreProjectsTest, ProjectFileLinesMayEndInLfOrCrAndLinesPastTheSeventhAreIgnored) {
  AppCore& core = Open(kComport + SlotsIni({Numbered(0)}));
  WriteFile("mixed.prg", "a\nb\rc\r\nd\ne\nf\n/shown/path.prg\nextra line\nmore\n");
  Dialogs().QueueFile(PathOf("mixed.prg"));
  Click("LoadProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  const Slot mixed = {"a", "b", "c", "d", "e", "f", "/shown/path.prg", PathOf("mixed.prg")};
  EXPECT_EQ(ReadFile("fIniStr.INI"), kComport + SlotsIni({mixed, Numbered(0)}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"/shown/path.prg", "/proj/p0.prg", "", "", "", "", "", ""}));
  EXPECT_EQ(core.ProjectName(), PathOf("mixed.prg"));
}

// The entry is already on top, so the file stays the same byte for byte. The click still matters:
// after a start no project is current, even with a full list.
TEST_F(CoreProjectsTest, ChoosingSlotZeroMovesNothingButMakesItTheCurrentProject) {
  AppCore& core = Open(kComport + SlotsIni(EightSlots()));
  const std::string ini = ReadFile("fIniStr.INI");
  ASSERT_FALSE(SaveEnabled());
  Click("f01");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("fIniStr.INI"), ini);
  EXPECT_EQ(core.ProjectName(), "/proj/p0.prg");
  EXPECT_TRUE(SaveEnabled());
  EXPECT_EQ(Title(), "Veldrix  [/proj/p0.prg]");
}

// In a Qt window title [*] marks the place of the modified sign. The core's title must keep these
// characters, since here they are part of a real directory name.
TEST_F(CoreProjectsTest, TitleHoldsAProjectPathWithAModifiedMarkAsItIs) {
  AppCore& core = Open(kComport);
  // Creating a project writes its file, so the directory must exist first.
  std::filesystem::create_directory(PathOf("[*]"));
  Dialogs().QueueFile(PathOf("[*]/new.prg"));
  Click("CreateProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.Title(), "Veldrix  [" + PathOf("[*]/new.prg") + "]");
  EXPECT_EQ(Shown()[0], PathOf("[*]/new.prg"));
}

// Project lines with blanks or double quotes at their ends go through fIniStr.INI unchanged: after
// a restart the list holds them exactly and a save writes the project file as it was.
TEST_F(CoreProjectsTest, LinesWithBlanksAndQuotesAtTheirEndsSurviveARestart) {
  Open("");
  const std::string path = PathOf("blanks.prg");
  // Typical INI readers trim blanks or strip a pair of quotes. These lines cover both, along with
  // a line of blanks only, a single quote sign and tabs at the ends.
  const std::vector<std::string> lines = {" lead", "trail ", "\"quoted\"", "   ",
                                          "\"",    "\tx\t",  path};
  WriteFile("blanks.prg", ProjectText(lines));
  Dialogs().QueueFile(path);
  Click("LoadProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());

  // The second core gets no files of its own, so its list can come only from the fIniStr.INI that
  // the first one wrote.
  AppCore& core = CreateCore(CoreOptions{});
  for (size_t j = 0; j < lines.size(); ++j) EXPECT_EQ(core.ProjectTable()[j], lines[j]) << j;
  EXPECT_EQ(core.ProjectPath(0), path);
  // With the project file emptied, the save can restore the lines only from the list.
  WriteFile("blanks.prg", "");
  // Choosing the entry makes it the current project; without that the save would have no file to
  // write.
  Click("f01");
  Click("SaveProject1");
  ASSERT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("blanks.prg"), ProjectText(lines));
}

// A project path with a line break fits neither the project file's seventh line nor
// fIniStr.INI: creating or loading such a project is refused and changes nothing.
TEST_F(CoreProjectsTest, PathWithALineBreakIsRefusedAndChangesNothing) {
  AppCore& core = Open(SlotsIni({Numbered(0)}) + kComport);
  const std::string before = ReadFile("fIniStr.INI");
  const std::string name = "new\nproject.prg";
  // The break in the path splits the last line, so the file has eight lines. That is enough for a
  // project, so the refusal must come from the path and not from a short file.
  WriteFile(name, ProjectText({"a", "b", "c", "d", "e", "f", PathOf(name)}));
  const std::string contents = ReadFile(name);
  for (const char* item : {"CreateProject1", "LoadProject1"}) {
    SCOPED_TRACE(item);
    // Clearing the log keeps the first item's error out of the second item's check.
    Dialogs().ClearLog();
    Dialogs().QueueFile(PathOf(name));
    Click(item);
    ASSERT_EQ(Dialogs().Errors(),
              std::vector<std::string>{"A project path cannot hold a line break: nothing was "
                                       "opened, written or listed"});
    EXPECT_EQ(ReadFile("fIniStr.INI"), before);
    // The file already exists, so a create that wrote before checking the path would change it.
    EXPECT_EQ(ReadFile(name), contents);
    EXPECT_EQ(core.ProjectName(), "");
    EXPECT_EQ(core.ProjectTable()[6], "/proj/p0.prg");
    EXPECT_FALSE(SaveEnabled());
  }
}

}  // namespace
