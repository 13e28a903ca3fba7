// Script mode in-process: a script runs on the application core against the simulated programmer
// unit (SimulatedPort, virtual clock), with no window and no toolkit, and the printed lines are
// compared whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/script_runner.h"
#include "platform/clock.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kFound = "message: Programmer is find successfully on COM1";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint8_t> Pattern(int n, int seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
  return bytes;
}

class ScriptRun : public ::testing::Test {
 protected:
  ScriptRun() {
    std::string pattern = (fs::temp_directory_path() / "veldrix-script-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    workDir_ = pattern;
    fs::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin", Path("Monit.bin"));
  }
  ~ScriptRun() override {
    std::error_code ignored;
    fs::remove_all(workDir_, ignored);
  }

  // The unit in the socket, created on first use with the setup given then.
  ProgrammerUnit& Unit(const std::string& setup = "") {
    if (!unit_) unit_ = std::make_unique<ProgrammerUnit>(ParseSetup(setup));
    return *unit_;
  }
  std::string Path(const std::string& name) const { return workDir_ + "/" + name; }

  // Runs the script; the printed lines come back with WorkDir written as "$W".
  Lines Run(const std::string& script, bool keepGoing = false) {
    SimulatedPort port(Unit());
    veldrix::AppEnv env;
    env.port = &port;
    env.clock = &clock_;
    env.workDir = workDir_;
    env.shippedMonitor = shippedMonitor_;
    std::ostringstream out;
    status_ = veldrix::RunScriptMode(script, env, out, keepGoing);
    Lines lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      for (size_t at; (at = line.find(workDir_)) != std::string::npos;) {
        line.replace(at, workDir_.size(), "$W");
      }
      lines.push_back(line);
    }
    return lines;
  }

  int Status() const { return status_; }

  std::string workDir_;
  std::string shippedMonitor_;  // AppEnv::shippedMonitor
  std::unique_ptr<ProgrammerUnit> unit_;
  VirtualClock clock_;
  int status_ = -1;
};

// ---- selection and the configuration panel -----------------------------------------------

TEST_F(ScriptRun, SelectionAndConfigurationPanel) {
  const Lines lines = Run(
      "# the panel of a PIC, then of an AVR\n"
      "processor PIC16F84A\n"
      "show-config\n"
      "check 0 off\n"
      "show-config\n"
      "protect 1\n"
      "show-config\n"
      "protect 0\n"
      "check 0 on\n"
      "osc 3\n"
      "show-config\n"
      "\n"
      "processor AT90S8515\n"
      "show-config\n"
      "protect 1\n"
      "show-config\n");
  EXPECT_EQ(lines,
            (Lines{kFound, "config: 3FFF checksum: 3BFF id: FFFF",
                   "config: 3FFB checksum: 3BFB id: FFFF", "config: 000B checksum: 000A id: FFFF",
                   "config: 3FFC checksum: 3BFC id: FFFF", "config: 3FFF checksum: ---- id: FFFF",
                   "config: 0002 checksum: ---- id: FFFF"}));
  EXPECT_EQ(Status(), 0);
}

// The items a script names are the items of the core's lists, which the window shows.
TEST(ScriptLists, ScriptListsAreTheCoresLists) {
  EXPECT_EQ(AppCore::ProcessorItems(), ScriptProcessorItems());
  EXPECT_EQ(AppCore::EepromItems(), ScriptFlashItems());
}

// ---- device operations -------------------------------------------------------------------

TEST_F(ScriptRun, EepromReadSaveLoadWrite) {
  Unit("eeprom=24C02").SetMemory(1, Pattern(256, 3));
  WriteBytes(Path("new.bin"), std::string(256, '\x5A'));
  const Lines lines = Run(
      "flash 24C02\n"
      "read-device\n"
      "save-flash-as read back.bin\n"
      "load-flash new.bin\n"
      "write-device\n");
  EXPECT_EQ(lines, (Lines{kFound, "status: Loading EEPROM", "status: Loading EEPROM: OK",
                          "file: $W/read back.bin", "file: $W/new.bin", "status: Writing EXP FLASH",
                          "status: Writing EXP FLASH: OK"}));
  EXPECT_EQ(Status(), 0);
  const std::vector<uint8_t> pattern = Pattern(256, 3);
  EXPECT_EQ(ReadBytes(Path("read back.bin")), std::string(pattern.begin(), pattern.end()));
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), std::vector<uint8_t>(256, 0x5A));
}

