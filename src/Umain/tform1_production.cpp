// Production runs: the loaded images written to one device after another, each with its own
// serial number, each device a line in the log. The order of the run is the production
// module's (RunProduction); this file adapts it to the window: waiting for the next card or
// for the user's Enter, WRITE DEVICE itself on copies of the images that carry the number, the
// Stop button, status panel 1 and the questions after a failed device.
#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

#include "Umain/production_dialog.h"
#include "Umain/tform1.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "production/sha256.h"

namespace {

// Texts of the production run: key prodN, English default.
constexpr const char* kProductionDefaults[32] = {
    "Production run",
    "Insert the next device and press Enter",
    "Serial number %1",
    "Take the card out",
    "Insert the next card",
    "The device failed: %1. Go on with the next device?",
    "Write serial number %1 again on the next device?",
    "Production run ended: %1 devices written, %2 failed",
    "The serial number %1 does not fit its field: the run ends before writing.",
    "Memory",
    "Address",
    "Width (bytes)",
    "Format",
    "Byte order",
    "Start",
    "Step",
    "Devices",
    "Log file",
    "Continue from the log: last serial number %1",
    "binary",
    "BCD",
    "ASCII decimal",
    "ASCII hex",
    "big-endian",
    "little-endian",
    "Start the run",
    "Cancel",
    "Program memory",
    "Data memory",
    "EEPROM",
    "The chosen devices have no %1.",
    "The serial number at %1 (%2 bytes) lies outside the %3 of %4 bytes.",
};

// Pause between two polls for the card: about twice a second.
constexpr int kCardPollMs = 500;

// SHA-256 of the file an image came from; empty without a readable file.
std::string FileDigest(bool loaded, const std::string& name) {
  if (!loaded || name.empty()) return "";
  try {
    return Sha256Hex(ReadWholeFile(name));
  } catch (const FileError&) {
    return "";
  }
}

}  // namespace

void TForm1::ApplyProductionTexts(
    const std::function<std::string(const std::string& key, const char* defaultText)>& read) {
  for (size_t k = 0; k < ProductionTexts.size(); ++k)
    ProductionTexts[k] = read("prod" + std::to_string(k), kProductionDefaults[k]);
}

// The window as the host of a run.
class WindowProductionHost final : public ProductionHost {
 public:
  WindowProductionHost(TForm1& w, const SerialSetting& setting)
      : w_(w), setting_(setting), card_(w.IsCardPath()) {}

  bool AwaitDevice(int index) override {
    if (card_) return AwaitCard(index == 0);
    if (index == 0) return true;
    const std::string& prompt = w_.ProductionTexts[1];
    if (w_.NextDevicePressed) return w_.NextDevicePressed();
    return w_.dialogs().AskYesNo(w_.ProductionTexts[0], prompt);
  }

  void ShowSerial(uint64_t serial) override {
    w_.SetStatusText(1, FillText(w_.ProductionTexts[2], {std::to_string(serial)}));
  }

  DeviceOutcome WriteDevice(const std::vector<uint8_t>& field) override {
    // WRITE DEVICE on copies: the loaded images stay as they are, whatever the write does to
    // its images (the EEPROM image is padded to whole blocks, for one).
    MemoryImage program = w_.ProgramImage, data = w_.DataImage, flash = w_.FlashImage;
    MemoryImage& target = setting_.memory == SerialMemory::Program ? w_.ProgramImage
                          : setting_.memory == SerialMemory::Data  ? w_.DataImage
                                                                   : w_.FlashImage;
    const uint16_t erased = setting_.memory == SerialMemory::Program && w_.IsPic() ? 0x3FFF
                                                                                   : 0xFFFF;
    target = WithSerial(target, setting_.address, field, erased);
    w_.EepromDevice->LastVerify = ImageDiff{};
    const int reportsBefore = w_.ReportCount();
    w_.RunOperation([this] { w_.WriteDevice(); });
    w_.ProgramImage = std::move(program);
    w_.DataImage = std::move(data);
    w_.FlashImage = std::move(flash);

    DeviceOutcome outcome;
    const ImageDiff& verify = w_.EepromDevice->LastVerify;
    if (verify.Compared > 0)
      outcome.verify = VerifyCounts{verify.Differing, verify.First, verify.BitsSet,
                                    verify.BitsCleared};
    outcome.ok = w_.ReportCount() == reportsBefore;
    if (outcome.ok) outcome.result = kResultOk;
    else if (verify.Differing > 0) outcome.result = kResultVerifyFailed;
    else outcome.result = w_.LastReport();
    return outcome;
  }

  void Produced(const LogEntry& entry) override {
    if (w_.OnProduced) w_.OnProduced(LogFields(entry));
  }

