// The menu rules: which items the File menu and its sub-menus show and enable now, why an item
// is held back, the numbered families (recent files, projects, languages), and the design
// captions of every control and item that the language file does not replace.
#include <initializer_list>
#include <map>

#include "app/app_core.h"

namespace veldrix {

namespace {

// The captions as designed; a language replaces some of them (app_language.cpp).
const std::map<std::string, std::string>& DesignCaptions() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The keys are the control names that Caption looks up; several of them share one
  // caption.
  static const std::map<std::string, std::string> captions = {
      {"Loadfiles1", "File"},
      {"ReloadFiles", "Reload Files"},
      {"ProgrammMemory1", "Programm Memory"},
      {"DataMemory1", "Data Memory"},
      {"FLASH1", "FLASH"},
      {"LoadFiles", "Load Files"},
      {"ProgrammMemory3", "Programm Memory"},
      {"DataMemory3", "DataMemory"},
      {"FLASH3", "FLASH"},
      {"SaveFiles2", "Save Files"},
      {"ProgrammMemory2", "Programm Memory"},
      {"DataMemory2", "Data Memory"},
      {"FLASH2", "FLASH"},
      {"AllFiles1", "All Files"},
      {"SaveFilesas1", "Save Files as..."},
      {"ProgrammMemory4", "Programm Memory"},
      {"DataMemory4", "Data Memory"},
      {"FLASH4", "FLASH"},
      {"Compare1", "Compare..."},
      {"ShowReadBack1", "Show read-back"},
      {"SaveReadBack1", "Save read-back as..."},
      {"Importfile1", "Import file"},
      {"MPLAB1", "MPLAB"},
      {"SMP1", "Reload"},
      {"Exportfile1", "Export file"},
      {"MPLAB2", "MPLAB"},
      {"SMP2", ".SMP"},
      {"Production1", "Production run..."},
      {"VerifyAfterWrite1", "Verify after write"},
      {"Savefiles1", "Project"},
      {"CreateProject1", "Create Project"},
      {"SaveProject1", "Save Project"},
      {"LoadProject1", "Load Project"},
      {"ChoiceCOM1", "Choice COM"},
      {"COM11", "COM1"},
      {"COM21", "COM2"},
      {"COM31", "COM3"},
      {"COM41", "COM4"},
      {"TestLink1", "Test link"},
      {"Language1", "Language"},
      {"Help1", "Help"},
      {"About1", "About"},
      {"TabSheet1", "Programm Memory"},
      {"TabSheet2", "Data Memory"},
      {"TabSheet3", "Ext. FLASH"},
      {"Tload", "  READ DEVICE  "},
      {"TbPan", "WRITE DEVICE"},
      {"TBver", "  READ BUFFER  "},
      {"TBeraze", "WRITE BUFFER"},
      {"TbStop", "STOP"},
      {"Panel1", "Don't extract device from panel"},
      {"GroupBox1", "Configuration"},
      {"CPlb", "Code Protection"},
      {"OSClb", "Oscillator Configuration"},
      {"Label5", "Checsum"},
      {"IDlb", "ID Value"},
      {"Labconf", "Config word:"},
  };
  return captions;
}

// With start position 0, rfind tests the beginning of the name alone and does not search further
// along.
bool StartsWith(const std::string& name, const char* stem) { return name.rfind(stem, 0) == 0; }

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// An image that has been read or loaded: the File menu offers saves and the export then.
bool AnyImageLoaded(const tfilesource& files) {
  return files.ProgramLoaded || files.DataLoaded || files.FlashLoaded;
}

// The numbered families: fl0..fl7, fd.., ff.., fi.. (recent lists 0..3), f01..f71 (projects),
// L0..L7 (languages). -1 when name is none of them.
int RecentListOf(const std::string& name) {
  // The third character is the position in the list, 0 to 7, and the first two pick the list:
  // "fl3" gives list 0, "ff0" gives list 2. Callers take the position from name[2] themselves,
  // relying on this range check.
  if (name.size() != 3 || name[2] < '0' || name[2] > '7') return -1;
  static const char* const kPrefixes[4] = {"fl", "fd", "ff", "fi"};
  for (int list = 0; list < 4; ++list) {
    if (name.compare(0, 2, kPrefixes[list]) == 0) return list;
  }
  return -1;
}

// The slot is the middle digit, so "f31" is slot 3. A recent-file name such as "fl1" has a letter
// there and is turned away, which keeps the two families apart.
int ProjectSlotOf(const std::string& name) {
  if (name.size() != 3 || name[0] != 'f' || name[2] != '1' || name[1] < '0' || name[1] > '7') {
    return -1;
  }
  return name[1] - '0';
}

int LanguageOf(const std::string& name) {
  if (name.size() != 2 || name[0] != 'L' || name[1] < '0' || name[1] > '7') return -1;
  return name[1] - '0';
}

// The sub-menus of the recent-file lists 0..3 (Reload Files, and Reload under Import file); -1
// when name is none of them.
int ReloadListOf(const std::string& name) {
  // The order here is the list number: it must match kPrefixes in RecentListOf and the blocks of
  // recentFiles_.
  static const char* const kMenus[4] = {"ProgrammMemory1", "DataMemory1", "FLASH1", "SMP1"};
  for (int list = 0; list < 4; ++list) {
    if (name == kMenus[list]) return list;
  }
  return -1;
}

// The four lists lie one after another in the 32 strings, eight to a list: list 2 takes indexes 16
// to 23.
bool RecentListHolds(const std::array<std::string, 32>& files, int list) {
  for (int p = 0; p < 8; ++p) {
    if (!files[static_cast<size_t>(8 * list + p)].empty()) return true;
  }
  return false;
}

// The page of the Load, Save and Save as items by their stems.
int PageOfItem(const std::string& item) {
  if (item.rfind("ProgrammMemory", 0) == 0) return kProgramPage;
  if (item.rfind("DataMemory", 0) == 0) return kDataPage;
  // Every other stem ends up on the flash page, so a caller has to sort out unrelated names first.
  return kFlashPage;
}

}  // namespace