TEST_F(ScriptRun, ProtectedPicAsksBeforeReading) {
  // Every protection bit of the configuration word cleared: the program memory reads as zeros.
  Unit("chip=PIC16F84").SetConfigWord(0x000F);
  const Lines lines = Run(
      "processor PIC16F(C)84\n"
      "read-device\n"
      "answer yes\n"
      "read-device\n"
      "read-device\n");
  const std::string question = "question: Code protection is enabled | Read? -> ";
  EXPECT_EQ(lines, (Lines{kFound, question + "no", question + "yes", "status: Loading DATA MEMORY",
                          "status: Loading PROGRAM MEMORY", "status: All operation: OK",
                          question + "no"}));
  EXPECT_EQ(Status(), 0);
}

// ---- files ---------------------------------------------------------------------------------

TEST_F(ScriptRun, FileCommandsAndRecentFiles) {
  // Four program words, and two data bytes.
  const std::string hex = ":080000000100020003000400EE\r\n:00000001FF\r\n";
  WriteBytes(Path("prog.hex"), hex);
  WriteBytes(Path("data.bin"), std::string("\x11\x22", 2));
  const Lines lines = Run(
      "processor PIC16F84A\n"
      "load-program prog.hex\n"
      "load-data data.bin\n"
      "save-data-as data copy.bin\n"
      "page 0\n"
      "save-program-as copy.bin\n"
      "reload fl1\n"
      "save-all\n");
  EXPECT_EQ(lines, (Lines{kFound, "file: $W/prog.hex", "file: $W/data.bin",
                          "file: $W/data copy.bin", "file: $W/prog.hex", "file: $W/copy.bin",
                          "file: $W/prog.hex", "status: All files Save OK"}));
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(ReadBytes(Path("copy.bin")), std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8));
  EXPECT_EQ(ReadBytes(Path("data copy.bin")), std::string("\x11\x22", 2));
  // "All Files" wrote the reloaded program file again, now with the identification and
  // configuration words (all 0x3FFF after the selection) at 0x4000.
  EXPECT_EQ(ReadBytes(Path("prog.hex")),
            ":080000000100020003000400EE\r\n:10400000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FC0\r\n"
            ":00000001FF\r\n");
}

TEST_F(ScriptRun, CombinedFileAndBuffer) {
  WriteBytes(Path("prog.hex"), ":080000000100020003000400EE\r\n:00000001FF\r\n");
  const Lines lines = Run(
      "processor PIC16F84A\n"
      "load-program prog.hex\n"
      "export combined\n"
      "processor PIC16F84A\n"
      "import combined.hex\n"
      "reload fi0\n"
      "write-buffer\n"
      "save-program\n");
  EXPECT_EQ(lines, (Lines{kFound, "file: $W/prog.hex", "file: $W/combined.hex",
                          // a new selection forgets the program file name
                          "file: ", "file: $W/combined.hex", "status: Writing DATA EEPROM",
                          "status: Writing PROGRAM MEMORY", "status: Writing CONFIG",
                          "status: All operation: OK"}));
  EXPECT_EQ(Status(), 0);
  // The export got ".hex" appended and holds the whole program memory from address 0.
  const std::string combined = ReadBytes(Path("combined.hex"));
  EXPECT_EQ(combined.substr(0, 45), ":100000000100020003000400FF3FFF3FFF3FFF3FEE\r\n");
  // The buffer received the imported program: four words, then erased words up to 1024.
  std::vector<uint8_t> program = {1, 0, 2, 0, 3, 0, 4, 0};
  while (program.size() < 2048) program.insert(program.end(), {0xFF, 0x3F});
  EXPECT_EQ(Unit().Memory(18), program);
}

