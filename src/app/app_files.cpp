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
  FileContent content = LoadImageReported(name, programImage_);
  files_.ProgramBeyond = ReportBeyond(name, content, ProgramMemoryRanges());
  // A PIC file with data words at 0x4200 is the combined file: a quick save keeps them.
  content.combined = IsPic() && LooksCombined(name, content.ranges);
  RememberContent(name, content);
  files_.ProgramRead.Forget();
  files_.ConfigRead.Forget();
  TakeConfigWords();
}

void AppCore::LoadDataFile(const std::string& name) {
  if (!ProcessorChosen()) return;
  const size_t capacity = static_cast<size_t>(std::max<int32_t>(processor_->DataCapacity, 0));
  MemoryImage loaded;
  FileContent content = LoadImageReported(name, loaded);
  size_t beyond = 0;
  const FileContent* known = KnownContent(name);
  if (IsPic() && ((known && known->combined) || LooksCombined(name, content.ranges))) {
    // The combined file of program and data: the data memory is its data words at 0x4200, as
    // an import takes them, not the whole combined image.
    MemoryImage config;
    if (!SplitCombinedWords(loaded, config, dataImage_, processor_->DataCapacity).dataTaken) {
      dataImage_.Clear();
    }
    dataImage_.SetPosition(0);
    content.combined = true;
  } else {
    beyond = ReportBeyond(name, content, {{0, capacity}});
    dataImage_.Assign(loaded.Bytes());
    dataImage_.SetPosition(0);
  }
  files_.DataBeyond = beyond;
  RememberContent(name, content);
  files_.DataRead.Forget();
  files_.DataFile = name;
  files_.DataLoaded = true;
}

void AppCore::LoadFlashFile(const std::string& name) {
  if (!EepromChosen()) return;
  const size_t capacity = static_cast<size_t>(std::max<int32_t>(eeprom_->Capacity, 0));
  const FileContent content = LoadImageReported(name, flashImage_);
  files_.FlashBeyond = ReportBeyond(name, content, {{0, capacity}});
  RememberContent(name, content);
  files_.FlashRead.Forget();
  files_.FlashFile = name;
  files_.FlashLoaded = true;
}

FileContent AppCore::LoadImageReported(const std::string& name, MemoryImage& image) {
  HexReadReport report;
  FileContent content;
  LoadImageFile(name, image, &report, &content);
  RememberLoadedDigest(name);
  lastLoadDropped_ = report.droppedBytes;
  if (report.droppedBytes == 0) return content;
  char address[24];
  std::snprintf(address, sizeof address, "0x%llX",
                static_cast<unsigned long long>(report.firstDropped));
  const std::vector<std::string> args = {name, std::to_string(report.droppedBytes), address,
                                         std::to_string(kLargestHexImage)};
  ShowStatusText([this, args] {
    return FillText(fileTexts_[static_cast<size_t>(FileText::BeyondImage)], args);
  });
  return content;
}

size_t AppCore::ReportBeyond(const std::string& name, const FileContent& content,
                             const ByteRanges& memory) {
  const size_t beyond = BytesOutside(content.ranges, memory);
  // The note of bytes past the largest image, when there are any, stays in the panel.
  if (beyond > 0 && lastLoadDropped_ == 0) {
    const std::vector<std::string> args = {name, std::to_string(beyond),
                                           std::to_string(content.Bytes()),
                                           std::to_string(memory.front().second)};
    ShowStatusText([this, args] {
      return FillText(fileTexts_[static_cast<size_t>(FileText::BeyondMemory)], args);
    });
  }
  return beyond;
}

ByteRanges AppCore::ProgramMemoryRanges() const {
  const size_t words = static_cast<size_t>(std::max<int32_t>(processor_->Capacity, 0));
  ByteRanges ranges{{0, 2 * words}};
  if (IsPic()) {
    const size_t data = static_cast<size_t>(std::max<int32_t>(processor_->DataCapacity, 0));
    ranges.emplace_back(kCombinedConfigOffset, kCombinedConfigOffset + kConfigAreaBytes);
    ranges.emplace_back(kCombinedDataOffset, kCombinedDataOffset + 2 * data);
  }
  return ranges;
}

const FileContent* AppCore::KnownContent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& [file, content] : files_.Contents) {
    if (SameFile(file, name)) return &content;
  }
  return nullptr;
}

void AppCore::RememberContent(const std::string& name, const FileContent& content) {
  if (name.empty()) return;
  StampFile(name);
  for (auto& [file, held] : files_.Contents) {
    if (SameFile(file, name)) {
      held = content;
      return;
    }
  }
  files_.Contents.emplace_back(name, content);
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
  files_.ProgramBeyond = 0;
}

