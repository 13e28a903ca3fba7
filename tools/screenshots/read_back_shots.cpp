// veldrix-read-back-shots OUTDIR [DATADIR]: pictures of a compare of a PIC's program page in
// words, and of a failed EEPROM verify with the grid switched between the device's read-back and
// the image, in English and in German. Drives the real main window on in-process programmer
// units; every box is printed and drawn over the window. Run it on a display (e.g. Xvfb with
// QT_QPA_PLATFORM=xcb).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QWindow>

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
#include "UDump8/qt/tdump8_view.h"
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
  void ShowMessage(const std::string& text) override {
    std::cout << "box: " << text << "\n";
    last_ = text;
  }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void ShowError(const std::string& text) override {
    std::cout << "error box: " << text << "\n";
    last_ = text;
  }
  std::optional<std::string> OpenFile(FileDialogState& dialog) override { return Next(dialog); }
  std::optional<std::string> SaveFile(FileDialogState& dialog) override { return Next(dialog); }
  void Queue(const std::string& path) { files_.push_back(path); }
  const std::string& Last() const { return last_; }

 private:
  std::optional<std::string> Next(FileDialogState& dialog) {
    if (files_.empty()) return std::nullopt;
    dialog.fileName = files_.front();
    files_.pop_front();
    return dialog.fileName;
  }
  std::deque<std::string> files_;
  std::string last_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The latest box drawn over the window, then the screen.
void BoxOver(TForm1& window, const std::string& text, const std::string& path) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Veldrix"), QString::fromStdString(text),
                  QMessageBox::Ok, &window);
  box.setWindowModality(Qt::NonModal);
  box.show();
  Settle(300);
  box.move(window.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
  Screen(path);
  box.close();
}

// 64 PIC words; the compared file changes word 0x13 to 3040 and sets the two top bits of word 5
// (a PIC keeps 14 bits, so only word 0x13 differs).
void CompareScene(TForm1& window, AnsweringDialogs& dialogs, const std::string& workDir,
                  const std::string& outDir, const std::string& lang) {
  Choose(window.CB_FLASH, "NO FLASH");
  Choose(window.CB_proc, "PIC16F84A");
  std::vector<uint8_t> image;
  for (uint16_t w = 0; w < 64; ++w) {
    const uint16_t word = static_cast<uint16_t>(0x2800 + 5 * w);
    image.push_back(static_cast<uint8_t>(word & 0xFF));
    image.push_back(static_cast<uint8_t>(word >> 8));
  }
  std::vector<uint8_t> file = image;
  file[11] |= 0xC0;
  file[0x26] = 0x40;
  file[0x27] = 0x30;
  WriteBytes(workDir + "/program.bin", image);
  WriteBytes(workDir + "/other.bin", file);
  dialogs.Queue(workDir + "/program.bin");
  window.Item("ProgrammMemory3")->trigger();
  window.PageControl1->setCurrentIndex(0);
  dialogs.Queue(workDir + "/other.bin");
  window.Item("Compare1")->trigger();
  Settle();
  BoxOver(window, dialogs.Last(), outDir + "/pic-compare-words-" + lang + ".png");
}

// WRITE DEVICE into a write-protected 24C02 whose cells hold an older pattern: the report, the
// grid with the read-back (status bar names it), the File menu with the switch, then the image.
void VerifyScene(TForm1& window, AnsweringDialogs& dialogs, SimulatedPort& port,
                 ProgrammerUnit& unit, const std::string& workDir, const std::string& outDir,
                 const std::string& lang) {
  std::vector<uint8_t> held(256), image(256);
  for (size_t i = 0; i < 256; ++i) {
    image[i] = static_cast<uint8_t>(i);
    held[i] = i % 37 == 5 ? static_cast<uint8_t>(i ^ 0x81) : static_cast<uint8_t>(i);
  }
  unit.SetMemory(1, held);
  port.Attach("COM1", unit);
  Choose(window.CB_proc, "NO PROCESSOR");
  Choose(window.CB_FLASH, "24C02");
  WriteBytes(workDir + "/chip.bin", image);
  dialogs.Queue(workDir + "/chip.bin");
  window.Item("FLASH3")->trigger();
  window.PageControl1->setCurrentIndex(2);
  window.TbPan->click();
  Settle();
  std::cout << "status 0: " << window.StatusPanel0->text().toStdString() << "\n";
  BoxOver(window, dialogs.Last(), outDir + "/eeprom-verify-read-back-" + lang + ".png");
  QMenu* file = window.Menu("Loadfiles1");
  file->popup(window.mapToGlobal(QPoint(10, 24)));
  Settle();
  Screen(outDir + "/eeprom-verify-file-menu-" + lang + ".png");
  file->hide();
  window.Item("ShowReadBack1")->trigger();
  Settle();
  std::cout << "status 0 after the switch: " << window.StatusPanel0->text().toStdString() << "\n";
  Screen(outDir + "/eeprom-verify-image-" + lang + ".png");
  dialogs.Queue(workDir + "/chip-now.bin");
  window.Item("SaveReadBack1")->trigger();
  std::cout << "saved read-back of " << fs::file_size(workDir + "/chip-now.bin") << " bytes\n";
}

// "Verify after write" on, WRITE DEVICE of 64 program words into a PIC16F84 whose word 0x0A keeps
// its high byte 00: the report counts and names words, the program grid shows the read-back.
void PicVerifyScene(TForm1& window, AnsweringDialogs& dialogs, SimulatedPort& port,
                    ProgrammerUnit& unit, const std::string& workDir, const std::string& outDir,
                    const std::string& lang) {
  port.Attach("COM1", unit);
  Choose(window.CB_FLASH, "NO FLASH");
  Choose(window.CB_proc, "PIC16F(C)84");
  std::vector<uint8_t> image;
  for (uint16_t w = 0; w < 64; ++w) {
    const uint16_t word = static_cast<uint16_t>(0x0100 + 3 * w);
    image.push_back(static_cast<uint8_t>(word & 0xFF));
    image.push_back(static_cast<uint8_t>(word >> 8));
  }
  WriteBytes(workDir + "/pic.bin", image);
  dialogs.Queue(workDir + "/pic.bin");
  window.Item("ProgrammMemory3")->trigger();
  if (!window.Item("VerifyAfterWrite1")->isChecked()) window.Item("VerifyAfterWrite1")->trigger();
  window.PageControl1->setCurrentIndex(0);
  window.TbPan->click();
  Settle();
  BoxOver(window, dialogs.Last(), outDir + "/pic-verify-words-" + lang + ".png");
  window.Item("VerifyAfterWrite1")->trigger();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veldrix-read-back-shots OUTDIR [DATADIR]\n");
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
    ProgrammerUnit startUnit;
    ProgrammerUnit verifyUnit(ParseSetup("chip=none,eeprom=24C02,card=no,wp=yes"));
    ProgrammerUnit picUnit(ParseSetup("chip=PIC16F84,eeprom=none,card=no,stuck=0015:00@2"));
    SimulatedPort port(startUnit);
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
    for (const auto& [item, lang] : {std::pair{"L0", "en"}, std::pair{"L2", "de"}}) {
      window.Item(item)->trigger();
      std::cout << "--- " << lang << "\n";
      CompareScene(window, dialogs, workDir, outDir, lang);
      VerifyScene(window, dialogs, port, verifyUnit, workDir, outDir, lang);
      PicVerifyScene(window, dialogs, port, picUnit, workDir, outDir, lang);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrix-read-back-shots: %s\n", e.what());
    result = 1;
  }
  std::error_code ignored;
  fs::remove_all(workDir, ignored);
  return result;
}
