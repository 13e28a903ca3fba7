// A production run of 24C02 smart cards against the paced veldrix-sim, through PosixSerialPort,
// with the real pauses: the time per card from the moment the card is found (the reply to the
// card check that ends the waiting) to its line in the log, against the time of a single WRITE
// DEVICE of the same images, both measured in this run on the same kind of unit. What the run
// adds (taking the number and reserving its line under the lock, the copies of the images,
// completing and flushing the line) is the difference; the waiting for the card is not counted.
//
// Three runs are measured: with "Verify each device" off (against single WRITE DEVICEs with
// "Verify after write" off), with it on (against single WRITE DEVICEs with it on, and how much
// the read-backs add to the plain write), and with it off on a log that already holds many lines.
//
// Usage: bench_production [cards] [log lines]   (default 4 cards, 200000 lines; each card takes
// about 6 s on the paced line)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Umain/tform1.h"
#include "platform/posix_serial_port.h"
#include "production/production_log.h"
#include "support/sim_process.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The window's port with the time of the latest read that brought bytes.
class TimedPort final : public SerialPort {
 public:
  PosixSerialPort port;
  Steady::time_point lastData;

  void SetName(const std::string& name) override { port.SetName(name); }
  std::string Name() const override { return port.Name(); }
  void Open() override { port.Open(); }
  void Close() override { port.Close(); }
  bool IsOpen() const override { return port.IsOpen(); }
  void SetDTR(bool on) override { port.SetDTR(on); }
  void SetRTS(bool on) override { port.SetRTS(on); }
  void Purge() override { port.Purge(); }
  int Write(const uint8_t* data, int n) override { return port.Write(data, n); }
  int Read(uint8_t* buffer, int n) override {
    const int got = port.Read(buffer, n);
    if (got > 0) lastData = Steady::now();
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

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// A log of `lines` device lines of an earlier run.
void FillLog(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  out << LogHeader() << "\n";
  LogEntry e;
  e.time = "2026-12-22T07:30:00Z";
  e.run = 1;
  e.written = "00001001";
  e.processor = "PIC16F(C)84";
  e.eeprom = "24C02";
  e.result = "ok";
  e.flashSha = std::string(64, 'f');
  e.station = "line-1";
  e.port = "COM1";
  e.version = "2.1.0";
  // Numbers far above the run's, so that the run's own numbers are free.
  for (int i = 0; i < lines; ++i) {
    e.serial = 1000000 + static_cast<uint64_t>(i);
    out << LogLine(e);
  }
  out.close();
  // On the disk before the run: the first card's flush would write it otherwise.
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

void Report(const char* what, const std::vector<double>& singles,
            const std::vector<double>& devices) {
  const double single = Mean(singles), device = Mean(devices);
  const double singleMedian = Median(singles), deviceMedian = Median(devices);
  std::printf("%s: mean single %.1f ms, card in the run %.1f ms: %+.1f ms (%+.2f %%); median %.1f "
              "and %.1f ms: %+.1f ms (%+.2f %%)\n",
              what, single, device, device - single, 100.0 * (device - single) / single,
              singleMedian, deviceMedian, deviceMedian - singleMedian,
              100.0 * (deviceMedian - singleMedian) / singleMedian);
}

}  // namespace

int main(int argc, char** argv) {
  const int cards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const int logLines = argc > 2 ? std::max(0, std::atoi(argv[2])) : 200000;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  std::string work = (fs::temp_directory_path() / "veldrix-bench-XXXXXX").string();
  if (!mkdtemp(work.data())) return 1;
  {
    // A monitor file of our own (the demonstration file is refused on a real line): 512 words
    // of retlw k, which a PIC monitor may hold; the unit only looks at its parameter slots,
    // which Veldrix fills in.
    std::FILE* f = std::fopen((work + "/Monit.bin").c_str(), "wb");
    if (!f) return 1;
    for (int i = 0; i < 512; ++i) {
      std::fputc(i & 0xFF, f);
      std::fputc(0x34, f);
    }
    std::fclose(f);
  }

  const std::string setup = "chip=PIC16F84,eeprom=24C02";
  SimProcess keeping(SimExe(), {"--pace", "--setup", setup});
  SimProcess swapping(SimExe(), {"--pace", "--setup", setup + ",swap=1"});

  TimedPort port;
  port.port.Names().SetOverride("COM1", keeping.DevicePath());
  QuietDialogs dialogs;
  TForm1Env env;
  env.port = &port;
  env.dialogs = &dialogs;
  env.workDir = work;
  Steady::time_point cardFound{};
  std::vector<double> runDevices;
  env.onStatusChanged = [&](int panel, const std::string& text) {
    // The number is shown right after it was taken: the card was found at the last read.
    if (panel == 1 && text.rfind("Serial number ", 0) == 0) cardFound = port.lastData;
  };
  TForm1 window(env);
  window.Core().OnProduced = [&](const std::string&) {
    runDevices.push_back(Ms(Steady::now() - cardFound));
  };
  window.CB_proc->setCurrentIndex(window.CB_proc->findText("PIC16F(C)84"));
  emit window.CB_proc->activated(window.CB_proc->currentIndex());
  window.CB_FLASH->setCurrentIndex(window.CB_FLASH->findText("24C02"));
  emit window.CB_FLASH->activated(window.CB_FLASH->currentIndex());
  std::vector<uint8_t> image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 1);

  veldrix::ProductionSettings settings;
  settings.serial = ParseSerialSetting("flash 0x40 4 bcd 1 1");
  settings.count = cards;

  // Single WRITE DEVICEs of the same images with a number in them, on a unit that keeps its
  // card, with "Verify after write" off and on.
  auto singles = [&](bool verify) {
    window.Core().SetVerifyAfterWrite(verify);
    std::vector<double> times;
    for (int i = 0; i < cards; ++i) {
      window.Core().FlashImage().Assign(
          WithSerial(MemoryImage(image), 0x40,
                     EncodeSerial(static_cast<uint64_t>(i + 1), settings.serial))
              .Bytes());
      const auto t0 = Steady::now();
      window.TbPanClick();
      times.push_back(Ms(Steady::now() - t0));
    }
    window.Core().SetVerifyAfterWrite(false);
    return times;
  };
  port.port.Names().SetOverride("COM1", keeping.DevicePath());
  const std::vector<double> plain = singles(false);
  const std::vector<double> verified = singles(true);

  // The runs, on a unit whose cards come and go.
  window.Core().FlashImage().Assign(image);
  port.port.Names().SetOverride("COM1", swapping.DevicePath());
  auto run = [&](const std::string& log, bool verify) {
    runDevices.clear();
    settings.logPath = log;
    settings.verify = verify;
    const RunSummary summary = window.Core().RunProductionSeries(settings);
    if (summary.devices != cards || summary.failed != 0)
      std::printf("run %s: %d written, %d failed\n", log.c_str(), summary.devices, summary.failed);
    return runDevices;
  };
  const std::vector<double> runOff = run("off.csv", false);
  const std::vector<double> runOn = run("on.csv", true);
  FillLog(work + "/long.csv", logLines);
  const std::vector<double> runLong = run("long.csv", false);

  for (size_t i = 0; i < plain.size(); ++i)
    std::printf("single WRITE DEVICE %zu: %.1f ms, with verify after write %.1f ms\n", i + 1,
                plain[i], verified[i]);
  for (size_t i = 0; i < runOff.size() && i < runOn.size() && i < runLong.size(); ++i)
    std::printf("run card %zu (found to logged): %.1f ms, verified %.1f ms, %d-line log %.1f ms\n",
                i + 1, runOff[i], runOn[i], logLines, runLong[i]);
  Report("verify off", plain, runOff);
  Report("verify on against single writes with verify after write", verified, runOn);
  Report("verify on against single writes without it", plain, runOn);
  std::printf("the read-backs themselves (single with verify after write - without): %.1f ms\n",
              Mean(verified) - Mean(plain));
  Report("verify off, long log", plain, runLong);
  std::printf("long log against an empty one: %+.1f ms per card (mean)\n",
              Mean(runLong) - Mean(runOff));
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
