// Link throughput on a pseudo-terminal through PosixSerialPort and the veldrix-sim program.
//
// 1. Paced at 19200 baud: a 32 KB EEPROM read and write. Wall time against the line time
//    (one byte time = 10 bits / 19200 = 0.521 ms; the read moves 32768 bytes, the write twice
//    that, each byte and its echo) and the process CPU time (getrusage) against the wall time.
// 2. Time per echoed byte of WriteBlock against a minimal loop (write one byte, sleep on the
//    port until its echo is there) on the same pty, in alternating rounds: unpaced, and paced
//    (there the minimal loop is the best any host can do with this line and unit).
//
// Usage: bench_link [bytes]   (default 32768 for the paced part)
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/teeprom.h"
#include "platform/posix_serial_port.h"

using namespace veldrix;

namespace {

constexpr double kByteTimeMs = 10.0 / 19200.0 * 1000.0;

class QuietBar : public ProgressBar {
 public:
  void SetMaximum(int32_t) override {}
  void SetPosition(int32_t) override {}
  void ProcessMessages() override { ++pumps; }
  void Delay(int) override {}
  int pumps = 0;
};

// A veldrix-sim process; its first stdout line is the path of its pty.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::string exe = VELDRIX_SIM_EXE;
      argv.push_back(exe.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    stdout_ = out[0];
    if (path_.empty()) throw std::runtime_error("veldrix-sim printed no pty path");
  }
  ~SimProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(stdout_);
  }
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::string path_;
};

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct Timing {
  double wallMs;
  double cpuMs;
};

template <class F>
Timing Measure(F&& f) {
  const double w0 = NowMs(), c0 = CpuMs();
  f();
  return {NowMs() - w0, CpuMs() - c0};
}

// lineMs: the data bytes' own line time; floorMs: every byte the conversation puts on the line,
// each in turn (a paced unit cannot be faster than that).
void Report(const char* what, const Timing& t, double lineMs, double floorMs) {
  std::printf(
      "%s\n  wall %9.1f ms  line %9.1f ms (%+6.2f %%)  protocol floor %9.1f ms (%+6.2f %%)\n"
      "  cpu %7.1f ms = %.2f %% of one core\n",
      what, t.wallMs, lineMs, (t.wallMs / lineMs - 1.0) * 100.0, floorMs,
      (t.wallMs / floorMs - 1.0) * 100.0, t.cpuMs, t.cpuMs / t.wallMs * 100.0);
}

// The least a host can do per echoed byte: write it, sleep on the port until the echo is there,
// take it. Returns the wall time per byte and, through writeUs, the part spent inside Write.
double MinimalEchoLoopUs(tEEPROM& eeprom, PosixSerialPort& port, const std::vector<uint8_t>& data,
                         double& writeUs) {
  const auto count = static_cast<uint16_t>(data.size());
  port.Purge();
  eeprom.SelectMemory(1, port);
  if (eeprom.BeginWrite(count, port) != count) throw std::runtime_error("BeginWrite failed");
  double inWriteMs = 0;
  const Timing t = Measure([&] {
    for (uint8_t b : data) {
      const double w0 = NowMs();
      if (port.WriteByte(b) != 1) throw std::runtime_error("write failed");
      inWriteMs += NowMs() - w0;
      uint8_t e = 0;
      while (port.Read(&e, 1) == 0) port.WaitForInput(10);
      if (e != b) throw std::runtime_error("wrong echo");
    }
  });
  writeUs = inWriteMs * 1000.0 / count;
  return t.wallMs * 1000.0 / count;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// WriteBlock and the minimal loop in alternating rounds on one line; medians per byte, so that
// the load of the machine falls on both alike.
void CompareWithMinimalLoop(const char* what, PosixSerialPort& port, uint16_t bytesPerRound,
                            int rounds) {
  tEEPROM eeprom;
  eeprom.SetDeviceType("24C256");
  QuietBar bar;
  std::vector<uint8_t> data(bytesPerRound);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  std::vector<double> linkUs, minimalUs, inWriteUs;
  for (int r = 0; r < rounds; ++r) {
    MemoryImage image(data);
    const Timing link = Measure([&] {
      if (eeprom.WriteBlock(1, bytesPerRound, bar, port, image) != bytesPerRound)
        throw std::runtime_error("WriteBlock failed");
    });
    linkUs.push_back(link.wallMs * 1000.0 / bytesPerRound);
    double writeUs = 0;
    minimalUs.push_back(MinimalEchoLoopUs(eeprom, port, data, writeUs));
    inWriteUs.push_back(writeUs);
  }
  const double l = Median(linkUs), m = Median(minimalUs);
  std::printf(
      "%s, %d rounds of %u echoed bytes (medians): WriteBlock %.2f us/byte, minimal loop "
      "%.2f us/byte (%.2f us of it in Write), ratio %.3f\n",
      what, rounds, bytesPerRound, l, m, Median(inWriteUs), l / m);
}

void Unpaced() {
  SimProcess sim({"--setup", "eeprom=24C256", "--no-pace"});
  PosixSerialPort port;
  port.SetName(sim.Path());
  port.Open();
  CompareWithMinimalLoop("unpaced", port, 2048, 9);
}

void Paced(uint16_t bytes) {
  SimProcess sim({"--setup", "eeprom=24C256", "--pace"});
  PosixSerialPort port;
  port.SetName(sim.Path());
  port.Open();
  tEEPROM eeprom;
  eeprom.SetDeviceType("24C256");
  QuietBar bar;

  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  MemoryImage image(data);
  int32_t written = 0;
  const Timing w = Measure([&] { written = eeprom.WriteBlock(1, bytes, bar, port, image); });
  MemoryImage back;
  int32_t read = 0;
  const Timing r = Measure([&] { read = eeprom.ReadBlock(1, bytes, bar, port, back); });
  if (written != bytes || read != bytes || back.Bytes() != data)
    throw std::runtime_error("paced transfer did not round-trip");
  std::printf("paced at 19200 baud, %u bytes (progress steps: %d per block)\n", bytes,
              bar.pumps / 2);
  // Both commands: 6 bytes, each with its confirmation. A read adds the host's 0xAA after every
  // 16 data bytes, which the unit awaits before it sends on.
  const double commandMs = 2 * 6 * kByteTimeMs;
  const double acks = (bytes + 14) / 16;
  Report("read", r, bytes * kByteTimeMs, commandMs + (bytes + acks) * kByteTimeMs);
  Report("write (each byte and its echo)", w, 2.0 * bytes * kByteTimeMs,
         commandMs + 2.0 * bytes * kByteTimeMs);

  CompareWithMinimalLoop("paced", port, 1024, 5);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    const uint16_t bytes = argc > 1 ? static_cast<uint16_t>(std::atoi(argv[1])) : 32768;
    Unpaced();
    Paced(bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_link: %s\n", e.what());
    return 1;
  }
  return 0;
}
