#pragma once
// Tdump8: the hex dump grid without any windowing toolkit. It keeps its own copy of a memory
// image and shows it as a table of text cells:
//   column 0     the address of the row's first cell (an element index, not a byte offset)
//   columns 1..8 the value cells; cell (k, r) is element 8*r + k - 1, CellBytes() bytes at byte
//                offset CellBytes() * (8*r + k - 1), stored little-endian
//   column 9     the row's value bytes as characters, exactly as read (control chars and 0 kept)
// The table has at least 16 rows. Besides showing, it has an edit mode (editdata) with entry
// parsing and a range check, a Shift-drag selection and a change event OnChange.
// The Qt view (qt/tdump8_view.h) stores nothing of its own: it asks this class for every text,
// forwards its mouse and key hooks here, and paints what IsSelected says.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "images/memory_image.h"

namespace veldrix {

// The selection last reported: element indices of its first and last cell, First <= Last.
struct TOutInf {
  uint32_t First = 0;
  uint32_t Last = 0;
};

// The user's texts of the grid's prompts and notes; %1 stands for the address, pattern or value.
struct Tdump8Texts {
  std::string goToPrompt = "Go to address (hex):";
  std::string findPrompt = "Find (hex bytes or \"text\"):";
  std::string badAddress = "Not an address: %1";
  std::string noSuchAddress = "Address %1 is not in the grid";
  std::string badPattern = "Not hex bytes or \"text\": %1";
  std::string notFound = "Not found: %1";
  std::string wrapped = "Find wrapped to the start: %1";
  std::string markImageTip = "Image: %1";    // tool tip of a cell marked by a verify
  std::string markFileTip = "File: %1";      // tool tip of a cell marked by a compare
  std::string markDeviceTip = "Device: %1";  // tool tip of an image's cell a verify found differ
  // The find prompt and its refusal on a grid of words (cells of more than 8 bits).
  std::string findWordsPrompt = "Find (hex words or \"text\"):";
  std::string badWordsPattern = "Not hex words or \"text\": %1";
  // The prompt of Delete/Fill (the value the selection takes) and its refusal.
  std::string fillPrompt = "Fill the selection with (hex):";
  std::string badFill = "Not a hex value for the cells: %1";
};

// Where a go-to or a find leads: the cell to make current (found only) and the note for the
// status bar (empty for a plain success; a failure never moves the current cell).
struct TSeek {
  bool found = false;
  int32_t col = 0, row = 0;
  std::string note;
};

class Tdump8;
using TDump8ChangeEvent = std::function<void(Tdump8& sender, TOutInf& outInf)>;

class Tdump8 {
 public:
  static constexpr int32_t kColCount = 10;
  // Rows shown at least, unless the memory shown (ShowLimit) ends sooner.
  static constexpr int32_t kMinRows = 16;
  static constexpr int32_t kCharCol = 9;

  // The fixed texts of the grid's own message boxes.
  static constexpr const char* kBadWidthText = "Неправильная разрядность!";
  // The "a" after "Недопустим" is a Latin letter.
  static constexpr const char* kBadLoadWidthText = "Недопустимaя разрядность данных!";
  static constexpr const char* kRangeText = "Значение числа выходит за допустимый диапазон";
  static constexpr const char* kFormatText = "Недопустимый формат данных";

  // A new grid: edit mode off, ShowLimit 256, BitWidth 8, empty copy, hex addresses and values,
  // 16 rows with the addresses 00000000..00000078 and empty cells.
  Tdump8();

  // ---- State (public like the published fields of the grid) ----
  bool editdata = false;       // edit mode; change it through SetEditData
  TDump8ChangeEvent OnChange;  // called by DoChange when set
  bool AddrHex = true;         // address column hexadecimal (else decimal); set with SetAddrHex
  int32_t ShowLimit = 256;     // at most this many bytes of ImageCopy are shown
  bool DataHex = true;         // values shown and entered in hex (else decimal); SetDataHex
  uint8_t BitWidth = 8;        // significant bits of a cell
  bool Selecting = false;      // a Shift-drag selection is in progress
  int32_t AnchorCol = 0, AnchorRow = 0;  // cell where the selection began
  int32_t EndCol = 0, EndRow = 0;        // cell where the selection ends
  std::string OldText;                   // text of the cell under edit when editing began
  TOutInf ChangeInfo;                    // the selection last reported
  MemoryImage ImageCopy;                 // the bytes shown; never written back to the loaded image
  // The in-place editor may open (the grid option goEditing). On with editdata, off during a
  // Shift selection and after a Shift key press, back on at the next button release.
  bool goEditing = false;

