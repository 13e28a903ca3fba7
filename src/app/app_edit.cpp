// Editing the images in their grids: typed digits and characters, fills, pastes, undo and redo,
// the edited state of each image and the question before edited bytes would be replaced.
// Each page's image has its own undo history; loads and reads become steps of it when their
// grid shows the new image (LoadGrid), so that they can be undone like an edit.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "app/app_core.h"

namespace veldrix {

namespace {

std::string HexText(uint32_t value) {
  char text[16];
  // Upper case without leading zeros: 1024 gives "400". A 32-bit value needs at most 8 digits and
  // the terminator, so the 16 characters always suffice.
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Takes hex digits only, since any other character would yield a wrong figure instead of an error;
// PasteHexText checks its groups first. Each digit shifts the earlier ones up by four bits: "1aF"
// goes 1, 0x1A, 0x1AF.
uint32_t GroupValue(const std::string& digits) {
  uint32_t value = 0;
  for (char c : digits) {
    const int d = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

}  // namespace

// The size that bounds every edit, taken from the chosen device and not from the image. The
// program capacity counts words, hence the doubling. Without a chosen device, or with a negative
// capacity, it is 0, so each cell lies outside and the editing methods throw.
size_t AppCore::PageMemoryBytes(int page) const {
  switch (page) {
    case kProgramPage:
      return ProcessorChosen() ? 2 * static_cast<size_t>(std::max<int32_t>(processor_->Capacity, 0))
                               : 0;
    case kDataPage:
      return ProcessorChosen() ? static_cast<size_t>(std::max<int32_t>(processor_->DataCapacity, 0))
                               : 0;
    case kFlashPage:
      return EepromChosen() ? static_cast<size_t>(std::max<int32_t>(eeprom_->Capacity, 0)) : 0;
    default:
      return 0;
  }
}

namespace {

// The cell of a page: its bytes and the bits it keeps.
struct CellShape {
  size_t bytes;
  // Applied to a value before it is split into bytes, so bits the memory does not have never reach
  // the image.
  uint32_t mask;
};

CellShape ShapeOf(int page, bool pic) {
  if (page == kProgramPage) return {2, pic ? 0x3FFFu : 0xFFFFu};
  return {1, 0xFFu};
}

}  // namespace

// Writes consecutive cells as a single undo step. The whole range is checked before anything is
// touched, so an exception leaves image, history and grid as they were. An empty list of values
// does nothing and makes no step.
void AppCore::EditCells(int page, uint32_t element, const std::vector<uint32_t>& values) {
  if (page < 0 || page >= kPageCount || values.empty()) return;
  const CellShape cell = ShapeOf(page, IsPic());
  const size_t memory = PageMemoryBytes(page);
  const size_t offset = static_cast<size_t>(element) * cell.bytes;
  if (offset + values.size() * cell.bytes > memory) {
    // Names the first cell that does not fit. With 2048 bytes of program memory and two words from
    // element 1023, the end would be 2046 + 4 = 2050, so the message shows cell 400 (1024 in hex)
    // and the count 1024.
    const uint32_t bad = offset >= memory ? element : static_cast<uint32_t>(memory / cell.bytes);
    throw std::invalid_argument(FillText(Text(ExtraText::EditOutside),
                                         {HexText(bad), std::to_string(memory / cell.bytes)}));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(values.size() * cell.bytes);
  for (uint32_t value : values) {
    const uint32_t kept = value & cell.mask;
    // Low byte first: the word 0x3F12 is stored as 12 3F.
    for (size_t i = 0; i < cell.bytes; ++i) bytes.push_back(static_cast<uint8_t>(kept >> (8 * i)));
  }
  // An edit changes the image, never the device's read-back the grid may show instead.
  if (grids_[static_cast<size_t>(page)].readBack) ShowGridSource(page, false);
  EditState& edit = edits_[static_cast<size_t>(page)];
  MemoryImage& image = PageImage(page);
  // The history must know the image's present bytes before it changes them; otherwise a change
  // made elsewhere would be mixed into this step.
  edit.history.Sync(image);
  edit.history.Change(image, offset, bytes, 0xFF);
  EditDone(page, edit.history.SizeChanged());
}

// Digit 0 replaces the cell's value, and each later digit shifts it left: typing 1, 2, 3 in a
// program word gives 0001, 0012, 0123. The result is true once the cell has all its digits, the
// fourth in a word and the second in a byte.
bool AppCore::TypeHexDigit(int page, uint32_t element, int digit, int digitIndex) {
  if (page < 0 || page >= kPageCount || digit < 0 || digit > 15) return false;
  const CellShape cell = ShapeOf(page, IsPic());
  const size_t memory = PageMemoryBytes(page);
  const size_t offset = static_cast<size_t>(element) * cell.bytes;
  if (offset + cell.bytes > memory) {
    throw std::invalid_argument(FillText(Text(ExtraText::EditOutside),
                                         {HexText(element), std::to_string(memory / cell.bytes)}));
  }
  if (grids_[static_cast<size_t>(page)].readBack) ShowGridSource(page, false);
  EditState& edit = edits_[static_cast<size_t>(page)];
  MemoryImage& image = PageImage(page);
  uint32_t value = static_cast<uint32_t>(digit);
  if (digitIndex > 0) {
    // The image may be shorter than the device's memory; bytes beyond its end count as 0 here.
    uint32_t old = 0;
    for (size_t i = 0; i < cell.bytes && offset + i < image.Size(); ++i) {
      old |= static_cast<uint32_t>(image.ByteAt(offset + i)) << (8 * i);
    }
    // Cuts off the digit shifted out at the top, so a fifth digit in a word drops the first. The
    // cell's mask then applies as well: 7FFF typed into a PIC program word ends as 3FFF.
    const uint32_t all = cell.bytes == 2 ? 0xFFFFu : 0xFFu;
    value = ((old << 4) | value) & all;
  }
  value &= cell.mask;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < cell.bytes; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  // The digits of one cell are one step: a second digit joins the first one's step.
  const bool merged = digitIndex > 0 && !edit.history.Sync(image);
  // If Sync found the image changed since the last step, a later digit is not merged but starts a
  // step of its own, so undo does not take both back together.
  edit.history.Change(image, offset, bytes, 0xFF, merged, true);
  EditDone(page, edit.history.SizeChanged());
  return static_cast<size_t>(digitIndex + 1) >= 2 * cell.bytes;
}

// Here the offset counts bytes even on the program page, where the other editing methods count
// words; the figures in the error message are bytes too.
void AppCore::TypeByte(int page, size_t offset, uint8_t byte) {
  if (page < 0 || page >= kPageCount) return;
  const size_t memory = PageMemoryBytes(page);
  if (offset >= memory) {
    throw std::invalid_argument(
        FillText(Text(ExtraText::EditOutside),
                 {HexText(static_cast<uint32_t>(offset)), std::to_string(memory)}));
  }
  if (grids_[static_cast<size_t>(page)].readBack) ShowGridSource(page, false);
  EditState& edit = edits_[static_cast<size_t>(page)];
  MemoryImage& image = PageImage(page);
  edit.history.Sync(image);
  // Words lie low byte first, so only an odd offset holds the upper bits: 0xFF typed at offset 3
  // becomes 0x3F, at offset 2 it stays 0xFF.
  std::vector<uint8_t> bytes{byte};
  // A byte of a PIC program word keeps the word's 14 bits.
  if (page == kProgramPage && IsPic() && offset % 2 == 1) bytes[0] &= 0x3F;
  edit.history.Change(image, offset, bytes, 0xFF);
  EditDone(page, edit.history.SizeChanged());
}

// Both ends belong to the range and may come in either order. The fill goes through EditCells in
// one call, so one undo takes it back.
void AppCore::FillCells(int page, uint32_t first, uint32_t last, uint32_t value) {
  if (page < 0 || page >= kPageCount) return;
  if (first > last) std::swap(first, last);
  const CellShape cell = ShapeOf(page, IsPic());
  // A value wider than the cell is refused, not cut. On a PIC program page 0xFFFF still passes and
  // EditCells reduces it to 0x3FFF.
  if (value > (cell.bytes == 2 ? 0xFFFFu : 0xFFu)) {
    throw std::invalid_argument(FillText(Text(ExtraText::EditBadHex), {HexText(value)}));
  }
  const size_t cells = PageMemoryBytes(page) / cell.bytes;
  // Checked before the vector is built, because a far-off last cell would otherwise ask for
  // gigabytes of values.
  if (last >= cells) {
    throw std::invalid_argument(
        FillText(Text(ExtraText::EditOutside), {HexText(last), std::to_string(cells)}));
  }
  EditCells(page, first, std::vector<uint32_t>(static_cast<size_t>(last - first) + 1, value));
}

// Reads the whole text before changing anything, so one bad group leaves the image untouched. On
// the program page "0x12 3456789A" gives the three cells 0012, 3456 and 789A. Returns the number
// of cells, 0 for blank text.
size_t AppCore::PasteHexText(int page, uint32_t element, const std::string& text) {
  if (page < 0 || page >= kPageCount) return 0;
  const size_t digits = 2 * ShapeOf(page, IsPic()).bytes;
  std::vector<uint32_t> values;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    // Only blanks were left at the end of the text.
    if (end == at) break;
    std::string group = text.substr(at, end - at);
    at = end;
    // A lone "0x" keeps its x and so fails the digit check below.
    if (group.size() > 2 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X')) {
      group = group.substr(2);
    }
    // A group of up to one cell's digits is one cell; a longer one several cells of the cell's
    // digits each, as the grid's find reads it.
    const bool sound = !group.empty() && std::all_of(group.begin(), group.end(), IsHexDigit) &&
                       (group.size() <= digits || group.size() % digits == 0);
    // With four digits to a cell, "12345" is refused: it is longer than one cell, and 5 is no
    // multiple of 4.
    if (!sound) {
      const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
      throw std::invalid_argument(FillText(Text(ExtraText::EditBadHex), {shown}));
    }
    if (group.size() <= digits) {
      values.push_back(GroupValue(group));
    } else {
      for (size_t i = 0; i < group.size(); i += digits) {
        values.push_back(GroupValue(group.substr(i, digits)));
      }
    }
  }
  EditCells(page, element, values);
  return values.size();
}

bool AppCore::Undo(int page) {
  if (page < 0 || page >= kPageCount) return false;
  EditState& edit = edits_[static_cast<size_t>(page)];
  MemoryImage& image = PageImage(page);
  // Sync comes first so that a change made outside the history becomes a step that this very undo
  // can take back.
  edit.history.Sync(image);
  if (!edit.history.Undo(image)) return false;
  if (grids_[static_cast<size_t>(page)].readBack) ShowGridSource(page, false);
  EditDone(page, edit.history.SizeChanged());
  return true;
}

bool AppCore::Redo(int page) {
  if (page < 0 || page >= kPageCount) return false;
  EditState& edit = edits_[static_cast<size_t>(page)];
  MemoryImage& image = PageImage(page);
  // A change made since the last step (a save cutting the image) ends what can be redone.
  if (edit.history.Sync(image)) return false;
  if (!edit.history.Redo(image)) return false;
  if (grids_[static_cast<size_t>(page)].readBack) ShowGridSource(page, false);
  EditDone(page, edit.history.SizeChanged());
  return true;
}

bool AppCore::CanUndo(int page) const {
  if (page < 0 || page >= kPageCount) return false;
  const EditState& edit = edits_[static_cast<size_t>(page)];
  // The comparison covers a change the history has not yet taken in, which the Sync in Undo would
  // turn into a step. The cast is needed because PageImage is not const; nothing is altered
  // through it.
  return edit.history.CanUndo() ||
         edit.history.Current() != const_cast<AppCore*>(this)->PageImage(page).Bytes();
}

bool AppCore::CanRedo(int page) const {
  if (page < 0 || page >= kPageCount) return false;
  const EditState& edit = edits_[static_cast<size_t>(page)];
  // Mirrors Redo, which gives up when the image no longer matches the history's current state.
  return edit.history.CanRedo() &&
         edit.history.Current() == const_cast<AppCore*>(this)->PageImage(page).Bytes();
}

bool AppCore::Modified(int page) const {
  if (page < 0 || page >= kPageCount) return false;
  const EditState& edit = edits_[static_cast<size_t>(page)];
  // Compares contents, so undoing back to the saved bytes makes the page unmodified although the
  // edited flag stays set.
  return edit.edited && const_cast<AppCore*>(this)->PageImage(page).Bytes() != edit.saved;
}

// Measured against the written bytes, which move on with a file save and also with a device write,
// whereas Modified uses the saved ones. Bytes past the end of the written copy count as edited:
// with 16 written and 20 in the image, offsets 16 to 19 do.
bool AppCore::ByteEdited(int page, size_t offset) const {
  if (page < 0 || page >= kPageCount) return false;
  const MemoryImage& image = const_cast<AppCore*>(this)->PageImage(page);
  if (!edits_[static_cast<size_t>(page)].edited || offset >= image.Size()) return false;
  const std::vector<uint8_t>& written = edits_[static_cast<size_t>(page)].written;
  return offset >= written.size() || written[offset] != image.ByteAt(offset);
}

// Closes every edit, undo and redo, and must follow the history's change because it takes the
// changed range from there.
void AppCore::EditDone(int page, bool sizeChanged) {
  GridState& grid = grids_[static_cast<size_t>(page)];
  const ImageHistory& history = edits_[static_cast<size_t>(page)].history;
  edits_[static_cast<size_t>(page)].edited = true;
  grid.loaded = true;
  // A new size can affect any row, so the range then runs from 0 to the largest size_t, meaning
  // the whole grid.
  grid.changedFrom = sizeChanged ? 0 : history.ChangedFrom();
  grid.changedTo = sizeChanged ? static_cast<size_t>(-1) : history.ChangedTo();
  PageImage(page).SetPosition(PageImage(page).Size());
  view_.GridChanged(page, GridChange::Edit);
  // The checksum follows every change of the program image, as after a load.
  if (page == kProgramPage) ShowChecksum();
  Notify(ViewPart::Modified);
  RefreshFileStatus();
}

void AppCore::ImageReplaced(int page) {
  EditState& edit = edits_[static_cast<size_t>(page)];
  const MemoryImage& image = PageImage(page);
  edit.history.Sync(image);
  // Asked before the fields below are reset, since afterwards the answer would always be false.
  const bool wasModified = Modified(page);
  edit.saved = image.Bytes();
  edit.written = image.Bytes();
  edit.edited = false;
  if (wasModified) Notify(ViewPart::Modified);
}

// With written true only the marks on edited cells go; the saved bytes stay, so the page still
// counts as modified until its file is saved. With written false both copies follow the image.
void AppCore::ImageSaved(int page, bool written) {
  EditState& edit = edits_[static_cast<size_t>(page)];
  const MemoryImage& image = PageImage(page);
  edit.history.Sync(image);
  if (!edit.edited) {
    edit.saved = edit.written = image.Bytes();
    return;
  }
  const bool marked = edit.written != image.Bytes();
  const bool wasModified = edit.saved != image.Bytes();
  edit.written = image.Bytes();
  if (!written) edit.saved = image.Bytes();
  // Nothing visible changed. After an edit and a device write the marks are already gone, but a
  // file save still passes here because the page stops being modified.
  if (!marked && !(wasModified && !written)) return;
  // The edited cells are no longer marked: the grid repaints them.
  GridState& grid = grids_[static_cast<size_t>(page)];
  grid.changedFrom = 0;
  grid.changedTo = static_cast<size_t>(-1);
  view_.GridChanged(page, GridChange::Edit);
  Notify(ViewPart::Modified);
}

// Asks page by page and stops at the first refusal; pages saved before that stay saved. No moves
// on to the next page and leaves the edits in the image for the caller to replace.
bool AppCore::MayReplaceEdited(const std::vector<int>& pages) {
  for (int page : pages) {
    if (!Modified(page)) continue;
    const std::string& file = page == kProgramPage ? files_.ProgramFile
                              : page == kDataPage  ? files_.DataFile
                                                   : files_.FlashFile;
    std::string name = file;
    // An image without a file is named by its tab caption, with the spaces at both ends cut; page
    // 0 belongs to TabSheet1.
    if (name.empty()) {
      name = Caption("TabSheet" + std::to_string(page + 1));
      const size_t first = name.find_first_not_of(' ');
      const size_t last = name.find_last_not_of(' ');
      name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    }
    const YesNoCancel answer = dialogs().AskYesNoCancel(
        Text(ExtraText::EditCaption), FillText(Text(ExtraText::EditQuestion), {name}));
    if (answer == YesNoCancel::Cancel) return false;
    if (answer == YesNoCancel::No) continue;
    if (file.empty()) {
      SaveFileAsCommand(page);
    } else {
      SaveFileCommand(page);
    }
    // A save that did not happen (a dialog cancelled, a question answered No) keeps it all.
    if (Modified(page)) return false;
  }
  return true;
}

bool AppCore::MayClose() { return MayReplaceEdited({kProgramPage, kDataPage, kFlashPage}); }

}  // namespace veldrix
