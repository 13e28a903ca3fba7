// Processor and EEPROM selection, what the three grids show, and the configuration panel. The
// table logic (decoding, composing, checksum, ID digits) lives in configbits; the devices'
// list texts and names come from the device catalogue.
#include <algorithm>

#include "app/app_core.h"
#include "catalogue/device_catalogue.h"
#include "devops/device_operations.h"
#include "images/config_area.h"

namespace veldrix {

namespace {

constexpr const char* kProductTitle = "Veldrix  ";

}  // namespace

// ---- the lists ------------------------------------------------------------------------------

std::vector<std::string> AppCore::ProcessorItems() {
  std::vector<std::string> items;
  for (const ProcessorModel& model : Processors()) items.emplace_back(model.listText);
  return items;
}

std::vector<std::string> AppCore::EepromItems() {
  std::vector<std::string> items;
  for (const EepromModel& model : Eeproms()) items.emplace_back(model.listText);
  return items;
}

std::string AppCore::ProcessorItem() const {
  return Processors()[static_cast<size_t>(processorIndex_)].listText;
}

std::string AppCore::EepromItem() const {
  return Eeproms()[static_cast<size_t>(eepromIndex_)].listText;
}

bool AppCore::IsPic() const { return processor_->Pic(); }

bool AppCore::IsCardPath() const {
  return IsSmartCardPath(ProcessorChosen(), EepromChosen(), *processor_);
}

// ---- grids ----------------------------------------------------------------------------------

const MemoryImage& AppCore::GridImage(int page) const {
  if (grids_[static_cast<size_t>(page)].readBack) return ReadBack(page);
  return page == kProgramPage ? programImage_ : page == kDataPage ? dataImage_ : flashImage_;
}

MemoryImage& AppCore::PageImage(int page) {
  return page == kProgramPage ? programImage_ : page == kDataPage ? dataImage_ : flashImage_;
}

void AppCore::LoadGrid(int page, uint8_t width) {
  GridState& grid = grids_[static_cast<size_t>(page)];
  grid.loaded = true;
  grid.width = width;
  grid.readBack = false;
  grid.markOffsets.clear();
  grid.markBytes.clear();
  // A new image of the page: the read-back of a verify of the old one no longer belongs to it.
  readBacks_[static_cast<size_t>(page)] = ReadBackState{};
  // The grid reads its image from the start to the end, where it leaves the image's position.
  MemoryImage& image = PageImage(page);
  image.SetPosition(image.Size());
  // The new image is one step of the page's undo history, and nothing of it is edited.
  ImageReplaced(page);
  view_.GridChanged(page, GridChange::Load);
  // Every new program image (a load, an import, a reload, a device or buffer read) passes here:
  // the checksum follows it.
  if (page == kProgramPage) ShowChecksum();
}

void AppCore::ShowChecksum() {
  if (!IsPic()) return;
  panel_.checksum = Hex4(ConfigChecksum(confTable_, configWord_, programImage_, configImage_));
  Notify(ViewPart::ConfigPanel);
}

void AppCore::ClearGrid(int page) {
  GridState& grid = grids_[static_cast<size_t>(page)];
  grid.loaded = false;
  grid.readBack = false;
  grid.markOffsets.clear();
  grid.markBytes.clear();
  readBacks_[static_cast<size_t>(page)] = ReadBackState{};
  view_.GridChanged(page, GridChange::Clear);
}

void AppCore::SetGridLimit(int page, int32_t bytes) {
  grids_[static_cast<size_t>(page)].showLimit = bytes;
  view_.GridChanged(page, GridChange::Limit);
}

void AppCore::SetGridVisible(int page, bool visible) {
  grids_[static_cast<size_t>(page)].visible = visible;
  view_.GridChanged(page, GridChange::Visible);
}

void AppCore::MarkGrid(int page, const std::vector<size_t>& offsets,
                       const std::vector<uint8_t>& bytes, bool fromFile) {
  GridState& grid = grids_[static_cast<size_t>(page)];
  grid.markOffsets = offsets;
  grid.markBytes = bytes;
  grid.markFromFile = fromFile;
  grid.markFromDevice = false;
  view_.GridChanged(page, GridChange::Marks);
}

void AppCore::ShowReadBack(int page, const MemoryImage& shown, const ImageDiff& diff) {
  ReadBackState& kept = readBacks_[static_cast<size_t>(page)];
  kept.present = true;
  kept.bytes = shown;
  kept.bytes.SetPosition(kept.bytes.Size());
  kept.diff = diff;
  ShowGridSource(page, true);
}

bool AppCore::ShowGridSource(int page, bool readBack) {
  if (page < 0 || page >= kPageCount) return false;
  if (readBack && !HasReadBack(page)) return false;
  const ReadBackState& kept = readBacks_[static_cast<size_t>(page)];
  GridState& grid = grids_[static_cast<size_t>(page)];
  if (!grid.loaded) {
    grid.loaded = true;
    grid.width = page == kProgramPage ? processor_->ProgramWordBits() : uint8_t{8};
  }
  grid.readBack = readBack;
  grid.markOffsets.clear();
  grid.markBytes.clear();
  view_.GridChanged(page, GridChange::Load);
  if (kept.present) {
    // The read-back's cells carry the image's value, the image's cells the device's.
    grid.markOffsets = kept.diff.Offsets;
    grid.markBytes = readBack ? kept.diff.ExpectedBytes : kept.diff.FoundBytes;
    grid.markFromFile = false;
    grid.markFromDevice = !readBack;
    view_.GridChanged(page, GridChange::Marks);
  }
  if (page == page_) RefreshFileStatus();
  return true;
}

void AppCore::GridNote(const std::string& text) {
  if (text.empty()) {
    // Only the grid's own note goes; a step's result shown since stays.
    if (!gridNote_.empty() && Status(1) == gridNote_) SetStatus(1, "");
    gridNote_.clear();
    return;
  }
  gridNote_ = text;
  SetStatus(1, text);
}

void AppCore::ShowPage(int page) {
  if (page == page_) return;
  page_ = page;
  Notify(ViewPart::ActivePage);
  RefreshFileStatus();
}

// ---- device selection ---------------------------------------------------------------------

void AppCore::ClearImages(int kind) {
  if (kind == 0 || kind == 2) {
    programImage_.Clear();
    dataImage_.Clear();
    ClearGrid(kProgramPage);
    ClearGrid(kDataPage);
    configImage_.Clear();
    for (int i = 0; i < kConfigAreaWords; ++i) configImage_.WriteWord(kErasedWord);
    configWord_ = kErasedWord;
    files_.ProgramRead.Forget();
    files_.DataRead.Forget();
    files_.ConfigRead.Forget();
    files_.ProgramBeyond = 0;
    files_.DataBeyond = 0;
    // Another device: the old images' undo steps do not belong to the new one.
    for (int page : {kProgramPage, kDataPage}) edits_[static_cast<size_t>(page)] = EditState{};
  }
  if (kind == 1 || kind == 2) {
    flashImage_.Clear();
    ClearGrid(kFlashPage);
    files_.FlashRead.Forget();
    files_.FlashBeyond = 0;
    edits_[kFlashPage] = EditState{};
  }
}

void AppCore::SelectProcessorDevice() {
  ClearImages(0);
  processor_->SetDeviceType(Processors()[static_cast<size_t>(processorIndex_)].deviceName);
  ProcessEvents();
  SetGridLimit(kProgramPage, 2 * processor_->Capacity);
  ProcessEvents();
  SetGridLimit(kDataPage, processor_->DataCapacity);
}

void AppCore::SelectFlashDevice() {
  ClearImages(1);
  eeprom_->SetDeviceType(Eeproms()[static_cast<size_t>(eepromIndex_)].deviceName);
  SetGridLimit(kFlashPage, eeprom_->Capacity);
}

void AppCore::EnableDeviceTools(bool on) {
  deviceTools_ = on;
  tabsEnabled_ = on;
  Notify(ViewPart::Tools);
}

void AppCore::SelectionTitle() {
  // "Veldrix  " followed by the full item texts of the chosen devices in brackets.
  const bool p = ProcessorChosen();
  const bool f = EepromChosen();
  std::string title = kProductTitle;
  if (p || f) {
    title += "[";
    if (p) title += ProcessorItem();
    if (p && f) title += "+";
    if (f) title += EepromItem();
    title += "]";
  }
  SetTitle(title);
}

void AppCore::SetTitle(const std::string& title) {
  title_ = title;
  Notify(ViewPart::Title);
}

void AppCore::ChooseProcessor(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Processors().size()) return;
  // The list shows the chosen item again when the user keeps the edited images.
  if (!MayReplaceEdited({kProgramPage, kDataPage})) {
    Notify(ViewPart::Selection);
    return;
  }
  processorIndex_ = index;
  Notify(ViewPart::Selection);
  pagesEnabled_ = true;
  Notify(ViewPart::Tools);
  SelectProcessorDevice();
  EnableDeviceTools(ProcessorChosen() || EepromChosen());
  SetGridVisible(kProgramPage, ProcessorChosen());
  SetGridVisible(kDataPage, ProcessorChosen());
  files_.ProgramLoaded = false;
  files_.DataLoaded = false;
  files_.ProgramFile.clear();
  files_.DataFile.clear();
  files_.CombinedFile.clear();
  ShowPage(ProcessorChosen() ? kProgramPage : kFlashPage);
  SetGridVisible(kFlashPage, EepromChosen());
  LoadConfTable(processor_->ConfigFamily());
  LoadGrid(kProgramPage, 16);
  ProcessEvents();
  LoadGrid(kDataPage, 8);
  RefreshFileStatus();
  SelectionTitle();
}

