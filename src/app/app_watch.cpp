// The workbench's commands of the core: its texts, the log, files opened by a drop or the
// command line, the watch over the loaded files with their reload, the remembered window place
// and devices, and the file dialogs' titles and filters.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/app_core.h"
#include "images/image_files.h"
#include "platform/file_io.h"

namespace veldrix {

namespace {

// A row's position is its index into WorkbenchState::texts, so a new text goes in the same place
// here and in WbText.
constexpr WbTextRow kWbTexts[] = {
    {"wbLog", "Log"},
    {"wbLogOperations", "Operations"},
    {"wbLogTrace", "Wire trace"},
    {"wbCopy", "Copy"},
    {"wbSaveLog", "Save log as..."},
    {"wbClose", "Close"},
    {"wbVerifiedOk", "OK, verified"},
    {"wbCompareSame", "identical"},
    {"wbCompareDiffer", "%1 differ"},
    {"wbFailed", "failed"},
    {"wbReloadChanged", "Reload changed files"},
    {"wbChangedOffer", "Changed on disk: %1. Click here or press F5 to reload"},
    {"wbReloaded", "Changed on disk and reloaded: %1"},
    {"wbNoDevice", "%1 was not loaded: choose the device of the %2 page first"},
    {"wbLoadTitle", "Load %1"},
    {"wbSaveAsTitle", "Save %1 as"},
    {"wbCompareTitle", "Compare %1 with a file"},
    {"wbImportTitle", "Import an MPLAB file"},
    {"wbExportTitle", "Export an MPLAB file"},
    {"wbReadBackTitle", "Save the read-back of %1 as"},
    {"wbLogSaveTitle", "Save log as"},
    {"wbHexFiles", "HEX files"},
    {"wbBinaryFiles", "Binary files"},
    {"wbAllFiles", "All files"},
    {"wbTextFiles", "Text files"},
};
// Catches a missing or surplus row at compile time. It cannot see two rows swapped, which would
// show the wrong text.
static_assert(std::size(kWbTexts) == static_cast<size_t>(WbText::Count));

constexpr const char* kInit = "init";
constexpr const char* kWindow = "window";

// Splits at the last '/': "/a/b.hex" gives "b.hex", and a name without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const WbTextRow* WbTextRows() { return kWbTexts; }

// Every text starts out in English, so WorkbenchText has something to return before a language is
// applied. The caller owns the result and frees it with DeleteWorkbenchState.
WorkbenchState* NewWorkbenchState() {
  auto* state = new WorkbenchState;
  for (size_t k = 0; k < static_cast<size_t>(WbText::Count); ++k)
    state->texts[k] = kWbTexts[k].english;
  return state;
}

void DeleteWorkbenchState(WorkbenchState* state) { delete state; }

// The result serves to tell whether an image is still what it was at its stamp; equal hashes count
// as equal bytes. The length is folded in at the end.
uint64_t HashBytes(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash ^ bytes.size();
}

// Yields a default stamp (exists false) for a missing path, for something other than a regular
// file such as a directory, and for a failed query. The error_code overloads report failures
// without throwing, so a file that vanishes between two calls ends here quietly too.
FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return stamp;
  const auto changed = std::filesystem::last_write_time(path, error);
  if (error) return stamp;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return stamp;
  // Filled in after all three queries succeeded, so a caller never sees a stamp with a time but no
  // size.
  stamp.exists = true;
  stamp.changed = static_cast<int64_t>(changed.time_since_epoch().count());
  stamp.size = size;
  return stamp;
}

// Makes the file's present state the baseline that CheckChangedFiles compares with. All three
// hashes are kept, even for a file that fills one page, because they are looked up by page number
// later.
void FileWatch::Stamp(const std::string& name, const uint64_t hashes[3]) {
  Entry* entry = Find(name);
  if (!entry) {
    entries_.push_back(Entry{});
    // Taken after push_back, which may move the entries and leave older pointers dangling.
    entry = &entries_.back();
    entry->name = name;
  }
  entry->stamp = StampOf(name);
  std::copy(hashes, hashes + 3, entry->imageHash);
  // What was seen or offered before belongs to the former baseline; the next change again needs
  // two looks and may be offered again.
  entry->pendingSeen = false;
  entry->offeredSet = false;
}

// The pointer holds until entries_ next grows or loses an entry. Null means the file was never
// stamped or was forgotten.
FileWatch::Entry* FileWatch::Find(const std::string& name) {
  for (Entry& e : entries_) {
    if (SameFile(e.name, name)) return &e;
  }
  return nullptr;
}

void FileWatch::Forget(const std::string& name) {
  std::erase_if(entries_, [&](const Entry& e) { return SameFile(e.name, name); });
}

// ---- texts and the log ------------------------------------------------------------------------

const std::string& AppCore::WorkbenchText(WbText which) const {
  return workbench_->texts[static_cast<size_t>(which)];
}

const OperationLog& AppCore::Log() const { return workbench_->log; }

void AppCore::AddLogEntry(OperationEntry entry) {
  workbench_->log.Add(std::move(entry));
  // Sent after the entry is in the log, so a view that reads Log() in its handler finds the new
  // line.
  Notify(ViewPart::OperationLog);
}

// ---- files from a drop or the command line --------------------------------------------------

void AppCore::OpenFiles(int page, const std::vector<std::string>& names) {
  // A page out of range, such as -1, stands for the page now shown.
  if (page < 0 || page >= kPageCount) page = page_;
  int shown = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    // The names go round the pages: starting at page 2, three names land on pages 2, 0 and 1, and
    // a fourth on page 2 again.
    const int target = static_cast<int>((static_cast<size_t>(page) + i) % kPageCount);
    const std::string& name = names[i];
    const bool chosen = target == kFlashPage ? EepromChosen() : ProcessorChosen();
    if (!chosen) {
      // A file without a chosen device is skipped but still uses up its page, so the names after
      // it keep their places. The captions count from 1: page 2 is "TabSheet3".
      SetStatus(1, FillText(WorkbenchText(WbText::NoDeviceForFile),
                            {name, Caption("TabSheet" + std::to_string(target + 1))}));
      continue;
    }
    bool combined = false;
    // The file is first read into a scratch image for its address ranges, so the choice between a
    // combined and a plain load is made before a page's image is touched.
    if (target == kProgramPage && IsPic() && IsHexName(name)) {
      MemoryImage probe;
      FileContent content;
      LoadImageFile(name, probe, nullptr, &content);
      combined = LooksCombined(name, content.ranges);
    }
    if (combined) {
      ImportCombinedFile(name);
    } else {
      LoadPageFile(target, name);
    }
    // Remembers the page of the first file that got past the device check; it is the one shown at
    // the end.
    if (shown < 0) shown = target;
  }
  if (shown >= 0) ShowPage(shown);
  RefreshFileStatus();
}