// Exact names and numbered families are tested before the last digit, since many of them end in 2,
// 3 or 4 as well: "MPLAB2" would otherwise save a file and "fl3" would load one. A new item with
// such an ending needs its branch above those tests. Whether the item is enabled is not checked
// here.
void AppCore::RunMenuItem(const std::string& item) {
  // back() on an empty string is undefined behaviour, hence the early return.
  if (item.empty()) return;
  const char last = item.back();
  if (item == "AllFiles1") {
    SaveAllFiles();
  } else if (item == "MPLAB1") {
    ImportCombined();
  } else if (item == "MPLAB2") {
    ExportCombined();
  } else if (item == "Compare1") {
    CompareCommand();
  } else if (item == "ShowReadBack1") {
    // The item is a toggle: the page shown switches between its read-back and its other source.
    ShowGridSource(page_, !Grid(page_).readBack);
  } else if (item == "SaveReadBack1") {
    SaveReadBackAsCommand();
  } else if (item == "VerifyAfterWrite1") {
    SetVerifyAfterWrite(!verifyAfterWrite_);
  } else if (item == "TestLink1") {
    TestLinkCommand();
  } else if (item == "CreateProject1") {
    CreateProjectCommand();
  } else if (item == "SaveProject1") {
    SaveProjectCommand();
  } else if (item == "LoadProject1") {
    LoadProjectCommand();
  } else if (ProjectSlotOf(item) >= 0) {
    OpenProjectSlot(ProjectSlotOf(item));
  } else if (item.rfind("COM", 0) == 0 && item.size() == 5) {
    // The fifth character belongs to the item's name and not to the port: "COM31" chooses "COM3".
    ChoosePort(item.substr(0, 4));
  } else if (LanguageOf(item) >= 0) {
    ApplyLanguage(LanguageOf(item));
  } else if (RecentListOf(item) >= 0) {
    ReloadRecentCommand(item);
  } else if (last == '3') {
    // The last digit picks the action and the stem picks the page: 3 loads, 2 saves, 4 saves under
    // another name. "DataMemory3" thus loads into the data page.
    LoadFileCommand(PageOfItem(item));
  } else if (last == '2') {
    SaveFileCommand(PageOfItem(item));
  } else if (last == '4') {
    SaveFileAsCommand(PageOfItem(item));
  }
}

