// The four tool-bar commands (READ/WRITE DEVICE, READ/WRITE BUFFER): each runs inside the
// operation frame (RunOperation) and hands the sequence to devops/DeviceOperations, with the
// core as its host (status, pause, progress, boxes, configuration panel, the EEPROM grid) and
// the core's state as its job.
#include <algorithm>

#include "app/app_core.h"
#include "devops/device_operations.h"

namespace veldrix {

namespace {

// Blanks cut from both ends, as a caption is read.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The core as the device operations' host.
class CoreDeviceHost final : public DeviceHost {
 public:
  explicit CoreDeviceHost(AppCore& core) : core_(core) {}

  std::string Status() const override { return core_.Status(1); }
  void SetStatus(const std::string& text) override { core_.SetStatus(1, text); }
  void SetStepStatus(int step, const std::string& text) override {
    // The operation's texts are those of the language when it began; the panel shows the step
    // in the words of the language chosen since.
    if (core_.StepText(step) != text) return SetStatus(text);
    AppCore& core = core_;
    core_.ShowStatusText([&core, step] { return core.StepText(step); });
  }
  void StepDoneStatus(const std::string& mark) override {
    AppCore& core = core_;
    std::function<std::string()> shown = core_.statusSource_;
    if (!shown || mark != core_.Text(ExtraText::StepDone)) {
      return SetStatus(Status() + mark);
    }
    core_.ShowStatusText([&core, shown] { return shown() + core.Text(ExtraText::StepDone); });
  }
  void Delay(int ms) override { core_.Delay(ms); }
  ProgressBar& Progress() override { return core_.Bar(); }
  bool StopRequested() override { return core_.StopAsked(); }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    return core_.dialogs().AskYesNo(caption, text);
  }
  void ShowMessage(const std::string& text) override { core_.dialogs().ShowMessage(text); }
  void ReportError() override { core_.ReportError(); }
  void ShowConfigWord(uint16_t word) override { core_.ShowConfigWord(word); }
  uint16_t ComposeConfigWord() override { return core_.ComposeConfigWord(); }
  void VerifyFailed(VerifiedMemory memory, const std::string& name, MemoryImage& shown,
                    const ImageDiff& diff) override {
    // The configuration area has no grid: the report alone tells.
    if (memory != VerifiedMemory::Config) {
      const int page = memory == VerifiedMemory::Program ? kProgramPage
                       : memory == VerifiedMemory::Data  ? kDataPage
                                                         : kFlashPage;
      core_.ShowReadBack(page, shown, diff);
    }
    const int page = memory == VerifiedMemory::Program ? kProgramPage
                     : memory == VerifiedMemory::Data    ? kDataPage
                     : memory == VerifiedMemory::Flash   ? kFlashPage
                                                         : -1;
    const size_t unitBytes = memory == VerifiedMemory::Program ? 2 : 1;
    core_.lastVerifyReport_ = {page, !name.empty(), diff,
                               VerifyFailureText(name, unitBytes, diff, core_.reportTexts_)};
    core_.view_.VerifyFailedIn(name, diff);
  }

