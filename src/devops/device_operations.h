#pragma once
// The four device commands (READ/WRITE DEVICE, READ/WRITE BUFFER) and the preparation of a
// smart card's processor with the monitor program: the steps, pauses and counts the programmer
// unit expects, in this order. No toolkit: the program around them is a DeviceHost, the state
// they work on is a DeviceJob of references into the caller's state.
//
// Failures arrive as exceptions (ExhError with the descriptor's ErrorText set, FileError); the
// caller's operation frame reports them. What completed stays: images keep the bytes that came.
//
// A Stop the host asks for (DeviceHost::StopRequested) ends the operation with OperationStopped
// at the next stop point: a pause between two steps, or the acknowledgement of a block of 16
// bytes inside a block read (a write always runs to its count). The read's image then counts as
// incomplete, the device stays as the last block left it. Once the card's processor has been
// erased for the monitor, no stop point is taken until its own memories are back: a stop before
// that point ends the card's EEPROM step and restores the processor first.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configbits/tconf.h"
#include "devops/device_host.h"
#include "images/diff_report.h"
#include "images/memory_image.h"
#include "images/read_shortfall.h"
#include "link/teeprom.h"
#include "platform/serial_port.h"

namespace veldrix {

// One memory image with its file name and its read record. The configuration words are saved
// with the program image, so the configuration image shares its file name and has no record.
struct DeviceImage {
  MemoryImage& image;
  std::string& file;
  ReadShortfall* read;     // nullptr: no record
  std::string memoryName;  // the page's name, for the question before writing an incomplete image
};

// The step texts of status panel 1: the 24 message texts by their numbers, then the steps
// that have texts of their own.
enum StepText : int {
  kStepEepromRead = 24,  // READ DEVICE, the EEPROM read directly: "Loading EEPROM"
  kStepProgramBuffer,    // WRITE BUFFER, the program memory: "Writing PROGRAM MEMORY"
  kStepTextCount
};

// The texts the operations show, in the current language.
struct DeviceTexts {
  std::array<std::string, 24> messages;  // the 24 message texts
  std::string eepromRead = "Loading EEPROM";
  std::string programBuffer = "Writing PROGRAM MEMORY";
  std::string stepDone = ": OK";  // appended to a finished direct EEPROM step
  std::string noCardRead = "Not found Smart Card!";  // READ DEVICE finds no card
  // "%1" the monitor file, "%2" its least size
  std::string monitorMissing =
      "Monitor file %1 is missing or shorter than %2 bytes: the card was not touched.";
  // "%1" the monitor file
  std::string monitorDemo =
      "Monitor file %1 is the demonstration file and holds no monitor program: the card was not "
      "touched.";
  std::string incompleteCaption;         // caption of the incomplete-image question
  std::string incompleteQuestion;        // "%1" memory, "%2" received, "%3" asked for
  std::string cardErased;                // "%1" program page, "%2" data page, "%3" WRITE DEVICE
  std::string cardRestoreCaption;        // the question before a card's processor is restored
  std::string cardRestoreQuestion;       // "%1" program page, "%2" data page, "%3" EEPROM page
  std::string writeCommandName;          // the WRITE DEVICE button's text
  std::string monitorWideWord;           // "%1" file, "%2" offset, "%3" the wide word
  std::string monitorSlot;               // "%1" file, "%2" offset, "%3" word, "%4" what belongs
  std::string unknownError;              // the error text when no descriptor holds one
  DiffTexts report;                      // the verify report's texts
  std::string configName;                // the configuration area's name in a verify report
};

// What the read-backs of one WRITE DEVICE found: whether any memory was read back, and the
// comparison that differed (the verify stops there), else the agreeing ones summed up (Compared
// only; no difference).
struct WriteVerify {
  bool done = false;
  ImageDiff diff;
  std::string memory;  // the memory that differed
  // The bytes read back of the program, data and EEPROM memories (VerifiedMemory order), as
  // far as they were compared; empty for a memory not read back.
  std::array<std::optional<std::vector<uint8_t>>, 3> readBack;
};

struct DeviceJob {
  SerialPort& port;
  tPRO16& processor;
  tEEPROM& eeprom;
  bool processorChosen;  // an item other than "NO PROCESSOR"
  bool flashChosen;      // an item other than "NO FLASH"
  DeviceImage program;
  DeviceImage data;
  DeviceImage flash;
  DeviceImage config;
  MemoryImage& monitor;  // the patched monitor of the latest card preparation
  uint16_t& configWord;
  const tconf& confTable;
  std::string workDir;  // where "Monit.bin" is
  DeviceTexts texts;
  // "Verify after write": WRITE DEVICE reads back every memory it writes that the unit can read
  // (off: only the EEPROM in the socket is read back, as always).
  bool verifyAfterWrite = false;
  WriteVerify* verified = nullptr;  // where the read-backs are recorded (may be null)
  // Set when a card read failed after the card's processor was erased, cleared once the
  // processor has its memories again (may be null: no record). While it is set, WRITE DEVICE
  // offers to write the processor alone and leave the card's EEPROM as it is, since the EEPROM
  // image holds only what the failed read brought.
  bool* cardAwaitsRestore = nullptr;
};

// The smart-card path: a processor and an EEPROM chosen, the processor not the AT90S2323
// (compared without regard to case, as the card steps compare it).
bool IsSmartCardPath(bool processorChosen, bool flashChosen, const tPRO16& processor);

// The error text of a failed verify: the headline, the memory's line when name is not empty,
// then the report's lines (unitBytes 2: the program memory's words).
std::string VerifyFailureText(const std::string& name, size_t unitBytes, const ImageDiff& diff,
                              const DiffTexts& texts);

class DeviceOperations {
 public:
  DeviceOperations(DeviceJob job, DeviceHost& host)
      : job_(std::move(job)), bar_(*this, host), gate_(*this, host), host_(gate_) {}
  DeviceOperations(const DeviceOperations&) = delete;
  DeviceOperations& operator=(const DeviceOperations&) = delete;

