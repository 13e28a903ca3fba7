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

// Binary mode keeps the bytes as they are on disk, which the size and offset checks need. A file
// that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

LogEntry Sample() {
  LogEntry e;
  e.time = "2026-12-22T07:30:00Z";
  e.run = 3;
  e.serial = 1001;
  // 1001 in hexadecimal, eight digits for the four bytes that Sequence uses as its default width.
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

// The order is part of the format: the fields test below relies on the same 24 columns, and a
// changed column has to be changed in both.
TEST(LogLine, HeaderNamesTheColumnsOfTheOneTable) {
  EXPECT_EQ(LogHeader(),
            "time,run,serial,list_file,list_line,written,processor,eeprom,result,verified,"
            "differing,first,bits_set,bits_cleared,program_sha256,data_sha256,flash_sha256,"
            "readback_sha256,station,port,unit,operator,version,pad");
}

TEST(LogLine, FieldsInOrderAndThePadColumnUpToTheFixedLength) {
  LogEntry e = Sample();
  e.verified = true;
  e.readbackSha = std::string(64, 'b');
  e.station = "bench-3";
  e.port = "COM2";
  e.unit = "/dev/ttyUSB1";
  e.operatorName = "Ann";
  e.version = "2.1.0";
  const std::string fields = LogFields(e);
  // The entry came from no list and has no data checksum, so list_file, list_line and data_sha256
  // are empty but keep their commas.
  EXPECT_EQ(fields, "2026-12-22T07:30:00Z,3,1001,,,000003E9,PIC16F(C)84,24C02,ok,yes,0,0,0,0," +
                        std::string(64, 'a') + ",," + std::string(64, 'f') + "," +
                        std::string(64, 'b') + ",bench-3,COM2,/dev/ttyUSB1,Ann,2.1.0");
  const std::string line = LogLine(e);
  ASSERT_EQ(line.size(), kLogLineLength);
  // The 2 stands for the comma before the pad and the newline after it. With F bytes of fields, F
  // + 1 + (length - F - 2) + 1 is the fixed length again.
  EXPECT_EQ(line, fields + "," + std::string(kLogLineLength - fields.size() - 2, '.') + "\n");
  EXPECT_EQ(ParseLogLine(line), e);
}

// Blanks never begin or end a field (a reader would keep them as part of the value); an empty
// value stays empty.
TEST(LogLine, NoFieldHasBlanksAtItsEnds) {
  LogEntry e = Sample();
  e.result = "  Write Error \n";
  e.operatorName = " Ann ";
  e.programSha.clear();
  const std::string line = LogLine(e);
  // A blank beside a comma would mean an untrimmed field. Blanks inside a value, as in Write
  // Error, are kept.
  EXPECT_EQ(line.find(", "), std::string::npos) << line;
  EXPECT_EQ(line.find(" ,"), std::string::npos) << line;
  const auto back = ParseLogLine(line);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->result, "Write Error");
  EXPECT_EQ(back->operatorName, "Ann");
  EXPECT_EQ(back->programSha, "");
}

// A log begun by the earlier layout (14 columns, blank-padded lines): its numbers are read.
TEST(LogLine, LinesOfTheEarlierLayoutAreRead) {
  std::string old = "2026-12-22T07:30:00Z,3,1001,000003E9,PIC16F(C)84,24C02,ok,0,0,0,0,,," +
                    std::string(64, 'f');
  // Filled with blanks to 511 bytes, the newline making 512. The blanks follow the last checksum
  // directly and must not become part of it.
  old.resize(511, ' ');
  const auto e = ParseLogLine(old + "\n");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->serial, 1001u);
  EXPECT_EQ(e->run, 3u);
  EXPECT_EQ(e->written, "000003E9");
  EXPECT_EQ(e->flashSha, std::string(64, 'f'));
  // The four zeros of the old line are counts that were taken, so verify holds zeros and is not
  // empty.
  EXPECT_EQ(e->verify, VerifyCounts{});
}

