#include "devops/device_operations.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "link/monitor.h"
#include "link/operation_stopped.h"
#include "link/protocol.h"
#include "platform/file_io.h"

namespace veldrix {

namespace {

constexpr uint16_t kMonitorWords = 256;
constexpr const char* kMonitorFileName = "Monit.bin";
// The headline of every verify report (the link's own text of a mismatch).
constexpr const char* kVerifyErrorText = "Verify Error. Stop All Operation!";
constexpr const char* kVerifyErrorWhat = "Verify Error!";
// The words of the PIC configuration area a verify compares: the ID locations (0..3) and the
// configuration word (7). Words 4..6 hold the device's own ID and reserved locations, which a
// write does not set.
constexpr size_t kConfigIdWords = 4;
constexpr size_t kConfigWordIndex = kConfigWordOffset / 2;
constexpr unsigned kConfigWordBits = 14;

// "0x3FFF": a word as the monitor texts show it.
std::string HexWord(uint16_t word) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(word >> shift) & 0xF];
  return text;
}

uint16_t Smaller(int32_t capacity, size_t size) {
  return static_cast<uint16_t>(std::min<size_t>(static_cast<size_t>(std::max(capacity, 0)), size));
}

}  // namespace

std::string VerifyFailureText(const std::string& name, size_t unitBytes, const ImageDiff& diff,
                              const DiffTexts& texts) {
  std::string text = kVerifyErrorText;
  if (!name.empty()) text += "\n" + FormatTemplate(texts[kTextVerifyMemory], {name});
  for (const std::string& line : VerifyReportLines(diff, unitBytes, texts)) text += "\n" + line;
  return text;
}

void DeviceOperations::Step(int step) {
  const std::string& text = step == kStepEepromRead      ? job_.texts.eepromRead
                            : step == kStepProgramBuffer ? job_.texts.programBuffer
                                                         : job_.texts.messages[static_cast<size_t>(step)];
  host_.SetStepStatus(step, text);
}

bool IsSmartCardPath(bool processorChosen, bool flashChosen, const tPRO16& processor) {
  return processorChosen && flashChosen && !veldrix::IsAt2323IgnoringCase(processor.DeviceName);
}

// A device read of count bytes into an image. The image's file name is emptied before its first
// byte changes, so that a quick save cannot put device bytes or filler over the file the image
// came from; a page image counts as incomplete until every byte has come.
template <typename Read>
void DeviceOperations::ReadImage(DeviceImage& target, size_t count, Read read) {
  target.file.clear();
  if (!target.read) {
    read();
    return;
  }
  *target.read = ReadShortfall{0, count};
  // The block read writes the bytes in order from offset 0, so its position is how many came
  // (0 when the begin command did not go out).
  try {
    read();
  } catch (...) {
    target.read->received = target.image.Position();
    throw;
  }
  target.read->received = target.image.Position();
}

// Before WRITE DEVICE and WRITE BUFFER: each image the command would write whose last read
// stopped part-way is named in a Yes/No question. False (nothing may be sent) on the first No.
bool DeviceOperations::MayWriteImages(bool withFlash) {
  std::vector<DeviceImage*> images;
  // The configuration area's identification and configuration words are written too.
  if (job_.processorChosen) images = {&job_.program, &job_.data, &job_.config};
  if (job_.flashChosen && withFlash) images.push_back(&job_.flash);
  for (DeviceImage* image : images) {
    if (!image->read || !image->read->Incomplete()) continue;
    if (!host_.AskYesNo(job_.texts.incompleteCaption,
                        ShortfallQuestion(job_.texts.incompleteQuestion, image->memoryName,
                                          *image->read))) {
      return false;
    }
  }
  return true;
}

// After a card read that failed once the card's processor was erased, the card's EEPROM still
// holds its own bytes while the EEPROM image holds only what came before the failure: writing
// the processor alone puts the card back as it was. The user is asked; No writes as always.
bool DeviceOperations::RestoreProcessorAlone() {
  if (!job_.cardAwaitsRestore || !*job_.cardAwaitsRestore) return false;
  if (!IsSmartCardPath(job_.processorChosen, job_.flashChosen, job_.processor)) return false;
  const std::string names[3] = {job_.program.memoryName, job_.data.memoryName,
                                job_.flash.memoryName};
  return host_.AskYesNo(job_.texts.cardRestoreCaption,
                        FillPlaceholders(job_.texts.cardRestoreQuestion, names, 3));
}

