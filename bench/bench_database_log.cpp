// The database step of a production run against a local PostgreSQL server started for the
// bench (initdb + pg_ctl on a Unix socket): the time per device of taking a number (reserve) and
// completing its row, beside the same two steps on the CSV log under its lock.
//
// Usage: bench_database_log [devices]   (default 500)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/database_log.h"
#include "production/production_log.h"
#include "support/pg_cluster.h"

using namespace veldrix;

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double median = 0;
  double p95 = 0;
};

// Takes the times by value because sorting reorders them. An empty list leaves both figures at 0.
Figures Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Figures f;
  if (v.empty()) return f;
  // An even count has no middle element, so the two around the middle are averaged: for 500 times,
  // those at indexes 249 and 250.
  f.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  // With 500 times this is index 475, so 475 times sort before it; with 4 times it is index 3, the
  // largest.
  f.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  return f;
}

// A name that is not in the list gives columns.size(), one past the last valid index. The results
// index the row values unchecked, so both names must be among the columns.
size_t IndexOf(const std::vector<std::string>& columns, const std::string& name) {
  return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so at least one device is timed.
  const int devices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  SerialSetting setting;
  setting.width = 4;

  // Declared ahead of both logs, so it outlives them: the first connects to its server, the second
  // writes below its directory.
  PgCluster cluster;
  if (!cluster.Running()) {
    std::fprintf(stderr, "bench_database_log: %s\n", cluster.Problem().c_str());
    return 1;
  }
  const std::vector<std::string> columns = StoredLogColumns();
  const size_t runColumn = IndexOf(columns, "run");
  const size_t resultColumn = IndexOf(columns, "result");
  std::vector<double> database;
  {
    DatabaseLog log(cluster.Conninfo(), "bench", columns);
    const uint64_t run = log.BeginRun();
    for (int i = 0; i < devices; ++i) {
      // Filled before the clock starts, so building the row is not counted.
      std::vector<std::string> values(columns.size());
      values[runColumn] = std::to_string(run);
      const auto begin = Steady::now();
      DatabaseLog::Reservation r = log.Reserve(values, setting, 0, {});
      // Completion starts from the values the reservation returned, not from those passed in.
      r.values[resultColumn] = kResultOk;
      log.Complete(r.id, r.values);
      database.push_back(Ms(Steady::now() - begin));
    }
  }

  std::vector<double> csv;
  {
    const std::string dir = cluster.Dir() + "/csv";
    std::filesystem::create_directories(dir);
    ProductionLog log(dir + "/log.csv");
    for (int i = 0; i < devices; ++i) {
      LogEntry entry;
      entry.run = 1;
      entry.processor = "PIC16F84";
      entry.eeprom = "24C02";
      const auto begin = Steady::now();
      const ProductionLog::Reservation r = log.Reserve(entry, setting, 0, {});
      // The reservation is const and Complete takes it beside the finished entry, so the result
      // goes into a copy, made within the timed span.
      LogEntry done = r.entry;
      done.result = kResultOk;
      log.Complete(r, done);
      csv.push_back(Ms(Steady::now() - begin));
    }
  }

  const Figures d = Of(database);
  const Figures c = Of(csv);
  std::printf("devices: %d\n", devices);
  std::printf("database reserve + complete: median %.3f ms, 95th percentile %.3f ms\n", d.median,
              d.p95);
  std::printf("CSV log reserve + complete:  median %.3f ms, 95th percentile %.3f ms\n", c.median,
              c.p95);
  std::printf("database median under 5 ms: %s\n", d.median < 5.0 ? "yes" : "NO");
  // Only the database median decides the exit status; the 95th percentile and the CSV times are
  // just printed.
  return d.median < 5.0 ? 0 : 1;
}
