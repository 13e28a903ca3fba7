/*
 * Keeps a private copy of a memory image and turns it into table text that a view can paint cell
 * by cell. Loading stores the bytes in ImageCopy, SetWidth fixes how many bytes make a cell, and
 * Refill then has FillRows rebuild rows_, which Cell reads. An edit runs the other way: BeginEdit
 * saves the old text, then SetEditText parses the entry and writes it into ImageCopy. Marks, find
 * and copy share the same numbering, where element 8 * row + col - 1 starts at that index times
 * the cell size in bytes. BitWidth and ShowLimit govern all of this, so a change of either needs a
 * Refill before the rows agree.
 */
#include "UDump8/tdump8.h"

#include <algorithm>
#include <climits>

namespace veldrix {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Upper-case hexadecimal, zero-padded to digits.
void FormatHex(std::string& out, uint32_t value, int digits) {
  // The string gets its full length first because digits are filled in from the right: 0x3F with 4
  // digits becomes 003F. Higher digits that do not fit are dropped.
  out.resize(static_cast<size_t>(digits));
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kHexDigits[value & 0xF];
    value >>= 4;
  }
}

void FormatDecimal(std::string& out, uint32_t value) {
  // Ten characters hold 4294967295, the largest 32-bit value. The digits arrive lowest first and
  // are reversed below; the do loop makes 0 come out as one digit instead of an empty string.
  char buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = buf[n - 1 - i];
}

// Cell returns a reference, so its answer for a position outside the table must be an object that
// outlives the call.
const std::string kEmpty;

}  // namespace

Tdump8::Tdump8() {
  // The creation state: turning AddrHex and DataHex on refills the table, which gives 16 rows
  // of addresses over the empty copy.
  Refill();
}

void Tdump8::Message(const char* text) {
  if (ShowMessage) ShowMessage(text);
}

void Tdump8::DoRepaint() {
  if (Repaint) Repaint();
}

void Tdump8::LoadImage(MemoryImage& source, uint8_t width) {
  // Marks are tied to byte offsets of the old copy and would point at unrelated bytes of the new
  // one.
  ClearMarks();
  ImageCopy.Clear();
  source.SetPosition(0);
  ImageCopy.Assign(source.Bytes());
  source.SetPosition(source.Size());
  // Passing 8 as the previous width makes the masking pass run for each load of 9 to 15 bits. This
  // must come before Refill, which takes the cell size and the masked words from here.
  SetWidth(8, width);
  Refill();
}

void Tdump8::ClearImage() {
  ClearMarks();
  ImageCopy.Clear();
  Refill();
}

// Until the next refill the rows keep their old extent, while ShownBytes, and with it find and
// copy, already follows the new limit.
void Tdump8::SetShowLimit(int32_t bytes) { ShowLimit = bytes; }

void Tdump8::SetAddrHex(bool flag) {
  if (AddrHex == flag) return;
  AddrHex = flag;
  Refill();
}

void Tdump8::SetDataHex(bool flag) {
  if (DataHex == flag) return;
  DataHex = flag;
  Refill();
}

// Reports an uncovered width such as 20 in a message box on each call, so callers ask once and
// pass the result on. CellSize returns the same numbers silently; the two must be changed
// together.
uint8_t Tdump8::CellBytes() {
  if (BitWidth >= 1 && BitWidth <= 8) return 1;
  if (BitWidth >= 9 && BitWidth <= 16) return 2;
  if (BitWidth == 32) return 4;
  Message(kBadWidthText);
  return 1;
}

uint32_t Tdump8::WidthMask() { return WidthMask(BitWidth); }

uint32_t Tdump8::WidthMask(uint8_t width) {
  // Width 12 gives 0x0FFF. Width 32 has its own case because shifting a 32-bit value by 32 is
  // undefined.
  if (width >= 1 && width <= 16) return (1u << width) - 1;
  if (width == 32) return 0xFFFFFFFFu;
  Message(kBadWidthText);
  return 0;
}

