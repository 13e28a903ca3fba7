#pragma once
// A production run's log in the database: the run's numbers taken from the series there, each
// device's line stored as a row with the CSV log's columns. When a CSV log is asked for as well,
// it gets a copy of every line with the number the database gave (the CSV then never chooses a
// number of its own).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/database_log.h"
#include "production/production_log.h"

namespace veldrix {

class DatabaseRunLog : public RunLog {
 public:
  // copy: a CSV log that receives every line too (may be null).
  DatabaseRunLog(const std::string& conninfo, const std::string& series,
                 std::unique_ptr<ProductionLog> copy = nullptr);

  Reservation Reserve(LogEntry entry, const SerialSetting& setting, uint64_t lowest,
                      std::optional<uint64_t> reuse) override;
  Reservation ReserveFromList(LogEntry entry, const SerialSetting& setting,
                              const SerialList& list, std::optional<uint64_t> reuseLine) override;
  void Complete(const Reservation& reservation, const LogEntry& entry) override;
  // The series' rows left reserved when the run began (by this station or another one).
  std::vector<Left> LeftReserved() const override { return leftReserved_; }
  void MarkInterrupted() override;
  std::string Where() const override;

  DatabaseLog& Database() { return database_; }

 private:
  Reservation Taken(const DatabaseLog::Reservation& taken, const SerialSetting& setting);

  DatabaseLog database_;
  std::unique_ptr<ProductionLog> copy_;
  uint64_t run_ = 0;  // taken from the series at the first device
  std::vector<Left> leftReserved_;
  std::map<int64_t, Reservation> copyLines_;  // row -> the copy's reserved line
};

// The series' rows as the CSV log writes them (header, then one line per device in the order
// the numbers were taken), saved to path in one replacement. Returns the number of rows.
size_t ExportSeries(const std::string& conninfo, const std::string& series,
                    const std::string& path);

}  // namespace veldrix