// Numbered families take their text from current data. Other names go through the language's
// captions, then the design captions, and at last show the name itself.
std::string AppCore::Caption(const std::string& name) const {
  if (const int list = RecentListOf(name); list >= 0) {
    const std::string& entry = RecentFile(list, name[2] - '0');
    return entry.empty() ? name : entry;
  }
  if (const int slot = ProjectSlotOf(name); slot >= 0) {
    // A listed slot shows its recorded path; an empty one keeps its design caption.
    return MenuItem(name).visible ? ProjectString(slot, 6) : "f" + std::to_string(slot);
  }
  if (const int n = LanguageOf(name); n >= 0) {
    // A language number past the loaded names gives an empty caption; MenuItem hides that item by
    // the same test.
    return static_cast<size_t>(n) < languageNames_.size() ? languageNames_[n] : std::string();
  }
  if (auto found = captions_.find(name); found != captions_.end()) return found->second;
  if (auto found = DesignCaptions().find(name); found != DesignCaptions().end()) {
    return found->second;
  }
  return name;
}

// The pair returned is visible, then enabled. The first rule that fits decides, so exact names
// must stand above the StartsWith rules that take the rest of their stem. WhyUnavailable words the
// same conditions, so a changed rule usually has to change there too.
ItemState AppCore::MenuItem(const std::string& name) const {
  const bool p = ProcessorChosen();
  const bool e = EepromChosen();
  const bool l = AnyImageLoaded(files_);
  auto is = [&name](std::initializer_list<const char*> names) { return IsOneOf(name, names); };
  if (const int list = RecentListOf(name); list >= 0) {
    return {!RecentFile(list, name[2] - '0').empty(), true};
  }
  if (const int slot = ProjectSlotOf(name); slot >= 0) {
    bool any = false;
    // A slot has seven strings, 0 to 6, and one that is not empty is enough to list it.
    for (int j = 0; j < 7; ++j) any = any || !ProjectString(slot, j).empty();
    return {any, true};
  }
  if (name == "N1") {
    bool any = false;
    for (const std::string& s : projectTable_) any = any || !s.empty();
    return {any, true};
  }
  if (const int n = LanguageOf(name); n >= 0) {
    return {static_cast<size_t>(n) < languageNames_.size(), true};
  }
  if (name == "Savefiles1") return {false, true};  // the Project menu is hidden from start-up on
  if (name == "SaveProject1") return {true, saveProjectEnabled_};
  if (is({"ReloadFiles", "LoadFiles"})) return {p || e, true};
  // Compare works on the active page, whose device must be chosen.
  if (name == "Compare1") return {p || e, page_ == kFlashPage ? e : p};
  // The read-back items work on the page shown, while a verify has left a read-back of it.
  if (is({"ShowReadBack1", "SaveReadBack1"})) return {p || e, HasReadBack(page_)};
  if (is({"SaveFiles2", "SaveFilesas1"})) return {(p || e) && l, true};
  if (name == "Importfile1") return {p, true};
  if (name == "Exportfile1") return {p && l, true};
  // Save goes by the loaded flag, while Save as further down goes by the size of the image, so the
  // two can differ for the same page.
  if (name == "ProgrammMemory2") return {p, files_.ProgramLoaded};
  if (name == "DataMemory2") return {p, files_.DataLoaded};
  // A Reload Files sub-menu with no file in its list is disabled rather than an empty arrow.
  if (const int list = ReloadListOf(name); list >= 0) {
    // List 2 belongs to the EEPROM; the other three, the import list among them, need a processor.
    return {list == 2 ? e : p, RecentListHolds(recentFiles_, list)};
  }
  if (name == "ProgrammMemory4") return {p, p && programImage_.Size() >= 2};
  if (name == "DataMemory4") return {p, p && dataImage_.Size() >= 2};
  // What is left for this rule is chiefly the Load items, because the names ending in 1, 2 and 4
  // have been answered above.
  if (StartsWith(name, "ProgrammMemory") || StartsWith(name, "DataMemory")) return {p, true};
  if (name == "AllFiles1") {
    // Just the chosen devices count: with a processor alone, program and data must be loaded and
    // the flash image is ignored; with an EEPROM as well, all three are needed.
    bool all = true;
    if (p) all = all && files_.ProgramLoaded && files_.DataLoaded;
    if (e) all = all && files_.FlashLoaded;
    // With no device chosen neither test above has run and all would still be true.
    if (!p && !e) all = false;
    return {p, all};
  }
  if (name == "FLASH2") return {e, files_.FlashLoaded};
  if (name == "FLASH4") return {e, e && flashImage_.Size() >= 2};
  if (StartsWith(name, "FLASH")) return {e, true};
  return {};
}

