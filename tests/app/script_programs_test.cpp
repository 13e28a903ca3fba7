// The two programs of a build side by side: veldrix (with the window when the Qt parts are built)
// and veldrix-cli (the same entry without the window, linking no Qt). Every script, option and
// answer-and-exit of the table gives the same standard output and error, the same exit status
// and the same files, byte for byte, in either; the full program needs no display and no Qt
// platform plugin for them; started for the window without a display, each says why in one line.
#include <elf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using Env = std::map<std::string, std::optional<std::string>>;

std::string FullExe() { return std::string(VELDRIX_BIN_DIR) + "/src/veldrix"; }
std::string CliExe() { return std::string(VELDRIX_BIN_DIR) + "/src/veldrix-cli"; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string Pattern(int n, int seed) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += static_cast<char>(i * 7 + seed);
  return bytes;
}

// No display, and a platform that would need one.
const Env kNoDisplay = {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"QT_QPA_PLATFORM", "xcb"}};

// Four program words, and the end record.
const std::string kProgramHex = ":080000000100020003000400EE\r\n:00000001FF\r\n";

struct Row {
  const char* name;
  std::vector<std::string> args;             // "$W": the working directory
  std::map<std::string, std::string> files;  // put into the working directory first
  std::string stdinName;                     // a file of the working directory, or /dev/null
  int status;
  Lines someLines;  // lines the output has, in this order ("$W" as above)
  std::map<std::string, std::string> filesAfter;  // files the run leaves, with their bytes
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// What one program did in a fresh working directory.
struct Outcome {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> files;  // every file left there, by relative path
};

// Runs a row in a fresh working directory at path work (removed afterwards, so that the next
// program finds the same path fresh again and their outputs can be compared as they are).
Outcome RunRow(const std::string& exe, const Row& row, const std::string& work, const Env& env) {
  fs::create_directories(work);
  fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", work + "/Monit.bin");
  for (const auto& [name, bytes] : row.files) WriteBytes(work + "/" + name, bytes);
  ProcessRun run;
  run.exe = exe;
  for (const std::string& a : row.args) run.args.push_back(Replaced(a, "$W", work));
  run.env = env;
  run.cwd = work;
  if (!row.stdinName.empty()) run.stdinFile = work + "/" + row.stdinName;
  run.timeoutMs = 60000;
  const ProcessResult r = RunProcess(run);
  EXPECT_FALSE(r.timedOut) << exe << " did not finish";
  Outcome o{r.status, r.out, r.err, {}};
  for (const auto& entry : fs::recursive_directory_iterator(work)) {
    if (entry.is_regular_file())
      o.files[fs::relative(entry.path(), work).string()] = ReadBytes(entry.path().string());
  }
  fs::remove_all(work);
  return o;
}

void ExpectSame(const Outcome& full, const Outcome& cli) {
  EXPECT_EQ(full.out, cli.out);
  EXPECT_EQ(full.err, cli.err);
  EXPECT_EQ(full.status, cli.status);
  Lines fullNames, cliNames;
  for (const auto& [name, bytes] : full.files) fullNames.push_back(name);
  for (const auto& [name, bytes] : cli.files) cliNames.push_back(name);
  EXPECT_EQ(fullNames, cliNames);
  for (const auto& [name, bytes] : full.files) {
    const auto other = cli.files.find(name);
    if (other != cli.files.end()) {
      EXPECT_TRUE(bytes == other->second) << name << " differs";
    }
  }
}

// What the row itself says about the run (so that the two programs agreeing on a wrong result
// does not pass).
void ExpectRow(const Row& row, const Outcome& o, const std::string& work) {
  EXPECT_EQ(o.status, row.status) << o.out << o.err;
  const Lines lines = SplitLines(o.out);
  auto at = lines.begin();
  for (const std::string& wanted : row.someLines) {
    const std::string line = Replaced(wanted, "$W", work);
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "no line '" << line << "' (in order) in:\n" << o.out;
    if (at == lines.end()) return;
  }
  for (const auto& [name, bytes] : row.filesAfter) {
    const auto file = o.files.find(name);
    ASSERT_NE(file, o.files.end()) << name << " was not written";
    EXPECT_TRUE(file->second == bytes) << name << " holds other bytes";
  }
}

const std::string kFound = "message: Programmer is find successfully on COM1";

std::vector<Row> Rows() {
  const std::string eepromNew = Pattern(256, 5);
  const std::string program("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
  return {
      // The README's example, as it stands in data/demo.
      Row{"ReadCard",
          {"--workdir", "$W", "--simulate", "--script",
           std::string(VELDRIX_DATA) + "/demo/read-card.txt"},
          {},
          "",
          0,
          {kFound, "file: $W/card-eeprom.bin", "file: $W/card-processor.hex"},
          {}},
      Row{"FilesLoadSaveCompare",
          {"--simulate", "--script", "run.txt"},
          {{"run.txt",
            "processor PIC16F84A\nload-program prog.hex\nload-data data.bin\n"
            "save-program-as copy.bin\nsave-data-as data copy.bin\nexport both\n"
            "compare-data data copy.bin\ncompare-data other.bin\n"},
           {"prog.hex", kProgramHex},
           {"data.bin", std::string("\x11\x22", 2)},
           {"other.bin", std::string("\x11\x23", 2)}},
          "",
          3,
          {kFound, "file: $W/prog.hex", "file: $W/data.bin", "file: $W/copy.bin",
           "file: $W/data copy.bin", "file: $W/both.hex", "compare: identical",
           "compare: 1 byte differs, at 0x0001 (image 22, file 23); bits set 1, cleared 0"},
          {{"copy.bin", program}, {"data copy.bin", std::string("\x11\x22", 2)}}},
      Row{"Eeprom24C02ReadAndWrite",
          {"--simulate=eeprom=24C02", "--script", "run.txt"},
          {{"run.txt",
            "flash 24C02\nread-device\nsave-flash-as before.bin\nload-flash new.bin\n"
            "write-device\nread-device\nsave-flash-as after.bin\n"},
           {"new.bin", eepromNew}},
          "",
          0,
          {kFound, "status: Loading EEPROM: OK", "file: $W/before.bin", "file: $W/new.bin",
           "status: Writing EXP FLASH: OK", "status: Loading EEPROM: OK", "file: $W/after.bin"},
          {{"after.bin", eepromNew}, {"new.bin", eepromNew}}},
      Row{"Pic16F84ProgramAndDataWrittenAndVerified",
          {"--simulate=chip=PIC16F84,eeprom=none", "--script", "run.txt"},
          {{"run.txt",
            "processor PIC16F(C)84\nload-program prog.hex\nload-data data.bin\nwrite-device\n"
            "read-device\nsave-program-as back.bin\nsave-data-as back data.bin\n"},
           {"prog.hex", kProgramHex},
           {"data.bin", std::string("\x11\x22\x33", 3)}},
          "",
          0,
          {kFound, "file: $W/prog.hex", "file: $W/data.bin", "status: All operation: OK",
           "file: $W/back.bin", "file: $W/back data.bin"},
          {}},
      Row{"VerifyOfAStuckByte",
          {"--simulate=eeprom=24C02,stuck=0005:A5", "--script", "run.txt"},
          {{"run.txt", "flash 24C02\nload-flash img.bin\nwrite-device\n"},
           {"img.bin", Pattern(16, 0)}},
          "",
          3,
          {kFound, "status: Writing EXP FLASH",
           "verify: 1 byte differs, at 0x0005 (device A5, image 23); bits set 2, cleared 1",
           "script: line 3: stopped after an error"},
          {}},
      Row{"RefusedCommand",
          {"--simulate", "--script", "run.txt"},
          {{"run.txt", "save-program\nflash 24C02\n"}},
          "",
          1,
          {kFound,
           "script: line 1: Files \u2192 Save Files is not available now: no processor or EEPROM "
           "is chosen"},
          {}},
      Row{"BadScriptFromStandardInput",
          {"--simulate", "--script", "-"},
          {{"in.txt", "flash 24C02\nread-device\nwrite-everything\n"}},
          "in.txt",
          2,
          {"script: line 3: unknown command 'write-everything'"},
          {}},
      Row{"ListPortsWithAnOverride",
          {"--list-ports", "--port", "COM2=$W/image.bin", "--port",
           "COM6=$W/serial/by-id/usb-gone"},
          {{"image.bin", "kept as it is"}},
          "",
          0,
          {"COM2: $W/image.bin; not a serial device",
           "COM6: $W/serial/by-id/usb-gone; no such device"},
          {{"image.bin", "kept as it is"}}},
      Row{"Version", {"--version"}, {}, "", 0, {Replaced(VersionLine(), "\n", "")}, {}},
      Row{"Help", {"--help"}, {}, "", 0, SplitLines(CommandLineUsage()), {}},
  };
}

class ScriptPrograms : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(FullExe())) << "build the veldrix target: " << FullExe();
    ASSERT_TRUE(fs::exists(CliExe())) << "build the veldrix-cli target: " << CliExe();
  }
  std::string Work() const { return dir_.File("work"); }
  TempDir dir_;
};

