// Serial-line figures through PosixSerialPort and a veldrix-sim process on a pseudo-terminal:
//  1. round trip of one confirmed byte (write one byte, wait for its echo), paced at 19200 baud
//     and unpaced: median and 99th percentile, over raw port calls and over the link's
//     tEEPROM::SendConfirmed;
//  2. CPU time of a process waiting for a reply that never comes, through the link's wait
//     (SendConfirmed until "Out of Time") and through a bare WaitForInput loop.
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/exh_error.h"
#include "link/teeprom.h"
#include "platform/posix_serial_port.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace {

using SteadyTime = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user + system) used so far by another process, from /proc.
double ProcessCpuSeconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
      2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Seconds(SteadyTime::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  double median = us[us.size() / 2];
  double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  std::printf("%-44s n=%zu  median %8.1f us  p99 %8.1f us  max %8.1f us\n", what, us.size(), median,
              p99, us.back());
}

// Waits for one byte; -1 after timeoutMs.
int WaitByte(SerialPort& port, int timeoutMs) {
  auto deadline = SteadyTime::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t b;
  while (SteadyTime::now() < deadline) {
    if (port.Read(&b, 1) == 1) return b;
    port.WaitForInput(10);
  }
  return -1;
}

// Opens a block write of count bytes on memory type 17, so that every data byte is echoed.
bool OpenEchoBlock(SerialPort& port, int count) {
  const uint8_t cmd[] = {
      0xBB, 8, 17, 0xAB, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
  for (uint8_t b : cmd) {
    port.Write(&b, 1);
    if (WaitByte(port, 2000) != 0xAA) return false;
  }
  return true;
}

void RoundTrips(const std::string& exe, bool paced, int n) {
  SimProcess sim(exe, {paced ? "--pace" : "--no-pace"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  std::string mode = paced ? "paced" : "unpaced";

  // Raw: write, then wait on the port for the echo.
  if (!OpenEchoBlock(port, n)) {
    std::printf("%s: no answer from veldrix-sim\n", mode.c_str());
    return;
  }
  std::vector<double> raw;
  for (int i = 0; i < n; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    auto t0 = SteadyTime::now();
    port.Write(&b, 1);
    int e = WaitByte(port, 2000);
    raw.push_back(Seconds(SteadyTime::now() - t0) * 1e6);
    if (e != b) {
      std::printf("%s: echo %d for %d\n", mode.c_str(), e, b);
      return;
    }
  }
  Report(("raw echo round trip, " + mode).c_str(), raw);

  // Through the link: echoes of 0xAA are confirmations for SendConfirmed.
  tEEPROM link;
  if (!OpenEchoBlock(port, n)) return;
  std::vector<double> viaLink;
  try {
    for (int i = 0; i < n; ++i) {
      auto t0 = SteadyTime::now();
      link.SendConfirmed(0xAA, port);
      viaLink.push_back(Seconds(SteadyTime::now() - t0) * 1e6);
    }
  } catch (const ExhError& e) {
    std::printf("%s: link failed: %s\n", mode.c_str(), e.what());
    return;
  }
  Report(("tEEPROM::SendConfirmed round trip, " + mode).c_str(), viaLink);
}

void IdleWaits(const std::string& exe) {
  // silent=0: the port opens but nothing ever answers.
  SimProcess sim(exe, {"--no-pace", "--setup", "silent=0"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();

  tEEPROM link;
  double cpu0 = CpuSeconds();
  auto t0 = SteadyTime::now();
  std::string outcome = "answered (unexpected)";
  try {
    link.SendConfirmed(0xCC, port);
  } catch (const ExhError& e) {
    outcome = e.what();
  }
  double wall = Seconds(SteadyTime::now() - t0);
  double cpu = CpuSeconds() - cpu0;
  std::printf("%-44s wall %6.3f s  cpu %6.4f s  = %5.2f %% of one core  (%s)\n",
              "link wait for a missing confirmation", wall, cpu, 100.0 * cpu / wall,
              outcome.c_str());

  cpu0 = CpuSeconds();
  t0 = SteadyTime::now();
  uint8_t b;
  int reads = 0;
  while (Seconds(SteadyTime::now() - t0) < 1.0) {
    ++reads;
    if (port.Read(&b, 1) == 0) port.WaitForInput(10);
  }
  wall = Seconds(SteadyTime::now() - t0);
  cpu = CpuSeconds() - cpu0;
  std::printf("%-44s wall %6.3f s  cpu %6.4f s  = %5.2f %% of one core  (%d reads)\n",
              "raw Read + WaitForInput(10) loop, 1 s", wall, cpu, 100.0 * cpu / wall, reads);
}

void SimIdle(const std::string& exe, bool paced) {
  SimProcess sim(exe, {paced ? "--pace" : "--no-pace"});
  PosixSerialPort port;
  port.SetName(sim.DevicePath());
  port.Open();
  double cpu0 = ProcessCpuSeconds(sim.Pid());
  auto t0 = SteadyTime::now();
  port.WaitForInput(2000);
  double wall = Seconds(SteadyTime::now() - t0);
  double cpu = ProcessCpuSeconds(sim.Pid()) - cpu0;
  std::printf("%-44s wall %6.3f s  cpu %6.4f s  = %5.2f %% of one core\n",
              paced ? "veldrix-sim idle, paced" : "veldrix-sim idle, unpaced", wall, cpu,
              100.0 * cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : VELDRIX_SIM_EXE;
  int n = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
  std::printf("veldrix-sim: %s, %d bytes per series\n", exe.c_str(), n);
  RoundTrips(exe, false, n);
  RoundTrips(exe, true, n);
  IdleWaits(exe);
  SimIdle(exe, true);
  SimIdle(exe, false);
  return 0;
}
