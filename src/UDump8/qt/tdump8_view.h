#pragma once
// Tdump8View: the Qt face of the hex dump grid. A QTableView over a model that asks the Tdump8
// logic for every cell text; the view stores no cell of its own. No header row or column is
// shown (the grid has no fixed row or column), only a vertical scroll bar, rows 18 high,
// columns 32 wide by default and column 0 60 wide at creation (the window resizes them with
// QTableView::setColumnWidth).
// The character column shows the bytes as windows-1251 or windows-1252 characters (the window
// picks the code page with its language), with a placeholder glyph for control characters so
// that a row keeps its width. In edit mode the selected cells are painted aqua and a QLineEdit
// opens on value cells. Marked cells (a verify's or a compare's differences) are painted in
// their own colour with the other side's value as tool tip.
// The view never scrolls sideways: the address column stays where it is whatever is clicked.
// Keys: Ctrl+G go to an address, Ctrl+F find (hex bytes or "text"), F3 find the next,
// Ctrl+C copy the selection as hex text; the go-to and find prompts are a line at the bottom.
// With editing hooks set (SetEditing): hex digits typed into a value cell, characters typed into
// the character column, Delete (a fill of the selection with the value the prompt line asks
// for), Ctrl+V (hex text pasted at the current cell), Ctrl+Z undo, Ctrl+Y / Ctrl+Shift+Z redo;
// the grid only turns the keys into calls of the hooks, which change the image, and shows the
// cells the hooks call edited in their own colour.
#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UDump8/tdump8.h"
#include "images/memory_image.h"

class QLineEdit;

namespace veldrix {

class Dialogs;
class Tdump8Delegate;

// The model of a Tdump8View: rows and columns of the logic, display texts of its cells.
class Tdump8Model : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The raw bytes of a character cell as a QByteArray.
  static constexpr int kRawBytesRole = Qt::UserRole + 1;

  Tdump8Model(Tdump8& logic, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Every cell and the row count changed.
  void Reset();
  void CellUpdated(int col, int row);
  void SetCyrillic(bool on) { cyrillic_ = on; }
  void SetMarkTip(const std::string& pattern) { markTip_ = pattern; }

 private:
  Tdump8& logic_;
  bool cyrillic_ = true;
  std::string markTip_;
  int rows_ = 0;  // the row count the attached views know
};

// The character column as shown: windows-1251 (cyrillic) or windows-1252 characters, control
// characters (below 0x20 and 0x7F) and bytes the code page leaves undefined as the placeholder.
QString CharColumnText(const std::string& bytes, bool cyrillic = true);
constexpr char16_t kControlPlaceholder = u'\u00B7';

// What the grid's edit keys call; element addresses as the address column shows them.
struct Tdump8Editing {
  // The digitIndex-th digit typed into the cell; true when the cell is complete.
  std::function<bool(uint32_t element, int digit, int digitIndex)> typeDigit;
  std::function<void(size_t offset, uint8_t byte)> typeByte;  // a character column byte
  std::function<void(uint32_t first, uint32_t last, uint32_t value)> fill;
  std::function<void(uint32_t element, const std::string& text)> paste;
  std::function<void()> undo;
  std::function<void()> redo;
  std::function<bool(size_t offset)> edited;  // the byte is shown as edited
};

// The byte of the code page (windows-1251 when cyrillic, else windows-1252) that shows as ch in
// the character column; false for a character it cannot hold or a control character.
bool CharColumnByte(QChar ch, bool cyrillic, uint8_t& byte);

class Tdump8View : public QTableView {
  Q_OBJECT
 public:
  explicit Tdump8View(QWidget* parent = nullptr);
  ~Tdump8View() override;

  Tdump8& Logic() { return logic_; }
  Tdump8Model& Model() { return *model_; }

  // The logic's operations; the view shows the result at once.
  void LoadImage(MemoryImage& source, uint8_t width);
  void ClearImage();
  void SetShowLimit(int32_t bytes);
  // Edit mode of the logic plus the editor trigger of the view.
  void SetEditData(bool on);

  // Messages of the grid go to dialogs->ShowMessage; with none set they go to qWarning.
  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  // Scrolls back so that column 0 is the leftmost visible column.
  void ScrollToLeft();

