// Hex dump grid load times for a 32 KB image at 8-bit cells (4096 rows, 40960 cells):
//   1. Refill of the grid logic alone.
//   2. LoadImage into a shown Tdump8View plus its first paint (grab of the viewport).
//   3. A new Tdump8View: construction, LoadImage, show and first paint.
//   4. For comparison, a QTableWidget filled with the same 40960 texts, plus its first paint.
//   5. Find across the whole image when the pattern is nowhere (the worst case): the logic's
//      search, and the view's find with its parse and status note.
//   6. Marking all 32768 cells as differing (as a verify of an unwritten 24C256 does), then
//      painting the view.
// Medians over the runs. Runs under the offscreen platform unless QT_QPA_PLATFORM names one.
//
// Usage: bench_dump8 [runs]   (default 30)
#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "UDump8/qt/tdump8_view.h"

using namespace veldrix;

namespace {

constexpr size_t kImageBytes = 32768;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds of one run of body; setup runs before each, untimed.
std::vector<double> Time(int runs, const std::function<void()>& setup,
                         const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return ms;
}

void Report(const char* what, const std::vector<double>& ms, double target) {
  std::printf("%-52s median %8.3f ms  min %8.3f  max %8.3f", what, Median(ms),
              *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
  if (target > 0)
    std::printf("  (target < %.0f ms: %s)", target, Median(ms) < target ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

  std::vector<uint8_t> bytes(kImageBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  MemoryImage image(bytes);
  std::printf("image %zu bytes at 8-bit cells, %d runs, platform %s\n", kImageBytes, runs,
              qPrintable(QGuiApplication::platformName()));

  {
    Tdump8 logic;
    logic.SetShowLimit(kImageBytes);
    logic.LoadImage(image, 8);
    std::printf("rows %d\n", logic.RowCount());
    Report("Tdump8::Refill (logic alone)",
           Time(
               runs, [] {}, [&] { logic.Refill(); }),
           2);
  }

  Tdump8View view(nullptr);
  view.resize(473, 400);
  view.SetShowLimit(kImageBytes);
  view.show();
  QApplication::processEvents();
  Report("Tdump8View LoadImage + first paint (shown view)",
         Time(
             runs,
             [&] {
               view.ClearImage();
               QApplication::processEvents();
             },
             [&] {
               view.LoadImage(image, 8);
               view.viewport()->grab();
             }),
         20);

  Report("Tdump8View new + LoadImage + show + first paint",
         Time(
             runs, [] { QApplication::processEvents(); },
             [&] {
               Tdump8View fresh(nullptr);
               fresh.resize(473, 400);
               fresh.SetShowLimit(kImageBytes);
               fresh.LoadImage(image, 8);
               fresh.show();
               fresh.viewport()->grab();
             }),
         20);

  // The image's bytes are i * 37 + (i >> 8): the three bytes 00 00 00 never follow each other.
  {
    bool wrapped = false;
    const std::vector<uint8_t> absent = {0x00, 0x00, 0x00};
    int64_t found = 0;
    Report("Tdump8::Find, not found (32 KB)",
           Time(
               runs, [] {}, [&] { found = view.Logic().Find(absent, 0, wrapped); }),
           20);
    if (found != -1) std::printf("  (unexpected: found at %lld)\n", static_cast<long long>(found));
    Report("Tdump8View::FindPattern, not found (32 KB)",
           Time(
               runs, [] {}, [&] { view.FindPattern("00 00 00", true); }),
           20);
  }
  {
    std::vector<size_t> offsets(kImageBytes);
    std::vector<uint8_t> others(kImageBytes);
    for (size_t i = 0; i < kImageBytes; ++i) {
      offsets[i] = i;
      others[i] = static_cast<uint8_t>(~bytes[i]);
    }
    Report("Tdump8View SetMarks 32768 cells + paint",
           Time(
               runs,
               [&] {
                 view.LoadImage(image, 8);
                 QApplication::processEvents();
               },
               [&] {
                 view.SetMarks(offsets, others, "Image: %1");
                 view.viewport()->grab();
               }),
           20);
  }

  // The same cell texts put into a QTableWidget item by item.
  const Tdump8& cells = view.Logic();
  const int rows = cells.RowCount();
  std::vector<QString> texts;
  texts.reserve(static_cast<size_t>(rows) * 10);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      texts.push_back(c == Tdump8::kCharCol ? CharColumnText(cells.Cell(c, r))
                                            : QString::fromStdString(cells.Cell(c, r)));
    }
  }
  Report("QTableWidget 40960 items + first paint",
         Time(
             runs, [] { QApplication::processEvents(); },
             [&] {
               QTableWidget table(rows, 10);
               table.resize(473, 400);
               for (int r = 0; r < rows; ++r) {
                 for (int c = 0; c < 10; ++c) {
                   table.setItem(r, c,
                                 new QTableWidgetItem(texts[static_cast<size_t>(r) * 10 + c]));
                 }
               }
               table.show();
               table.viewport()->grab();
             }),
         0);
  return 0;
}
