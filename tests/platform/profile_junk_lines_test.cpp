// Lines without '=' or ']' are neither keys nor section names, however many there are and
// whatever the lines after them hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_io.h"
#include "platform/profile_file.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

std::string JunkLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "junk line " + std::to_string(i) + " without a sign\r\n";
  return text;
}

TEST(ProfileJunkLines, KeyAfterTenThousandJunkLinesIsFound) {
  TempDir dir;
  const std::string path = dir.File("lang.INI");
  WriteFileAtomically(path, "[1]\r\n" + JunkLines(10000) + "wanted=found it\r\n[2]\r\nx=2\r\n");
  ProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("1", "wanted", "-"), "found it");
  EXPECT_EQ(ini.ReadString("2", "x", "-"), "2");
  EXPECT_EQ(ini.ReadString("1", "x", "-"), "-");
}

TEST(ProfileJunkLines, JunkLineNeverYieldsAKeyOrSection) {
  TempDir dir;
  const std::string path = dir.File("lang.INI");
  // A line without '=' followed by one with it: the key is the second line's alone. A section
  // line without ']' ends at its line, not at a ']' further down.
  WriteFileAtomically(path, "[a\r\nabc\r\ndef=1\r\n[b]\r\nghi\r\n]=2\r\n");
  ProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("a", "def", "-"), "1");
  EXPECT_EQ(ini.ReadString("a", "abc\r\ndef", "-"), "-");
  EXPECT_EQ(ini.ReadString("a", "abc", "-"), "-");
  EXPECT_EQ(ini.ReadString("b", "]", "-"), "2");
  EXPECT_EQ(ini.ReadString("b", "ghi", "-"), "-");
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
