// Production runs: the loaded images written to one device after another, each with its own
// serial number, each device a line in the log. The order of the run is the production
// module's (RunProduction); this file adapts it to the core: waiting for the next card or for
// the user's Enter, WRITE DEVICE itself on copies of the images that carry the number, the Stop
// button, status panel 1 and the questions after a failed device.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "app/app_core.h"
#if VELDRIX_HAS_DATABASE
#include "database/database_run_log.h"
#endif
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/host_name.h"
#include "production/serial_list.h"
#include "production/sha256.h"

namespace veldrix {

namespace {

// Pause between two polls for the card: about twice a second.
constexpr int kCardPollMs = 500;

// SHA-256 of what a write sends of an image: its first `count` bytes, filled up with 0xFF to
// `padTo` bytes (the EEPROM goes out in whole blocks); empty when nothing is sent.
std::string SentDigest(const MemoryImage& image, size_t count, size_t padTo) {
  if (count == 0) return "";
  std::string bytes(image.Bytes().begin(), image.Bytes().begin() + static_cast<std::ptrdiff_t>(count));
  bytes.resize(std::max(count, padTo), static_cast<char>(0xFF));
  return Sha256Hex(bytes);
}

// A path that names its file without the working directory ("/..." here, "C:\..." on Windows).
bool IsAbsolutePath(const std::string& name) {
  return !name.empty() && std::filesystem::path(name).is_absolute();
}

#if VELDRIX_HAS_DATABASE
// The series a run's numbers are counted under: the one named, else the log file's base name
// ("production" for production.csv).
std::string SeriesName(const ProductionSettings& settings) {
  if (!settings.series.empty()) return settings.series;
  std::string name = settings.logPath.empty() ? "production.csv" : settings.logPath;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? "production" : name;
}
#endif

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
    MemoryImage program = core_.programImage_, data = core_.dataImage_, flash = core_.flashImage_,
                config = core_.configImage_;
    MemoryImage& target = setting_.memory == SerialMemory::Program ? core_.programImage_
                          : setting_.memory == SerialMemory::Data  ? core_.dataImage_
                          : setting_.memory == SerialMemory::Id    ? core_.configImage_
                                                                   : core_.flashImage_;
    const uint16_t erased = setting_.memory == SerialMemory::Program && core_.IsPic() ? 0x3FFF
                                                                                      : 0xFFFF;
    target = PlaceSerial(target, setting_, field, erased);
    DeviceOutcome outcome;
    // What the write sends of each memory (the counts of WRITE DEVICE).
    if (core_.ProcessorChosen()) {
      const tPRO16& proc = *core_.processor_;
      const size_t words = std::min<size_t>(static_cast<size_t>(std::max(proc.Capacity, 0)),
                                            core_.programImage_.Size() / 2);
      outcome.programSha = SentDigest(core_.programImage_, 2 * words, 0);
      outcome.dataSha = SentDigest(
          core_.dataImage_,
          std::min<size_t>(static_cast<size_t>(std::max(proc.DataCapacity, 0)),
                           core_.dataImage_.Size()),
          0);
    }
    if (core_.EepromChosen()) {
      const size_t n = std::min<size_t>(static_cast<size_t>(std::max(core_.eeprom_->Capacity, 0)),
                                        core_.flashImage_.Size());
      outcome.flashSha = SentDigest(core_.flashImage_, n, (n + 15) / 16 * 16);
    }
    const int reportsBefore = core_.ReportCount();
    core_.WriteDeviceCommand();
    core_.programImage_ = std::move(program);
    core_.dataImage_ = std::move(data);
    core_.flashImage_ = std::move(flash);
    core_.configImage_ = std::move(config);
    // The write showed the checksum (and with the number in the ID words, the ID field) of the
    // images with this device's number in them.
    if (setting_.memory == SerialMemory::Id) core_.ShowConfigWord(core_.configWord_);
    core_.ShowChecksum();

