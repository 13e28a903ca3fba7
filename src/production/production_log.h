#pragma once
// The log of production runs: a CSV file with a header line and one line per device. The
// columns are defined once, in kLogColumns (name, kind of value, meaning), in the order of the
// file; the header, the writer and the reader all follow that table, and a store that keeps the
// same records elsewhere takes its column list from it.
//
// Several processes may share one log (one per programmer unit). A number is taken and its line
// reserved in one step under an exclusive lock (flock) on the log file: the reserved line is
// appended at once, so the next process sees the number as used; when the device is done the
// same line is overwritten in place. For that every device line has the same length,
// kLogLineLength bytes with its newline: the last column, `pad`, is filled with dots up to that
// length (no field holds a blank at either end, so standard CSV readers see clean values), and a
// result too long for the line is shortened.
//
// Every step under the lock works on the file the path names at that moment: when the file was
// replaced (an editor or a sync tool saving by rename) or removed, the log is opened anew, so no
// line ever goes to a file nobody sees and no number is used twice. What the log holds is read
// once when it is opened and then only the lines appended since (checked against the last line
// read), so a long log costs a device no more than a short one.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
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

// The columns, in file order.
enum class LogColumn {
  Time,
  Run,
  Serial,
  ListFile,
  ListLine,
  Written,
  Processor,
  Eeprom,
  Result,
  Verified,
  Differing,
  First,
  BitsSet,
  BitsCleared,
  ProgramSha,
  DataSha,
  FlashSha,
  ReadbackSha,
  Station,
  Port,
  Unit,
  Operator,
  Version,
  Pad,
  Count
};

enum class LogValueKind {
  Text,       // any text (UTF-8)
  Integer,    // unsigned decimal, empty when not known
  Flag,       // "yes" or "no", empty when not known
  Timestamp,  // "YYYY-MM-DDTHH:MM:SSZ", UTC
  Digest,     // SHA-256, 64 lower-case hex digits, empty when there is nothing
  FileOnly    // only for the file's in-place completion; no value of the record
};

struct LogColumnInfo {
  LogColumn column;
  const char* name;
  LogValueKind kind;
  const char* meaning;
};

inline constexpr LogColumnInfo kLogColumns[] = {
    {LogColumn::Time, "time", LogValueKind::Timestamp, "when the device was done"},
    {LogColumn::Run, "run", LogValueKind::Integer,
     "the run: one more than the largest run in the log when it began"},
    {LogColumn::Serial, "serial", LogValueKind::Integer,
     "the serial number (a list's hex bytes: their value, big-endian)"},
    {LogColumn::ListFile, "list_file", LogValueKind::Text,
     "the list of values the number came from (empty: a sequence)"},
    {LogColumn::ListLine, "list_line", LogValueKind::Integer, "its line in that list"},
    {LogColumn::Written, "written", LogValueKind::Text, "the field's bytes in hex, as written"},
    {LogColumn::Processor, "processor", LogValueKind::Text, "the processor list's item"},
    {LogColumn::Eeprom, "eeprom", LogValueKind::Text, "the EEPROM list's item"},
    {LogColumn::Result, "result", LogValueKind::Text,
     "ok, verify failed, the error text, reserved while the device is written, interrupted"},
    {LogColumn::Verified, "verified", LogValueKind::Flag, "whether the device was read back"},
    {LogColumn::Differing, "differing", LogValueKind::Integer, "the verify's differing count"},
    {LogColumn::First, "first", LogValueKind::Integer, "the first differing offset"},
    {LogColumn::BitsSet, "bits_set", LogValueKind::Integer, "bits the device has set"},
    {LogColumn::BitsCleared, "bits_cleared", LogValueKind::Integer, "bits the device has clear"},
    {LogColumn::ProgramSha, "program_sha256", LogValueKind::Digest,
     "the program memory as written to the device"},
    {LogColumn::DataSha, "data_sha256", LogValueKind::Digest,
     "the data memory as written to the device"},
    {LogColumn::FlashSha, "flash_sha256", LogValueKind::Digest,
     "the EEPROM as written to the device"},
    {LogColumn::ReadbackSha, "readback_sha256", LogValueKind::Digest,
     "what the verify read back of the memory holding the number"},
    {LogColumn::Station, "station", LogValueKind::Text, "the computer's host name"},
    {LogColumn::Port, "port", LogValueKind::Text, "the COM name of the unit's port"},
    {LogColumn::Unit, "unit", LogValueKind::Text, "the device the port is mapped to"},
    {LogColumn::Operator, "operator", LogValueKind::Text, "who ran it (a setting)"},
    {LogColumn::Version, "version", LogValueKind::Text, "the program's version"},
    {LogColumn::Pad, "pad", LogValueKind::FileOnly, "dots up to the fixed line length"},
};
static_assert(std::size(kLogColumns) == static_cast<size_t>(LogColumn::Count));

