// The program's command line: the working directory, the port map and --help.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"

using namespace veldrix;

namespace {

// Table tests of ParseCommandLine: accepted lists are compared field by field, rejected ones by a
// fragment their error must contain. An OptionCase row holds the arguments and the directory and
// ports expected from them.
struct OptionCase {
  std::vector<std::string> args;
  std::string workDir;
  std::vector<std::pair<std::string, std::string>> ports;
};

// Both spellings, "--port X" and "--port=X", add to one list that keeps the order given; without
// --workdir the directory stays empty.
TEST(CommandLineOptions, AcceptedForms) {
  const std::vector<OptionCase> cases = {
      {{}, "", {}},
      {{"--workdir", "/data/v"}, "/data/v", {}},
      {{"--workdir=/data/v"}, "/data/v", {}},
      {{"--port", "COM1=/dev/ttyUSB0", "--port=COM3=/dev/pts/7"},
       "",
       {{"COM1", "/dev/ttyUSB0"}, {"COM3", "/dev/pts/7"}}},
      {{"--port", "COM2=/dev/ttyS0", "--workdir", "w"}, "w", {{"COM2", "/dev/ttyS0"}}},
  };
  for (const OptionCase& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(r.options.has_value()) << r.error;
    EXPECT_EQ(r.options->workDir, c.workDir);
    EXPECT_EQ(r.options->ports, c.ports);
    EXPECT_FALSE(r.options->help);
  }
  EXPECT_TRUE(ParseCommandLine({"--help"}).options->help);
  // The option takes three arguments after it, and the first stays whole despite its spaces and
  // '=' signs.
  const CommandLineResult e =
      ParseCommandLine({"--production-export", "host=db dbname=v", "cards", "out.csv"});
  ASSERT_TRUE(e.options && e.options->productionExport) << e.error;
  EXPECT_EQ(e.options->productionExport->conninfo, "host=db dbname=v");
  EXPECT_EQ(e.options->productionExport->series, "cards");
  EXPECT_EQ(e.options->productionExport->file, "out.csv");
}

TEST(CommandLineOptions, RejectedFormsSayWhatIsWrong) {
  // The second text is only a part of the message, so the wording may change as long as the
  // culprit is named. An empty series name is refused even though three values are present.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "--bogus"}, {{"--workdir"}, "--workdir"}, {{"--workdir="}, "--workdir"},
      {{"--port"}, "--port"},   {{"--port", "COM1"}, "COM1"},
      {{"--production-export", "host=db", "cards"}, "--production-export"},
      {{"--production-export", "host=db", "", "f.csv"}, "--production-export"},
      // Files to load are the window's; a script names its own.
      {{"extra", "--script", "s"}, "files"},
  };
  for (const auto& [args, mentioned] : cases) {
    const CommandLineResult r = ParseCommandLine(args);
    EXPECT_FALSE(r.options.has_value()) << args[0];
    EXPECT_NE(r.error.find(mentioned), std::string::npos) << r.error;
  }
}

}  // namespace