void AppCore::ChooseEeprom(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Eeproms().size()) return;
  if (!MayReplaceEdited({kFlashPage})) {
    Notify(ViewPart::Selection);
    return;
  }
  eepromIndex_ = index;
  Notify(ViewPart::Selection);
  pagesEnabled_ = true;
  Notify(ViewPart::Tools);
  SelectFlashDevice();
  EnableDeviceTools(ProcessorChosen() || EepromChosen());
  SetGridVisible(kFlashPage, EepromChosen());
  files_.FlashLoaded = false;
  files_.FlashFile.clear();
  ShowPage(EepromChosen() ? kFlashPage : kProgramPage);
  SetGridVisible(kProgramPage, ProcessorChosen());
  SetGridVisible(kDataPage, ProcessorChosen());
  LoadGrid(kFlashPage, 8);
  RefreshFileStatus();
  SelectionTitle();
}

// ---- configuration panel ------------------------------------------------------------------

void AppCore::ShowConfigWord(uint16_t word) {
  const ConfSelection selection = DecodeConfigWord(confTable_, word);
  const int items = confTable_.ItemCount;
  panel_.checks.resize(static_cast<size_t>(items));
  for (int i = 0; i < items; ++i) {
    panel_.checks[static_cast<size_t>(i)].checked = MatchOption(confTable_, word, i).matches;
  }
  // An option list shows the option of the word; an index outside the list shows none.
  auto shown = [](int selected, int count) {
    return selected >= 0 && selected < count ? selected : -1;
  };
  panel_.protect = shown(selection.protect, confTable_.ProtectCount);
  panel_.osc = shown(selection.osc, confTable_.OscCount);

  const bool pic = IsPic();
  panel_.pic = pic;
  panelWord_ = configWord_;
  // The ID digits follow the configuration image; a change of the shown digits writes them to
  // the ID words, as an edit of the field does.
  const std::string idText = IdText(configImage_);
  if (panel_.idText != idText) EditId(idText);
  if (pic)
    panel_.checksum = Hex4(ConfigChecksum(confTable_, configWord_, programImage_, configImage_));
  ShowPanelTexts();
}

