// Processes writing one INI file at once: every write reads, changes and replaces the file under
// the lock on "<file>.lock", so no process's value is lost to another's replacement.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// Each process writes to a section of its own, so a missing value can only come from one process
// replacing the file with a reading made before another's write.
TEST(ProfileLock, ProcessesWritingDifferentKeysAtOnceKeepEveryValue) {
  constexpr int kProcesses = 6, kWrites = 20;
  TempDir dir;
  const std::string path = dir.File("initip.INI");
  ProfileFile(path).WriteString("init", "COM", "COM1");
  // Nobody writes to this pipe. Each child's read blocks until the last write end is closed and
  // then returns end of file, so the children start together. For that to work a child has to
  // close its inherited write end too.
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
      // An exception must not carry a forked child on into the parent's part of the test, so it
      // becomes exit status 1.
      try {
        ProfileFile ini(path);
        for (int n = 0; n < kWrites; ++n)
          ini.WriteString("p" + std::to_string(i), "k" + std::to_string(n), std::to_string(i * n));
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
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
  const ProfileSnapshot ini = ProfileFile(path).Snapshot();
  EXPECT_EQ(ini.ReadString("init", "COM", ""), "COM1");
  for (int i = 0; i < kProcesses; ++i)
    for (int n = 0; n < kWrites; ++n)
      EXPECT_EQ(ini.ReadString("p" + std::to_string(i), "k" + std::to_string(n), "<lost>"),
                std::to_string(i * n))
          << i << " " << n;
  // The init section plus p0 to p5 makes 7.
  EXPECT_EQ(ini.Sections().size(), 1u + kProcesses);
}

}  // namespace