void Tdump8::SetWidth(uint8_t previous, uint8_t width) {
  // Widths 17 to 31 pass this check, but CellBytes reports them at the next refill and treats
  // their cells as single bytes.
  if (width < 8 || width > 32) {
    Message(kBadLoadWidthText);
  } else if (width != previous && width >= 9 && width <= 15) {
    // Clears the bits above the width in every whole 16-bit word of the copy. A lone last byte
    // of an odd-length copy is no whole word and is left alone; the copy never grows.
    const uint16_t mask = static_cast<uint16_t>(WidthMask(width) & 0xFFFF);
    // At 12 bits the mask is 0x0FFF, so a word 0xF123 becomes 0x0123. Comparing offset + 1 with
    // the size, rather than offset with size - 1, keeps an empty copy from wrapping below zero.
    for (size_t offset = 0; offset + 1 < ImageCopy.Size(); offset += 2) {
      ImageCopy.PutWord(offset, static_cast<uint16_t>(ImageCopy.WordAt(offset, 0) & mask));
    }
  }
  BitWidth = width;
  // The corners count cells, so corners kept from another cell size would select different bytes.
  // Equal corners also mean that nothing is selected.
  AnchorCol = AnchorRow = EndCol = EndRow = 0;
}

void Tdump8::Refill() {
  // One consultation of the width rules per refill: an uncovered width shows its message once.
  const uint8_t cellBytes = CellBytes();
  int64_t n = static_cast<int64_t>(ImageCopy.Size());
  // The signed 64-bit type lets a negative ShowLimit win this comparison and then be raised to 0.
  if (ShowLimit < n) n = ShowLimit;
  if (n < 0) n = 0;
  const int64_t cells = n / cellBytes;
  int64_t rows = cells / 8 + (cells % 8 != 0 ? 1 : 0);
  // At least kMinRows rows, but no empty row past the end of the memory shown: a 64-byte chip
  // shows its 8 rows. A grid without a memory (no limit above 0) keeps the kMinRows.
  const int64_t limitCells = std::max<int64_t>(ShowLimit, 0) / cellBytes;
  const int64_t limitRows = limitCells / 8 + (limitCells % 8 != 0 ? 1 : 0);
  // A 40-byte copy of byte cells under a limit of 256 needs 5 rows; the limit allows 32, so it is
  // padded to 16.
  if (rows < kMinRows) rows = limitRows > 0 ? std::max(rows, std::min<int64_t>(kMinRows, limitRows))
                                            : kMinRows;

  // FillRows indexes rows_ without a check, so the table needs its final size first.
  rows_.resize(static_cast<size_t>(rows));
  FillRows(0, rows, n, cellBytes);
  if (Refilled) Refilled();
}

void Tdump8::FillRows(int64_t firstRow, int64_t endRow, int64_t n, uint8_t cellBytes) {
  // One seek is enough for the whole range, because the cells are then read in sequence. The
  // caller must have sized rows_ to at least endRow, and the read position of ImageCopy is moved.
  ImageCopy.SetPosition(static_cast<size_t>(firstRow * 8 * cellBytes));
  const int digits = 2 * cellBytes;
  for (int64_t r = firstRow; r < endRow; ++r) {
    Row& row = rows_[static_cast<size_t>(r)];
    // The characters are appended byte by byte, so text left from an earlier fill would otherwise
    // stay in front.
    row.chars.clear();
    const uint32_t address = static_cast<uint32_t>(r * 8);
    if (AddrHex) {
      FormatHex(row.addr, address, 8);
    } else {
      FormatDecimal(row.addr, address);
    }
    for (int k = 0; k < 8; ++k) {
      std::string& cell = row.values[static_cast<size_t>(k)];
      // Only the first byte of a cell has to lie below n: with n = 5 and two-byte cells, the cell
      // starting at offset 4 is still filled.
      if (static_cast<int64_t>(ImageCopy.Position()) < n) {
        uint32_t value = 0;
        for (int i = 0; i < cellBytes; ++i) {
          uint8_t b = 0;
          if (!ImageCopy.ReadByte(b)) b = 0;  // a byte past the end counts as 0
          // The first byte read is the lowest, so bytes 34 12 show as 1234, while the character
          // column keeps them in stored order.
          value |= static_cast<uint32_t>(b) << (8 * i);
          row.chars += static_cast<char>(b);
        }
        if (DataHex) {
          FormatHex(cell, value, digits);
        } else {
          FormatDecimal(cell, value);
        }
      } else {
        // Rows are reused between refills, so a cell past the shown bytes must lose its old text.
        cell.clear();
      }
    }
  }
}

