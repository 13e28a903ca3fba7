// The veldrix program started as a process from its build tree: the options that answer and
// exit, the start without a display (or without a window in this build), and the working
// directory of a build-tree program. None of it needs a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/display_probe.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::string VeldrixExe() { return std::string(VELDRIX_BIN_DIR) + "/src/veldrix"; }

// No display at all, and a platform that would need one.
const std::map<std::string, std::optional<std::string>> kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}};

TEST(StartProcess, VersionAndHelpAnswerWithoutADisplay) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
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
  // A build with the window needs a display for it; a build without one says what it can do.
#if VELDRIX_HAS_WINDOW
  const std::string line = *NoDisplayMessage([](const char*) { return nullptr; });
#else
  const std::string line = kNoWindowMessage;
#endif
  TempDir dir;
  const ProcessResult r = RunProcess(
      {VeldrixExe(), {"--simulate", "--workdir", dir.Path()}, kNoDisplay, "", "", 20000});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(SplitLines(r.err), Lines{line});
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing is started without the window";
}

#if VELDRIX_HAS_WINDOW
TEST(StartProcess, DeadDisplaySaysSoInOneLineAndExitsWith2) {
  // DISPLAY names a server that is not there (no socket for display 987): one line, exit 2,
  // not the toolkit's abort.
  TempDir dir;
  const std::map<std::string, std::optional<std::string>> env = {{"DISPLAY", ":987"},
                                                                 {"WAYLAND_DISPLAY", std::nullopt},
                                                                 {"QT_QPA_PLATFORM", std::nullopt}};
  const ProcessResult r =
      RunProcess({VeldrixExe(), {"--simulate", "--workdir", dir.Path()}, env, "", "", 20000});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(SplitLines(r.err),
            Lines{"veldrix: no X server answers on the display DISPLAY=:987; --script FILE runs "
                  "the commands without a display"});
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing is started without the window";
}
#endif

// Which display settings are checked for a server at all.
TEST(StartProcess, DeadDisplayOnlyForTheXPlatform) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    bool checked;
  };
  const Case cases[] = {
      {":0", nullptr, nullptr, true},      {":0", nullptr, "xcb", true},
      {":0", nullptr, "offscreen", false}, {":0", "wayland-0", nullptr, false},
      {nullptr, nullptr, nullptr, false},  {":0", nullptr, "xcb;offscreen", true}};
  for (const Case& c : cases) {
    std::string asked;
    auto getenv = [&](const char* name) -> const char* {
      const std::string n = name;
      return n == "DISPLAY"           ? c.display
             : n == "WAYLAND_DISPLAY" ? c.wayland
             : n == "QT_QPA_PLATFORM" ? c.platform
                                      : nullptr;
    };
    const auto message = DeadDisplayMessage(getenv, [&](const std::string& d) {
      asked = d;
      return false;
    });
    EXPECT_EQ(message.has_value(), c.checked) << (c.platform ? c.platform : "-");
    EXPECT_EQ(asked, c.checked ? c.display : "");
  }
  EXPECT_FALSE(XDisplayReachable(":987"));
}

