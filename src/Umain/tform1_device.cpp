// The four tool-bar commands (READ/WRITE DEVICE, READ/WRITE BUFFER) and the preparation of a
// smart card's processor with the monitor program. Each command runs inside the shell's
// operation frame (RunOperation); the steps, pauses and counts below are what the programmer
// unit expects, in this order.
#include <QCoreApplication>
#include <QComboBox>
#include <algorithm>
#include <cctype>
#include <vector>

#include "Umain/tform1.h"
#include "UDump8/qt/tdump8_view.h"
#include "link/monitor.h"
#include "platform/file_io.h"

namespace {

// Memory types of the programmer unit (second argument of the memory selection 0xBB).
constexpr uint8_t kMemDirectEeprom = 1;
constexpr uint8_t kMemPicProgram = 2;
constexpr uint8_t kMemAvrProgram = 6;
constexpr uint8_t kMemCardEeprom = 9;  // through the monitor in the card's processor
constexpr uint8_t kMemBufferEeprom = 17;
constexpr uint8_t kMemBufferProgram = 18;
constexpr uint8_t kMemBufferConfig = 19;
constexpr uint8_t kMemBufferData = 20;
constexpr uint8_t kMemBufferCardEeprom = 22;

constexpr uint16_t kMonitorWords = 256;
constexpr const char* kMonitorFileName = "Monit.bin";

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

uint16_t Smaller(int32_t capacity, size_t size) {
  return static_cast<uint16_t>(std::min<size_t>(static_cast<size_t>(std::max(capacity, 0)), size));
}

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

}  // namespace

bool TForm1::IsCardPath() const {
  return CB_proc->currentIndex() > 0 && CB_FLASH->currentIndex() > 0 &&
         !EqualsIgnoringCase(ProcessorDevice->DeviceName, "AT90S2323");
}

bool TForm1::AskYesNo(const std::string& caption, const std::string& text) {
  return dialogs().AskYesNo(caption, text);
}

// ---- READ DEVICE ---------------------------------------------------------------------------

void TForm1::TloadClick() {
  if (OperationRunning()) return;
  RunOperation([this] { ReadDevice(); });
  ShowReadImages(*this);
}

void TForm1::ReadDevice() {
  SerialPort& port = ComPort1();
  tPRO16& proc = *ProcessorDevice;
  const int p = CB_proc->currentIndex();
  const int f = CB_FLASH->currentIndex();

  if (p > 0 && f > 0 && !proc.CardPresent(port)) {
    proc.SetError("Not found Smart Card!");
    ReportError();
    return;
  }
  if (p == 0 && f == 0) return;

  // The EEPROM alone, or beside an AT90S2323, is read directly by the programmer.
  if (f > 0 && (p == 0 || proc.DeviceName == "AT90S2323")) {
    if (proc.DeviceName == "AT90S2323") proc.SetDirectEeprom(true, port);
    SetStatusText(1, "Loading EEPROM");
    Delay(700);
    EepromDevice->ReadBlock(kMemDirectEeprom, static_cast<uint16_t>(EepromDevice->Capacity), Bar(),
                            port, FlashImage);
    SetStatusText(1, StatusText(1) + ": OK");
    if (proc.DeviceName != "AT90S2323") return;
  }

  // Configuration word and code protection.
  Delay(700);
  uint16_t cw = 0xFFFF;
  bool isProtected = false;
  if (IsPic()) {
    cw = proc.ReadConfig(port, Bar(), ConfigImage);
    ConfigWord = cw;
    isProtected = IsProtected(ConfTable, cw);
  }
  Delay(700);
  if (isProtected && f > 0) {
    dialogs().ShowMessage(MessageTexts[0]);
    return;
  }
  if (isProtected && f == 0 && !AskYesNo(MessageTexts[1], MessageTexts[2])) return;
  ShowConfigWord(cw);

  // The processor's memories.
  Delay(700);
  SetStatusText(1, MessageTexts[5]);
  proc.ReadBlock(proc.DataMemory, static_cast<uint16_t>(proc.DataCapacity), Bar(), port,
                 DataImage);
  SetStatusText(1, MessageTexts[6]);
  Delay(700);
  proc.ReadWords(proc.ProgramMemory, static_cast<uint16_t>(proc.Capacity), Bar(), port,
                 ProgramImage);
  SetStatusText(1, MessageTexts[4]);

  // A smart card: the EEPROM is reached through the monitor, then the card's processor gets
  // its own memories back from the images just read.
  if (f > 0 && !EqualsIgnoringCase(proc.DeviceName, "AT90S2323")) {
    SetStatusText(1, MessageTexts[7]);
    PrepareCard(false);
    SetStatusText(1, MessageTexts[8]);
    Delay(700);
    proc.ReadBlock(kMemCardEeprom, static_cast<uint16_t>(EepromDevice->Capacity), Bar(), port,
                   FlashImage);
    Delay(1000);
    port.Purge();
    proc.EraseDevice(port);
    Delay(500);
    SetStatusText(1, MessageTexts[9]);
    proc.WriteBlock(proc.DataMemory, static_cast<uint16_t>(proc.DataCapacity), Bar(), port,
                    DataImage);
    Delay(700);
    SetStatusText(1, MessageTexts[10]);
    proc.WriteWords(proc.ProgramMemory, static_cast<uint16_t>(proc.Capacity), Bar(), port,
                    ProgramImage);
    Delay(700);
    RestoreConfig();
    proc.FinishOperation(true, port);
    SetStatusText(1, MessageTexts[4]);
  }
}

