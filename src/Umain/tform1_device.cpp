// The four tool-bar commands (READ/WRITE DEVICE, READ/WRITE BUFFER) and the card preparation, as
// the window runs them: each command runs inside the shell's operation frame (RunOperation) and
// hands the sequence to devops/DeviceOperations, with the window as its host (status bar, Delay,
// progress bar, boxes, configuration panel, the EEPROM grid) and the window's state as its job.
#include <QComboBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QToolButton>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"
#include "devops/device_operations.h"

namespace {

// After READ DEVICE and READ BUFFER, also after a failure or a stop: the images keep what the
// completed transfers put into them, the chosen devices count as loaded and their grids show them.
void ShowReadImages(TForm1& form) {
  if (form.CB_proc->currentIndex() > 0) {
    form.FileSources.ProgramLoaded = true;
    form.FileSources.DataLoaded = true;
    form.dump81->LoadImage(form.ProgramImage, 16);
    QCoreApplication::processEvents();
    form.dump82->LoadImage(form.DataImage, 8);
  }
  if (form.CB_FLASH->currentIndex() > 0) {
    form.FileSources.FlashLoaded = true;
    form.dump83->LoadImage(form.FlashImage, 8);
  }
  form.RefreshFileStatus();
}

// The window as the device operations' host.
class WindowHost : public DeviceHost {
 public:
  WindowHost(TForm1& form, const std::function<void(const ImageDiff&)>& onVerifyFailed)
      : form_(form), onVerifyFailed_(onVerifyFailed) {}

  std::string Status() const override { return form_.StatusText(1); }
  void SetStatus(const std::string& text) override { form_.SetStatusText(1, text); }
  void Delay(int ms) override { form_.Delay(ms); }
  ProgressBar& Progress() override { return form_.Bar(); }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    return form_.AskYesNo(caption, text);
  }
  void ShowMessage(const std::string& text) override { form_.dialogs().ShowMessage(text); }
  void ReportError() override { form_.ReportError(); }
  void ShowConfigWord(uint16_t word) override { form_.ShowConfigWord(word); }
  uint16_t ComposeConfigWord() override { return form_.ComposeConfigWord(); }
  // The grid shows what the device holds; each marked cell carries the image's value.
  void VerifyFailed(MemoryImage& shown, const ImageDiff& diff) override {
    form_.dump83->LoadImage(shown, 8);
    form_.dump83->SetMarks(diff.Offsets, diff.ExpectedBytes, form_.dump83->GetTexts().markImageTip);
    if (onVerifyFailed_) onVerifyFailed_(diff);
  }

 private:
  TForm1& form_;
  const std::function<void(const ImageDiff&)>& onVerifyFailed_;
};

}  // namespace

bool TForm1::IsCardPath() const {
  return IsSmartCardPath(CB_proc->currentIndex() > 0, CB_FLASH->currentIndex() > 0,
                         *ProcessorDevice);
}

bool TForm1::AskYesNo(const std::string& caption, const std::string& text) {
  return dialogs().AskYesNo(caption, text);
}

// The window's state as the operations see it, with the texts of the current language.
DeviceJob TForm1::DeviceJobOfWindow() {
  tfilesource& s = FileSources;
  const std::string programPage = PageControl1->tabText(0).toStdString();
  const std::string dataPage = PageControl1->tabText(1).toStdString();
  DeviceJob job{ComPort1(),
                *ProcessorDevice,
                *EepromDevice,
                CB_proc->currentIndex() > 0,
                CB_FLASH->currentIndex() > 0,
                {ProgramImage, s.ProgramFile, &s.ProgramRead, programPage},
                {DataImage, s.DataFile, &s.DataRead, dataPage},
                {FlashImage, s.FlashFile, &s.FlashRead, PageControl1->tabText(2).toStdString()},
                {ConfigImage, s.ProgramFile, nullptr, programPage},
                MonitorImage,
                ConfigWord,
                ConfTable,
                WorkDir,
                {}};
  job.texts.messages = MessageTexts;
  job.texts.incompleteCaption = Text(ExtraText::IncompleteCaption);
  job.texts.incompleteQuestion = Text(ExtraText::IncompleteQuestion);
  job.texts.cardErased = Text(ExtraText::CardErased);
  job.texts.writeCommandName = TbPan->text().trimmed().toStdString();
  job.texts.unknownError = kUnknownErrorText;
  job.texts.report = ReportTexts;
  return job;
}

void TForm1::RunDeviceOperation(const std::function<void(DeviceOperations&)>& step) {
  WindowHost host(*this, env_.onVerifyFailed);
  DeviceOperations operations(DeviceJobOfWindow(), host);
  step(operations);
}

// ---- the tool-bar commands -----------------------------------------------------------------

void TForm1::TloadClick() {
  if (OperationRunning()) return;
  RunOperation([this] { ReadDevice(); });
  ShowReadImages(*this);
}

void TForm1::TbPanClick() {
  if (OperationRunning()) return;
  RunOperation([this] { WriteDevice(); });
}

void TForm1::TBverClick() {
  if (OperationRunning()) return;
  RunOperation([this] { ReadBuffer(); });
  ShowReadImages(*this);
}

void TForm1::TBerazeClick() {
  if (OperationRunning()) return;
  RunOperation([this] { WriteBuffer(); });
}

void TForm1::ReadDevice() {
  RunDeviceOperation([](DeviceOperations& o) { o.ReadDevice(); });
}
void TForm1::WriteDevice() {
  RunDeviceOperation([](DeviceOperations& o) { o.WriteDevice(); });
}
void TForm1::ReadBuffer() {
  RunDeviceOperation([](DeviceOperations& o) { o.ReadBuffer(); });
}
void TForm1::WriteBuffer() {
  RunDeviceOperation([](DeviceOperations& o) { o.WriteBuffer(); });
}
void TForm1::PrepareCard(bool writing) {
  RunDeviceOperation([writing](DeviceOperations& o) { o.PrepareCard(writing); });
}
void TForm1::RestoreConfig() {
  RunDeviceOperation([](DeviceOperations& o) { o.RestoreConfig(); });
}
void TForm1::VerifyEeprom(uint16_t count) {
  RunDeviceOperation([count](DeviceOperations& o) { o.VerifyEeprom(count); });
}