  // ---- Hooks to the view ----
  // Shows one of the fixed message texts in a modal box with OK; none set: the text is dropped.
  std::function<void(const std::string&)> ShowMessage;
  // The base grid's click behaviour (the window's OnClick handler); Click runs it first.
  std::function<void()> OnClick;
  // The control repaints (selection moved, button pressed or released in edit mode).
  std::function<void()> Repaint;
  // Every cell text and the row count may have changed (end of Refill).
  std::function<void()> Refilled;
  // One cell's text changed (an entry, or an entry set back to OldText).
  std::function<void(int32_t col, int32_t row)> CellChanged;

  // ---- Loading ----
  // ImageCopy := the whole of source read from its start (source's position ends at its end),
  // then SetWidth(8, width), then Refill.
  void LoadImage(MemoryImage& source, uint8_t width);
  // Empties ImageCopy, then Refill (16 blank rows with their addresses).
  void ClearImage();
  // Stores the limit only; it takes effect at the next LoadImage or ClearImage.
  void SetShowLimit(int32_t bytes);
  // Store the flag; Refill when it changed.
  void SetAddrHex(bool flag);
  void SetDataHex(bool flag);
  // Rebuilds every cell from ImageCopy (and the row count).
  void Refill();
  // Bytes [from, to) of ImageCopy take source's bytes (an edit of the image shown), and their
  // rows are made anew; when the size differs the copy is taken whole and Refill runs. True
  // when the row count may have changed (Refill ran); Refilled is not called otherwise.
  bool UpdateBytes(const MemoryImage& source, size_t from, size_t to);
  // Width check ("Недопустимaя разрядность данных!" outside 8..32, the width is taken anyway),
  // the masking pass for 9..15 when the width differs from previous, then BitWidth := width and
  // the selection corners := (0, 0).
  void SetWidth(uint8_t previous, uint8_t width);

  // ---- Width rules (each call with an uncovered width shows "Неправильная разрядность!") ----
  // 1..8: 1, 9..16: 2, 32: 4, else 1.
  uint8_t CellBytes();
  // 1..16: 2^width - 1, 32: 0xFFFFFFFF, else 0.
  uint32_t WidthMask();
  uint32_t WidthMask(uint8_t width);

  // ---- Cells ----
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  int32_t ColCount() const { return kColCount; }
  // The text of a cell; empty outside the table. Column 9 holds raw bytes (not UTF-8).
  const std::string& Cell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, const std::string& text);

  // ---- Edit mode ----
  // editdata := on; goEditing follows it.
  void SetEditData(bool on);
  // The in-place editor opens on a cell: OldText := the cell's text; the editor starts empty
  // (the returned text).
  std::string BeginEdit(int32_t col, int32_t row);
  // The editor hands its text over (on every change and when it closes): the cell takes the
  // text; a bad or too large value sets the cell back to OldText with the messages, a good one
  // is written little-endian into ImageCopy (extending it at its end). Only value cells
  // (columns 1..8) take entries; for the address and character columns nothing happens.
  void SetEditText(int32_t col, int32_t row, const std::string& text);
  // Hexadecimal (ParseHex) or signed decimal; a bad text shows "Недопустимый формат данных".
  // A decimal text that is not a 32-bit integer yields 0xFFFFFFFF.
  uint32_t ParseValue(const std::string& text, bool hex, bool& bad);
  // Digits from the last character to the first, value and weight 32-bit wrapping; any other
  // character sets bad and counts with its (upper-cased) character code. Empty text: 0, valid.
  static uint32_t ParseHex(const std::string& text, bool& bad);
  // Decimal parsing without a message; bad for anything but an optional sign and digits that
  // fit 32 signed bits.
  static uint32_t ParseDecimal(const std::string& text, bool& bad);

  // ---- Selection (edit mode only) ----
  // Whether a cell is highlighted; currentCol/currentRow is the grid's current cell (the end
  // while Selecting). False outside edit mode, for column 0, and when anchor == stored end.
  bool IsSelected(int32_t col, int32_t row, int32_t currentCol, int32_t currentRow) const;
  // A button press on (col, row), after the base grid handled it. Shift+left starts a selection.
  void MousePress(int32_t col, int32_t row, bool shift, bool left);
  // The pointer moved; the grid's current cell is (currentCol, currentRow).
  void MouseMove(bool shift, int32_t currentCol, int32_t currentRow);
  // A button release over (col, row); the view passes the current cell when the pointer is
  // outside every cell. A left release while Selecting reports the selection.
  void MouseRelease(int32_t col, int32_t row, bool left = true);
  // A key press: with Shift held in edit mode the editor is kept closed until the next release.
  void KeyDown(bool shift);
  // OnChange(*this, ChangeInfo) when set.
  void DoChange();
  // OnClick, then DoChange.
  void Click();

