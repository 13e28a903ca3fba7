// Production runs whose numbers and log live in PostgreSQL, on a real throw-away server: the
// core's runs (the same lines as the CSV log, the CSV only as a copy when named, a server that
// stops mid-run), the export, and stations as separate veldrix processes on veldrix-sim units,
// some of them killed and restarted.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/database_run_log.h"
#include "device_bench.h"
#include "platform/file_io.h"
#include "production/production_log.h"
#include "support/pg_cluster.h"
#include "support/process_run.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

using namespace items;

// A single lazily started PostgreSQL cluster serves the tests, and each gets a fresh database
// whose connection string feeds its runs. The fixture tests drive the core inside this process,
// while the station tests fork command line programs; both read the stored rows back through
// RowsOf and check them as log entries. An empty connection string means there is no server, and
// the test is skipped. The cluster is shared state: a test that stops it must start it again
// before later tests can use it.
PgCluster* cluster = nullptr;

// One server for the whole test program, a database of its own per test.
class ServerEnvironment : public ::testing::Environment {
 public:
  // Runs after the last test, so the cluster outlives every database made in it. Deleting null
  // does no harm when no test asked for a server.
  void TearDown() override {
    delete cluster;
    cluster = nullptr;
  }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// so that the registration happens during static initialisation, before the tests start.
const auto* const kServer = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Returns an empty string when the server or the database could not be made. A cluster that failed
// to start is kept, so later tests do not build another one and callers can still ask it for its
// Problem().
std::string FreshDatabase() {
  if (!cluster) cluster = new PgCluster();
  if (!cluster->Running()) return "";
  static std::atomic<int> next{0};
  // The process id keeps parallel test programs apart and the counter keeps the tests of one
  // program apart: process 4321 makes p4321_0, then p4321_1. The leading letter makes the name a
  // plain SQL identifier.
  const std::string name = "p" + std::to_string(getpid()) + "_" + std::to_string(next++);
  if (!cluster->CreateDatabase(name)) return "";
  return cluster->Conninfo(name);
}

// The log's lines with the time column masked.
std::vector<LogEntry> Untimed(std::vector<LogEntry> entries) {
  // The parameter is a copy, so the caller's entries keep their times.
  for (LogEntry& e : entries) e.time = "T";
  return entries;
}

// Opens its own DatabaseLog on the series, independent of the run that wrote it. A row that does
// not convert fails the test and is left out, so the result can be shorter than the series.
std::vector<LogEntry> RowsOf(const std::string& conninfo, const std::string& series) {
  DatabaseLog log(conninfo, series, StoredLogColumns());
  std::vector<LogEntry> out;
  for (const auto& row : log.Rows()) {
    const auto e = LogEntryOfStored(row.values);
    EXPECT_TRUE(e.has_value());
    if (e) out.push_back(*e);
  }
  return out;
}

class ProductionDatabase : public DeviceFixture {
 protected:
  void SetUp() override {
    conninfo_ = FreshDatabase();
    // Skipping in SetUp also keeps the test body from running, so the bodies can rely on a usable
    // conninfo_.
    if (conninfo_.empty()) GTEST_SKIP() << (cluster ? cluster->Problem() : "no server");
  }
  AppCore& StartCards(const std::string& setup = "chip=PIC16F84,eeprom=24C02,swap=1") {
    AppCore& core = Start(setup);
    ChooseDevices(kPic84, k24C02);
    core.FlashImage().Assign(Pattern(256, 9));
    return core;
  }
  // Two binary bytes at flash address 0x10, counting from 100 in steps of 1, so three devices get
  // 100, 101 and 102. With a database no logPath is set, and the test for an absent CSV log
  // depends on that.
  ProductionSettings Settings(int count, bool database = true) const {
    ProductionSettings s;
    s.serial = ParseSerialSetting("flash 0x10 2 bin 100 1");
    s.count = count;
    if (database) {
      s.database = conninfo_;
      s.series = "cards";
    } else {
      s.logPath = "one-machine.csv";
    }
    return s;
  }
  std::string conninfo_;
};

TEST_F(ProductionDatabase, TheDatabaseKeepsTheLinesTheCsvLogWouldAndTheExportWritesThem) {
  AppCore& core = StartCards();
  const RunSummary withDatabase = core.RunProductionSeries(Settings(3));
  EXPECT_EQ(withDatabase.devices, 3);
  // No CSV log unless one is named.
  EXPECT_FALSE(std::filesystem::exists(PathOf("production.csv")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("cards.csv")));

  // This run counts in its own CSV log and knows nothing of the series, so it starts from 100
  // again. That is what lets its entries equal the stored ones.
  const RunSummary csvOnly = core.RunProductionSeries(Settings(3, false));
  EXPECT_EQ(csvOnly.devices, 3);
  const std::vector<LogEntry> csv = ReadLog(PathOf("one-machine.csv"));
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(Untimed(RowsOf(conninfo_, "cards")), Untimed(csv));

  // The export is the CSV log's file: the same header, lines and padding.
  ASSERT_EQ(ExportSeries(conninfo_, "cards", PathOf("export.csv")), 3u);
  std::string exported = ReadWholeFile(PathOf("export.csv"));
  std::string local = ReadWholeFile(PathOf("one-machine.csv"));
  // Equal sizes come first because the mask below works by position.
  ASSERT_EQ(exported.size(), local.size());
  // Mask the 20 characters of each line's time.
  auto mask = [](std::string text) {
    // The first line break ends the header, which has no time, so masking starts with the first
    // device line. The last line break has nothing after it; the bound stops the loop there and
    // keeps the replacement inside the text.
    for (size_t line = text.find('\n'); line != std::string::npos && line + 21 < text.size();
         line = text.find('\n', line + 1)) {
      text.replace(line + 1, 20, 20, 'T');
    }
    return text;
  };
  EXPECT_EQ(mask(exported), mask(local));
}

TEST_F(ProductionDatabase, ANamedCsvLogGetsACopyWithTheDatabasesNumbers) {
  AppCore& core = StartCards();
  { DatabaseLog taken(conninfo_, "cards", StoredLogColumns());
    SerialSetting s = ParseSerialSetting("flash 0x10 2 bin 100 1");
    std::vector<std::string> values(StoredLogColumns().size());
    values[1] = "1";
    taken.Reserve(values, s, 0, {});  // 100 taken by another station
  }
  ProductionSettings settings = Settings(2);
  settings.logPath = "station.csv";
  core.RunProductionSeries(settings);
  const std::vector<LogEntry> copy = ReadLog(PathOf("station.csv"));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].serial, 101u);
  EXPECT_EQ(copy[1].serial, 102u);
  const std::vector<LogEntry> rows = RowsOf(conninfo_, "cards");
  ASSERT_EQ(rows.size(), 3u);
  // rows[0] is the reservation made by hand above. No run wrote it to the CSV file, so the
  // comparison starts at rows[1].
  EXPECT_EQ(Untimed({rows[1], rows[2]}), Untimed(copy));
}