// A card read that fails once the card's processor has been erased: the error text gets a line
// below it saying where the card's own program and data are and how they go back.
void DeviceOperations::AddCardErasedNote() {
  std::string& text = job_.processor.ErrorText;
  if (text.empty()) text = job_.texts.unknownError;
  const std::string names[3] = {job_.program.memoryName, job_.data.memoryName,
                                job_.texts.writeCommandName};
  text += "\n" + FillPlaceholders(job_.texts.cardErased, names, 3);
}

// ---- READ DEVICE ---------------------------------------------------------------------------

void DeviceOperations::ReadDevice() {
  SerialPort& port = job_.port;
  tPRO16& proc = job_.processor;
  tEEPROM& eeprom = job_.eeprom;
  const auto& messages = job_.texts.messages;
  const bool p = job_.processorChosen;
  const bool f = job_.flashChosen;

  if (p && f && !proc.CardPresent(port)) {
    proc.SetError(job_.texts.noCardRead);
    host_.ReportError();
    return;
  }
  if (!p && !f) return;

  // The EEPROM alone, or beside an AT90S2323, is read directly by the programmer. This path asks
  // for the exact name, the smart-card path below ignores case (device_catalogue.h says why).
  if (f && (!p || veldrix::IsExactlyAt2323(proc.DeviceName))) {
    if (veldrix::IsExactlyAt2323(proc.DeviceName)) proc.SetDirectEeprom(true, port);
    Step(kStepEepromRead);
    host_.Delay(700);
    const auto count = static_cast<uint16_t>(eeprom.Capacity);
    ReadImage(job_.flash, count,
              [&] { eeprom.ReadBlock(kMemDirectEeprom, count, Bar(), port, job_.flash.image); });
    StepDone();
    if (!veldrix::IsExactlyAt2323(proc.DeviceName)) return;
  }

  // Configuration word and code protection.
  host_.Delay(700);
  uint16_t cw = 0xFFFF;
  bool isProtected = false;
  if (proc.Pic()) {
    ReadImage(job_.config, kConfigAreaBytes,
              [&] { cw = proc.ReadConfig(port, Bar(), job_.config.image); });
    job_.configWord = cw;
    isProtected = IsProtected(job_.confTable, cw);
  }
  host_.Delay(700);
  if (isProtected && f) {
    host_.ShowMessage(messages[0]);
    return;
  }
  if (isProtected && !f && !host_.AskYesNo(messages[1], messages[2])) return;
  host_.ShowConfigWord(cw);

  // The processor's memories.
  host_.Delay(700);
  Step(5);
  const auto dataCount = static_cast<uint16_t>(proc.DataCapacity);
  ReadImage(job_.data, dataCount,
            [&] { proc.ReadBlock(proc.DataMemory, dataCount, Bar(), port, job_.data.image); });
  Step(6);
  host_.Delay(700);
  const auto words = static_cast<uint16_t>(proc.Capacity);
  ReadImage(job_.program, static_cast<uint16_t>(2 * words),
            [&] { proc.ReadWords(proc.ProgramMemory, words, Bar(), port, job_.program.image); });
  Step(4);

  // A smart card: the EEPROM is reached through the monitor, then the card's processor gets
  // its own memories back from the images just read.
  if (f && !veldrix::IsAt2323IgnoringCase(proc.DeviceName)) {
    Step(7);
    cardErased_ = false;
    try {
      PrepareCard(false);
      Step(8);
      host_.Delay(700);
      const auto count = static_cast<uint16_t>(eeprom.Capacity);
      ReadImage(job_.flash, count,
                [&] { proc.ReadBlock(kMemCardEeprom, count, Bar(), port, job_.flash.image); });
      const StopShield shield(*this);
      RestoreCard();
    } catch (const OperationStopped&) {
      if (!cardErased_) throw;
      try {
        RestoreCardAfterStop();
      } catch (const OperationStopped&) {
        throw;
      } catch (...) {
        AddCardErasedNote();
        SetCardAwaitsRestore(true);
        throw;
      }
    } catch (...) {
      if (cardErased_) {
        AddCardErasedNote();
        SetCardAwaitsRestore(true);
      }
      throw;
    }
    // The card's processor holds its memories again (the closing command may still fail).
    SetCardAwaitsRestore(false);
    proc.FinishOperation(true, port);
    Step(4);
  }
}

