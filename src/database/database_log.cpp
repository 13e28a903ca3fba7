/*
 * Keeps the production log of one series in PostgreSQL, where several stations can draw serial
 * numbers from the same series. The constructor checks the column list, connects and prepares the
 * tables; BeginRun then hands out run numbers. Reserve and ReserveFromList hold a lock on the
 * series' row while they choose a number and store it as a row marked reserved, and Complete or
 * MarkResult later settles that row by its id. Rows travel as text vectors in the order of
 * columns_, so a value's index and its column's index must stay the same throughout.
 */
#include "database/database_log.h"

#include <chrono>
#include <limits>
#include <map>

#include "production/production_log.h"

namespace veldrix {

namespace {

// An advisory-lock key of our own for creating the schema ("veldrix" in ASCII, shortened).
constexpr const char* kSchemaLockKey = "7650616472";

// Column names come from the program's own list; anything else would not be a plain identifier.
bool PlainIdentifier(const std::string& name) {
  // PostgreSQL cuts identifiers at 63 bytes by default, so a longer name would not match its
  // column later. The names are joined into SQL between double quotes, which is why no quote or
  // other special character may pass.
  if (name.empty() || name.size() > 63) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return !(name[0] >= '0' && name[0] <= '9');
}

// A 64-bit unsigned serial can have 20 digits (18446744073709551615), more than a bigint holds,
// hence numeric(20,0). The text default of '' lets a column be added to a table that already has
// rows.
std::string ColumnType(const std::string& name) {
  if (name == "serial") return "numeric(20,0) NOT NULL";
  if (name == "run") return "bigint NOT NULL";
  return "text NOT NULL DEFAULT ''";
}

std::string Decimal(uint64_t n) { return std::to_string(n); }

}  // namespace

// The checks come before the connection, so a bad series name or column list throws without
// touching the database.
DatabaseLog::DatabaseLog(const std::string& conninfo, std::string series,
                         std::vector<std::string> columns)
    : series_(std::move(series)), columns_(std::move(columns)) {
  if (series_.empty()) throw DatabaseError("the production series has no name");
  for (const std::string& c : columns_) {
    if (!PlainIdentifier(c)) throw DatabaseError("the log column '" + c + "' is not a plain name");
  }
  // Column is called only for its exception: a log without one of these five columns is refused
  // here instead of in the middle of a reservation.
  for (const char* needed : {"time", "run", "serial", "written", "result"}) Column(needed);
  connection_ = std::make_unique<PgConnection>(conninfo);
  EnsureSchema();
}

// The index returned serves both columns_ and a row's values.
size_t DatabaseLog::Column(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] == name) return i;
  }
  throw DatabaseError("the production log has no column " + name);
}

std::string DatabaseLog::ColumnList() const {
  std::string list;
  for (const std::string& c : columns_) {
    if (!list.empty()) list += ", ";
    list += "\"" + c + "\"";
  }
  return list;
}

// Everything runs in one transaction, with the advisory lock taken first: two stations starting
// together would otherwise both try to create the same tables. PostgreSQL releases this lock when
// the transaction ends.
void DatabaseLog::EnsureSchema() {
  PgConnection& db = *connection_;
  PgConnection::Transaction transaction(db);
  db.Exec("SELECT pg_advisory_xact_lock(" + std::string(kSchemaLockKey) + ")");
  db.Exec("CREATE TABLE IF NOT EXISTS veldrix_schema (version integer NOT NULL)");
  const PgRows version = db.Exec("SELECT max(version) AS version FROM veldrix_schema");
  // An aggregate over an empty table still returns one row, so row 0 exists even before any
  // version has been stored.
  const std::string stored = version.Value(0, "version");
  if (!stored.empty() && std::stoi(stored) > kDatabaseSchemaVersion) {
    throw DatabaseError("the database holds schema version " + stored +
                        " of a newer Veldrix; this one knows version " +
                        std::to_string(kDatabaseSchemaVersion));
  }
  db.Exec(
      "CREATE TABLE IF NOT EXISTS veldrix_series (name text PRIMARY KEY, "
      "next_run bigint NOT NULL DEFAULT 1)");
  // The foreign key needs veldrix_series to exist already. UNIQUE (series, serial) lets the
  // database itself refuse a second row for a number, while different series may use equal
  // numbers.
  std::string devices =
      "CREATE TABLE IF NOT EXISTS veldrix_devices (id bigserial PRIMARY KEY, "
      "series text NOT NULL REFERENCES veldrix_series(name)";
  for (const std::string& c : columns_) devices += ", \"" + c + "\" " + ColumnType(c);
  devices += ", UNIQUE (series, serial))";
  db.Exec(devices);
  // Columns the log gained since the table was made.
  for (const std::string& c : columns_) {
    db.Exec("ALTER TABLE veldrix_devices ADD COLUMN IF NOT EXISTS \"" + c + "\" " +
            (c == "serial" || c == "run" ? ColumnType(c) : "text NOT NULL DEFAULT ''"));
  }
  if (stored.empty()) {
    db.Exec("INSERT INTO veldrix_schema (version) VALUES ($1)",
            {std::to_string(kDatabaseSchemaVersion)});
  }
  // A series that exists already keeps its next_run. The row must be there before BeginRun or a
  // reservation, since both work on it.
  db.Exec("INSERT INTO veldrix_series (name) VALUES ($1) ON CONFLICT DO NOTHING", {series_});
  transaction.Commit();
}