TEST_F(ProductionDatabase, AServerThatStopsMidRunEndsTheRunBeforeTheNextDevice) {
  AppCore& core = StartCards("chip=PIC16F84,eeprom=24C02,swap=1");
  // The server goes away while the run waits for the third card.
  bool stopped = false;
  // The run pauses 500000 microseconds before it polls again for a card, and two cards taken out
  // mean the third is awaited. The server therefore goes away between devices, not during a write.
  // If Stop reports failure the flag stays false and the next such pause tries again.
  Clock().SetSleepHook([&](int64_t us) {
    if (!stopped && us == 500000 && Unit().CardsTakenOut().size() == 2) {
      stopped = cluster->Stop();
    }
  });
  std::string error;
  // The run is expected to end with an exception. Without one, error stays empty and the search
  // for "database" below fails.
  try {
    core.RunProductionSeries(Settings(5));
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The hook refers to a local variable of this test, so it is removed before the assertion below
  // can leave the function early.
  Clock().SetSleepHook(nullptr);
  ASSERT_TRUE(stopped);
  EXPECT_NE(error.find("database"), std::string::npos) << error;
  // PostgreSQL client errors often span several lines; the run's message has to be a single one.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(Unit().CardsTakenOut().size(), 2u);  // the third card was never written
  ASSERT_TRUE(cluster->Start());

  // After the restart the series goes on: nothing given out twice.
  core.RunProductionSeries(Settings(2));
  // The settings still name 100 as the first number, but the series already holds 100 and 101, so
  // the second run takes 102 and 103. The check for ok on every row also shows that the
  // interrupted run left no reserved row for the third card.
  std::vector<uint64_t> serials;
  for (const LogEntry& e : RowsOf(conninfo_, "cards")) {
    serials.push_back(e.serial);
    EXPECT_EQ(e.result, kResultOk);
  }
  EXPECT_EQ(serials, (std::vector<uint64_t>{100, 101, 102, 103}));
}

TEST_F(ProductionDatabase, APasswordInTheConnectionStringIsRefusedBeforeAnythingIsWritten) {
  AppCore& core = StartCards();
  ProductionSettings settings = Settings(1);
  // The password goes in as one more keyword of the connection string. The error has to point to
  // the password file instead and must not repeat the value, since messages end up on screens and
  // in logs.
  settings.database += " password=hunter2";
  try {
    core.RunProductionSeries(settings);
    ADD_FAILURE() << "the run started";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("~/.pgpass"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(Unit().CardsTakenOut().empty());
  EXPECT_TRUE(Events().empty() || Events().size() < 3);
}

// ---- stations as processes ------------------------------------------------------------------

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as empty, so a station without output adds nothing to a
  // failure report.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns in the parent at once with the child's process id. The caller has to pass it to Wait,
// which collects the exit status.
pid_t StartVeldrix(std::vector<std::string> args, const std::string& outFile) {
  args.insert(args.begin(), std::string(VELDRIX_BIN_DIR) + "/src/veldrix-cli");
  // The pointers refer into the strings of args, which must not change from here on. The array is
  // built before the fork so that the child has only system calls to make before the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Appending keeps the output of a killed station when the same unit is launched again.
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The child leaves with _exit so that it does not flush the parent's buffers or run the test
    // program's exit handlers. Status 126 means the output file did not open, 127 that the program
    // could not be executed.
    if (out < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Gives the exit status, -1 for a process ended by a signal, or -2 when the deadline passed and
// the process was killed here.
int Wait(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // This wait blocks, but only until the kill takes effect, and it keeps the child from
      // staying behind as a zombie.
      waitpid(pid, &st, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The files, simulators and script for a group of stations. All stations run the same script, but
// each has its own unit, working directory and output file. The processes are not owned: whoever
// calls Launch must wait for them before this object goes away.
struct Stations {
  // list: the lines of a pre-assigned list the stations take their numbers from (none: the
  // sequence from 500).
  Stations(const std::string& conninfo, int units, int each, const std::string& list = "")
      : units_(units) {
    {
      // The inner block closes the stream, so the image is fully on disk before a station loads
      // it.
      std::ofstream chip(dir.File("chip.bin"), std::ios::binary);
      for (int i = 0; i < 256; ++i) chip.put(static_cast<char>(i));
    }
    std::string listLine;
    if (!list.empty()) {
      std::ofstream(dir.File("numbers.txt")) << list;
      listLine = "serial-list " + dir.File("numbers.txt") + "\n";
    }
    // The production line starts the run, so the settings have to stand before it. The serial
    // field is three BCD bytes at 0x10, which makes number 500 the bytes 00 05 00.
    std::string script = "flash 24C02\nload-flash " + dir.File("chip.bin") +
                         "\nserial flash 0x10 3 bcd 500 1\n" + listLine + "production-db " +
                         conninfo + "\nproduction-series boards\nproduction " +
                         std::to_string(each) + "\n";
    // The first device needs no next-device line, so ten devices take nine of them.
    for (int i = 1; i < each; ++i) script += "next-device\n";
    std::ofstream(dir.File("run.txt")) << script;
    for (int u = 0; u < units; ++u) {
      sims.push_back(std::make_unique<SimProcess>(
          SimExe(), std::vector<std::string>{"--no-pace", "--setup", "eeprom=24C02"}));
      const std::string work = dir.File("unit" + std::to_string(u));
      std::filesystem::create_directory(work);
      std::filesystem::copy_file(std::string(VELDRIX_DATA) + "/demo/Monit.bin",
                                 work + "/Monit.bin");
    }
  }
  pid_t Launch(int u) {
    // The device path is read at each launch, so replacing an entry of sims before a relaunch
    // connects the station to the new unit.
    return StartVeldrix({"--workdir", dir.File("unit" + std::to_string(u)), "--port",
                         "COM1=" + sims[u]->DevicePath(), "--script", dir.File("run.txt")},
                        Out(u));
  }
  std::string Out(int u) const { return dir.File("out" + std::to_string(u) + ".txt"); }
  std::string AllOutput() const {
    std::string all;
    for (int u = 0; u < units_; ++u) all += ReadBytes(Out(u));
    return all;
  }

  // Declared before sims, so the simulators are destroyed first and the directory last.
  TempDir dir;
  std::vector<std::unique_ptr<SimProcess>> sims;
  int units_;
};

TEST(ProductionDatabaseStations, ThreeStationsShareOneSeries) {
  const std::string conninfo = FreshDatabase();
  if (conninfo.empty()) GTEST_SKIP() << (cluster ? cluster->Problem() : "no server");
  constexpr int kUnits = 3, kEach = 10;
  Stations stations(conninfo, kUnits, kEach);
  std::vector<pid_t> pids;
  for (int u = 0; u < kUnits; ++u) pids.push_back(stations.Launch(u));
  // One deadline covers all stations together, not each in turn.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid, deadline), 0);
  if (HasFailure()) ADD_FAILURE() << stations.AllOutput();

  const std::vector<LogEntry> rows = RowsOf(conninfo, "boards");
  // Must hold before the set is read below, because begin and rbegin of an empty set cannot be
  // dereferenced.
  ASSERT_EQ(rows.size(), static_cast<size_t>(kUnits * kEach));
  std::set<uint64_t> serials, runs;
  for (const LogEntry& e : rows) {
    serials.insert(e.serial);
    runs.insert(e.run);
    EXPECT_EQ(e.result, kResultOk);
    EXPECT_EQ(e.verify, VerifyCounts{});
    EXPECT_EQ(e.eeprom, "24C02");
  }
  // Thirty different numbers with 500 as the lowest and 529 as the highest leave no room for a
  // gap.
  EXPECT_EQ(serials.size(), rows.size());
  EXPECT_EQ(*serials.begin(), 500u);
  EXPECT_EQ(*serials.rbegin(), 500u + kUnits * kEach - 1);
  EXPECT_EQ(runs.size(), static_cast<size_t>(kUnits));

  // The series exported by the program: the CSV log's header and one line per device.
  const std::string cli = std::string(VELDRIX_BIN_DIR) + "/src/veldrix-cli";
  const std::string file = stations.dir.File("boards.csv");
  ProcessRun run;
  run.exe = cli;
  run.args = {"--production-export", conninfo, "boards", file};
  ProcessResult exported = RunProcess(run);
  EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
  // The 30 is kUnits times kEach written out, so it has to change with those constants.
  EXPECT_EQ(exported.out, "exported: 30 devices of series boards to " + file + "\n");
  EXPECT_EQ(Untimed(ReadLog(file)), Untimed(rows));
  // A host that starts with a slash names a socket directory; this one does not exist, so the
  // connection fails without touching the network.
  run.args = {"--production-export", "host=/nonexistent-veldrix dbname=x", "boards", file};
  ProcessResult refused = RunProcess(run);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.rfind("error: cannot reach the database", 0), 0u) << refused.out;
  EXPECT_EQ(ReadLog(file).size(), rows.size());  // the file stays as it was
}

TEST(ProductionDatabaseStations, TwoStationsShareAPreAssignedListEachValueOnce) {
  const std::string conninfo = FreshDatabase();
  if (conninfo.empty()) GTEST_SKIP() << (cluster ? cluster->Problem() : "no server");
  // Ten values, not in order: the stations take them in list order, each line once.
  const std::vector<uint64_t> values = {9001, 4711, 1234, 8080, 2024, 7777, 3141, 2718, 1618, 4242};
  std::string list;
  for (uint64_t v : values) list += std::to_string(v) + "\n";
  // Two stations with five devices each use up the ten values exactly.
  Stations stations(conninfo, 2, 5, list);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const pid_t a = stations.Launch(0);
  const pid_t b = stations.Launch(1);
  EXPECT_EQ(Wait(a, deadline), 0);
  EXPECT_EQ(Wait(b, deadline), 0);
  if (HasFailure()) ADD_FAILURE() << stations.AllOutput();

  const std::vector<LogEntry> rows = RowsOf(conninfo, "boards");
  ASSERT_EQ(rows.size(), values.size());
  std::set<uint64_t> lines, serials;
  for (const LogEntry& e : rows) {
    EXPECT_EQ(e.result, kResultOk);
    EXPECT_EQ(e.listFile.empty(), false);
    ASSERT_GE(e.listLine, 1u);
    ASSERT_LE(e.listLine, values.size());
    EXPECT_EQ(e.serial, values[e.listLine - 1]) << "line " << e.listLine;
    EXPECT_TRUE(lines.insert(e.listLine).second) << "line " << e.listLine << " taken twice";
    serials.insert(e.serial);
  }
  EXPECT_EQ(serials, std::set<uint64_t>(values.begin(), values.end()));
}

TEST(ProductionDatabaseStations, StationsKilledAndRestartedNeverTakeANumberTwice) {
  const std::string conninfo = FreshDatabase();
  if (conninfo.empty()) GTEST_SKIP() << (cluster ? cluster->Problem() : "no server");
  constexpr int kUnits = 3, kEach = 10;
  Stations stations(conninfo, kUnits, kEach);
  std::vector<pid_t> pids;
  for (int u = 0; u < kUnits; ++u) pids.push_back(stations.Launch(u));
  // Two stations are killed at random moments of their runs, then started again.
  std::mt19937 random(std::random_device{}());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int u = 0; u < 2; ++u) {
    // The wait is 50 to 299 milliseconds. The second station is killed only after the first has
    // been launched again, so it has run longer by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 250));
    // SIGKILL cannot be caught, so the station gets no chance to finish or release the number it
    // holds.
    kill(pids[u], SIGKILL);
    Wait(pids[u], deadline);
    // The unit may be left inside a command: a fresh one stands in for it, as an operator
    // would power-cycle it.
    stations.sims[u] = std::make_unique<SimProcess>(
        SimExe(), std::vector<std::string>{"--no-pace", "--setup", "eeprom=24C02"});
    // The new process id replaces the old one, so the final wait sees the restarted station and
    // not the killed one.
    pids[u] = stations.Launch(u);
  }
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid, deadline), 0);
  if (HasFailure()) ADD_FAILURE() << stations.AllOutput();

  const std::vector<LogEntry> rows = RowsOf(conninfo, "boards");
  std::set<uint64_t> serials;
  // Devices finished before a kill stay in the series, so there can be more than 30 ok rows: a
  // station killed after four devices leaves those four, and its restart adds ten.
  int ok = 0, reserved = 0;
  for (const LogEntry& e : rows) {
    EXPECT_TRUE(serials.insert(e.serial).second) << "serial " << e.serial << " twice";
    if (e.result == kResultOk) ++ok;
    else if (e.result == kResultReserved) ++reserved;
    else ADD_FAILURE() << "row " << e.serial << ": " << e.result;
  }
  // The restarted stations wrote their whole runs; each kill left at most its device reserved.
  EXPECT_GE(ok, kUnits * kEach);
  EXPECT_LE(reserved, 2);
}

}  // namespace