TEST_P(ScriptPrograms, BothProgramsGiveTheSameRun) {
  const Row& row = GetParam();
  const Outcome full = RunRow(FullExe(), row, Work(), kNoDisplay);
  const Outcome cli = RunRow(CliExe(), row, Work(), kNoDisplay);
  ExpectRow(row, full, Work());
  ExpectRow(row, cli, Work());
  ExpectSame(full, cli);
}

// With no display and the toolkit's platform plugins out of reach, the full program runs the
// table exactly as the program without the window does: script mode never starts the toolkit.
TEST_P(ScriptPrograms, FullProgramNeedsNoPlatformPlugin) {
  const Row& row = GetParam();
  const std::string noPlugins = dir_.File("no-plugins");
  fs::create_directories(noPlugins);
  const Env noQt = {{"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"QT_QPA_PLATFORM", std::nullopt},
                    {"QT_QPA_PLATFORM_PLUGIN_PATH", noPlugins},
                    {"QT_PLUGIN_PATH", noPlugins}};
  const Outcome full = RunRow(FullExe(), row, Work(), noQt);
  const Outcome cli = RunRow(CliExe(), row, Work(), kNoDisplay);
  ExpectRow(row, full, Work());
  ExpectSame(full, cli);
  EXPECT_TRUE(fs::is_empty(noPlugins));
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptPrograms, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& p) {
                           return std::string(p.param.name);
                         });

