/*
 * Checks reading whole files and replacing them through a temporary file, on real files in
 * temporary folders. The save tests look at three things: the bytes, the permissions or links of
 * the target, and the folder's entries, where a forgotten temporary file would show. Faults must
 * arrive as FileError with the path and the reason. Cases that could hang, exhaust memory or be
 * killed by a signal run through InChild, which turns the outcome into an exit code for the parent
 * to compare.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

using namespace veldrix;

using ::testing::HasSubstr;

namespace {

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  // The length 4 is given because the literal contains zero bytes, at which the constructor
  // without a length would stop. The whole string is 256 + 4 = 260 bytes.
  return s + std::string("\r\n\0\0", 4);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before tests compare them.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileIo, WritesAndReadsEveryByte) {
  TempDir dir;
  std::string path = dir.File("bytes.bin");
  WriteFileAtomically(path, AllBytes());
  EXPECT_EQ(ReadWholeFile(path), AllBytes());
  EXPECT_EQ(std::filesystem::file_size(path), 260u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"bytes.bin"});
}

TEST(FileIo, ReplacesAFileAndKeepsItsPermissions) {
  TempDir dir;
  std::string path = dir.File("a.ini");
  // The old text is longer than the new, so a save that overwrote in place without shortening the
  // file would leave a tail behind.
  WriteFileAtomically(path, "old contents that are longer");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomically(path, "new");
  EXPECT_EQ(ReadWholeFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"a.ini"});
}

TEST(FileIo, LargeFileRoundTrip) {
  TempDir dir;
  std::string big;
  // i * 7 alone repeats every 256 bytes; adding i / 256 makes neighbouring stretches differ (byte
  // 0 is 0, byte 256 is 1), so a lost or swapped block shows.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7 + i / 256);
  WriteFileAtomically(dir.File("big"), big);
  EXPECT_EQ(ReadWholeFile(dir.File("big")), big);
}

TEST(FileIo, RelativeNameGoesIntoTheCurrentDirectory) {
  TempDir dir;
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  WriteFileAtomically("plain.txt", "x");
  // The current directory belongs to the whole process, so it is set back for the tests that
  // follow.
  std::filesystem::current_path(old);
  EXPECT_EQ(ReadWholeFile(dir.File("plain.txt")), "x");
}

TEST(FileIo, FailedReplaceLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  std::string target = dir.File("target");
  // A folder with something in it cannot be replaced by a file, so the save fails at its last
  // step, when the new data is already written elsewhere.
  std::filesystem::create_directories(target + "/child");
  EXPECT_THROW(WriteFileAtomically(target, "data"), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(target + "/child"));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"target"});
}

TEST(FileIo, ErrorsNameTheFileAndTheReason) {
  TempDir dir;
  std::string missing = dir.File("missing.hex");
  try {
    ReadWholeFile(missing);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_THAT(e.what(), HasSubstr(missing + ": No such file or directory"));
  }
  try {
    ReadWholeFile(dir.Path());
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_THAT(e.what(), HasSubstr(dir.Path() + ": Is a directory"));
  }
  try {
    WriteFileAtomically(dir.File("no/dir/f.bin"), "x");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_THAT(e.what(), HasSubstr(dir.File("no/dir/f.bin") + ": No such file or directory"));
  }
  EXPECT_THROW(WriteFileAtomically("", "x"), FileError);
}

TEST(FileIo, ExistsForFilesAndDirectories) {
  TempDir dir;
  WriteFileAtomically(dir.File("f"), "");
  EXPECT_TRUE(FileExists(dir.File("f")));
  // A folder counts as existing too, so a true result does not mean that the name can be read as a
  // file.
  EXPECT_TRUE(FileExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir.File("g")));
  EXPECT_FALSE(FileExists(""));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. That query has an
// #if of its own because a preprocessor without it could not parse the line.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs body in a child process, so that a fault that would hang, kill or exhaust the test
// process ends only the child: a hang is cut off by an alarm, memory is capped. The child's exit
// code comes back, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body) {
  // The child works on a copy of the process: a failed EXPECT inside body would not reach the
  // parent's results. Bodies therefore report through their return value, which should stay below
  // 128 to be told from a signal.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    // The address sanitizer maps far more than this for its own bookkeeping.
    if (!kAddressSanitizer) {
      // With 1 GiB of address space, a read without end fails with bad_alloc, which becomes code
      // 98 below, and does not eat the machine's memory.
      rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    int code = 99;
    try {
      code = body();
    } catch (...) {
      // No exception may leave the child, or it would unwind into a second copy of the test
      // runner. For the same reason the child ends with _exit, which runs no exit handlers and
      // does not flush the buffers inherited from the parent.
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A hang ended by the alarm gives 128 + 14 = 142 on Linux.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LinkTarget(const std::string& link) {
  // Gives the text stored in the link, without following it, so a link rewritten to another
  // spelling of the same target is noticed.
  return std::filesystem::read_symlink(link).string();
}

// A save through a symbolic link writes the file the link leads to and leaves every link as it
// was; the temporary file is made beside the final target, and none is left anywhere.
struct LinkCase {
  const char* name;
  // A text that starts with @ stands for an absolute path: the rest is put below the test's
  // temporary folder, whose name is not known when the table is built.
  std::vector<std::pair<const char*, const char*>> links;  // link (in the folder) -> its text
  const char* saveTo;                                      // the name the save is given
  const char* target;  // the regular file that must hold the new bytes
  bool targetExists;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class SaveThroughLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SaveThroughLink, ReplacesTheTargetAndKeepsTheLinks) {
  const LinkCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir.File("a"));
  std::filesystem::create_directories(dir.File("b"));
  if (c.targetExists) {
    WriteFileAtomically(dir.File(c.target), "old target");
    // 0604 is not what a new file gets under the usual umask, so finding it afterwards shows that
    // the old mode was carried over.
    ASSERT_EQ(::chmod(dir.File(c.target).c_str(), 0604), 0);
  }
  for (const auto& [link, text] : c.links) {
    const std::string to = text[0] == '@' ? dir.File(text + 1) : text;  // '@': absolute
    std::filesystem::create_symlink(to, dir.File(link));
  }
  WriteFileAtomically(dir.File(c.saveTo), "new bytes");
  EXPECT_EQ(ReadWholeFile(dir.File(c.target)), "new bytes");
  // symlink_status does not follow links, so a link sitting in the target's place would fail here.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File(c.target))));
  for (const auto& [link, text] : c.links) {
    ASSERT_TRUE(std::filesystem::is_symlink(dir.File(link))) << link;
    const std::string to = text[0] == '@' ? dir.File(text + 1) : text;
    EXPECT_EQ(LinkTarget(dir.File(link)), to) << link;
  }
  if (c.targetExists) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(c.target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
  }
  // Only the links and the target: no temporary file in any folder.
  size_t files = 0;
  // The iterator does not enter linked folders, so in LinkedFolder the file in b is counted once
  // and the link c once: 1 + 1 = 2. The is_symlink test comes first because is_directory follows
  // the link and would leave c out.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
    if (e.is_symlink() || !e.is_directory()) ++files;
  }
  EXPECT_EQ(files, c.links.size() + 1);
}

// A relative text is resolved from the folder of the link, not from the current directory:
// ../b/real.bin in a/link.bin leads to b/real.bin. In LinkedFolder the link is a folder in the
// middle of the path, not the file itself.
const LinkCase kLinkCases[] = {
    {"RelativeLink", {{"link.hex", "real.hex"}}, "link.hex", "real.hex", true},
    {"AbsoluteLink", {{"link.hex", "@real.hex"}}, "link.hex", "real.hex", true},
    {"LinkIntoAnotherFolder", {{"a/link.bin", "../b/real.bin"}}, "a/link.bin", "b/real.bin", true},
    {"ChainOfLinks",
     {{"first", "a/second"}, {"a/second", "../b/real.ini"}},
     "first",
     "b/real.ini",
     true},
    {"DanglingLinkCreatesItsTarget", {{"link.hex", "b/new.hex"}}, "link.hex", "b/new.hex", false},
    {"LinkedFolder", {{"c", "b"}}, "c/real.hex", "b/real.hex", true},
};

INSTANTIATE_TEST_SUITE_P(Table, SaveThroughLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FileIo, LinkLoopIsAnErrorAndWritesNothing) {
  TempDir dir;
  std::filesystem::create_symlink("two", dir.File("one"));
  std::filesystem::create_symlink("one", dir.File("two"));
  try {
    WriteFileAtomically(dir.File("one"), "x");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    // The reason is the system's text for ELOOP, and the path is the name the caller gave.
    EXPECT_THAT(e.what(), HasSubstr(dir.File("one") + ": Too many levels of symbolic links"));
  }
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"one", "two"}));
}

// A file without write permission is refused, for root too (the rename would replace it as
// easily as any other); also when the save goes through a link to it.
TEST(FileIo, ReadOnlyTargetIsRefusedAndKeptByteForByte) {
  // None of these modes has a write bit; 0500 shows that an execute bit makes no difference, and
  // 0000 that the refusal does not depend on the file being readable.
  for (mode_t mode : {0444, 0400, 0500, 0000}) {
    TempDir dir;
    const std::string path = dir.File("locked.hex");
    WriteFileAtomically(path, "keep me");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    std::filesystem::create_symlink("locked.hex", dir.File("link.hex"));
    for (const std::string& name : {path, dir.File("link.hex")}) {
      try {
        WriteFileAtomically(name, "replaced");
        ADD_FAILURE() << "no error for mode " << std::oct << mode;
      } catch (const FileError& e) {
        EXPECT_EQ(e.Fault(), FileFault::ReadOnly);
        // Through the link, the error names the link that the caller passed and not the file
        // behind it.
        EXPECT_EQ(e.Path(), name);
        EXPECT_EQ(std::string(e.what()), "Cannot write file " + name + ": the file is read-only");
      }
    }
    // Mode 0000 would keep an ordinary user from reading the file back, so access is restored
    // before the bytes are compared.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(path), "keep me") << std::oct << mode;
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"link.hex", "locked.hex"}));
  }
}

// A save never puts a regular file in the place of a FIFO or a device.
TEST(FileIo, SaveOverAFifoIsRefusedAndKeepsIt) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    WriteFileAtomically(fifo, "data");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot write file " + fifo + ": not a regular file (a FIFO, a device or a socket)");
  }
  struct stat st {};
  // lstat looks at the name itself, so it tells whether the FIFO is still there and not replaced.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"pipe.hex"});
}

// Under a file-size limit the write fails with an error: the process lives on (the limit's
// signal is not fatal), the old file stays and no temporary file is left.
TEST(FileIo, FileSizeLimitFailsTheSaveCleanly) {
  TempDir dir;
  const std::string path = dir.File("target.bin");
  WriteFileAtomically(path, "old");
  const std::string big(100000, 'x');
  // The limit holds for a whole process, so it is lowered in the child only. Codes 10 and 11 mean
  // that the limit could not be set, 12 a wrong message and 13 a save that reported success.
  const int code = InChild([&] {
    rlimit limit{4096, RLIM_INFINITY};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    // Only the soft limit changes. At 4096 bytes the write of 100000 fails partway, after some
    // data has already gone out.
    limit.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    try {
      WriteFileAtomically(path, big);
    } catch (const FileError& e) {
      return std::string(e.what()) == "Cannot write file " + path + ": File too large" ? 0 : 12;
    }
    return 13;
  });
  EXPECT_EQ(code, 0) << "128 + " << SIGXFSZ << " is the signal of the file-size limit";
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"target.bin"});
}

// Reads that could never end, or would fill the memory, are refused before a byte is read.
struct RefusedRead {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // gives the path to read
  FileFault fault;
};
void PrintTo(const RefusedRead& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ReadRefusal : public ::testing::TestWithParam<RefusedRead> {};

TEST_P(ReadRefusal, IsAnErrorAtOnce) {
  const RefusedRead& c = GetParam();
  TempDir dir;
  // The path is made before the fork, so a failed EXPECT in make is still counted by this process.
  const std::string path = c.make(dir);
  const int code = InChild([&] {
    try {
      ReadWholeFile(path);
    } catch (const FileError& e) {
      // 0 means the expected fault with the path as given, 20 another fault or path, and 21 a read
      // that went through.
      return e.Fault() == c.fault && e.Path() == path ? 0 : 20;
    }
    return 21;
  });
  EXPECT_EQ(code, 0) << "128 + " << SIGALRM << " is a read that hung, 98 one out of memory";
}

std::string SparseFile(const TempDir& dir, off_t size) {
  const std::string path = dir.File("big.bin");
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  // Extending the file with ftruncate writes no data, so even the file of 2^40 bytes takes up
  // almost no disk space.
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

// Opening a FIFO that has no writer blocks, and /dev/zero never ends. /dev/null would read as
// empty but is refused by the same rule, as it is no regular file. The smallest size refused is
// 16777216 + 1 bytes.
const RefusedRead kRefusedReads[] = {
    {"Fifo",
     [](const TempDir& dir) {
       const std::string path = dir.File("pipe.hex");
       EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
       return path;
     },
     FileFault::NotRegular},
    {"DevZero", [](const TempDir&) { return std::string("/dev/zero"); }, FileFault::NotRegular},
    {"DevNull", [](const TempDir&) { return std::string("/dev/null"); }, FileFault::NotRegular},
    {"OneByteOverTheLimit",
     [](const TempDir& dir) { return SparseFile(dir, static_cast<off_t>(kMaxReadBytes) + 1); },
     FileFault::TooLarge},
    {"FarOverTheLimit", [](const TempDir& dir) { return SparseFile(dir, off_t{1} << 40); },
     FileFault::TooLarge},
};

INSTANTIATE_TEST_SUITE_P(Table, ReadRefusal, ::testing::ValuesIn(kRefusedReads),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FileIo, AFileOfExactlyTheLimitIsRead) {
  EXPECT_EQ(kMaxReadBytes, 16u * 1024 * 1024);
  TempDir dir;
  const std::string path = SparseFile(dir, static_cast<off_t>(kMaxReadBytes));
  // The limit is inclusive. The holes of a sparse file read back as zero bytes, hence the expected
  // string.
  EXPECT_EQ(ReadWholeFile(path), std::string(kMaxReadBytes, '\0'));
}

TEST(FileIo, RefusalsNameTheFileAndTheBound) {
  TempDir dir;
  const std::string fifo = dir.File("p");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ReadWholeFile(fifo);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file " + fifo + ": not a regular file (a FIFO, a device or a socket)");
  }
  const std::string big = SparseFile(dir, static_cast<off_t>(kMaxReadBytes) + 1);
  try {
    ReadWholeFile(big);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + big +
                                         ": the file is larger than 16 MiB (16777216 bytes), more "
                                         "than any image, so it is not read");
  }
}

TEST(FileIo, SameFileByNameOrByLink) {
  TempDir dir;
  WriteFileAtomically(dir.File("a"), "1");
  // Both files hold the same byte, so a comparison by contents would wrongly call a and b the
  // same.
  WriteFileAtomically(dir.File("b"), "1");
  std::filesystem::create_symlink("a", dir.File("l"));
  EXPECT_TRUE(SameFile(dir.File("a"), dir.File("a")));
  EXPECT_TRUE(SameFile(dir.File("l"), dir.File("a")));
  EXPECT_TRUE(SameFile(dir.Path() + "/./a", dir.File("a")));
  EXPECT_FALSE(SameFile(dir.File("a"), dir.File("b")));
  // A missing file has no identity on disk to compare, yet the same name must still count as the
  // same file; a missing and an existing one never match.
  EXPECT_TRUE(SameFile(dir.File("gone"), dir.File("gone")));
  EXPECT_FALSE(SameFile(dir.File("gone"), dir.File("a")));
}

}  // namespace