// "All Files" after an export writes the combined file once, whole: byte for byte what the
// export of the same images wrote, not the program alone and then the data alone.
TEST_F(ScriptRun, SaveAllAfterAnExportKeepsTheCombinedFile) {
  const std::vector<uint8_t> program = Pattern(2048, 5);
  const std::vector<uint8_t> data = Pattern(64, 11);
  WriteBytes(Path("p.bin"), std::string(program.begin(), program.end()));
  WriteBytes(Path("d.bin"), std::string(data.begin(), data.end()));
  Run("processor PIC16F84A\nload-program p.bin\nload-data d.bin\nexport ref\n");
  ASSERT_EQ(Status(), 0);
  const std::string reference = ReadBytes(Path("ref.hex"));

  const Lines lines = Run(
      "processor PIC16F84A\n"
      "load-program p.bin\n"
      "load-data d.bin\n"
      "export job\n"
      "save-all\n");
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(lines.back(), "status: All files Save OK");
  EXPECT_EQ(ReadBytes(Path("job.hex")), reference);
  // 128 program records, the configuration record, 8 data records, the end record.
  EXPECT_EQ(std::count(reference.begin(), reference.end(), '\n'), 128 + 1 + 8 + 1);
}

// ---- language, page and port ---------------------------------------------------------------

TEST_F(ScriptRun, LanguageAndPort) {
  fs::copy_file(std::string(VELDRIX_FIXTURES) + "/script/inilang.INI", Path("inilang.INI"));
  const Lines lines = Run(
      "language 1\n"
      "flash 24C02\n"
      "read-buffer\n"
      "com COM2\n"
      "language 0\n"
      "read-buffer\n"
      "language 2\n");
  EXPECT_EQ(lines, (Lines{kFound, "status: Lese EEPROM", "status: Lese EEPROM: OK",
                          "message: Gefunden an:COM2", "status: Loading EEPROM",
                          "status: Loading EEPROM: OK",
                          "script: line 7: Language → language 2 is not available now: "
                          "the language file has no language 2"}));
  EXPECT_EQ(Status(), 1);
}

// ---- what ends a run with status 1 ---------------------------------------------------------

TEST_F(ScriptRun, RefusedCommandStopsTheRun) {
  const Lines lines = Run(
      "save-program\n"
      "flash 24C02\n");
  EXPECT_EQ(lines, (Lines{kFound,
                          "script: line 1: Files → Save Files is not available now: "
                          "no processor or EEPROM is chosen"}));
  EXPECT_EQ(Status(), 1);
}

TEST_F(ScriptRun, NothingIsReachableBeforeASelection) {
  // Right after start-up (no device chosen, no language file, no recent files) the tool bar,
  // the page control, the panel and most of the File menu are out of reach. The refusal names
  // what the user sees and why it is out of reach.
  const std::string noDevice = " is not available now: no processor or EEPROM is chosen";
  const std::string noProcessor = " is not available now: no processor is chosen";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"read-device", "READ DEVICE" + noDevice},
      {"write-buffer", "WRITE BUFFER" + noDevice},
      {"page 1", "the page Data Memory" + noDevice},
      {"check 0 on", "Configuration → check item" + noProcessor},
      {"protect 0", "Configuration → Code Protection" + noProcessor},
      {"osc 1", "Configuration → Oscillator Configuration" + noProcessor},
      {"load-flash a.bin", "Files → Load Files" + noDevice},
      {"reload fl0", "Files → Reload Files" + noDevice},
      {"import a.hex", "Files → Import file" + noProcessor},
      {"export a.hex", "Files → Export file" + noProcessor},
      {"language 0",
       "Language → language 0 is not available now: "
       "the language file has no language 0"},
  };
  for (const auto& [command, name] : cases) {
    unit_.reset();
    const Lines lines = Run("show-config\n" + command + "\nshow-config\n");
    EXPECT_EQ(lines,
              (Lines{kFound, "config: 0000 checksum: ---- id: FFFF", "script: line 2: " + name}))
        << command;
    EXPECT_EQ(Status(), 1) << command;
    // Nothing went to the unit after the start-up's search.
    EXPECT_EQ(EventStrings(Unit().Events()),
              (Lines{"control 7 -> AA", "control 7 -> AA", "control 6 -> AA"}))
        << command;
  }
}