// ---- files changed on disk --------------------------------------------------------------------

void AppCore::StampFile(const std::string& name) {
  // The order is that of Page, since imageHash is indexed by page number. The images must already
  // hold what was read or written, or the next check takes them for edited.
  const uint64_t hashes[3] = {HashBytes(programImage_.Bytes()), HashBytes(dataImage_.Bytes()),
                              HashBytes(flashImage_.Bytes())};
  workbench_->watch.Stamp(name, hashes);
}

bool AppCore::ReloadChanged() const { return workbench_->reloadChanged; }

void AppCore::SetReloadChanged(bool on) {
  workbench_->reloadChanged = on;
  // Stored as "1" or "0" because ChooseRememberedDevices reads it back as an integer.
  settingsIni_->WriteString(kInit, "ReloadChanged", on ? "1" : "0");
  Notify(ViewPart::ReloadOffer);
}

const std::vector<int>& AppCore::ChangedPages() const { return workbench_->changedPages; }

namespace {

// The file each page's image came from, with the pages that share it (a combined file).
struct PageFile {
  // The spelling used by the first page that has this file; further pages join through SameFile
  // even if they spell it differently.
  std::string name;
  std::vector<int> pages;
};

}  // namespace

// Meant to be called again and again, as a change needs two calls to count. With baseline A, a
// first look that sees B notes it as pending, a second that sees B again offers or reloads it, and
// later looks at B leave the offer as it stands. The result is gathered in waiting and reloaded
// first; the loads come last.
void AppCore::CheckChangedFiles() {
  WorkbenchState& wb = *workbench_;
  const std::string* names[kPageCount] = {&files_.ProgramFile, &files_.DataFile, &files_.FlashFile};
  const bool chosen[kPageCount] = {ProcessorChosen(), ProcessorChosen(), EepromChosen()};
  std::vector<PageFile> files;
  for (int page = 0; page < kPageCount; ++page) {
    const std::string& name = *names[page];
    if (!chosen[page] || name.empty()) continue;
    auto same = std::find_if(files.begin(), files.end(),
                             [&](const PageFile& f) { return SameFile(f.name, name); });
    if (same == files.end()) {
      files.push_back({name, {page}});
    } else {
      same->pages.push_back(page);
    }
  }
  std::vector<int> waiting;
  std::vector<std::string> reloaded;
  for (const PageFile& file : files) {
    FileWatch::Entry* entry = wb.watch.Find(file.name);
    // A file that was never stamped has no baseline to compare with.
    if (!entry) continue;
    const FileStamp now = StampOf(file.name);
    // A file that is gone (a rebuild deletes it first) or as the program left it waits for
    // nothing.
    if (!now.exists || now == entry->stamp) {
      // The sighting is dropped, so a file that comes back is again seen twice before it counts.
      // Its pages are not added to waiting, which withdraws an offer for them.
      entry->pendingSeen = false;
      continue;
    }
    // A change counts once two looks in a row see it the same: a file still being written is
    // not read half-way.
    if (!entry->pendingSeen || !(entry->pending == now)) {
      // A file seen with 1000, 2000 and 2000 bytes restarts the wait at the second look and counts
      // at the third, if its time is also unchanged between those two.
      entry->pending = now;
      entry->pendingSeen = true;
      const bool wasWaiting = std::any_of(file.pages.begin(), file.pages.end(), [&](int p) {
        return std::count(wb.changedPages.begin(), wb.changedPages.end(), p) > 0;
      });
      // waiting replaces changedPages below, so pages already on offer must be carried over, or
      // the offer would vanish while a newer change settles.
      if (wasWaiting) waiting.insert(waiting.end(), file.pages.begin(), file.pages.end());
      continue;
    }
    // This very change was dealt with before. Its pages stay on offer if they still were; once
    // ReloadChangedFiles has cleared them they do not return for the same stamp.
    if (entry->offeredSet && entry->offered == now) {
      const bool wasWaiting = std::any_of(file.pages.begin(), file.pages.end(), [&](int p) {
        return std::count(wb.changedPages.begin(), wb.changedPages.end(), p) > 0;
      });
      if (wasWaiting) waiting.insert(waiting.end(), file.pages.begin(), file.pages.end());
      continue;
    }
    entry->offered = now;
    entry->offeredSet = true;
    // Every page that shares the file must still match its hash: a reload replaces them all, so
    // one edited page is enough to ask instead of reloading.
    const bool unedited = std::all_of(file.pages.begin(), file.pages.end(), [&](int p) {
      return HashBytes(PageImage(p).Bytes()) == entry->imageHash[p];
    });
    if (wb.reloadChanged && unedited) {
      reloaded.push_back(file.name);
    } else {
      waiting.insert(waiting.end(), file.pages.begin(), file.pages.end());
    }
  }
  // Pages are gathered file by file: a file on pages 0 and 2 and another on page 1 give 0, 2, 1.
  // Sorting makes the comparison with changedPages independent of that order, so the view is told
  // of real changes alone.
  std::sort(waiting.begin(), waiting.end());
  if (waiting != wb.changedPages) {
    wb.changedPages = waiting;
    Notify(ViewPart::ReloadOffer);
  }
  if (reloaded.empty()) return;
  std::string list;
  for (const std::string& name : reloaded) {
    // One import serves all pages of a combined file; a plain file is loaded once for each page
    // that names it.
    if (IsCombinedTarget(name)) {
      ImportCombinedFile(name);
    } else {
      for (int page = 0; page < kPageCount; ++page) {
        if (chosen[page] && SameFile(*names[page], name)) LoadPageFile(page, name);
      }
    }
    list += (list.empty() ? "" : ", ") + BaseName(name);
  }
  RefreshFileStatus();
  // Set after the loads and RefreshFileStatus, so this is the text left standing in panel 1.
  SetStatus(1, FillText(WorkbenchText(WbText::Reloaded), {list}));
}