void DeviceOperations::RestoreCard() {
  SerialPort& port = job_.port;
  tPRO16& proc = job_.processor;
  host_.Delay(1000);
  port.Purge();
  proc.EraseDevice(port);
  host_.Delay(500);
  Step(9);
  proc.WriteBlock(proc.DataMemory, static_cast<uint16_t>(proc.DataCapacity), Bar(), port,
                  job_.data.image);
  host_.Delay(700);
  Step(10);
  proc.WriteWords(proc.ProgramMemory, static_cast<uint16_t>(proc.Capacity), Bar(), port,
                  job_.program.image);
  host_.Delay(700);
  RestoreConfig();
}

// ---- WRITE DEVICE --------------------------------------------------------------------------

void DeviceOperations::WriteDevice() {
  const bool processorAlone = RestoreProcessorAlone();
  if (!MayWriteImages(!processorAlone)) return;
  SerialPort& port = job_.port;
  tPRO16& proc = job_.processor;
  tEEPROM& eeprom = job_.eeprom;
  MemoryImage& flash = job_.flash.image;
  const auto& messages = job_.texts.messages;
  const bool p = job_.processorChosen;
  const bool f = job_.flashChosen;

  if (p && f && !proc.CardPresent(port)) {
    proc.SetError(messages[14]);
    host_.ReportError();
    return;
  }
  if (!p && !f) return;

  // The EEPROM alone, or beside an AT90S2323: written directly and read back.
  if (f && (!p || veldrix::IsExactlyAt2323(proc.DeviceName))) {
    if (veldrix::IsExactlyAt2323(proc.DeviceName)) proc.SetDirectEeprom(true, port);
    Step(15);
    uint16_t n = Smaller(eeprom.Capacity, flash.Size());
    n = static_cast<uint16_t>(PadToBlock(n, flash));
    eeprom.WriteBlock(kMemDirectEeprom, n, Bar(), port, flash);
    host_.Delay(700);
    // An empty image wrote nothing, so there is nothing to compare; the unit is never asked for
    // a read of 0 bytes.
    if (n > 0) VerifyEeprom(n);
    host_.Delay(700);
    StepDone();
    if (!veldrix::IsExactlyAt2323(proc.DeviceName)) return;
  }

  // A smart card: the EEPROM is written through the monitor. The monitor serves one direction,
  // so with "Verify after write" the reading monitor replaces it (as READ DEVICE uploads it) and
  // the EEPROM is read back before the card's processor gets its own memories.
  // A stop once the card's processor was erased ends the EEPROM step only: the processor's own
  // memories below are written all the same, with no stop point on the way.
  bool stopped = false;
  if (f && !veldrix::IsAt2323IgnoringCase(proc.DeviceName) && !processorAlone) {
    try {
      Step(7);
      PrepareCard(true);
      host_.Delay(700);
      Step(15);
      uint16_t n = Smaller(eeprom.Capacity, flash.Size());
      n = static_cast<uint16_t>(PadToBlock(n, flash));
      proc.WriteBlock(kMemCardEeprom, n, Bar(), port, flash);
      host_.Delay(700);
      if (job_.verifyAfterWrite && n > 0) {
        Step(7);
        PrepareCard(false);
        host_.Delay(700);
        Step(8);
        VerifyWritten(proc, VerifiedMemory::Flash, job_.flash, job_.flash.memoryName,
                      kMemCardEeprom, static_cast<size_t>(std::max(eeprom.Capacity, 0)), n, 0);
      }
    } catch (const OperationStopped&) {
      if (!cardErased_) throw;
      stopped = true;
    }
  }
  std::optional<StopShield> shield;
  if (cardErased_) shield.emplace(*this);

  // The processor: erased, then its own memories and configuration from the images.
  MemoryImage& data = job_.data.image;
  MemoryImage& program = job_.program.image;
  Step(16);
  proc.EraseDevice(port);
  host_.Delay(700);
  Step(17);
  const uint16_t dataCount = Smaller(proc.DataCapacity, data.Size());
  proc.WriteBlock(proc.DataMemory, dataCount, Bar(), port, data);
  VerifyProcessorData(dataCount);
  host_.Delay(700);
  Step(18);
  const uint16_t words = Smaller(proc.Capacity, program.Size() / 2);
  proc.WriteWords(proc.ProgramMemory, words, Bar(), port, program);
  // Read back before the configuration word goes out: a code protection it sets would hide the
  // program from the read.
  VerifyProcessorProgram(words);
  Step(19);
  host_.Delay(400);
  RestoreConfig();
  VerifyProcessorConfig();
  SetCardAwaitsRestore(false);
  proc.FinishOperation(true, port);
  if (stopped) throw OperationStopped(true);
  Step(4);
}

