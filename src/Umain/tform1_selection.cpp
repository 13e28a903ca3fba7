// Processor and EEPROM selection, and the configuration panel. The table logic (decoding,
// composing, checksum, ID digits) lives in configbits; this file wires it to the controls.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"

namespace {

constexpr const char* kProductTitle = "Veldrix  ";
constexpr const char* kConfigWordLabel = "Config word:";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Fills a drop-down list with the texts and selects one. The items are replaced only when they
// differ, so a list refilled from its own change event keeps its items alive.
void FillOptionList(QComboBox* box, const QStringList& texts, int selected) {
  QStringList current;
  for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
  if (current != texts) {
    box->clear();
    box->addItems(texts);
  }
  box->setCurrentIndex(selected);
}

}  // namespace

// ---- device selection ---------------------------------------------------------------------

void TForm1::EnableDeviceTools(bool on) {
  ToolBar1->setEnabled(on);
  for (QToolButton* button : {Tload, TbPan, TBver, TBeraze}) button->setEnabled(on);
  for (int page = 0; page < 3; ++page) PageControl1->setTabEnabled(page, on);
}

namespace {

// "Veldrix  " followed by the full item texts of the chosen devices in brackets.
QString SelectionTitle(const QComboBox* proc, const QComboBox* flash) {
  const bool p = proc->currentIndex() > 0;
  const bool f = flash->currentIndex() > 0;
  QString title = kProductTitle;
  if (!p && !f) return title;
  title += "[";
  if (p) title += proc->currentText();
  if (p && f) title += "+";
  if (f) title += flash->currentText();
  title += "]";
  return title;
}

}  // namespace

void TForm1::CB_procChange() {
  PageControl1->setEnabled(true);
  SelectProcessorDevice();
  EnableDeviceTools(CB_proc->currentIndex() > 0 || CB_FLASH->currentIndex() > 0);
  dump81->setVisible(CB_proc->currentIndex() > 0);
  dump82->setVisible(CB_proc->currentIndex() > 0);
  FileSources.ProgramLoaded = false;
  FileSources.DataLoaded = false;
  FileSources.ProgramFile.clear();
  FileSources.DataFile.clear();
  FileSources.CombinedFile.clear();
  PageControl1->setCurrentIndex(CB_proc->currentIndex() > 0 ? 0 : 2);
  dump83->setVisible(CB_FLASH->currentIndex() > 0);
  LoadConfTable(ProcessorDevice->Family);
  dump81->LoadImage(ProgramImage, 16);
  QCoreApplication::processEvents();
  dump82->LoadImage(DataImage, 8);
  RefreshFileStatus();
  setWindowTitle(SelectionTitle(CB_proc, CB_FLASH));
}

void TForm1::CB_FLASHChange() {
  PageControl1->setEnabled(true);
  SelectFlashDevice();
  EnableDeviceTools(CB_proc->currentIndex() > 0 || CB_FLASH->currentIndex() > 0);
  dump83->setVisible(CB_FLASH->currentIndex() > 0);
  FileSources.FlashLoaded = false;
  FileSources.FlashFile.clear();
  PageControl1->setCurrentIndex(CB_FLASH->currentIndex() > 0 ? 2 : 0);
  dump81->setVisible(CB_proc->currentIndex() > 0);
  dump82->setVisible(CB_proc->currentIndex() > 0);
  dump83->LoadImage(FlashImage, 8);
  RefreshFileStatus();
  setWindowTitle(SelectionTitle(CB_proc, CB_FLASH));
}

// ---- configuration panel ------------------------------------------------------------------

// "PIC" anywhere in the device name, with exact case.
bool TForm1::IsPic() const { return ProcessorDevice && ProcessorDevice->Pic(); }

