// The build tree installed into a DESTDIR (the InstallTree fixture of ctest): the files and
// their validators, and the installed program at work in a user's home directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "install/installed_files.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kRoot = VELDRIX_INSTALL_ROOT;  // DESTDIR + prefix

std::string Installed(const std::string& relative) { return kRoot + "/" + relative; }

// A file that cannot be opened gives an empty string and no error of its own, so its absence shows
// only in what the caller compares the text with.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The installed program with no display (script mode needs none), HOME at home.
ProcessResult RunInstalled(const std::vector<std::string>& args, const std::string& home,
                           std::optional<std::string> xdgDataHome = std::nullopt,
                           const std::string& stdinFile = "") {
  ProcessRun run;
  run.exe = Installed("bin/veldrix");
  run.args = args;
  // The xcb platform needs an X server, and no display is named here. A start of the graphical
  // side would therefore fail, and a run that passes shows that the options under test do without
  // it.
  run.env = {{"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"QT_QPA_PLATFORM", "xcb"},
             {"HOME", home},
             {"XDG_DATA_HOME", xdgDataHome}};
  // A file written to a relative path lands in the home directory, where the is_empty checks of
  // the tests find it.
  run.cwd = home;
  run.stdinFile = stdinFile;
  return RunProcess(run);
}

// The text of a gzip-compressed file (a man page, the changelog), through gzip itself.
std::string Gunzipped(const std::string& path) {
  ProcessRun run;
  run.exe = "/bin/gzip";
  // -c sends the text to standard output and leaves the installed .gz as it is. A failing gzip is
  // reported below, but the caller still gets whatever output there was.
  run.args = {"-dc", path};
  const ProcessResult r = RunProcess(run);
  EXPECT_EQ(r.status, 0) << path << ": " << r.err;
  return r.out;
}

class Installation : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test body, so without an installed
  // tree each test reports this one cause instead of a series of missing files.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(Installed("bin/veldrix")))
        << "no installed tree at " << kRoot << ": run this through ctest (fixture InstallTree)";
  }
};

TEST_F(Installation, HoldsExactlyTheFilesOfTheApplication) {
  // Both lists are sorted, so the order in which the directory is walked does not matter, and an
  // extra file fails the test just as a missing one does.
  EXPECT_EQ(FilesBelow(kRoot), ExpectedInstalledFiles());
  for (const char* name : {"inilang.INI", "VeldrixHlp.html", "demo/Monit.bin"}) {
    // The source tree keeps the monitor file in demo/, the installation does not: filename() turns
    // "demo/Monit.bin" into "Monit.bin" for the installed side only.
    const std::string installed = Installed("share/veldrix/" + fs::path(name).filename().string());
    EXPECT_EQ(Read(installed), Read(std::string(VELDRIX_DATA) + "/" + name)) << name;
  }
  EXPECT_EQ(
      Read(Installed(std::string("share/icons/hicolor/scalable/apps/") + VELDRIX_APP_ID + ".svg")),
      Read(std::string(VELDRIX_DATA) + "/desktop/veldrix.svg"));
}

