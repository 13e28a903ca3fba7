// Production runs: the loaded images written to one device after another, each with its own
// serial number, each device a line in the log. The order of the run is the production
// module's (RunProduction); this file adapts it to the core: waiting for the next card or for
// the user's Enter, WRITE DEVICE itself on copies of the images that carry the number, the Stop
// button, status panel 1 and the questions after a failed device.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/app_core.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "production/sha256.h"

namespace veldrix {

namespace {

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

// The core as the host of a run.
class CoreProductionHost final : public ProductionHost {
 public:
  CoreProductionHost(AppCore& core, const SerialSetting& setting)
      : core_(core), setting_(setting), card_(core.IsCardPath()) {}

  bool AwaitDevice(int index) override {
    if (card_) return AwaitCard(index == 0);
    if (index == 0) return true;
    if (core_.NextDevicePressed) return core_.NextDevicePressed();
    return core_.dialogs().AskYesNo(core_.ProductionText(0), core_.ProductionText(1));
  }

  void ShowSerial(uint64_t serial) override {
    AppCore& core = core_;
    const std::string number = std::to_string(serial);
    core_.ShowStatusText([&core, number] { return FillText(core.ProductionText(2), {number}); });
  }

  DeviceOutcome WriteDevice(const std::vector<uint8_t>& field) override {
    // WRITE DEVICE on copies: the loaded images stay as they are, whatever the write does to
    // its images (the EEPROM image is padded to whole blocks, for one).
    MemoryImage program = core_.programImage_, data = core_.dataImage_, flash = core_.flashImage_;
    MemoryImage& target = setting_.memory == SerialMemory::Program ? core_.programImage_
                          : setting_.memory == SerialMemory::Data  ? core_.dataImage_
                                                                   : core_.flashImage_;
    const uint16_t erased = setting_.memory == SerialMemory::Program && core_.IsPic() ? 0x3FFF
                                                                                      : 0xFFFF;
    target = WithSerial(target, setting_.address, field, erased);
    const int reportsBefore = core_.ReportCount();
    core_.WriteDeviceCommand();
    core_.programImage_ = std::move(program);
    core_.dataImage_ = std::move(data);
    core_.flashImage_ = std::move(flash);
    // The write showed the checksum of the image with this device's number in it.
    core_.ShowChecksum();

    // The counts of the read-backs: of the memory that differed, else zeros (words on the
    // program page, bytes elsewhere). A device none of whose memories was read back has none.
    DeviceOutcome outcome;
    const ImageDiff& verify = core_.LastWriteVerify();
    if (core_.LastWriteVerified()) {
      outcome.verify = VerifyCounts{verify.Differing, verify.First, verify.BitsSet,
                                    verify.BitsCleared};
    }
    outcome.ok = core_.ReportCount() == reportsBefore;
    if (outcome.ok) {
      outcome.result = kResultOk;
    } else if (core_.LastWriteVerified() && verify.Differing > 0) {
      outcome.result = kResultVerifyFailed;
    } else {
      outcome.result = core_.LastReport();
    }
    return outcome;
  }

  void Produced(const LogEntry& entry) override {
    if (core_.OnProduced) core_.OnProduced(LogFields(entry));
  }

  bool GoOnAfterFailure(const LogEntry& entry) override {
    if (core_.ProductionStopsOnFailure) return false;
    return core_.dialogs().AskYesNo(core_.ProductionText(0),
                                    FillText(core_.ProductionText(5), {entry.result}));
  }

  bool ReuseFailedNumber(const LogEntry& entry) override {
    return core_.dialogs().AskYesNo(
        core_.ProductionText(0), FillText(core_.ProductionText(6), {std::to_string(entry.serial)}));
  }

  bool StopRequested() override { return core_.productionStop_; }

 private:
  // Polls for the card (control 16) about twice a second, nothing else on the line: the first
  // device needs a card in; every later one the card taken out and a new one put in.
  bool AwaitCard(bool first) {
    SerialPort& port = core_.ComPort1();
    tPRO16& proc = core_.Processor();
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
          core_.Delay(kCardPollMs);
          if (StopRequested()) return false;
        }
        const bool present = proc.CardPresent(port);
        if (present && out) return true;
        if (!present) out = true;
        AppCore& core = core_;
        const int text = out ? 4 : 3;
        core_.ShowStatusText([&core, text] { return core.ProductionText(text); });
      }
    } catch (...) {
      core_.ReportError();
      return false;
    }
  }

  AppCore& core_;
  SerialSetting setting_;
  bool card_ = false;
};

RunSummary AppCore::RunProductionSeries(const ProductionSettings& settings) {
  const SerialSetting& setting = settings.serial;
  // The memory must be one that WRITE DEVICE writes, and the number must lie inside it.
  std::string memoryName;
  size_t size = 0;
  switch (setting.memory) {
    case SerialMemory::Program:
      if (ProcessorChosen()) size = 2 * static_cast<size_t>(std::max(processor_->Capacity, 0));
      memoryName = ProductionText(27);
      break;
    case SerialMemory::Data:
      if (ProcessorChosen()) size = static_cast<size_t>(std::max(processor_->DataCapacity, 0));
      memoryName = ProductionText(28);
      break;
    case SerialMemory::Flash:
      if (EepromChosen()) size = static_cast<size_t>(std::max(eeprom_->Capacity, 0));
      memoryName = ProductionText(29);
      break;
  }
  if (size == 0) throw std::runtime_error(FillText(ProductionText(30), {memoryName}));
  if (static_cast<size_t>(setting.address) + static_cast<size_t>(setting.width) > size) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", setting.address);
    throw std::runtime_error(FillText(ProductionText(31), {address, std::to_string(setting.width),
                                                           memoryName, std::to_string(size)}));
  }
  std::string path = settings.logPath.empty() ? "production.csv" : settings.logPath;
  if (path[0] != '/') path = workDir_ + "/" + path;
  ProductionLog log(path);

  RunSettings run;
  run.serial = setting;
  run.count = settings.count;
  run.processor = ProcessorItem();
  run.eeprom = EepromItem();
  if (ProcessorChosen()) {
    run.programSha = FileDigest(files_.ProgramLoaded, files_.ProgramFile);
    run.dataSha = FileDigest(files_.DataLoaded, files_.DataFile);
  }
  if (EepromChosen()) run.flashSha = FileDigest(files_.FlashLoaded, files_.FlashFile);

  productionStop_ = false;
  productionRunning_ = true;
  Notify(ViewPart::Production);
  // "Verify each device" stands for the check item during the run; the item keeps its state.
  const bool verifyItem = verifyAfterWrite_;
  verifyAfterWrite_ = settings.verify;
  CoreProductionHost host(*this, setting);
  RunSummary summary;
  try {
    summary = RunProduction(run, log, host);
  } catch (...) {
    verifyAfterWrite_ = verifyItem;
    productionRunning_ = false;
    Notify(ViewPart::Production);
    throw;
  }
  verifyAfterWrite_ = verifyItem;
  productionRunning_ = false;
  Notify(ViewPart::Production);
  if (summary.end == RunEnd::NumberTooBig) {
    throw std::runtime_error(FillText(ProductionText(8), {std::to_string(summary.tooBig)}));
  }
  const std::vector<std::string> counts = {std::to_string(summary.devices),
                                           std::to_string(summary.failed)};
  ShowStatusText([this, counts] { return FillText(ProductionText(7), counts); });
  return summary;
}

}  // namespace veldrix
