// veldrix-screenshots OUTDIR [DATADIR]: drives the real main window on an in-process programmer
// unit and saves pictures of it: for every scene NAME.png (the window as it paints itself) and
// NAME-screen.png (the whole X screen, so popups and the window manager's view are in it).
//
// Every message box is answered with OK / Yes and printed; file dialogs take their answers from
// a queue. The working directory is a fresh temporary directory holding copies of Monit.bin,
// inilang.INI and VeldrixHlp.html. Run it on a real display (e.g. Xvfb with QT_QPA_PLATFORM=xcb).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shot_support.h"
#include "UDump8/qt/tdump8_view.h"
#include "Umain/production_dialog.h"
#include "Umain/tform1.h"
#include "images/intel_hex.h"
#include "images/memory_image.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

// One unit behind every COM name the window may open.
void AttachEverywhere(SimulatedPort& port, ProgrammerUnit& unit) {
  for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) port.Attach(name, unit);
}

// Called with every change of a status panel (a scene can take a picture at a given text).
std::function<void(int panel, const std::string& text)> gOnStatus;

// Answers every box with OK / Yes and every file dialog from a queue; prints what it was shown.
class AnsweringDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override {
    std::cout << "box: " << text << "\n";
    last_ = text;
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    std::cout << "question: " << caption << " | " << text << " -> yes\n";
    return true;
  }
  void ShowError(const std::string& text) override { std::cout << "error box: " << text << "\n"; }
  std::optional<std::string> OpenFile(FileDialogState& dialog) override {
    return Next("open", dialog);
  }
  std::optional<std::string> SaveFile(FileDialogState& dialog) override {
    return Next("save", dialog);
  }

  void Queue(const std::string& path) { files_.push_back(path); }
  // The text of the latest message box, to show it in a picture.
  const std::string& LastMessage() const { return last_; }

 private:
  std::optional<std::string> Next(const char* kind, FileDialogState& dialog) {
    if (files_.empty()) {
      std::cout << kind << " dialog: cancelled (nothing queued)\n";
      return std::nullopt;
    }
    std::string path = files_.front();
    files_.pop_front();
    dialog.fileName = path;
    std::cout << kind << " dialog: " << path << "\n";
    return path;
  }

  std::deque<std::string> files_;
  std::string last_;
};

std::string MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "veldrix-shots-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

// Lets the window and the X server settle: events are processed for the given time.
class Shooter {
 public:
  Shooter(TForm1& window, std::string outDir) : window_(window), outDir_(std::move(outDir)) {}

  void Shoot(const std::string& name) {
    Settle();
    const std::string windowPath = outDir_ + "/" + name + ".png";
    const std::string screenPath = outDir_ + "/" + name + "-screen.png";
    if (!window_.grab().save(QString::fromStdString(windowPath))) {
      throw std::runtime_error("cannot save " + windowPath);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromStdString(screenPath))) {
      throw std::runtime_error("cannot save " + screenPath);
    }
    std::cout << "saved " << windowPath << " and " << screenPath << "\n";
  }

  // A window of its own (a dialog), as it paints itself, and the screen.
  void ShootWidget(QWidget& widget, const std::string& name) {
    Settle();
    const std::string path = outDir_ + "/" + name + ".png";
    if (!widget.grab().save(QString::fromStdString(path)))
      throw std::runtime_error("cannot save " + path);
    ShootScreen(name + "-screen");
    std::cout << "saved " << path << "\n";
  }

  // The window at once, without settling (inside a running operation).
  void ShootNow(const std::string& name) {
    QApplication::processEvents();
    const std::string path = outDir_ + "/" + name + ".png";
    if (!window_.grab().save(QString::fromStdString(path)))
      throw std::runtime_error("cannot save " + path);
    std::cout << "saved " << path << "\n";
  }

  // Only the screen: for a popup, which is a window of its own.
  void ShootScreen(const std::string& name) {
    Settle();
    const std::string screenPath = outDir_ + "/" + name + ".png";
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromStdString(screenPath))) {
      throw std::runtime_error("cannot save " + screenPath);
    }
    std::cout << "saved " << screenPath << "\n";
  }

 private:
  TForm1& window_;
  std::string outDir_;
};

// A user's choice of an item: the list shows it and reports the activation, as a click does.
// The texts of one grid row as the model gives them, for the log beside the pictures.
void PrintRow(Tdump8View& grid, int row) {
  std::cout << grid.objectName().toStdString() << " row " << row << ":";
  for (int col = 0; col < grid.model()->columnCount(); ++col) {
    std::cout << " [" << grid.model()->index(row, col).data().toString().toStdString() << "]";
  }
  std::cout << "\n";
}

