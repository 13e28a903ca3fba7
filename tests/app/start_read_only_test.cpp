// A working folder whose settings cannot be written: start-up finds the unit once and shows one
// error naming the file, not a found and a not-found box for every port. The settings files are
// read-only themselves (file writes refuse those for root as well) and so is the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

class StartReadOnly : public CoreFixture {};

TEST_F(StartReadOnly, OneErrorAndTheUnitFoundOnce) {
  AppCore& core = CreateCore();
  // Remembered ports that differ from the unit's COM1, so start-up has both files to write.
  WriteFile("initip.INI", "[init]\r\nCOM=COM3\r\n");
  WriteFile("fIniStr.INI", "[other]\r\n");
  ASSERT_EQ(chmod(PathOf("initip.INI").c_str(), 0444), 0);
  ASSERT_EQ(chmod(PathOf("fIniStr.INI").c_str(), 0444), 0);
  ASSERT_EQ(chmod(WorkDir().c_str(), 0555), 0);
  Dialogs().ClearLog();

  core.Start();

  ASSERT_EQ(chmod(WorkDir().c_str(), 0755), 0);
  EXPECT_EQ(Dialogs().Messages(),
            std::vector<std::string>{"Programmer is find successfully on COM1"});
  EXPECT_EQ(Dialogs().Errors(),
            std::vector<std::string>{"Cannot write file " + PathOf("initip.INI") +
                                     ": the file is read-only"});
  EXPECT_EQ(ReadFile("initip.INI"), "[init]\r\nCOM=COM3\r\n");
}

}  // namespace
