// The language tables: the captions of the window's controls and menu items, the 24 message
// texts and the other texts of the program, read from LanguageIni.
#include <iterator>

#include "app/app_core.h"
#include "devops/device_operations.h"
#include "platform/file_io.h"
#include "platform/port_info.h"
#include "platform/text_codec.h"

namespace veldrix {

namespace {

struct CaptionRow {
  const char* key;
  const char* defaultText;
  const char* control;
};

// In the order applied. Several rows share a key; each reads it again.
constexpr CaptionRow kCaptions[] = {
    {"Programm Memory", "Programm Memory", "TabSheet1"},
    {"Data Memory", "Data Memory", "TabSheet2"},
    {"Ext.FLASH", "Ext.FLASH", "TabSheet3"},
    {"Files", "Files", "Loadfiles1"},
    {"Load Files", "Load Files", "LoadFiles"},
    {"Programm Memory", "Programm Memory", "ProgrammMemory3"},
    {"Data Memory", "Data Memory", "DataMemory3"},
    {"Reload Files", "Reload Files", "ReloadFiles"},
    {"Programm Memory", "Programm Memory", "ProgrammMemory1"},
    {"Data Memory", "Data Memory", "DataMemory1"},
    {"Save Files", "Save Files", "SaveFiles2"},
    {"Programm Memory", "Programm Memory", "ProgrammMemory2"},
    {"Data Memory", "Data Memory", "DataMemory2"},
    {"All Files", "All Files", "AllFiles1"},
    {"Save Files as", "Save Files as", "SaveFilesas1"},
    {"Project", "Project", "Savefiles1"},
    {"Programm Memory", "Programm Memory", "ProgrammMemory4"},
    {"Data Memory", "Data Memory", "DataMemory4"},
    {"Choice COM", "Choice COM", "ChoiceCOM1"},
    {"Test link", "Test link", "TestLink1"},
    {"Language", "Language", "Language1"},
    {"Help", "Help", "Help1"},
    {"About", "About", "About1"},
    {"PROCESSOR TIP", "PROCESSOR TIP", "CB_proc"},
    {"FLASH TIP", "FLASH TIP", "CB_FLASH"},
    {"READ DEVICE", "READ DEVICE", "Tload"},
    {"WRITE DEVICE", "WRITE DEVICE", "TbPan"},
    {"READ BUFFER", "READ BUFFER", "TBver"},
    {"WRITE BUFFER", "WRITE BUFFER", "TBeraze"},
    {"Create Project", "Create Project", "CreateProject1"},
    {"Save Project", "Save Project", "SaveProject1"},
    {"Load Project", "Load Project", "LoadProject1"},
    {"Import file", "Import file", "Importfile1"},
    {"Reload File", "Reload File", "SMP1"},
    {"Export file", "Export file", "Exportfile1"},
    {"Compare", "Compare...", "Compare1"},
    {"Show read-back", "Show read-back", "ShowReadBack1"},
    {"Save read-back as", "Save read-back as...", "SaveReadBack1"},
    {"Production run...", "Production run...", "Production1"},
    {"Verify after write", "Verify after write", "VerifyAfterWrite1"},
    {"STOP", "STOP", "TbStop"},
    {"Panel1", "Do not extract device from panel", "Panel1"},
    {"uiConfiguration", "Configuration", "GroupBox1"},
    {"uiCode Protection", "Code Protection", "CPlb"},
    {"uiOscillator Configuration", "Oscillator Configuration", "OSClb"},
    {"uiChecsum", "Checsum", "Label5"},
    {"uiID Value", "ID Value", "IDlb"},
    {"uiConfig word", "Config word:", "Labconf"},
};

// The worded texts of the configuration panel's check items and options: key, English text (as
// the family tables have it). The names of oscillator modes (RC, XT, HS, ...) are the same in
// every language and have no key.
constexpr const char* kConfigTexts[][2] = {
    {"uiConf WDT enabled", "WDT enabled"},
    {"uiConf WDT disabled", "WDT disabled"},
    {"uiConf PWR enabled", "PWR enabled"},
    {"uiConf PWR disabled", "PWR disabled"},
    {"uiConf BODEN enabled", "BODEN enabled"},
    {"uiConf BODEN disabled", "BODEN disabled"},
    {"uiConf LVP enabled", "LVP enabled"},
    {"uiConf LVP disabled", "LVP disabled"},
    {"uiConf CPD off", "CPD off"},
    {"uiConf CPD on", "CPD on"},
    {"uiConf WRT enabled", "WRT enabled"},
    {"uiConf WRT disabled", "WRT disabled"},
    {"uiConf BKBUG enabled", "BKBUG enabled"},
    {"uiConf BKBUG disabled", "BKBUG disabled"},
    {"uiConf RA5 is MCLR", "RA5 is MCLR"},
    {"uiConf RA5 is digital I/O", "RA5 is digital I/O,"},
    {"uiConf CP off", "CP off"},
    {"uiConf CP on", "CP on"},
    {"uiConf ER CLKOUT", "ER:CLKOUT on RA6, R on RA7"},
    {"uiConf ER I/O", "ER:I/O on RA6, R on RA7"},
    {"uiConf INTRC CLKOUT", "INTRC:CLKOUT on RA6, I/O on RA7"},
    {"uiConf INTRC I/O", "INTRC:I/O on RA6, I/O on RA7"},
    {"uiConf Unlock", "Unlock"},
    {"uiConf Lock WR", "Losk WR"},
    {"uiConf Lock WR and Ver", "Lock WR and Ver "},
};

constexpr const char* kMessageDefaults[24] = {
    "Code protection is enabled. Further reading is disabled",
    "Code protection is enabled",
    "Read?",
    "Load EXP FLASH SmartCard",
    "All operation: OK",
    "Loading DATA MEMORY",
    "Loading PROGRAM MEMORY",
    "Preparation CART",
    "Loading EXP FLASH",
    "Restore DATA EEPROM",
    "Restore PROGRAM MEMORY",
    "Loading EEPROM",
    "Loading DATA EEPROM",
    "Loading CONFIG",
    "Not found Smart Card!",
    "Writing EXP FLASH",
    "Erasing MEMORY",
    "Writing DATA EEPROM",
    "Writing PROGRAM MEMORY",
    "Writing CONFIG",
    "Writing EEPROM",
    "Writing EXP FLASH",
    "Programmer is find successfully on ",
    "Programmer was not found. Connect programmer and choice COM port again.",
};

// The grids' own texts: key, and the field of Tdump8Texts (whose value is the default).
struct GridTextRow {
  const char* key;
  std::string Tdump8Texts::*field;
};

constexpr GridTextRow kGridTexts[] = {
    {"Go to prompt", &Tdump8Texts::goToPrompt},
    {"Find prompt", &Tdump8Texts::findPrompt},
    {"Bad address", &Tdump8Texts::badAddress},
    {"No such address", &Tdump8Texts::noSuchAddress},
    {"Bad pattern", &Tdump8Texts::badPattern},
    {"Not found", &Tdump8Texts::notFound},
    {"Find wrapped", &Tdump8Texts::wrapped},
    {"Mark image", &Tdump8Texts::markImageTip},
    {"Mark file", &Tdump8Texts::markFileTip},
    {"Mark device", &Tdump8Texts::markDeviceTip},
    {"Find words prompt", &Tdump8Texts::findWordsPrompt},
    {"Bad words pattern", &Tdump8Texts::badWordsPattern},
    {"editFillPrompt", &Tdump8Texts::fillPrompt},
    {"editBadFill", &Tdump8Texts::badFill},
};

// A letter of the Cyrillic block (U+0400..U+04FF) in UTF-8 text: lead byte 0xD0..0xD3 and a
// continuation byte.
bool HasCyrillic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

// The texts beside the 24 message texts, in the order of ExtraText: the key in the language
// file and the English default. %1, %2, ... are filled in when the text is shown.
constexpr const char* kExtraTexts[][2] = {
    {"Incomplete image", "Incomplete image"},
    // %1 the page's caption, %2 the bytes read, %3 the bytes asked for
    {"Incomplete image question",
     "The %1 image was not read completely (%2 of %3 bytes). Write it anyway?"},
    // %1 and %2 the captions of the program and data pages, %3 the WRITE DEVICE button's
    {"Card erased",
     "The card's processor has been erased. Its program and data read before are in the %1 and "
     "%2 pages; %3 offers to write them back alone, leaving the card's EEPROM as it is."},
    {"Close waits", "The window will close when the operation ends."},
    {"Read-back shown", "Showing the device's read-back (not the image)"},
    // %1 of the incomplete-image question for the identification and configuration words
    {"Configuration area", "configuration"},
    {"Save leaves out", "Save leaves part of the file out"},
    // %1 the file, %2 the bytes it held that the save does not write
    {"Save leaves out question",
     "The file %1 holds %2 bytes that this save does not write; they would be lost. Save anyway?"},
    {"Image beyond chip", "Image larger than the chip"},
    // %1 the page's caption, %2 the bytes beyond the chip, %3 the chip's bytes
    {"Image beyond chip question",
     "The %1 image holds %2 bytes beyond the %3 bytes of the chip; they are not written. Write "
     "the chip's part?"},
    // %1 the monitor file, %2 the word's byte offset, %3 the word
    {"Monitor word",
     "Monitor file %1 was refused: the word at offset %2 of its PIC half is %3, wider than the 14 "
     "bits of a PIC program word, so the file holds no PIC monitor. The card was not touched."},
    // %1 the monitor file, %2 the slot's byte offset, %3 its word, %4 the words that belong there
    {"Monitor slot",
     "Monitor file %1 was refused: its parameter slot at offset %2 holds %3, where an erased word "
     "or a parameter (%4) belongs. The card was not touched."},
    {"Card restore", "Restore the card"},
    // %1 and %2 the captions of the program and data pages, %3 the EEPROM page's
    {"Card restore question",
     "The last card read stopped after the card's processor was erased. Write only the "
     "processor's program, configuration and data from the %1 and %2 pages, and leave the card's "
     "EEPROM as it is? (No writes the %3 image to the card's EEPROM too.)"},
    // %1 the time left of a transfer ("0:13"), shown beside its percent
    {"stopTimeLeft", "%1 left"},
    {"stopStopped", "Stopped after the current block"},
    {"stopRestored", "Stopped; the card's processor was restored"},
    // %1 the working directory, %2 the Monit.bin that comes with the program
    {"hintMonitorMissing",
     "The working directory %1 has no Monit.bin: copy the monitor file of your programmer unit "
     "there (the demonstration stand-in that comes with Veldrix is %2)."},
    {"uiLoading EEPROM", "Loading EEPROM"},
    {"uiWriting PROGRAM MEMORY", "Writing PROGRAM MEMORY"},
    {"uiStep OK", ": OK"},
    {"uiNo card read", "Not found Smart Card!"},
    {"uiUnknown Error", kUnknownErrorText},
    {"uiProgram not loaded", "PROGRAMM MEMORY not loaded!"},
    {"uiAll saved", "All files Save OK"},
    {"uiNothing to save", "Not files for Save"},
    {"uiSave Error", kSaveErrorText},
    // %1 and %2 the first and the last address of a protected range
    {"uiConf range", "%1 to %2"},
    // %1 the monitor file, %2 its least size in bytes
    {"uiMonitor missing",
     "Monitor file %1 is missing or shorter than %2 bytes: the card was not touched."},
    // %1 the monitor file
    {"uiMonitor demo",
     "Monitor file %1 is the demonstration file and holds no monitor program: the card was not "
     "touched."},
    {"editCaption", "Unsaved changes"},
    // %1 the file, or the page's caption when the image has no file
    {"editQuestion", "Save changes to %1?"},
    // %1 the address, %2 the memory's cells
    {"editOutside", "Address %1 is outside the memory (%2 cells); nothing was changed"},
    {"editBadHex", "Not hex values: %1; nothing was changed"},
};
static_assert(std::size(kExtraTexts) == static_cast<size_t>(ExtraText::Count));
// The file texts, in the order of FileText; keys "sfile0", "sfile1", ...
constexpr const char* kFileTextDefaults[] = {
    "The file name holds a line break and was not added to the recent list",
    "Cannot write file %1: the file is read-only",
    "Cannot open file %1: not a regular file (a FIFO, a device or a socket)",
    "Cannot open file %1: the file is larger than 16 MiB (16777216 bytes), more than any image, "
    "so it is not read",
    "A project path cannot hold a line break: nothing was opened, written or listed",
    // %1 the file, %2 the bytes left out, %3 the first of their addresses, %4 the largest image
    "%1: %2 bytes from address %3 lie past the largest image (%4 bytes) and were not loaded",
    // %1 the file, %2 the bytes beyond the memory, %3 the file's bytes, %4 the memory's bytes
    "%1: %2 of its %3 bytes lie beyond the %4 bytes of the memory; a device write leaves them out",
    "Cannot write file %1: the settings would grow past 16 MiB (16777216 bytes), more than is "
    "read back at the next start, so nothing was written",
};
static_assert(std::size(kFileTextDefaults) == static_cast<size_t>(FileText::Count));

// Texts of the production run: key prodN, English default.
constexpr const char* kProductionDefaults[kProductionTextCount] = {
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
    "Verify each device",
    "The serial number %1 does not fit the 14-bit program words of a PIC: its byte %2 at %3 "
    "lands in the high half of a word, which keeps only 6 bits. Write it as retlw words or into "
    "the ID words.",
    "Production run: choose a processor or an EEPROM first; a run writes the chosen devices.",
    "ID words",
    "The log %1 holds %2 lines left reserved by a run that ended while writing a device (serial "
    "numbers %3). Mark them interrupted? Their numbers are not used again either way.",
    "The list %1 has no unused value left: the run ends.",
    "Operator",
    "Good %1, failed %2, last serial number %3",
    "Program memory as",
    "bytes",
    "retlw words",
    "Serial number list",
    "The image file %1 changed on disk since it was loaded; the run writes the image as loaded, "
    "not the file. Go on?",
    "Save job...",
    "Open job...",
    "The job file %1 cannot be used: %2",
    "Database",
    "Series",
};

}  // namespace

std::string FillText(std::string text, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string mark = "%" + std::to_string(i + 1);
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), args[i]);
  }
  return text;
}