bool Tdump8::UpdateBytes(const MemoryImage& source, size_t from, size_t to) {
  if (source.Size() != ImageCopy.Size()) {
    // The rows change: the copy is taken whole and every cell made anew (marks stay where
    // they are, as far as the copy reaches).
    ImageCopy.Assign(source.Bytes());
    if (marks_.size() > ImageCopy.Size()) marks_.resize(ImageCopy.Size());
    Refill();
    return true;
  }
  to = std::min(to, source.Size());
  // Covers an empty range and a start past the end, and keeps to - from below from wrapping.
  if (from >= to) return false;
  ImageCopy.SetPosition(from);
  ImageCopy.Write(source.Bytes().data() + from, to - from);
  // CellSize is used here so that an edit under an uncovered width does not raise a message box.
  const size_t cellBytes = CellSize();
  int64_t n = static_cast<int64_t>(ImageCopy.Size());
  if (ShowLimit < n) n = ShowLimit;
  if (n < 0) n = 0;
  const int64_t rowBytes = static_cast<int64_t>(8 * cellBytes);
  const int64_t firstRow = static_cast<int64_t>(from) / rowBytes;
  // The end is rounded up to whole rows: bytes 7 to 8 of a byte grid (from 7, to 9) touch rows 0
  // and 1, so endRow is 2. Bytes beyond the last row change the copy only.
  const int64_t endRow = std::min<int64_t>(RowCount(),
                                           (static_cast<int64_t>(to) + rowBytes - 1) / rowBytes);
  if (firstRow < endRow) FillRows(firstRow, endRow, n, static_cast<uint8_t>(cellBytes));
  return false;
}

// The reference points into rows_, so it holds only until that cell changes or the rows are
// resized. Value column 1 is stored at index 0.
const std::string& Tdump8::Cell(int32_t col, int32_t row) const {
  if (row < 0 || row >= RowCount() || col < 0 || col >= kColCount) return kEmpty;
  const Row& r = rows_[static_cast<size_t>(row)];
  if (col == 0) return r.addr;
  if (col == kCharCol) return r.chars;
  return r.values[static_cast<size_t>(col - 1)];
}

// Changes only the displayed text; ImageCopy stays as it is, and SetEditText does the writing of
// bytes.
void Tdump8::SetCell(int32_t col, int32_t row, const std::string& text) {
  if (row < 0 || row >= RowCount() || col < 0 || col >= kColCount) return;
  Row& r = rows_[static_cast<size_t>(row)];
  if (col == 0) {
    r.addr = text;
  } else if (col == kCharCol) {
    r.chars = text;
  } else {
    r.values[static_cast<size_t>(col - 1)] = text;
  }
  if (CellChanged) CellChanged(col, row);
}

void Tdump8::SetEditData(bool on) {
  editdata = on;
  goEditing = on;
}

std::string Tdump8::BeginEdit(int32_t col, int32_t row) {
  // SetEditText falls back to this text, so it must be saved before the first entry reaches the
  // cell.
  OldText = Cell(col, row);
  return std::string();
}

void Tdump8::SetEditText(int32_t col, int32_t row, const std::string& text) {
  if (col < 1 || col > 8 || row < 0 || row >= RowCount()) return;
  // The text goes in before it is checked, so a refused entry raises CellChanged twice. An
  // accepted one stays as typed, such as 3 instead of 03, until its row is filled again.
  SetCell(col, row, text);
  bool bad = false;
  const uint32_t value = ParseValue(text, DataHex, bad);
  // In an 8-bit grid 256 exceeds the mask 255. A malformed decimal comes back as 0xFFFFFFFF, so
  // below 32 bits it brings the range message after the format message.
  if (value > WidthMask()) {
    bad = true;
    Message(kRangeText);
  }
  if (bad) {
    SetCell(col, row, OldText);
    return;
  }
  const uint8_t cellBytes = CellBytes();
  // Cell (3, 2) is element 2 * 8 + 2 = 18; with two-byte cells its value goes to byte offset 36.
  const size_t element = static_cast<size_t>(row) * 8 + static_cast<size_t>(col - 1);
  ImageCopy.SetPosition(cellBytes * element);
  for (int i = 0; i < cellBytes; ++i) ImageCopy.WriteByte(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Tdump8::ParseValue(const std::string& text, bool hex, bool& bad) {
  // The two parsers only ever set bad and never clear it, so whoever calls them must start it at
  // false.
  bad = false;
  const uint32_t value = hex ? ParseHex(text, bad) : ParseDecimal(text, bad);
  if (bad) Message(kFormatText);
  return value;
}

uint32_t Tdump8::ParseHex(const std::string& text, bool& bad) {
  uint32_t value = 0;
  uint32_t weight = 1;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const auto c = static_cast<unsigned char>(*it);
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      // Parsing goes on after a bad character, which counts with its code: 1G gives 71 + 1 * 16 =
      // 87 with bad set.
      bad = true;
      digit = (c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - 'a' + 'A') : c;
    }
    value += digit * weight;
    // After eight digits the weight wraps to 0, so digits further left add nothing: 100000001
    // yields 1.
    weight *= 16;
  }
  return value;
}