  // ---- Marks: the cells whose bytes differ from another image (a verify's read-back against
  // the image, or the image against a compared file) ----
  // Marks the bytes of ImageCopy at offsets, each with the other side's byte (otherBytes[i] for
  // offsets[i]); earlier marks go. Offsets past the copy are dropped. LoadImage and ClearImage
  // remove every mark.
  void SetMarks(const std::vector<size_t>& offsets, const std::vector<uint8_t>& otherBytes);
  void ClearMarks();
  size_t MarkCount() const { return markCount_; }
  // A value cell (columns 1..8) with at least one marked byte.
  bool IsMarked(int32_t col, int32_t row) const;
  // The other side's value of a marked cell, formatted like the cell (unmarked bytes of the cell
  // taken from the copy); empty for an unmarked cell.
  std::string MarkedValue(int32_t col, int32_t row) const;

  // ---- Navigation, find and copy (over the shown cells) ----
  // CellBytes without the message of an uncovered width.
  size_t CellSize() const;
  // Bytes shown: the size of ImageCopy up to ShowLimit, whole cells only.
  size_t ShownBytes() const;
  // The value cell of an element index; false when the element is not shown.
  bool CellOfElement(uint32_t element, int32_t& col, int32_t& row) const;
  // A go-to address: hexadecimal digits, an optional "0x" or "$" before them, blanks around
  // (at most 8 digits). It is an element address, as the address column shows it.
  static bool ParseAddress(const std::string& text, uint32_t& address);
  // A find pattern: hexadecimal bytes separated by blanks ("3F FF"; a group of an even number
  // of digits is several bytes, "3FFF"), or text in double quotes (its bytes as typed).
  static bool ParsePattern(const std::string& text, std::vector<uint8_t>& bytes);
  // A find pattern in the grid's units. On a grid of bytes as ParsePattern. On a grid of wider
  // cells (words) each group of hex digits is the value of one cell as the cell shows it ("3040":
  // the word 3040, stored 40 30), a longer group several cells of 2 * CellSize digits each; a
  // value must fit the cell's bits. Text in quotes is its bytes as typed. cells := the pattern
  // is cell values (to be found at the start of a cell), not text.
  bool ParseCellPattern(const std::string& text, std::vector<uint8_t>& bytes, bool& cells) const;
  // The byte offset of the first occurrence of pattern at or after from within the shown bytes,
  // at offsets that are multiples of step; when there is none, the search wraps to offset 0
  // (wrapped := true). -1 when not found at all.
  int64_t Find(const std::vector<uint8_t>& pattern, size_t from, bool& wrapped,
               size_t step = 1) const;
  // Go to an element address (ParseAddress): the note of a bad or absent address, with texts.
  TSeek SeekAddress(const std::string& text, const Tdump8Texts& texts) const;
  // Find a pattern (ParseCellPattern) from the current cell (col, row; the start when it is no
  // value cell), itself included when fromCurrent, else from the cell after it.
  TSeek SeekPattern(const std::string& text, int32_t currentCol, int32_t currentRow,
                    bool fromCurrent, const Tdump8Texts& texts) const;
  // The cell texts of elements first..last (either order; shown cells only), separated by
  // blanks, one line per grid row, each line ended by a line break.
  std::string CopyText(uint32_t first, uint32_t last) const;

  // Element index of a cell as a selection corner. The address and character columns count as
  // the nearest value cell of their row (1 and 8), so a report never leaves the row.
  static uint32_t ElementIndex(int32_t col, int32_t row);

 private:
  struct Row {
    std::string addr;
    std::array<std::string, 8> values;
    std::string chars;
  };
  void Message(const char* text);
  // Rows [firstRow, endRow) from ImageCopy; n bytes are shown.
  void FillRows(int64_t firstRow, int64_t endRow, int64_t n, uint8_t cellBytes);
  void DoRepaint();

  std::vector<Row> rows_;
  // The other side's byte at each offset of ImageCopy (-1: not marked); empty without marks.
  std::vector<int16_t> marks_;
  size_t markCount_ = 0;
};

}  // namespace veldrix
