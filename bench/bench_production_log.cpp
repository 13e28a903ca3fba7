// What the shared production log costs one device: taking the number and reserving its line
// under the lock, then completing the line in place (flushed to the disk), on a log that is
// empty and on one that already holds many lines. Opening the log (which reads it once) happens
// at the start of a run and is reported apart.
//
// Usage: bench_production_log [lines] [devices]   (default 200000 lines, 50 devices)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "production/production_log.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A log of `lines` device lines of an earlier run, as real runs write them.
void Fill(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  out << LogHeader() << "\n";
  LogEntry e;
  e.time = "2026-12-22T07:30:00Z";
  e.run = 1;
  e.written = "00001001";
  e.processor = "PIC16F(C)84";
  e.eeprom = "24C02";
  e.result = "ok";
  e.verified = true;
  e.verify = VerifyCounts{};
  e.flashSha = std::string(64, 'f');
  e.readbackSha = std::string(64, 'f');
  e.station = "line-1";
  e.port = "COM1";
  e.unit = "/dev/ttyUSB0";
  e.version = "2.1.0";
  for (int i = 0; i < lines; ++i) {
    e.serial = static_cast<uint64_t>(i + 1);
    out << LogLine(e);
  }
  out.close();
  // On the disk before the measurement: the first device's flush would write it otherwise.
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

struct Result {
  double openMs = 0;
  std::vector<double> deviceMs;
};

Result Measure(const std::string& path, int devices) {
  Result r;
  const auto t0 = Steady::now();
  ProductionLog log(path);
  r.openMs = Ms(Steady::now() - t0);
  SerialSetting setting;
  setting.width = 4;
  setting.format = SerialFormat::Bcd;
  uint64_t lowest = 1;
  uint64_t run = 0;
  for (int i = 0; i < devices; ++i) {
    LogEntry entry;
    entry.run = run;
    entry.processor = "PIC16F(C)84";
    entry.eeprom = "24C02";
    const auto start = Steady::now();
    const auto reserved = log.Reserve(entry, setting, lowest, std::nullopt);
    LogEntry done = reserved.entry;
    done.result = "ok";
    done.verified = true;
    done.verify = VerifyCounts{};
    log.Complete(reserved, done);
    r.deviceMs.push_back(Ms(Steady::now() - start));
    run = reserved.entry.run;
    lowest = reserved.serial + 1;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::max(0, std::atoi(argv[1])) : 200000;
  const int devices = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  std::string work = (fs::temp_directory_path() / "veldrix-bench-XXXXXX").string();
  if (!mkdtemp(work.data())) return 1;
  const std::string empty = work + "/empty.csv", full = work + "/full.csv";
  Fill(full, lines);
  std::printf("log of %d lines: %.1f MB\n", lines,
              static_cast<double>(fs::file_size(full)) / 1e6);
  const Result a = Measure(empty, devices);
  const Result b = Measure(full, devices);
  std::printf("open: empty log %.2f ms, %d-line log %.2f ms (once per run)\n", a.openMs, lines,
              b.openMs);
  std::printf("per device (reserve + complete, flushed): empty log median %.3f ms (max %.3f), "
              "%d-line log median %.3f ms (max %.3f)\n",
              Median(a.deviceMs), *std::max_element(a.deviceMs.begin(), a.deviceMs.end()), lines,
              Median(b.deviceMs), *std::max_element(b.deviceMs.begin(), b.deviceMs.end()));
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