  void ReadDevice();
  void WriteDevice();
  void ReadBuffer();
  void WriteBuffer();
  // Erases the card's processor and uploads the monitor for the direction (false: reading).
  void PrepareCard(bool writing);
  // The panel's word composed and written to the processor.
  void RestoreConfig();
  // VerifyFlash of the EEPROM; on differences the pending error text gets the report lines and
  // the host is told what the device holds.
  void VerifyEeprom(uint16_t count);
  // Reads count bytes (words when wordBits is 14 or 16) of memType back through link and
  // compares them with target's image from offset 0; on differences fails with the report
  // naming memory, the host told what the device holds.
  // readBytes are read (the card's EEPROM is read whole, as its reading monitor serves it), count
  // bytes or words compared.
  void VerifyWritten(tEEPROM& link, VerifiedMemory memory, const DeviceImage& target,
                     const std::string& name, uint8_t memType, size_t readBytes, size_t count,
                     unsigned wordBits);

 private:
  template <typename Read>
  void ReadImage(DeviceImage& target, size_t count, Read read);
  // withFlash false: the EEPROM image is left out (a card's processor restored alone).
  bool MayWriteImages(bool withFlash = true);
  // WRITE DEVICE after a failed card read: true when the user chose to restore the card's
  // processor alone.
  bool RestoreProcessorAlone();
  void SetCardAwaitsRestore(bool awaits) {
    if (job_.cardAwaitsRestore) *job_.cardAwaitsRestore = awaits;
  }
  void AddCardErasedNote();
  void Record(const ImageDiff& diff, const std::string& name);
  void RecordReadBack(VerifiedMemory memory, std::vector<uint8_t> bytes);
  // Fails with the verify report of diff (headline, the memory's line when named, the lines),
  // after the host was shown what the device holds.
  [[noreturn]] void FailVerify(tEEPROM& link, VerifiedMemory memory, const std::string& name,
                               const MemoryImage& image, const ImageDiff& diff);
  // The processor's memories read back after their write (with "Verify after write").
  void VerifyProcessorData(uint16_t count);
  void VerifyProcessorProgram(uint16_t words);
  void VerifyProcessorConfig();
  ProgressBar& Bar() { return host_.Progress(); }
  // Status panel 1 shows step text number step, or appends the done mark to the step shown.
  void Step(int step);
  void StepDone() { host_.StepDoneStatus(job_.texts.stepDone); }