TEST(LogLine, ErrorTextWithCommaAndQuoteRoundTripsAndNoVerifyLeavesCountsEmpty) {
  LogEntry e = Sample();
  e.result = "Write Error, \"echo\"\nStop";
  e.verify.reset();
  const std::string fields = LogFields(e);
  // Quotes are doubled inside a quoted field and the line break becomes a blank, so an entry stays
  // on one line. The six commas enclose five empty fields, verified to bits_cleared.
  EXPECT_NE(fields.find(",\"Write Error, \"\"echo\"\" Stop\",,,,,,"), std::string::npos) << fields;
  const auto back = ParseLogLine(LogLine(e));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->result, "Write Error, \"echo\" Stop");
  // No verification must stay distinct from a verification that found no differences.
  EXPECT_FALSE(back->verify.has_value());
}

TEST(LogLine, OverlongResultIsShortenedToFit) {
  LogEntry e = Sample();
  e.result = std::string(1200, 'x');
  const std::string line = LogLine(e);
  ASSERT_EQ(line.size(), kLogLineLength);
  const auto back = ParseLogLine(line);
  ASSERT_TRUE(back.has_value());
  // Only the result gives way: it is cut and ends in three dots, while the checksum behind it
  // comes back whole.
  EXPECT_LT(back->result.size(), 1200u);
  EXPECT_EQ(back->result.substr(back->result.size() - 3), "...");
  EXPECT_EQ(back->flashSha, e.flashSha);
}

TEST(LogLine, HeaderAndForeignLinesAreNotEntries) {
  // The header has the right number of columns, so the column count alone cannot be what rejects
  // it.
  EXPECT_FALSE(ParseLogLine(LogHeader()).has_value());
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
  // The arguments after the entry are the sequence, the lowest number this run may take, and a
  // number to use again, here none.
  auto r = log.Reserve(devices, Sequence(100, 1), 100, std::nullopt);
  ASSERT_TRUE(r.fits);
  EXPECT_EQ(r.serial, 100u);
  EXPECT_EQ(r.entry.run, 1u);
  const std::string reserved = Slurp(path);
  EXPECT_EQ(reserved.substr(0, LogHeader().size() + 1), LogHeader() + "\n");
  // The line is already in the file before the device is done, so a crash in between leaves a
  // trace of the number.
  ASSERT_EQ(ReadLog(path).size(), 1u);
  EXPECT_EQ(ReadLog(path)[0].result, "reserved");
  // 100 is 64 in hexadecimal.
  EXPECT_EQ(ReadLog(path)[0].written, "00000064");

  LogEntry done = r.entry;
  done.result = "ok";
  log.Complete(r, done);
  const std::string after = Slurp(path);
  // Lines have one fixed length, so the final line covers the reserved one exactly and nothing
  // after it has to move.
  EXPECT_EQ(after.size(), reserved.size());
  EXPECT_EQ(after, LogHeader() + "\n" + LogLine(done));
}

TEST(LogReserve, SkipsNumbersTheLogHasAndTakesTheNextRun) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  {
    // The inner block closes the stream, so the lines are on disk before the log is opened.
    std::ofstream out(path);
    out << LogHeader() << "\n";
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
  // The highest run in the file is 4, and the entry passed in names no run.
  EXPECT_EQ(r.entry.run, 5u);
  // Another sequence through the same log: 11 is free.
  auto s = log.Reserve(LogEntry{}, Sequence(11, 1), 11, std::nullopt);
  // Only numbers really in the log count as used. 11 lies between 10 and 12 but was never taken.
  EXPECT_EQ(s.serial, 11u);
  // The run's own lower bound and a reused number.
  auto t = log.Reserve(LogEntry{}, Sequence(10, 2), 30, std::nullopt);
  // 16 is already taken and 18 would be free, but the lower bound of 30 comes first.
  EXPECT_EQ(t.serial, 30u);
  auto u = log.Reserve(LogEntry{}, Sequence(10, 2), 32, 12);
  // A number given for reuse is taken as it is, though it is in the log already and below the
  // bound of 32.
  EXPECT_EQ(u.serial, 12u);
  // This is the number on the last line, not the greatest one, which is 30.
  EXPECT_EQ(LastLoggedSerial(path), 12u);
  // Three lines written by hand and four reservations; the reused 12 has a second line.
  EXPECT_EQ(ReadLog(path).size(), 7u);
}