// ---- WRITE DEVICE --------------------------------------------------------------------------

void TForm1::TbPanClick() {
  if (OperationRunning()) return;
  RunOperation([this] { WriteDevice(); });
}

void TForm1::WriteDevice() {
  SerialPort& port = ComPort1();
  tPRO16& proc = *ProcessorDevice;
  const int p = CB_proc->currentIndex();
  const int f = CB_FLASH->currentIndex();

  if (p > 0 && f > 0 && !proc.CardPresent(port)) {
    proc.SetError(MessageTexts[14]);
    ReportError();
    return;
  }
  if (p == 0 && f == 0) return;

  // The EEPROM alone, or beside an AT90S2323: written directly and read back.
  if (f > 0 && (p == 0 || proc.DeviceName == "AT90S2323")) {
    if (proc.DeviceName == "AT90S2323") proc.SetDirectEeprom(true, port);
    SetStatusText(1, MessageTexts[15]);
    uint16_t n = Smaller(EepromDevice->Capacity, FlashImage.Size());
    n = static_cast<uint16_t>(PadToBlock(n, FlashImage));
    EepromDevice->WriteBlock(kMemDirectEeprom, n, Bar(), port, FlashImage);
    Delay(700);
    // An empty FlashImage wrote nothing, so there is nothing to compare; the unit is never
    // asked for a read of 0 bytes.
    if (n > 0) EepromDevice->VerifyFlash(n, kMemDirectEeprom, Bar(), port, FlashImage);
    Delay(700);
    SetStatusText(1, StatusText(1) + ": OK");
    if (proc.DeviceName != "AT90S2323") return;
  }

  // A smart card: the EEPROM is written through the monitor (no read-back).
  if (f > 0 && !EqualsIgnoringCase(proc.DeviceName, "AT90S2323")) {
    SetStatusText(1, MessageTexts[7]);
    PrepareCard(true);
    Delay(700);
    SetStatusText(1, MessageTexts[15]);
    uint16_t n = Smaller(EepromDevice->Capacity, FlashImage.Size());
    n = static_cast<uint16_t>(PadToBlock(n, FlashImage));
    proc.WriteBlock(kMemCardEeprom, n, Bar(), port, FlashImage);
    Delay(700);
  }

  // The processor: erased, then its own memories and configuration from the images.
  SetStatusText(1, MessageTexts[16]);
  proc.EraseDevice(port);
  Delay(700);
  SetStatusText(1, MessageTexts[17]);
  proc.WriteBlock(proc.DataMemory, Smaller(proc.DataCapacity, DataImage.Size()), Bar(), port,
                  DataImage);
  Delay(700);
  SetStatusText(1, MessageTexts[18]);
  proc.WriteWords(proc.ProgramMemory, Smaller(proc.Capacity, ProgramImage.Size() / 2), Bar(),
                  port, ProgramImage);
  SetStatusText(1, MessageTexts[19]);
  Delay(400);
  RestoreConfig();
  proc.FinishOperation(true, port);
  SetStatusText(1, MessageTexts[4]);
}