// Started for the window without a display: the full program says there is none, the one
// without the window says it has none; one line each, status 2, nothing started.
TEST(ProgramsWithoutDisplay, EachSaysWhyInOneLineAndExitsWith2) {
  const Env noDisplay = {{"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"QT_QPA_PLATFORM", std::nullopt}};
  const std::string noDisplayLine = *NoDisplayMessage([](const char*) { return nullptr; });
  struct Case {
    std::string exe;
    std::string line;
  };
  const Case cases[] = {
      {FullExe(), VELDRIX_HAS_WINDOW ? noDisplayLine : std::string(kNoWindowMessage)},
      {CliExe(), kNoWindowMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    TempDir dir;
    const ProcessResult r = RunProcess(
        {c.exe, {"--simulate", "--workdir", dir.Path()}, noDisplay, dir.Path(), "", 20000});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(SplitLines(r.err), Lines{c.line});
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing is started without the window";
  }
}

// The NEEDED entries of an ELF64 executable's dynamic section: the libraries it links itself.
Lines NeededLibraries(const std::string& path) {
  const std::string f = ReadBytes(path);
  Lines needed;
  Elf64_Ehdr eh{};
  if (f.size() < sizeof eh || f.compare(0, SELFMAG, ELFMAG) != 0 || f[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is not an ELF64 file";
    return needed;
  }
  std::memcpy(&eh, f.data(), sizeof eh);
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    const size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= f.size()) std::memcpy(&sh, f.data() + at, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr dyn = section(i);
    if (dyn.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr strtab = section(dyn.sh_link);
    for (size_t off = 0; off + sizeof(Elf64_Dyn) <= dyn.sh_size; off += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d{};
      if (dyn.sh_offset + off + sizeof d > f.size()) break;
      std::memcpy(&d, f.data() + dyn.sh_offset + off, sizeof d);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_NEEDED && strtab.sh_offset + d.d_un.d_val < f.size())
        needed.emplace_back(f.c_str() + strtab.sh_offset + d.d_un.d_val);
    }
  }
  return needed;
}

bool AnyQt(const Lines& libraries) {
  return std::any_of(libraries.begin(), libraries.end(),
                     [](const std::string& l) { return l.rfind("libQt", 0) == 0; });
}

TEST(ProgramLinks, TheProgramWithoutTheWindowLinksNoQt) {
  const Lines cli = NeededLibraries(CliExe());
  const Lines full = NeededLibraries(FullExe());
  // Both link the C library: the dynamic section was found and read.
  EXPECT_NE(std::find(cli.begin(), cli.end(), "libc.so.6"), cli.end())
      << ::testing::PrintToString(cli);
  EXPECT_NE(std::find(full.begin(), full.end(), "libc.so.6"), full.end())
      << ::testing::PrintToString(full);
  EXPECT_FALSE(AnyQt(cli)) << ::testing::PrintToString(cli);
  EXPECT_EQ(AnyQt(full), VELDRIX_HAS_WINDOW == 1) << ::testing::PrintToString(full);
  if (VELDRIX_HAS_WINDOW) {
    EXPECT_NE(std::find(full.begin(), full.end(), "libQt6Widgets.so.6"), full.end())
        << ::testing::PrintToString(full);
  }
  // Nor through another library: what the dynamic loader would load.
  if (fs::exists("/usr/bin/ldd")) {
    const ProcessResult r = RunProcess({"/usr/bin/ldd", {CliExe()}, {}, "", "", 20000});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("libc.so.6"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libQt"), std::string::npos) << r.out;
  }
}

}  // namespace