TEST(LogReserve, NumberThatDoesNotFitWritesNothing) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  ProductionLog log(path);
  // One byte in BCD holds two decimal digits, so 99 is the last number that fits.
  SerialSetting setting = Sequence(98, 1, 1);
  setting.format = SerialFormat::Bcd;
  EXPECT_TRUE(log.Reserve(LogEntry{}, setting, 98, std::nullopt).fits);
  EXPECT_TRUE(log.Reserve(LogEntry{}, setting, 99, std::nullopt).fits);
  const std::string before = Slurp(path);
  auto r = log.Reserve(LogEntry{}, setting, 100, std::nullopt);
  EXPECT_FALSE(r.fits);
  // The number that did not fit is still reported, although no line was reserved for it.
  EXPECT_EQ(r.serial, 100u);
  EXPECT_EQ(Slurp(path), before);
}

TEST(LogReserve, LogWithoutFinalNewlineGetsOneBeforeTheNextLine) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  {
    std::ofstream out(path);
    // Without the newline the first reserved line would run on behind the header and be lost to
    // the reader.
    out << LogHeader();
  }
  ProductionLog log(path);
  log.Reserve(LogEntry{}, Sequence(1, 1), 1, std::nullopt);
  EXPECT_EQ(ReadLog(path).size(), 1u);
  EXPECT_EQ(Slurp(path).substr(0, LogHeader().size() + 1),
            LogHeader() + "\n");
}

TEST(LogReserve, UnwritableLogIsAnErrorWithTheOsMessage) {
  TempDir dir;
  // The constructor has to fail, so that a run does not begin with a log it cannot write.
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
      // The child reports only through its exit status: a failed GoogleTest check in a forked
      // process would not reach the parent.
      int status = 0;
      try {
        ProductionLog log(path);
        // Run 0 asks for a new run number. The number given with the first reservation is passed
        // back in for the others, so a process stays in one run.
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
      // _exit ends the child here, without running the exit handlers and test code it inherited
      // from the parent.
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
  // A header with its newline and 100 lines. Two processes writing over the same place, or a torn
  // line, would change this size or the number of entries read.
  ASSERT_EQ(text.size(), LogHeader().size() + 1 + kProcesses * kEach * kLogLineLength);
  const std::vector<LogEntry> entries = ReadLog(path);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kProcesses * kEach));
  std::set<uint64_t> serials, runs;
  // The first entry of a run records its unit; emplace leaves an existing record alone, so a later
  // entry with another unit is noticed.
  std::map<uint64_t, std::string> unitOfRun;
  for (const LogEntry& e : entries) {
    serials.insert(e.serial);
    runs.insert(e.run);
    EXPECT_EQ(e.result, "ok");
    // A run belongs to one process.
    auto [it, fresh] = unitOfRun.emplace(e.run, e.processor);
    EXPECT_EQ(it->second, e.processor);
  }
  // No number twice, the smallest 1 and the largest 100: for 100 entries this means there is no
  // gap either.
  EXPECT_EQ(serials.size(), entries.size());
  EXPECT_EQ(*serials.begin(), 1u);
  EXPECT_EQ(*serials.rbegin(), static_cast<uint64_t>(kProcesses * kEach));
  EXPECT_EQ(runs, (std::set<uint64_t>{1, 2, 3, 4}));
}

// ---- a log replaced while a run goes on ---------------------------------------------------

