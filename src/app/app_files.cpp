// The File menu's commands: loading and saving the three device images, "All Files", the MPLAB
// combined import and export, the four recent-file lists with their reload items, and compare.
// The file formats themselves live in src/images; this file only sequences the steps and sets
// the names, flags, grids, panel and status that follow.
#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>

#include "app/app_core.h"
#include "images/combined_image.h"
#include "images/config_area.h"
#include "images/image_files.h"
#include "images/intel_hex.h"
#include "platform/file_io.h"
#include "recent/recent_list.h"

namespace veldrix {

namespace {

constexpr int kRecentEntries = 8;
constexpr const char* kRecentSection = "rlfiles";

// Grid cell widths: program words as the processor's ProgramWordBits (14 on a PIC, 16
// otherwise), the MPLAB import always as PIC words, bytes as 8 bits.
constexpr uint8_t kPicWordWidth = 14;
constexpr uint8_t kByteWidth = 8;

// The MPLAB commands borrow the project dialogs with this filter for their duration.
constexpr const char* kHexFilter = "hex|*.hex";

// Texts of "All Files" in status panel 1; fixed, never translated.
constexpr const char* kProgramNotLoaded = "PROGRAMM MEMORY not loaded!";
constexpr const char* kAllSaved = "All files Save OK";
constexpr const char* kNothingToSave = "Not files for Save";

std::string RecentKey(int entry, int list) {
  return "rlfile" + std::to_string(entry) + std::to_string(list);
}

// Gives a borrowed dialog its own filter back when the command ends, also when it fails.
class FilterScope {
 public:
  FilterScope(FileDialogState& dialog, const std::string& filter)
      : dialog_(dialog), own_(dialog.filter) {
    dialog_.filter = filter;
  }
  ~FilterScope() { dialog_.filter = own_; }
  FilterScope(const FilterScope&) = delete;
  FilterScope& operator=(const FilterScope&) = delete;