uint32_t Tdump8::ParseDecimal(const std::string& text, bool& bad) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Catches empty text as well as a lone sign.
  if (i == text.size()) {
    bad = true;
    return 0xFFFFFFFFu;
  }
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      bad = true;
      return 0xFFFFFFFFu;
    }
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps a long text from overflowing the 64-bit sum. The extra 1 lets
    // -2147483648 through; the same magnitude without a minus is refused after the loop.
    if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) {
      bad = true;
      return 0xFFFFFFFFu;
    }
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) {
    bad = true;
    return 0xFFFFFFFFu;
  }
  // A negative number is taken as its 32-bit pattern, which exceeds every narrower mask.
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

bool Tdump8::IsSelected(int32_t col, int32_t row, int32_t currentCol, int32_t currentRow) const {
  if (!editdata || col < 1 || col > kCharCol) return false;
  const int32_t endCol = Selecting ? currentCol : EndCol;
  const int32_t endRow = Selecting ? currentRow : EndRow;
  // A finished selection with equal corners highlights nothing, but during a drag the anchor cell
  // is highlighted at once.
  if (!Selecting && AnchorCol == EndCol && AnchorRow == EndRow) return false;
  int32_t topCol = AnchorCol, topRow = AnchorRow, bottomCol = endCol, bottomRow = endRow;
  // The corners are swapped as pairs, so each column stays with its own row when the drag went
  // upward.
  if (endRow < AnchorRow) {
    std::swap(topCol, bottomCol);
    std::swap(topRow, bottomRow);
  }
  // Within one row a leftward drag causes no swap above, so the columns are ordered here.
  if (topRow == bottomRow) {
    return row == topRow && col >= std::min(topCol, bottomCol) &&
           col <= std::max(topCol, bottomCol);
  }
  // The selection follows reading order: from (6, 1) to (2, 3) it takes columns 6 to 9 of row 1,
  // all of row 2 and columns 1 to 2 of row 3.
  return (row > topRow && row < bottomRow) || (row == topRow && col >= topCol) ||
         (row == bottomRow && col <= bottomCol);
}

void Tdump8::MousePress(int32_t col, int32_t row, bool shift, bool left) {
  if (!editdata) return;
  if (left && shift) {
    goEditing = false;  // no editor opens during the selection
    // Both corners start on the pressed cell, so MouseMove repaints only once the current cell
    // leaves it.
    AnchorCol = EndCol = col;
    AnchorRow = EndRow = row;
    Selecting = true;
    DoRepaint();
  }
  DoRepaint();
}

void Tdump8::MouseMove(bool shift, int32_t currentCol, int32_t currentRow) {
  if (!editdata || !Selecting) return;
  if (shift) {
    if (currentCol != EndCol || currentRow != EndRow) {
      EndCol = currentCol;
      EndRow = currentRow;
      DoRepaint();
    }
  } else {
    // With Selecting off, the later button release reports nothing and only lets the editor open
    // again.
    Selecting = false;  // drag abandoned: no event, the stored end stays
  }
}

void Tdump8::MouseRelease(int32_t col, int32_t row, bool left) {
  if (!editdata) return;
  if (left && Selecting) {
    EndCol = col;
    EndRow = row;
    ChangeInfo.First = ElementIndex(AnchorCol, AnchorRow);
    ChangeInfo.Last = ElementIndex(EndCol, EndRow);
    // An upward or leftward drag ends at the smaller index, and receivers rely on First <= Last.
    if (ChangeInfo.First > ChangeInfo.Last) std::swap(ChangeInfo.First, ChangeInfo.Last);
    // The handler runs while Selecting is still true, so an IsSelected call made from it takes the
    // current cell as the end.
    DoChange();
    Selecting = false;
  }
  goEditing = true;
  DoRepaint();
}

