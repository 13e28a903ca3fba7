// veldrix-stop-shots OUTDIR [DATADIR]: pictures of the Stop button with the percent and time left
// beside the progress bar during a 24C256 READ DEVICE, and of the status after the Stop (also on
// a smart card, whose processor is restored first), in English and in Russian. Drives the real
// main window on in-process programmer units; the clock is virtual and moves 40 ms at each step
// of the bar, so that the figures show a pace. Run it on a display (e.g. Xvfb with
// QT_QPA_PLATFORM=xcb).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shot_support.h"
#include "Umain/tform1.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

class PrintingDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override { std::cout << "box: " << text << "\n"; }
  bool AskYesNo(const std::string&, const std::string& text) override {
    std::cout << "question: " << text << " -> no\n";
    return false;
  }
  void ShowError(const std::string& text) override { std::cout << "error box: " << text << "\n"; }
  std::optional<std::string> OpenFile(FileDialogState&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(FileDialogState&) override { return std::nullopt; }
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// READ DEVICE through its button; at each step of the bar the clock moves 40 ms; once the image
// of the page holds `at` bytes the window is pictured (Stop button, figures) and Stop clicked.
void ReadAndStop(TForm1& window, VirtualClock& clock, size_t at, const std::string& running,
                 const std::string& stopped) {
  bool taken = false;
  bool busy = false;
  std::function<void()> look = [&] {
    if (busy || taken) return;
    if (window.ProgressBar1->isTextVisible()) clock.Advance(40000);
    if (window.ProgressBar1->isTextVisible() && window.Core().FlashImage().Position() >= at) {
      busy = true;
      std::cout << "bar: " << window.ProgressBar1->text().toStdString() << "\n";
      Screen(running);
      busy = false;
      taken = true;
      window.TbStop->click();
      return;
    }
    if (window.Core().OperationRunning()) QTimer::singleShot(0, &window, look);
  };
  QTimer::singleShot(0, &window, look);
  window.Tload->click();
  std::cout << "status 1: " << window.StatusPanel1->text().toStdString() << "\n";
  Screen(stopped);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veldrix-stop-shots OUTDIR [DATADIR]\n");
    return 2;
  }
  const std::string outDir = fs::absolute(argv[1]).string();
  const std::string dataDir = argc > 2 ? argv[2] : VELDRIX_DATA;
  fs::create_directories(outDir);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  std::string workDir = (fs::temp_directory_path() / "veldrix-shots-XXXXXX").string();
  if (!mkdtemp(workDir.data())) return 1;
  int result = 0;
  try {
    fs::copy_file(dataDir + "/demo/Monit.bin", workDir + "/Monit.bin");
    fs::copy_file(dataDir + "/inilang.INI", workDir + "/inilang.INI");
    ProgrammerUnit eepromUnit(ParseSetup("chip=none,eeprom=24C256,card=no"));
    eepromUnit.SetMemory(1, Pattern(32768, 3));
    ProgrammerUnit cardUnit(ParseSetup("chip=PIC16F84,eeprom=24C16,card=yes"));
    cardUnit.SetMemory(1, Pattern(2048, 0x90));
    SimulatedPort port(eepromUnit);
    PrintingDialogs dialogs;
    VirtualClock clock;
    TForm1Env env;
    env.port = &port;
    env.dialogs = &dialogs;
    env.clock = &clock;
    env.workDir = workDir;
    TForm1 window(env);
    window.show();
    Settle(800);
    for (const auto& [item, lang] : {std::pair{"L0", "en"}, std::pair{"L1", "ru"}}) {
      window.Item(item)->trigger();
      std::cout << "--- " << lang << "\n";
      port.Attach("COM1", eepromUnit);
      Choose(window.CB_proc, "NO PROCESSOR");
      Choose(window.CB_FLASH, "24C256");
      window.PageControl1->setCurrentIndex(2);
      ReadAndStop(window, clock, 12000, outDir + "/stop-24c256-running-" + lang + ".png",
                  outDir + "/stop-24c256-stopped-" + lang + ".png");
      port.Attach("COM1", cardUnit);
      Choose(window.CB_proc, "PIC16F(C)84");
      Choose(window.CB_FLASH, "24C16");
      window.PageControl1->setCurrentIndex(2);
      ReadAndStop(window, clock, 800, outDir + "/stop-card-running-" + lang + ".png",
                  outDir + "/stop-card-stopped-" + lang + ".png");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrix-stop-shots: %s\n", e.what());
    result = 1;
  }
  std::error_code ignored;
  fs::remove_all(workDir, ignored);
  return result;
}
