// An INI file never grows past what a read takes back: a write that would make it larger than
// kMaxReadBytes is refused and writes nothing, so the settings already in it stay readable.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_io.h"
#include "platform/profile_file.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// A settings file of exactly `size` bytes: one key, then a comment that fills it up.
std::string FileOfSize(size_t size) {
  std::string text = "[init]\r\nCOM=COM3\r\n;";
  text += std::string(size - text.size() - 2, 'x') + "\r\n";
  return text;
}

TEST(ProfileBound, AWriteThatWouldPassTheReadBoundIsRefusedAndWritesNothing) {
  struct Row {
    size_t fileSize;
    size_t valueSize;
    bool written;
  };
  // "[rlfiles]\r\n" (11 bytes) + "k=" + value + "\r\n" are added at the end of the file.
  const Row rows[] = {
      {kMaxReadBytes - 1000, 100, true},
      {kMaxReadBytes - 15 - 100, 100, true},  // exactly kMaxReadBytes afterwards
      {kMaxReadBytes - 15 - 100, 101, false},
      {kMaxReadBytes - 10, 100, false},
  };
  for (const Row& row : rows) {
    TempDir dir;
    const std::string path = dir.File("initip.INI");
    const std::string before = FileOfSize(row.fileSize);
    WriteFileAtomically(path, before);
    ProfileFile ini(path);
    const std::string value(row.valueSize, 'v');
    if (row.written) {
      ini.WriteString("rlfiles", "k", value);
      EXPECT_EQ(ini.ReadString("rlfiles", "k", ""), value) << row.fileSize;
      EXPECT_EQ(ReadWholeFile(path).size(), row.fileSize + 15 + row.valueSize);
    } else {
      try {
        ini.WriteStrings("rlfiles", {{"k", value}});
        ADD_FAILURE() << "no error for " << row.fileSize << " + " << row.valueSize;
      } catch (const FileError& e) {
        EXPECT_EQ(e.Fault(), FileFault::GrowsTooLarge);
        EXPECT_EQ(e.Path(), path);
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write file " + path +
                      ": the settings would grow past 16 MiB (16777216 bytes), more than is "
                      "read back at the next start, so nothing was written");
      }
      EXPECT_EQ(ReadWholeFile(path), before);
    }
    EXPECT_EQ(ini.ReadString("init", "COM", ""), "COM3");
  }
}

}  // namespace
