// What "Verify after write" costs: WRITE DEVICE of a 24C256 (32768 bytes) and of a PIC16F876's
// program memory (8192 words) through the application core, PosixSerialPort and the veldrix-sim
// program paced at 19200 baud, with the host's pauses between steps left out (they are the same
// with and without the item). The port notes when each select command goes out (the images hold
// no byte 0xBB, so every 0xBB the host sends is one), which splits the conversation into the
// write of the memory and its read-back. Printed: the write's time, the read-back's time, the
// ratio of the write with its read-back to the write alone, and the read's wire time: its data
// bytes, one host confirmation per 16 of them and the two confirmed commands, at 10 bits per
// byte. The read-back should cost that wire time and nothing more.
//
// Usage: bench_verify [eeprom|pic|both]   (default both; the two take about a minute and a half)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "link/protocol.h"
#include "platform/posix_serial_port.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;
constexpr double kByteTimeMs = 10.0 / 19200.0 * 1000.0;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The core's port, noting the time of every select command the host sends.
class TimedPort final : public SerialPort {
 public:
  PosixSerialPort port;
  std::vector<Steady::time_point> selects;
  Steady::time_point lastByte;

  void SetName(const std::string& name) override { port.SetName(name); }
  std::string Name() const override { return port.Name(); }
  void Open() override { port.Open(); }
  void Close() override { port.Close(); }
  bool IsOpen() const override { return port.IsOpen(); }
  void SetDTR(bool on) override { port.SetDTR(on); }
  void SetRTS(bool on) override { port.SetRTS(on); }
  void Purge() override { port.Purge(); }
  int Write(const uint8_t* data, int n) override {
    if (n > 0 && data[0] == kSelectMemory) selects.push_back(Steady::now());
    return port.Write(data, n);
  }
  int Read(uint8_t* buffer, int n) override {
    const int got = port.Read(buffer, n);
    if (got > 0) lastByte = Steady::now();
    return got;
  }
  bool WaitForInput(int timeoutMs) override { return port.WaitForInput(timeoutMs); }
  bool IsRealLine() const override { return port.IsRealLine(); }
};

class QuietDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override { std::printf("message: %s\n", text.c_str()); }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowError(const std::string& text) override { std::printf("error: %s\n", text.c_str()); }
  std::optional<std::string> OpenFile(FileDialogState&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(FileDialogState&) override { return std::nullopt; }
};

// A view without the pauses: the steps follow each other at once.
class NoPauseView final : public AppView {
 public:
  void Pause(int, Clock&) override {}
};

// The wire time of a block read of n bytes: the data, the host's confirmations after data bytes
// 1, 17, 33, ... and the select and begin commands (three bytes each, each byte confirmed).
double ReadWireMs(size_t n) {
  const size_t confirmations = n >= 2 ? (n - 2) / 16 + 1 : 0;
  return static_cast<double>(n + confirmations + 12) * kByteTimeMs;
}

struct Phases {
  double writeMs = 0;
  double readMs = 0;
  double totalMs = 0;
};

// One WRITE DEVICE; the write of the memory runs from the select with index writeSelect to the
// next one, its read-back from there to the select after it (or the last byte received).
Phases WriteOnce(AppCore& core, TimedPort& port, size_t writeSelect, bool readBack) {
  port.selects.clear();
  const auto t0 = Steady::now();
  core.WriteDeviceCommand();
  Phases p;
  p.totalMs = Ms(Steady::now() - t0);
  const auto& s = port.selects;
  if (s.size() <= writeSelect + 1) return p;
  p.writeMs = Ms(s[writeSelect + 1] - s[writeSelect]);
  if (readBack) {
    const auto end = s.size() > writeSelect + 2 ? s[writeSelect + 2] : port.lastByte;
    p.readMs = Ms(end - s[writeSelect + 1]);
  }
  return p;
}

void Report(const char* what, size_t readBytes, const Phases& off, const Phases& on) {
  const double wire = ReadWireMs(readBytes);
  std::printf("%s\n", what);
  if (off.totalMs > 0) {
    std::printf("  WRITE DEVICE without the item: %.0f ms, with it: %.0f ms (x%.3f)\n", off.totalMs,
                on.totalMs, on.totalMs / off.totalMs);
  }
  std::printf("  write %.0f ms, read-back %.0f ms: write with read-back / write alone = %.3f\n",
              on.writeMs, on.readMs, (on.writeMs + on.readMs) / on.writeMs);
  std::printf(
      "  read's wire time %.0f ms (%zu data bytes); read-back beyond it: %.0f ms (%.2f %%)\n", wire,
      readBytes, on.readMs - wire, 100.0 * (on.readMs - wire) / wire);
}

// Image bytes that are never a select command's first byte.
std::vector<uint8_t> Image(size_t n, bool words) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = static_cast<uint8_t>((i * 7 + 3) & 0x7F);
    if (words && i % 2 == 1) b &= 0x3F;
    bytes[i] = b;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "both";
  std::string work = (fs::temp_directory_path() / "veldrix-bench-XXXXXX").string();
  if (!mkdtemp(work.data())) return 1;
  {
    std::FILE* f = std::fopen((work + "/Monit.bin").c_str(), "wb");
    if (!f) return 1;
    for (int i = 0; i < 1024; ++i) std::fputc(0xFF, f);
    std::fclose(f);
  }
  QuietDialogs dialogs;
  NoPauseView view;
  int failures = 0;

  auto run = [&](const std::string& setup, const char* processor, const char* eeprom, auto prepare,
                 size_t writeSelect, size_t readBytes, bool measureOff, const char* what) {
    SimProcess sim(SimExe(), {"--pace", "--setup", setup});
    TimedPort port;
    port.port.Names().SetOverride("COM1", sim.DevicePath());
    AppEnv env;
    env.port = &port;
    env.dialogs = &dialogs;
    env.workDir = work;
    AppCore core(env, view);
    core.Start();
    const auto& procs = AppCore::ProcessorItems();
    const auto& eeproms = AppCore::EepromItems();
    core.ChooseProcessor(
        static_cast<int>(std::find(procs.begin(), procs.end(), processor) - procs.begin()));
    core.ChooseEeprom(
        static_cast<int>(std::find(eeproms.begin(), eeproms.end(), eeprom) - eeproms.begin()));
    prepare(core);
    Phases off;
    if (measureOff) {
      core.SetVerifyAfterWrite(false);
      off = WriteOnce(core, port, writeSelect, false);
    }
    core.SetVerifyAfterWrite(true);
    const int reports = core.ReportCount();
    const Phases on = WriteOnce(core, port, writeSelect, true);
    if (core.ReportCount() != reports) ++failures;
    Report(what, readBytes, off, on);
  };

  if (which == "eeprom" || which == "both") {
    // The EEPROM alone is read back with the item off too: select 0 is the write, 1 the read.
    run(
        "eeprom=24C256", "NO PROCESSOR", "24C256",
        [](AppCore& core) { core.FlashImage().Assign(Image(32768, false)); }, 0, 32768, false,
        "24C256 (32768 bytes)");
  }
  if (which == "pic" || which == "both") {
    // No data image: select 0 is the program's write, 1 its read-back, 2 the configuration.
    run(
        "chip=PIC16F876", "PIC16F876", "NO FLASH",
        [](AppCore& core) { core.ProgramImage().Assign(Image(16384, true)); }, 0, 16384, true,
        "PIC16F876 program memory (8192 words)");
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return failures == 0 ? 0 : 1;
}