void AppCore::SetDefaultTexts() {
  for (int k = 0; k < 24; ++k) messageTexts_[k] = kMessageDefaults[k];
  for (size_t k = 0; k < extraTexts_.size(); ++k) extraTexts_[k] = kExtraTexts[k][1];
  for (size_t k = 0; k < fileTexts_.size(); ++k) fileTexts_[k] = kFileTextDefaults[k];
  ApplyProductionTexts([](const std::string&, const char* defaultText) { return defaultText; });
}

void AppCore::ApplyProductionTexts(
    const std::function<std::string(const std::string& key, const char* defaultText)>& read) {
  for (size_t k = 0; k < productionTexts_.size(); ++k) {
    productionTexts_[k] = read("prod" + std::to_string(k), kProductionDefaults[k]);
  }
}

std::string AppCore::StepText(int step) const {
  if (step == kStepEepromRead) return Text(ExtraText::EepromReadStep);
  if (step == kStepProgramBuffer) return Text(ExtraText::ProgramBufferStep);
  return step >= 0 && step < 24 ? messageTexts_[static_cast<size_t>(step)] : std::string();
}

std::string AppCore::ConfigText(const std::string& english) const {
  if (auto found = configTexts_.find(english); found != configTexts_.end()) return found->second;
  // A protected range, "0400h to 07FFh".
  const size_t to = english.find(" to ");
  if (to != std::string::npos && english.find(' ') == to &&
      english.find(' ', to + 4) == std::string::npos) {
    return FillText(Text(ExtraText::ConfigRange), {english.substr(0, to), english.substr(to + 4)});
  }
  return english;
}