 private:
  FileDialogState& dialog_;
  std::string own_;
};

// The export appends ".hex" unless the first ".hex" (exact case) of the file's own name, the
// last component of the path, is its end: a folder named "x.hex" plays no part.
std::string WithHexExtension(const std::string& name) {
  const std::string ext = ".hex";
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t first = name.find(ext, base);
  if (first == std::string::npos || first + ext.size() != name.size()) return name + ext;
  return name;
}

}  // namespace

// ---- loading ------------------------------------------------------------------------------

void AppCore::LoadProgramFile(const std::string& name) {
  if (!ProcessorChosen()) return;
  LoadImageReported(name, programImage_);
  files_.ProgramRead.Forget();
  TakeConfigWords();
}

void AppCore::LoadDataFile(const std::string& name) {
  if (!ProcessorChosen()) return;
  LoadImageReported(name, dataImage_);
  files_.DataRead.Forget();
  files_.DataFile = name;
  files_.DataLoaded = true;
}

void AppCore::LoadFlashFile(const std::string& name) {
  if (!EepromChosen()) return;
  LoadImageReported(name, flashImage_);
  files_.FlashRead.Forget();
  files_.FlashFile = name;
  files_.FlashLoaded = true;
}

void AppCore::LoadImageReported(const std::string& name, MemoryImage& image) {
  HexReadReport report;
  LoadImageFile(name, image, &report);
  if (report.droppedBytes == 0) return;
  char address[24];
  std::snprintf(address, sizeof address, "0x%llX",
                static_cast<unsigned long long>(report.firstDropped));
  SetStatus(1, FillText(fileTexts_[static_cast<size_t>(FileText::BeyondImage)],
                        {name, std::to_string(report.droppedBytes), address,
                         std::to_string(kLargestHexImage)}));
}

void AppCore::TakeConfigWords() {
  // The program image keeps every byte, those from 0x4000 on included; the grid shows the
  // device part.
  if (ConfigWordsOfProgram(programImage_, IsPic(), configImage_, configWord_)) {
    ShowConfigWord(configWord_);
  }
}

void AppCore::ClipProgramImage() {
  const size_t limit = 2 * static_cast<size_t>(std::max<int32_t>(processor_->Capacity, 0));
  if (programImage_.Size() > limit) programImage_.SetSize(limit);
}

void AppCore::LoadFileCommand(int page) {
  // The grid shows the loaded image before the recent list is written: a settings file that
  // cannot be written then stops the command with the image and its grid alike.
  if (auto name = dialogs().OpenFile(openDialog1_)) {
    switch (page) {
      case kProgramPage:
        LoadProgramFile(*name);
        files_.ProgramFile = *name;
        files_.ProgramLoaded = true;
        LoadGrid(kProgramPage, processor_->ProgramWordBits());
        AddRecentFile(*name, 0);
        break;
      case kDataPage:
        LoadDataFile(*name);
        files_.DataFile = *name;
        files_.DataLoaded = true;
        LoadGrid(kDataPage, kByteWidth);
        AddRecentFile(*name, 1);
        break;
      default:
        LoadFlashFile(*name);
        files_.FlashFile = *name;
        files_.FlashLoaded = true;
        LoadGrid(kFlashPage, kByteWidth);
        AddRecentFile(*name, 2);
        break;
    }
  }
  ShowPage(page);
  RefreshFileStatus();
}

// ---- saving -------------------------------------------------------------------------------
// Every save replaces its file atomically (SaveImageFile), so a write that fails half-way keeps
// the old file; a HEX name for an image part past 64 KiB is refused before anything is written.

void AppCore::SaveImageAs(int page, const std::string& name) {
  const bool overCombined = IsCombinedTarget(name);
  switch (page) {
    case kProgramPage:
      ClipProgramImage();
      SaveImageFile(name, programImage_, programImage_.Size(), IsPic(), configImage_);
      if (overCombined) files_.CombinedFile.clear();
      files_.ProgramFile = name;
      files_.ProgramLoaded = true;
      AddRecentFile(name, 0);
      break;
    case kDataPage:
      SaveImageFile(name, dataImage_, dataImage_.Size(), false, configImage_);
      if (overCombined) files_.CombinedFile.clear();
      files_.DataFile = name;
      files_.DataLoaded = true;
      AddRecentFile(name, 1);
      break;
    default:
      SaveImageFile(name, flashImage_, flashImage_.Size(), false, configImage_);
      if (overCombined) files_.CombinedFile.clear();
      files_.FlashFile = name;
      files_.FlashLoaded = true;
      AddRecentFile(name, 2);
      break;
  }
}

void AppCore::SaveFileAsCommand(int page) {
  if (auto name = dialogs().SaveFile(saveDialog1_)) SaveImageAs(page, *name);
  RefreshFileStatus();
}

void AppCore::SaveFileCommand(int page) {
  switch (page) {
    case kProgramPage:
      ClipProgramImage();
      if (IsCombinedTarget(files_.ProgramFile)) {
        SaveCombinedFile(files_.ProgramFile);
      } else {
        SaveImageFile(files_.ProgramFile, programImage_, programImage_.Size(), IsPic(),
                      configImage_);
      }
      break;
    case kDataPage:
      if (IsCombinedTarget(files_.DataFile)) {
        SaveCombinedFile(files_.DataFile);
      } else {
        SaveImageFile(files_.DataFile, dataImage_, dataImage_.Size(), false, configImage_);
      }
      files_.DataLoaded = true;
      AddRecentFile(files_.DataFile, 1);
      break;
    default:
      SaveImageFile(files_.FlashFile, flashImage_, flashImage_.Size(), false, configImage_);
      break;
  }
  RefreshFileStatus();
}

void AppCore::SaveAllFiles() {
  bool saved = false;
  try {
    bool programMissing = false;
    if (ProcessorChosen()) {
      if (programImage_.Size() < 2) {
        // Nothing at all is saved then, not even the EEPROM image.
        SetStatus(1, kProgramNotLoaded);
        programMissing = true;
      } else {
        ClipProgramImage();
        // The combined file of the last import or export holds program and data together: it
        // is written whole, once, instead of the program alone and then the data alone.
        bool combinedWritten = false;
        if (IsCombinedTarget(files_.ProgramFile)) {
          SaveCombinedFile(files_.ProgramFile);
          combinedWritten = true;
        } else {
          SaveImageFile(files_.ProgramFile, programImage_, programImage_.Size(), IsPic(),
                        configImage_);
        }
        saved = true;
        if (!IsCombinedTarget(files_.DataFile)) {
          SaveImageFile(files_.DataFile, dataImage_, dataImage_.Size(), false, configImage_);
        } else if (!combinedWritten) {
          SaveCombinedFile(files_.DataFile);
        }
        saved = true;
      }
    }
    if (!programMissing) {
      if (EepromChosen()) {
        // A HEX file holds at most the EEPROM's size; a binary file takes the whole image.
        const size_t capacity = static_cast<size_t>(std::max<int32_t>(eeprom_->Capacity, 0));
        SaveImageFile(files_.FlashFile, flashImage_, std::min(flashImage_.Size(), capacity), false,
                      configImage_);
        saved = true;
      }
      SetStatus(1, saved ? kAllSaved : kNothingToSave);
    }
  } catch (...) {
    // Files written before the failure stay written; the error goes no further.
    SetStatus(1, kSaveErrorText);
  }
  RefreshFileStatus();
}

// ---- MPLAB import and export --------------------------------------------------------------

bool AppCore::IsCombinedTarget(const std::string& target) const {
  return !target.empty() && !files_.CombinedFile.empty() && SameFile(target, files_.CombinedFile);
}

void AppCore::SaveCombinedFile(const std::string& name) {
  WriteCombinedFile(name, programImage_, configImage_, dataImage_, processor_->Capacity,
                    processor_->DataCapacity);
}

void AppCore::SplitCombinedImage(const std::string& fileName) {
  const SplitResult split = SplitCombinedWords(programImage_, configImage_, dataImage_,
                                               processor_->DataCapacity);
  files_.ProgramLoaded = true;
  files_.ProgramFile = fileName;
  files_.ProgramRead.Forget();
  // The EEPROM image is left alone: nothing of the combined file belongs to the external EEPROM.
  if (split.dataTaken) {
    files_.DataLoaded = true;
    files_.DataFile = fileName;
    files_.DataRead.Forget();
  }
  // The word and the panel follow the configuration words whenever the file reaches them, so
  // that a later device write sends the word the file holds.
  if (split.configTaken) {
    configWord_ = configImage_.WordAt(kConfigWordOffset, kErasedWord);
    ShowConfigWord(configWord_);
  }
  LoadGrid(kProgramPage, kPicWordWidth);
  ProcessEvents();
  LoadGrid(kDataPage, kByteWidth);
}

void AppCore::ImportCombined() {
  {
    FilterScope hexOnly(openDialog2_, kHexFilter);
    if (auto name = dialogs().OpenFile(openDialog2_)) {
      LoadImageReported(*name, programImage_);
      SplitCombinedImage(*name);
      files_.CombinedFile = *name;
      AddRecentFile(*name, 3);
    }
  }
  RefreshFileStatus();
}

void AppCore::ExportCombined() {
  {
    FilterScope hexOnly(saveDialog2_, kHexFilter);
    if (auto chosen = dialogs().SaveFile(saveDialog2_)) {
      const std::string name = WithHexExtension(*chosen);
      saveDialog2_.fileName = name;
      // The program image becomes the combined image before the write, also when it fails.
      const CombinedCounts counts = BuildCombinedImage(programImage_, configImage_, dataImage_,
                                                       processor_->Capacity,
                                                       processor_->DataCapacity);
      WriteCombinedHexFile(name, programImage_, counts.programBytes, counts.dataBytes);
      files_.ProgramLoaded = true;
      files_.ProgramFile = name;
      files_.DataLoaded = true;
      files_.DataFile = name;
      files_.CombinedFile = name;
      AddRecentFile(name, 3);
    }
  }
  RefreshFileStatus();
}

// ---- recent-file lists --------------------------------------------------------------------

void AppCore::LoadRecentList(int list) {
  const ProfileSnapshot ini = settingsIni_->Snapshot();
  for (int p = 0; p < kRecentEntries; ++p) {
    recentFiles_[static_cast<size_t>(kRecentEntries * list + p)] =
        ini.ReadString(kRecentSection, RecentKey(p, list), "");
  }
  Notify(ViewPart::RecentFiles);
}

void AppCore::StoreRecentList(int list, const std::string& name) {
  // Other processes on the same working folder change the same lists: under the file's lock the
  // list is read as the file holds it now, the name goes on top, and the whole list is written
  // in one replacement of the file, so that no change of another process is lost and a kill
  // part-way leaves either the old list or the new one.
  const std::span<std::string> entries(recentFiles_.data() + kRecentEntries * list, kRecentEntries);
  const std::vector<std::string> before(entries.begin(), entries.end());
  bool changed = false;
  settingsIni_->Update(kRecentSection, [&](const ProfileSnapshot& current) {
    std::vector<std::pair<std::string, std::string>> values;
    for (int p = 0; p < kRecentEntries; ++p)
      entries[static_cast<size_t>(p)] = current.ReadString(kRecentSection, RecentKey(p, list), "");
    changed = AddRecent(entries, name);
    if (!changed) return values;
    for (int p = 0; p < kRecentEntries; ++p) {
      const std::string& entry = entries[static_cast<size_t>(p)];
      if (!entry.empty()) values.emplace_back(RecentKey(p, list), entry);
    }
    return values;
  });
  if (!changed && std::equal(before.begin(), before.end(), entries.begin())) return;
  Notify(ViewPart::RecentFiles);
  if (changed) ProcessEvents();
}

void AppCore::AddRecentFile(const std::string& name, int list) {
  // A line break would write keys and sections of its own into the INI file: such a name stays
  // off the list (the load or save itself has been done) and the user is told.
  if (!ProfileFile::CanHold(name)) {
    SetStatus(1, FileMessage(FileText::NotListed));
    return;
  }
  StoreRecentList(list, name);
}

void AppCore::ReloadRecentCommand(const std::string& itemName) {
  static const char* const kPrefixes[4] = {"fl", "fd", "ff", "fi"};
  int list = 3;
  for (int n = 0; n < 4; ++n) {
    if (itemName.find(kPrefixes[n]) != std::string::npos) list = n;
  }
  if (itemName.size() < 3 || itemName[2] < '0' || itemName[2] > '7') {
    throw std::invalid_argument("No recent-file item is named " + itemName);
  }
  const int position = itemName[2] - '0';
  const std::string name = recentFiles_[static_cast<size_t>(kRecentEntries * list + position)];
  // The entry moves to the top before the file is read, so it stays there when the read fails.
  AddRecentFile(name, list);
  switch (list) {
    case 0:
      LoadProgramFile(name);
      ProcessEvents();
      LoadGrid(kProgramPage, processor_->ProgramWordBits());
      files_.ProgramFile = name;
      files_.ProgramLoaded = true;
      break;
    case 1:
      LoadDataFile(name);
      ProcessEvents();
      LoadGrid(kDataPage, kByteWidth);
      break;
    case 2:
      LoadFlashFile(name);
      ProcessEvents();
      LoadGrid(kFlashPage, kByteWidth);
      break;
    default:
      LoadImageReported(name, programImage_);
      SplitCombinedImage(name);
      files_.CombinedFile = name;
      break;
  }
  // The page follows the second letter of the item: fl/fi program, fd data, ff EEPROM.
  const char kind = itemName[1];
  ShowPage(kind == 'd' ? kDataPage : kind == 'f' ? kFlashPage : kProgramPage);
  RefreshFileStatus();
  ProcessEvents();
}

// ---- compare ------------------------------------------------------------------------------

bool AppCore::CompareWithFile(const std::string& name, CompareReport& report) {
  const int page = page_;
  if (page == kFlashPage ? !EepromChosen() : !ProcessorChosen()) return false;
  // The file is read as the page's load reads it; the image is not touched.
  MemoryImage file;
  LoadImageFile(name, file);
  const MemoryImage& image = PageImage(page);
  const int32_t capacity = page == kProgramPage ? 2 * processor_->Capacity
                           : page == kDataPage  ? processor_->DataCapacity
                                                : eeprom_->Capacity;
  // The program page counts words of the bits the processor keeps (14 on a PIC); a PIC's
  // configuration area (from byte 0x4000) belongs to the configuration panel, not the page.
  const bool program = page == kProgramPage;
  const uint16_t mask = program && IsPic() ? 0x3FFF : 0xFFFF;
  const size_t keepTo = program && IsPic() ? kCombinedConfigOffset : static_cast<size_t>(-1);
  report = CompareImageWithFile(image.Bytes(), file.Bytes(),
                                static_cast<size_t>(std::max<int32_t>(capacity, 0)),
                                program ? 2 : 1, mask, keepTo);
  lastCompare_ = report;
  MarkGrid(page, report.markOffsets, report.markBytes, true);
  return true;
}

void AppCore::CompareCommand() {
  auto name = dialogs().OpenFile(openDialog1_);
  if (!name) return;
  CompareReport report;
  if (!CompareWithFile(*name, report)) return;
  if (report.Identical()) {
    dialogs().ShowMessage(reportTexts_[kTextIdentical]);
    return;
  }
  const std::vector<std::string> lines = CompareReportLines(report, reportTexts_);
  // An empty image was not compared: its box says so alone.
  std::string text = report.imageEmpty ? std::string() : reportTexts_[kTextCompareDiffer];
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  dialogs().ShowMessage(text);
}

// ---- the device's read-back ------------------------------------------------------------

void AppCore::SaveReadBackAsCommand() {
  if (!HasReadBack(page_)) return;
  if (auto name = dialogs().SaveFile(saveDialog1_)) SaveReadBackAs(*name);
}

void AppCore::SaveReadBackAs(const std::string& name) {
  if (!HasReadBack(page_)) return;
  // Every byte the device gave back, in the format the name asks for; it is not the image, so
  // neither the page's file nor the recent list changes.
  MemoryImage bytes = ReadBack(page_);
  MemoryImage noConfig;
  SaveImageFile(name, bytes, bytes.Size(), false, noConfig);
}

}  // namespace veldrix