// ---- card preparation ----------------------------------------------------------------------

int TForm1::MonitorBlockSize() const { return ::MonitorBlockSize(EepromDevice->AddressBits); }

void TForm1::PrepareCard(bool writing) {
  SerialPort& port = ComPort1();
  tPRO16& proc = *ProcessorDevice;

  // The monitor file is loaded and checked before anything is sent: the first step erases the
  // card's processor, and a card erased without a monitor to upload has lost its program.
  const std::string path = WorkDir + "/" + kMonitorFileName;
  std::vector<uint8_t> monitor;
  bool readable = true;
  try {
    const std::string bytes = ReadWholeFile(path);
    monitor.assign(bytes.begin(), bytes.end());
  } catch (const FileError&) {
    readable = false;
  }
  if (!readable || monitor.size() < kMonitorMinSize) {
    proc.SetError("Monitor file " + path + " is missing or shorter than " +
                  std::to_string(kMonitorMinSize) + " bytes: the card was not touched.");
    throw ExhError("Monitor file missing!");
  }
  if (port.IsRealLine() && IsDemoMonitor(MemoryImage(monitor))) {
    proc.SetError("Monitor file " + path +
                  " is the demonstration file and holds no monitor program: the card was not "
                  "touched.");
    throw ExhError("Demonstration monitor file!");
  }

  Delay(300);
  proc.EraseDevice(port);
  Delay(500);
  MonitorImage.Assign(std::move(monitor));
  PatchMonitor(MonitorImage, MonitorParameter(EepromDevice->AddressBits, !writing));

  const std::string& name = proc.DeviceName;
  if (IsPic()) {
    if (name == "PIC16F84A" || name == "PIC16F876" || Contains(name, "F62")) {
      proc.SetPicVariant(true, port);
      Delay(400);
      if (Contains(name, "16F87")) {
        proc.WriteConfig(0x3F7F, port, Bar(), ConfigImage);
      } else if (Contains(name, "16F62")) {
        proc.WriteConfig(0x3F6F, port, Bar(), ConfigImage);
      }
    } else {
      proc.SetPicVariant(false, port);
    }
    Delay(400);
    proc.WriteWords(kMemPicProgram, kMonitorWords, Bar(), port, MonitorImage);
  } else {
    CopyAvrHalf(MonitorImage);
    Delay(700);
    proc.WriteWords(kMemAvrProgram, kMonitorWords, Bar(), port, MonitorImage);
  }
}

void TForm1::RestoreConfig() {
  ConfigWord = ComposeConfigWord();
  ProcessorDevice->WriteConfig(ConfigWord, ComPort1(), Bar(), ConfigImage);
}

// ---- READ BUFFER / WRITE BUFFER ------------------------------------------------------------

void TForm1::TBverClick() {
  if (OperationRunning()) return;
  RunOperation([this] { ReadBuffer(); });
  ShowReadImages(*this);
}

