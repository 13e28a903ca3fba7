// The four recent-file lists on the core (initip.INI, section rlfiles) and the reload items
// fl0..fi7.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

// Argument for SelectProcessor; the tests that load program or data files make this choice before
// the load.
constexpr int kPic16F84 = 2;
constexpr int k24C02 = 3;
// Indexed by list number. With the entry digit appended it names a reload item, so entry 5 of list
// 2 is "ff5".
constexpr const char* kPrefix[4] = {"fl", "fd", "ff", "fi"};

// The entry digit comes before the list digit: entry 1 of list 2 is rlfile12. Entries run from 0
// to 7 and lists from 0 to 3, so each number stays one digit.
std::string Key(int entry, int list) {
  return "rlfile" + std::to_string(entry) + std::to_string(list);
}

// An initip.INI whose list `list` holds the names, entry 0 first.
std::string RecentIni(int list, const std::vector<std::string>& names) {
  // Only the names given get a key; the entries after them are absent from the file, and List
  // shows them as "".
  std::string text = "[rlfiles]\r\n";
  for (size_t p = 0; p < names.size(); ++p) {
    text += Key(static_cast<int>(p), list) + "=" + names[p] + "\r\n";
  }
  return text;
}

// The INI text with the values of list `list` replaced in place, entry by entry.
std::string WithValues(std::string text, int list, const std::vector<std::string>& oldNames,
                       const std::vector<std::string>& newNames) {
  // Only values change here, so comparing the result with the whole file also checks that key
  // order, other sections and line ends stayed as they were. newNames needs at least as many names
  // as oldNames, since both are indexed by p.
  for (size_t p = 0; p < oldNames.size(); ++p) {
    const std::string key = Key(static_cast<int>(p), list) + "=";
    // The search text spans key, value and line end, so a name cannot match the beginning of a
    // longer one, nor the same name in another list.
    const std::string from = key + oldNames[p] + "\r\n";
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A missing entry has already failed the check above. The guard keeps replace from throwing on
    // npos, so the remaining entries are still looked at.
    if (at != std::string::npos) text.replace(at, from.size(), key + newNames[p] + "\r\n");
  }
  return text;
}

// The tests compare up to three views of a list: the core's entries (List), the menu (Shown) and
// the bytes of initip.INI. A core must be created first, through Open or CreateCore, because List
// and Shown read from Core().
class CoreRecentTest : public CoreFixture {
 protected:
  AppCore& Open(const std::string& ini) {
    CoreOptions options;
    // The INI text goes into the options before the core is created, so the lists are there from
    // the start.
    options.files["initip.INI"] = ini;
    AppCore& core = CreateCore(options);
    Dialogs().ClearLog();
    return core;
  }
  std::vector<std::string> List(int list) {
    // RecentFiles is one flat sequence with eight entries a list: list 2 covers indexes 16 to 23.
    return {Core().RecentFiles().begin() + 8 * list, Core().RecentFiles().begin() + 8 * list + 8};
  }
  // The shown items of a list: caption per visible item, "" for a hidden one.
  std::vector<std::string> Shown(int list) {
    std::vector<std::string> out;
    for (int p = 0; p < 8; ++p) {
      const std::string item = kPrefix[list] + std::to_string(p);
      // A hidden item gives "", just as an unused entry does in List, so both results can be
      // compared with the same expected vector.
      out.push_back(Core().MenuItem(item).visible ? Core().Caption(item) : "");
    }
    return out;
  }
};

