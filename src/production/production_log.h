#pragma once
// The log of production runs: a CSV file with a header line and one line per device.
//
//   time,run,serial,written,processor,eeprom,result,differing,first,bits_set,bits_cleared,
//   program_sha256,data_sha256,flash_sha256
//
//   time      ISO 8601 UTC time at which the device was done ("2026-12-22T07:30:00Z")
//   run       number of the run: one more than the largest run in the log when it began
//   serial    the serial number (decimal); written: the field's bytes in hex as written
//   result    "ok", "verify failed", the error text, or "reserved" while the device is written
//   differing .. bits_cleared   the verify's counts (empty when the device had no verify)
//   *_sha256  SHA-256 of the image files written (empty for a memory without a file)
//
// Several processes may share one log (one per programmer unit). A number is taken and its line
// reserved in one step under an exclusive lock (flock) on the log file: the reserved line is
// appended at once, so the next process sees the number as used; when the device is done the
// same line is overwritten in place. For that every device line has the same length,
// kLogLineLength bytes with its newline: it is padded with blanks, and a result too long for it
// is shortened. Each line goes to the file with one write; a device's final line is flushed to
// the disk at once.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "production/serial_number.h"

namespace veldrix {

class LogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VerifyCounts {
  size_t differing = 0;
  size_t first = 0;
  size_t bitsSet = 0;
  size_t bitsCleared = 0;
  bool operator==(const VerifyCounts&) const = default;
};

struct LogEntry {
  std::string time;
  uint64_t run = 0;
  uint64_t serial = 0;
  std::string written;
  std::string processor;
  std::string eeprom;
  std::string result;
  std::optional<VerifyCounts> verify;
  std::string programSha;
  std::string dataSha;
  std::string flashSha;
  bool operator==(const LogEntry&) const = default;
};

constexpr const char* kLogHeader =
    "time,run,serial,written,processor,eeprom,result,differing,first,bits_set,bits_cleared,"
    "program_sha256,data_sha256,flash_sha256";
constexpr size_t kLogLineLength = 512;
constexpr const char* kResultOk = "ok";
constexpr const char* kResultVerifyFailed = "verify failed";
constexpr const char* kResultReserved = "reserved";

// The fields of an entry as one CSV line without padding and newline; the result is shortened
// (ending in "...") when the padded line would not fit kLogLineLength.
std::string LogFields(const LogEntry& entry);
// LogFields padded with blanks to kLogLineLength - 1, then the newline.
std::string LogLine(const LogEntry& entry);
// A device line back (blanks at its end and a CR or LF are ignored); nothing for the header or a
// line that is not one.
std::optional<LogEntry> ParseLogLine(const std::string& line);
// The log's columns by name (kLogHeader split), an entry's fields in that order, and an entry
// back from them (nothing when they are not one): the same fields as the CSV line holds, for a
// log kept elsewhere.
std::vector<std::string> LogColumns();
std::vector<std::string> LogValues(const LogEntry& entry);
std::optional<LogEntry> LogEntryOf(const std::vector<std::string>& fields);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string IsoTimeUtc(std::chrono::system_clock::time_point when);

// Every device line of the log file, in file order; an empty list when the file does not exist.
// Throws LogError when it exists but cannot be read.
std::vector<LogEntry> ReadLog(const std::string& path);
// The serial number of the log's last line, for continuing a run after a restart.
std::optional<uint64_t> LastLoggedSerial(const std::string& path);

// Where a production run takes its numbers and logs its devices: the CSV file (ProductionLog)
// or a database shared by several stations.
class RunLog {
 public:
  virtual ~RunLog() = default;
  struct Reservation {
    bool fits = true;  // false: the number did not fit its field; nothing was written
    uint64_t serial = 0;
    off_t offset = 0;  // of the reserved line (the CSV file)
    int64_t row = 0;   // of the reserved row (a database)
    LogEntry entry;    // the reserved line's fields (result "reserved")
  };
  // Takes run number = the next run of the log when entry.run is 0; takes the number reuse when
  // given, else the first number of the sequence setting.start, setting.start + setting.step, ...
  // that is not below `lowest` and not used by any device of the log; encodes it and records
  // the reserved line, so that no other process takes the number. Throws LogError (or the
  // store's own error) when it cannot be written.
  virtual Reservation Reserve(LogEntry entry, const SerialSetting& setting, uint64_t lowest,
                              std::optional<uint64_t> reuse) = 0;
  // The device's final line over the reserved one.
  virtual void Complete(const Reservation& reservation, const LogEntry& entry) = 0;
};

class ProductionLog : public RunLog {
 public:
  // Opens the log, creating it when missing; throws LogError with the OS message.
  explicit ProductionLog(const std::string& path);
  ~ProductionLog();
  ProductionLog(const ProductionLog&) = delete;
  ProductionLog& operator=(const ProductionLog&) = delete;

  // Under the lock: reads the log; takes run number = largest run + 1 when entry.run is 0;
  // takes the number reuse when given, else the first number of the sequence setting.start,
  // setting.start + setting.step, ... that is not below `lowest` and not used by any line of the
  // log; encodes it, and appends the reserved line (the header first when the file is empty). entry
  // gives the devices and digests. Throws LogError on a file error.
  Reservation Reserve(LogEntry entry, const SerialSetting& setting, uint64_t lowest,
                      std::optional<uint64_t> reuse) override;
  // Overwrites the reserved line with the device's final line, under the lock, and flushes it.
  void Complete(const Reservation& reservation, const LogEntry& entry) override;

  const std::string& Path() const { return path_; }

 private:
  class Lock;
  // The exclusive lock on the log for one step (production_log_file*.cpp: the system's part).
  void LockFile() const;
  void UnlockFile() const;
  // flush: fdatasync after the write.
  void WriteAt(off_t offset, const std::string& text, bool flush);
  std::string ReadAll();

  std::string path_;
  int fd_ = -1;
};

}  // namespace veldrix