TEST_F(ScriptRun, ItemsMissingFromTheFamilysLists) {
  // The PIC16F84A has two check items, four oscillators and two protection options.
  const Lines lines = Run(
      "processor PIC16F84A\n"
      "check 1 off\n"
      "check 2 on\n");
  EXPECT_EQ(lines, (Lines{kFound,
                          "script: line 3: Configuration → check item 2 is not "
                          "available now: the list has 2 items (0 to 1)"}));
  EXPECT_EQ(Status(), 1);
  const Lines more = Run(
      "processor PIC16F84A\n"
      "osc 3\n"
      "osc 4\n");
  EXPECT_EQ(more, (Lines{kFound,
                         "script: line 3: Configuration → Oscillator Configuration "
                         "item 4 is not available now: the list has 4 items (0 to 3)"}));
}

TEST_F(ScriptRun, UnavailableFileItemsSayWhy) {
  // Four program words.
  WriteBytes(Path("prog.hex"), ":080000000100020003000400EE\r\n:00000001FF\r\n");
  const std::string both = "processor PIC16F(C)84\nflash 24C02\n";
  const std::string loaded = both + "load-program prog.hex\n";
  struct Case {
    std::string before;   // brings the window into the state
    std::string command;  // refused there
    std::string what;     // as the window shows it
    std::string why;
  };
  const std::vector<Case> cases = {
      {loaded, "save-flash-as e.bin", "Files → Save Files as → FLASH", "the EEPROM image is empty"},
      {loaded, "save-data-as d.bin", "Files → Save Files as → Data Memory",
       "the data memory image is empty"},
      {loaded, "save-flash", "Files → Save Files → FLASH",
       "the EEPROM image has not been read or loaded"},
      {loaded, "save-data", "Files → Save Files → Data Memory",
       "the data memory image has not been read or loaded"},
      {loaded, "save-all", "Files → Save Files → All Files",
       "not every image has been read or loaded"},
      {both, "save-program", "Files → Save Files", "no image has been read or loaded yet"},
      {both, "export x.hex", "Files → Export file", "no image has been read or loaded yet"},
      {"flash 24C02\nread-device\n", "save-program-as p.bin",
       "Files → Save Files as → Programm Memory", "no processor is chosen"},
      {"processor PIC16F(C)84\nload-program prog.hex\n", "save-flash-as e.bin",
       "Files → Save Files as → FLASH", "no EEPROM is chosen"},
      {both, "reload ff0", "Files → Reload Files → FLASH", "the recent-file list is empty"},
  };
  for (const Case& c : cases) {
    unit_.reset();
    fs::remove(Path("initip.INI"));
    const Lines lines = Run(c.before + c.command + "\n");
    ASSERT_FALSE(lines.empty());
    const int line = static_cast<int>(std::count(c.before.begin(), c.before.end(), '\n')) + 1;
    EXPECT_EQ(lines.back(), "script: line " + std::to_string(line) + ": " + c.what +
                                " is not available now: " + c.why)
        << c.command;
    EXPECT_EQ(Status(), 1) << c.command;
  }
}

