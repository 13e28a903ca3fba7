// The production log: its line format, the reservation of numbers under the lock, and several
// processes sharing one log.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "production/production_log.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

LogEntry Sample() {
  LogEntry e;
  e.time = "2026-12-22T07:30:00Z";
  e.run = 3;
  e.serial = 1001;
  e.written = "000003E9";
  e.processor = "PIC16F(C)84";
  e.eeprom = "24C02";
  e.result = "ok";
  e.verify = VerifyCounts{0, 0, 0, 0};
  e.programSha = std::string(64, 'a');
  e.flashSha = std::string(64, 'f');
  return e;
}

SerialSetting Sequence(uint64_t start, uint64_t step, int width = 4) {
  SerialSetting s;
  s.start = start;
  s.step = step;
  s.width = width;
  return s;
}

TEST(LogLine, FieldsInOrderPaddedToTheFixedLength) {
  const LogEntry e = Sample();
  EXPECT_EQ(LogFields(e), "2026-12-22T07:30:00Z,3,1001,000003E9,PIC16F(C)84,24C02,ok,0,0,0,0," +
                              std::string(64, 'a') + ",," + std::string(64, 'f'));
  const std::string line = LogLine(e);
  ASSERT_EQ(line.size(), kLogLineLength);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.substr(LogFields(e).size(), kLogLineLength - 1 - LogFields(e).size()),
            std::string(kLogLineLength - 1 - LogFields(e).size(), ' '));
  EXPECT_EQ(ParseLogLine(line), e);
}

TEST(LogLine, ErrorTextWithCommaAndQuoteRoundTripsAndNoVerifyLeavesCountsEmpty) {
  LogEntry e = Sample();
  e.result = "Write Error, \"echo\"\nStop";
  e.verify.reset();
  const std::string fields = LogFields(e);
  EXPECT_NE(fields.find(",\"Write Error, \"\"echo\"\" Stop\",,,,,"), std::string::npos) << fields;
  const auto back = ParseLogLine(LogLine(e));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->result, "Write Error, \"echo\" Stop");
  EXPECT_FALSE(back->verify.has_value());
}

TEST(LogLine, OverlongResultIsShortenedToFit) {
  LogEntry e = Sample();
  e.result = std::string(600, 'x');
  const std::string line = LogLine(e);
  ASSERT_EQ(line.size(), kLogLineLength);
  const auto back = ParseLogLine(line);
  ASSERT_TRUE(back.has_value());
  EXPECT_LT(back->result.size(), 600u);
  EXPECT_EQ(back->result.substr(back->result.size() - 3), "...");
  EXPECT_EQ(back->flashSha, e.flashSha);
}

TEST(LogLine, HeaderAndForeignLinesAreNotEntries) {
  EXPECT_FALSE(ParseLogLine(kLogHeader).has_value());
  EXPECT_FALSE(ParseLogLine("a,b,c").has_value());
  EXPECT_FALSE(ParseLogLine("").has_value());
}

TEST(LogReserve, HeaderFirstThenReservedLineCompletedInPlace) {
  TempDir dir;
  const std::string path = dir.File("production.csv");
  ProductionLog log(path);
  LogEntry devices;
  devices.processor = "NO PROCESSOR";
  devices.eeprom = "24C02";
  auto r = log.Reserve(devices, Sequence(100, 1), 100, std::nullopt);
  ASSERT_TRUE(r.fits);
  EXPECT_EQ(r.serial, 100u);
  EXPECT_EQ(r.entry.run, 1u);
  const std::string reserved = Slurp(path);
  EXPECT_EQ(reserved.substr(0, std::string(kLogHeader).size() + 1), std::string(kLogHeader) + "\n");
  ASSERT_EQ(ReadLog(path).size(), 1u);
  EXPECT_EQ(ReadLog(path)[0].result, "reserved");
  EXPECT_EQ(ReadLog(path)[0].written, "00000064");

  LogEntry done = r.entry;
  done.result = "ok";
  log.Complete(r, done);
  const std::string after = Slurp(path);
  EXPECT_EQ(after.size(), reserved.size());
  EXPECT_EQ(after, std::string(kLogHeader) + "\n" + LogLine(done));
}

