// Image files named on the command line: taken in order as the files to load at start-up, the
// options still anywhere among them; a file that does not exist ends the program at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

TEST(CommandLineFiles, ArgumentsThatAreNoOptionsAreTheFilesInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
    bool simulate;
  };
  const Case cases[] = {
      {{"prog.hex"}, {"prog.hex"}, false},
      {{"prog.hex", "--simulate", "data.bin"}, {"prog.hex", "data.bin"}, true},
      {{"--simulate", "--trace", "t.txt", "a.hex"}, {"a.hex"}, true},
      // After "--" a name that looks like an option is a file.
      {{"--", "--simulate", "b.bin"}, {"--simulate", "b.bin"}, false},
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(r.options.has_value()) << r.error;
    EXPECT_EQ(r.options->files, c.files);
    EXPECT_EQ(r.options->simulate, c.simulate);
  }
  EXPECT_NE(CommandLineUsage().find("FILE..."), std::string::npos);
}

#if VELDRIX_HAS_WINDOW
TEST(CommandLineFiles, AMissingFileIsAOneLineErrorWithStatus2) {
  TempDir dir;
  const std::map<std::string, std::optional<std::string>> env = {{"QT_QPA_PLATFORM", "offscreen"}};
  const std::string missing = dir.File("nothere.hex");
  const ProcessResult r = RunProcess({std::string(VELDRIX_BIN_DIR) + "/src/veldrix",
                                      {"--simulate", "--workdir", dir.Path(), missing},
                                      env,
                                      "",
                                      "",
                                      20000});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(SplitLines(r.err), std::vector<std::string>{"veldrix: no such file: " + missing});
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing is started";
}
#endif

}  // namespace