void TForm1::ReadBuffer() {
  SerialPort& port = ComPort1();
  tPRO16& proc = *ProcessorDevice;
  const int p = CB_proc->currentIndex();
  const int f = CB_FLASH->currentIndex();

  if (p == 0 && f == 0) return;
  if (p == 0) {
    SetStatusText(1, MessageTexts[11]);
    EepromDevice->ReadBlock(kMemBufferEeprom, static_cast<uint16_t>(EepromDevice->Capacity), Bar(),
                            port, FlashImage);
    SetStatusText(1, StatusText(1) + ": OK");
    return;
  }
  SetStatusText(1, MessageTexts[12]);
  proc.ReadBlock(kMemBufferData, static_cast<uint16_t>(proc.DataCapacity), Bar(), port, DataImage);
  SetStatusText(1, MessageTexts[6]);
  Delay(400);
  proc.ReadWords(kMemBufferProgram, static_cast<uint16_t>(proc.Capacity), Bar(), port,
                 ProgramImage);
  SetStatusText(1, MessageTexts[13]);
  Delay(400);
  proc.ReadBlock(kMemBufferConfig, 16, Bar(), port, ConfigImage);
  ConfigWord = ConfigImage.WordAt(14, ConfigWord);
  ShowConfigWord(ConfigWord);
  if (f > 0) {
    SetStatusText(1, MessageTexts[3]);
    Delay(400);
    proc.ReadBlock(kMemBufferCardEeprom, static_cast<uint16_t>(EepromDevice->Capacity), Bar(), port,
                   FlashImage);
  }
  SetStatusText(1, MessageTexts[4]);
}

void TForm1::TBerazeClick() {
  if (OperationRunning()) return;
  RunOperation([this] { WriteBuffer(); });
}

void TForm1::WriteBuffer() {
  SerialPort& port = ComPort1();
  tPRO16& proc = *ProcessorDevice;
  const int p = CB_proc->currentIndex();
  const int f = CB_FLASH->currentIndex();

  if (p == 0 && f == 0) return;
  if (p == 0) {
    SetStatusText(1, MessageTexts[20]);
    const auto n = static_cast<uint16_t>(
        PadToBlock(Smaller(EepromDevice->Capacity, FlashImage.Size()), FlashImage));
    EepromDevice->WriteBlock(kMemBufferEeprom, n, Bar(), port, FlashImage);
    SetStatusText(1, StatusText(1) + ": OK");
    return;
  }
  if (f > 0) {
    SetStatusText(1, MessageTexts[21]);
    Delay(300);
    const auto n = static_cast<uint16_t>(
        PadToBlock(Smaller(EepromDevice->Capacity, FlashImage.Size()), FlashImage));
    proc.WriteBlock(kMemBufferCardEeprom, n, Bar(), port, FlashImage);
  }

  SetStatusText(1, MessageTexts[17]);
  Delay(300);
  const auto dataCount =
      static_cast<uint16_t>(PadToBlock(Smaller(proc.DataCapacity, DataImage.Size()), DataImage));
  proc.WriteBlock(kMemBufferData, dataCount, Bar(), port, DataImage);

  SetStatusText(1, "Writing PROGRAM MEMORY");
  Delay(300);
  // Whole blocks of 16 words; a shorter image is filled up with erased bytes 0xFF.
  size_t words = Smaller(proc.Capacity, ProgramImage.Size() / 2);
  words = (words + 15) / 16 * 16;
  for (size_t i = ProgramImage.Size(); i < 2 * words; ++i) {
    ProgramImage.SetPosition(i);
    ProgramImage.WriteByte(0xFF);
  }
  ProgramImage.SetPosition(0);
  proc.WriteWords(kMemBufferProgram, static_cast<uint16_t>(words), Bar(), port, ProgramImage);

  SetStatusText(1, MessageTexts[19]);
  Delay(300);
  ConfigImage.PutWord(14, ConfigWord);
  proc.WriteBlock(kMemBufferConfig, 16, Bar(), port, ConfigImage);
  SetStatusText(1, MessageTexts[4]);
}