TEST(LogReserve, SkipsNumbersTheLogHasAndTakesTheNextRun) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  {
    std::ofstream out(path);
    out << kLogHeader << "\n";
    for (uint64_t n : {10, 12, 14}) {
      LogEntry e = Sample();
      e.run = 4;
      e.serial = n;
      out << LogLine(e);
    }
  }
  ProductionLog log(path);
  // Step 2 from 10: 10, 12 and 14 are used.
  auto r = log.Reserve(LogEntry{}, Sequence(10, 2), 10, std::nullopt);
  EXPECT_EQ(r.serial, 16u);
  EXPECT_EQ(r.entry.run, 5u);
  // Another sequence through the same log: 11 is free.
  auto s = log.Reserve(LogEntry{}, Sequence(11, 1), 11, std::nullopt);
  EXPECT_EQ(s.serial, 11u);
  // The run's own lower bound and a reused number.
  auto t = log.Reserve(LogEntry{}, Sequence(10, 2), 30, std::nullopt);
  EXPECT_EQ(t.serial, 30u);
  auto u = log.Reserve(LogEntry{}, Sequence(10, 2), 32, 12);
  EXPECT_EQ(u.serial, 12u);
  EXPECT_EQ(LastLoggedSerial(path), 12u);
  EXPECT_EQ(ReadLog(path).size(), 7u);
}

TEST(LogReserve, NumberThatDoesNotFitWritesNothing) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  ProductionLog log(path);
  SerialSetting setting = Sequence(98, 1, 1);
  setting.format = SerialFormat::Bcd;
  EXPECT_TRUE(log.Reserve(LogEntry{}, setting, 98, std::nullopt).fits);
  EXPECT_TRUE(log.Reserve(LogEntry{}, setting, 99, std::nullopt).fits);
  const std::string before = Slurp(path);
  auto r = log.Reserve(LogEntry{}, setting, 100, std::nullopt);
  EXPECT_FALSE(r.fits);
  EXPECT_EQ(r.serial, 100u);
  EXPECT_EQ(Slurp(path), before);
}

TEST(LogReserve, LogWithoutFinalNewlineGetsOneBeforeTheNextLine) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  {
    std::ofstream out(path);
    out << kLogHeader;
  }
  ProductionLog log(path);
  log.Reserve(LogEntry{}, Sequence(1, 1), 1, std::nullopt);
  EXPECT_EQ(ReadLog(path).size(), 1u);
  EXPECT_EQ(Slurp(path).substr(0, std::string(kLogHeader).size() + 1),
            std::string(kLogHeader) + "\n");
}

TEST(LogReserve, UnwritableLogIsAnErrorWithTheOsMessage) {
  TempDir dir;
  EXPECT_THROW(ProductionLog(dir.File("no/such/dir/log.csv")), LogError);
}

// Four processes take 25 numbers each from one log, reserving and completing as fast as they
// can: every number once, consecutive, every line whole.
TEST(LogReserve, FourProcessesShareOneSequence) {
  TempDir dir;
  const std::string path = dir.File("shared.csv");
  constexpr int kProcesses = 4, kEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        ProductionLog log(path);
        uint64_t run = 0, lowest = 1;
        for (int i = 0; i < kEach; ++i) {
          LogEntry e;
          e.run = run;
          e.processor = "unit" + std::to_string(p);
          auto r = log.Reserve(e, Sequence(1, 1), lowest, std::nullopt);
          run = r.entry.run;
          lowest = r.serial + 1;
          LogEntry done = r.entry;
          done.result = "ok";
          log.Complete(r, done);
        }
      } catch (...) {
        status = 3;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = Slurp(path);
  ASSERT_EQ(text.size(), std::string(kLogHeader).size() + 1 + kProcesses * kEach * kLogLineLength);
  const std::vector<LogEntry> entries = ReadLog(path);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kProcesses * kEach));
  std::set<uint64_t> serials, runs;
  std::map<uint64_t, std::string> unitOfRun;
  for (const LogEntry& e : entries) {
    serials.insert(e.serial);
    runs.insert(e.run);
    EXPECT_EQ(e.result, "ok");
    // A run belongs to one process.
    auto [it, fresh] = unitOfRun.emplace(e.run, e.processor);
    EXPECT_EQ(it->second, e.processor);
  }
  EXPECT_EQ(serials.size(), entries.size());
  EXPECT_EQ(*serials.begin(), 1u);
  EXPECT_EQ(*serials.rbegin(), static_cast<uint64_t>(kProcesses * kEach));
  EXPECT_EQ(runs, (std::set<uint64_t>{1, 2, 3, 4}));
}

}  // namespace
