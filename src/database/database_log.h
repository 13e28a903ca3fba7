#pragma once
// The production log kept in PostgreSQL, for several stations programming one series of devices:
// the database gives out the serial numbers, so stations on different machines never take the
// same one (a lock on a shared CSV file cannot promise that over a network share).
//
// Schema (created on first use, in one transaction under an advisory lock, so that stations
// starting together create it once; veldrix_schema holds its version for later migrations):
//
//   veldrix_schema   (version integer)                           one row
//   veldrix_series   (name text primary key, next_run bigint)    one row per series
//   veldrix_devices  (id bigserial primary key, series text, <the CSV log's columns>)
//                    unique (series, serial): a number is given out once per series
//
// A list of pre-assigned values is used as the CSV log uses it: a value is taken when no row of
// the series names its list and line yet (the list_file and list_line columns).
//
// In veldrix_devices the CSV log's columns keep their names; serial is numeric(20) (a 64-bit
// unsigned number), run is bigint, the others are text. A column the program's log gains later
// is added to an existing table when the program first connects (ALTER TABLE ... ADD COLUMN).
//
// Taking a number is one transaction: the series' row is locked (SELECT ... FOR UPDATE), the
// next free number of the sequence at or above the lowest one allowed is found, and its row is
// inserted with the result "reserved" before the commit. A station killed while writing the
// device leaves that row; the number is never given out again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/pg_connection.h"
#include "production/production_log.h"
#include "production/serial_number.h"

namespace veldrix {

inline constexpr int kDatabaseSchemaVersion = 1;

class DatabaseLog {
 public:
  // Connects and creates or completes the schema. columns: the CSV log's column names in order
  // ("time", "run", "serial", "written", ..., "result", ...); it must hold run, serial, written,
  // result and time. series: the name the devices are counted under.
  DatabaseLog(const std::string& conninfo, std::string series, std::vector<std::string> columns);

  struct Reservation {
    bool fits = true;        // false: the next number did not fit its field; nothing was taken
    bool exhausted = false;  // the list has no unused value left; nothing was taken
    uint64_t serial = 0;
    std::vector<uint8_t> field;  // the bytes to write
    int64_t id = 0;  // of the reserved row
    std::vector<std::string> values;  // the reserved row, in column order
  };

  // The number of a new run of the series (1, 2, ...), taken once per run.
  uint64_t BeginRun();
  // Takes the next free number (or reuse: the number of a failed device written again, whose
  // row becomes the reserved one) and stores the reserved row. values: the row in column order;
  // time, serial, written and result are filled in here.
  Reservation Reserve(std::vector<std::string> values, const SerialSetting& setting,
                      uint64_t lowest, std::optional<uint64_t> reuse);
  // The same with the values of a list: the first one whose line no row of the series holds for
  // this list (or the line reuseLine, whose row becomes the reserved one).
  Reservation ReserveFromList(std::vector<std::string> values, const SerialSetting& setting,
                              const SerialList& list, std::optional<uint64_t> reuseLine);
  // The device's final row over the reserved one. A lost connection is tried again once; when
  // the server is still away, DatabaseError (Lost()) and the row stays reserved.
  void Complete(int64_t id, const std::vector<std::string>& values);

  struct Row {
    int64_t id = 0;
    std::vector<std::string> values;  // in column order
  };
  // Rows left "reserved" by a station that stopped mid-device.
  std::vector<Row> Reserved();
  // A row still "reserved" marked with another result (its number stays taken); a row
  // completed meanwhile keeps its result.
  void MarkResult(int64_t id, const std::string& result);
  // Every row of the series in the order the numbers were taken.
  std::vector<Row> Rows();

  const std::string& Series() const { return series_; }
  const std::vector<std::string>& Columns() const { return columns_; }
  PgConnection& Connection() { return *connection_; }

 private:
  void EnsureSchema();
  size_t Column(const std::string& name) const;
  std::string ColumnList() const;
  std::vector<Row> Select(const std::string& where,
                          const std::vector<std::optional<std::string>>& params);
  // Stores the reserved row (a new one, or over the row reusedId) inside the open transaction.
  int64_t StoreReserved(std::vector<std::string>& values, std::optional<int64_t> reusedId);

  std::unique_ptr<PgConnection> connection_;
  std::string series_;
  std::vector<std::string> columns_;
};

}  // namespace veldrix