  // The user's texts of the view (prompts, notes, the marked cells' tips).
  using Texts = Tdump8Texts;
  void SetTexts(const Texts& texts) { texts_ = texts; }
  const Texts& GetTexts() const { return texts_; }
  // Character column code page: windows-1251 when cyrillic, else windows-1252.
  void SetCyrillic(bool cyrillic);
  bool Cyrillic() const { return cyrillic_; }

  // Marks cells as differing (see Tdump8::SetMarks); tipPattern is their tool tip, %1 the other
  // side's value.
  void SetMarks(const std::vector<size_t>& offsets, const std::vector<uint8_t>& otherBytes,
                const std::string& tipPattern);
  static QColor MarkColor();
  // The text colour with the higher contrast on a cell's background (black or white).
  static QColor TextColorOn(const QColor& background);

  // Editing by keys; without hooks the keys only move and select.
  void SetEditing(Tdump8Editing editing) { editing_ = std::move(editing); }
  bool Editing() const { return static_cast<bool>(editing_.typeDigit); }
  // Bytes [from, to) of the image shown changed (to past the end: up to it): the copy follows.
  void UpdateBytes(const MemoryImage& source, size_t from, size_t to);
  static QColor EditedColor();
  bool CellEdited(int32_t col, int32_t row) const;
  // The selection's first and last element (the current cell alone without one).
  bool SelectionRange(uint32_t& first, uint32_t& last) const;
  // Delete: the fill prompt; its value fills the selection.
  void OpenFill();
  void Paste(const std::string& text);

  // The commands behind the keys (tests call them directly).
  void OpenGoTo();
  void OpenFind();
  // The open prompt line (null when none is open).
  QLineEdit* PromptLine() const { return prompt_; }
  // Go to an element address: the row scrolls into view and the cell becomes current.
  bool GoTo(const std::string& text);
  // Find from the cell after the current one (from the current cell when fromCurrent), in the
  // grid's units (Tdump8::ParseCellPattern).
  bool FindPattern(const std::string& text, bool fromCurrent);
  bool FindNext();
  // The selection (edit mode: the Shift-drag range; otherwise the cells from the Shift-click or
  // Shift-arrow anchor to the current cell) as hex text; copy puts it on the clipboard.
  std::string SelectionText() const;
  void CopySelection();

 signals:
  // The grid's click (a mouse click on a cell, or a keyboard move of the current cell); named
  // apart from QAbstractItemView::clicked, which reports mouse clicks alone.
  void gridClicked();
  // A note for the status bar (go-to and find results).
  void note(const QString& text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void updateGeometries() override;

 public:
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  // Applies a go-to's or find's outcome: the current cell and the note.
  bool Seek(const TSeek& seek);
  void MakeCurrent(int32_t col, int32_t row);
  void ExtendSelection(bool shift);
  enum class PromptKind { GoTo, Find, Fill };
  // A typed key as an edit; false when it is none (the key moves as before).
  bool EditKey(QKeyEvent* event);
  void MoveOn(int32_t col, int32_t row);
  void ShowPrompt(PromptKind kind, const std::string& placeholder, const std::string& text);
  void PlacePrompt();
  void ClosePrompt();
  void PromptDone();

  friend class Tdump8Delegate;
  void UpdateEditTriggers();
  void ShowText(const std::string& text);

  Tdump8 logic_;
  Tdump8Model* model_ = nullptr;
  Tdump8Delegate* delegate_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  bool keyMove_ = false;
  Texts texts_;
  bool cyrillic_ = true;
  QLineEdit* prompt_ = nullptr;
  PromptKind promptKind_ = PromptKind::GoTo;
  std::vector<uint8_t> lastPattern_;
  std::string lastPatternText_;
  int64_t anchorElement_ = -1;  // read-only selection anchor
  bool noteShown_ = false;      // the last go-to or find left a note
  Tdump8Editing editing_;
  // The cell digits are being typed into, and how many so far.
  int64_t entryElement_ = -1;
  int entryDigits_ = 0;
  // The byte the next character typed into the character column goes to.
  int64_t charOffset_ = -1;
  int32_t charRow_ = -1;
  uint32_t fillFirst_ = 0, fillLast_ = 0;
};

}  // namespace veldrix
