#pragma once
// The device operations on their own: descriptors, images and a fake host around one in-process
// programmer unit. The log interleaves, in order, every command the unit decoded ("wire: ...")
// with every call the operations made to the host (status, pause, box, panel, verify), so a
// moved byte or a pause in the wrong place shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configbits/tconf.h"
#include "devops/device_operations.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"
#include "sim/simulated_port.h"

using namespace veldrix;

// n bytes counting up from start (wrapping at 256), so that every position is recognisable.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + i);
  return bytes;
}

// A progress bar that only counts (the pauses of the configuration byte go to the log).
class LoggingBar : public ProgressBar {
 public:
  explicit LoggingBar(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
  void SetMaximum(int32_t maximum) override { maximum_ = maximum; }
  void SetPosition(int32_t position) override { position_ = position; }
  void ProcessMessages() override {}
  void Delay(int ms) override { log_("bar delay " + std::to_string(ms)); }
  int32_t maximum_ = 0, position_ = 0;

 private:
  std::function<void(const std::string&)> log_;
};

class FakeHost : public DeviceHost {
 public:
  FakeHost(ProgrammerUnit& unit, MemoryImage& config)
      : unit_(unit), config_(config), bar_([this](const std::string& s) { Add(s); }) {}

  std::string Status() const override { return status_; }
  void SetStatus(const std::string& text) override {
    status_ = text;
    Add("status: " + text);
  }
  void Delay(int ms) override { Add("delay " + std::to_string(ms)); }
  ProgressBar& Progress() override { return bar_; }
  bool StopRequested() override { return stopWhen && stopWhen(); }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    const bool yes = answers_.empty() ? false : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
    Add("question: " + caption + " | " + text + (yes ? " -> yes" : " -> no"));
    return yes;
  }
  void ShowMessage(const std::string& text) override { Add("message: " + text); }
  void ReportError() override { Add("report"); }
  void ShowConfigWord(uint16_t word) override { Add("panel shows " + Hex4(word)); }
  // The panel composes its word and stores it in the configuration image, as the window does.
  uint16_t ComposeConfigWord() override {
    Add("panel composes " + Hex4(panelWord));
    config_.PutWord(kConfigWordOffset, panelWord);
    return panelWord;
  }
  void VerifyFailed(VerifiedMemory, const std::string&, MemoryImage& shown,
                    const ImageDiff& diff) override {
    Add("verify failed: " + std::to_string(diff.Offsets.size()) + " differ");
    shownAfterVerify = shown.Bytes();
  }

  // The log so far, with the unit's decoded commands up to now.
  std::vector<std::string> Log() {
    Flush();
    return log_;
  }
  void QueueYesNo(bool yes) { answers_.push_back(yes); }

  uint16_t panelWord = 0x3FFF;
  std::vector<uint8_t> shownAfterVerify;
  // The user's Stop: asked at every stop point (unset: never).
  std::function<bool()> stopWhen;

 private:
  void Flush() {
    const auto& events = unit_.Events();
    for (; seen_ < events.size(); ++seen_) log_.push_back("wire: " + events[seen_].ToString());
  }
  void Add(const std::string& line) {
    Flush();
    log_.push_back(line);
  }

  ProgrammerUnit& unit_;
  MemoryImage& config_;
  LoggingBar bar_;
  std::string status_;
  std::vector<bool> answers_;
  std::vector<std::string> log_;
  size_t seen_ = 0;
};

// Descriptors, images, names and records as the window keeps them, on a unit of a setup.
struct DeviceBench {
  explicit DeviceBench(const std::string& setup, const std::string& processorName,
                       const std::string& eepromName)
      : unit(ParseSetup(setup)), port(unit), host(unit, config) {
    port.SetName("COM1");
    port.Open();
    processorChosen = processorName != "NO PROCESSOR";
    flashChosen = eepromName != "NO FLASH";
    processor.SetDeviceType(processorName);
    eeprom.SetDeviceType(eepromName);
    FillConfTable(confTable, processor.Family, processor.DeviceName, processor.Capacity);
    for (int i = 0; i < kConfigAreaWords; ++i) config.WriteWord(kErasedWord);
    programFile = "program.hex";
    dataFile = "data.bin";
    flashFile = "flash.bin";
    for (size_t i = 0; i < texts.messages.size(); ++i) texts.messages[i] = "m" + std::to_string(i);
    texts.incompleteCaption = "incomplete";
    texts.incompleteQuestion = "%1: %2 of %3, write?";
    texts.cardErased = "erased; %1 and %2 go back with %3";
    texts.writeCommandName = "WRITE";
    texts.unknownError = "unknown";
  }

  DeviceOperations Operations() {
    DeviceJob job{port,
                  processor,
                  eeprom,
                  processorChosen,
                  flashChosen,
                  {program, programFile, &programRead, "Program"},
                  {data, dataFile, &dataRead, "Data"},
                  {flash, flashFile, &flashRead, "Flash"},
                  {config, programFile, nullptr, "Program"},
                  monitor,
                  configWord,
                  confTable,
                  workDir,
                  texts};
    return DeviceOperations(std::move(job), host);
  }

  ProgrammerUnit unit;
  SimulatedPort port;
  tPRO16 processor;
  tEEPROM eeprom;
  bool processorChosen = false, flashChosen = false;
  MemoryImage program, data, flash, config, monitor;
  std::string programFile, dataFile, flashFile;
  ReadShortfall programRead, dataRead, flashRead;
  uint16_t configWord = kErasedWord;
  tconf confTable;
  std::string workDir;
  DeviceTexts texts;
  FakeHost host;
};