// ---- verify after write --------------------------------------------------------------------

void DeviceOperations::Record(const ImageDiff& diff, const std::string& name) {
  WriteVerify* record = job_.verified;
  if (!record) return;
  record->done = true;
  if (!diff.Identical()) {
    record->diff = diff;
    record->memory = name;
  } else if (record->diff.Identical()) {
    record->diff.Compared += diff.Compared;
  }
}

void DeviceOperations::RecordReadBack(VerifiedMemory memory, std::vector<uint8_t> bytes) {
  if (!job_.verified || memory == VerifiedMemory::Config) return;
  job_.verified->readBack[static_cast<size_t>(memory)] = std::move(bytes);
}

void DeviceOperations::FailVerify(tEEPROM& link, VerifiedMemory memory, const std::string& name,
                                  const MemoryImage& image, const ImageDiff& diff) {
  Record(diff, name);
  const size_t unitBytes = memory == VerifiedMemory::Program ? 2 : 1;
  const std::string text = VerifyFailureText(name, unitBytes, diff, job_.texts.report);
  // What the device holds: the image with the read-back bytes where they differ.
  std::vector<uint8_t> device = image.Bytes();
  const size_t bytes = diff.WordBits != 0 ? 2 * diff.Compared : diff.Compared;
  if (device.size() < bytes) device.resize(bytes, kFillByte);
  for (size_t i = 0; i < diff.Offsets.size(); ++i) {
    if (diff.Offsets[i] < device.size()) device[diff.Offsets[i]] = diff.FoundBytes[i];
  }
  MemoryImage shown(std::move(device));
  host_.VerifyFailed(memory, name, shown, diff);
  link.Fail(text, kVerifyErrorWhat);
}

void DeviceOperations::VerifyWritten(tEEPROM& link, VerifiedMemory memory,
                                     const DeviceImage& target, const std::string& name,
                                     uint8_t memType, size_t readBytes, size_t count,
                                     unsigned wordBits) {
  MemoryImage readBack;
  link.ReadBlock(memType, static_cast<uint16_t>(readBytes), Bar(), job_.port, readBack);
  const ImageDiff diff = wordBits != 0
                             ? DiffWords(readBack.Bytes(), target.image.Bytes(), count, wordBits)
                             : DiffBytes(readBack.Bytes(), target.image.Bytes(), count);
  std::vector<uint8_t> compared = readBack.Bytes();
  compared.resize(std::min(compared.size(), wordBits != 0 ? 2 * count : count));
  RecordReadBack(memory, std::move(compared));
  if (diff.Identical()) {
    Record(diff, name);
    return;
  }
  FailVerify(link, memory, name, target.image, diff);
}

void DeviceOperations::VerifyProcessorData(uint16_t count) {
  if (!job_.verifyAfterWrite || count == 0 || job_.data.image.Empty()) return;
  VerifyWritten(job_.processor, VerifiedMemory::Data, job_.data, job_.data.memoryName,
                job_.processor.DataMemory, count, count, 0);
}

void DeviceOperations::VerifyProcessorProgram(uint16_t words) {
  if (!job_.verifyAfterWrite || words == 0 || job_.program.image.Empty()) return;
  tPRO16& proc = job_.processor;
  VerifyWritten(proc, VerifiedMemory::Program, job_.program, job_.program.memoryName,
                proc.ProgramMemory, 2 * static_cast<size_t>(words), words, proc.ProgramWordBits());
}

void DeviceOperations::VerifyProcessorConfig() {
  // The AVRs' lock byte cannot be read back.
  tPRO16& proc = job_.processor;
  if (!job_.verifyAfterWrite || !proc.Pic()) return;
  MemoryImage readBack;
  proc.ReadBlock(kMemPicConfigArea, kConfigAreaBytes, Bar(), job_.port, readBack);
  std::vector<uint8_t> found = readBack.Bytes();
  std::vector<uint8_t> expected = job_.config.image.Bytes();
  found.resize(kConfigAreaBytes, kFillByte);
  expected.resize(kConfigAreaBytes, kFillByte);
  // Only the words a write sets are compared: the others are taken as found.
  for (size_t w = kConfigIdWords; w < kConfigWordIndex; ++w) {
    expected[2 * w] = found[2 * w];
    expected[2 * w + 1] = found[2 * w + 1];
  }
  const ImageDiff diff = DiffWords(found, expected, kConfigAreaBytes / 2, kConfigWordBits);
  if (diff.Identical()) {
    Record(diff, job_.texts.configName);
    return;
  }
  FailVerify(proc, VerifiedMemory::Config, job_.texts.configName, MemoryImage(expected), diff);
}

