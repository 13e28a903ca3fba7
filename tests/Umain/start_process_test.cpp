// The veldrix program started as a process from its build tree: the options that answer and
// exit, the start without a display, and the working directory of a build-tree program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Umain/command_line.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Runs the built program as a child process and judges it by exit status, output streams and the
// files it leaves behind. The expected texts come from the same functions the program is tested
// against, so a change of wording needs no edit here.
std::string VeldrixExe() { return std::string(VELDRIX_BIN_DIR) + "/src/veldrix"; }

// No display at all, and a platform that would need one.
const std::map<std::string, std::optional<std::string>> kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}};

TEST(StartProcess, VersionAndHelpAnswerWithoutADisplay) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The last case shows that --version still answers and exits when another option comes before
  // it.
  const std::vector<Case> cases = {
      {{"--version"}, VersionLine()},
      {{"--help"}, CommandLineUsage()},
      {{"-h"}, CommandLineUsage()},
      {{"--simulate", "--version"}, VersionLine()},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunProcess({VeldrixExe(), c.args, kNoDisplay, "", "", 20000});
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(StartProcess, NoDisplaySaysSoInOneLineAndExitsWith2) {
  TempDir dir;
  const ProcessResult r =
      RunProcess({VeldrixExe(), {"--simulate", "--workdir", dir.Path()}, kNoDisplay, "", "", 20000});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The lookup passed in finds no variable, which matches a system without a display. Comparing
  // with a single-element list also proves that nothing else was written to the error stream.
  EXPECT_EQ(SplitLines(r.err), Lines{*NoDisplayMessage([](const char*) { return nullptr; })});
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing is started without the window";
}

TEST(StartProcess, BuildTreeProgramWorksInTheCurrentDirectory) {
  TempDir cwd, home;
  fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", cwd.File("Monit.bin"));
  const std::string script = cwd.File("run.txt");
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before the program reads it.
  std::ofstream(script) << "flash 24C02\nread-device\nsave-flash-as e.bin\n";
  auto env = kNoDisplay;
  // HOME points at an empty directory and XDG_DATA_HOME is removed, so a per-user directory, if
  // one were made, would turn up in home and fail the last check.
  env["HOME"] = home.Path();
  env["XDG_DATA_HOME"] = std::nullopt;
  // The relative script name is resolved against the child's working directory, cwd, and e.bin is
  // reported with its full path there.
  const ProcessResult r =
      RunProcess({VeldrixExe(), {"--simulate", "--script", "run.txt"}, env, cwd.Path(), "", 60000});
  EXPECT_EQ(SplitLines(r.out),
            (Lines{"message: Programmer is find successfully on COM1", "status: Loading EEPROM",
                   "status: Loading EEPROM: OK", "file: " + cwd.File("e.bin")}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(cwd.File("initip.INI")));
  EXPECT_TRUE(fs::is_empty(home.Path())) << "a build-tree program has no per-user directory";
}

}  // namespace