void PutText(std::vector<uint8_t>& bytes, size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size() && offset + i < bytes.size(); ++i) {
    bytes[offset + i] = static_cast<uint8_t>(text[i]);
  }
}

// A PIC program of 1024 words: instruction-like words, rows of ASCII text, rows of erased
// (0xFFFF) words, and the identification and configuration words at 0x4000.
void WritePicProgram(const std::string& path) {
  std::vector<uint8_t> bytes(2048);
  for (size_t w = 0; w < 1024; ++w) {
    const uint16_t word = static_cast<uint16_t>(0x2800 + w);
    bytes[2 * w] = static_cast<uint8_t>(word & 0xFF);
    bytes[2 * w + 1] = static_cast<uint8_t>(word >> 8);
  }
  PutText(bytes, 0x20, "Veldrix PIC16F84A program: ASCII text in words.");
  for (size_t b = 0x60; b < 0xA0; ++b) bytes[b] = 0xFF;
  PutText(bytes, 0xC0, "0123456789ABCDEF abcdefghijklmnop");
  for (size_t b = 0x100; b < 0x140; ++b) bytes[b] = 0xFF;
  for (size_t b = 2048 - 32; b < 2048; ++b) bytes[b] = 0xFF;
  MemoryImage image(bytes);
  MemoryImage config;
  for (uint16_t id : {0x0001, 0x0002, 0x0003, 0x0004, 0x3FFF, 0x3FFF, 0x3FFF}) config.WriteWord(id);
  config.WriteWord(0x3FF9);
  if (!WriteHexFile(path, image, bytes.size(), true, config)) {
    throw std::runtime_error("cannot write " + path);
  }
}

// A 24C256's contents: every 256-byte block begins with a line of text, the rest is binary
// (a counting pattern); the last row carries its own text.
std::vector<uint8_t> Eeprom32kPattern() {
  std::vector<uint8_t> bytes(32768);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  for (size_t block = 0; block < 128; ++block) {
    char line[33];
    std::snprintf(line, sizeof line, "24C256 block %03zu of 128 - text.", block);
    PutText(bytes, block * 256, line);
  }
  PutText(bytes, 32768 - 16, "END OF 24C256 <>");
  return bytes;
}

// A card's 24C02: a text header, binary bytes, a text trailer.
std::vector<uint8_t> CardEepromPattern() {
  std::vector<uint8_t> bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xFF - i);
  PutText(bytes, 0, "SMART CARD 24C02 Veldrix card no. 0042 - EEPROM image");
  PutText(bytes, 256 - 24, "card trailer: end of 256");
  return bytes;
}