  bool GoOnAfterFailure(const LogEntry& entry) override {
    if (w_.ProductionStopsOnFailure) return false;
    return w_.dialogs().AskYesNo(w_.ProductionTexts[0],
                                 FillText(w_.ProductionTexts[5], {entry.result}));
  }

  bool ReuseFailedNumber(const LogEntry& entry) override {
    return w_.dialogs().AskYesNo(w_.ProductionTexts[0],
                                 FillText(w_.ProductionTexts[6], {std::to_string(entry.serial)}));
  }

  bool StopRequested() override { return w_.productionStop_; }

 private:
  // Polls for the card (control 16) about twice a second, nothing else on the line: the first
  // device needs a card in; every later one the card taken out and a new one put in.
  bool AwaitCard(bool first) {
    SerialPort& port = w_.ComPort1();
    tPRO16& proc = *w_.ProcessorDevice;
    try {
      if (first || !port.IsOpen()) {
        port.Close();
        port.Open();
        port.SetRTS(true);
        port.SetDTR(false);
      }
      bool out = first;
      for (bool firstPoll = true;; firstPoll = false) {
        if (!firstPoll) {
          w_.Delay(kCardPollMs);
          if (StopRequested()) return false;
        }
        const bool present = proc.CardPresent(port);
        if (present && out) return true;
        if (!present) out = true;
        w_.SetStatusText(1, w_.ProductionTexts[out ? 4 : 3]);
      }
    } catch (...) {
      w_.ReportError();
      return false;
    }
  }

  TForm1& w_;
  SerialSetting setting_;
  bool card_ = false;
};

void TForm1::Production1Click() {
  if (!ToolBar1->isEnabled()) return;
  ProductionDialog dialog(*this);
  if (!dialog.Run()) return;
  LastProduction = dialog.Settings();
  RunProductionSeries(LastProduction);
}

void TForm1::TbStopClick() { productionStop_ = true; }

RunSummary TForm1::RunProductionSeries(const ProductionSettings& settings) {
  const SerialSetting& setting = settings.serial;
  const int p = CB_proc->currentIndex();
  const int f = CB_FLASH->currentIndex();
  // The memory must be one that WRITE DEVICE writes, and the number must lie inside it.
  const char* memoryName = nullptr;
  size_t size = 0;
  switch (setting.memory) {
    case SerialMemory::Program:
      if (p > 0) size = 2 * static_cast<size_t>(std::max(ProcessorDevice->Capacity, 0));
      memoryName = ProductionTexts[27].c_str();
      break;
    case SerialMemory::Data:
      if (p > 0) size = static_cast<size_t>(std::max(ProcessorDevice->DataCapacity, 0));
      memoryName = ProductionTexts[28].c_str();
      break;
    case SerialMemory::Flash:
      if (f > 0) size = static_cast<size_t>(std::max(EepromDevice->Capacity, 0));
      memoryName = ProductionTexts[29].c_str();
      break;
  }
  if (size == 0) throw std::runtime_error(FillText(ProductionTexts[30], {memoryName}));
  if (static_cast<size_t>(setting.address) + static_cast<size_t>(setting.width) > size) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", setting.address);
    throw std::runtime_error(FillText(ProductionTexts[31], {address, std::to_string(setting.width),
                                                            memoryName, std::to_string(size)}));
  }
  std::string path = settings.logPath.empty() ? "production.csv" : settings.logPath;
  if (path[0] != '/') path = WorkDir + "/" + path;
  ProductionLog log(path);

  RunSettings run;
  run.serial = setting;
  run.count = settings.count;
  run.processor = CB_proc->currentText().toStdString();
  run.eeprom = CB_FLASH->currentText().toStdString();
  if (p > 0) {
    run.programSha = FileDigest(FileSources.ProgramLoaded, FileSources.ProgramFile);
    run.dataSha = FileDigest(FileSources.DataLoaded, FileSources.DataFile);
  }
  if (f > 0) run.flashSha = FileDigest(FileSources.FlashLoaded, FileSources.FlashFile);

  QAction* stopAction = nullptr;
  for (QAction* a : ToolBar1->actions())
    if (ToolBar1->widgetForAction(a) == TbStop) stopAction = a;
  productionStop_ = false;
  if (stopAction) stopAction->setVisible(true);
  WindowProductionHost host(*this, setting);
  RunSummary summary;
  try {
    summary = RunProduction(run, log, host);
  } catch (...) {
    if (stopAction) stopAction->setVisible(false);
    throw;
  }
  if (stopAction) stopAction->setVisible(false);
  if (summary.end == RunEnd::NumberTooBig)
    throw std::runtime_error(FillText(ProductionTexts[8], {std::to_string(summary.tooBig)}));
  SetStatusText(1, FillText(ProductionTexts[7],
                            {std::to_string(summary.devices), std::to_string(summary.failed)}));
  return summary;
}
