// The order of a production run on a scripted host: waiting, numbering, writing, logging,
// and what a failure, a stop and a number too big for its field do.
#include <gtest/gtest.h>

#include <deque>

#include "production/production_run.h"
#include "support/temp_dir.h"

using namespace veldrix;

namespace {

// A device's outcome; what was sent to the EEPROM hashes to "ff" here.
DeviceOutcome Out(bool ok, const std::string& result, std::optional<VerifyCounts> verify) {
  DeviceOutcome o;
  o.ok = ok;
  o.result = result;
  o.verify = verify;
  // The verified flag follows from whether counts were passed: VerifyCounts{} stands for a verify
  // that took place, std::nullopt for an outcome that never got as far as one.
  o.verified = verify.has_value();
  o.flashSha = "ff";
  return o;
}

// Answers each question of the run from preset fields and records the calls as text in the order
// they arrive, so a test can compare a whole run with one list of strings. StopRequested leaves no
// record, so the expected lists do not show when it is asked.
class ScriptedHost : public ProductionHost {
 public:
  std::deque<DeviceOutcome> outcomes;  // one per write; empty: ok
  int awaitLimit = 1000;               // AwaitDevice gives up from this index on
  int stopAfterWrites = -1;            // StopRequested from then on
  bool goOn = true;
  bool reuse = false;
  std::vector<std::string> calls;

  // The index starts at 0 in each run and goes up for a repeated number too. With awaitLimit 1,
  // "await 0" succeeds and "await 1" is still recorded before it gives up.
  bool AwaitDevice(int index) override {
    calls.push_back("await " + std::to_string(index));
    return index < awaitLimit;
  }
  void ShowSerial(uint64_t serial) override { calls.push_back("show " + std::to_string(serial)); }
  DeviceOutcome WriteDevice(const std::vector<uint8_t>& field) override {
    calls.push_back("write " + BytesHex(field));
    // Counts failed writes as well as good ones, since StopRequested compares this total with
    // stopAfterWrites.
    ++writes_;
    if (outcomes.empty()) return Out(true, "ok", VerifyCounts{});
    DeviceOutcome o = outcomes.front();
    outcomes.pop_front();
    return o;
  }
  void Produced(const LogEntry& e) override {
    calls.push_back("produced " + std::to_string(e.serial) + " " + e.result);
  }
  bool GoOnAfterFailure(const LogEntry&) override {
    calls.push_back("go on?");
    return goOn;
  }
  bool ReuseFailedNumber(const LogEntry&) override {
    calls.push_back("reuse?");
    return reuse;
  }
  bool StopRequested() override { return stopAfterWrites >= 0 && writes_ >= stopAfterWrites; }

 private:
  int writes_ = 0;
};

// Two BCD bytes hold numbers up to 9999, enough for the tests that leave the width alone; a test
// that needs an overflow passes a smaller width.
RunSettings Settings(int count, uint64_t start = 1, int width = 2) {
  RunSettings s;
  s.serial.start = start;
  s.serial.step = 1;
  s.serial.width = width;
  s.serial.format = SerialFormat::Bcd;
  s.count = count;
  s.processor = "NO PROCESSOR";
  s.eeprom = "24C02";
  s.station = "bench";
  s.port = "COM2";
  return s;
}

// Reads the numbers back from the file, not from the host's record, so it shows what was really
// logged. Failed devices are included, in file order.
std::vector<uint64_t> Serials(const std::string& path) {
  std::vector<uint64_t> out;
  for (const LogEntry& e : ReadLog(path)) out.push_back(e.serial);
  return out;
}

TEST(ProductionRun, EachDeviceAwaitedNumberedWrittenAndLogged) {
  TempDir dir;
  ProductionLog log(dir.File("p.csv"));
  ScriptedHost host;
  // Starting at 41 makes the number differ from the device index, so a mix-up between the two
  // would show. The calls also fix the order: the number is shown only once the device is there,
  // and the entry is reported after the write.
  const RunSummary s = RunProduction(Settings(3, 41), log, host);
  EXPECT_EQ(s.end, RunEnd::Done);
  EXPECT_EQ(s.devices, 3);
  EXPECT_EQ(s.run, 1u);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"await 0", "show 41", "write 0041", "produced 41 ok",
                                      "await 1", "show 42", "write 0042", "produced 42 ok",
                                      "await 2", "show 43", "write 0043", "produced 43 ok"}));
  const auto entries = ReadLog(dir.File("p.csv"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].written, "0043");
  EXPECT_EQ(entries[2].flashSha, "ff");
  EXPECT_EQ(entries[2].eeprom, "24C02");
  EXPECT_EQ(entries[2].verify, VerifyCounts{});
  EXPECT_EQ(entries[2].verified, true);
  EXPECT_EQ(entries[2].station, "bench");
  EXPECT_EQ(entries[2].port, "COM2");
}

