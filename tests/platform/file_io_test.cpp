#include "platform/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

using ::testing::HasSubstr;

namespace {

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + std::string("\r\n\0\0", 4);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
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
  WriteFileAtomically(path, "old contents that are longer");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomically(path, "new");
  EXPECT_EQ(ReadWholeFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"a.ini"});
}

TEST(FileIo, LargeFileRoundTrip) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7 + i / 256);
  WriteFileAtomically(dir.File("big"), big);
  EXPECT_EQ(ReadWholeFile(dir.File("big")), big);
}

TEST(FileIo, RelativeNameGoesIntoTheCurrentDirectory) {
  TempDir dir;
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  WriteFileAtomically("plain.txt", "x");
  std::filesystem::current_path(old);
  EXPECT_EQ(ReadWholeFile(dir.File("plain.txt")), "x");
}

TEST(FileIo, FailedReplaceLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  std::string target = dir.File("target");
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
  EXPECT_TRUE(FileExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir.File("g")));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