// Empty when nothing waits. Names are compared without their directories, so a combined file, or
// two files of the same name in different places, appear once.
std::string AppCore::ReloadOffer() const {
  const std::string* names[kPageCount] = {&files_.ProgramFile, &files_.DataFile, &files_.FlashFile};
  std::vector<std::string> shown;
  for (int page : workbench_->changedPages) {
    const std::string name = BaseName(*names[page]);
    if (std::find(shown.begin(), shown.end(), name) == shown.end()) shown.push_back(name);
  }
  if (shown.empty()) return "";
  std::string list;
  for (const std::string& name : shown) list += (list.empty() ? "" : ", ") + name;
  return FillText(WorkbenchText(WbText::ChangedOffer), {list});
}

void AppCore::ReloadChangedFiles() {
  // A copy, because the member is cleared before the loads start; the offer is gone from the view
  // by then.
  const std::vector<int> pages = workbench_->changedPages;
  if (pages.empty()) return;
  workbench_->changedPages.clear();
  Notify(ViewPart::ReloadOffer);
  // Copies too, so the loop works with the names as they were, whatever a load does to files_.
  const std::string names[kPageCount] = {files_.ProgramFile, files_.DataFile, files_.FlashFile};
  std::vector<std::string> done;
  for (int page : pages) {
    const std::string& name = names[page];
    if (name.empty()) continue;
    // done holds combined files: with one on pages 0 and 1, page 0 imports it and page 1 is
    // skipped.
    if (std::any_of(done.begin(), done.end(),
                    [&](const std::string& d) { return SameFile(d, name); }))
      continue;
    if (IsCombinedTarget(name)) {
      ImportCombinedFile(name);
      done.push_back(name);
    } else {
      LoadPageFile(page, name);
    }
  }
  RefreshFileStatus();
}