TEST_F(Installation, DesktopMetainfoAndManPagePassTheirCheckers) {
  struct Check {
    std::string tool;
    std::vector<std::string> args;
  };
  // groff reads the pages unpacked.
  TempDir pages;
  for (const char* page : {"veldrix.1", "veldrix-sim.1"}) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // page before groff opens it.
    std::ofstream(pages.File(page), std::ios::binary)
        << Gunzipped(Installed(std::string("share/man/man1/") + page + ".gz"));
  }
  const std::vector<Check> checks = {
      {"/usr/bin/desktop-file-validate", {Installed("share/applications/veldrix.desktop")}},
      {"/usr/bin/appstreamcli",
       {"validate", "--no-net", "--no-color",
        Installed(std::string("share/metainfo/") + VELDRIX_APP_ID + ".metainfo.xml")}},
      // -ww: every warning; -z: no output. A clean page prints nothing.
      {"/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-z", pages.File("veldrix.1")}},
      {"/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-z", pages.File("veldrix-sim.1")}},
  };
  for (const Check& c : checks) {
    ASSERT_TRUE(fs::exists(c.tool)) << c.tool << " is missing: run tools/setup.sh's packages";
    ProcessRun run;
    run.exe = c.tool;
    run.args = c.args;
    // A fixed UTF-8 locale keeps the tools' output independent of the settings of the machine.
    run.env = {{"LC_ALL", "C.UTF-8"}};
    const ProcessResult r = RunProcess(run);
    EXPECT_EQ(r.status, 0) << c.tool << "\n" << r.out << r.err;
    // appstreamcli prints a result for a file that passes, too, so only its exit status counts;
    // the other tools must also stay silent.
    if (c.tool.find("appstreamcli") == std::string::npos) {
      EXPECT_EQ(r.out + r.err, "") << c.tool;
    }
  }
  // The desktop entry starts the installed program with the files it is given, names the HEX
  // type, and shows the installed icon.
  const std::string entry = Read(Installed("share/applications/veldrix.desktop"));
  // The newlines on both sides pin the whole Exec line, whereas the MimeType search ends after the
  // first type and lets others follow.
  EXPECT_NE(entry.find("\nExec=veldrix %F\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=text/x-ihex;"), std::string::npos);
  EXPECT_NE(entry.find(std::string("\nIcon=") + VELDRIX_APP_ID + "\n"), std::string::npos);
  const std::string metainfo =
      Read(Installed(std::string("share/metainfo/") + VELDRIX_APP_ID + ".metainfo.xml"));
  // The closing quote belongs to the search: without it a version 1.2 would be found in a release
  // "1.20".
  EXPECT_NE(metainfo.find(std::string("<release version=\"") + VELDRIX_VERSION + "\""),
            std::string::npos);
  // The licence of README's "Licence", named alike in the AppStream file and the copyright file.
  EXPECT_NE(metainfo.find("<project_license>MIT</project_license>"), std::string::npos);
  const std::string copyright = Read(Installed("share/doc/veldrix/copyright"));
  EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos);
  EXPECT_NE(Read(std::string(VELDRIX_DATA) + "/../README.md").find("MIT licence"),
            std::string::npos);
}

// The newest changelog entry is this version, released on the date the build names.
TEST_F(Installation, ChangelogOpensWithThisRelease) {
  const std::string changelog = Gunzipped(Installed("share/doc/veldrix/changelog.gz"));
  EXPECT_EQ(changelog, Read(std::string(VELDRIX_DATA) + "/debian/changelog"));
  const std::string head = changelog.substr(0, changelog.find('\n'));
  EXPECT_EQ(head, std::string("veldrix (") + VELDRIX_VERSION + ") unstable; urgency=medium");
  // " -- NAME <MAIL>  Tue, 22 Dec 2026 12:00:00 +0000" closes the entry.
  std::smatch m;
  // The search stops at the first closing line, which is that of the newest entry, and captures
  // day, month name and year. It has to be an ASSERT because the lines below use the captures, and
  // changelog has to stay alive as long as m, which points into it.
  ASSERT_TRUE(
      std::regex_search(changelog, m,
                        std::regex("\n -- [^\n]+>  [A-Z][a-z]{2}, ([0-9]{1,2}) ([A-Z][a-z]{2}) "
                                   "([0-9]{4}) [0-9:]{8} [+-][0-9]{4}\n")));
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Stays 0 for a month name that is not in the table; the date then contains "-00-" and cannot
  // equal a real release date.
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (m[2] == kMonths[i]) month = i + 1;
  }
  char date[16];
  // The changelog writes the day with one or two digits, the build's date has two: day 5 of "Mar"
  // becomes "-03-05" after the year.
  std::snprintf(date, sizeof date, "%s-%02d-%02d", m[3].str().c_str(), month, std::stoi(m[1]));
  EXPECT_EQ(std::string(date), VELDRIX_RELEASE_DATE);
}