void DeviceOperations::VerifyEeprom(uint16_t count) {
  tEEPROM& eeprom = job_.eeprom;
  // The report names the memory when the user asked for every memory to be read back; the
  // EEPROM's own read-back keeps its report as it always was otherwise.
  const std::string name = job_.verifyAfterWrite ? job_.flash.memoryName : std::string();
  // What the unit sent back: the image's bytes where the comparison agreed, the found bytes
  // where it differed.
  auto readBack = [&](const ImageDiff& diff) {
    std::vector<uint8_t> bytes = job_.flash.image.Bytes();
    bytes.resize(count, kFillByte);
    for (size_t i = 0; i < diff.Offsets.size(); ++i)
      if (diff.Offsets[i] < bytes.size()) bytes[diff.Offsets[i]] = diff.FoundBytes[i];
    return bytes;
  };
  try {
    eeprom.VerifyFlash(count, kMemDirectEeprom, Bar(), job_.port, job_.flash.image);
  } catch (const ExhError&) {
    // A failed read leaves LastVerify empty; only a comparison that found differences reports.
    const ImageDiff diff = eeprom.LastVerify;
    if (diff.Identical()) throw;
    RecordReadBack(VerifiedMemory::Flash, readBack(diff));
    FailVerify(eeprom, VerifiedMemory::Flash, name, job_.flash.image, diff);
  }
  RecordReadBack(VerifiedMemory::Flash, readBack(eeprom.LastVerify));
  Record(eeprom.LastVerify, name);
}

// ---- card preparation ----------------------------------------------------------------------

void DeviceOperations::PrepareCard(bool writing) {
  SerialPort& port = job_.port;
  tPRO16& proc = job_.processor;

  // The monitor file is loaded and checked before anything is sent: the first step erases the
  // card's processor, and a card erased without a monitor to upload has lost its program.
  const std::string path = job_.workDir + "/" + kMonitorFileName;
  std::vector<uint8_t> monitor;
  bool readable = true;
  try {
    const std::string bytes = ReadWholeFile(path);
    monitor.assign(bytes.begin(), bytes.end());
  } catch (const FileError&) {
    readable = false;
  }
  if (!readable || monitor.size() < kMonitorMinSize) {
    const std::string names[2] = {path, std::to_string(kMonitorMinSize)};
    proc.SetError(FillPlaceholders(job_.texts.monitorMissing, names, 2));
    throw ExhError("Monitor file missing!");
  }
  // A file that cannot be the monitor the card's processor needs is refused as well: uploading
  // it would leave the erased card with code that never answers.
  const MonitorFault fault = CheckMonitor(MemoryImage(monitor), proc.Pic());
  if (fault.kind != MonitorFault::None) {
    const std::string names[4] = {path, std::to_string(fault.offset), HexWord(fault.word),
                                  proc.Pic() ? "0x3FFF, 0x3400..0x37FF" : "0xFFFF, 0x0000..0x00FF"};
    proc.SetError(fault.kind == MonitorFault::WideWord
                      ? FillPlaceholders(job_.texts.monitorWideWord, names, 3)
                      : FillPlaceholders(job_.texts.monitorSlot, names, 4));
    throw ExhError("Monitor file refused!");
  }
  if (port.IsRealLine() && IsDemoMonitor(MemoryImage(monitor))) {
    const std::string names[1] = {path};
    proc.SetError(FillPlaceholders(job_.texts.monitorDemo, names, 1));
    throw ExhError("Demonstration monitor file!");
  }

  host_.Delay(300);
  // From here on the card's own program is gone until the images are written back.
  cardErased_ = true;
  proc.EraseDevice(port);
  host_.Delay(500);
  MemoryImage& image = job_.monitor;
  image.Assign(std::move(monitor));
  PatchMonitor(image, MonitorParameter(job_.eeprom.AddressBits, !writing));

  if (proc.Pic()) {
    if (proc.PicVariant()) {
      proc.SetPicVariant(true, port);
      host_.Delay(400);
      if (proc.MonitorConfigWord() != 0) {
        proc.WriteConfig(proc.MonitorConfigWord(), port, Bar(), job_.config.image);
      }
    } else {
      proc.SetPicVariant(false, port);
    }
    host_.Delay(400);
    proc.WriteWords(kMemPicProgram, kMonitorWords, Bar(), port, image);
  } else {
    CopyAvrHalf(image);
    host_.Delay(700);
    proc.WriteWords(kMemAvrProgram, kMonitorWords, Bar(), port, image);
  }
}

