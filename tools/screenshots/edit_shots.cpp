// veldrix-edit-shots OUTDIR [DATADIR]: pictures of editing in the grids, in English and in
// Russian: a 24C02 image loaded from a file with typed bytes, typed characters and a filled
// selection (edited cells drawn as edited, the asterisk on the tab and in the status bar), the
// same after two undos, a PIC's program words typed, and the "Save changes to ...?" question a
// load over the edited image asks. Drives the real main window on an in-process programmer unit.
// Run it on a display (e.g. Xvfb with QT_QPA_PLATFORM=xcb).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Boxes print their text; the Yes / No / Cancel question is drawn over the window, saved as a
// picture and answered Cancel; without a picture to take it is answered No.
class AnsweringDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override { std::cout << "box: " << text << "\n"; }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  YesNoCancel AskYesNoCancel(const std::string& caption, const std::string& text) override {
    std::cout << "question: " << caption << " | " << text << "\n";
    if (window && !questionShot.empty()) {
      QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                      QString::fromStdString(text),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window);
      box.setWindowModality(Qt::NonModal);
      box.show();
      Settle(300);
      box.move(window->geometry().center() - QPoint(box.width() / 2, box.height() / 2));
      Screen(questionShot);
      box.close();
    }
    // The question of the picture is cancelled; later ones let the edits go.
    return questionShot.empty() ? YesNoCancel::No : YesNoCancel::Cancel;
  }
  void ShowError(const std::string& text) override { std::cout << "error box: " << text << "\n"; }
  std::optional<std::string> OpenFile(FileDialogState& dialog) override { return Next(dialog); }
  std::optional<std::string> SaveFile(FileDialogState& dialog) override { return Next(dialog); }
  void Queue(const std::string& path) { files_.push_back(path); }

  QWidget* window = nullptr;
  std::string questionShot;

 private:
  std::optional<std::string> Next(FileDialogState& dialog) {
    if (files_.empty()) return std::nullopt;
    dialog.fileName = files_.front();
    files_.pop_front();
    return dialog.fileName;
  }
  std::deque<std::string> files_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  Settle(20);
}

void Type(QWidget* target, const std::string& text) {
  for (char c : text) {
    const QChar ch = QLatin1Char(c);
    const int key = ch.isDigit()    ? Qt::Key_0 + (c - '0')
                    : ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A')
                                    : static_cast<int>(c);
    Key(target, key, Qt::NoModifier, QString(ch));
  }
}

void ClickCell(Tdump8View* grid, int col, int row) {
  const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &event);
  }
  Settle(20);
}

void EepromScene(TForm1& window, AnsweringDialogs& dialogs, const std::string& workDir,
                 const std::string& outDir, const std::string& lang) {
  Choose(window.CB_proc, "NO PROCESSOR");
  Choose(window.CB_FLASH, "24C02");
  std::vector<uint8_t> image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  WriteBytes(workDir + "/chip.bin", image);
  dialogs.Queue(workDir + "/chip.bin");
  window.Item("FLASH3")->trigger();
  window.PageControl1->setCurrentIndex(2);
  Settle();
  Tdump8View* grid = window.dump83;
  grid->setFocus();
  ClickCell(grid, 1, 1);
  Type(grid, "a55aC3");
  ClickCell(grid, Tdump8::kCharCol, 3);
  Type(grid, "Veldrix!");
  ClickCell(grid, 2, 5);
  Key(grid, Qt::Key_Right, Qt::ShiftModifier);
  Key(grid, Qt::Key_Right, Qt::ShiftModifier);
  Key(grid, Qt::Key_Right, Qt::ShiftModifier);
  Key(grid, Qt::Key_Delete);
  Settle();
  Screen(outDir + "/eeprom-fill-prompt-" + lang + ".png");
  if (grid->PromptLine()) Key(grid->PromptLine(), Qt::Key_Return);
  ClickCell(grid, 1, 7);
  std::cout << "status 0: " << window.StatusPanel0->text().toStdString() << "\n";
  Screen(outDir + "/eeprom-edited-" + lang + ".png");
  Key(grid, Qt::Key_Z, Qt::ControlModifier);
  Key(grid, Qt::Key_Z, Qt::ControlModifier);
  Screen(outDir + "/eeprom-two-undos-" + lang + ".png");
  Key(grid, Qt::Key_Y, Qt::ControlModifier);
  // A load over the edited image asks first; the question is answered Cancel, the image stays.
  dialogs.questionShot = outDir + "/eeprom-save-question-" + lang + ".png";
  dialogs.Queue(workDir + "/chip.bin");
  window.Item("FLASH3")->trigger();
  dialogs.questionShot.clear();
}

void PicScene(TForm1& window, const std::string& outDir, const std::string& lang) {
  Choose(window.CB_FLASH, "NO FLASH");
  Choose(window.CB_proc, "PIC16F84A");
  window.TBver->click();  // READ BUFFER: the erased words of the buffer
  window.Tload->click();  // READ DEVICE
  Settle();
  window.PageControl1->setCurrentIndex(0);
  Tdump8View* grid = window.dump81;
  grid->setFocus();
  ClickCell(grid, 1, 0);
  Type(grid, "28053FFF0183");
  Screen(outDir + "/pic-words-edited-" + lang + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veldrix-edit-shots OUTDIR [DATADIR]\n");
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
    ProgrammerUnit unit(ParseSetup("chip=PIC16F84,eeprom=24C02,card=no"));
    SimulatedPort port(unit);
    AnsweringDialogs dialogs;
    VirtualClock clock;
    TForm1Env env;
    env.port = &port;
    env.dialogs = &dialogs;
    env.clock = &clock;
    env.workDir = workDir;
    TForm1 window(env);
    dialogs.window = &window;
    window.show();
    Settle(800);
    for (const auto& [item, lang] : {std::pair{"L0", "en"}, std::pair{"L1", "ru"}}) {
      window.Item(item)->trigger();
      std::cout << "--- " << lang << "\n";
      EepromScene(window, dialogs, workDir, outDir, lang);
      PicScene(window, outDir, lang);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrix-edit-shots: %s\n", e.what());
    result = 1;
  }
  std::error_code ignored;
  fs::remove_all(workDir, ignored);
  return result;
}