// ---- remembered choices -----------------------------------------------------------------------

void AppCore::RememberChosenDevices() {
  // The items are stored by their text, not their index, so a list in another order still finds
  // them.
  settingsIni_->WriteStrings(kInit, {{"Processor", ProcessorItem()}, {"EEPROM", EepromItem()}});
}

void AppCore::ChooseRememberedDevices() {
  // One snapshot serves all three values, and both device names are read before either choice is
  // made. A missing ReloadChanged counts as off.
  const ProfileSnapshot ini = settingsIni_->Snapshot();
  workbench_->reloadChanged = ini.ReadInteger(kInit, "ReloadChanged", 0) != 0;
  Notify(ViewPart::ReloadOffer);
  const std::string processor = ini.ReadString(kInit, "Processor", "");
  const std::string eeprom = ini.ReadString(kInit, "EEPROM", "");
  const std::vector<std::string> processors = ProcessorItems();
  const std::vector<std::string> eeproms = EepromItems();
  // An item this program no longer lists (or a hand-edited one) is left alone.
  for (size_t i = 1; i < processors.size(); ++i) {
    // The search starts at index 1, so the first item is never restored, and a device that is
    // already chosen is not chosen a second time.
    if (processors[i] == processor && static_cast<int>(i) != processorIndex_) {
      ChooseProcessor(static_cast<int>(i));
    }
  }
  for (size_t i = 1; i < eeproms.size(); ++i) {
    if (eeproms[i] == eeprom && static_cast<int>(i) != eepromIndex_)
      ChooseEeprom(static_cast<int>(i));
  }
  // The window starts on its first page, as its design has it, when the processor's pages show.
  if (ProcessorChosen()) ShowPage(kProgramPage);
}

