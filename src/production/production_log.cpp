/*
 * Keeps a production log as CSV text in which every device has one line, and hands out serial
 * numbers so that processes sharing the file do not take the same one. A reservation locks the
 * file, catches up with lines added by others, picks a number or list value and appends a reserved
 * line; Complete later overwrites that line with the result. Padding lines to one length is what
 * makes the overwrite possible. The numbers, list lines and largest run seen so far are cached in
 * memory and brought up to date by Refresh, which has to run under the lock before they are used.
 */
#include "production/production_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace veldrix {

namespace {

constexpr size_t kColumnCount = static_cast<size_t>(LogColumn::Count);
// The earlier layout: time .. bits_cleared, the three file digests; blank-padded.
constexpr size_t kLegacyColumnCount = 14;

size_t Col(LogColumn c) { return static_cast<size_t>(c); }

// A field as the file holds it: line breaks become blanks, blanks at the ends go (a standard
// reader would keep them as part of the value), and a comma or quote puts it in quotes.
std::string Quoted(const std::string& field) {
  std::string clean;
  for (char c : field) clean += (c == '\r' || c == '\n') ? ' ' : c;
  const size_t first = clean.find_first_not_of(' ');
  clean = first == std::string::npos ? "" : clean.substr(first, clean.find_last_not_of(' ') + 1 - first);
  if (clean.find_first_of(",\"") == std::string::npos) return clean;
  // Quotes inside the field are doubled, as SplitCsv expects: say "hi", ok becomes "say ""hi"",
  // ok".
  std::string out = "\"";
  for (char c : clean) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The columns but the pad column.
std::string Join(const std::vector<std::string>& values) {
  std::string out;
  // The loop stops one short of the end, so the pad column has to stay the last one.
  for (size_t i = 0; i + 1 < values.size(); ++i) out += (i ? "," : "") + Quoted(values[i]);
  return out;
}

// Splits one CSV line; false when a quote is not closed.
bool SplitCsv(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string cur;
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      // The doubled quote has to be tested first; otherwise its first half would close the field.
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
  // The last field has no comma after it. "a,b," therefore gives three fields, the last empty, and
  // an empty line gives one.
  fields.push_back(cur);
  return !inQuotes;
}

// Reads errno, so it has to be called before anything else can change it after the failure.
std::string OsError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Lines that do not parse as a device, such as the header, are skipped without an error.
std::vector<LogEntry> EntriesOf(const std::string& text) {
  std::vector<LogEntry> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (auto e = ParseLogLine(line)) entries.push_back(*e);
  return entries;
}

// Empty text counts as 0 and succeeds; false is kept for text that is there but is not a number.
bool OptionalNumber(const std::string& text, uint64_t& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  const auto v = ParseDecimal(text);
  if (!v) return false;
  value = *v;
  return true;
}

// The same device's line: what a reservation fixes and a completion keeps (the time is that of
// the reservation, then that of the end).
bool SameDevice(const LogEntry& a, const LogEntry& b) {
  return a.run == b.run && a.serial == b.serial && a.station == b.station &&
         a.port == b.port && a.listFile == b.listFile && a.listLine == b.listLine;
}

// A line still waiting for its device's result.
bool Waiting(const LogEntry& e) {
  // An interrupted line still counts as waiting, so that a device which finishes after
  // MarkInterrupted has marked its line can still put its result there.
  return e.result == kResultReserved || e.result == kResultInterrupted;
}

// A device line's fields (the current layout, with or without the pad column, or the earlier
// 14-column one) as an entry; nothing when they are not one.
std::optional<LogEntry> EntryOfFields(std::vector<std::string> f);

}  // namespace

const std::string& LogHeader() {
  static const std::string header = [] {
    std::string h;
    for (const LogColumnInfo& c : kLogColumns) h += (h.empty() ? "" : ",") + std::string(c.name);
    return h;
  }();
  return header;
}

// The values come in LogColumn order, with the pad column left empty. What is not known becomes
// empty text rather than 0 or "no", so a verification that found 0 differences stays distinct from
// one that was not made.
std::vector<std::string> LogValues(const LogEntry& e) {
  std::vector<std::string> v(kColumnCount);
  auto count = [&](size_t VerifyCounts::*member) {
    return e.verify ? std::to_string((*e.verify).*member) : std::string();
  };
  v[Col(LogColumn::Time)] = e.time;
  v[Col(LogColumn::Run)] = std::to_string(e.run);
  v[Col(LogColumn::Serial)] = std::to_string(e.serial);
  v[Col(LogColumn::ListFile)] = e.listFile;
  v[Col(LogColumn::ListLine)] = e.listLine ? std::to_string(e.listLine) : "";
  v[Col(LogColumn::Written)] = e.written;
  v[Col(LogColumn::Processor)] = e.processor;
  v[Col(LogColumn::Eeprom)] = e.eeprom;
  v[Col(LogColumn::Result)] = e.result;
  v[Col(LogColumn::Verified)] = e.verified ? (*e.verified ? "yes" : "no") : "";
  v[Col(LogColumn::Differing)] = count(&VerifyCounts::differing);
  v[Col(LogColumn::First)] = count(&VerifyCounts::first);
  v[Col(LogColumn::BitsSet)] = count(&VerifyCounts::bitsSet);
  v[Col(LogColumn::BitsCleared)] = count(&VerifyCounts::bitsCleared);
  v[Col(LogColumn::ProgramSha)] = e.programSha;
  v[Col(LogColumn::DataSha)] = e.dataSha;
  v[Col(LogColumn::FlashSha)] = e.flashSha;
  v[Col(LogColumn::ReadbackSha)] = e.readbackSha;
  v[Col(LogColumn::Station)] = e.station;
  v[Col(LogColumn::Port)] = e.port;
  v[Col(LogColumn::Unit)] = e.unit;
  v[Col(LogColumn::Operator)] = e.operatorName;
  v[Col(LogColumn::Version)] = e.version;
  return v;
}

std::vector<std::string> StoredLogColumns() {
  std::vector<std::string> names;
  for (const LogColumnInfo& c : kLogColumns) {
    if (c.kind != LogValueKind::FileOnly) names.emplace_back(c.name);
  }
  return names;
}

// Leaves out the same columns as StoredLogColumns, so name and value match by position. This
// relies on kLogColumns having the order of LogColumn.
std::vector<std::string> StoredLogValues(const LogEntry& entry) {
  const std::vector<std::string> all = LogValues(entry);
  std::vector<std::string> stored;
  for (size_t i = 0; i < all.size(); ++i) {
    if (kLogColumns[i].kind != LogValueKind::FileOnly) stored.push_back(all[i]);
  }
  return stored;
}

// The reverse of StoredLogValues: file-only columns are filled with empty text to bring the others
// back to their positions. Too few or too many values give nothing, since a shifted row would put
// values under the wrong names.
std::optional<LogEntry> LogEntryOfStored(const std::vector<std::string>& values) {
  std::vector<std::string> all;
  size_t next = 0;
  for (const LogColumnInfo& c : kLogColumns) {
    if (c.kind == LogValueKind::FileOnly) {
      all.emplace_back();
    } else {
      if (next >= values.size()) return std::nullopt;
      all.push_back(values[next++]);
    }
  }
  if (next != values.size()) return std::nullopt;
  return EntryOfFields(std::move(all));
}

// Only the result is shortened to make a line fit, one character at a time from its end. The line
// is joined again each round because quoting can change its length. The dots cost three
// characters, so "abcdef" first grows to "abcde..." and becomes shorter than it was only at
// "ab...".
std::string LogFields(const LogEntry& entry) {
  std::vector<std::string> values = LogValues(entry);
  std::string line = Join(values);
  // Room for the pad column's comma and the newline.
  if (line.size() + 2 <= kLogLineLength) return line;
  std::string result = values[Col(LogColumn::Result)];
  while (!result.empty() && line.size() + 2 > kLogLineLength) {
    result.pop_back();
    values[Col(LogColumn::Result)] = result + "...";
    line = Join(values);
  }
  return line;
}

// With fields of at most kLogLineLength - 2 characters, the comma, the dots and the newline bring
// the line to exactly kLogLineLength. Complete depends on this when it writes a result over a
// reservation.
std::string LogLine(const LogEntry& entry) {
  std::string line = LogFields(entry) + ",";
  // The test keeps resize from cutting a line that is already longer.
  if (line.size() < kLogLineLength - 1) line.resize(kLogLineLength - 1, '.');
  return line + "\n";
}

std::optional<LogEntry> ParseLogLine(const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::vector<std::string> f;
  if (!SplitCsv(line, f)) return std::nullopt;
  return EntryOfFields(std::move(f));
}

namespace {

std::optional<LogEntry> EntryOfFields(std::vector<std::string> f) {
  LogEntry e;
  if (f.size() == kLegacyColumnCount) {
    // time,run,serial,written,processor,eeprom,result,differing,first,bits_set,bits_cleared,
    // program_sha256,data_sha256,flash_sha256, the last one followed by blanks.
    while (!f.back().empty() && f.back().back() == ' ') f.back().pop_back();
    std::vector<std::string> g(kColumnCount);
    const LogColumn order[] = {LogColumn::Time,       LogColumn::Run,       LogColumn::Serial,
                               LogColumn::Written,    LogColumn::Processor, LogColumn::Eeprom,
                               LogColumn::Result,     LogColumn::Differing, LogColumn::First,
                               LogColumn::BitsSet,    LogColumn::BitsCleared,
                               LogColumn::ProgramSha, LogColumn::DataSha,   LogColumn::FlashSha};
    for (size_t i = 0; i < kLegacyColumnCount; ++i) g[Col(order[i])] = f[i];
    f = g;
  } else if (f.size() == kColumnCount - 1) {
    f.emplace_back();  // the fields alone, as a run prints them
  } else if (f.size() != kColumnCount) {
    return std::nullopt;
  }
  e.time = f[Col(LogColumn::Time)];
  const auto run = ParseDecimal(f[Col(LogColumn::Run)]);
  const auto serial = ParseDecimal(f[Col(LogColumn::Serial)]);
  // Run and serial are required; this also rejects lines of text that happen to have the right
  // number of fields.
  if (!run || !serial) return std::nullopt;
  e.run = *run;
  e.serial = *serial;
  e.listFile = f[Col(LogColumn::ListFile)];
  if (!OptionalNumber(f[Col(LogColumn::ListLine)], e.listLine)) return std::nullopt;
  e.written = f[Col(LogColumn::Written)];
  e.processor = f[Col(LogColumn::Processor)];
  e.eeprom = f[Col(LogColumn::Eeprom)];
  e.result = f[Col(LogColumn::Result)];
  const std::string& verified = f[Col(LogColumn::Verified)];
  if (verified == "yes") e.verified = true;
  else if (verified == "no") e.verified = false;
  else if (!verified.empty()) return std::nullopt;
  // The differing count decides for all four: when it is empty there are no counts, otherwise each
  // of the four has to be a number or the whole line is refused.
  if (!f[Col(LogColumn::Differing)].empty()) {
    VerifyCounts c;
    const auto a = ParseDecimal(f[Col(LogColumn::Differing)]);
    const auto b = ParseDecimal(f[Col(LogColumn::First)]);
    const auto s = ParseDecimal(f[Col(LogColumn::BitsSet)]);
    const auto d = ParseDecimal(f[Col(LogColumn::BitsCleared)]);
    if (!a || !b || !s || !d) return std::nullopt;
    c = VerifyCounts{*a, *b, *s, *d};
    e.verify = c;
  }
  e.programSha = f[Col(LogColumn::ProgramSha)];
  e.dataSha = f[Col(LogColumn::DataSha)];
  e.flashSha = f[Col(LogColumn::FlashSha)];
  e.readbackSha = f[Col(LogColumn::ReadbackSha)];
  e.station = f[Col(LogColumn::Station)];
  e.port = f[Col(LogColumn::Port)];
  e.unit = f[Col(LogColumn::Unit)];
  e.operatorName = f[Col(LogColumn::Operator)];
  e.version = f[Col(LogColumn::Version)];
  return e;
}

}  // namespace

// Always UTC, so that times from different stations compare directly; the epoch gives
// 1970-01-01T00:00:00Z.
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
    // A log that does not exist yet is an empty log; any other failure to open it is an error.
    if (errno == ENOENT) return {};
    throw LogError(OsError("cannot read the log", path));
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw LogError(OsError("cannot read the log", path));
  return EntriesOf(text);
}