std::vector<std::string> Names(const std::string& stem, int n) {
  std::vector<std::string> out;
  // Numbering starts at 0, so Names("/d/data", 8) gives /d/data0 to /d/data7 and the digit of a
  // name is its entry in the starting list.
  for (int i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

TEST_F(CoreRecentTest, AddingTheTopEntryAgainChangesNeitherListNorFile) {
  const std::vector<std::string> names = {"/a/one.hex", "/a/two.hex", "/a/three.hex"};
  AppCore& core = Open(RecentIni(0, names));
  // Read after the core has started, so that anything the start writes is not taken for an effect
  // of the add.
  const std::string before = ReadFile("initip.INI");
  core.AddRecentFile("/a/one.hex", 0);
  EXPECT_EQ(ReadFile("initip.INI"), before);
  EXPECT_EQ(List(0), (std::vector<std::string>{"/a/one.hex", "/a/two.hex", "/a/three.hex", "", "",
                                               "", "", ""}));
}

TEST_F(CoreRecentTest, AddingEntryFiveMovesItToTheTop) {
  const std::vector<std::string> names = Names("/d/data", 8);
  AppCore& core = Open(RecentIni(1, names));
  const std::string before = ReadFile("initip.INI");
  core.AddRecentFile("/d/data5", 1);
  // Entries 0 to 4 each move down one place to fill the gap at 5, while 6 and 7 stay where they
  // are. Nothing drops off, because the name was already listed.
  const std::vector<std::string> expected = {"/d/data5", "/d/data0", "/d/data1", "/d/data2",
                                             "/d/data3", "/d/data4", "/d/data6", "/d/data7"};
  EXPECT_EQ(List(1), expected);
  EXPECT_EQ(ReadFile("initip.INI"), WithValues(before, 1, names, expected));
  EXPECT_EQ(Shown(1), expected);
}

TEST_F(CoreRecentTest, LoadingANinthFileDropsTheLastAndRewritesAllEightKeys) {
  const std::vector<std::string> names = Names("/p/prog", 8);
  Open(RecentIni(0, names));
  // Taken before the processor is chosen, so the comparison at the end also requires that this
  // choice leaves initip.INI alone.
  const std::string before = ReadFile("initip.INI");
  SelectProcessor(kPic16F84);
  WriteFile("ninth.bin", std::string(16, '\x11'));
  // The queued name answers the file dialog that the click opens, so it has to be queued first.
  Dialogs().QueueFile(PathOf("ninth.bin"));
  ClickItem("ProgrammMemory3");
  std::vector<std::string> expected = {PathOf("ninth.bin")};
  // The list is full: prog7 falls off and the other seven move down one place, so all eight values
  // differ from before.
  expected.insert(expected.end(), names.begin(), names.end() - 1);
  EXPECT_EQ(List(0), expected);
  EXPECT_EQ(ReadFile("initip.INI"), WithValues(before, 0, names, expected));
}

TEST_F(CoreRecentTest, NamesDifferingInCaseAreTwoEntries) {
  AppCore& core = Open("");
  const std::string before = ReadFile("initip.INI");
  core.AddRecentFile("C:\\A.HEX", 2);
  core.AddRecentFile("c:\\a.hex", 2);
  EXPECT_EQ(List(2), (std::vector<std::string>{"c:\\a.hex", "C:\\A.HEX", "", "", "", "", "", ""}));
  // The newest name is entry 0. Only the two used entries get keys, in a section appended after
  // the existing text.
  EXPECT_EQ(ReadFile("initip.INI"),
            before + "[rlfiles]\r\nrlfile02=c:\\a.hex\r\nrlfile12=C:\\A.HEX\r\n");
}

TEST_F(CoreRecentTest, ThreeEntriesShowThreeItemsWithTheNamesAsCaptions) {
  const std::vector<std::string> names = {"/m/x&y.hex", "/m/b.hex", "/m/c.hex"};
  Open(RecentIni(3, names));
  // The caption is the name itself, '&' and all.
  EXPECT_EQ(Shown(3),
            (std::vector<std::string>{"/m/x&y.hex", "/m/b.hex", "/m/c.hex", "", "", "", "", ""}));
  // The items of the other three lists must stay hidden, which shows that the names went to list 3
  // alone.
  for (int list = 0; list < 3; ++list) {
    EXPECT_EQ(Shown(list), std::vector<std::string>(8, "")) << list;
  }
}

TEST_F(CoreRecentTest, ReloadingEntryZeroLoadsTheFileAndLeavesTheList) {
  AppCore& core = Open("");
  WriteFile("p0.bin", std::string("\x01\x02\x03\x04", 4));
  WriteFile("p1.bin", std::string("\x05\x06", 2));
  SelectProcessor(kPic16F84);
  // p1.bin is added first, so p0.bin ends up as entry 0, the one fl0 reloads.
  core.AddRecentFile(PathOf("p1.bin"), 0);
  core.AddRecentFile(PathOf("p0.bin"), 0);
  const std::string before = ReadFile("initip.INI");
  // Another page is shown first, so page 0 at the end can only come from the reload.
  core.ShowPage(1);
  ClickItem("fl0");
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(ReadFile("initip.INI"), before);
  EXPECT_EQ(core.ProgramImage().Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(core.FileSources().ProgramFile, PathOf("p0.bin"));
  EXPECT_TRUE(core.FileSources().ProgramLoaded);
  EXPECT_EQ(core.Grid(kProgramPage).width, 14);
  EXPECT_EQ(core.ActivePage(), 0);
  EXPECT_EQ(core.Status(0), PathOf("p0.bin"));
}

TEST_F(CoreRecentTest, ReloadingEntryFiveMovesItThenLoadsIt) {
  AppCore& core = Open("");
  SelectFlash(k24C02);
  std::vector<std::string> files;
  // Added from 7 down to 0, so that e0.bin goes in last and each entry number matches its file's
  // digit. Length and content both identify a file: e5.bin is six bytes of 0x35.
  for (int i = 7; i >= 0; --i) {
    const std::string name = "e" + std::to_string(i) + ".bin";
    WriteFile(name, std::string(static_cast<size_t>(i + 1), static_cast<char>(0x30 + i)));
    core.AddRecentFile(PathOf(name), 2);
  }
  // List 2 starts at index 16, so index 21 is its entry 5.
  ASSERT_EQ(core.RecentFiles()[16 + 5], PathOf("e5.bin"));
  ClickItem("ff5");
  EXPECT_TRUE(Dialogs().Errors().empty());
  std::vector<std::string> expected;
  for (int i : {5, 0, 1, 2, 3, 4, 6, 7})
    expected.push_back(PathOf("e" + std::to_string(i) + ".bin"));
  EXPECT_EQ(List(2), expected);
  EXPECT_EQ(core.FlashImage().Bytes(), std::vector<uint8_t>(6, 0x35));
  EXPECT_EQ(core.FileSources().FlashFile, PathOf("e5.bin"));
  EXPECT_TRUE(core.FileSources().FlashLoaded);
  EXPECT_EQ(core.GridImage(kFlashPage).Bytes(), std::vector<uint8_t>(6, 0x35));
  EXPECT_EQ(core.ActivePage(), 2);
}

TEST_F(CoreRecentTest, ReloadingADataFileShowsTheDataPageAndItsName) {
  AppCore& core = Open("");
  SelectProcessor(kPic16F84);
  WriteFile("d.bin", std::string(64, '\x42'));
  core.AddRecentFile(PathOf("d.bin"), 1);
  // The prefix fd stands for list 1, so the file goes to the data image.
  ClickItem("fd0");
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.ActivePage(), 1);
  EXPECT_EQ(core.Status(0), PathOf("d.bin"));
  EXPECT_EQ(core.DataImage().Bytes(), std::vector<uint8_t>(64, 0x42));
  EXPECT_EQ(core.GridImage(kDataPage).Bytes(), std::vector<uint8_t>(64, 0x42));
  EXPECT_TRUE(core.FileSources().DataLoaded);
}

TEST_F(CoreRecentTest, ReloadingAnImportEntryShowsTheProgramPageAndSplitsTheFile) {
  AppCore& core = Open("");
  SelectProcessor(kPic16F84);
  // A combined raw image: program word 0 = 0xFFFF, configuration words, 4 data words.
  std::string combined(0x4208, '\xFF');
  // Eight words, low byte first, at byte offset 0x4000. The last pair, F1 3F, gives the 0x3FF1
  // expected from ConfigWord below.
  const std::string config = std::string("\x81\x3F\x82\x3F\x83\x3F\x84\x3F", 8) +
                             std::string("\xFF\x3F\xFF\x3F\xFF\x3F\xF1\x3F", 8);
  combined.replace(0x4000, 16, config);
  // Each data byte sits in the low half of a word, and the import keeps just that half: 11 22 33
  // 44. The explicit length is needed because the literal contains zero bytes.
  combined.replace(0x4200, 8, std::string("\x11\x00\x22\x00\x33\x00\x44\x00", 8));
  WriteFile("card.bin", combined);
  core.AddRecentFile(PathOf("card.bin"), 3);
  core.ShowPage(2);
  ClickItem("fi0");
  EXPECT_TRUE(Dialogs().Errors().empty());
  EXPECT_EQ(core.ActivePage(), 0);
  EXPECT_EQ(core.Status(0), PathOf("card.bin"));
  // The file's 0xFFFF is cut to the 14 bits of a program word.
  EXPECT_EQ(core.ProgramImage().WordAt(0, 0), 0x3FFF);
  EXPECT_EQ(core.ConfigImage().Bytes(), std::vector<uint8_t>(config.begin(), config.end()));
  EXPECT_EQ(core.DataImage().Bytes(), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(core.ConfigWord(), 0x3FF1);
  EXPECT_EQ(core.FileSources().DataFile, PathOf("card.bin"));
  EXPECT_EQ(core.Grid(kProgramPage).width, 14);
}

TEST_F(CoreRecentTest, ReloadingAMissingFileShowsTheErrorAfterTheEntryMoved) {
  AppCore& core = Open("");
  SelectProcessor(kPic16F84);
  WriteFile("here.bin", std::string(8, '\x07'));
  core.AddRecentFile(PathOf("gone.bin"), 0);
  core.AddRecentFile(PathOf("here.bin"), 0);
  // Loading here.bin gives the core an image and a source name that the failed reload could
  // damage. The name is already entry 0, so gone.bin stays at entry 1.
  Dialogs().QueueFile(PathOf("here.bin"));
  ClickItem("ProgrammMemory3");
  core.ShowPage(1);
  // Set after the good load, so that a failed reload touching the status text would show.
  core.SetStatus(0, "before");
  ClickItem("fl1");
  ASSERT_EQ(Dialogs().Errors().size(), 1u);
  EXPECT_NE(Dialogs().Errors()[0].find("gone.bin"), std::string::npos);
  // The entry moves, in the core and in the file, even though the load fails; the image, its
  // source, the page and the status keep their values.
  EXPECT_EQ(List(0)[0], PathOf("gone.bin"));
  EXPECT_EQ(List(0)[1], PathOf("here.bin"));
  EXPECT_NE(ReadFile("initip.INI").find("rlfile00=" + PathOf("gone.bin") + "\r\n"),
            std::string::npos);
  EXPECT_EQ(core.ProgramImage().Bytes(), std::vector<uint8_t>(8, 0x07));
  EXPECT_EQ(core.FileSources().ProgramFile, PathOf("here.bin"));
  EXPECT_EQ(core.ActivePage(), 1);
  EXPECT_EQ(core.Status(0), "before");
}

// Names with blanks or double quotes at their ends come back exactly after a restart: the
// reload opens the file the name was, not another one that differs by a blank.
TEST_F(CoreRecentTest, NamesWithBlanksAndQuotesAtTheirEndsSurviveARestart) {
  Open("");
  SelectProcessor(kPic16F84);
  const std::vector<std::string> names = {"x.bin",     "x.bin ",  " x.bin",
                                          "\"x.bin\"", "x.bin\"", "\tx.bin"};
  for (size_t i = 0; i < names.size(); ++i) {
    // Each file holds its own letter, 'a' for the first name, so the content tells which file a
    // reload really opened.
    WriteFile(names[i], std::string(8, static_cast<char>('a' + i)));
    Dialogs().QueueFile(PathOf(names[i]));
    ClickItem("DataMemory3");
    ASSERT_TRUE(Dialogs().Errors().empty()) << names[i];
  }
  std::vector<std::string> expected(8);
  // Each load puts its name on top, so the list is the reverse of names: "x.bin" ends as entry 5
  // and "\tx.bin" as entry 0.
  for (size_t i = 0; i < names.size(); ++i) expected[names.size() - 1 - i] = PathOf(names[i]);
  EXPECT_EQ(List(1), expected);

  // The second core gets no INI text of its own and reads what the first one left in the working
  // folder.
  AppCore& again = CreateCore(CoreOptions{});
  EXPECT_EQ(List(1), expected);
  SelectProcessor(kPic16F84);
  // Reloading the oldest entry each time walks through every name.
  for (size_t k = 0; k < names.size(); ++k) {
    // Copied before the click, which moves this entry to the top. With six names the oldest is
    // always entry 5, index 13, and six clicks bring each name round once.
    const std::string wanted = again.RecentFiles()[8 + names.size() - 1];
    ClickItem("fd" + std::to_string(names.size() - 1));
    ASSERT_TRUE(Dialogs().Errors().empty()) << wanted;
    EXPECT_EQ(again.FileSources().DataFile, wanted);
    // Cutting off the working folder and its slash gives back the bare name, whose index tells the
    // letter to expect.
    const size_t i = static_cast<size_t>(
        std::find(names.begin(), names.end(), wanted.substr(WorkDir().size() + 1)) - names.begin());
    ASSERT_LT(i, names.size()) << wanted;
    EXPECT_EQ(again.DataImage().Bytes(), std::vector<uint8_t>(8, static_cast<uint8_t>('a' + i)))
        << wanted;
  }
}

// A name with CR or LF never goes into initip.INI (it would write keys and sections of its
// own); the load or save itself works, and the status bar says the name was not listed.
TEST_F(CoreRecentTest, NameWithALineBreakLeavesTheIniFilesByteForByte) {
  const std::string ini = RecentIni(1, {"/d/one.bin", "/d/two.bin"});
  CoreOptions options;
  options.files["initip.INI"] = ini;
  options.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
  AppCore& core = CreateCore(options);
  SelectProcessor(kPic16F84);
  // Both files are read after the setup, as the state that no load, save or export below may
  // change.
  const std::string settings = ReadFile("initip.INI");
  const std::string projects = ReadFile("fIniStr.INI");
  const std::string notListed =
      "The file name holds a line break and was not added to the recent list";
  // The third name is the telling one: written raw, it would open a section and set COM in it.
  const std::vector<std::string> names = {"a\nb.bin", "a\rb.bin", "c.bin\r\n[init]\r\nCOM=COM4",
                                          "d.bin\n"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteFile(name, "12345678");
    // Cleared before each of the three operations, so that the message must come from that
    // operation and not from an earlier one.
    core.SetStatus(1, "");
    Dialogs().QueueFile(PathOf(name));
    ClickItem("DataMemory3");
    ASSERT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(core.DataImage().Bytes(),
              std::vector<uint8_t>({'1', '2', '3', '4', '5', '6', '7', '8'}));
    EXPECT_EQ(core.FileSources().DataFile, PathOf(name));
    EXPECT_EQ(core.Status(1), notListed);

    core.SetStatus(1, "");
    // New content, four '1' characters, so the saved file is told apart from the one just loaded.
    core.DataImage().Assign(std::vector<uint8_t>(4, 0x31));
    Dialogs().QueueFile(PathOf(name + ".out"));
    ClickItem("DataMemory4");
    ASSERT_TRUE(Dialogs().Errors().empty());
    EXPECT_EQ(ReadFile(name + ".out"), "1111");
    EXPECT_EQ(core.Status(1), notListed);

    core.SetStatus(1, "");
    Dialogs().QueueFile(PathOf(name + ".hex"));
    ClickItem("MPLAB2");
    ASSERT_TRUE(Dialogs().Errors().empty());
    EXPECT_TRUE(FileExists(name + ".hex"));
    EXPECT_EQ(core.Status(1), notListed);

    // Checked inside the loop, so a failure is reported with the name that caused it.
    EXPECT_EQ(List(1),
              (std::vector<std::string>{"/d/one.bin", "/d/two.bin", "", "", "", "", "", ""}));
    EXPECT_EQ(List(3), std::vector<std::string>(8));
    EXPECT_EQ(ReadFile("initip.INI"), settings);
    EXPECT_EQ(ReadFile("fIniStr.INI"), projects);
  }
}

}  // namespace
