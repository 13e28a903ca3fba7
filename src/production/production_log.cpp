#include "production/production_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace veldrix {

namespace {

constexpr size_t kFieldCount = 14;

std::string Quoted(const std::string& field) {
  std::string clean;
  for (char c : field) clean += (c == '\r' || c == '\n') ? ' ' : c;
  const bool quote = clean.find_first_of(",\"") != std::string::npos ||
                     (!clean.empty() && (clean.front() == ' ' || clean.back() == ' '));
  if (!quote) return clean;
  std::string out = "\"";
  for (char c : clean) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + Quoted(fields[i]);
  return out;
}

std::vector<std::string> FieldsOf(const LogEntry& e, const std::string& result) {
  auto count = [&](size_t VerifyCounts::*member) {
    return e.verify ? std::to_string((*e.verify).*member) : std::string();
  };
  return {e.time,
          std::to_string(e.run),
          std::to_string(e.serial),
          e.written,
          e.processor,
          e.eeprom,
          result,
          count(&VerifyCounts::differing),
          count(&VerifyCounts::first),
          count(&VerifyCounts::bitsSet),
          count(&VerifyCounts::bitsCleared),
          e.programSha,
          e.dataSha,
          e.flashSha};
}

// Splits one CSV line; false when a quote is not closed.
bool SplitCsv(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string cur;
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cur += '"';
        ++i;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == ',') {
      fields.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  fields.push_back(cur);
  return !inQuotes;
}

std::string OsError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::vector<LogEntry> EntriesOf(const std::string& text) {
  std::vector<LogEntry> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (auto e = ParseLogLine(line)) entries.push_back(*e);
  return entries;
}

}  // namespace

std::string LogFields(const LogEntry& entry) {
  std::string line = Join(FieldsOf(entry, entry.result));
  if (line.size() < kLogLineLength) return line;
  // Shorten the result until the line fits.
  std::string result = entry.result;
  while (!result.empty() && line.size() >= kLogLineLength) {
    result.pop_back();
    line = Join(FieldsOf(entry, result + "..."));
  }
  return line;
}

std::string LogLine(const LogEntry& entry) {
  std::string line = LogFields(entry);
  line.resize(kLogLineLength - 1, ' ');
  return line + "\n";
}

std::optional<LogEntry> ParseLogLine(const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  std::vector<std::string> f;
  if (!SplitCsv(line, f)) return std::nullopt;
  return LogEntryOf(f);
}

std::vector<std::string> LogColumns() {
  std::vector<std::string> columns;
  SplitCsv(kLogHeader, columns);
  return columns;
}

std::vector<std::string> LogValues(const LogEntry& entry) { return FieldsOf(entry, entry.result); }

std::optional<LogEntry> LogEntryOf(const std::vector<std::string>& f) {
  if (f.size() != kFieldCount) return std::nullopt;
  LogEntry e;
  e.time = f[0];
  const auto run = ParseDecimal(f[1]);
  const auto serial = ParseDecimal(f[2]);
  if (!run || !serial) return std::nullopt;
  e.run = *run;
  e.serial = *serial;
  e.written = f[3];
  e.processor = f[4];
  e.eeprom = f[5];
  e.result = f[6];
  if (!f[7].empty()) {
    const auto a = ParseDecimal(f[7]), b = ParseDecimal(f[8]), c = ParseDecimal(f[9]),
               d = ParseDecimal(f[10]);
    if (!a || !b || !c || !d) return std::nullopt;
    e.verify = VerifyCounts{*a, *b, *c, *d};
  }
  e.programSha = f[11];
  e.dataSha = f[12];
  e.flashSha = f[13];
  return e;
}

std::string IsoTimeUtc(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::vector<LogEntry> ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return {};
    throw LogError(OsError("cannot read the log", path));
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw LogError(OsError("cannot read the log", path));
  return EntriesOf(text);
}

std::optional<uint64_t> LastLoggedSerial(const std::string& path) {
  const std::vector<LogEntry> entries = ReadLog(path);
  if (entries.empty()) return std::nullopt;
  return entries.back().serial;
}

// ---- the shared log ----------------------------------------------------------------------

// The file itself (open, lock, positioned reads and writes): production_log_file.cpp on POSIX
// systems, production_log_file_win32.cpp on Windows.

class ProductionLog::Lock {
 public:
  explicit Lock(const ProductionLog& log) : log_(log) { log_.LockFile(); }
  ~Lock() { log_.UnlockFile(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  const ProductionLog& log_;
};

ProductionLog::Reservation ProductionLog::Reserve(LogEntry entry, const SerialSetting& setting,
                                                  uint64_t lowest, std::optional<uint64_t> reuse) {
  Lock lock(*this);
  std::string text = ReadAll();
  const std::vector<LogEntry> entries = EntriesOf(text);
  Reservation r;
  if (entry.run == 0) {
    uint64_t largest = 0;
    for (const LogEntry& e : entries) largest = std::max(largest, e.run);
    entry.run = largest + 1;
  }
  uint64_t serial = 0;
  if (reuse) {
    serial = *reuse;
  } else {
    std::set<uint64_t> used;
    for (const LogEntry& e : entries) used.insert(e.serial);
    serial = setting.start;
    // Up to `lowest`, then past every number the log has: arithmetic in steps, so that a long
    // log is not walked one number at a time below lowest.
    if (lowest > serial) {
      const uint64_t steps = (lowest - serial + setting.step - 1) / setting.step;
      if (steps > (std::numeric_limits<uint64_t>::max() - serial) / setting.step) {
        r.fits = false;
        r.serial = lowest;
        return r;
      }
      serial += steps * setting.step;
    }
    while (used.count(serial)) {
      if (serial > std::numeric_limits<uint64_t>::max() - setting.step) {
        r.fits = false;
        r.serial = serial;
        return r;
      }
      serial += setting.step;
    }
  }
  r.serial = serial;
  if (!SerialFits(serial, setting)) {
    r.fits = false;
    return r;
  }
  entry.serial = serial;
  entry.written = BytesHex(EncodeSerial(serial, setting));
  entry.result = kResultReserved;
  entry.verify.reset();
  if (entry.time.empty()) entry.time = IsoTimeUtc(std::chrono::system_clock::now());
  // A log that does not end in a newline (cut off by hand) gets one, so the line starts clean.
  std::string lead;
  if (text.empty()) lead = std::string(kLogHeader) + "\n";
  else if (text.back() != '\n') lead = "\n";
  r.offset = static_cast<off_t>(text.size() + lead.size());
  r.entry = entry;
  // One write: the other processes see the number taken as soon as the lock is released. The
  // line reaches the disk with the device's own line (Complete), a few seconds later.
  WriteAt(static_cast<off_t>(text.size()), lead + LogLine(entry), false);
  return r;
}

void ProductionLog::Complete(const Reservation& reservation, const LogEntry& entry) {
  Lock lock(*this);
  WriteAt(reservation.offset, LogLine(entry), true);
}

}  // namespace veldrix