// The tests run from the general to the particular, and the first that fits gives the text: a
// missing device is named before a missing image. The later tests rely on this, as they no longer
// check the device.
std::string AppCore::WhyUnavailable(const std::string& name) const {
  const bool p = ProcessorChosen();
  const bool e = EepromChosen();
  const bool l = AnyImageLoaded(files_);
  auto is = [&name](std::initializer_list<const char*> names) { return IsOneOf(name, names); };
  auto stem = [&name](const char* s) { return StartsWith(name, s); };
  const char* noImage = "no image has been read or loaded yet";
  if (is({"ReloadFiles", "LoadFiles", "SaveFiles2", "SaveFilesas1", "Compare1", "ShowReadBack1",
          "SaveReadBack1"}) &&
      !p && !e) {
    return "no processor or EEPROM is chosen";
  }
  if (is({"SaveFiles2", "SaveFilesas1"}) && !l) return noImage;
  if ((is({"Importfile1", "Exportfile1", "AllFiles1"}) || stem("ProgrammMemory") ||
       stem("DataMemory")) &&
      !p) {
    return "no processor is chosen";
  }
  if (stem("FLASH") && !e) return "no EEPROM is chosen";
  // At least one device is chosen by now, so what remains is whether it is the one the page needs.
  if (name == "Compare1") {
    // Compare works on the image of the page shown.
    if (page_ == kFlashPage && !e) return "no EEPROM is chosen";
    if (page_ != kFlashPage && !p) return "no processor is chosen";
  }
  if (is({"ShowReadBack1", "SaveReadBack1"}) && !HasReadBack(page_)) {
    return "no verify of the page shown has left a read-back of the device";
  }
  if (name == "Exportfile1" && !l) return noImage;
  if (name == "ProgrammMemory2" && !files_.ProgramLoaded) {
    return "the program memory image has not been read or loaded";
  }
  if (name == "DataMemory2" && !files_.DataLoaded) {
    return "the data memory image has not been read or loaded";
  }
  if (name == "FLASH2" && !files_.FlashLoaded) {
    return "the EEPROM image has not been read or loaded";
  }
  // The rule for all images is asked of MenuItem rather than repeated. A missing processor has
  // been reported above, so disabled here means that an image is missing.
  if (name == "AllFiles1" && !MenuItem(name).enabled) {
    return "not every image has been read or loaded";
  }
  // Visibility is tested for the sake of "SMP1", whose missing processor no earlier test reports:
  // without it, an empty list would be given as the reason while the item is in fact hidden.
  if (const int list = ReloadListOf(name);
      list >= 0 && MenuItem(name).visible && !RecentListHolds(recentFiles_, list)) {
    return "the recent-file list is empty";
  }
  // The limit of 2 is the one MenuItem uses to enable the Save as items, so the reason and the
  // disabled state agree.
  if (name == "ProgrammMemory4" && programImage_.Size() < 2) {
    return "the program memory image is empty";
  }
  if (name == "DataMemory4" && dataImage_.Size() < 2) return "the data memory image is empty";
  if (name == "FLASH4" && flashImage_.Size() < 2) return "the EEPROM image is empty";
  // An empty text means that no reason was found, which is also the answer for names without a
  // rule here.
  return {};
}

}  // namespace veldrix