// One UPDATE both raises the counter and returns its former value, so two stations cannot receive
// the same run: a new series goes from 1 to 2 and returns 1.
uint64_t DatabaseLog::BeginRun() {
  const PgRows rows = connection_->Exec(
      "UPDATE veldrix_series SET next_run = next_run + 1 WHERE name = $1 "
      "RETURNING next_run - 1 AS run",
      {series_});
  if (rows.rows.empty()) throw DatabaseError("the series " + series_ + " is missing");
  return std::stoull(rows.Value(0, "run"));
}

DatabaseLog::Reservation DatabaseLog::Reserve(std::vector<std::string> values,
                                              const SerialSetting& setting, uint64_t lowest,
                                              std::optional<uint64_t> reuse) {
  values.resize(columns_.size());
  PgConnection& db = *connection_;
  PgConnection::Transaction transaction(db);
  // One station at a time takes a number of this series.
  db.Exec("SELECT name FROM veldrix_series WHERE name = $1 FOR UPDATE", {series_});
  Reservation r;
  uint64_t serial = 0;
  std::optional<int64_t> reusedId;
  if (reuse) {
    serial = *reuse;
    const PgRows row = db.Exec(
        "SELECT id, result FROM veldrix_devices WHERE series = $1 AND serial = $2::numeric",
        {series_, Decimal(serial)});
    if (!row.rows.empty()) {
      // A number on a good device is refused. A row with another result is overwritten under its
      // old id, and a number without a row gets a new one.
      if (row.Value(0, "result") == kResultOk) {
        throw DatabaseError("serial number " + Decimal(serial) + " of series " + series_ +
                            " is already on a good device; it is not written again");
      }
      reusedId = std::stoll(row.Value(0, "id"));
    }
  } else {
    // The first number of the sequence start, start + step, ... not below lowest.
    serial = setting.start;
    if (lowest > serial) {
      // Rounds up to whole steps: start 100, step 10 and lowest 125 give (25 + 9) / 10 = 3 steps,
      // so 130.
      const uint64_t steps = (lowest - serial + setting.step - 1) / setting.step;
      // Tests by division, because steps * step added to serial could wrap around 64 bits and land
      // on a small number.
      if (steps > (std::numeric_limits<uint64_t>::max() - serial) / setting.step) {
        r.fits = false;
        r.serial = lowest;
        return r;
      }
      serial += steps * setting.step;
    }
    // Then the first of the sequence from there that no row holds: the candidate itself, or one
    // step past a number taken.
    const PgRows next = db.Exec(
        "SELECT c::text AS c FROM (SELECT $2::numeric AS c UNION ALL "
        "SELECT serial + $3::numeric FROM veldrix_devices WHERE series = $1 AND "
        "serial >= $2::numeric AND mod(serial - $4::numeric, $3::numeric) = 0) cand "
        "WHERE NOT EXISTS (SELECT 1 FROM veldrix_devices d WHERE d.series = $1 AND "
        "d.serial = cand.c) ORDER BY c LIMIT 1",
        {series_, Decimal(serial), Decimal(setting.step), Decimal(setting.start)});
    // SQL numeric can go beyond 64 bits, so the candidate comes back as text; one that cannot be
    // parsed is reported as not fitting.
    const std::optional<uint64_t> found = ParseDecimal(next.Value(0, "c"));
    if (!found) {
      r.fits = false;
      r.serial = std::numeric_limits<uint64_t>::max();
      return r;
    }
    serial = *found;
  }
  r.serial = serial;
  if (!SerialFits(serial, setting)) {
    r.fits = false;
    return r;
  }
  values[Column("serial")] = Decimal(serial);
  // A number of the sequence comes from no list.
  for (size_t i = 0; i < columns_.size(); ++i) {
    // Matching by name instead of calling Column lets a log without the list columns work here.
    if (columns_[i] == "list_file" || columns_[i] == "list_line") values[i].clear();
  }
  r.field = EncodeSerial(serial, setting);
  values[Column("written")] = BytesHex(r.field);
  // The row is stored while the series' row is still locked; the next station gets the lock after
  // the commit and then sees this number as taken.
  r.id = StoreReserved(values, reusedId);
  transaction.Commit();
  r.values = std::move(values);
  return r;
}

