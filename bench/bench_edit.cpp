// Editing a 32 KB image in the window's grid: the 24C256 is read from the simulated unit, then
// 1,000 hex digits are typed into the EEPROM grid one key event at a time (each changes the
// image, its undo history, the edited marks, the grid's cells and the asterisk), then the read
// itself is undone with one Ctrl+Z (the whole 32 KB image goes back to what it was before).
// Prints the median and the largest time per keystroke and the time of the undo; each is meant
// to stay under 20 ms. Each time includes the repaint the key caused.
// Runs under the offscreen platform unless QT_QPA_PLATFORM names one.
//
// Usage: bench_edit [digits]   (default 1000)
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"
#include "platform/clock.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"
#include "support/fake_dialogs.h"

using namespace veldrix;

namespace {

constexpr int k24C256 = 10;  // the item of the EEPROM list

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &release);
  // The repaint the key asked for is part of its time.
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int digits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_edit_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ProgrammerUnit unit(ParseSetup("eeprom=24C256"));
  std::vector<uint8_t> bytes(32768);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  unit.SetMemory(1, bytes);
  SimulatedPort port(unit);
  FakeDialogs dialogs;
  VirtualClock clock;
  TForm1Env env;
  env.port = &port;
  env.dialogs = &dialogs;
  env.clock = &clock;
  env.workDir = dir.string();
  {
    TForm1 window(env);
    window.show();
    AppCore& core = window.Core();
    core.RunCommand([&] { core.ChooseEeprom(k24C256); });
    core.RunCommand([&] { core.ReadDeviceCommand(); });
    if (core.FlashImage().Size() != 32768) {
      std::printf("the read gave %zu bytes, not 32768\n", core.FlashImage().Size());
      return 1;
    }
    Tdump8View* grid = window.Grid(kFlashPage);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    const char* hex = "0123456789ABCDEF";
    std::vector<double> times;
    times.reserve(static_cast<size_t>(digits));
    for (int i = 0; i < digits; ++i) {
      const char c = hex[(i * 5) % 16];
      const int key = c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_A + (c - 'A');
      const auto start = std::chrono::steady_clock::now();
      Key(grid, key, Qt::NoModifier, QString(QChar(c)));
      times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    }
    const std::vector<uint8_t> typed = core.FlashImage().Bytes();
    size_t changed = 0;
    for (size_t i = 0; i < typed.size(); ++i) changed += typed[i] != bytes[i];
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "typing %d hex digits into a 32 KB image: median %.3f ms, largest %.3f ms per "
        "keystroke (%zu bytes changed)\n",
        digits, sorted[sorted.size() / 2], sorted.back(), changed);

    // The digits are undone one cell at a time; what is timed is one undo of the whole read.
    const int cells = (digits + 1) / 2;
    for (int i = 0; i < cells; ++i) core.RunCommand([&] { core.Undo(kFlashPage); });
    if (core.FlashImage().Bytes() != bytes) {
      std::printf("undoing the typed cells did not give the read back\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    Key(grid, Qt::Key_Z, Qt::ControlModifier, QString());
    const double undo = Milliseconds(std::chrono::steady_clock::now() - start);
    std::printf("one undo of a 32 KB read: %.3f ms (image now %zu bytes)\n", undo,
                core.FlashImage().Size());
    const bool fast = sorted.back() < 20.0 && undo < 20.0;
    std::printf("%s\n", fast ? "under 20 ms each" : "SLOWER than 20 ms");
  }
  fs::remove_all(dir);
  return 0;
}
