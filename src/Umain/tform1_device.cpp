// The four tool-bar commands (READ/WRITE DEVICE, READ/WRITE BUFFER) and the preparation of a
// smart card's processor with the monitor program. Each command runs inside the shell's
// operation frame (RunOperation); the steps, pauses and counts below are what the programmer
// unit expects, in this order.
#include <QCoreApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <vector>

#include "Umain/tform1.h"
#include "UDump8/qt/tdump8_view.h"
#include "link/monitor.h"
#include "link/protocol.h"
#include "platform/file_io.h"

namespace {

constexpr uint16_t kMonitorWords = 256;
constexpr const char* kMonitorFileName = "Monit.bin";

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

// The file name and the read record of an image. The configuration words are saved with the
// program image, so ConfigImage shares its file name; it has no page and no read record.
struct ImageSource {
  std::string& file;
  ReadShortfall* read;
  int page;  // of PageControl1
};

ImageSource SourceOf(TForm1& form, const MemoryImage& image) {
  tfilesource& s = form.FileSources;
  if (&image == &form.ProgramImage) return {s.ProgramFile, &s.ProgramRead, 0};
  if (&image == &form.ConfigImage) return {s.ProgramFile, nullptr, 0};
  if (&image == &form.DataImage) return {s.DataFile, &s.DataRead, 1};
  return {s.FlashFile, &s.FlashRead, 2};
}

// A device read of count bytes into an image. The image's file name is emptied before its first
// byte changes, so that a quick save cannot put device bytes or filler over the file the image
// came from; a page image counts as incomplete until every byte has come.
template <typename Read>
void ReadImage(TForm1& form, MemoryImage& image, size_t count, Read read) {
  ImageSource source = SourceOf(form, image);
  source.file.clear();
  if (!source.read) {
    read();
    return;
  }
  *source.read = ReadShortfall{0, count};
  // The block read writes the bytes in order from offset 0, so its position is how many came
  // (0 when the begin command did not go out).
  try {
    read();
  } catch (...) {
    source.read->received = image.Position();
    throw;
  }
  source.read->received = image.Position();
}

// Before WRITE DEVICE and WRITE BUFFER: each image the command would write whose last read
// stopped part-way is named in a Yes/No question. False (nothing may be sent) on the first No.
bool MayWriteImages(TForm1& form) {
  std::vector<MemoryImage*> images;
  if (form.CB_proc->currentIndex() > 0) images = {&form.ProgramImage, &form.DataImage};
  if (form.CB_FLASH->currentIndex() > 0) images.push_back(&form.FlashImage);
  for (MemoryImage* image : images) {
    const ImageSource source = SourceOf(form, *image);
    if (!source.read->Incomplete()) continue;
    const std::string memory = form.PageControl1->tabText(source.page).toStdString();
    if (!form.AskYesNo(form.Text(ExtraText::IncompleteCaption),
                       ShortfallQuestion(form.Text(ExtraText::IncompleteQuestion), memory,
                                         *source.read))) {
      return false;
    }
  }
  return true;
}

// A card read that fails once the card's processor has been erased: the error text gets a line
// below it saying where the card's own program and data are and how they go back.
void AddCardErasedNote(TForm1& form) {
  std::string& text = form.ProcessorDevice->ErrorText;
  if (text.empty()) text = kUnknownErrorText;
  const std::string names[3] = {form.PageControl1->tabText(0).toStdString(),
                                form.PageControl1->tabText(1).toStdString(),
                                form.TbPan->text().trimmed().toStdString()};
  text += "\n" + FillPlaceholders(form.Text(ExtraText::CardErased), names, 3);
}

}  // namespace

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

  // The EEPROM alone, or beside an AT90S2323, is read directly by the programmer. The name
  // tests here are exact, the card test below ignores case: intended, as the rules give them.
  if (f > 0 && (p == 0 || proc.DeviceName == "AT90S2323")) {
    if (proc.DeviceName == "AT90S2323") proc.SetDirectEeprom(true, port);
    SetStatusText(1, "Loading EEPROM");
    Delay(700);
    const auto count = static_cast<uint16_t>(EepromDevice->Capacity);
    ReadImage(*this, FlashImage, count, [&] {
      EepromDevice->ReadBlock(kMemDirectEeprom, count, Bar(), port, FlashImage);
    });
    SetStatusText(1, StatusText(1) + ": OK");
    if (proc.DeviceName != "AT90S2323") return;
  }

  // Configuration word and code protection.
  Delay(700);
  uint16_t cw = 0xFFFF;
  bool isProtected = false;
  if (IsPic()) {
    ReadImage(*this, ConfigImage, kConfigAreaBytes,
              [&] { cw = proc.ReadConfig(port, Bar(), ConfigImage); });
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
  const auto dataCount = static_cast<uint16_t>(proc.DataCapacity);
  ReadImage(*this, DataImage, dataCount,
            [&] { proc.ReadBlock(proc.DataMemory, dataCount, Bar(), port, DataImage); });
  SetStatusText(1, MessageTexts[6]);
  Delay(700);
  const auto words = static_cast<uint16_t>(proc.Capacity);
  ReadImage(*this, ProgramImage, static_cast<uint16_t>(2 * words),
            [&] { proc.ReadWords(proc.ProgramMemory, words, Bar(), port, ProgramImage); });
  SetStatusText(1, MessageTexts[4]);

  // A smart card: the EEPROM is reached through the monitor, then the card's processor gets
  // its own memories back from the images just read.
  if (f > 0 && !EqualsIgnoringCase(proc.DeviceName, "AT90S2323")) {
    SetStatusText(1, MessageTexts[7]);
    cardErased_ = false;
    try {
      PrepareCard(false);
      SetStatusText(1, MessageTexts[8]);
      Delay(700);
      const auto count = static_cast<uint16_t>(EepromDevice->Capacity);
      ReadImage(*this, FlashImage, count,
                [&] { proc.ReadBlock(kMemCardEeprom, count, Bar(), port, FlashImage); });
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
    } catch (...) {
      if (cardErased_) AddCardErasedNote(*this);
      throw;
    }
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
  if (!MayWriteImages(*this)) return;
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

  // The EEPROM alone, or beside an AT90S2323: written directly and read back. The name tests
  // here are exact, the card test below ignores case: intended, as the rules give them.
  if (f > 0 && (p == 0 || proc.DeviceName == "AT90S2323")) {
    if (proc.DeviceName == "AT90S2323") proc.SetDirectEeprom(true, port);
    SetStatusText(1, MessageTexts[15]);
    uint16_t n = Smaller(EepromDevice->Capacity, FlashImage.Size());
    n = static_cast<uint16_t>(PadToBlock(n, FlashImage));
    EepromDevice->WriteBlock(kMemDirectEeprom, n, Bar(), port, FlashImage);
    Delay(700);
    // An empty FlashImage wrote nothing, so there is nothing to compare; the unit is never
    // asked for a read of 0 bytes.
    if (n > 0) VerifyEeprom(n);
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

void TForm1::VerifyEeprom(uint16_t count) {
  try {
    EepromDevice->VerifyFlash(count, kMemDirectEeprom, Bar(), ComPort1(), FlashImage);
  } catch (const ExhError&) {
    // A failed read leaves LastVerify empty; only a comparison that found differences reports.
    const ImageDiff& diff = EepromDevice->LastVerify;
    if (diff.Identical()) throw;
    std::string text = EepromDevice->ErrorText;
    for (const std::string& line : VerifyReportLines(diff, 1, ReportTexts)) text += "\n" + line;
    EepromDevice->SetError(text);
    // The grid shows what the device holds: the image with the read-back bytes where they
    // differ; each marked cell carries the image's value.
    std::vector<uint8_t> device = FlashImage.Bytes();
    if (device.size() < diff.Compared) device.resize(diff.Compared, 0xFF);
    for (size_t i = 0; i < diff.Offsets.size(); ++i) device[diff.Offsets[i]] = diff.FoundBytes[i];
    MemoryImage shown(std::move(device));
    dump83->LoadImage(shown, 8);
    dump83->SetMarks(diff.Offsets, diff.ExpectedBytes, dump83->GetTexts().markImageTip);
    if (env_.onVerifyFailed) env_.onVerifyFailed(diff);
    throw;
  }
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
  // From here on the card's own program is gone until the images are written back.
  cardErased_ = true;
  proc.EraseDevice(port);
  Delay(500);
  MonitorImage.Assign(std::move(monitor));
  PatchMonitor(MonitorImage, MonitorParameter(EepromDevice->AddressBits, !writing));

  if (IsPic()) {
    if (proc.PicVariant()) {
      proc.SetPicVariant(true, port);
      Delay(400);
      if (proc.MonitorConfigWord() != 0) {
        proc.WriteConfig(proc.MonitorConfigWord(), port, Bar(), ConfigImage);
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
    const auto count = static_cast<uint16_t>(EepromDevice->Capacity);
    ReadImage(*this, FlashImage, count, [&] {
      EepromDevice->ReadBlock(kMemBufferEeprom, count, Bar(), port, FlashImage);
    });
    SetStatusText(1, StatusText(1) + ": OK");
    return;
  }
  SetStatusText(1, MessageTexts[12]);
  const auto dataCount = static_cast<uint16_t>(proc.DataCapacity);
  ReadImage(*this, DataImage, dataCount,
            [&] { proc.ReadBlock(kMemBufferData, dataCount, Bar(), port, DataImage); });
  SetStatusText(1, MessageTexts[6]);
  Delay(400);
  const auto words = static_cast<uint16_t>(proc.Capacity);
  ReadImage(*this, ProgramImage, static_cast<uint16_t>(2 * words),
            [&] { proc.ReadWords(kMemBufferProgram, words, Bar(), port, ProgramImage); });
  SetStatusText(1, MessageTexts[13]);
  Delay(400);
  ReadImage(*this, ConfigImage, kConfigAreaBytes, [&] {
    proc.ReadBlock(kMemBufferConfig, kConfigAreaBytes, Bar(), port, ConfigImage);
  });
  ConfigWord = ConfigImage.WordAt(kConfigWordOffset, ConfigWord);
  ShowConfigWord(ConfigWord);
  if (f > 0) {
    SetStatusText(1, MessageTexts[3]);
    Delay(400);
    const auto count = static_cast<uint16_t>(EepromDevice->Capacity);
    ReadImage(*this, FlashImage, count,
              [&] { proc.ReadBlock(kMemBufferCardEeprom, count, Bar(), port, FlashImage); });
  }
  SetStatusText(1, MessageTexts[4]);
}

void TForm1::TBerazeClick() {
  if (OperationRunning()) return;
  RunOperation([this] { WriteBuffer(); });
}

void TForm1::WriteBuffer() {
  if (!MayWriteImages(*this)) return;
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
    ProgramImage.WriteByte(kFillByte);
  }
  ProgramImage.SetPosition(0);
  proc.WriteWords(kMemBufferProgram, static_cast<uint16_t>(words), Bar(), port, ProgramImage);

  SetStatusText(1, MessageTexts[19]);
  Delay(300);
  ConfigImage.PutWord(kConfigWordOffset, ConfigWord);
  proc.WriteBlock(kMemBufferConfig, kConfigAreaBytes, Bar(), port, ConfigImage);
  SetStatusText(1, MessageTexts[4]);
}