TEST_F(ScriptRun, SavesNameTheFileTheyWrote) {
  Unit("chip=PIC16F84,eeprom=24C02");
  fs::create_directory(Path("sub"));
  const Lines lines = Run(
      "processor PIC16F(C)84\n"
      "flash 24C02\n"
      "read-buffer\n"
      "save-program-as prog.hex\n"  // the status bar shows it: one line
      "save-program-as prog.hex\n"  // the status bar shows it already: the save's own line
      "save-flash-as sub/eeprom.bin\n"
      "export all\n"  // written as all.hex
      "save-flash-as no/such/dir.bin\n");
  EXPECT_EQ(lines, (Lines{kFound, "status: Loading DATA EEPROM", "status: Loading PROGRAM MEMORY",
                          "status: Loading CONFIG", "status: Load EXP FLASH SmartCard",
                          "status: All operation: OK", "file: $W/prog.hex", "file: $W/prog.hex",
                          "file: $W/sub/eeprom.bin", "file: $W/all.hex",
                          "error: Cannot create file $W/no/such/dir.bin: "
                          "No such file or directory",
                          "script: line 8: stopped after an error"}));
  EXPECT_EQ(Status(), 1);
  EXPECT_TRUE(fs::exists(Path("sub/eeprom.bin")));
  EXPECT_TRUE(fs::exists(Path("all.hex")));
}

TEST(ScriptSource, AScriptThatCannotBeReadSaysWhy) {
  TempDir dir;
  WriteBytes(dir.File("run.txt"), "flash 24C02\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.File("missing.txt"), ": No such file or directory"},
      {dir.Path(), ": Is a directory"},
      {dir.File("run.txt/x"), ": Not a directory"},
  };
  for (const auto& [source, reason] : cases) {
    std::string text, error;
    EXPECT_FALSE(ReadScriptSource(source, text, error));
    EXPECT_EQ(error, "cannot read the script " + source + reason);
  }
  std::string text, error;
  ASSERT_TRUE(ReadScriptSource(dir.File("run.txt"), text, error)) << error;
  EXPECT_EQ(text, "flash 24C02\n");
}

TEST_F(ScriptRun, ReportedErrorGivesOne) {
  // The unit answers the start-up's six bytes, then nothing.
  Unit("universal,silent=6");
  const Lines lines = Run(
      "flash 24C02\n"
      "read-device\n"
      "show-config\n");
  // The line after the failed read is not run.
  EXPECT_EQ(lines, (Lines{kFound, "status: Loading EEPROM", "error: Out of Time",
                          "status: Out of Time", "script: line 2: stopped after an error"}));
  EXPECT_EQ(Status(), 1);
}

TEST_F(ScriptRun, StandardErrorBoxGivesOne) {
  const Lines lines = Run(
      "flash 24C02\n"
      "load-flash missing.bin\n");
  EXPECT_EQ(lines,
            (Lines{kFound, "error: Cannot open file $W/missing.bin: No such file or directory",
                   "script: line 2: stopped after an error"}));
  EXPECT_EQ(Status(), 1);
}

TEST_F(ScriptRun, SaveErrorGivesOne) {
  // After a read both images are loaded but have no file names: "All Files" cannot save them.
  const Lines lines = Run(
      "processor PIC16F84A\n"
      "read-device\n"
      "save-all\n");
  EXPECT_EQ(lines, (Lines{kFound, "status: Loading DATA MEMORY", "status: Loading PROGRAM MEMORY",
                          "status: All operation: OK", "status: Save Error",
                          "script: line 3: stopped after an error"}));
  EXPECT_EQ(Status(), 1);
}