// Takes the first list value whose line has no row yet, or the value at reuseLine. The series' row
// is locked as in Reserve, so both ways of numbering wait for each other. Unlike Reserve, it needs
// the list_file and list_line columns and throws without them.
DatabaseLog::Reservation DatabaseLog::ReserveFromList(std::vector<std::string> values,
                                                      const SerialSetting& setting,
                                                      const SerialList& list,
                                                      std::optional<uint64_t> reuseLine) {
  values.resize(columns_.size());
  PgConnection& db = *connection_;
  PgConnection::Transaction transaction(db);
  db.Exec("SELECT name FROM veldrix_series WHERE name = $1 FOR UPDATE", {series_});
  const size_t fileColumn = Column("list_file");
  const size_t lineColumn = Column("list_line");
  // The lines of this list the series' rows hold.
  std::map<uint64_t, int64_t> taken;  // line -> row
  const PgRows rows = db.Exec(
      "SELECT id, list_line FROM veldrix_devices WHERE series = $1 AND list_file = $2",
      {series_, list.name});
  for (size_t i = 0; i < rows.rows.size(); ++i) {
    // A line counts as taken whatever its row's result is, so a failed device's line comes up
    // again only through reuseLine.
    if (const auto line = ParseDecimal(rows.Value(i, "list_line"))) {
      taken[*line] = std::stoll(rows.Value(i, "id"));
    }
  }
  Reservation r;
  const ListValue* value = nullptr;
  for (const ListValue& v : list.values) {
    if (reuseLine ? v.line == *reuseLine : !taken.count(v.line)) {
      value = &v;
      break;
    }
  }
  // Also reached when reuseLine names a line the list does not have.
  if (!value) {
    r.exhausted = true;
    return r;
  }
  r.serial = value->serial;
  // A value that brings its own bytes is written as it stands, without SerialFits or EncodeSerial;
  // its serial still identifies the row.
  if (value->bytes.empty()) {
    if (!SerialFits(value->serial, setting)) {
      r.fits = false;
      return r;
    }
    r.field = EncodeSerial(value->serial, setting);
  } else {
    r.field = value->bytes;
  }
  std::optional<int64_t> reusedId;
  if (reuseLine) {
    const auto row = taken.find(*reuseLine);
    if (row != taken.end()) reusedId = row->second;
  }
  values[Column("serial")] = Decimal(r.serial);
  values[Column("written")] = BytesHex(r.field);
  values[fileColumn] = list.name;
  values[lineColumn] = Decimal(value->line);
  r.id = StoreReserved(values, reusedId);
  transaction.Commit();
  r.values = std::move(values);
  return r;
}