// The serial of the last device line in file order, which need not be the largest, and a line that
// is only reserved counts too.
std::optional<uint64_t> LastLoggedSerial(const std::string& path) {
  const std::vector<LogEntry> entries = ReadLog(path);
  if (entries.empty()) return std::nullopt;
  return entries.back().serial;
}

// ---- the shared log ----------------------------------------------------------------------

class ProductionLog::Lock {
 public:
  // Holds the file lock for the lifetime of the object, so each early return or exception in a
  // method that uses it releases the lock.
  explicit Lock(ProductionLog& log) : log_(log) { log_.OpenLocked(); }
  ~Lock() { log_.UnlockFile(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  ProductionLog& log_;
};

ProductionLog::ProductionLog(const std::string& path) : path_(path) {
  Lock lock(*this);
  Refresh();
  // From here on Learn no longer collects reserved lines: one that turns up later may belong to a
  // device still being worked on, and MarkInterrupted must not touch it.
  opening_ = false;
}

ProductionLog::~ProductionLog() { CloseFile(); }

// Takes one line into the caches. Its serial counts as used whatever the result, so a number from
// a failed or interrupted device is not given out again by the search in Reserve.
void ProductionLog::Learn(const std::string& line, off_t offset, bool atOpen) {
  const auto e = ParseLogLine(line);
  if (!e) return;
  serials_.insert(e->serial);
  if (e->listLine) listLines_.insert({e->listFile, e->listLine});
  largestRun_ = std::max(largestRun_, e->run);
  if (atOpen && e->result == kResultReserved) leftReserved_.push_back({offset, 0, *e});
}

// Forgets what was read and ties the caches to the file now held. With scanned_ at 0, the rest of
// Refresh reads the file from its start.
void ProductionLog::Rescan() {
  serials_.clear();
  listLines_.clear();
  largestRun_ = 0;
  scanned_ = 0;
  lastLine_.clear();
  id_ = HeldFile();
  known_ = true;
}

// Brings the caches up to date by reading only what was added: with scanned_ at 1000 and a size of
// 1400, 400 bytes are read. The caller has to hold the lock, or the file could change between the
// checks and the read.
void ProductionLog::Refresh() {
  const FileId id = HeldFile();
  const off_t size = FileSize();
  // Another file (replaced), a shorter one, or one whose last line read is no longer where it
  // was (edited in place): read it all again.
  bool again = !known_ || !(id == id_) || size < scanned_;
  if (!again && !lastLine_.empty()) {
    // A device line may have been completed in place since: the same device counts as the same.
    const off_t at = scanned_ - static_cast<off_t>(lastLine_.size());
    const std::string now = ReadRange(at, lastLine_.size());
    const auto nowEntry = ParseLogLine(now), wasEntry = ParseLogLine(lastLine_);
    // Lines that are not device lines, such as the header, have to match byte for byte.
    again = nowEntry && wasEntry ? !SameDevice(*nowEntry, *wasEntry) : now != lastLine_;
  }
  if (again) Rescan();
  if (size <= scanned_) return;
  const std::string tail = ReadRange(scanned_, static_cast<size_t>(size - scanned_));
  size_t from = 0;
  // Only lines ended by a newline are taken. For a tail of "A\nB\nC", scanned_ moves on by 4 and C
  // stays unread, which is how Append notices that the file lacks its last newline.
  for (size_t nl; (nl = tail.find('\n', from)) != std::string::npos; from = nl + 1) {
    lastLine_ = tail.substr(from, nl + 1 - from);
    Learn(lastLine_, scanned_ + static_cast<off_t>(from), opening_);
  }
  scanned_ += static_cast<off_t>(from);
}

// Needs the lock and a Refresh before it, since the next run number and the missing-newline test
// rest on the caches. Whatever result, counts or read-back digest the entry brings are replaced or
// cleared, because they belong to the completion.
ProductionLog::Reservation ProductionLog::Append(Reservation r, LogEntry entry) {
  if (entry.run == 0) entry.run = largestRun_ + 1;
  entry.serial = r.serial;
  entry.written = BytesHex(r.field);
  entry.result = kResultReserved;
  entry.verify.reset();
  entry.verified.reset();
  entry.readbackSha.clear();
  if (entry.time.empty()) entry.time = IsoTimeUtc(std::chrono::system_clock::now());
  const off_t size = FileSize();
  // A log that does not end in a newline (cut off by hand) gets one, so the line starts clean.
  std::string lead;
  if (size == 0) lead = LogHeader() + "\n";
  else if (size > scanned_) lead = "\n";
  const std::string line = LogLine(entry);
  // Past the header or newline written in front, so that the offset is where the line itself
  // begins.
  r.offset = size + static_cast<off_t>(lead.size());
  r.entry = entry;
  // One write: the other processes see the number taken as soon as the lock is released. The
  // line reaches the disk with the device's own line (Complete), a few seconds later.
  WriteAt(size, lead + line, false);
  // This process knows its own line.
  scanned_ = r.offset + static_cast<off_t>(line.size());
  lastLine_ = line;
  serials_.insert(entry.serial);
  if (entry.listLine) listLines_.insert({entry.listFile, entry.listLine});
  largestRun_ = std::max(largestRun_, entry.run);
  return r;
}

// The lock is held from the Refresh to the write, so no other process can take the number in
// between. A number given in reuse skips the search and is accepted even if the log has it. When
// no number fits, nothing is written and fits is false.
ProductionLog::Reservation ProductionLog::Reserve(LogEntry entry, const SerialSetting& setting,
                                                  uint64_t lowest, std::optional<uint64_t> reuse) {
  Lock lock(*this);
  Refresh();
  Reservation r;
  uint64_t serial = 0;
  if (reuse) {
    serial = *reuse;
  } else {
    serial = setting.start;
    // Up to `lowest`, then past every number the log has: arithmetic in steps, so that a long
    // log is not walked one number at a time below lowest.
    if (lowest > serial) {
      // Rounds up to whole steps: start 100, step 10 and lowest 125 give (25 + 9) / 10 = 3 steps,
      // so 130. The step must not be 0, as it divides here and moves the search below.
      const uint64_t steps = (lowest - serial + setting.step - 1) / setting.step;
      // Unsigned arithmetic would wrap round to a small number, so the product is checked by
      // division before it is added.
      if (steps > (std::numeric_limits<uint64_t>::max() - serial) / setting.step) {
        r.fits = false;
        r.serial = lowest;
        return r;
      }
      serial += steps * setting.step;
    }
    // Continuing the example, if 130 and 140 are in the log, the search ends at 150.
    while (serials_.count(serial)) {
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
  r.field = EncodeSerial(serial, setting);
  // A number not taken from a list must not mark a list line as used.
  entry.listFile.clear();
  entry.listLine = 0;
  return Append(std::move(r), std::move(entry));
}

// Takes the first list value whose line is not in the log yet, or the line named by reuseLine even
// if it is. Use is tracked by list name and line, not by serial, so a serial that stands on two
// lines is handed out once for each.
ProductionLog::Reservation ProductionLog::ReserveFromList(LogEntry entry,
                                                          const SerialSetting& setting,
                                                          const SerialList& list,
                                                          std::optional<uint64_t> reuseLine) {
  Lock lock(*this);
  Refresh();
  Reservation r;
  const ListValue* value = nullptr;
  for (const ListValue& v : list.values) {
    if (reuseLine ? v.line == *reuseLine : !listLines_.count({list.name, v.line})) {
      value = &v;
      break;
    }
  }
  // Also reached when reuseLine names a line that the list does not have.
  if (!value) {
    r.exhausted = true;
    return r;
  }
  r.serial = value->serial;
  // A value that brings its own bytes is written as it stands; only a plain number is checked
  // against the setting and encoded.
  if (value->bytes.empty()) {
    if (!SerialFits(value->serial, setting)) {
      r.fits = false;
      return r;
    }
    r.field = EncodeSerial(value->serial, setting);
  } else {
    r.field = value->bytes;
  }
  entry.listFile = list.name;
  entry.listLine = value->line;
  return Append(std::move(r), std::move(entry));
}

// Tries three places in turn: the reserved offset, the same device's waiting line anywhere in the
// file, and the end of the file. Lines are compared with the reservation's entry, not the new one,
// and a line that already has a result is not overwritten.
void ProductionLog::Complete(const Reservation& reservation, const LogEntry& entry) {
  Lock lock(*this);
  const std::string line = LogLine(entry);
  const size_t length = line.size();
  // Where the reservation went, when the file is still the one it went to.
  const auto there = ParseLogLine(ReadRange(reservation.offset, length));
  if (there && Waiting(*there) && SameDevice(*there, reservation.entry)) {
    WriteAt(reservation.offset, line, true);
    return;
  }
  // The file was replaced or rewritten: the line is looked for where it is now.
  const off_t size = FileSize();
  const std::string text = ReadRange(0, static_cast<size_t>(size));
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    const auto e = ParseLogLine(text.substr(from, nl + 1 - from));
    // The length has to match exactly, since a longer line would run into the next one and a
    // shorter one would leave remains behind.
    if (e && Waiting(*e) && SameDevice(*e, reservation.entry) && nl + 1 - from == length) {
      WriteAt(static_cast<off_t>(from), line, true);
      return;
    }
  }
  // With no waiting line left to fill, the result is appended so that it is not lost.
  std::string lead;
  if (size == 0) lead = LogHeader() + "\n";
  else if (text.back() != '\n') lead = "\n";
  WriteAt(size, lead + line, true);
}

// Marks the lines that were already reserved when this log was opened. Each is read again first,
// because another process may have completed it or the file may have changed since. The list is
// then emptied, so a second call does nothing.
void ProductionLog::MarkInterrupted() {
  Lock lock(*this);
  for (const Left& left : leftReserved_) {
    const std::string text = ReadRange(left.offset, kLogLineLength);
    const auto there = ParseLogLine(text);
    if (!there || !SameDevice(*there, left.entry) || there->result != kResultReserved) continue;
    LogEntry marked = *there;
    marked.result = kResultInterrupted;
    WriteAt(left.offset, LogLine(marked), true);
  }
  leftReserved_.clear();
}

}  // namespace veldrix
