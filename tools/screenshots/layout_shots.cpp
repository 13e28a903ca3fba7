// veldrix-layout-shots OUTDIR [DATADIR]: pictures of the window's layout in the languages of the
// shipped file: the configuration panel of a PIC16F628 in English, Russian and German (with a
// step text in status panel 1), the Data Memory page of a 64-byte chip, and a failed EEPROM verify
// in a dark palette with its marked cells. Drives the real main window on in-process programmer
// units. Run it on a display (e.g. Xvfb with QT_QPA_PLATFORM=xcb).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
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
#include "Umain/tform1.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

namespace fs = std::filesystem;

namespace {

class AnsweringDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override { std::cout << "box: " << text << "\n"; }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void ShowError(const std::string& text) override { std::cout << "error box: " << text << "\n"; }
  std::optional<std::string> OpenFile(FileDialogState& dialog) override { return Next(dialog); }
  std::optional<std::string> SaveFile(FileDialogState& dialog) override { return Next(dialog); }
  void Queue(const std::string& path) { files_.push_back(path); }

 private:
  std::optional<std::string> Next(FileDialogState& dialog) {
    if (files_.empty()) return std::nullopt;
    dialog.fileName = files_.front();
    files_.pop_front();
    return dialog.fileName;
  }
  std::deque<std::string> files_;
};

void Save(TForm1& window, const std::string& path) {
  Settle();
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect frame = window.frameGeometry();
  if (!screen || !screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                      .save(QString::fromStdString(path))) {
    throw std::runtime_error("cannot save " + path);
  }
  std::cout << "saved " << path << "  status 1: " << window.StatusPanel1->text().toStdString()
            << "\n";
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(45, 45, 45));
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  p.setColor(QPalette::Base, QColor(30, 30, 30));
  p.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(50, 50, 50));
  p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  p.setColor(QPalette::Highlight, QColor(40, 90, 160));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veldrix-layout-shots OUTDIR [DATADIR]\n");
    return 2;
  }
  const std::string outDir = fs::absolute(argv[1]).string();
  const std::string dataDir = argc > 2 ? argv[2] : VELDRIX_DATA;
  fs::create_directories(outDir);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  std::string workDir = (fs::temp_directory_path() / "veldrix-layout-XXXXXX").string();
  if (!mkdtemp(workDir.data())) return 1;
  int result = 0;
  try {
    fs::copy_file(dataDir + "/demo/Monit.bin", workDir + "/Monit.bin");
    fs::copy_file(dataDir + "/inilang.INI", workDir + "/inilang.INI");
    ProgrammerUnit unit(ParseSetup("chip=PIC16F628,eeprom=24C02,card=no"));
    ProgrammerUnit protectedUnit(ParseSetup("chip=none,eeprom=24C02,card=no,wp=yes"));
    SimulatedPort port(unit);
    AnsweringDialogs dialogs;
    VirtualClock clock;
    TForm1Env env;
    env.port = &port;
    env.dialogs = &dialogs;
    env.clock = &clock;
    env.workDir = workDir;
    TForm1 window(env);
    window.show();
    Settle(800);

    // The panel of a PIC16F628 after READ BUFFER of the EEPROM alone ("...: OK" in panel 1),
    // then the PIC chosen: the step text stays and follows each language.
    Choose(window.CB_FLASH, "24C02");
    window.TBver->click();
    Choose(window.CB_proc, "PIC16F628");
    for (const auto& [item, lang] :
         {std::pair{"L0", "en"}, std::pair{"L1", "ru"}, std::pair{"L2", "de"}}) {
      window.Item(item)->trigger();
      Save(window, outDir + "/panel-" + lang + ".png");
    }

    // The Data Memory page of a 64-byte chip: its 8 rows and no more.
    window.Item("L0")->trigger();
    Choose(window.CB_FLASH, "NO FLASH");
    Choose(window.CB_proc, "PIC16F(C)84");
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x41 + i % 26);
    WriteBytes(workDir + "/data.bin", data);
    dialogs.Queue(workDir + "/data.bin");
    window.Item("DataMemory3")->trigger();
    window.PageControl1->setCurrentIndex(1);
    Save(window, outDir + "/data-memory-64-en.png");

    // A failed verify of a write-protected 24C02 in a dark palette, in Russian.
    QApplication::setPalette(DarkPalette());
    window.Item("L1")->trigger();
    std::vector<uint8_t> held(256), image(256);
    for (size_t i = 0; i < 256; ++i) {
      image[i] = static_cast<uint8_t>(i);
      held[i] = i % 37 == 5 ? static_cast<uint8_t>(i ^ 0x81) : static_cast<uint8_t>(i);
    }
    protectedUnit.SetMemory(1, held);
    port.Attach("COM1", protectedUnit);
    Choose(window.CB_proc, "NO PROCESSOR");
    Choose(window.CB_FLASH, "24C02");
    WriteBytes(workDir + "/chip.bin", image);
    dialogs.Queue(workDir + "/chip.bin");
    window.Item("FLASH3")->trigger();
    window.PageControl1->setCurrentIndex(2);
    window.TbPan->click();
    Save(window, outDir + "/verify-dark-ru.png");
    window.Item("L2")->trigger();
    Save(window, outDir + "/verify-dark-de.png");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrix-layout-shots: %s\n", e.what());
    result = 1;
  }
  std::error_code ignored;
  fs::remove_all(workDir, ignored);
  return result;
}