// Must run inside the caller's transaction. It changes values in place, so the result and time set
// here also reach the caller's Reservation.
int64_t DatabaseLog::StoreReserved(std::vector<std::string>& values,
                                   std::optional<int64_t> reusedId) {
  PgConnection& db = *connection_;
  values[Column("result")] = kResultReserved;
  if (values[Column("time")].empty()) {
    values[Column("time")] = IsoTimeUtc(std::chrono::system_clock::now());
  }
  std::vector<std::optional<std::string>> params;
  params.emplace_back(series_);
  for (const std::string& v : values) params.emplace_back(v);
  auto placeholder = [this](size_t i) {
    // $1 is the series, so column 0 is $2. The parameters are text, and the casts give serial and
    // run their column types.
    std::string p = "$" + std::to_string(i + 2);
    if (columns_[i] == "serial") p += "::numeric";
    if (columns_[i] == "run") p += "::bigint";
    return p;
  };
  if (reusedId) {
    std::string set;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!set.empty()) set += ", ";
      set += "\"" + columns_[i] + "\" = " + placeholder(i);
    }
    params.emplace_back(std::to_string(*reusedId));
    // The id follows the last column: with 10 columns the values are $2 to $11 and the id is $12.
    db.Exec("UPDATE veldrix_devices SET " + set + " WHERE series = $1 AND id = $" +
                std::to_string(columns_.size() + 2) + "::bigint",
            params);
    return *reusedId;
  }
  std::string placeholders;
  for (size_t i = 0; i < columns_.size(); ++i) placeholders += ", " + placeholder(i);
  const PgRows inserted =
      db.Exec("INSERT INTO veldrix_devices (series, " + ColumnList() + ") VALUES ($1" +
                  placeholders + ") RETURNING id",
              params);
  return std::stoll(inserted.Value(0, "id"));
}

// Overwrites every column of the row, with empty text for values the vector lacks. Serial and run
// must therefore be present, as empty text does not cast to a number.
void DatabaseLog::Complete(int64_t id, const std::vector<std::string>& values) {
  std::string set;
  std::vector<std::optional<std::string>> params{std::to_string(id)};
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!set.empty()) set += ", ";
    set += "\"" + columns_[i] + "\" = $" + std::to_string(i + 2);
    if (columns_[i] == "serial") set += "::numeric";
    if (columns_[i] == "run") set += "::bigint";
    params.emplace_back(i < values.size() ? values[i] : std::string());
  }
  const std::string sql = "UPDATE veldrix_devices SET " + set + " WHERE id = $1::bigint";
  try {
    connection_->Exec(sql, params);
  } catch (const DatabaseError& e) {
    // Only a lost connection is retried, and once. If the first UPDATE did take effect before the
    // loss, repeating it leaves the same row, because it sets fixed values and counts nothing up.
    if (!e.Lost() || !connection_->Reconnect()) throw;
    connection_->Exec(sql, params);
  }
}

// The where text becomes part of the SQL, so callers pass fixed conditions and put the values in
// params. Casting each column to text lets all of them fit into Row's strings.
std::vector<DatabaseLog::Row> DatabaseLog::Select(
    const std::string& where, const std::vector<std::optional<std::string>>& params) {
  std::string columns;
  for (const std::string& c : columns_) columns += ", \"" + c + "\"::text";
  const PgRows rows = connection_->Exec(
      "SELECT id" + columns + " FROM veldrix_devices WHERE " + where + " ORDER BY id", params);
  std::vector<Row> out;
  out.reserve(rows.rows.size());
  for (const auto& row : rows.rows) {
    Row r;
    r.id = std::stoll(row[0].value_or("0"));
    for (size_t c = 1; c < row.size(); ++c) r.values.push_back(row[c].value_or(""));
    out.push_back(std::move(r));
  }
  return out;
}

// These are the rows whose result has not been changed since the number was reserved.
std::vector<DatabaseLog::Row> DatabaseLog::Reserved() {
  return Select("series = $1 AND result = $2", {series_, std::string(kResultReserved)});
}

// The condition on the old result keeps a finished row as it is; for such a row, or one of another
// series, the UPDATE matches nothing and no error is raised.
void DatabaseLog::MarkResult(int64_t id, const std::string& result) {
  connection_->Exec(
      "UPDATE veldrix_devices SET result = $2 WHERE id = $1::bigint AND series = $3 AND "
      "result = $4",
      {std::to_string(id), result, series_, std::string(kResultReserved)});
}

std::vector<DatabaseLog::Row> DatabaseLog::Rows() { return Select("series = $1", {series_}); }

}  // namespace veldrix
