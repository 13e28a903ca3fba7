// A save replaces a file's bytes and keeps what the user set on the file: owner, group and
// mode, its other names (hard links), and its folder as it was (no temporary files left behind).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Runs body in a child process and gives its exit code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FileReplace, KeepsOwnerGroupAndModeOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  for (mode_t mode : {0640, 0604, 02660}) {
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    WriteFileAtomically(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    WriteFileAtomically(path, "new bytes");
    EXPECT_EQ(ReadWholeFile(path), "new bytes");
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, kOtherUser) << std::oct << mode;
    EXPECT_EQ(st.st_gid, kOtherGroup) << std::oct << mode;
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"settings.ini"});
  }
}

// Every name of a file with several names sees the new bytes, saved through any of them, and
// the names stay one file.
TEST(FileReplace, EveryHardLinkSeesTheNewBytes) {
  TempDir dir;
  const std::string first = dir.File("first.hex"), second = dir.File("second.hex");
  WriteFileAtomically(first, "the old contents, longer than the new");
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  const ino_t inode = StatOf(first).st_ino;
  WriteFileAtomically(first, "short");
  EXPECT_EQ(ReadWholeFile(second), "short");
  WriteFileAtomically(second, std::string(100000, 'z'));
  EXPECT_EQ(ReadWholeFile(first), std::string(100000, 'z'));
  EXPECT_EQ(StatOf(first).st_ino, inode);
  EXPECT_EQ(StatOf(second).st_ino, inode);
  EXPECT_EQ(StatOf(first).st_nlink, 2u);
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"first.hex", "second.hex"}));
}

// A linked file whose save fails half-way (the file-size limit) keeps its old bytes.
TEST(FileReplace, AFailedSaveOfAHardLinkedFileKeepsItsBytes) {
  TempDir dir;
  const std::string first = dir.File("first.bin"), second = dir.File("second.bin");
  const std::string old(3000, 'o');
  WriteFileAtomically(first, old);
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  const int code = InChild([&] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    limit.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    try {
      WriteFileAtomically(first, std::string(100000, 'n'));
    } catch (const FileError& e) {
      return std::string(e.what()) == "Cannot write file " + first + ": File too large" ? 0 : 12;
    }
    return 13;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(second), old);
}

// A file the user may write in a folder the user may not write is saved (in place). Root writes
// into any folder, so the save runs in a child that has become another user.
TEST(FileReplace, AWritableFileInAFolderTheUserCannotWriteIsSaved) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test becomes another user, which needs root";
  TempDir dir;
  const std::string sub = dir.File("shared");
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string path = sub + "/initip.INI";
  WriteFileAtomically(path, "old");
  ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const int code = InChild([&] {
    if (::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) return 10;
    if (::access(sub.c_str(), W_OK) == 0) return 11;  // the folder must be closed to this user
    WriteFileAtomically(path, "new contents");
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(path), "new contents");
  EXPECT_EQ(StatOf(path).st_uid, kOtherUser);
  EXPECT_EQ(Entries(sub), std::vector<std::string>{"initip.INI"});
}

// A save killed while it writes (here by the file-size limit's signal, whose handler ends the
// process at once) leaves no temporary file beside the target.
TEST(FileReplace, AKilledSaveLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  WriteFileAtomically(path, "old");
  const int code = InChild([&] {
    struct sigaction die {};
    die.sa_handler = [](int) { ::_exit(42); };
    sigemptyset(&die.sa_mask);
    if (::sigaction(SIGXFSZ, &die, nullptr) != 0) return 10;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    limit.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 12;
    WriteFileAtomically(path, std::string(1 << 20, 'x'));
    return 13;
  });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"image.bin"});
}

// Temporary files of our own that a killed save left more than a day ago are removed by the
// next save beside them; younger ones (a save that may be running), other users' ones and other
// names stay.
TEST(FileReplace, ASaveRemovesStaleTemporaryFilesOfItsOwn) {
  TempDir dir;
  auto make = [&](const std::string& name, time_t age) {
    std::ofstream(dir.File(name)) << "left over";
    const timeval times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
    ASSERT_EQ(::utimes(dir.File(name).c_str(), times), 0);
  };
  constexpr time_t kDay = 24 * 60 * 60;
  make(".veldrix-Ab12Cd", 2 * kDay);
  make(".veldrix-Fresh1", 60);
  make(".veldrix-longer-name", 2 * kDay);
  make("notes.txt", 2 * kDay);
  std::vector<std::string> kept = {".veldrix-Fresh1", ".veldrix-longer-name", "notes.txt",
                                   "target.ini"};
  if (::geteuid() == 0) {
    make(".veldrix-Other9", 2 * kDay);
    ASSERT_EQ(::chown(dir.File(".veldrix-Other9").c_str(), kOtherUser, kOtherGroup), 0);
    kept.insert(kept.begin() + 1, ".veldrix-Other9");
  }
  WriteFileAtomically(dir.File("target.ini"), "saved");
  EXPECT_EQ(Entries(dir.Path()), kept);
}

}  // namespace