void AppCore::ShowPanelTexts() {
  // A check item reads its text for the bit matching or not, as it is checked.
  const size_t items = std::min<size_t>(panel_.checks.size(), confTable_.ItemCount);
  for (size_t i = 0; i < items; ++i) {
    ConfigPanelState::Check& check = panel_.checks[i];
    check.text = ConfigText(check.checked ? confTable_.OptionText[i] : confTable_.OptionOffText[i]);
  }
  auto options = [this](std::vector<std::string>& texts, int first, int count) {
    texts.clear();
    for (int k = 0; k < count; ++k) texts.push_back(ConfigText(confTable_.OptionText[first + k]));
  };
  options(panel_.protectOptions, kFirstProtectEntry, confTable_.ProtectCount);
  options(panel_.oscOptions, kFirstOscEntry, confTable_.OscCount);
  panel_.wordLabel = Caption("Labconf") + (panel_.pic ? Hex4(panelWord_) : std::string());
  Notify(ViewPart::ConfigPanel);
}

uint16_t AppCore::ComposeConfigWord() {
  ConfSelection selection;
  const int items = std::min<int>(confTable_.ItemCount, static_cast<int>(panel_.checks.size()));
  for (int i = 0; i < items && i < static_cast<int>(selection.checked.size()); ++i) {
    selection.checked[static_cast<size_t>(i)] = panel_.checks[static_cast<size_t>(i)].checked;
  }
  selection.protect = std::max(0, panel_.protect);
  selection.osc = std::max(0, panel_.osc);
  const uint16_t w = ComposeWordOfSelection(confTable_, selection);
  configWord_ = w;
  configImage_.PutWord(kConfigWordOffset, w);
  // The panel, the word's label and the checksum shown anew for the word.
  ShowConfigWord(configWord_);
  return w;
}

void AppCore::LoadConfTable(ConfigFamily family) {
  FillConfTable(confTable_, family, processor_->DeviceName, processor_->Capacity);
  // The ID words belong to the PIC families.
  panel_.idShown = family == ConfigFamily::Pic16F84 || family == ConfigFamily::Pic16F87X8k ||
                   family == ConfigFamily::Pic16F62X;
  ShowConfigWord(0xFFFF);
}

void AppCore::SetCheck(int item, bool on) {
  if (item < 0 || static_cast<size_t>(item) >= panel_.checks.size()) return;
  // A click on an item that already shows the wanted mark changes nothing.
  if (panel_.checks[static_cast<size_t>(item)].checked == on) return;
  panel_.checks[static_cast<size_t>(item)].checked = on;
  configWord_ = ComposeConfigWord();
}

void AppCore::ChooseProtection(int option) {
  if (option < 0 || static_cast<size_t>(option) >= panel_.protectOptions.size()) return;
  panel_.protect = option;
  configWord_ = ComposeConfigWord();
}

void AppCore::ChooseOscillator(int option) {
  if (option < 0 || static_cast<size_t>(option) >= panel_.oscOptions.size()) return;
  panel_.osc = option;
  configWord_ = ComposeConfigWord();
}

void AppCore::EditId(const std::string& text) {
  panel_.idText = text;
  WriteIdDigits(text, configImage_);
}

}  // namespace veldrix