// Width and height from the IHDR chunk that follows the 8-byte PNG signature.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  // 24 bytes reach to the end of the height: signature 0 to 7, chunk length 8 to 11, chunk type 12
  // to 15, width 16 to 19, height 20 to 23. Anything shorter or of another kind gives {0, 0},
  // which matches neither expected size.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    // Big-endian: 00 00 01 00 gives 256. The cast matters where char is signed, since a byte from
    // 0x80 up would otherwise be sign-extended and set all the higher bits of v.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST_F(Installation, IconBitmapsHaveTheirSizes) {
  for (uint32_t size : {48u, 256u}) {
    const std::string s = std::to_string(size);
    const std::string png =
        Read(Installed("share/icons/hicolor/" + s + "x" + s + "/apps/" + VELDRIX_APP_ID + ".png"));
    EXPECT_EQ(PngSize(png), std::make_pair(size, size));
  }
}

TEST_F(Installation, ManPageNamesEveryOptionOfTheUsage) {
  TempDir home;
  const ProcessResult help = RunInstalled({"--help"}, home.Path());
  ASSERT_EQ(help.status, 0);
  const std::string page = Gunzipped(Installed("share/man/man1/veldrix.1.gz"));
  std::set<std::string> options;
  // The match ends at the first character that is neither a small letter nor a minus, so an
  // argument after the option is left out; the set then drops repeated names.
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  // Without a lower bound, a usage text in which no option is found would let the loop below pass
  // without checking anything.
  EXPECT_GE(options.size(), 6u);
  for (const std::string& o : options) {
    // roff writes a minus as "\-".
    const std::string roff = std::regex_replace(o, std::regex("-"), "\\-");
    // "--script" is looked up as "\-\-script"; only $ is special in the replacement text, so the
    // backslash is copied as it stands.
    EXPECT_NE(page.find(roff), std::string::npos) << o << " is not described in the man page";
  }
}

TEST_F(Installation, VersionComesFromTheBuild) {
  TempDir home;
  const ProcessResult r = RunInstalled({"--version"}, home.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("veldrix ") + VELDRIX_VERSION + "\n");
  EXPECT_TRUE(fs::is_empty(home.Path())) << "--version touches no directory";
}

// A read of the simulated unit's 24C02 saved into the working directory.
const char* const kReadScript = "flash 24C02\nread-device\nsave-flash-as eeprom.bin\n";

// The script names only eeprom.bin, so the full path in the last line shows which working
// directory the program chose.
Lines ReadOutput(const std::string& workDir) {
  return {"message: Programmer is find successfully on COM1", "status: Loading EEPROM",
          "status: Loading EEPROM: OK", "file: " + workDir + "/eeprom.bin"};
}

