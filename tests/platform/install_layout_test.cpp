// Where an installed program finds its shared data and its per-user working directory, and how
// that directory is seeded without touching what the user has there.
#include "platform/install_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

// Checks, on throwaway directory trees, how the program locates its shared data, its own directory
// and the user's working directory, and how it fills that last one from the shared data. Locations
// are compared as exact strings, and the environment comes from a lookup function, so the real
// HOME plays no part. The Seeding tests share a fixture with one tree for the shared files and
// another for the user's home. They compare the names SeedWorkDirectory returns with what Read and
// Names then find on disk.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the bytes are flushed and the file closed before Write returns.
// Existing contents are replaced, and a missing parent directory is not reported, so callers
// create it first.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted because directory iteration has no fixed order. Capitals come before small letters, so
// "VeldrixHlp.html" precedes "inilang.INI". Subdirectories and dot files are listed too, which
// lets a stray copy or temporary file show up.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InstallLayout, DataDirectoryIsFoundOnlyBesideAnInstalledProgram) {
  TempDir root;
  fs::create_directories(root.File("usr/bin"));
  fs::create_directories(root.File("usr/share/veldrix"));
  fs::create_directories(root.File("build/src"));
  Write(root.File("usr/share/other"), "a file, not a directory");
  struct Case {
    std::string exeDir, fromBin;
    std::optional<std::string> found;
  };
  // The second value is taken relative to the first: usr/bin with ../share/veldrix must give
  // usr/share/veldrix, with the ".." resolved and no slash at the end. The path must also be a
  // directory, so usr/share/other, a plain file, gives nothing.
  const std::vector<Case> cases = {
      {root.File("usr/bin"), "../share/veldrix", root.File("usr/share/veldrix")},
      {root.File("usr/bin/"), "../share/veldrix/", root.File("usr/share/veldrix")},
      {root.File("build/src"), "../share/veldrix", std::nullopt},  // a build tree
      {root.File("usr/bin"), "../share/other", std::nullopt},
      {"", "../share/veldrix", std::nullopt},
      {root.File("usr/bin"), "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstalledDataDirectory(c.exeDir, c.fromBin), c.found) << c.exeDir << " " << c.fromBin;
  }
}

TEST(InstallLayout, ExecutableDirectoryIsThisTestsDirectory) {
  const std::string dir = ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  // The test program is looked up by file name, so renaming its build target means changing this
  // line.
  EXPECT_TRUE(fs::exists(fs::path(dir) / "tests_platform")) << dir;
}

TEST(InstallLayout, UserWorkDirectoryFollowsXdgDataHome) {
  using Env = std::map<std::string, std::string>;
  const std::vector<std::pair<Env, std::string>> cases = {
      {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/veldrix"},
      {{{"HOME", "/home/ann/"}}, "/home/ann/.local/share/veldrix"},
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/ann"}}, "/data/ann/veldrix"},
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/ann/"}}, "/data/ann/veldrix"},
      // Relative or empty values are not valid XDG directories and are ignored.
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}}, "/home/ann/.local/share/veldrix"},
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}}, "/home/ann/.local/share/veldrix"},
  };
  for (const auto& [env, expected] : cases) {
    // A structured binding cannot be captured directly in C++17, hence the init-capture. Like
    // getenv, the lookup gives null for an unset name and "" for an empty one. The pointer stays
    // valid because it points into the table of cases.
    auto lookup = [&env = env](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(UserWorkDirectory(lookup), expected);
  }
}

// The constructor fills only the shared side. The user's home does not exist yet, so the first
// SeedWorkDirectory call has to create the whole path down to the working directory.
class Seeding : public ::testing::Test {
 protected:
  Seeding() {
    fs::create_directories(shared_.File("share"));
    Write(Shared("inilang.INI"), "[init]\nLang=0\n");
    Write(Shared("VeldrixHlp.html"), "<html>help</html>\n");
    // The length is given because the third byte is zero; without it the string would end after
    // two bytes.
    Write(Shared("Monit.bin"), std::string("\x3F\xFF\x00\x01", 4));
    fs::create_directories(shared_.File("share/not-a-file"));  // skipped: not a file
  }
  std::string Shared(const std::string& name) const { return shared_.File("share/" + name); }
  // Work("") gives the directory itself with a slash at the end.
  std::string Work(const std::string& name) const {
    return user_.File("home/.local/share/veldrix/" + name);
  }