void AppCore::LoadPageFile(int page, const std::string& name) {
  // The grid shows the loaded image before the recent list is written: a settings file that
  // cannot be written then stops the command with the image and its grid alike.
  if (!MayReplaceEdited({page})) return;
  switch (page) {
    case kProgramPage:
      LoadProgramFile(name);
      files_.ProgramFile = name;
      files_.ProgramLoaded = true;
      LoadGrid(kProgramPage, processor_->ProgramWordBits());
      AddRecentFile(name, 0);
      break;
    case kDataPage:
      LoadDataFile(name);
      files_.DataFile = name;
      files_.DataLoaded = true;
      LoadGrid(kDataPage, kByteWidth);
      AddRecentFile(name, 1);
      break;
    default:
      LoadFlashFile(name);
      files_.FlashFile = name;
      files_.FlashLoaded = true;
      LoadGrid(kFlashPage, kByteWidth);
      AddRecentFile(name, 2);
      break;
  }
}

void AppCore::LoadFileCommand(int page) {
  PrepareFileDialog(openDialog1_, DialogPurpose::Load, page);
  if (auto name = dialogs().OpenFile(openDialog1_)) LoadPageFile(page, *name);
  ShowPage(page);
  RefreshFileStatus();
}

// ---- saving -------------------------------------------------------------------------------
// Every save replaces its file atomically (SaveImageFile), so a write that fails half-way keeps
// the old file; a HEX name for an image part past 64 KiB is refused before anything is written.

void AppCore::SaveImageAs(int page, const std::string& name) {
  if (!MaySaveIncomplete({page})) return;
  const bool overCombined = IsCombinedTarget(name);
  switch (page) {
    case kProgramPage:
      ClipProgramImage();
      RememberContent(name, SaveImageFile(name, programImage_, programImage_.Size(), IsPic(),
                                          configImage_));
      ImageSaved(kProgramPage);
      if (overCombined) files_.CombinedFile.clear();
      files_.ProgramFile = name;
      files_.ProgramLoaded = true;
      AddRecentFile(name, 0);
      break;
    case kDataPage:
      RememberContent(name,
                      SaveImageFile(name, dataImage_, dataImage_.Size(), false, configImage_));
      ImageSaved(kDataPage);
      if (overCombined) files_.CombinedFile.clear();
      files_.DataFile = name;
      files_.DataLoaded = true;
      AddRecentFile(name, 1);
      break;
    default:
      RememberContent(name,
                      SaveImageFile(name, flashImage_, flashImage_.Size(), false, configImage_));
      ImageSaved(kFlashPage);
      if (overCombined) files_.CombinedFile.clear();
      files_.FlashFile = name;
      files_.FlashLoaded = true;
      AddRecentFile(name, 2);
      break;
  }
}

void AppCore::SaveFileAsCommand(int page) {
  PrepareFileDialog(saveDialog1_, DialogPurpose::SaveAs, page);
  if (auto name = dialogs().SaveFile(saveDialog1_)) SaveImageAs(page, *name);
  RefreshFileStatus();
}

AppCore::PlannedWrite AppCore::PlanProgramSave(const std::string& target) {
  const int32_t capacity = processor_->Capacity;
  const int32_t dataCapacity = processor_->DataCapacity;
  if (IsCombinedTarget(target)) {
    return {target, CombinedFileContent(target, capacity, dataImage_.Size(), dataCapacity),
            [this, target] {
              ClipProgramImage();
              SaveCombinedFile(target);
            }};
  }
  const FileContent* known = KnownContent(target);
  if (IsPic() && known && known->combined && programImage_.Size() > kCombinedDataOffset) {
    // A program file that also held the data words: they are written back from the image, which
    // still holds them as the file gave them (one word per byte, the low byte the data).
    MemoryImage data;
    for (size_t at = kCombinedDataOffset; at + 1 < programImage_.Size(); at += 2) {
      data.WriteByte(programImage_.ByteAt(at));
    }
    return {target, CombinedFileContent(target, capacity, data.Size(), dataCapacity),
            [this, target, data, capacity, dataCapacity] {
              RememberContent(target, WriteCombinedFile(target, programImage_, configImage_, data,
                                                        capacity, dataCapacity));
              ImageSaved(kProgramPage);
            }};
  }
  const size_t limit = 2 * static_cast<size_t>(std::max<int32_t>(capacity, 0));
  const size_t kept = std::min(programImage_.Size(), limit);
  return {target, PlainFileContent(target, kept, kept, IsPic()), [this, target] {
            ClipProgramImage();
            RememberContent(target, SaveImageFile(target, programImage_, programImage_.Size(),
                                                  IsPic(), configImage_));
            ImageSaved(kProgramPage);
          }};
}

