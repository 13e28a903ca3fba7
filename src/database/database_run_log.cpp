/*
 * Takes numbers from the database and, when a CSV copy is attached, repeats each step there. A
 * reservation goes to the database first; the stored row is read back as an entry and reserved in
 * the copy under the same number. Completion follows the same order, with the database row id
 * leading to the copy's line. The export reads a series' rows back the same way and writes them
 * out as CSV text.
 */
#include "database/database_run_log.h"

#include "platform/file_io.h"

namespace veldrix {

namespace {

LogEntry EntryOfRow(const std::vector<std::string>& values, uint64_t serial) {
  const std::optional<LogEntry> entry = LogEntryOfStored(values);
  if (!entry) {
    throw DatabaseError("the database row of serial number " + std::to_string(serial) +
                        " cannot be read back");
  }
  return *entry;
}

}  // namespace

DatabaseRunLog::DatabaseRunLog(const std::string& conninfo, const std::string& series,
                               std::unique_ptr<ProductionLog> copy)
    : database_(conninfo, series, StoredLogColumns()), copy_(std::move(copy)) {
  for (const DatabaseLog::Row& row : database_.Reserved()) {
    // A row that cannot be read back is left out, so MarkInterrupted() does not touch it either.
    if (const auto entry = LogEntryOfStored(row.values)) leftReserved_.push_back({0, row.id, *entry});
  }
}

RunLog::Reservation DatabaseRunLog::Taken(const DatabaseLog::Reservation& taken,
                                          const SerialSetting& setting) {
  Reservation r;
  r.fits = taken.fits;
  r.exhausted = taken.exhausted;
  r.serial = taken.serial;
  // Nothing was taken, so there is no row to read back and the copy gets no line.
  if (!taken.fits || taken.exhausted) return r;
  r.field = taken.field;
  r.row = taken.id;
  r.entry = EntryOfRow(taken.values, taken.serial);
  // The copy keeps the database's number: it is written there as a number reused.
  if (copy_) copyLines_[r.row] = copy_->Reserve(r.entry, setting, 0, r.serial);
  return r;
}

RunLog::Reservation DatabaseRunLog::Reserve(LogEntry entry, const SerialSetting& setting,
                                            uint64_t lowest, std::optional<uint64_t> reuse) {
  // A run number the caller set is kept. Otherwise the first device takes one from the series and
  // later devices share it, so a log that reserves nothing uses up no run number.
  if (entry.run == 0) {
    if (run_ == 0) run_ = database_.BeginRun();
    entry.run = run_;
  }
  return Taken(database_.Reserve(StoredLogValues(entry), setting, lowest, reuse), setting);
}

RunLog::Reservation DatabaseRunLog::ReserveFromList(LogEntry entry, const SerialSetting& setting,
                                                    const SerialList& list,
                                                    std::optional<uint64_t> reuseLine) {
  if (entry.run == 0) {
    if (run_ == 0) run_ = database_.BeginRun();
    entry.run = run_;
  }
  return Taken(database_.ReserveFromList(StoredLogValues(entry), setting, list, reuseLine),
               setting);
}

void DatabaseRunLog::Complete(const Reservation& reservation, const LogEntry& entry) {
  // The database comes first: if it throws, the copy's line is still in copyLines_ and a repeated
  // call can complete both.
  database_.Complete(reservation.row, StoredLogValues(entry));
  if (!copy_) return;
  const auto line = copyLines_.find(reservation.row);
  if (line == copyLines_.end()) return;
  copy_->Complete(line->second, entry);
  copyLines_.erase(line);
}

void DatabaseRunLog::MarkInterrupted() {
  // The list is cleared only after the whole loop, so if one update throws, a second call goes
  // through all the rows again.
  for (const Left& left : leftReserved_) database_.MarkResult(left.row, kResultInterrupted);
  leftReserved_.clear();
}

std::string DatabaseRunLog::Where() const { return "series " + database_.Series(); }

size_t ExportSeries(const std::string& conninfo, const std::string& series,
                    const std::string& path) {
  DatabaseLog database(conninfo, series, StoredLogColumns());
  std::string text = LogHeader() + "\n";
  size_t rows = 0;
  for (const DatabaseLog::Row& row : database.Rows()) {
    const std::optional<LogEntry> entry = LogEntryOfStored(row.values);
    if (!entry) continue;
    text += LogLine(*entry);
    ++rows;
  }
  // The text is complete before the file is touched, so a database error during the export leaves
  // an existing file as it was.
  WriteFileAtomically(path, text);
  return rows;
}

}  // namespace veldrix