  // ---- the user's Stop (device_stop.cpp) ----
  // The host's progress bar, whose block reads see a stop only where one may be taken.
  class StopBar final : public ProgressBar {
   public:
    StopBar(DeviceOperations& ops, DeviceHost& host) : ops_(ops), host_(host) {}
    void SetMaximum(int32_t maximum) override { host_.Progress().SetMaximum(maximum); }
    void SetPosition(int32_t position) override { host_.Progress().SetPosition(position); }
    void ProcessMessages() override { host_.Progress().ProcessMessages(); }
    void Delay(int ms) override { host_.Progress().Delay(ms); }
    bool StopRequested() override;
    void TransferProgress(int32_t done, int32_t total) override {
      host_.Progress().TransferProgress(done, total);
    }

   private:
    DeviceOperations& ops_;
    DeviceHost& host_;
  };
  // The host as the sequences see it: every pause between two steps is a stop point, before and
  // after its wait; the rest goes to the host unchanged.
  class StopGate final : public DeviceHost {
   public:
    StopGate(DeviceOperations& ops, DeviceHost& host) : ops_(ops), host_(host) {}
    std::string Status() const override { return host_.Status(); }
    void SetStatus(const std::string& text) override { host_.SetStatus(text); }
    void SetStepStatus(int step, const std::string& text) override {
      host_.SetStepStatus(step, text);
    }
    void StepDoneStatus(const std::string& mark) override { host_.StepDoneStatus(mark); }
    void Delay(int ms) override;
    ProgressBar& Progress() override { return ops_.bar_; }
    bool StopRequested() override;
    bool AskYesNo(const std::string& caption, const std::string& text) override {
      return host_.AskYesNo(caption, text);
    }
    void ShowMessage(const std::string& text) override { host_.ShowMessage(text); }
    void ReportError() override { host_.ReportError(); }
    void ShowConfigWord(uint16_t word) override { host_.ShowConfigWord(word); }
    uint16_t ComposeConfigWord() override { return host_.ComposeConfigWord(); }
    void VerifyFailed(VerifiedMemory memory, const std::string& name, MemoryImage& shown,
                      const ImageDiff& diff) override {
      host_.VerifyFailed(memory, name, shown, diff);
    }

   private:
    DeviceOperations& ops_;
    DeviceHost& host_;
  };
  // While one lives no stop point is taken (the card's processor is being given its memories
  // back).
  class StopShield {
   public:
    explicit StopShield(DeviceOperations& ops) : ops_(ops), was_(ops.shielded_) {
      ops_.shielded_ = true;
    }
    ~StopShield() { ops_.shielded_ = was_; }
    StopShield(const StopShield&) = delete;
    StopShield& operator=(const StopShield&) = delete;

   private:
    DeviceOperations& ops_;
    bool was_;
  };
  // The card's processor after its EEPROM step: erased, its data EEPROM, program memory and
  // configuration word written back from the images (READ DEVICE's steps after the EEPROM read).
  void RestoreCard();
  // A stop ended READ DEVICE's card step after the card's processor was erased: the processor
  // gets its memories back (no stop point on the way), the operation is finished, and the stop
  // goes on as OperationStopped(true).
  [[noreturn]] void RestoreCardAfterStop();

  DeviceJob job_;
  StopBar bar_;
  StopGate gate_;
  DeviceHost& host_;         // gate_: the sequences pause and move the bar through it
  bool cardErased_ = false;  // the card preparation has sent its erase
  bool shielded_ = false;    // no stop point is taken (StopShield)
};

}  // namespace veldrix