TEST_F(ScriptRun, FailedReadStopsTheRunBeforeTheWrite) {
  // The unit sends 100 of the EEPROM's 256 bytes and falls silent.
  Unit("eeprom=24C02,stop=100@1").SetMemory(1, Pattern(256, 3));
  const std::string script =
      "flash 24C02\n"
      "read-device\n"
      "answer yes\n"
      "write-device\n";
  const Lines readFails = {kFound, "status: Loading EEPROM",
                           "error: Read Error. Stop All Operation!",
                           "status: Read Error. Stop All Operation!"};
  const std::string question =
      "question: Incomplete image | The Ext.FLASH image was not read completely (100 of 256 "
      "bytes). Write it anyway? -> ";
  auto writes = [this] {
    int n = 0;
    for (const std::string& e : EventStrings(Unit().Events())) n += e.rfind("write ", 0) == 0;
    return n;
  };

  Lines expected = readFails;
  expected.push_back("script: line 2: stopped after an error");
  EXPECT_EQ(Run(script), expected);
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), Pattern(256, 3));

  // Running on, the write asks first; the answer given lets it write the filler.
  unit_.reset();
  Unit("eeprom=24C02,stop=100@1").SetMemory(1, Pattern(256, 3));
  expected = readFails;
  expected.insert(expected.end(), {question + "yes", "status: Writing EXP FLASH",
                                   // the read-back stops as the read did
                                   "error: Read Error. Stop All Operation!",
                                   "status: Read Error. Stop All Operation!"});
  EXPECT_EQ(Run(script, true), expected);
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(writes(), 1);
  std::vector<uint8_t> filled = Pattern(100, 3);
  filled.resize(256, 0xFF);
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), filled);

  // Without an answer the question gets No: nothing is written, and the run still says 1.
  unit_.reset();
  Unit("eeprom=24C02,stop=100@1").SetMemory(1, Pattern(256, 3));
  expected = readFails;
  expected.push_back(question + "no");
  EXPECT_EQ(Run("flash 24C02\nread-device\nwrite-device\n", true), expected);
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), Pattern(256, 3));
}

TEST_F(ScriptRun, StartUpErrorStopsBeforeTheFirstLine) {
  // Start-up stops at the missing monitor file, before the programmer search.
  fs::remove(Path("Monit.bin"));
  const Lines lines = Run("flash 24C02\nread-device\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "script: stopped after an error at start-up");
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Unit().ReceivedCount(), 0);
}

