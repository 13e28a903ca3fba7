// veldrix-workbench-shots OUTDIR [DATADIR]: pictures of the log window (its operations tab after
// a read, a failed write and a verified write, and its live wire trace tab), of a window grown
// past its design size, and of the File menu with its keys, in English and in Russian. Drives
// the real main window on in-process programmer units, every byte through the window's traced
// line as the program has it. Run it on a display (e.g. Xvfb with QT_QPA_PLATFORM=xcb).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shot_support.h"
#include "Umain/log_window.h"
#include "Umain/tform1.h"
#include "Umain/workbench.h"
#include "app/app_log.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

// Takes the main window through one scripted session per language and saves four screen pictures
// in each pass. The window reaches its port, dialogs and clock through env; the port it gets is
// the traced one, wrapped round a simulated line. Between steps the script swaps the unit behind
// that line and queues file paths in the dialogs object, so both must be set before the click or
// menu action that uses them. An exception ends the session with exit code 1, and the work
// directory is still removed.
class AnsweringDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override { std::cout << "box: " << text << "\n"; }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void ShowError(const std::string& text) override { std::cout << "error box: " << text << "\n"; }
  std::optional<std::string> OpenFile(FileDialogState& dialog) override { return Next(dialog); }
  std::optional<std::string> SaveFile(FileDialogState& dialog) override { return Next(dialog); }
  void Queue(const std::string& path) { files_.push_back(path); }

 private:
  // Open and save dialogs draw on one queue, so paths must be queued in the order the dialogs
  // appear. Each path answers one dialog; with an empty queue the caller gets no file name.
  std::optional<std::string> Next(FileDialogState& dialog) {
    std::cout << "dialog: " << dialog.title << "\n";
    if (files_.empty()) return std::nullopt;
    dialog.fileName = files_.front();
    files_.pop_front();
    return dialog.fileName;
  }
  std::deque<std::string> files_;
};

// Takes a list position, where the shared overload takes the item's text; a literal 0 picks this
// one as an exact int match. setCurrentIndex does not emit activated, which Qt keeps for user
// choices, so it is emitted by hand.
void Choose(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
  Settle(100);
}

void WriteBytes(const std::string& path, size_t n, uint8_t start) {
  std::ofstream out(path, std::ios::binary);
  // The cast keeps the low byte, so the values wrap: from 0x30, byte 207 is 0xFF, byte 208 is 0x00
  // and byte 255 is 0x2F.
  for (size_t i = 0; i < n; ++i) out.put(static_cast<char>(start + i));
}

void AttachEverywhere(SimulatedPort& port, ProgrammerUnit& unit) {
  // All four names lead to the same unit, so a swap holds whichever of them the window uses.
  for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) port.Attach(name, unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veldrix-workbench-shots OUTDIR [DATADIR]\n");
    return 2;
  }
  const std::string outDir = fs::absolute(argv[1]).string();
  const std::string dataDir = argc > 2 ? argv[2] : VELDRIX_DATA;
  fs::create_directories(outDir);
  // Must precede the QApplication, which picks its platform plugin when constructed; a value set
  // by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  // Qt sees only the program name, not OUTDIR and DATADIR. QApplication keeps a reference to this
  // variable, so it must outlive app.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  std::string workDir = (fs::temp_directory_path() / "veldrix-wb-shots-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in workDir itself, so the string cannot be
  // const.
  if (!mkdtemp(workDir.data())) return 1;
  int result = 0;
  try {
    fs::copy_file(dataDir + "/demo/Monit.bin", workDir + "/Monit.bin");
    fs::copy_file(dataDir + "/inilang.INI", workDir + "/inilang.INI");
    ProgrammerUnit good(ParseSetup("chip=none,eeprom=24C02,card=no"));
    ProgrammerUnit failing(ParseSetup("chip=none,eeprom=24C02,card=no"));
    UnitFaults faults;
    faults.wrongEchoAt = 5;
    failing.SetFaults(faults);
    ProgrammerUnit big(ParseSetup("chip=none,eeprom=24C256,card=no"));
    SimulatedPort line(good);
    AttachEverywhere(line, good);
    TracedLine traced(line, "");
    AnsweringDialogs dialogs;
    VirtualClock clock;
    TForm1Env env;
    env.port = &traced.Port();
    env.dialogs = &dialogs;
    env.clock = &clock;
    env.workDir = workDir;
    // Declared after everything env points to, so it is destroyed before them, also when an
    // exception leaves the block.
    TForm1 window(env);
    auto* bench = window.findChild<Workbench*>();
    bench->SetTrace(&traced.Capture());
    bench->AfterStart({});
    window.show();
    Settle(800);
    WriteBytes(workDir + "/chip.bin", 256, 0x30);
    WriteBytes(workDir + "/big.bin", 32768, 0x00);
    for (const auto& [item, lang] : {std::pair{"L0", "en"}, std::pair{"L1", "ru"}}) {
      window.Item(item)->trigger();
      std::cout << "--- " << lang << "\n";
      AttachEverywhere(line, good);
      Choose(window.CB_proc, 0);
      Choose(window.CB_FLASH, 3);  // 24C02
      window.TloadClick();
      dialogs.Queue(workDir + "/chip.bin");
      window.Item("FLASH3")->trigger();
      // Only the unit changes between the two writes: the first meets the one with the fault, the
      // second the good one.
      AttachEverywhere(line, failing);
      window.TbPanClick();
      AttachEverywhere(line, good);
      window.TbPanClick();
      window.Item("Log1")->trigger();
      LogWindow& log = bench->Log();
      log.move(window.geometry().topLeft() + QPoint(60, 80));
      log.Tabs->setCurrentIndex(0);
      Screen(outDir + "/log-operations-" + lang + ".png");
      log.Tabs->setCurrentIndex(1);
      Screen(outDir + "/log-trace-" + lang + ".png");
      log.hide();

      AttachEverywhere(line, big);
      Choose(window.CB_FLASH, 10);  // 24C256
      dialogs.Queue(workDir + "/big.bin");
      window.Item("FLASH3")->trigger();
      // Taken in each pass and restored at its end; otherwise the second pass would start from the
      // grown window and add another 260 by 320.
      const QSize design = window.size();
      window.move(10, 10);
      window.resize(design + QSize(260, 320));
      Settle(500);
      Screen(outDir + "/grown-window-" + lang + ".png");
      QMenu* file = window.Menu("Loadfiles1");
      // popup returns at once, so the menu is still open when the screen is saved; exec would
      // block here until it closed.
      file->popup(window.mapToGlobal(QPoint(10, 24)));
      Settle();
      Screen(outDir + "/file-menu-keys-" + lang + ".png");
      file->hide();
      window.resize(design);
      Settle(300);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrix-workbench-shots: %s\n", e.what());
    result = 1;
  }
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so leftovers do not change
  // the exit code.
  fs::remove_all(workDir, ignored);
  return result;
}