TEST(ProductionRun, FailureIsLoggedAndEndsTheRunWhenNotGoingOn) {
  TempDir dir;
  ProductionLog log(dir.File("p.csv"));
  ScriptedHost host;
  host.outcomes = {Out(true, "ok", VerifyCounts{}), Out(true, "ok", VerifyCounts{}),
                   Out(false, "verify failed", VerifyCounts{2, 16, 3, 1})};
  // With goOn false the run must end at the third device, although five were asked for.
  host.goOn = false;
  const RunSummary s = RunProduction(Settings(5), log, host);
  EXPECT_EQ(s.end, RunEnd::Failed);
  // The failed device counts among the devices and its number is the last serial, because the
  // number was used in a write attempt.
  EXPECT_EQ(s.devices, 3);
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(s.lastSerial, 3u);
  // Nothing follows this question: no "reuse?" and no further wait.
  EXPECT_EQ(host.calls.back(), "go on?");
  const auto entries = ReadLog(dir.File("p.csv"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].result, "verify failed");
  EXPECT_EQ(entries[2].verify, (VerifyCounts{2, 16, 3, 1}));

  // The next run on the same log does not take the failed number again.
  ScriptedHost next;
  RunProduction(Settings(2), log, next);
  // Settings(2) asks to start at 1 again, yet the run writes 4 and 5: the log's entries, the
  // failed 3 among them, move the start forward.
  EXPECT_EQ(Serials(dir.File("p.csv")), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ReadLog(dir.File("p.csv")).back().run, 2u);
}

TEST(ProductionRun, GoingOnTakesTheNextNumberUnlessTheUserReusesIt) {
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "reuse" : "next");
    TempDir dir;
    ProductionLog log(dir.File("p.csv"));
    ScriptedHost host;
    host.outcomes = {Out(true, "ok", VerifyCounts{}),
                     Out(false, "Write Error. Stop All Operation!", std::nullopt)};
    host.reuse = reuse;
    const RunSummary s = RunProduction(Settings(4), log, host);
    EXPECT_EQ(s.end, RunEnd::Done);
    EXPECT_EQ(s.failed, 1);
    // The second device fails with number 2. Both runs log four entries, because the count of 4
    // covers write attempts and not good devices; reusing 2 therefore ends at 3 instead of 4.
    EXPECT_EQ(Serials(dir.File("p.csv")),
              reuse ? (std::vector<uint64_t>{1, 2, 2, 3}) : (std::vector<uint64_t>{1, 2, 3, 4}));
  }
}

