// --keep-going goes on after a command the window does not offer at that moment, as after any
// other error; the exit status still says 1. A quoted file name with a blank at its end is the
// file of that name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/script_runner.h"
#include "platform/clock.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/core_fixture.h"

using namespace veldrix;

namespace {

class ScriptKeepGoing : public CoreFixture {
 protected:
  std::vector<std::string> Run(const std::string& script, bool keepGoing, int& status) {
    WriteFile("Monit.bin", std::string(1024, '\xff'));
    ProgrammerUnit unit(ParseSetup("eeprom=24C02"));
    SimulatedPort port(unit);
    AppEnv env;
    env.port = &port;
    env.clock = &Clock();
    env.workDir = WorkDir();
    std::ostringstream out;
    status = RunScriptMode(script, env, out, keepGoing);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Line 1 is refused (no EEPROM is chosen yet); the lines after it run only with --keep-going.
const char* const kScript =
    "save-flash-as first.bin\n"
    "flash 24C02\n"
    "load-flash \"img.bin \"\n"
    "save-flash-as \"copy.bin\"\n";

TEST_F(ScriptKeepGoing, RefusedCommandDoesNotEndTheRun) {
  WriteFile("img.bin ", std::string(256, '\x3C'));
  int status = 0;
  const std::vector<std::string> lines = Run(kScript, true, status);
  EXPECT_EQ(status, 1);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("script: line 1: ", 0), 0u) << lines[1];
  EXPECT_EQ(ReadFile("copy.bin"), std::string(256, '\x3C'));
  EXPECT_FALSE(FileExists("first.bin"));
}

TEST_F(ScriptKeepGoing, WithoutItTheRefusalEndsTheRun) {
  WriteFile("img.bin ", std::string(256, '\x3C'));
  int status = 0;
  const std::vector<std::string> lines = Run(kScript, false, status);
  EXPECT_EQ(status, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("script: line 1: ", 0), 0u) << lines.back();
  EXPECT_FALSE(FileExists("copy.bin"));
}

}  // namespace
