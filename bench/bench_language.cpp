// Applying a language from a large language file: the shipped inilang.INI followed by comment
// lines up to the size asked for (default 15 MiB, just below the 16 MiB the program reads of a
// file at most), so every key the switch reads lies in the same sections as usual while the
// file around them is large. Times TForm1::ApplyLanguage for each language of the file (the
// switch reads some 150 keys and writes one). The same is timed on a file padded with lines that
// hold neither '=' nor ']' nor a leading ';' (text an editor left, a pasted paragraph): reading
// those must cost about what comment lines cost.
// Runs under the offscreen platform unless QT_QPA_PLATFORM names one.
//
// Usage: bench_language [MiB] [runs]   (defaults 15 and 3)
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Umain/tform1.h"
#include "platform/clock.h"
#include "sim/simulated_port.h"
#include "support/fake_dialogs.h"

using namespace veldrix;

#ifndef VELDRIX_DATA
#error "VELDRIX_DATA names the data folder"
#endif

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const double megabytes = argc > 1 ? std::max(0.0, std::atof(argv[1])) : 15.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_language_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string shipped = ReadText(std::string(VELDRIX_DATA) + "/inilang.INI");
  const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
  const std::pair<const char*, std::string> fillers[] = {
      {"comment lines", "; a comment line that no read of the language switch looks at\r\n"},
      {"lines without '='", "a line of plain text that holds no sign of a key or a section\r\n"},
  };

  SimulatedPort port;
  FakeDialogs dialogs;
  VirtualClock clock;
  TForm1Env env;
  env.port = &port;
  env.dialogs = &dialogs;
  env.clock = &clock;
  env.workDir = dir.string();

  for (const auto& [what, filler] : fillers) {
    std::string text = shipped;
    while (text.size() < target) text += filler;
    {
      std::ofstream out(dir / "inilang.INI", std::ios::binary | std::ios::trunc);
      out << text;
    }
    TForm1 window(env);
    std::printf("language file: %.1f MiB of %s\n", static_cast<double>(text.size()) / (1024 * 1024),
                what);
    for (int language = 0; language < 3; ++language) {
      std::vector<double> seconds;
      for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        window.Core().ApplyLanguage(language);
        const auto t1 = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
      }
      std::sort(seconds.begin(), seconds.end());
      std::printf("ApplyLanguage(%d): median %.3f s  min %.3f  max %.3f  (%s)\n", language,
                  seconds[seconds.size() / 2], seconds.front(), seconds.back(),
                  window.Item("Language1")->text().toStdString().c_str());
    }
  }
  fs::remove_all(dir);
  return 0;
}