    // The counts of the read-backs: of the memory that differed, else zeros (words on the
    // program page, bytes elsewhere). A device none of whose memories was read back has none.
    const ImageDiff& verify = core_.LastWriteVerify();
    outcome.verified = core_.LastWriteVerified();
    if (outcome.verified) {
      outcome.verify = VerifyCounts{verify.Differing, verify.First, verify.BitsSet,
                                    verify.BitsCleared};
      // What came back of the memory holding the number.
      const size_t memory = static_cast<size_t>(setting_.memory);
      if (memory < 3) {
        if (const auto& back = core_.LastWriteReadBack(memory)) {
          outcome.readbackSha = Sha256Hex(std::string(back->begin(), back->end()));
        }
      }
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
    ProductionProgress& p = core_.productionProgress_;
    ++(entry.result == kResultOk ? p.good : p.failed);
    p.lastSerial = entry.serial;
    p.any = true;
    core_.Notify(ViewPart::Production);
    if (core_.OnProduced) core_.OnProduced(LogFields(entry));
  }

  bool GoOnAfterFailure(const LogEntry& entry) override {
    if (core_.ProductionStopsOnFailure) return false;
    return core_.dialogs().AskYesNo(core_.ProductionText(0),
                                    FillText(core_.ProductionText(5), {entry.result}));
  }

  bool ReuseFailedNumber(const LogEntry& entry) override {
    // Enter must not write one number on several devices: No is the default.
    return core_.dialogs().AskYesNoDefaultNo(
        core_.ProductionText(0), FillText(core_.ProductionText(6), {std::to_string(entry.serial)}));
  }

  bool StopRequested() override {
    return core_.productionStop_ || (core_.StopSignalled && core_.StopSignalled());
  }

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

// ---- saved jobs ------------------------------------------------------------------------------

namespace {

constexpr const char* kJobHeading = "# Veldrix production job";

std::string JobDigestOf(const std::map<std::string, std::string>& known, const std::string& file) {
  if (const auto it = known.find(file); it != known.end()) return it->second;
  try {
    return Sha256Hex(ReadWholeFile(file));
  } catch (const FileError&) {
    return "";
  }
}

}  // namespace

void AppCore::RememberLoadedDigest(const std::string& name) {
  try {
    loadedDigests_[name] = Sha256Hex(ReadWholeFile(name));
  } catch (const FileError&) {
    loadedDigests_.erase(name);
  }
}

void AppCore::SaveProductionJob(const std::string& name, const ProductionSettings& settings) {
  const std::string path = name.empty() || IsAbsolutePath(name) ? name : workDir_ + "/" + name;
  std::string text = std::string(kJobHeading) + "\n";
  auto line = [&text](const std::string& key, const std::string& value) {
    text += key + "=" + value + "\n";
  };
  line("serial", SerialSettingText(settings.serial));
  line("devices", std::to_string(settings.count));
  line("log", settings.logPath);
  line("list", settings.listPath);
  // The database's connection string without a password (one that holds a password is refused:
  // job files are shared between stations and kept in folders others read).
#if VELDRIX_HAS_DATABASE
  if (!settings.database.empty()) CheckConnectionString(settings.database);
#endif
  line("database", settings.database);
  line("series", settings.series);
  line("verify", settings.verify ? "on" : "off");
  line("processor", ProcessorItem());
  line("eeprom", EepromItem());
  const struct {
    const char* key;
    bool chosen, loaded;
    const std::string& file;
  } images[] = {{"program", ProcessorChosen(), files_.ProgramLoaded, files_.ProgramFile},
                {"data", ProcessorChosen(), files_.DataLoaded, files_.DataFile},
                {"flash", EepromChosen(), files_.FlashLoaded, files_.FlashFile}};
  for (const auto& image : images) {
    if (!image.chosen || !image.loaded || image.file.empty()) continue;
    line(image.key, image.file);
    line(std::string(image.key) + "_sha256", JobDigestOf(loadedDigests_, image.file));
  }
  WriteFileAtomically(path, text);
}

ProductionSettings AppCore::OpenProductionJob(const std::string& name) {
  // Names that are not absolute are in the working directory, as the log's.
  auto inWorkDir = [this](const std::string& n) {
    return n.empty() || IsAbsolutePath(n) ? n : workDir_ + "/" + n;
  };
  const std::string path = inWorkDir(name);
  const std::string text = ReadWholeFile(path);
  auto fail = [this, &path](int number, const std::string& why) {
    return std::runtime_error(FillText(
        ProductionText(47), {path, (number ? "line " + std::to_string(number) + ": " : "") + why}));
  };
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  int number = 0;
  static const std::set<std::string> kKeys = {
      "serial",     "devices", "log",         "list", "verify",         "processor",
      "database",   "series",
      "eeprom",     "program", "program_sha256", "data", "data_sha256", "flash",
      "flash_sha256"};
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) throw fail(number, "not a key=value line");
    const std::string key = line.substr(0, eq);
    if (!kKeys.count(key)) throw fail(number, "unknown key '" + key + "'");
    values[key] = line.substr(eq + 1);
  }
  ProductionSettings settings;
  try {
    settings.serial = ParseSerialSetting(values["serial"]);
  } catch (const SerialNumberError& e) {
    throw fail(0, e.what());
  }
  const auto count = ParseDecimal(values["devices"]);
  if (!count || *count < 1 || *count > 100000) throw fail(0, "devices must be 1 to 100000");
  settings.count = static_cast<int>(*count);
  settings.logPath = values["log"];
  settings.listPath = values["list"];
  settings.database = values["database"];
  settings.series = values["series"];
  if (values["verify"] != "on" && values["verify"] != "off") throw fail(0, "verify must be on or off");
  settings.verify = values["verify"] == "on";
  // The devices first: choosing one empties its images.
  auto indexOf = [&](const std::vector<std::string>& items, const std::string& item) {
    const auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) throw fail(0, "no device '" + item + "' in the lists");
    return static_cast<int>(it - items.begin());
  };
  const int processor = indexOf(ProcessorItems(), values["processor"]);
  const int eeprom = indexOf(EepromItems(), values["eeprom"]);
  if (processor != ProcessorIndex()) ChooseProcessor(processor);
  if (eeprom != EepromIndex()) ChooseEeprom(eeprom);
  const struct {
    const char* key;
    void (AppCore::*load)(const std::string&);
  } images[] = {{"program", &AppCore::LoadProgramFile},
                {"data", &AppCore::LoadDataFile},
                {"flash", &AppCore::LoadFlashFile}};
  for (const auto& image : images) {
    const std::string file = inWorkDir(values[image.key]);
    if (file.empty()) continue;
    (this->*image.load)(file);
    // The run compares the file with the job's digest: a file rebuilt since the job was saved
    // is named before anything is written.
    const std::string& digest = values[std::string(image.key) + "_sha256"];
    if (!digest.empty()) loadedDigests_[file] = digest;
  }
  RefreshFileStatus();
  LastProduction = settings;
  return settings;
}