// What an editor or `sed -i` does: the file's text goes to a new file that is renamed over it.
void ReplaceByRename(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  // The temporary stream is closed at the end of this statement, so the text is complete before
  // the rename. A log that is already open still holds the old file, which the path no longer
  // names.
  std::ofstream(temporary, std::ios::binary) << text;
  ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

// Takes one number and finishes it at once. It returns the number, and a caller that goes on adds
// 1 for its next lower bound.
uint64_t ReserveAndComplete(ProductionLog& log, uint64_t lowest) {
  auto r = log.Reserve(LogEntry{}, Sequence(1, 1), lowest, std::nullopt);
  LogEntry done = r.entry;
  done.result = "ok";
  log.Complete(r, done);
  return r.serial;
}

std::vector<uint64_t> SerialsIn(const std::string& path) {
  std::vector<uint64_t> out;
  for (const LogEntry& e : ReadLog(path)) out.push_back(e.serial);
  return out;
}

// Replaced between two devices: the next lines go to the file the path names now, and a
// restart takes no number twice.
TEST(LogReplaced, BetweenTwoDevicesTheLinesGoToTheFileNamedNow) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  {
    ProductionLog log(path);
    uint64_t lowest = 1;
    for (int i = 0; i < 3; ++i) lowest = ReserveAndComplete(log, lowest) + 1;
    // The text is the same but the file is another one, so only a log that looks at the path again
    // writes the last three lines where they can be found.
    ReplaceByRename(path, Slurp(path));
    for (int i = 0; i < 3; ++i) lowest = ReserveAndComplete(log, lowest) + 1;
  }
  EXPECT_EQ(SerialsIn(path), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  ProductionLog restarted(path);
  // The restarted log begins at a lower bound of 1 and has to find 1 to 6 used from the file
  // alone.
  EXPECT_EQ(ReserveAndComplete(restarted, 1), 7u);
  for (const LogEntry& e : ReadLog(path)) EXPECT_EQ(e.result, "ok");
}

// Replaced while a device is written: its reserved line was copied, so it is completed where it
// is now; when the new file lacks it, the final line is appended there.
TEST(LogReplaced, DuringADeviceTheLineIsCompletedInTheFileNamedNow) {
  for (bool copied : {true, false}) {
    SCOPED_TRACE(copied ? "reserved line copied" : "reserved line dropped");
    TempDir dir;
    const std::string path = dir.File("log.csv");
    ProductionLog log(path);
    ReserveAndComplete(log, 1);
    // Taken before the reservation, so this text has the first device's line but not the second's.
    const std::string before = Slurp(path);
    auto r = log.Reserve(LogEntry{}, Sequence(1, 1), 2, std::nullopt);
    // The copy keeps the lines of the first device only when the reserved line is dropped.
    ReplaceByRename(path, copied ? Slurp(path) : before);
    LogEntry done = r.entry;
    done.result = "ok";
    log.Complete(r, done);
    const std::vector<LogEntry> entries = ReadLog(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].serial, 2u);
    EXPECT_EQ(entries[1].result, "ok");
    // The size rules out a line added beside the copied one as well as a line written at a wrong
    // place.
    EXPECT_EQ(Slurp(path).size(), LogHeader().size() + 1 + 2 * kLogLineLength);
  }
}

// Removed between two devices: the log is made anew and the numbers go on.
TEST(LogReplaced, RemovedLogIsMadeAnew) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  ProductionLog log(path);
  ReserveAndComplete(log, 1);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  // The new file knows nothing of number 1; it is the caller's lower bound of 2 that keeps the
  // sequence going.
  EXPECT_EQ(ReserveAndComplete(log, 2), 2u);
  EXPECT_EQ(Slurp(path).substr(0, LogHeader().size() + 1), LogHeader() + "\n");
  EXPECT_EQ(SerialsIn(path), (std::vector<uint64_t>{2}));
}