AppCore::PlannedWrite AppCore::PlanDataSave(const std::string& target) {
  if (IsCombinedTarget(target)) {
    return {target,
            CombinedFileContent(target, processor_->Capacity, dataImage_.Size(),
                                processor_->DataCapacity),
            [this, target] { SaveCombinedFile(target); }};
  }
  return {target, PlainFileContent(target, dataImage_.Size(), dataImage_.Size(), false),
          [this, target] {
            RememberContent(target, SaveImageFile(target, dataImage_, dataImage_.Size(), false,
                                                  configImage_));
            ImageSaved(kDataPage);
          }};
}

bool AppCore::MayReplaceFiles(const std::vector<PlannedWrite>& plan) {
  std::vector<std::pair<std::string, FileContent>> written;  // by the earlier writes of the plan
  for (const PlannedWrite& w : plan) {
    if (w.name.empty()) continue;  // no file: the write fails without touching one
    const FileContent* held = nullptr;
    for (auto it = written.rbegin(); it != written.rend() && !held; ++it) {
      if (SameFile(it->first, w.name)) held = &it->second;
    }
    if (!held) held = KnownContent(w.name);
    const size_t lost = held ? BytesOutside(held->ranges, w.content.ranges) : 0;
    if (lost > 0 && !dialogs().AskYesNo(Text(ExtraText::DropsCaption),
                                        FillText(Text(ExtraText::DropsQuestion),
                                                 {w.name, std::to_string(lost)}))) {
      return false;
    }
    written.emplace_back(w.name, w.content);
  }
  return true;
}

bool AppCore::MaySaveIncomplete(const std::vector<int>& pages) {
  for (int page : pages) {
    const ReadShortfall& read = page == kProgramPage ? files_.ProgramRead
                                : page == kDataPage  ? files_.DataRead
                                                     : files_.FlashRead;
    const std::string memory = Caption("TabSheet" + std::to_string(page + 1));
    std::vector<std::pair<std::string, const ReadShortfall*>> asked{{memory, &read}};
    // The program's files carry the configuration words too.
    if (page == kProgramPage)
      asked.emplace_back(Text(ExtraText::ConfigAreaName), &files_.ConfigRead);
    for (const auto& [name, shortfall] : asked) {
      if (shortfall->Incomplete() &&
          !dialogs().AskYesNo(Text(ExtraText::IncompleteCaption),
                              ShortfallQuestion(Text(ExtraText::IncompleteQuestion), name,
                                                *shortfall))) {
        return false;
      }
    }
  }
  return true;
}

void AppCore::SaveFileCommand(int page) {
  switch (page) {
    case kProgramPage: {
      const PlannedWrite save = PlanProgramSave(files_.ProgramFile);
      if (MayReplaceFiles({save})) save.write();
      break;
    }
    case kDataPage: {
      const PlannedWrite save = PlanDataSave(files_.DataFile);
      if (!MayReplaceFiles({save})) break;
      save.write();
      files_.DataLoaded = true;
      AddRecentFile(files_.DataFile, 1);
      break;
    }
    default: {
      const std::string target = files_.FlashFile;
      const PlannedWrite save{
          target, PlainFileContent(target, flashImage_.Size(), flashImage_.Size(), false),
          [this, target] {
            RememberContent(target, SaveImageFile(target, flashImage_, flashImage_.Size(), false,
                                                  configImage_));
            ImageSaved(kFlashPage);
          }};
      if (MayReplaceFiles({save})) save.write();
      break;
    }
  }
  RefreshFileStatus();
}

void AppCore::SaveAllFiles() {
  if (ProcessorChosen() && programImage_.Size() < 2) {
    // Nothing at all is saved then, not even the EEPROM image.
    ShowStatusText([this] { return Text(ExtraText::ProgramNotLoaded); });
    RefreshFileStatus();
    return;
  }
  // Every write is known before the first one, so that a No to a question changes nothing.
  std::vector<PlannedWrite> plan;
  if (ProcessorChosen()) {
    plan.push_back(PlanProgramSave(files_.ProgramFile));
    // The combined file of the last import or export holds program and data together: it is
    // written whole, once, instead of the program alone and then the data alone.
    if (!IsCombinedTarget(files_.DataFile) || !IsCombinedTarget(files_.ProgramFile)) {
      plan.push_back(PlanDataSave(files_.DataFile));
    }
  }
  if (EepromChosen()) {
    // A HEX file holds at most the EEPROM's size; a binary file takes the whole image.
    const size_t capacity = static_cast<size_t>(std::max<int32_t>(eeprom_->Capacity, 0));
    const size_t count = std::min(flashImage_.Size(), capacity);
    const std::string target = files_.FlashFile;
    plan.push_back(
        {target, PlainFileContent(target, flashImage_.Size(), count, false), [this, target, count] {
           RememberContent(target, SaveImageFile(target, flashImage_, count, false, configImage_));
           ImageSaved(kFlashPage);
         }});
  }
  if (!MayReplaceFiles(plan)) {
    RefreshFileStatus();
    return;
  }
  bool saved = false;
  try {
    for (const PlannedWrite& w : plan) {
      w.write();
      saved = true;
    }
    const ExtraText result = saved ? ExtraText::AllSaved : ExtraText::NothingToSave;
    ShowStatusText([this, result] { return Text(result); });
  } catch (...) {
    // Files written before the failure stay written; the error goes no further.
    ShowStatusText([this] { return Text(ExtraText::SaveError); });
  }
  RefreshFileStatus();
}