TEST(StartProcess, BuildTreeProgramWorksInTheCurrentDirectory) {
  TempDir cwd, home;
  fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", cwd.File("Monit.bin"));
  const std::string script = cwd.File("run.txt");
  std::ofstream(script) << "flash 24C02\nread-device\nsave-flash-as e.bin\n";
  auto env = kNoDisplay;
  env["HOME"] = home.Path();
  env["XDG_DATA_HOME"] = std::nullopt;
  const ProcessResult r =
      RunProcess({VeldrixExe(), {"--simulate", "--script", "run.txt"}, env, cwd.Path(), "", 60000});
  EXPECT_EQ(SplitLines(r.out),
            (Lines{"message: Programmer is find successfully on COM1", "status: Loading EEPROM",
                   "status: Loading EEPROM: OK", "file: " + cwd.File("e.bin")}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(cwd.File("initip.INI")));
  EXPECT_TRUE(fs::is_empty(home.Path())) << "a build-tree program has no per-user directory";
}

// The fenced code blocks of a Markdown text, in order.
std::vector<std::string> CodeBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (const std::string& line : SplitLines(markdown)) {
    if (line.rfind("```", 0) == 0) {
      if (inside) blocks.push_back(block);
      block.clear();
      inside = !inside;
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The README's script examples: the listing above each command is the shipped script, and the
// command runs as typed from the repository root, with the build directory of these tests for
// build/release and a fresh demo directory, filled as ./run fills it, for build/demo.
struct ReadmeExample {
  const char* script;  // below the repository root
  // The last lines printed ("$D": the demo directory), and the files the run leaves there.
  Lines lastLines;
  std::map<std::string, std::string> filesMatching;  // name -> a pattern of its whole text
};

void PrintTo(const ReadmeExample& e, std::ostream* os) { *os << e.script; }

class ReadmeExamples : public ::testing::TestWithParam<ReadmeExample> {};

TEST_P(ReadmeExamples, RunAsTyped) {
  const ReadmeExample& example = GetParam();
  const std::string repo = fs::path(VELDRIX_DATA).parent_path().string();
  const std::vector<std::string> blocks = CodeBlocks(ReadText(repo + "/README.md"));
  const std::string scriptFile = example.script;
  size_t k = 0;
  while (k < blocks.size() && blocks[k].find("--script " + scriptFile) == std::string::npos) ++k;
  ASSERT_TRUE(k > 0 && k < blocks.size()) << "no README example runs " << scriptFile;
  EXPECT_EQ(blocks[k - 1], ReadText(repo + "/" + scriptFile));

  TempDir demo;
  for (const char* name : {"demo/Monit.bin", "inilang.INI", "VeldrixHlp.html", "demo/chip.bin"}) {
    fs::copy_file(std::string(VELDRIX_DATA) + "/" + name,
                  demo.File(fs::path(name).filename().string()));
  }
  std::vector<std::string> words;
  std::istringstream command(blocks[k]);
  for (std::string w; command >> w;) words.push_back(w);
  ASSERT_EQ(words[0], "build/release/src/veldrix");
  for (std::string& w : words) {
    if (w == "build/demo") w = demo.Path();
  }
  const ProcessResult r = RunProcess({VeldrixExe(),
                                      std::vector<std::string>(words.begin() + 1, words.end()),
                                      kNoDisplay, repo, "", 60000});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const Lines out = SplitLines(r.out);
  const size_t n = example.lastLines.size();
  ASSERT_GE(out.size(), n) << r.out;
  Lines expected;
  for (std::string line : example.lastLines) {
    for (size_t at; (at = line.find("$D")) != std::string::npos;) line.replace(at, 2, demo.Path());
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(out.end() - static_cast<std::ptrdiff_t>(n), out.end()), expected);
  for (const auto& [name, pattern] : example.filesMatching) {
    EXPECT_TRUE(std::regex_match(ReadText(demo.File(name)), std::regex(pattern))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readme, ReadmeExamples,
    ::testing::Values(
        ReadmeExample{"data/demo/read-card.txt",
                      {"file: $D/card-eeprom.bin", "file: $D/card-processor.hex",
                       "config: 3FFF checksum: 3BFF id: FFFF"},
                      {{"card-eeprom.bin", "[\\s\\S]{256}"}, {"card-processor.hex", ":[\\s\\S]*"}}},
        // Three devices numbered 1000 to 1002 from no list, each a line of the log.
        ReadmeExample{"data/demo/production.txt",
                      {"status: Production run ended: 3 devices written, 0 failed"},
                      {{"batch.csv",
                        "time,run,serial,[^\n]*\n"
                        "[^,]+,1,1000,,,00001000,NO PROCESSOR,24C02,ok,[^\n]*\n"
                        "[^,]+,1,1001,,,00001001,NO PROCESSOR,24C02,ok,[^\n]*\n"
                        "[^,]+,1,1002,,,00001002,NO PROCESSOR,24C02,ok,[^\n]*\n"}}}),
    [](const ::testing::TestParamInfo<ReadmeExample>& param) {
      return fs::path(param.param.script).stem().string() == "read-card"
                 ? std::string("ReadCard")
                 : std::string("Production");
    });

}  // namespace