std::optional<WindowPlace> AppCore::RememberedWindowPlace() const {
  const ProfileSnapshot ini = settingsIni_->Snapshot();
  WindowPlace place;
  place.width = ini.ReadInteger(kWindow, "Width", 0);
  place.height = ini.ReadInteger(kWindow, "Height", 0);
  // A missing section reads as 0 by 0 and so means no remembered place. Left and top are not
  // checked, as zero or negative positions can be valid.
  if (place.width <= 0 || place.height <= 0) return std::nullopt;
  place.left = ini.ReadInteger(kWindow, "Left", 0);
  place.top = ini.ReadInteger(kWindow, "Top", 0);
  return place;
}

void AppCore::RememberWindowPlace(const WindowPlace& place) {
  settingsIni_->WriteStrings(kWindow, {{"Left", std::to_string(place.left)},
                                       {"Top", std::to_string(place.top)},
                                       {"Width", std::to_string(place.width)},
                                       {"Height", std::to_string(place.height)}});
}

// ---- file dialogs -----------------------------------------------------------------------------

void AppCore::PrepareFileDialog(FileDialogState& dialog, DialogPurpose purpose, int page) {
  // A page out of range leaves the name empty; the import, export and log titles do not use it.
  const std::string pageName = page >= 0 && page < kPageCount
                                   ? Caption("TabSheet" + std::to_string(page + 1))
                                   : "";
  // The filter is a chain of pairs, a label and its patterns, parted by '|', with ';' between the
  // patterns of one pair.
  const std::string images = WorkbenchText(WbText::HexFiles) + "|*.hex;*.HEX;*.Hex|" +
                             WorkbenchText(WbText::BinaryFiles) + "|*.bin;*.BIN|" +
                             WorkbenchText(WbText::AllFiles) + "|*";
  switch (purpose) {
    case DialogPurpose::Load:
      dialog.title = FillText(WorkbenchText(WbText::LoadTitle), {pageName});
      dialog.filter = images;
      break;
    case DialogPurpose::SaveAs:
      dialog.title = FillText(WorkbenchText(WbText::SaveAsTitle), {pageName});
      dialog.filter = images;
      break;
    case DialogPurpose::Compare:
      dialog.title = FillText(WorkbenchText(WbText::CompareTitle), {pageName});
      dialog.filter = images;
      break;
    case DialogPurpose::ReadBack:
      dialog.title = FillText(WorkbenchText(WbText::ReadBackTitle), {pageName});
      dialog.filter = images;
      break;
    case DialogPurpose::Import:  // the MPLAB dialogs keep their HEX filter
      dialog.title = WorkbenchText(WbText::ImportTitle);
      break;
    case DialogPurpose::Export:
      dialog.title = WorkbenchText(WbText::ExportTitle);
      break;
    case DialogPurpose::SaveLog:
      dialog.title = WorkbenchText(WbText::LogSaveTitle);
      dialog.filter = WorkbenchText(WbText::TextFiles) + "|*.txt;*.log|" +
                      WorkbenchText(WbText::AllFiles) + "|*";
      break;
  }
}

}  // namespace veldrix