// A line edited in place (same file, same size) is read again: a number written into the log
// by hand counts as used.
TEST(LogReplaced, EditInPlaceIsReadAgain) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  ProductionLog log(path);
  ReserveAndComplete(log, 1);
  std::string text = Slurp(path);
  // What follows the header is a single line, so the rest of the text can be parsed whole.
  LogEntry edited = *ParseLogLine(text.substr(LogHeader().size() + 1));
  edited.serial = 2;
  text = LogHeader() + "\n" + LogLine(edited);
  {
    // Opening for both reading and writing keeps the file and its length, where an output stream
    // alone would empty it first.
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // The edit turned the line of number 1 into number 2. So 1 is free again and is taken first, and
  // the next call has to step over 2 to 3.
  EXPECT_EQ(ReserveAndComplete(log, 1), 1u);
  EXPECT_EQ(ReserveAndComplete(log, 1), 3u);
}

// ---- lines left reserved ---------------------------------------------------------------------

TEST(LogLeftReserved, ShownAtOpenAndMarkedInterruptedKeepingTheirNumbers) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  {
    // The object goes out of scope with a line still reserved, which leaves the file as a process
    // that died would.
    ProductionLog crashed(path);
    ReserveAndComplete(crashed, 1);
    crashed.Reserve(LogEntry{}, Sequence(1, 1), 2, std::nullopt);  // never completed
  }
  ProductionLog log(path);
  ASSERT_EQ(log.LeftReserved().size(), 1u);
  EXPECT_EQ(log.LeftReserved()[0].entry.serial, 2u);
  const std::string before = Slurp(path);
  log.MarkInterrupted();
  // Marking also empties the list in memory, so the lines are not offered a second time.
  EXPECT_TRUE(log.LeftReserved().empty());
  const std::vector<LogEntry> entries = ReadLog(path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].result, "interrupted");
  EXPECT_EQ(Slurp(path).size(), before.size());
  // An interrupted device may already carry its number, so 2 stays used.
  EXPECT_EQ(ReserveAndComplete(log, 1), 3u);
}

// A line marked interrupted whose process was still writing: its own completion wins.
TEST(LogLeftReserved, CompletionOfAMarkedLineStillLands) {
  TempDir dir;
  const std::string path = dir.File("log.csv");
  ProductionLog writing(path);
  auto r = writing.Reserve(LogEntry{}, Sequence(5, 1), 5, std::nullopt);
  // A second log on the same file sees the first one's open reservation as left over, since the
  // file alone does not show that its writer is still at work.
  ProductionLog other(path);
  ASSERT_EQ(other.LeftReserved().size(), 1u);
  other.MarkInterrupted();
  LogEntry done = r.entry;
  done.result = "ok";
  writing.Complete(r, done);
  const std::vector<LogEntry> entries = ReadLog(path);
  // One entry: the completion replaced the marked line and did not add another.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].result, "ok");
}

// ---- lists ---------------------------------------------------------------------------------

// Two processes take the values of one list of 5: each value once, each line named.
TEST(LogList, TwoProcessesTakeEachValueOnce) {
  TempDir dir;
  const std::string path = dir.File("shared.csv");
  SerialList list;
  list.name = "five.txt";
  // Each value has its line in the list and its number, 100 more than the line, so that the two
  // cannot be mixed up unnoticed below.
  for (uint64_t n = 1; n <= 5; ++n) list.values.push_back({n, 100 + n, {}});
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        ProductionLog log(path);
        for (;;) {
          auto r = log.ReserveFromList(LogEntry{}, Sequence(1, 1), list, std::nullopt);
          // The only regular way out of the loop: the list has no value left that is not in the
          // log.
          if (r.exhausted) break;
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
  // Multisets keep duplicates, so a value taken by both processes would show up in the comparison;
  // a plain set would hide it.
  std::multiset<uint64_t> serials, lines;
  for (const LogEntry& e : ReadLog(path)) {
    serials.insert(e.serial);
    lines.insert(e.listLine);
    EXPECT_EQ(e.listFile, "five.txt");
    EXPECT_EQ(e.serial, 100 + e.listLine);
  }
  EXPECT_EQ(serials, (std::multiset<uint64_t>{101, 102, 103, 104, 105}));
  EXPECT_EQ(lines, (std::multiset<uint64_t>{1, 2, 3, 4, 5}));
}

}  // namespace