 private:
  AppCore& core_;
};

std::function<std::string()> AppCore::ReportSource(const std::string& text) const {
  const AppCore& core = *this;
  for (ExtraText which : {ExtraText::NoCardRead, ExtraText::UnknownError}) {
    if (text == Text(which)) return [&core, which] { return core.Text(which); };
  }
  if (text == MessageText(14)) return [&core] { return core.MessageText(14); };
  if (!lastVerifyReport_.text.empty() && text == lastVerifyReport_.text) {
    const VerifyReport report = lastVerifyReport_;
    return [&core, report] {
      const std::string name = !report.named  ? std::string()
                               : report.page < 0 ? core.reportTexts_[kTextConfigMemory]
                                                 : core.Caption("TabSheet" + std::to_string(report.page + 1));
      return VerifyFailureText(name, report.page == kProgramPage ? 2 : 1, report.diff,
                               core.reportTexts_);
    };
  }
  return nullptr;
}

// After READ DEVICE and READ BUFFER, also after a failure or a stop: the images keep what the
// completed transfers put into them, the chosen devices count as loaded and their grids show them.
void AppCore::ShowReadImages() {
  // An image the read has begun to fill no longer holds a file's bytes beyond the chip.
  if (files_.ProgramRead.expected > 0) files_.ProgramBeyond = 0;
  if (files_.DataRead.expected > 0) files_.DataBeyond = 0;
  if (files_.FlashRead.expected > 0) files_.FlashBeyond = 0;
  if (ProcessorChosen()) {
    files_.ProgramLoaded = true;
    files_.DataLoaded = true;
    LoadGrid(kProgramPage, 16);
    ProcessEvents();
    LoadGrid(kDataPage, 8);
  }
  if (EepromChosen()) {
    files_.FlashLoaded = true;
    LoadGrid(kFlashPage, 8);
  }
  RefreshFileStatus();
}

// The core's state as the operations see it, with the texts of the current language.
DeviceJob AppCore::JobOfCore() {
  tfilesource& s = files_;
  const std::string programPage = Caption("TabSheet1");
  const std::string dataPage = Caption("TabSheet2");
  DeviceJob job{ComPort1(),
                *processor_,
                *eeprom_,
                ProcessorChosen(),
                EepromChosen(),
                {programImage_, s.ProgramFile, &s.ProgramRead, programPage},
                {dataImage_, s.DataFile, &s.DataRead, dataPage},
                {flashImage_, s.FlashFile, &s.FlashRead, Caption("TabSheet3")},
                {configImage_, s.ProgramFile, &s.ConfigRead, Text(ExtraText::ConfigAreaName)},
                monitorImage_,
                configWord_,
                confTable_,
                workDir_,
                {}};
  job.texts.messages = messageTexts_;
  job.texts.incompleteCaption = Text(ExtraText::IncompleteCaption);
  job.texts.incompleteQuestion = Text(ExtraText::IncompleteQuestion);
  job.texts.cardErased = Text(ExtraText::CardErased);
  job.texts.cardRestoreCaption = Text(ExtraText::CardRestoreCaption);
  job.texts.cardRestoreQuestion = Text(ExtraText::CardRestoreQuestion);
  job.texts.monitorWideWord = Text(ExtraText::MonitorWideWord);
  job.texts.monitorSlot = Text(ExtraText::MonitorSlot);
  job.texts.writeCommandName = Trimmed(Caption("TbPan"));
  job.texts.unknownError = Text(ExtraText::UnknownError);
  job.texts.eepromRead = Text(ExtraText::EepromReadStep);
  job.texts.programBuffer = Text(ExtraText::ProgramBufferStep);
  job.texts.stepDone = Text(ExtraText::StepDone);
  job.texts.noCardRead = Text(ExtraText::NoCardRead);
  job.texts.monitorMissing = Text(ExtraText::MonitorShort);
  job.texts.monitorDemo = Text(ExtraText::MonitorDemo);
  job.texts.report = reportTexts_;
  job.texts.configName = reportTexts_[kTextConfigMemory];
  job.verifyAfterWrite = verifyAfterWrite_;
  job.cardAwaitsRestore = &cardAwaitsRestore_;
  return job;
}

void AppCore::SetVerifyAfterWrite(bool on) {
  verifyAfterWrite_ = on;
  settingsIni_->WriteString("init", "Verify", on ? "1" : "0");
  Notify(ViewPart::VerifyAfterWrite);
}

void AppCore::RunDeviceOperation(const std::function<void(DeviceOperations&)>& step) {
  RunStoppable([&] {
    CoreDeviceHost host(*this);
    DeviceOperations operations(JobOfCore(), host);
    step(operations);
  });
}

void AppCore::PrepareCard(bool writing) {
  RunDeviceOperation([writing](DeviceOperations& o) { o.PrepareCard(writing); });
}

// The pages a read replaces: program and data with a processor, the EEPROM with an EEPROM.
static std::vector<int> ReadPages(bool processor, bool eeprom) {
  std::vector<int> pages;
  if (processor) pages = {kProgramPage, kDataPage};
  if (eeprom) pages.push_back(kFlashPage);
  return pages;
}

void AppCore::ReadDeviceCommand() {
  if (operationRunning_) return;
  if (!MayReplaceEdited(ReadPages(ProcessorChosen(), EepromChosen()))) return;
  OperationScope logged(*this, Trimmed(Caption("Tload")));
  RunOperation([this] { RunDeviceOperation([](DeviceOperations& o) { o.ReadDevice(); }); });
  ShowReadImages();
}

bool AppCore::MayWriteBeyond() {
  struct Part {
    bool chosen;
    size_t beyond;
    const char* page;
    int32_t bytes;
  };
  const Part parts[] = {
      {ProcessorChosen(), files_.ProgramBeyond, "TabSheet1", 2 * processor_->Capacity},
      {ProcessorChosen(), files_.DataBeyond, "TabSheet2", processor_->DataCapacity},
      {EepromChosen(), files_.FlashBeyond, "TabSheet3", eeprom_->Capacity},
  };
  for (const Part& part : parts) {
    if (!part.chosen || part.beyond == 0) continue;
    if (!dialogs().AskYesNo(Text(ExtraText::BeyondCaption),
                            FillText(Text(ExtraText::BeyondQuestion),
                                     {Caption(part.page), std::to_string(part.beyond),
                                      std::to_string(std::max<int32_t>(part.bytes, 0))}))) {
      return false;
    }
  }
  return true;
}

void AppCore::WriteDeviceCommand() {
  if (operationRunning_) return;
  if (!MayWriteBeyond()) return;
  const int reports = reportCount_;
  OperationScope logged(*this, Trimmed(Caption("TbPan")), LoggedOperation::WriteDevice);
  WriteVerify verified;
  RunOperation([this, &verified] {
    RunStoppable([&] {
      CoreDeviceHost host(*this);
      DeviceJob job = JobOfCore();
      job.verified = &verified;
      DeviceOperations operations(std::move(job), host);
      operations.WriteDevice();
    });
  });
  lastWriteVerified_ = verified.done;
  lastWriteVerify_ = verified.diff;
  lastWriteReadBack_ = verified.readBack;
  // The device holds the edited cells now: they are no longer shown as edited.
  if (reportCount_ == reports) {
    for (int page : ReadPages(ProcessorChosen(), EepromChosen())) ImageSaved(page, true);
  }
}

void AppCore::ReadBufferCommand() {
  if (operationRunning_) return;
  if (!MayReplaceEdited(ReadPages(ProcessorChosen(), EepromChosen()))) return;
  OperationScope logged(*this, Trimmed(Caption("TBver")));
  RunOperation([this] { RunDeviceOperation([](DeviceOperations& o) { o.ReadBuffer(); }); });
  ShowReadImages();
}

void AppCore::WriteBufferCommand() {
  if (operationRunning_) return;
  if (!MayWriteBeyond()) return;
  const int reports = reportCount_;
  OperationScope logged(*this, Trimmed(Caption("TBeraze")));
  RunOperation([this] { RunDeviceOperation([](DeviceOperations& o) { o.WriteBuffer(); }); });
  if (reportCount_ == reports) {
    for (int page : ReadPages(ProcessorChosen(), EepromChosen())) ImageSaved(page, true);
  }
}

}  // namespace veldrix
