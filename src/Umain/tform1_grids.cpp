// Grid views of the images: the set-up of the three grids, emptying images and grids, and the
// per-device display limits.
#include <QComboBox>
#include <QCoreApplication>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"

namespace {

// The grid's width in the fixed-size window; a grid that was never laid out reports the width
// of a fresh widget instead, so the design width stands in for it.
constexpr int kDesignGridWidth = 473;

std::string CutBeforeBracket(const std::string& text) { return text.substr(0, text.find('[')); }

}  // namespace

void TForm1::SizeGridColumns(Tdump8View* grid) {
  const int width = grid->testAttribute(Qt::WA_Resized) ? grid->width() : kDesignGridWidth;
  const int a = width / 14;
  grid->setColumnWidth(0, 2 * a);
  for (int col = 1; col <= 8; ++col) grid->setColumnWidth(col, a);
  grid->setColumnWidth(Tdump8::kCharCol, 4 * a);
  grid->hide();
}

void TForm1::ClearImages(int kind) {
  if (kind == 0 || kind == 2) {
    ProgramImage.Clear();
    DataImage.Clear();
    dump81->ClearImage();
    dump82->ClearImage();
    ConfigImage.Clear();
    for (int i = 0; i < kConfigAreaWords; ++i) ConfigImage.WriteWord(kErasedWord);
    ConfigWord = kErasedWord;
    FileSources.ProgramRead.Forget();
    FileSources.DataRead.Forget();
  }
  if (kind == 1 || kind == 2) {
    FlashImage.Clear();
    dump83->ClearImage();
    FileSources.FlashRead.Forget();
  }
}

void TForm1::SelectProcessorDevice() {
  ClearImages(0);
  ProcessorDevice->SetDeviceType(CutBeforeBracket(CB_proc->currentText().toStdString()));
  QCoreApplication::processEvents();
  dump81->SetShowLimit(2 * ProcessorDevice->Capacity);
  QCoreApplication::processEvents();
  dump82->SetShowLimit(ProcessorDevice->DataCapacity);
}

void TForm1::SelectFlashDevice() {
  ClearImages(1);
  EepromDevice->SetDeviceType(CutBeforeBracket(CB_FLASH->currentText().toStdString()));
  dump83->SetShowLimit(EepromDevice->Capacity);
}

void TForm1::dump81Click() { dump81->ScrollToLeft(); }
void TForm1::dump82Click() { dump82->ScrollToLeft(); }
void TForm1::dump83Click() { dump83->ScrollToLeft(); }