// ---- MPLAB import and export --------------------------------------------------------------

bool AppCore::IsCombinedTarget(const std::string& target) const {
  return !target.empty() && !files_.CombinedFile.empty() && SameFile(target, files_.CombinedFile);
}

void AppCore::SaveCombinedFile(const std::string& name) {
  RememberContent(name, WriteCombinedFile(name, programImage_, configImage_, dataImage_,
                                          processor_->Capacity, processor_->DataCapacity));
  ImageSaved(kProgramPage);
  ImageSaved(kDataPage);
}

void AppCore::SplitCombinedImage(const std::string& fileName) {
  const SplitResult split = SplitCombinedWords(programImage_, configImage_, dataImage_,
                                               processor_->DataCapacity);
  files_.ProgramLoaded = true;
  files_.ProgramFile = fileName;
  files_.ProgramRead.Forget();
  files_.ConfigRead.Forget();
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

void AppCore::ImportCombinedFile(const std::string& name) {
  if (!MayReplaceEdited({kProgramPage, kDataPage})) return;
  FileContent content = LoadImageReported(name, programImage_);
  files_.ProgramBeyond = ReportBeyond(name, content, ProgramMemoryRanges());
  content.combined = true;
  RememberContent(name, content);
  SplitCombinedImage(name);
  files_.CombinedFile = name;
  StampFile(name);  // the images as the split left them
  AddRecentFile(name, 3);
}

void AppCore::ImportCombined() {
  {
    FilterScope hexOnly(openDialog2_, kHexFilter);
    PrepareFileDialog(openDialog2_, DialogPurpose::Import);
    if (auto name = dialogs().OpenFile(openDialog2_)) ImportCombinedFile(*name);
  }
  RefreshFileStatus();
}

void AppCore::ExportCombined() {
  {
    FilterScope hexOnly(saveDialog2_, kHexFilter);
    PrepareFileDialog(saveDialog2_, DialogPurpose::Export);
    auto chosen = dialogs().SaveFile(saveDialog2_);
    if (chosen && !MaySaveIncomplete({kProgramPage, kDataPage})) chosen.reset();
    if (chosen) {
      const std::string name = WithHexExtension(*chosen);
      saveDialog2_.fileName = name;
      // The program image becomes the combined image before the write, also when it fails.
      const CombinedCounts counts = BuildCombinedImage(programImage_, configImage_, dataImage_,
                                                       processor_->Capacity,
                                                       processor_->DataCapacity);
      WriteCombinedHexFile(name, programImage_, counts.programBytes, counts.dataBytes);
      RememberContent(name, CombinedFileContent(name, counts.programBytes, counts.dataBytes));
      ImageSaved(kProgramPage);
      ImageSaved(kDataPage);
      files_.ProgramBeyond = 0;
      files_.ProgramLoaded = true;
      files_.ProgramFile = name;
      files_.DataLoaded = true;
      files_.DataFile = name;
      files_.CombinedFile = name;
      StampFile(name);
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
    ShowStatusText([this] { return FileMessage(FileText::NotListed); });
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
  const std::vector<int> replaced = list == 0   ? std::vector<int>{kProgramPage}
                                    : list == 1 ? std::vector<int>{kDataPage}
                                    : list == 2 ? std::vector<int>{kFlashPage}
                                                : std::vector<int>{kProgramPage, kDataPage};
  if (!MayReplaceEdited(replaced)) return;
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
    default: {
      FileContent content = LoadImageReported(name, programImage_);
      files_.ProgramBeyond = ReportBeyond(name, content, ProgramMemoryRanges());
      content.combined = true;
      RememberContent(name, content);
      SplitCombinedImage(name);
      files_.CombinedFile = name;
      break;
    }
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
  std::string what = Caption("Compare1");
  while (!what.empty() && what.back() == '.') what.pop_back();
  OperationScope logged(*this, what, LoggedOperation::Compare);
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
  PrepareFileDialog(openDialog1_, DialogPurpose::Compare, page_);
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
  PrepareFileDialog(saveDialog1_, DialogPurpose::ReadBack, page_);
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
