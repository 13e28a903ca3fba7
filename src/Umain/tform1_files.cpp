// File menu of the main window: loading and saving the three device images, "All Files", the
// menu's show and enable rules, the MPLAB combined import and export, and the four recent-file
// lists with their reload items. The file formats themselves live in src/images; this file only
// sequences the steps and wires the results into names, flags, grids, panel and status bar.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QString>
#include <QTabWidget>
#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"
#include "images/combined_image.h"
#include "images/image_files.h"
#include "images/intel_hex.h"
#include "platform/file_io.h"
#include "recent/recent_list.h"

namespace {

// Item name prefixes of the recent lists: program, data, EEPROM, MPLAB import.
constexpr const char* kRecentPrefix[4] = {"fl", "fd", "ff", "fi"};
constexpr int kRecentEntries = 8;
constexpr const char* kRecentSection = "rlfiles";

// Page of PageControl1 for each image.
constexpr int kProgramPage = 0;
constexpr int kDataPage = 1;
constexpr int kFlashPage = 2;

// Grid cell widths: program words as the processor's ProgramWordBits (14 on a PIC, 16 otherwise),
// the MPLAB import always as PIC words, bytes as 8 bits.
constexpr uint8_t kPicWordWidth = 14;
constexpr uint8_t kByteWidth = 8;

// The MPLAB commands borrow the project dialogs with this filter for their duration.
constexpr const char* kHexFilter = "hex|*.hex";

// Texts of "All Files" in status panel 1; fixed, never translated.
constexpr const char* kProgramNotLoaded = "PROGRAMM MEMORY not loaded!";
constexpr const char* kAllSaved = "All files Save OK";
constexpr const char* kNothingToSave = "Not files for Save";
constexpr const char* kSaveError = "Save Error";

std::string RecentKey(int entry, int list) {
  return "rlfile" + std::to_string(entry) + std::to_string(list);
}

std::string RecentItemName(int list, int entry) {
  return kRecentPrefix[list] + std::to_string(entry);
}

// A file name shown as a menu caption: Qt would take '&' as a mnemonic mark, so it is doubled
// to show the name literally.
QString LiteralCaption(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void ProcessMessages() { QCoreApplication::processEvents(); }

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

// ---- menu rules ---------------------------------------------------------------------------

void TForm1::Loadfiles1Click() {
  const bool p = CB_proc->currentIndex() > 0;
  const bool e = CB_FLASH->currentIndex() > 0;
  const bool l = FileSources.ProgramLoaded || FileSources.DataLoaded || FileSources.FlashLoaded;
  Item("ReloadFiles")->setVisible(p || e);
  Item("LoadFiles")->setVisible(p || e);
  // Compare works on the active page, whose device must be selected.
  Item("Compare1")->setVisible(p || e);
  Item("Compare1")->setEnabled(PageControl1->currentIndex() == kFlashPage ? e : p);
  Item("SaveFiles2")->setVisible((p || e) && l);
  Item("SaveFilesas1")->setVisible((p || e) && l);
  Item("Importfile1")->setVisible(p);
  Item("Exportfile1")->setVisible(p && l);
  for (const char* stem : {"ProgrammMemory", "DataMemory"}) {
    for (int k = 1; k <= 4; ++k) Item(stem + std::to_string(k))->setVisible(p);
  }
  Item("AllFiles1")->setVisible(p);
  for (int k = 1; k <= 4; ++k) Item("FLASH" + std::to_string(k))->setVisible(e);
}

void TForm1::SaveFiles2Click() {
  const bool p = CB_proc->currentIndex() > 0;
  const bool e = CB_FLASH->currentIndex() > 0;
  bool all = true;
  if (p) {
    Item("ProgrammMemory2")->setEnabled(FileSources.ProgramLoaded);
    Item("DataMemory2")->setEnabled(FileSources.DataLoaded);
    all = all && FileSources.ProgramLoaded && FileSources.DataLoaded;
  }
  if (e) {
    Item("FLASH2")->setEnabled(FileSources.FlashLoaded);
    all = all && FileSources.FlashLoaded;
  }
  if (!p && !e) all = false;
  Item("AllFiles1")->setEnabled(all);
}

void TForm1::SaveFilesas1Click() {
  const bool p = CB_proc->currentIndex() > 0;
  const bool e = CB_FLASH->currentIndex() > 0;
  Item("ProgrammMemory4")->setEnabled(p && ProgramImage.Size() >= 2);
  Item("DataMemory4")->setEnabled(p && DataImage.Size() >= 2);
  Item("FLASH4")->setEnabled(e && FlashImage.Size() >= 2);
}

std::string TForm1::WhyUnavailable(const std::string& name) const {
  const bool p = CB_proc->currentIndex() > 0;
  const bool e = CB_FLASH->currentIndex() > 0;
  const bool l = FileSources.ProgramLoaded || FileSources.DataLoaded || FileSources.FlashLoaded;
  auto is = [&name](std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (name == n) return true;
    }
    return false;
  };
  auto stem = [&name](const char* s) { return name.rfind(s, 0) == 0; };
  const char* noImage = "no image has been read or loaded yet";
  if (is({"ReloadFiles", "LoadFiles", "SaveFiles2", "SaveFilesas1", "Compare1"}) && !p && !e) {
    return "no processor or EEPROM is chosen";
  }
  if (is({"SaveFiles2", "SaveFilesas1"}) && !l) return noImage;
  if ((is({"Importfile1", "Exportfile1", "AllFiles1"}) || stem("ProgrammMemory") ||
       stem("DataMemory")) &&
      !p) {
    return "no processor is chosen";
  }
  if (stem("FLASH") && !e) return "no EEPROM is chosen";
  if (name == "Compare1") {
    // Compare works on the image of the page shown.
    if (PageControl1->currentIndex() == kFlashPage && !e) return "no EEPROM is chosen";
    if (PageControl1->currentIndex() != kFlashPage && !p) return "no processor is chosen";
  }
  if (name == "Exportfile1" && !l) return noImage;
  if (name == "ProgrammMemory2" && !FileSources.ProgramLoaded) {
    return "the program memory image has not been read or loaded";
  }
  if (name == "DataMemory2" && !FileSources.DataLoaded) {
    return "the data memory image has not been read or loaded";
  }
  if (name == "FLASH2" && !FileSources.FlashLoaded) {
    return "the EEPROM image has not been read or loaded";
  }
  if (name == "AllFiles1" && !Item(name)->isEnabled()) {
    return "not every image has been read or loaded";
  }
  if (name == "ProgrammMemory4" && ProgramImage.Size() < 2) {
    return "the program memory image is empty";
  }
  if (name == "DataMemory4" && DataImage.Size() < 2) return "the data memory image is empty";
  if (name == "FLASH4" && FlashImage.Size() < 2) return "the EEPROM image is empty";
  return {};
}

// ---- loading ------------------------------------------------------------------------------

void TForm1::LoadProgramFile(const std::string& name) {
  if (CB_proc->currentIndex() <= 0) return;
  LoadImageFile(name, ProgramImage);
  FileSources.ProgramRead.Forget();
  TakeConfigWords();
}

void TForm1::LoadDataFile(const std::string& name) {
  if (CB_proc->currentIndex() <= 0) return;
  LoadImageFile(name, DataImage);
  FileSources.DataRead.Forget();
  FileSources.DataFile = name;
  FileSources.DataLoaded = true;
}

void TForm1::LoadFlashFile(const std::string& name) {
  if (CB_FLASH->currentIndex() <= 0) return;
  LoadImageFile(name, FlashImage);
  FileSources.FlashRead.Forget();
  FileSources.FlashFile = name;
  FileSources.FlashLoaded = true;
}

void TForm1::TakeConfigWords() {
  // ProgramImage keeps every byte, those from 0x4000 on included; the grid shows the device part.
  if (ConfigWordsOfProgram(ProgramImage, IsPic(), ConfigImage, ConfigWord)) {
    ShowConfigWord(ConfigWord);
  }
}

void TForm1::ClipProgramImage() {
  const size_t limit = 2 * static_cast<size_t>(std::max<int32_t>(ProcessorDevice->Capacity, 0));
  if (ProgramImage.Size() > limit) ProgramImage.SetSize(limit);
}

void TForm1::ProgrammMemory3Click() {
  if (auto name = dialogs().OpenFile(OpenDialog1)) {
    LoadProgramFile(*name);
    FileSources.ProgramFile = *name;
    FileSources.ProgramLoaded = true;
    AddRecentFile(*name, 0);
    dump81->LoadImage(ProgramImage, ProcessorDevice->ProgramWordBits());
  }
  PageControl1->setCurrentIndex(kProgramPage);
  RefreshFileStatus();
}

void TForm1::DataMemory3Click() {
  if (auto name = dialogs().OpenFile(OpenDialog1)) {
    LoadDataFile(*name);
    FileSources.DataFile = *name;
    FileSources.DataLoaded = true;
    AddRecentFile(*name, 1);
    dump82->LoadImage(DataImage, kByteWidth);
  }
  PageControl1->setCurrentIndex(kDataPage);
  RefreshFileStatus();
}

void TForm1::FLASH3Click() {
  if (auto name = dialogs().OpenFile(OpenDialog1)) {
    LoadFlashFile(*name);
    FileSources.FlashFile = *name;
    FileSources.FlashLoaded = true;
    AddRecentFile(*name, 2);
    dump83->LoadImage(FlashImage, kByteWidth);
  }
  PageControl1->setCurrentIndex(kFlashPage);
  RefreshFileStatus();
}

// ---- saving -------------------------------------------------------------------------------
// Every save replaces its file atomically (SaveImageFile), so a write that fails half-way keeps
// the old file; a HEX name for an image part past 64 KiB is refused before anything is written.

void TForm1::ProgrammMemory4Click() {
  if (auto name = dialogs().SaveFile(SaveDialog1)) {
    const bool overCombined = IsCombinedTarget(*name);
    ClipProgramImage();
    SaveImageFile(*name, ProgramImage, ProgramImage.Size(), IsPic(), ConfigImage);
    if (overCombined) FileSources.CombinedFile.clear();
    FileSources.ProgramFile = *name;
    FileSources.ProgramLoaded = true;
    AddRecentFile(*name, 0);
  }
  RefreshFileStatus();
}

void TForm1::DataMemory4Click() {
  if (auto name = dialogs().SaveFile(SaveDialog1)) {
    const bool overCombined = IsCombinedTarget(*name);
    SaveImageFile(*name, DataImage, DataImage.Size(), false, ConfigImage);
    if (overCombined) FileSources.CombinedFile.clear();
    FileSources.DataFile = *name;
    FileSources.DataLoaded = true;
    AddRecentFile(*name, 1);
  }
  RefreshFileStatus();
}

void TForm1::FLASH4Click() {
  if (auto name = dialogs().SaveFile(SaveDialog1)) {
    const bool overCombined = IsCombinedTarget(*name);
    SaveImageFile(*name, FlashImage, FlashImage.Size(), false, ConfigImage);
    if (overCombined) FileSources.CombinedFile.clear();
    FileSources.FlashFile = *name;
    FileSources.FlashLoaded = true;
    AddRecentFile(*name, 2);
  }
  RefreshFileStatus();
}

void TForm1::ProgrammMemory2Click() {
  ClipProgramImage();
  if (IsCombinedTarget(FileSources.ProgramFile)) {
    SaveCombinedFile(FileSources.ProgramFile);
  } else {
    SaveImageFile(FileSources.ProgramFile, ProgramImage, ProgramImage.Size(), IsPic(), ConfigImage);
  }
  RefreshFileStatus();
}

void TForm1::DataMemory2Click() {
  if (IsCombinedTarget(FileSources.DataFile)) {
    SaveCombinedFile(FileSources.DataFile);
  } else {
    SaveImageFile(FileSources.DataFile, DataImage, DataImage.Size(), false, ConfigImage);
  }
  FileSources.DataLoaded = true;
  AddRecentFile(FileSources.DataFile, 1);
  RefreshFileStatus();
}

void TForm1::FLASH2Click() {
  SaveImageFile(FileSources.FlashFile, FlashImage, FlashImage.Size(), false, ConfigImage);
  RefreshFileStatus();
}

void TForm1::AllFiles1Click() { SaveAllFiles(); }

void TForm1::SaveAllFiles() {
  bool saved = false;
  try {
    bool programMissing = false;
    if (CB_proc->currentIndex() > 0) {
      if (ProgramImage.Size() < 2) {
        // Nothing at all is saved then, not even the EEPROM image.
        SetStatusText(1, kProgramNotLoaded);
        programMissing = true;
      } else {
        ClipProgramImage();
        // The combined file of the last import or export holds program and data together: it
        // is written whole, once, instead of the program alone and then the data alone.
        bool combinedWritten = false;
        if (IsCombinedTarget(FileSources.ProgramFile)) {
          SaveCombinedFile(FileSources.ProgramFile);
          combinedWritten = true;
        } else {
          SaveImageFile(FileSources.ProgramFile, ProgramImage, ProgramImage.Size(), IsPic(),
                        ConfigImage);
        }
        saved = true;
        if (!IsCombinedTarget(FileSources.DataFile)) {
          SaveImageFile(FileSources.DataFile, DataImage, DataImage.Size(), false, ConfigImage);
        } else if (!combinedWritten) {
          SaveCombinedFile(FileSources.DataFile);
        }
        saved = true;
      }
    }
    if (!programMissing) {
      if (CB_FLASH->currentIndex() > 0) {
        // A HEX file holds at most the EEPROM's size; a binary file takes the whole image.
        const size_t capacity = static_cast<size_t>(std::max<int32_t>(EepromDevice->Capacity, 0));
        SaveImageFile(FileSources.FlashFile, FlashImage, std::min(FlashImage.Size(), capacity),
                      false, ConfigImage);
        saved = true;
      }
      SetStatusText(1, saved ? kAllSaved : kNothingToSave);
    }
  } catch (...) {
    // Files written before the failure stay written; the error goes no further.
    SetStatusText(1, kSaveError);
  }
  RefreshFileStatus();
}

// ---- MPLAB import and export --------------------------------------------------------------

bool TForm1::IsCombinedTarget(const std::string& target) const {
  return !target.empty() && !FileSources.CombinedFile.empty() &&
         SameFile(target, FileSources.CombinedFile);
}

void TForm1::SaveCombinedFile(const std::string& name) {
  WriteCombinedFile(name, ProgramImage, ConfigImage, DataImage, ProcessorDevice->Capacity,
                    ProcessorDevice->DataCapacity);
}

void TForm1::SplitCombinedImage(const std::string& fileName) {
  const SplitResult split = SplitCombinedWords(ProgramImage, ConfigImage, DataImage,
                                               ProcessorDevice->DataCapacity);
  FileSources.ProgramLoaded = true;
  FileSources.ProgramFile = fileName;
  FileSources.ProgramRead.Forget();
  // FlashImage is left alone: nothing of the combined file belongs to the external EEPROM.
  if (split.dataTaken) {
    FileSources.DataLoaded = true;
    FileSources.DataFile = fileName;
    FileSources.DataRead.Forget();
  }
  // ConfigWord and the panel follow the configuration words whenever the file reaches them, so
  // that a later device write sends the word the file holds.
  if (split.configTaken) {
    ConfigWord = ConfigImage.WordAt(kConfigWordOffset, kErasedWord);
    ShowConfigWord(ConfigWord);
  }
  dump81->LoadImage(ProgramImage, kPicWordWidth);
  ProcessMessages();
  dump82->LoadImage(DataImage, kByteWidth);
}

void TForm1::MPLAB1Click() {
  {
    FilterScope hexOnly(OpenDialog2, kHexFilter);
    if (auto name = dialogs().OpenFile(OpenDialog2)) {
      LoadImageFile(*name, ProgramImage);
      SplitCombinedImage(*name);
      FileSources.CombinedFile = *name;
      AddRecentFile(*name, 3);
    }
  }
  RefreshFileStatus();
}

void TForm1::MPLAB2Click() {
  {
    FilterScope hexOnly(SaveDialog2, kHexFilter);
    if (auto chosen = dialogs().SaveFile(SaveDialog2)) {
      const std::string name = WithHexExtension(*chosen);
      SaveDialog2.fileName = name;
      // ProgramImage becomes the combined image before the write, also when the write fails.
      const CombinedCounts counts = BuildCombinedImage(ProgramImage, ConfigImage, DataImage,
                                                       ProcessorDevice->Capacity,
                                                       ProcessorDevice->DataCapacity);
      WriteCombinedHexFile(name, ProgramImage, counts.programBytes, counts.dataBytes);
      FileSources.ProgramLoaded = true;
      FileSources.ProgramFile = name;
      FileSources.DataLoaded = true;
      FileSources.DataFile = name;
      FileSources.CombinedFile = name;
      AddRecentFile(name, 3);
    }
  }
  RefreshFileStatus();
}

// ---- recent-file lists --------------------------------------------------------------------

void TForm1::LoadRecentList(int list) {
  const ProfileSnapshot ini = SettingsIni->Snapshot();
  for (int p = 0; p < kRecentEntries; ++p) {
    QAction* item = Item(RecentItemName(list, p));
    std::string& entry = RecentFiles[static_cast<size_t>(kRecentEntries * list + p)];
    entry = ini.ReadString(kRecentSection, RecentKey(p, list), "");
    if (!entry.empty()) item->setText(LiteralCaption(entry));
    item->setVisible(!entry.empty());
  }
}

void TForm1::StoreRecentList(int list) {
  for (int p = 0; p < kRecentEntries; ++p) {
    QAction* item = Item(RecentItemName(list, p));
    const std::string& entry = RecentFiles[static_cast<size_t>(kRecentEntries * list + p)];
    if (!entry.empty()) {
      SettingsIni->WriteString(kRecentSection, RecentKey(p, list), entry);
      item->setVisible(true);
      item->setText(LiteralCaption(entry));
    } else {
      item->setVisible(false);
    }
  }
  ProcessMessages();
}

void TForm1::AddRecentFile(const std::string& name, int list) {
  // A line break would write keys and sections of its own into the INI file: such a name stays
  // off the list (the load or save itself has been done) and the user is told.
  if (!ProfileFile::CanHold(name)) {
    SetStatusText(1, FileMessage(FileText::NotListed));
    return;
  }
  const std::span<std::string> entries(RecentFiles.data() + kRecentEntries * list, kRecentEntries);
  if (!AddRecent(entries, name)) return;
  StoreRecentList(list);
}

void TForm1::ReloadRecentFile(const std::string& itemName) {
  int list = 3;
  for (int n = 0; n < 4; ++n) {
    if (itemName.find(kRecentPrefix[n]) != std::string::npos) list = n;
  }
  if (itemName.size() < 3 || itemName[2] < '0' || itemName[2] > '7') {
    throw std::invalid_argument("No recent-file item is named " + itemName);
  }
  const int position = itemName[2] - '0';
  const std::string name = RecentFiles[static_cast<size_t>(kRecentEntries * list + position)];
  // The entry moves to the top before the file is read, so it stays there when the read fails.
  AddRecentFile(name, list);
  switch (list) {
    case 0:
      LoadProgramFile(name);
      ProcessMessages();
      dump81->LoadImage(ProgramImage, ProcessorDevice->ProgramWordBits());
      FileSources.ProgramFile = name;
      FileSources.ProgramLoaded = true;
      break;
    case 1:
      LoadDataFile(name);
      ProcessMessages();
      dump82->LoadImage(DataImage, kByteWidth);
      break;
    case 2:
      LoadFlashFile(name);
      ProcessMessages();
      dump83->LoadImage(FlashImage, kByteWidth);
      break;
    default:
      LoadImageFile(name, ProgramImage);
      SplitCombinedImage(name);
      FileSources.CombinedFile = name;
      break;
  }
}

void TForm1::fl0Click(const std::string& itemName) {
  ReloadRecentFile(itemName);
  // The page follows the second letter of the item: fl/fi program, fd data, ff EEPROM.
  const char kind = itemName.size() > 1 ? itemName[1] : 'l';
  if (kind == 'd') {
    PageControl1->setCurrentIndex(kDataPage);
  } else if (kind == 'f') {
    PageControl1->setCurrentIndex(kFlashPage);
  } else {
    PageControl1->setCurrentIndex(kProgramPage);
  }
  RefreshFileStatus();
  ProcessMessages();
}

// "Reload Files" only opens its sub-menus; the items below it do the work.
void TForm1::ReloadFilesClick() {}

// ---- compare ------------------------------------------------------------------------------

bool TForm1::CompareWithFile(const std::string& name, ImageDiff& diff, size_t& unitBytes) {
  const int page = PageControl1->currentIndex();
  const bool p = CB_proc->currentIndex() > 0;
  const bool e = CB_FLASH->currentIndex() > 0;
  if (page == kFlashPage ? !e : !p) return false;
  // The file is read as the page's load reads it; the image is not touched.
  MemoryImage file;
  LoadImageFile(name, file);
  const MemoryImage& image = page == kProgramPage ? ProgramImage
                             : page == kDataPage  ? DataImage
                                                  : FlashImage;
  const int32_t capacity = page == kProgramPage ? 2 * ProcessorDevice->Capacity
                           : page == kDataPage  ? ProcessorDevice->DataCapacity
                                                : EepromDevice->Capacity;
  const uint16_t mask = page == kProgramPage && IsPic() ? 0x3FFF : 0xFFFF;
  diff = CompareImageWithFile(image.Bytes(), file.Bytes(),
                              static_cast<size_t>(std::max<int32_t>(capacity, 0)), mask);
  unitBytes = page == kProgramPage ? 2 : 1;
  LastCompare = diff;
  Tdump8View* grid = page == kProgramPage ? dump81 : page == kDataPage ? dump82 : dump83;
  grid->SetMarks(diff.Offsets, diff.FoundBytes, grid->GetTexts().markFileTip);
  return true;
}

void TForm1::Compare1Click() {
  auto name = dialogs().OpenFile(OpenDialog1);
  if (!name) return;
  ImageDiff diff;
  size_t unitBytes = 1;
  if (!CompareWithFile(*name, diff, unitBytes)) return;
  if (diff.Identical()) {
    dialogs().ShowMessage(ReportTexts[kTextIdentical]);
    return;
  }
  std::string text = ReportTexts[kTextCompareDiffer];
  for (const std::string& line : CompareReportLines(diff, unitBytes, ReportTexts)) {
    text += "\n" + line;
  }
  dialogs().ShowMessage(text);
}