std::string AppCore::FileMessage(FileText which, const std::string& fileName) const {
  std::string text = fileTexts_[static_cast<size_t>(which)];
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, fileName);
  return text;
}

void AppCore::ApplyLanguage(int number) {
  // A language file is UTF-8 or windows-1251; the whole file decides which, each value is
  // decoded accordingly. The file itself is never rewritten beyond the one value below.
  const std::string& path = languageIni_->Path();
  const bool utf8 = !FileExists(path) || IsValidUtf8(ReadWholeFile(path));
  auto decode = [utf8](const std::string& value) { return utf8 ? value : Cp1251ToUtf8(value); };
  // The file is read and split once for the menu names, and once more after the write below
  // for the texts of the language.
  ProfileSnapshot file = languageIni_->Snapshot();
  auto read = [&](const std::string& section, const std::string& key, const char* defaultText) {
    return decode(file.ReadString(section, key, defaultText));
  };

  // 1. The menu takes language n's name from the (n + 2)-th section in file order.
  const std::vector<std::string> sections = file.Sections();
  const int languages = static_cast<int>(sections.size()) - 1;
  // 2.
  languageNames_.clear();
  for (int n = 0; n < 8 && n < languages; ++n) {
    languageNames_.push_back(read(sections[n + 1], "Lang" + std::to_string(n), "No assign"));
  }
  // 3.
  languageIni_->WriteString("init", "Lang", std::to_string(number));
  file = languageIni_->Snapshot();
  // 4.
  const std::string section = std::to_string(number);
  captions_.clear();
  for (const CaptionRow& row : kCaptions) {
    captions_[row.control] = read(section, row.key, row.defaultText);
  }
  // 5.
  for (int k = 0; k < 24; ++k) {
    messageTexts_[k] = read(section, "smes" + std::to_string(k), kMessageDefaults[k]);
  }
  for (size_t k = 0; k < extraTexts_.size(); ++k) {
    extraTexts_[k] = read(section, kExtraTexts[k][0], kExtraTexts[k][1]);
  }
  // The verify and compare reports, and the grids' prompts, notes and character code page:
  // windows-1251 for a language whose name is written in Cyrillic, windows-1252 otherwise.
  for (int id = 0; id < kReportTextCount; ++id) {
    const ReportText& row = kReportTexts[id];
    reportTexts_.text[static_cast<size_t>(id)] = read(section, row.key, row.english);
  }
  const Tdump8Texts defaults;
  for (const GridTextRow& row : kGridTexts) {
    gridTexts_.*row.field = read(section, row.key, (defaults.*row.field).c_str());
  }
  cyrillic_ = HasCyrillic(read(section, "Lang" + section, ""));
  // The reasons and advice for a port that cannot be opened, and the Choice COM tips.
  portTexts_.clear();
  for (const PortTextRow& row : PortTextRows()) {
    portTexts_[row.key] = read(section, row.key, row.english);
  }
  for (size_t k = 0; k < fileTexts_.size(); ++k) {
    fileTexts_[k] = read(section, "sfile" + std::to_string(k), kFileTextDefaults[k]);
  }
  ApplyProductionTexts([&](const std::string& key, const char* defaultText) {
    return read(section, key, defaultText);
  });
  configTexts_.clear();
  for (const auto& row : kConfigTexts) configTexts_[row[1]] = read(section, row[0], row[1]);
  for (size_t k = 0; k < static_cast<size_t>(WbText::Count); ++k) {
    workbench_->texts[k] = read(section, WbTextRows()[k].key, WbTextRows()[k].english);
  }
  Notify(ViewPart::Texts);
  // What is shown already is shown anew in the new words: the configuration panel, both status
  // panels. A grid's note cannot be put into other words; it goes rather than stay in the old
  // language.
  ShowPanelTexts();
  if (page_ >= 0 && page_ < kPageCount && grids_[static_cast<size_t>(page_)].readBack) {
    RefreshFileStatus();
  }
  if (statusSource_) {
    const std::function<std::string()> source = statusSource_;
    ShowStatusText(source);
  } else if (!gridNote_.empty() && Status(1) == gridNote_) {
    SetStatus(1, "");
  }
}

}  // namespace veldrix
