// The core's start-up as the program runs it: the programmer search, the texts, the state a
// view renders first.
#include <gtest/gtest.h>

#include "support/core_fixture.h"

using namespace veldrix;

namespace {

class CoreStartTest : public CoreFixture {};

TEST_F(CoreStartTest, StartUpFindsTheProgrammerAndLeavesNothingChosen) {
  AppCore& core = CreateCore();
  EXPECT_EQ(Dialogs().Messages(),
            std::vector<std::string>{"Programmer is find successfully on COM1"});
  EXPECT_FALSE(core.PagesEnabled());
  EXPECT_FALSE(core.DeviceToolsEnabled());
  EXPECT_EQ(core.ProcessorIndex(), 0);
  EXPECT_EQ(core.DefaultCom(), "COM1");
  EXPECT_FALSE(core.MenuItem("LoadFiles").visible);
  EXPECT_EQ(core.WhyUnavailable("LoadFiles"), "no processor or EEPROM is chosen");
  EXPECT_EQ(core.Caption("Loadfiles1"), "Files");
}

}  // namespace