void TForm1::ShowConfigWord(uint16_t word) {
  ConfigPanelReady = false;
  {
    // Qt reports programmatic changes too; the refill must not reach the change handlers. The
    // two lists run theirs only on the user's activation, and their index changes stay visible
    // so that a change refused during an operation goes back to the option shown here.
    const QSignalBlocker confBlocker(ConfBox);
    const ConfSelection selection = DecodeConfigWord(ConfTable, word);

    const int items = ConfTable.ItemCount;
    if (ConfBox->count() != items) ConfBox->clear();
    if (items > 0) {
      ConfBox->setEnabled(true);
      for (int i = 0; i < items; ++i) {
        // Items are reused when the count stays: a click's own change event refills the list.
        if (i >= ConfBox->count()) ConfBox->addItem(QString());
        QListWidgetItem* item = ConfBox->item(i);
        const OptionMatch match = MatchOption(ConfTable, word, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(match.matches ? Qt::Checked : Qt::Unchecked);
        item->setText(Q(match.text));
      }
      ConfBox->setCurrentRow(0);
    } else {
      ConfBox->setEnabled(false);
    }

    if (ConfTable.ProtectCount > 0) {
      CPbox->setEnabled(true);
      CPlb->setEnabled(true);
      QStringList texts;
      for (int k = 0; k < ConfTable.ProtectCount; ++k) {
        texts << Q(ConfTable.OptionText[kFirstProtectEntry + k]);
      }
      FillOptionList(CPbox, texts, selection.protect);
    } else {
      CPbox->clear();
      CPbox->setEnabled(false);
      CPlb->setEnabled(false);
    }

    if (ConfTable.OscCount > 0) {
      OSCbox->setEnabled(true);
      OSClb->setEnabled(true);
      QStringList texts;
      for (int k = 0; k < ConfTable.OscCount; ++k) {
        texts << Q(ConfTable.OptionText[kFirstOscEntry + k]);
      }
      FillOptionList(OSCbox, texts, selection.osc);
    } else {
      OSCbox->clear();
      OSCbox->setEnabled(false);
      OSClb->setEnabled(false);
    }
  }
  ConfigPanelReady = true;

  const bool pic = IsPic();
  Labconf->setEnabled(pic);
  Label5->setEnabled(pic);
  Labconf->setText(Q(std::string(kConfigWordLabel) + (pic ? Hex4(ConfigWord) : std::string())));

  // The ID field's change event runs whenever its text changes, also when set from here; it
  // is called directly so that it runs exactly once whatever signal the field is bound to.
  const QString idText = Q(IdText(ConfigImage));
  if (MaskEdit1->text() != idText) {
    {
      const QSignalBlocker idBlocker(MaskEdit1);
      MaskEdit1->setText(idText);
    }
    MaskEdit1Change();
  }

  if (pic) {
    Edit2->setText(Q(Hex4(ConfigChecksum(ConfTable, ConfigWord, ProgramImage, ConfigImage))));
    Edit2->show();
  } else {
    Edit2->hide();
  }
}

uint16_t TForm1::ComposeConfigWord() {
  ConfSelection selection;
  const int items = std::min<int>(ConfTable.ItemCount, ConfBox->count());
  for (int i = 0; i < items && i < static_cast<int>(selection.checked.size()); ++i) {
    selection.checked[i] = ConfBox->item(i)->checkState() == Qt::Checked;
  }
  selection.protect = std::max(0, CPbox->currentIndex());
  selection.osc = std::max(0, OSCbox->currentIndex());
  const uint16_t w = ComposeWordOfSelection(ConfTable, selection);
  ConfigWord = w;
  ConfigImage.PutWord(kConfigWordOffset, w);
  // The panel, the word's label and the checksum shown anew for the word.
  ShowConfigWord(ConfigWord);
  return w;
}

void TForm1::LoadConfTable(const std::string& family) {
  FillConfTable(ConfTable, family, ProcessorDevice->DeviceName, ProcessorDevice->Capacity);
  const bool pic = family.find("PIC") != std::string::npos;
  IDlb->setEnabled(pic);
  MaskEdit1->setVisible(pic);
  ShowConfigWord(0xFFFF);
}

void TForm1::ConfBoxClickCheck() {
  if (ConfigPanelReady) ConfigWord = ComposeConfigWord();
}

void TForm1::CPboxChange() {
  if (ConfigPanelReady) ConfigWord = ComposeConfigWord();
}

void TForm1::OSCboxChange() {
  if (ConfigPanelReady) ConfigWord = ComposeConfigWord();
}

void TForm1::MaskEdit1Change() { ApplyIdText(MaskEdit1->text().toStdString()); }

void TForm1::ApplyIdText(const std::string& text) { WriteIdDigits(text, ConfigImage); }