struct LogEntry {
  std::string time;
  uint64_t run = 0;
  uint64_t serial = 0;
  std::string listFile;
  uint64_t listLine = 0;  // 0: no list
  std::string written;
  std::string processor;
  std::string eeprom;
  std::string result;
  std::optional<bool> verified;
  std::optional<VerifyCounts> verify;
  std::string programSha;
  std::string dataSha;
  std::string flashSha;
  std::string readbackSha;
  std::string station;
  std::string port;
  std::string unit;
  std::string operatorName;
  std::string version;
  bool operator==(const LogEntry&) const = default;
};

// The header line (without newline): the column names of kLogColumns.
const std::string& LogHeader();
constexpr size_t kLogLineLength = 1024;
constexpr const char* kResultOk = "ok";
constexpr const char* kResultVerifyFailed = "verify failed";
constexpr const char* kResultReserved = "reserved";
constexpr const char* kResultInterrupted = "interrupted";

// The values of an entry in column order, the pad column empty.
std::vector<std::string> LogValues(const LogEntry& entry);
// The fields of an entry as one CSV line without the pad column and newline; the result is
// shortened (ending in "...") when the line would not fit kLogLineLength.
std::string LogFields(const LogEntry& entry);
// LogFields, the pad column's dots up to kLogLineLength - 1, then the newline.
std::string LogLine(const LogEntry& entry);
// A device line back (also LogFields without the pad column); nothing for the header or a line
// that is not one. Lines of the earlier
// 14-column layout (blank-padded) are read too, so their numbers stay used.
std::optional<LogEntry> ParseLogLine(const std::string& line);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string IsoTimeUtc(std::chrono::system_clock::time_point when);

// Every device line of the log file, in file order; an empty list when the file does not exist.
// Throws LogError when it exists but cannot be read.
std::vector<LogEntry> ReadLog(const std::string& path);
// The serial number of the log's last line, for continuing a run after a restart.
std::optional<uint64_t> LastLoggedSerial(const std::string& path);

// Where the next number comes from: a sequence (start, start + step, ...) or a list of values.
struct ListValue {
  uint64_t line = 0;           // 1-based line in the list file
  uint64_t serial = 0;         // a decimal value, or the hex bytes' value
  std::vector<uint8_t> bytes;  // hex bytes: written as they stand; empty: encode serial
};
struct SerialList {
  std::string name;  // as the log names it
  std::vector<ListValue> values;
};

// The columns a store of device lines keeps (every column but those of the file alone: pad).
std::vector<std::string> StoredLogColumns();
// An entry's values in the order of StoredLogColumns, and an entry back from them (nothing when
// they are not one).
std::vector<std::string> StoredLogValues(const LogEntry& entry);
std::optional<LogEntry> LogEntryOfStored(const std::vector<std::string>& values);