std::string AppCore::OperatorName() const {
  return settingsIni_->ReadString("production", "Operator", "");
}

void AppCore::SetOperatorName(const std::string& name) {
  if (name != OperatorName()) settingsIni_->WriteString("production", "Operator", name);
}

std::string AppCore::ProductionUnavailable() const {
  if (!ProcessorChosen() && !EepromChosen()) return ProductionText(34);
  return "";
}

RunSummary AppCore::RunProductionSeries(const ProductionSettings& settings) {
  SerialSetting setting = settings.serial;
  // A PIC's program word keeps 14 bits: bytes written into it must fit them.
  if (setting.memory == SerialMemory::Program && ProcessorChosen() && IsPic())
    setting.wordBits = processor_->ProgramWordBits();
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
    case SerialMemory::Id:
      // Four words of two bytes, counted from the first word given.
      if (ProcessorChosen() && IsPic()) size = 8;
      memoryName = ProductionText(35);
      break;
  }
  if (size == 0) throw std::runtime_error(FillText(ProductionText(30), {memoryName}));
  const size_t start = setting.memory == SerialMemory::Id ? 2 * size_t{setting.address}
                                                          : size_t{setting.address};
  if (start + PlacedBytes(setting) > size) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", setting.address);
    throw std::runtime_error(FillText(ProductionText(31), {address, std::to_string(setting.width),
                                                           memoryName, std::to_string(size)}));
  }
  // An image file changed on disk since it was loaded: the run writes the image as loaded, so
  // the user is told which file and asked.
  {
    std::string changed;
    const struct {
      bool chosen, loaded;
      const std::string& file;
    } images[] = {{ProcessorChosen(), files_.ProgramLoaded, files_.ProgramFile},
                  {ProcessorChosen(), files_.DataLoaded, files_.DataFile},
                  {EepromChosen(), files_.FlashLoaded, files_.FlashFile}};
    for (const auto& image : images) {
      if (!image.chosen || !image.loaded || image.file.empty()) continue;
      const auto known = loadedDigests_.find(image.file);
      if (known == loadedDigests_.end()) continue;
      std::string now;
      try {
        now = Sha256Hex(ReadWholeFile(image.file));
      } catch (const FileError&) {
      }
      if (now != known->second) changed += (changed.empty() ? "" : ", ") + image.file;
    }
    if (!changed.empty() &&
        !dialogs().AskYesNoDefaultNo(ProductionText(0), FillText(ProductionText(44), {changed}))) {
      RunSummary none;
      none.end = RunEnd::Stopped;
      return none;
    }
  }
  RunSettings run;
  run.serial = setting;
  if (!settings.listPath.empty()) {
    std::string listPath = settings.listPath;
    if (!IsAbsolutePath(listPath)) listPath = workDir_ + "/" + listPath;
    try {
      run.list = ParseSerialList(ReadWholeFile(listPath), settings.listPath, setting.width);
    } catch (const SerialNumberError& e) {
      throw std::runtime_error(e.what());
    }
  }
  // The log: the CSV file, or with a database the series there (and the CSV file only when
  // one was named).
  auto inWorkDir = [this](const std::string& name) {
    return IsAbsolutePath(name) ? name : workDir_ + "/" + name;
  };
  std::unique_ptr<RunLog> log;
  if (settings.database.empty()) {
    log = std::make_unique<ProductionLog>(
        inWorkDir(settings.logPath.empty() ? "production.csv" : settings.logPath));
  } else {
#if VELDRIX_HAS_DATABASE
    std::unique_ptr<ProductionLog> copy;
    if (!settings.logPath.empty()) copy = std::make_unique<ProductionLog>(inWorkDir(settings.logPath));
    log = std::make_unique<DatabaseRunLog>(settings.database, SeriesName(settings), std::move(copy));
#else
    throw std::runtime_error(kNoDatabaseText);
#endif
  }

  // Lines a run left reserved when it ended while writing: shown, and marked on request.
  if (!log->LeftReserved().empty()) {
    std::string numbers;
    for (const RunLog::Left& left : log->LeftReserved())
      numbers += (numbers.empty() ? "" : ", ") + std::to_string(left.entry.serial);
    if (dialogs().AskYesNoDefaultNo(
            ProductionText(0),
            FillText(ProductionText(36), {log->Where(), std::to_string(log->LeftReserved().size()),
                                          numbers}))) {
      log->MarkInterrupted();
    }
  }

  run.count = settings.count;
  run.processor = ProcessorItem();
  run.eeprom = EepromItem();
  run.station = HostName();
  run.port = ComPort1().Name();
  run.unit = ComPort1().DevicePath();
  run.operatorName = OperatorName();
  run.version = VELDRIX_VERSION;

  productionStop_ = false;
  productionRunning_ = true;
  productionProgress_ = ProductionProgress{};
  Notify(ViewPart::Production);
  // "Verify each device" stands for the check item during the run; the item keeps its state.
  const bool verifyItem = verifyAfterWrite_;
  verifyAfterWrite_ = settings.verify;
  CoreProductionHost host(*this, setting);
  RunSummary summary;
  try {
    summary = RunProduction(run, *log, host);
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
    SerialSetting plain = setting;
    plain.wordBits = 0;
    if (SerialFits(summary.tooBig, plain)) {
      const std::vector<uint8_t> field = EncodeSerial(summary.tooBig, plain);
      const size_t at = FieldWordMisfit(field, setting).value_or(0);
      char address[16], byte[8];
      std::snprintf(address, sizeof address, "0x%zX", size_t{setting.address} + at);
      std::snprintf(byte, sizeof byte, "0x%02X", field[at]);
      throw std::runtime_error(
          FillText(ProductionText(33), {std::to_string(summary.tooBig), byte, address}));
    }
    throw std::runtime_error(FillText(ProductionText(8), {std::to_string(summary.tooBig)}));
  }
  if (summary.end == RunEnd::ListUsedUp)
    throw std::runtime_error(FillText(ProductionText(37), {settings.listPath}));
  const std::vector<std::string> counts = {std::to_string(summary.devices - summary.failed),
                                           std::to_string(summary.failed)};
  ShowStatusText([this, counts] { return FillText(ProductionText(7), counts); });
  return summary;
}

}  // namespace veldrix
