// Several processes of the program on one working folder change the same recent-file list in
// initip.INI at once: each change reads the list under the file's lock and writes it back whole,
// so every name that was added is on the list exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

class RecentSharedTest : public CoreFixture {};

// The values of list 0 as initip.INI holds them, entry 0 first ("" for a missing key).
std::vector<std::string> ListInFile(const std::string& path) {
  const ProfileSnapshot ini = ProfileFile(path).Snapshot();
  std::vector<std::string> out;
  for (int p = 0; p < 8; ++p)
    out.push_back(ini.ReadString("rlfiles", "rlfile" + std::to_string(p) + "0", ""));
  return out;
}

std::string Name(int round, int i) {
  return "/images/r" + std::to_string(round) + "/part" + std::to_string(i) + ".hex";
}

TEST_F(RecentSharedTest, ProcessesAddingAtOnceKeepEveryNameOnce) {
  constexpr int kProcesses = 8;
  AppCore& core = CreateCore();
  for (int round = 0; round < 3; ++round) {
    WriteFile("initip.INI", "[init]\r\nCOM=COM1\r\n");
    // The children start together when the parent closes the write end of the pipe.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char c;
        (void)::read(gate[0], &c, 1);
        int rc = 0;
        try {
          core.AddRecentFile(Name(round, i), 0);
        } catch (...) {
          rc = 1;
        }
        ::_exit(rc);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> list = ListInFile(WorkDir() + "/initip.INI");
    std::vector<std::string> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kProcesses; ++i) expected.push_back(Name(round, i));
    EXPECT_EQ(sorted, expected) << "round " << round;
    // The other settings of the file stay.
    EXPECT_EQ(ProfileFile(WorkDir() + "/initip.INI").ReadString("init", "COM", ""), "COM1");
  }
}

// A list changed by another process since this one read it: the change adds to the list as the
// file holds it now, and the core shows that list.
TEST_F(RecentSharedTest, AChangeAddsToTheListAsTheFileHoldsItNow) {
  CoreOptions options;
  options.files["initip.INI"] = "[rlfiles]\r\nrlfile00=/a/one.hex\r\n";
  AppCore& core = CreateCore(options);
  ProfileFile(WorkDir() + "/initip.INI")
      .WriteStrings("rlfiles", {{"rlfile00", "/b/other.hex"}, {"rlfile10", "/a/one.hex"}});
  core.AddRecentFile("/c/new.hex", 0);
  const std::vector<std::string> expected = {
      "/c/new.hex", "/b/other.hex", "/a/one.hex", "", "", "", "", ""};
  EXPECT_EQ(ListInFile(WorkDir() + "/initip.INI"), expected);
  EXPECT_EQ(std::vector<std::string>(core.RecentFiles().begin(), core.RecentFiles().begin() + 8),
            expected);
}

}  // namespace