TEST_F(Installation, FirstStartSeedsTheUsersDirectoryAndLaterStartsKeepItsFiles) {
  struct Case {
    std::optional<std::string> xdgDataHome;  // below the home directory
    std::string workDir;                     // the same
  };
  // An unset XDG_DATA_HOME and an empty one must lead to the same default below HOME; only a real
  // value moves the directory.
  const std::vector<Case> cases = {
      {std::nullopt, ".local/share/veldrix"},
      {"", ".local/share/veldrix"},
      {"data", "data/veldrix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workDir);
    TempDir home;
    std::optional<std::string> xdg = c.xdgDataHome;
    // "data" becomes an absolute path below the home of this case, while "" has to reach the
    // program as an empty value.
    if (xdg && !xdg->empty()) xdg = home.File(*xdg);
    const std::string work = home.File(c.workDir);
    const std::string script = home.File("read.txt");
    std::ofstream(script) << kReadScript;

    const ProcessResult first = RunInstalled({"--simulate", "--script", script}, home.Path(), xdg);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(SplitLines(first.out), ReadOutput(work));
    for (const char* name : {"inilang.INI", "VeldrixHlp.html", "Monit.bin"}) {
      EXPECT_EQ(Read(work + "/" + name), Read(Installed(std::string("share/veldrix/") + name)))
          << name;
    }
    // A 24C02 holds 2 Kbit, which is 256 bytes.
    EXPECT_EQ(Read(work + "/eeprom.bin").size(), 256u);
    ASSERT_TRUE(fs::exists(work + "/initip.INI"));

    // The user's changes stay; a file the user removed comes back.
    const std::string settings = Read(work + "/initip.INI") + "[mine]\nkept=yes\n";
    std::ofstream(work + "/initip.INI", std::ios::binary) << settings;
    std::ofstream(work + "/Monit.bin", std::ios::binary) << "the unit's own monitor";
    fs::remove(work + "/VeldrixHlp.html");
    const ProcessResult second = RunInstalled({"--simulate", "--script", script}, home.Path(), xdg);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(SplitLines(second.out)[0], "message: Programmer is find successfully on COM1");
    // A search and not a comparison of the whole file: the user's section has to survive, the rest
    // is left open.
    EXPECT_NE(Read(work + "/initip.INI").find("[mine]\nkept=yes\n"), std::string::npos);
    EXPECT_EQ(Read(work + "/Monit.bin"), "the unit's own monitor");
    EXPECT_EQ(Read(work + "/VeldrixHlp.html"), Read(Installed("share/veldrix/VeldrixHlp.html")));
  }
}

TEST_F(Installation, WorkdirOptionLeavesTheHomeDirectoryAlone) {
  TempDir home, work;
  // The script lies in the work directory because the home directory has to be empty at the end.
  const std::string script = work.File("read.txt");
  std::ofstream(script) << kReadScript;
  // Nothing is seeded into a --workdir directory, and the next test shows that a start without a
  // monitor file fails, so the test supplies one.
  fs::copy_file(Installed("share/veldrix/Monit.bin"), work.File("Monit.bin"));
  const ProcessResult r = RunInstalled({"--workdir", work.Path(), "--simulate", "--script", script},
                                       home.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), ReadOutput(work.Path()));
  EXPECT_TRUE(fs::is_empty(home.Path()));
  EXPECT_FALSE(fs::exists(work.File("VeldrixHlp.html"))) << "--workdir is not seeded";
}

TEST_F(Installation, ANewWorkdirWithoutMonitorFileNamesTheInstalledOne) {
  TempDir home, work;
  // "-" takes the script from standard input, and /dev/null makes it empty, so the output comes
  // from the start alone.
  const ProcessResult r = RunInstalled({"--workdir", work.Path(), "--simulate", "--script", "-"},
                                       home.Path(), std::nullopt, "/dev/null");
  EXPECT_EQ(r.status, 1) << r.err;
  const Lines lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // lexically_normal removes doubled slashes and ".." from the install root, so that the expected
  // path has the form in which the program prints it.
  EXPECT_EQ(lines[1],
            "error: The working directory " + work.Path() +
                " has no Monit.bin: copy the monitor file of your programmer unit there "
                "(the demonstration stand-in that comes with Veldrix is " +
                fs::path(Installed("share/veldrix/Monit.bin")).lexically_normal().string() + ").");
}

TEST_F(Installation, ADirectoryThatCannotBeMadeEndsTheStartWithItsReason) {
  TempDir home;
  // A plain file in the place of a parent directory makes the creation fail for root too, which
  // withdrawn permissions would not.
  std::ofstream(home.File("data")) << "a file where the data directory should be";
  const ProcessResult r = RunInstalled({"--simulate", "--script", "-"}, home.Path(),
                                       home.File("data"));
  // Status 2 and an empty standard output set this apart from the missing monitor file, which is
  // reported on standard output with status 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  const std::string prefix =
      "veldrix: cannot prepare the working directory: Cannot create directory " +
      home.File("data/veldrix") + ": ";
  // rfind from position 0 can match only at the very start; the reason that follows the prefix is
  // left open.
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
  EXPECT_EQ(Read(home.File("data")), "a file where the data directory should be");
}

}  // namespace