// WRITE DEVICE of the card pattern into a 24C02 whose cells were not erased (they can only lose
// bits): the report box over the window, the grid with the differing cells marked, and the tool
// tip of one of them.
void VerifyScene(TForm1& window, AnsweringDialogs& dialogs, SimulatedPort& port, Shooter& shooter,
                 const std::string& name) {
  std::vector<uint8_t> old(256, 0xFF);
  for (size_t i = 96; i < 256; ++i) old[i] = static_cast<uint8_t>(0x5A + 3 * i);
  ProgrammerUnit unit(ParseSetup("chip=none,eeprom=24C02,card=no,clearonly=yes"));
  unit.SetMemory(1, old);
  AttachEverywhere(port, unit);
  Choose(window.CB_proc, "NO PROCESSOR");
  Choose(window.CB_FLASH, "24C02");
  // The EEPROM image comes from a file, as a user loads it.
  const std::string imagePath = window.Core().WorkDir() + "/shots_eeprom.bin";
  {
    const std::vector<uint8_t> bytes = CardEepromPattern();
    std::FILE* out = std::fopen(imagePath.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  dialogs.Queue(imagePath);
  window.Item("FLASH3")->trigger();
  window.TbPan->click();
  Tdump8View& grid = *window.dump83;
  grid.setCurrentIndex(grid.model()->index(12, 1));
  grid.scrollTo(grid.model()->index(9, 1), QAbstractItemView::PositionAtTop);
  std::cout << "status 1 after WRITE DEVICE: " << window.Core().Status(1) << "\n";
  std::cout << "marked cells: " << grid.Logic().MarkCount() << "\n";
  PrintRow(grid, 12);
  shooter.Shoot(name);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Veldrix"),
                  QString::fromStdString(dialogs.LastMessage()), QMessageBox::Ok, &window);
  box.setWindowModality(Qt::NonModal);
  box.show();
  Settle(300);
  box.move(window.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
  shooter.ShootScreen(name + "-box-screen");
  box.close();
  const QModelIndex cell = grid.model()->index(12, 3);
  const QPoint at = grid.viewport()->mapToGlobal(grid.visualRect(cell).center());
  QToolTip::showText(at, cell.data(Qt::ToolTipRole).toString(), grid.viewport());
  std::cout << "tool tip: " << cell.data(Qt::ToolTipRole).toString().toStdString() << "\n";
  shooter.ShootScreen(name + "-tip-screen");
  QToolTip::hideText();
}

void Run(TForm1& window, AnsweringDialogs& dialogs, SimulatedPort& port, ProgrammerUnit& eepromUnit,
         ProgrammerUnit& cardUnit, ProgrammerUnit& runUnit, VirtualClock& clock,
         const std::string& workDir, const std::string& outDir) {
  Shooter shooter(window, outDir);

  std::cout << "--- 1 main-start\n";
  shooter.Shoot("main-start");

  std::cout << "--- 2 dump81-pic14\n";
  Choose(window.CB_proc, "PIC16F84A");
  const std::string hexPath = workDir + "/shots_program.hex";
  WritePicProgram(hexPath);
  dialogs.Queue(hexPath);
  window.Item("ProgrammMemory3")->trigger();
  PrintRow(*window.dump81, 6);
  shooter.Shoot("dump81-pic14");

  std::cout << "--- 3 dump83-32k-end\n";
  AttachEverywhere(port, eepromUnit);
  Choose(window.CB_proc, "NO PROCESSOR");
  Choose(window.CB_FLASH, "24C256");
  window.Tload->click();
  window.PageControl1->setCurrentIndex(2);
  Settle(100);
  window.dump83->setFocus();
  window.dump83->setCurrentIndex(
      window.dump83->model()->index(window.dump83->model()->rowCount() - 1, 0));
  window.dump83->scrollToBottom();
  PrintRow(*window.dump83, window.dump83->model()->rowCount() - 1);
  shooter.Shoot("dump83-32k-end");

  std::cout << "--- 4 panel-pic16f628\n";
  Choose(window.CB_FLASH, "NO FLASH");
  Choose(window.CB_proc, "PIC16F628");
  shooter.Shoot("panel-pic16f628");
  std::cout << "OSCbox items:";
  for (int i = 0; i < window.OSCbox->count(); ++i) {
    std::cout << " [" << window.OSCbox->itemText(i).toStdString() << "]";
  }
  std::cout << "\n";
  window.OSCbox->showPopup();
  shooter.ShootScreen("panel-pic16f628-osc-popup-screen");
  window.OSCbox->hidePopup();

  std::cout << "--- 5 panel-at90s8515\n";
  Choose(window.CB_proc, "AT90S8515");
  std::cout << "Edit2 visible: " << window.Edit2->isVisible()
            << ", MaskEdit1 visible: " << window.MaskEdit1->isVisible() << "\n";
  shooter.Shoot("panel-at90s8515");

  std::cout << "--- 6 card-read\n";
  AttachEverywhere(port, cardUnit);
  Choose(window.CB_proc, "PIC16F(C)84");
  Choose(window.CB_FLASH, "24C02");
  window.Tload->click();
  window.PageControl1->setCurrentIndex(2);
  // The grid still stands where the previous scene scrolled it.
  window.dump83->setCurrentIndex(window.dump83->model()->index(0, 0));
  window.dump83->scrollToTop();
  std::cout << "status 1 after READ DEVICE: " << window.Core().Status(1) << "\n";
  shooter.Shoot("card-read");

  std::cout << "--- 7 production-dialog\n";
  {
    // A log of an earlier run, so that the dialog offers to continue from it.
    ProductionLog earlier(workDir + "/production.csv");
    LogEntry devices;
    devices.processor = "PIC16F(C)84";
    devices.eeprom = "24C02";
    SerialSetting setting = ParseSerialSetting("flash 0x20 4 bcd 1000 1");
    auto r = earlier.Reserve(devices, setting, 1000, std::nullopt);
    LogEntry done = r.entry;
    done.result = "ok";
    earlier.Complete(r, done);
  }
  window.Core().LastProduction.serial = ParseSerialSetting("flash 0x20 4 bcd 1000 1");
  window.Core().LastProduction.count = 3;
  ProductionDialog dialog(window);
  dialog.show();
  shooter.ShootWidget(dialog, "production-dialog");
  std::cout << "resume offered: " << dialog.Resume->text().toStdString() << "\n";
  if (!dialog.Accept()) throw std::runtime_error("dialog refused: " + dialog.Problem());
  std::cout << "settings: " << SerialSettingText(dialog.Settings().serial) << "\n";

  std::cout << "--- 8 production-running\n";
  AttachEverywhere(port, runUnit);
  bool serialShot = false, waitShot = false;
  gOnStatus = [&](int panel, const std::string& text) {
    if (panel == 1 && text == "Serial number 1002" && !serialShot) {
      serialShot = true;
      shooter.ShootNow("production-serial");
    }
  };
  clock.SetSleepHook([&](int64_t us) {
    if (us == 500000 && window.Core().Status(1) == "Insert the next card" && !waitShot &&
        runUnit.CardsTakenOut().size() == 1) {
      waitShot = true;
      shooter.ShootNow("production-waiting");
    }
    if (us == 700000 && window.Core().Status(1) == "Writing EXP FLASH" && runUnit.CardNumber() == 2)
      shooter.ShootNow("production-writing");
  });
  const RunSummary summary = window.Core().RunProductionSeries(dialog.Settings());
  clock.SetSleepHook(nullptr);
  gOnStatus = nullptr;
  std::cout << "run: " << summary.devices << " devices, " << summary.failed << " failed\n";
  for (const auto& card : runUnit.CardsTakenOut())
    std::cout << "card bytes 0x20..0x23: " << BytesHex({card.begin() + 0x20, card.begin() + 0x24})
              << "\n";
  shooter.Shoot("production-ended");

  std::cout << "--- 9 language-ru\n";
  window.Item("L1")->trigger();
  shooter.Shoot("language-ru");

  std::cout << "--- 8 verify-marks-ru\n";
  VerifyScene(window, dialogs, port, shooter, "verify-marks-ru");

  std::cout << "--- 9 verify-marks-en\n";
  window.Item("L0")->trigger();
  VerifyScene(window, dialogs, port, shooter, "verify-marks-en");

  std::cout << "--- 10 goto-prompt\n";
  window.dump83->setFocus();
  window.dump83->OpenGoTo();
  window.dump83->PromptLine()->setText(QStringLiteral("E8"));
  shooter.Shoot("goto-prompt");
  emit window.dump83->PromptLine()->returnPressed();
  shooter.Shoot("goto-done");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veldrix-screenshots OUTDIR [DATADIR]\n");
    return 2;
  }
  const std::string outDir = fs::absolute(argv[1]).string();
  const std::string dataDir = argc > 2 ? argv[2] : VELDRIX_DATA;
  fs::create_directories(outDir);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  const std::string workDir = MakeTempDir();
  int result = 0;
  try {
    fs::copy_file(dataDir + "/demo/Monit.bin", workDir + "/Monit.bin");
    fs::copy_file(dataDir + "/inilang.INI", workDir + "/inilang.INI");
    fs::copy_file(dataDir + "/VeldrixHlp.html", workDir + "/VeldrixHlp.html");

    // Start-up finds the universal socket; the scenes then swap in the unit they need (every
    // device operation reopens the port, and the port picks its unit when it opens).
    ProgrammerUnit startUnit;
    ProgrammerUnit eepromUnit(ParseSetup("chip=none,eeprom=24C256,card=no"));
    eepromUnit.SetMemory(1, Eeprom32kPattern());
    // The universal socket holds a smart card whose EEPROM is the unit's EEPROM store.
    ProgrammerUnit cardUnit(ParseSetup("universal"));
    cardUnit.SetMemory(1, CardEepromPattern());
    // Cards come and go for the production run.
    ProgrammerUnit runUnit(ParseSetup("chip=PIC16F84,eeprom=24C02,swap=2"));
    SimulatedPort port(startUnit);

    AnsweringDialogs dialogs;
    VirtualClock clock;
    TForm1Env env;
    env.port = &port;
    env.dialogs = &dialogs;
    env.clock = &clock;
    env.workDir = workDir;
    env.onStatusChanged = [](int panel, const std::string& text) {
      std::cout << "status " << panel << ": " << text << "\n";
      if (gOnStatus) gOnStatus(panel, text);
    };
    TForm1 window(env);
    window.CreateAboutBox();
    window.show();
    QElapsedTimer exposed;
    exposed.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed()) &&
           exposed.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Settle(500);
    std::cout << "window " << window.width() << "x" << window.height() << " at " << window.x()
              << "," << window.y() << "\n";
    Run(window, dialogs, port, eepromUnit, cardUnit, runUnit, clock, workDir, outDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrix-screenshots: %s\n", e.what());
    result = 1;
  }
  std::error_code ignored;
  fs::remove_all(workDir, ignored);
  return result;
}
