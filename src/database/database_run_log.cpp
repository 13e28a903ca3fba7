#include "database/database_run_log.h"

#include "platform/file_io.h"

namespace veldrix {

DatabaseRunLog::DatabaseRunLog(const std::string& conninfo, const std::string& series,
                               std::unique_ptr<ProductionLog> copy)
    : database_(conninfo, series, LogColumns()), copy_(std::move(copy)) {}

RunLog::Reservation DatabaseRunLog::Reserve(LogEntry entry, const SerialSetting& setting,
                                            uint64_t lowest, std::optional<uint64_t> reuse) {
  if (entry.run == 0) {
    if (run_ == 0) run_ = database_.BeginRun();
    entry.run = run_;
  }
  const DatabaseLog::Reservation taken =
      database_.Reserve(LogValues(entry), setting, lowest, reuse);
  Reservation r;
  r.fits = taken.fits;
  r.serial = taken.serial;
  if (!taken.fits) return r;
  r.row = taken.id;
  const std::optional<LogEntry> reserved = LogEntryOf(taken.values);
  if (!reserved) throw DatabaseError("the database row of serial number " +
                                     std::to_string(taken.serial) + " cannot be read back");
  r.entry = *reserved;
  if (copy_) copyLines_[r.row] = copy_->Reserve(r.entry, setting, 0, r.serial);
  return r;
}

void DatabaseRunLog::Complete(const Reservation& reservation, const LogEntry& entry) {
  database_.Complete(reservation.row, LogValues(entry));
  if (!copy_) return;
  const auto line = copyLines_.find(reservation.row);
  if (line == copyLines_.end()) return;
  copy_->Complete(line->second, entry);
  copyLines_.erase(line);
}

size_t ExportSeries(const std::string& conninfo, const std::string& series,
                    const std::string& path) {
  DatabaseLog database(conninfo, series, LogColumns());
  std::string text = std::string(kLogHeader) + "\n";
  size_t rows = 0;
  for (const DatabaseLog::Row& row : database.Rows()) {
    const std::optional<LogEntry> entry = LogEntryOf(row.values);
    if (!entry) continue;
    text += LogLine(*entry);
    ++rows;
  }
  WriteFileAtomically(path, text);
  return rows;
}

}  // namespace veldrix