// Where a production run takes its numbers and logs its devices: the CSV file (ProductionLog)
// or a database shared by stations on several machines.
class RunLog {
 public:
  struct Reservation {
    bool fits = true;        // false: the number did not fit its field; nothing was written
    bool exhausted = false;  // the list has no unused value left; nothing was written
    uint64_t serial = 0;
    std::vector<uint8_t> field;  // the bytes to write
    off_t offset = 0;            // of the reserved line (the CSV file)
    int64_t row = 0;             // of the reserved row (a database)
    LogEntry entry;              // the reserved line's fields (result "reserved")
  };
  // A line left "reserved" (a run that ended while writing a device).
  struct Left {
    off_t offset = 0;
    int64_t row = 0;
    LogEntry entry;
  };
  virtual ~RunLog() = default;
  // The next number of the sequence (or reuse), and its line reserved; see ProductionLog.
  virtual Reservation Reserve(LogEntry entry, const SerialSetting& setting, uint64_t lowest,
                              std::optional<uint64_t> reuse) = 0;
  // The next value of a list (or the line reuseLine), and its line reserved.
  virtual Reservation ReserveFromList(LogEntry entry, const SerialSetting& setting,
                                      const SerialList& list,
                                      std::optional<uint64_t> reuseLine) = 0;
  // The device's final line over its reserved one.
  virtual void Complete(const Reservation& reservation, const LogEntry& entry) = 0;
  // Lines left reserved when the log was opened, and marking them "interrupted".
  virtual std::vector<Left> LeftReserved() const = 0;
  virtual void MarkInterrupted() = 0;
  // The log as messages name it (a file's path, a database's series).
  virtual std::string Where() const = 0;
};

class ProductionLog : public RunLog {
 public:
  // Opens the log, creating it when missing, and reads what it holds; throws LogError with the
  // OS message.
  explicit ProductionLog(const std::string& path);
  ~ProductionLog() override;
  ProductionLog(const ProductionLog&) = delete;
  ProductionLog& operator=(const ProductionLog&) = delete;

  // Under the lock, on the file the path names now: takes run number = largest run + 1 when
  // entry.run is 0; takes the number reuse when given, else the first number of the sequence
  // setting.start, setting.start + setting.step, ... that is not below `lowest` and not used by
  // any line of the log; encodes it, and appends the reserved line (the header first when the
  // file is empty). entry gives the devices, digests and station. Throws LogError on a file
  // error.
  Reservation Reserve(LogEntry entry, const SerialSetting& setting, uint64_t lowest,
                      std::optional<uint64_t> reuse) override;
  // The same with the values of a list: the first value whose line the log does not hold for
  // this list, or the line reuseLine when given.
  Reservation ReserveFromList(LogEntry entry, const SerialSetting& setting,
                              const SerialList& list, std::optional<uint64_t> reuseLine) override;
  // Overwrites the reserved line with the device's final line, under the lock, and flushes it.
  // When the file was replaced meanwhile the line is looked for in the file named now, and
  // appended there when it is not found.
  void Complete(const Reservation& reservation, const LogEntry& entry) override;

  // Lines left "reserved" when the log was opened (a run that ended while writing a device).
  std::vector<Left> LeftReserved() const override { return leftReserved_; }
  // Marks those lines "interrupted" (their numbers stay used); a line completed meanwhile by
  // the process that reserved it is left as it is.
  void MarkInterrupted() override;
  std::string Where() const override { return path_; }

  const std::string& Path() const { return path_; }

 private:
  class Lock;
  // Opens the file the path names now, locked; reopens after a replacement.
  void OpenLocked();
  // Brings what is known of the log up to the file's end.
  void Refresh();
  void Rescan();
  void Learn(const std::string& line, off_t offset, bool atOpen);
  // Appends the reserved line (header or newline first where needed).
  Reservation Append(Reservation r, LogEntry entry);
  // The system's part (production_log_file*.cpp): the file the path names opened and locked
  // for one step, the lock released, the file closed; which file is held (a replacement by
  // rename holds another), its size, positioned reads and writes (flush: to the disk).
  struct FileId {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool operator==(const FileId&) const = default;
  };
  void UnlockFile();
  void CloseFile();
  FileId HeldFile();
  void WriteAt(off_t offset, const std::string& text, bool flush);
  std::string ReadRange(off_t from, size_t length);
  off_t FileSize();

  std::string path_;
  int fd_ = -1;
  // What is known of the file read so far.
  FileId id_;
  bool known_ = false;
  off_t scanned_ = 0;     // every whole line below this offset has been read
  std::string lastLine_;  // the last whole line read, with its newline
  std::set<uint64_t> serials_;
  std::set<std::pair<std::string, uint64_t>> listLines_;
  uint64_t largestRun_ = 0;
  bool opening_ = true;
  std::vector<Left> leftReserved_;
};

}  // namespace veldrix