TEST(ProductionRun, StopEndsAfterTheCurrentDeviceAndAwaitCanGiveUp) {
  TempDir dir;
  ProductionLog log(dir.File("p.csv"));
  ScriptedHost host;
  host.stopAfterWrites = 2;
  EXPECT_EQ(RunProduction(Settings(5), log, host).end, RunEnd::Stopped);
  EXPECT_EQ(Serials(dir.File("p.csv")), (std::vector<uint64_t>{1, 2}));
  // The stop takes effect once device 2 is logged, so no "await 2" is recorded.
  EXPECT_EQ(host.calls.back(), "produced 2 ok");

  ScriptedHost waiting;
  waiting.awaitLimit = 1;
  // Giving up in AwaitDevice ends the run as Stopped too. The device that never came gets no log
  // entry, so the file ends at 3, which carries on from the first run's 2.
  const RunSummary s = RunProduction(Settings(5), log, waiting);
  EXPECT_EQ(s.end, RunEnd::Stopped);
  EXPECT_EQ(s.devices, 1);
  EXPECT_EQ(Serials(dir.File("p.csv")), (std::vector<uint64_t>{1, 2, 3}));
}

TEST(ProductionRun, NumberTooBigEndsTheRunBeforeWriting) {
  TempDir dir;
  ProductionLog log(dir.File("p.csv"));
  ScriptedHost host;
  // One BCD byte holds at most 99, so 98 and 99 are written and 100 is the first number that does
  // not fit.
  const RunSummary s = RunProduction(Settings(5, 98, 1), log, host);
  EXPECT_EQ(s.end, RunEnd::NumberTooBig);
  EXPECT_EQ(s.tooBig, 100u);
  EXPECT_EQ(s.devices, 2);
  // The check comes after the wait but before the number is shown or written, so 100 appears
  // neither in the calls nor in the log.
  EXPECT_EQ(host.calls.back(), "await 2");
  EXPECT_EQ(Serials(dir.File("p.csv")), (std::vector<uint64_t>{98, 99}));
}

// Values from a list: in list order, each line once, the log naming the line; a failed value is
// written again only when the user says so; a used-up list ends the run.
TEST(ProductionRun, ListValuesAreTakenInOrderEachLineOnce) {
  TempDir dir;
  ProductionLog log(dir.File("p.csv"));
  SerialList list;
  list.name = "batch.txt";
  // Each value is a line, a serial and optional bytes. Without bytes the number goes through the
  // format, so 700 is written as 0700; with bytes they are written as they stand, so 0x1234 is
  // shown as 4660 but written as 1234, not as BCD 4660.
  list.values = {{1, 700, {}}, {3, 0x1234, {0x12, 0x34}}, {4, 9, {}}};
  RunSettings settings = Settings(5);
  settings.list = list;
  ScriptedHost host;
  host.outcomes = {Out(true, "ok", VerifyCounts{}),
                   Out(false, "Write Error. Stop All Operation!", std::nullopt)};
  host.reuse = true;
  const RunSummary s = RunProduction(settings, log, host);
  // Three values and one repeat make four writes, one short of the count of 5, so the list runs
  // out first. That is found only after the wait, which is why the calls end with "await 4".
  EXPECT_EQ(s.end, RunEnd::ListUsedUp);
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "await 0", "show 700", "write 0700", "produced 700 ok",
                            "await 1", "show 4660", "write 1234", "produced 4660 Write Error. Stop All Operation!",
                            "go on?", "reuse?",
                            "await 2", "show 4660", "write 1234", "produced 4660 ok",
                            "await 3", "show 9", "write 0009", "produced 9 ok", "await 4"}));
  std::vector<uint64_t> lines;
  for (const LogEntry& e : ReadLog(dir.File("p.csv"))) {
    EXPECT_EQ(e.listFile, "batch.txt");
    lines.push_back(e.listLine);
  }
  EXPECT_EQ(lines, (std::vector<uint64_t>{1, 3, 3, 4}));
  // A second run of the same list finds every line used.
  ScriptedHost again;
  EXPECT_EQ(RunProduction(settings, log, again).end, RunEnd::ListUsedUp);
  EXPECT_EQ(again.calls, (std::vector<std::string>{"await 0"}));
}

}  // namespace