void Tdump8::KeyDown(bool shift) {
  if (editdata && shift) goEditing = false;
}

void Tdump8::DoChange() {
  if (OnChange) OnChange(*this, ChangeInfo);
}

void Tdump8::Click() {
  if (OnClick) OnClick();
  // A click sends ChangeInfo as it stands, without computing a new selection.
  DoChange();
}

uint32_t Tdump8::ElementIndex(int32_t col, int32_t row) {
  // In row 2 the address column gives element 16 and the character column 23.
  const int32_t valueCol = std::clamp(col, 1, 8);
  return static_cast<uint32_t>(8 * static_cast<int64_t>(row) + valueCol - 1);
}

// ---- marks ---------------------------------------------------------------------------------

size_t Tdump8::CellSize() const {
  if (BitWidth >= 9 && BitWidth <= 16) return 2;
  if (BitWidth == 32) return 4;
  return 1;
}

void Tdump8::SetMarks(const std::vector<size_t>& offsets, const std::vector<uint8_t>& otherBytes) {
  // The wider signed type keeps -1 apart from every byte value, so a differing byte of 0 still
  // counts as a mark.
  marks_.assign(ImageCopy.Size(), -1);
  markCount_ = 0;
  for (size_t i = 0; i < offsets.size() && i < otherBytes.size(); ++i) {
    if (offsets[i] >= marks_.size()) continue;
    // An offset given twice is counted once, and its later byte replaces the earlier one.
    if (marks_[offsets[i]] < 0) ++markCount_;
    marks_[offsets[i]] = otherBytes[i];
  }
  DoRepaint();
}

void Tdump8::ClearMarks() {
  marks_.clear();
  markCount_ = 0;
}

bool Tdump8::IsMarked(int32_t col, int32_t row) const {
  // Requiring col >= 1 also keeps the unsigned offset below from wrapping in row 0.
  if (markCount_ == 0 || col < 1 || col > 8 || row < 0) return false;
  const size_t cellBytes = CellSize();
  const size_t offset = cellBytes * (8 * static_cast<size_t>(row) + static_cast<size_t>(col) - 1);
  for (size_t i = 0; i < cellBytes; ++i) {
    if (offset + i < marks_.size() && marks_[offset + i] >= 0) return true;
  }
  return false;
}

std::string Tdump8::MarkedValue(int32_t col, int32_t row) const {
  if (!IsMarked(col, row)) return {};
  const size_t cellBytes = CellSize();
  const size_t offset = cellBytes * (8 * static_cast<size_t>(row) + static_cast<size_t>(col) - 1);
  const std::vector<uint8_t>& bytes = ImageCopy.Bytes();
  uint32_t value = 0;
  for (size_t i = 0; i < cellBytes; ++i) {
    const size_t at = offset + i;
    int b = at < bytes.size() ? bytes[at] : 0;
    // With bytes 34 12 and only the first marked as FF, the result is 12FF.
    if (at < marks_.size() && marks_[at] >= 0) b = marks_[at];
    value |= static_cast<uint32_t>(b) << (8 * i);
  }
  std::string out;
  if (DataHex) {
    FormatHex(out, value, static_cast<int>(2 * cellBytes));
  } else {
    FormatDecimal(out, value);
  }
  return out;
}

// ---- navigation, find, copy ----------------------------------------------------------------

size_t Tdump8::ShownBytes() const {
  size_t n = ImageCopy.Size();
  // A negative limit must be caught before the cast, which would turn it into a huge size.
  if (ShowLimit < 0) return 0;
  n = std::min(n, static_cast<size_t>(ShowLimit));
  const size_t cellBytes = CellSize();
  return n / cellBytes * cellBytes;
}