void DeviceOperations::RestoreConfig() {
  job_.configWord = host_.ComposeConfigWord();
  job_.processor.WriteConfig(job_.configWord, job_.port, Bar(), job_.config.image);
}

// ---- READ BUFFER / WRITE BUFFER ------------------------------------------------------------

void DeviceOperations::ReadBuffer() {
  SerialPort& port = job_.port;
  tPRO16& proc = job_.processor;
  tEEPROM& eeprom = job_.eeprom;
  const bool p = job_.processorChosen;
  const bool f = job_.flashChosen;

  if (!p && !f) return;
  if (!p) {
    Step(11);
    const auto count = static_cast<uint16_t>(eeprom.Capacity);
    ReadImage(job_.flash, count,
              [&] { eeprom.ReadBlock(kMemBufferEeprom, count, Bar(), port, job_.flash.image); });
    StepDone();
    return;
  }
  Step(12);
  const auto dataCount = static_cast<uint16_t>(proc.DataCapacity);
  ReadImage(job_.data, dataCount,
            [&] { proc.ReadBlock(kMemBufferData, dataCount, Bar(), port, job_.data.image); });
  Step(6);
  host_.Delay(400);
  const auto words = static_cast<uint16_t>(proc.Capacity);
  ReadImage(job_.program, static_cast<uint16_t>(2 * words),
            [&] { proc.ReadWords(kMemBufferProgram, words, Bar(), port, job_.program.image); });
  Step(13);
  host_.Delay(400);
  MemoryImage& config = job_.config.image;
  ReadImage(job_.config, kConfigAreaBytes,
            [&] { proc.ReadBlock(kMemBufferConfig, kConfigAreaBytes, Bar(), port, config); });
  job_.configWord = config.WordAt(kConfigWordOffset, job_.configWord);
  host_.ShowConfigWord(job_.configWord);
  if (f) {
    Step(3);
    host_.Delay(400);
    const auto count = static_cast<uint16_t>(eeprom.Capacity);
    ReadImage(job_.flash, count,
              [&] { proc.ReadBlock(kMemBufferCardEeprom, count, Bar(), port, job_.flash.image); });
  }
  Step(4);
}

void DeviceOperations::WriteBuffer() {
  if (!MayWriteImages()) return;
  SerialPort& port = job_.port;
  tPRO16& proc = job_.processor;
  tEEPROM& eeprom = job_.eeprom;
  MemoryImage& flash = job_.flash.image;
  MemoryImage& data = job_.data.image;
  MemoryImage& program = job_.program.image;
  MemoryImage& config = job_.config.image;
  const bool p = job_.processorChosen;
  const bool f = job_.flashChosen;

  if (!p && !f) return;
  if (!p) {
    Step(20);
    const auto n = static_cast<uint16_t>(PadToBlock(Smaller(eeprom.Capacity, flash.Size()), flash));
    eeprom.WriteBlock(kMemBufferEeprom, n, Bar(), port, flash);
    StepDone();
    return;
  }
  if (f) {
    Step(21);
    host_.Delay(300);
    const auto n = static_cast<uint16_t>(PadToBlock(Smaller(eeprom.Capacity, flash.Size()), flash));
    proc.WriteBlock(kMemBufferCardEeprom, n, Bar(), port, flash);
  }

  Step(17);
  host_.Delay(300);
  const auto dataCount =
      static_cast<uint16_t>(PadToBlock(Smaller(proc.DataCapacity, data.Size()), data));
  proc.WriteBlock(kMemBufferData, dataCount, Bar(), port, data);

  Step(kStepProgramBuffer);
  host_.Delay(300);
  // Whole blocks of 16 words; a shorter image is filled up with erased bytes 0xFF.
  size_t words = Smaller(proc.Capacity, program.Size() / 2);
  words = (words + 15) / 16 * 16;
  for (size_t i = program.Size(); i < 2 * words; ++i) {
    program.SetPosition(i);
    program.WriteByte(kFillByte);
  }
  program.SetPosition(0);
  proc.WriteWords(kMemBufferProgram, static_cast<uint16_t>(words), Bar(), port, program);

  Step(19);
  host_.Delay(300);
  config.PutWord(kConfigWordOffset, job_.configWord);
  proc.WriteBlock(kMemBufferConfig, kConfigAreaBytes, Bar(), port, config);
  Step(4);
}

}  // namespace veldrix