  TempDir shared_, user_;
};

TEST_F(Seeding, FirstStartCreatesTheDirectoryWithEveryFile) {
  const std::string work = Work("");
  // The result lists the copied names in sorted order; the directory not-a-file must not be among
  // them.
  EXPECT_EQ(SeedWorkDirectory(shared_.File("share"), work),
            (std::vector<std::string>{"Monit.bin", "VeldrixHlp.html", "inilang.INI"}));
  EXPECT_EQ(Names(work), (std::vector<std::string>{"Monit.bin", "VeldrixHlp.html", "inilang.INI"}));
  for (const char* name : {"Monit.bin", "VeldrixHlp.html", "inilang.INI"}) {
    EXPECT_EQ(Read(Work(name)), Read(Shared(name))) << name;
  }
}

TEST_F(Seeding, LaterStartsCopyOnlyWhatIsMissingAndKeepTheUsersFiles) {
  const std::string work = Work("");
  SeedWorkDirectory(shared_.File("share"), work);
  Write(Work("inilang.INI"), "[init]\nLang=2\n");   // the user switched the language
  Write(Work("initip.INI"), "[init]\nCOM=COM3\n");  // settings of the program
  fs::remove(Work("Monit.bin"));
  // The link's target does not exist, so a check that follows links would take Monit.bin for
  // missing. The link must still count as the user's file and stay as it is.
  fs::create_symlink("/nowhere/Monit.bin", Work("Monit.bin"));  // the user's link, dangling
  fs::remove(Work("VeldrixHlp.html"));

  EXPECT_EQ(SeedWorkDirectory(shared_.File("share"), work),
            (std::vector<std::string>{"VeldrixHlp.html"}));
  EXPECT_EQ(Read(Work("inilang.INI")), "[init]\nLang=2\n");
  EXPECT_EQ(Read(Work("initip.INI")), "[init]\nCOM=COM3\n");
  EXPECT_EQ(fs::read_symlink(Work("Monit.bin")), "/nowhere/Monit.bin");
  EXPECT_EQ(Read(Work("VeldrixHlp.html")), Read(Shared("VeldrixHlp.html")));
  // With the help file back in place nothing is missing, so a further start copies nothing.
  EXPECT_EQ(SeedWorkDirectory(shared_.File("share"), work), std::vector<std::string>{});
}

TEST_F(Seeding, AFileInTheWayOfTheDirectoryIsReportedByName) {
  fs::create_directories(user_.File("home/.local/share"));
  // The slash at the end is cut off, since a file cannot be created under a name that ends in one.
  Write(Work("").substr(0, Work("").size() - 1), "not a directory");
  try {
    SeedWorkDirectory(shared_.File("share"), Work(""));
    FAIL() << "no error";
  } catch (const FileError& e) {
    // Searching only at position 0 makes this a prefix test; the wording after the directory name
    // is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create directory " + Work(""), 0), 0u)
        << e.what();
  }
  EXPECT_EQ(Read(user_.File("home/.local/share/veldrix")), "not a directory");
}

TEST_F(Seeding, AnUnreadableSharedFileLeavesNoHalfCopy) {
  // A regular file whose read fails for anyone, root too: memory at address 0 of the reader.
  fs::remove(Shared("Monit.bin"));
  fs::create_symlink("/proc/self/mem", Shared("Monit.bin"));
  EXPECT_THROW(SeedWorkDirectory(shared_.File("share"), Work("")), FileError);
  // Other files may or may not have been copied before the failure. The directory itself must
  // exist, or Names would throw.
  for (const std::string& name : Names(Work(""))) {
    EXPECT_EQ(name.rfind(".veldrix-", 0), std::string::npos) << "temporary file left: " << name;
    EXPECT_NE(name, "Monit.bin");
  }
}

}  // namespace