bool Tdump8::CellOfElement(uint32_t element, int32_t& col, int32_t& row) const {
  // On failure col and row stay untouched. Element 19 leads to row 2, column 4.
  if (static_cast<size_t>(element) >= ShownBytes() / CellSize()) return false;
  row = static_cast<int32_t>(element / 8);
  col = static_cast<int32_t>(element % 8) + 1;
  return true;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool Tdump8::ParseAddress(const std::string& text, uint32_t& address) {
  size_t b = 0, e = text.size();
  while (b < e && Blank(text[b])) ++b;
  while (e > b && Blank(text[e - 1])) --e;
  if (e - b >= 2 && text[b] == '0' && (text[b + 1] == 'x' || text[b + 1] == 'X')) {
    b += 2;
  } else if (b < e && text[b] == '$') {
    ++b;
  }
  // Refuses a prefix without digits. Eight digits at most, leading zeros included, guarantee that
  // the value fits 32 bits.
  if (b == e || e - b > 8) return false;
  uint32_t value = 0;
  for (size_t i = b; i < e; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  address = value;
  return true;
}

bool Tdump8::ParsePattern(const std::string& text, std::vector<uint8_t>& bytes) {
  // The result is gathered here and handed over at the end, so a refused text leaves the caller's
  // bytes unchanged.
  std::vector<uint8_t> out;
  size_t b = 0, e = text.size();
  while (b < e && Blank(text[b])) ++b;
  while (e > b && Blank(text[e - 1])) --e;
  if (b == e) return false;
  if (text[b] == '"') {
    // Three characters are the least: two quotes around at least one byte. Quotes further inside
    // are taken as text.
    if (e - b < 3 || text[e - 1] != '"') return false;
    out.assign(text.begin() + static_cast<std::ptrdiff_t>(b + 1),
               text.begin() + static_cast<std::ptrdiff_t>(e - 1));
  } else {
    size_t i = b;
    while (i < e) {
      while (i < e && Blank(text[i])) ++i;
      size_t j = i;
      while (j < e && !Blank(text[j])) ++j;
      const size_t len = j - i;
      // A group of one digit is one byte ("F" = 0F); longer groups are pairs of digits.
      if (len != 1 && len % 2 != 0) return false;
      if (len == 1) {
        const int d = HexDigit(text[i]);
        if (d < 0) return false;
        out.push_back(static_cast<uint8_t>(d));
      } else {
        for (size_t k = i; k < j; k += 2) {
          const int hi = HexDigit(text[k]);
          const int lo = HexDigit(text[k + 1]);
          if (hi < 0 || lo < 0) return false;
          out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
      }
      i = j;
    }
  }
  bytes = std::move(out);
  return true;
}

bool Tdump8::ParseCellPattern(const std::string& text, std::vector<uint8_t>& bytes,
                              bool& cells) const {
  const size_t cellBytes = CellSize();
  size_t b = 0, e = text.size();
  while (b < e && Blank(text[b])) ++b;
  while (e > b && Blank(text[e - 1])) --e;
  // Set before any return, so the caller learns the kind of pattern even when it is refused.
  cells = !(b < e && text[b] == '"');
  if (cellBytes == 1 || !cells) return ParsePattern(text, bytes);
  if (b == e) return false;
  const size_t digits = 2 * cellBytes;
  const uint32_t mask = BitWidth >= 32 ? 0xFFFFFFFFu : (1u << BitWidth) - 1u;
  std::vector<uint8_t> out;
  size_t i = b;
  while (i < e) {
    while (i < e && Blank(text[i])) ++i;
    size_t j = i;
    while (j < e && !Blank(text[j])) ++j;
    const size_t len = j - i;
    // With two-byte cells, 3 is the value 0003, 30405060 is two values, and 12345 is refused.
    if (len > digits && len % digits != 0) return false;
    // A group up to one cell's digits is one value; a longer one is a value per cell's digits.
    const size_t step = len > digits ? digits : len;
    for (size_t k = i; k < j; k += step) {
      uint32_t value = 0;
      for (size_t d = k; d < k + step; ++d) {
        const int digit = HexDigit(text[d]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
      }
      // In a 12-bit grid F123 is refused, since the masked copy cannot hold a value above 0FFF
      // there.
      if (value > mask) return false;
      // The low byte goes first, as in ImageCopy, so that Find can compare bytes directly.
      for (size_t n = 0; n < cellBytes; ++n) out.push_back(static_cast<uint8_t>(value >> (8 * n)));
    }
    i = j;
  }
  bytes = std::move(out);
  return true;
}

int64_t Tdump8::Find(const std::vector<uint8_t>& pattern, size_t from, bool& wrapped,
                     size_t step) const {
  wrapped = false;
  if (step == 0) step = 1;
  const size_t shown = ShownBytes();
  if (pattern.empty() || pattern.size() > shown) return -1;
  const std::vector<uint8_t>& bytes = ImageCopy.Bytes();
  // Does no bounds check of its own; both loops call it only where the whole pattern fits in the
  // shown bytes.
  auto matchesAt = [&](size_t at) {
    return std::equal(pattern.begin(), pattern.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // A start past the end is pulled back, so the first loop finds nothing and the search wraps.
  if (from > shown) from = shown;
  // The first offset at or after from that is a multiple of step.
  const size_t start = (from + step - 1) / step * step;
  for (size_t at = start; at + pattern.size() <= shown; at += step) {
    if (matchesAt(at)) return static_cast<int64_t>(at);
  }
  // From the start up to the first occurrence that begins before from.
  for (size_t at = 0; at < start && at + pattern.size() <= shown; at += step) {
    // Only the start of the match has to lie before the first loop's start; its later bytes may
    // reach beyond.
    if (matchesAt(at)) {
      wrapped = true;
      return static_cast<int64_t>(at);
    }
  }
  return -1;
}

namespace {

std::string WithArg(const std::string& pattern, const std::string& arg) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '1') {
      // The inserted text is not scanned again, so a %1 typed by the user appears as it is.
      out += arg;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

TSeek Tdump8::SeekAddress(const std::string& text, const Tdump8Texts& texts) const {
  TSeek seek;
  uint32_t address = 0;
  if (!ParseAddress(text, address)) {
    seek.note = WithArg(texts.badAddress, text);
  } else if (!CellOfElement(address, seek.col, seek.row)) {
    seek.note = WithArg(texts.noSuchAddress, text);
  } else {
    seek.found = true;
  }
  return seek;
}

TSeek Tdump8::SeekPattern(const std::string& text, int32_t currentCol, int32_t currentRow,
                          bool fromCurrent, const Tdump8Texts& texts) const {
  TSeek seek;
  const size_t cellBytes = CellSize();
  std::vector<uint8_t> pattern;
  bool cells = true;
  if (!ParseCellPattern(text, pattern, cells)) {
    seek.note = WithArg(cellBytes > 1 ? texts.badWordsPattern : texts.badPattern, text);
    return seek;
  }
  size_t from = 0;
  if (currentCol >= 1 && currentCol <= 8 && currentRow >= 0) {
    from = cellBytes * ElementIndex(currentCol, currentRow);
    // Stepping one whole cell on keeps a repeated search from finding the current cell again.
    // After the last shown cell the search wraps.
    if (!fromCurrent) from += cellBytes;
  }
  // Cell values are found where a cell starts; text anywhere.
  bool wrapped = false;
  const int64_t at = Find(pattern, from, wrapped, cells ? cellBytes : 1);
  if (at < 0) {
    seek.note = WithArg(texts.notFound, text);
    return seek;
  }
  // Text may start inside a cell: offset 5 with two-byte cells leads to element 2. The result
  // needs no check, because a match lies wholly within the shown cells.
  CellOfElement(static_cast<uint32_t>(static_cast<size_t>(at) / cellBytes), seek.col, seek.row);
  seek.found = true;
  if (wrapped) seek.note = WithArg(texts.wrapped, text);
  return seek;
}

std::string Tdump8::CopyText(uint32_t first, uint32_t last) const {
  if (first > last) std::swap(first, last);
  const size_t cells = ShownBytes() / CellSize();
  if (cells == 0 || first >= cells) return {};
  // Capping the end also ends the loop surely, since last then stays far below the largest 32-bit
  // value.
  if (last >= cells) last = static_cast<uint32_t>(cells - 1);
  std::string out;
  for (uint32_t e = first; e <= last; ++e) {
    const int32_t row = static_cast<int32_t>(e / 8);
    const int32_t col = static_cast<int32_t>(e % 8) + 1;
    // The first cell of a line gets no blank before it: elements 6 to 9 give two lines of two
    // cells each.
    if (e != first && col != 1) out += ' ';
    out += Cell(col, row);
    if (col == 8 || e == last) out += '\n';
  }
  return out;
}

}  // namespace veldrix