TEST_F(ScriptRun, MissingMonitorFileNamesTheShippedOne) {
  shippedMonitor_ = "/opt/veldrix/share/veldrix/Monit.bin";
  const std::string hint =
      "error: The working directory $W has no Monit.bin: copy the monitor file of your "
      "programmer unit there (the demonstration stand-in that comes with Veldrix is "
      "/opt/veldrix/share/veldrix/Monit.bin).";
  struct Case {
    const char* what;
    std::function<void()> make;  // leaves Monit.bin as the case has it
    bool named;                  // the box names the shipped file
  };
  const std::vector<Case> cases = {
      {"missing", [this] { fs::remove(Path("Monit.bin")); }, true},
      // There but not a file: the reason alone says what is wrong.
      {"a folder", [this] { fs::create_directory(Path("Monit.bin")); }, false},
      {"a dangling link", [this] { fs::create_symlink(Path("gone.bin"), Path("Monit.bin")); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("Monit.bin"));
    c.make();
    const Lines lines = Run("flash 24C02\nread-device\n");
    ASSERT_EQ(lines.size(), c.named ? 3u : 2u);
    EXPECT_EQ(lines[0].rfind("error: Cannot open file $W/Monit.bin", 0), 0u) << lines[0];
    if (c.named) {
      EXPECT_EQ(lines[1], hint);
    }
    EXPECT_EQ(lines.back(), "script: stopped after an error at start-up");
    EXPECT_EQ(Status(), 1);
  }
  EXPECT_EQ(Unit().ReceivedCount(), 0);
}

// ---- a bad script --------------------------------------------------------------------------

TEST_F(ScriptRun, BadScriptSendsNothing) {
  const Lines lines = Run(
      "flash 24C02\n"
      "read-device\n"
      "processor PIC16F877\n");
  EXPECT_EQ(lines, (Lines{"script: line 3: the processor list has no item 'PIC16F877'; did you "
                          "mean 'PIC16F876'?"}));
  EXPECT_EQ(Status(), 2);
  EXPECT_EQ(Unit().ReceivedCount(), 0);
  EXPECT_FALSE(fs::exists(Path("inilang.INI")));
}

// ---- verify reports and compares: their lines and exit status 3 ----------------------------

struct MismatchCase {
  const char* name;
  const char* setup;
  std::string script;
  Lines lines;
  int status;
  bool keepGoing = false;
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class ScriptMismatch : public ScriptRun, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(ScriptMismatch, PrintsTheReportAndExits) {
  const MismatchCase& c = GetParam();
  Unit(c.setup);
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += static_cast<char>(i);
  WriteBytes(Path("img.bin"), sixteen);
  WriteBytes(Path("same.bin"), sixteen);
  WriteBytes(Path("other.bin"), sixteen.substr(0, 15) + "\x8F");
  const Lines lines = Run(c.script, c.keepGoing);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(Status(), c.status);
}

const char* const kWrite = "flash 24C02\nload-flash img.bin\nwrite-device\n";
const Lines kWriteLines = {kFound, "file: $W/img.bin", "status: Writing EXP FLASH"};

Lines With(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const char* const kStoppedAtTheWrite = "script: line 3: stopped after an error";

// The report of a write whose byte 5 reads A5 instead of 05.
const Lines kStuckByteReport = {
    "verify: 1 byte differs, at 0x0005 (device A5, image 05); bits set 2, cleared 0",
    "verify: hint: a few scattered bytes: a bad contact or a worn cell",
    "error: Verify Error. Stop All Operation!",
    "status: Verify Error. Stop All Operation!",
};

INSTANTIATE_TEST_SUITE_P(
    Reports, ScriptMismatch,
    ::testing::Values(
        MismatchCase{"VerifyOfAStuckByte", "eeprom=24C02,stuck=0005:A5", kWrite,
                     With(With(kWriteLines, kStuckByteReport), {kStoppedAtTheWrite}), 3},
        MismatchCase{"VerifyOfAWriteProtectedEeprom", "eeprom=24C02,wp=yes", kWrite,
                     With(kWriteLines,
                          {"verify: 16 bytes differ, first at 0x0000 (device FF, image 00); bits "
                           "set 96, cleared 0",
                           "verify: hint: every byte read 0xFF: not written, write-protected or "
                           "no device in the socket",
                           "error: Verify Error. Stop All Operation!",
                           "status: Verify Error. Stop All Operation!", kStoppedAtTheWrite}),
                     3},
        MismatchCase{"CorrectWrite", "eeprom=24C02", kWrite,
                     With(kWriteLines, {"status: Writing EXP FLASH: OK"}), 0},
        // Running on after the mismatch, any other error wins over it.
        MismatchCase{"MismatchThenAnError", "eeprom=24C02,stuck=0005:A5",
                     std::string(kWrite) + "load-flash missing.bin\n",
                     With(With(kWriteLines, kStuckByteReport),
                          {"error: Cannot open file $W/missing.bin: No such file or directory"}),
                     1, true},
        MismatchCase{"CompareIdentical",
                     "eeprom=24C02",
                     "flash 24C02\nload-flash img.bin\ncompare-flash same.bin\n",
                     {kFound, "file: $W/img.bin", "message: The image and the file are identical",
                      "compare: identical"},
                     0},
        // 0F against 8F: the file sets bit 7.
        MismatchCase{"CompareDiffers",
                     "eeprom=24C02",
                     "flash 24C02\nload-flash img.bin\ncompare-flash other.bin\n",
                     {kFound, "file: $W/img.bin", "message: The image and the file differ",
                      "compare: 1 byte differs, at 0x000F (image 0F, file 8F); bits set 1, "
                      "cleared 0"},
                     3},
        // The program page: a PIC masks word 7, 8F0E, to 0F0E as on load. The empty data image
        // is not compared: it is reported as empty.
        MismatchCase{"CompareProgramCountsWords",
                     "universal",
                     "processor PIC16F84A\nload-program img.bin\ncompare-program other.bin\n"
                     "compare-data other.bin\n",
                     {kFound, "file: $W/img.bin", "message: The image and the file are identical",
                      "compare: identical", "file: ",
                      "message: The image is empty: nothing to compare",
                      "compare: the image is empty"},
                     3},
        MismatchCase{"CompareWithoutTheDevice",
                     "eeprom=24C02",
                     "processor PIC16F84A\ncompare-flash same.bin\n",
                     {kFound,
                      "script: line 2: Files \u2192 Compare... is not available now: no EEPROM is "
                      "chosen"},
                     1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
