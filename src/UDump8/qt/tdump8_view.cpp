/*
 * Shows a memory image as a Qt table and turns mouse, key and prompt input into calls on the grid
 * logic object and on the editing callbacks. The logic holds the cells, marks and edit-mode
 * selection; the model reads them when Qt asks, the delegate paints them, and the view connects
 * the logic's hooks to both. Between events the view remembers the element whose digits are being
 * typed, the next offset in the character column, and the anchor of a Shift selection. A changed
 * row count has to be announced through the model's Reset before new rows can be indexed.
 */
#include "UDump8/qt/tdump8_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <cmath>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>

#include "platform/dialogs.h"
#include "platform/text_codec.h"

namespace veldrix {

namespace {

// windows-1252 from 0x80 to 0x9F (0: not defined); 0xA0 to 0xFF are the Latin-1 characters.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
                                      0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
                                      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D,
                                      0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
                                      0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Bytes without a printable character, those below 0x20 and 0x7F, become the placeholder, so each
// still takes up its place and the text lines up with the value cells. Outside Cyrillic mode 0x80
// gives U+20AC, while 0x81 has a zero in the table and gives the placeholder.
QString CharColumnText(const std::string& bytes, bool cyrillic) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out += QChar(kControlPlaceholder);
    } else if (b < 0x80) {
      out += QChar(static_cast<char16_t>(b));
    } else if (cyrillic) {
      out += QString::fromUtf8(Cp1251CharToUtf8(b));
    } else if (b < 0xA0) {
      // Only 0x80 to 0x9F get here, so the index stays within 0 to 31, the size of the table.
      const char16_t u = kCp1252High[b - 0x80];
      out += QChar(u != 0 ? u : kControlPlaceholder);
    } else {
      out += QChar(static_cast<char16_t>(b));
    }
  }
  return out;
}

namespace {

// Addresses and values in a fixed-pitch face 11 pixels high, the height of the window's font:
// four digits then fit a word cell of 33 pixels.
const QFont& HexFont() {
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(11);
    return f;
  }();
  return font;
}

}  // namespace

// ---------------------------------------------------------------- model

Tdump8Model::Tdump8Model(Tdump8& logic, QObject* parent)
    : QAbstractTableModel(parent), logic_(logic), rows_(logic.RowCount()) {}

// A valid parent is a cell, and cells of a flat table have no children. rows_ is the count last
// announced to Qt; the logic's own count may already differ until Reset brings the two together.
int Tdump8Model::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int Tdump8Model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : logic_.ColCount();
}

QVariant Tdump8Model::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole: {
      const std::string& text = logic_.Cell(col, row);
      if (col == Tdump8::kCharCol) return CharColumnText(text, cyrillic_);
      return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::EditRole:
      return QString();  // the in-place editor starts empty
    // Hands out the cell's bytes as the logic keeps them, before the code page conversion that
    // DisplayRole applies to the character column.
    case kRawBytesRole: {
      const std::string& text = logic_.Cell(col, row);
      return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::FontRole:
      // The character column too: one character per value cell, each as wide as the next.
      return HexFont();
    case Qt::ToolTipRole: {
      const std::string other = logic_.MarkedValue(col, row);
      if (other.empty()) return {};
      QString tip = QString::fromStdString(markTip_);
      return tip.replace(QLatin1String("%1"), QString::fromStdString(other));
    }
    default:
      return {};
  }
}

Qt::ItemFlags Tdump8Model::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only the value cells take entries, and only while the editor is allowed.
  if (logic_.goEditing && index.column() >= 1 && index.column() <= 8) f |= Qt::ItemIsEditable;
  return f;
}

void Tdump8Model::Reset() {
  // Rows are inserted or removed rather than the model reset, so the header keeps the column
  // widths the window gave it.
  const int rows = logic_.RowCount();
  // Qt requires rows_ to change between the begin and end calls, which take inclusive row numbers.
  // Growing from 4 rows to 6 announces rows 4 to 5; shrinking from 6 to 4 announces the same pair
  // as removed.
  if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  // The rows that stayed may show other contents now, so the whole grid is reported as changed. An
  // empty grid has no last row to build an index from and reports nothing.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

// A row Qt has not been told about has no valid index, so an update for it is dropped.
void Tdump8Model::CellUpdated(int col, int row) {
  if (row < 0 || row >= rows_) return;
  const QModelIndex i = index(row, col);
  emit dataChanged(i, i);
}

// ---------------------------------------------------------------- delegate

class Tdump8Delegate : public QStyledItemDelegate {
 public:
  explicit Tdump8Delegate(Tdump8View* view) : QStyledItemDelegate(view), view_(view) {}

  // Paints in layers: the style's background without text, then the text, then, for cells in the
  // logic's selection, a solid fill with the text drawn once more on top. The last layer hides the
  // mark and edited colours.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The style draws the cell's background and focus; the text goes at (left + 2, top + 2)
    // like the grid's own cells, since a 33-pixel word cell has no room for the style's margins.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text emptied the style paints only background and focus; the copy taken above is
    // drawn by hand further down.
    opt.text.clear();
    // A mark takes precedence over an edit: a cell that is both gets the mark's background, and
    // the pen below is chosen in the same order.
    const bool marked = view_->logic_.IsMarked(index.column(), index.row());
    if (marked) {
      opt.backgroundBrush = Tdump8View::MarkColor();
    } else if (view_->CellEdited(index.column(), index.row())) {
      opt.backgroundBrush = Tdump8View::EditedColor();
    }
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    painter->setFont(opt.font);
    const bool highlighted = (opt.state & QStyle::State_Selected) != 0;
    const bool edited = view_->CellEdited(index.column(), index.row());
    // On a cell Qt shows as selected the highlight is the background, so the pen must come from
    // the palette and not be matched to the mark or edited colour.
    painter->setPen((marked || edited) && !highlighted
                        ? Tdump8View::TextColorOn(marked ? Tdump8View::MarkColor()
                                                         : Tdump8View::EditedColor())
                        : opt.palette.color(highlighted ? QPalette::HighlightedText
                                                        : QPalette::Text));
    painter->drawText(opt.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
    // Column 0, the addresses, is left out of the selection colour. The current cell is passed
    // along because the logic judges the selection relative to it.
    const QModelIndex current = view_->currentIndex();
    if (index.column() >= 1 && index.column() <= Tdump8::kCharCol &&
        view_->logic_.IsSelected(index.column(), index.row(), current.column(), current.row())) {
      painter->save();
      const QColor selection(0, 255, 255);
      painter->fillRect(option.rect, selection);
      painter->setPen(Tdump8View::TextColorOn(selection));
      const QVariant font = index.data(Qt::FontRole);
      painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
      painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        index.data(Qt::DisplayRole).toString());
      painter->restore();
    }
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    const int col = index.column();
    const int row = index.row();
    Tdump8View* view = view_;
    // Every change of the editor's text goes to the grid, as the in-place editor of the
    // original grid does.
    connect(editor, &QLineEdit::textChanged, editor, [view, col, row](const QString& text) {
      view->logic_.SetEditText(col, row, text.toStdString());
    });
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Called when the editor opens and again on every data change of its cell; only the
    // opening counts.
    if (editor->property("veldrixOpened").toBool()) return;
    // The flag sits on the editor widget, so each newly created editor starts without it and is
    // filled once. Without it a data change during typing would overwrite the entry.
    editor->setProperty("veldrixOpened", true);
    auto* line = static_cast<QLineEdit*>(editor);
    const std::string start = view_->logic_.BeginEdit(index.column(), index.row());
    // setText would emit textChanged, and the handler from createEditor would then pass the
    // starting text to SetEditText as if the user had typed it.
    QSignalBlocker block(line);
    line->setText(QString::fromStdString(start));
  }

  // The entry goes straight to the logic instead of through the model's setData, by the same call
  // that each keystroke makes.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    view_->logic_.SetEditText(index.column(), index.row(), line->text().toStdString());
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // A message box opened from inside an entry takes the focus; that must not close the
    // editor under the entry being checked.
    if (event->type() == QEvent::FocusOut && QApplication::activeModalWidget() != nullptr) {
      // Returning false lets the editor still receive the event; only the base class's reaction,
      // committing and closing the editor, is skipped.
      return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  Tdump8View* view_;
};

// ---------------------------------------------------------------- view

Tdump8View::Tdump8View(QWidget* parent) : QTableView(parent) {
  // The hooks are set before the model is created, which is why those that use model_ test it
  // first.
  logic_.ShowMessage = [this](const std::string& text) { ShowText(text); };
  logic_.OnClick = [this] { emit gridClicked(); };
  logic_.Repaint = [this] { viewport()->update(); };
  logic_.Refilled = [this] {
    if (model_) model_->Reset();
  };
  logic_.CellChanged = [this](int32_t col, int32_t row) {
    if (model_) model_->CellUpdated(col, row);
  };

  model_ = new Tdump8Model(logic_, this);
  delegate_ = new Tdump8Delegate(this);
  setModel(model_);
  setItemDelegate(delegate_);

  // No fixed row or column.
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);

  // The style's minimum section size could be larger than the 18-pixel rows and narrow word
  // columns used here, so it is lowered before the sizes are set.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(18);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setDefaultSectionSize(32);
  setColumnWidth(0, 60);

  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { logic_.Click(); });
  // This has to follow setModel, which installs a new selection model. The current cell also
  // changes on mouse and program moves; keyMove_ is set only while the base class handles a key,
  // so a click is reported here for key moves alone and mouse clicks are left to the connection
  // above.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) {
            if (keyMove_) logic_.Click();
          });
  UpdateEditTriggers();
}

Tdump8View::~Tdump8View() {
  // The hooks point into this view; the logic must not call them while the view is torn down.
  logic_.Refilled = nullptr;
  logic_.CellChanged = nullptr;
  logic_.Repaint = nullptr;
}

void Tdump8View::LoadImage(MemoryImage& source, uint8_t width) {
  logic_.LoadImage(source, width);
  viewport()->update();
}

void Tdump8View::ClearImage() {
  logic_.ClearImage();
  viewport()->update();
}

void Tdump8View::SetShowLimit(int32_t bytes) { logic_.SetShowLimit(bytes); }

// The edit triggers depend on goEditing in the logic, so they are set again after the mode
// changes.
void Tdump8View::SetEditData(bool on) {
  logic_.SetEditData(on);
  UpdateEditTriggers();
  viewport()->update();
}

void Tdump8View::ScrollToLeft() { horizontalScrollBar()->setValue(0); }

// The columns add up a little wider than the view; scrolling sideways to show the rest of the
// character column would push the address column out of sight. The view only scrolls rows.
void Tdump8View::updateGeometries() {
  QTableView::updateGeometries();
  // The base class works out a scroll range each time, so the range must be zeroed after its call;
  // before it, the setting would be lost.
  horizontalScrollBar()->setRange(0, 0);
}

void Tdump8View::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableView::scrollTo(index, hint);
  horizontalScrollBar()->setValue(0);
}

// The prompt is a plain child outside any layout and would keep its old place and width if it were
// not moved here.
void Tdump8View::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  PlacePrompt();
}

void Tdump8View::PlacePrompt() {
  if (!prompt_) return;
  const int h = prompt_->sizeHint().height();
  // In a view 300 pixels high, a prompt 22 pixels high starts at 278 and spans the full width,
  // lying over the lowest rows.
  prompt_->setGeometry(0, height() - h, width(), h);
}

// An open prompt is reused: asking for another kind replaces its kind, placeholder and text
// instead of adding a second line. The connection and event filter are therefore made only on
// creation.
void Tdump8View::ShowPrompt(PromptKind kind, const std::string& placeholder,
                            const std::string& text) {
  // The go-to and find prompt: a line along the bottom edge, there only while it is asked.
  if (!prompt_) {
    prompt_ = new QLineEdit(this);
    prompt_->setObjectName(QStringLiteral("GridPrompt"));
    connect(prompt_, &QLineEdit::returnPressed, this, [this] { PromptDone(); });
    prompt_->installEventFilter(this);
  }
  promptKind_ = kind;
  prompt_->setPlaceholderText(QString::fromStdString(placeholder));
  prompt_->setText(QString::fromStdString(text));
  prompt_->selectAll();
  PlacePrompt();
  prompt_->show();
  prompt_->raise();
  prompt_->setFocus();
}

void Tdump8View::ClosePrompt() {
  if (!prompt_) return;
  prompt_->hide();
  // Closing is started from the prompt's own returnPressed signal or from its event filter, so
  // deleting it at once would destroy an object still in use. Clearing the pointer right away lets
  // the next request build a new one.
  prompt_->deleteLater();
  prompt_ = nullptr;
  setFocus();
}

QColor Tdump8View::MarkColor() { return QColor(255, 176, 96); }

// The test is the two contrast ratios multiplied out, so black is chosen from a luminance of about
// 0.179 upward. Cyan has 0.7152 + 0.0722 = 0.7874 and gets black text.
QColor Tdump8View::TextColorOn(const QColor& background) {
  // Black or white, whichever differs more in relative luminance from the background: the
  // mark's own colour decides, not the palette's text colour (light in a dark palette).
  auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * channel(background.redF()) + 0.7152 * channel(background.greenF()) +
                   0.0722 * channel(background.blueF());
  // Contrast with black (l + 0.05) / 0.05 against that with white 1.05 / (l + 0.05).
  return (l + 0.05) * (l + 0.05) >= 0.05 * 1.05 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor Tdump8View::EditedColor() { return QColor(255, 240, 128); }

// Inverts CharColumnText by trying each byte in turn, so typing and display cannot disagree about
// the code page. The placeholder is refused because it stands for many bytes. The lowest matching
// byte wins, and byte is left untouched when the result is false.
bool CharColumnByte(QChar ch, bool cyrillic, uint8_t& byte) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    const QString shown = CharColumnText(std::string(1, static_cast<char>(b)), cyrillic);
    if (shown.size() == 1 && shown[0] == ch && ch != QChar(kControlPlaceholder)) {
      byte = static_cast<uint8_t>(b);
      return true;
    }
  }
  return false;
}

bool Tdump8View::CellEdited(int32_t col, int32_t row) const {
  if (!editing_.edited || col < 1 || col > 8 || row < 0) return false;
  const size_t cell = logic_.CellSize();
  const size_t first = cell * Tdump8::ElementIndex(col, row);
  // The last row may be only partly filled; cells past the shown bytes are never reported as
  // edited.
  if (first >= logic_.ShownBytes()) return false;
  // One changed byte is enough to mark the cell. With two-byte cells, element 10 covers offsets 20
  // and 21.
  for (size_t i = 0; i < cell; ++i) {
    if (editing_.edited(first + i)) return true;
  }
  return false;
}

// A true result from the logic leads to a full Reset; otherwise only the rows touched by the
// half-open range are reported. With two-byte cells a row has 16 bytes, so from 20 to 40 reports
// rows 1 to 2, the last being 39 / 16.
void Tdump8View::UpdateBytes(const MemoryImage& source, size_t from, size_t to) {
  if (logic_.UpdateBytes(source, from, to)) {
    model_->Reset();
  } else {
    const size_t rowBytes = 8 * logic_.CellSize();
    // The end is cut to the source's size, and a range left empty by that reports no rows.
    to = std::min(to, source.Size());
    if (from < to) {
      const int first = static_cast<int>(from / rowBytes);
      const int last = static_cast<int>((to - 1) / rowBytes);
      emit model_->dataChanged(model_->index(first, 0), model_->index(last, Tdump8::kCharCol));
    }
  }
  viewport()->update();
}

// Yields inclusive element numbers, lower one first. In edit mode the logic's anchor and end are
// used if they differ; outside it the view's own anchor and the current cell are used. With
// neither a selection nor a current cell it returns false and leaves both arguments as they were.
bool Tdump8View::SelectionRange(uint32_t& first, uint32_t& last) const {
  const QModelIndex current = currentIndex();
  if (logic_.editdata &&
      !(logic_.AnchorCol == logic_.EndCol && logic_.AnchorRow == logic_.EndRow)) {
    first = Tdump8::ElementIndex(logic_.AnchorCol, logic_.AnchorRow);
    last = Tdump8::ElementIndex(logic_.EndCol, logic_.EndRow);
  } else if (current.isValid()) {
    last = Tdump8::ElementIndex(current.column(), current.row());
    first = anchorElement_ >= 0 && !logic_.editdata ? static_cast<uint32_t>(anchorElement_) : last;
  } else {
    return false;
  }
  if (first > last) std::swap(first, last);
  return true;
}

void Tdump8View::OpenFill() {
  // The range is stored now because the answer arrives later, from the prompt, and the fill must
  // apply to the cells selected when it was asked for.
  if (!editing_.fill || !SelectionRange(fillFirst_, fillLast_)) return;
  // The erased value of the cells is offered: FF for bytes, all the cell's bits for words.
  char erased[16];
  std::snprintf(erased, sizeof erased, "%X",
                static_cast<unsigned>(logic_.WidthMask(logic_.BitWidth)));
  ShowPrompt(PromptKind::Fill, texts_.fillPrompt, logic_.CellSize() > 1 ? erased : "FF");
}

void Tdump8View::Paste(const std::string& text) {
  const QModelIndex current = currentIndex();
  if (!editing_.paste || !current.isValid() || text.empty()) return;
  // Pasting ends a half-typed cell, so the next digit counts as a first digit again.
  entryElement_ = -1;
  editing_.paste(Tdump8::ElementIndex(current.column(), current.row()), text);
}

// Column 9 wraps to column 1 of the next row. After the last cell of the grid nothing moves. The
// anchor goes along, so a later Shift move selects from the new cell.
void Tdump8View::MoveOn(int32_t col, int32_t row) {
  if (col > 8) {
    col = 1;
    ++row;
  }
  if (row >= logic_.RowCount()) return;
  const QModelIndex at = model_->index(row, col);
  setCurrentIndex(at);
  anchorElement_ = Tdump8::ElementIndex(col, row);
}

// Returns true when the key was used up; false sends it on to the ordinary navigation in
// keyPressEvent. In the logic's edit mode it declines every key, leaving them to the in-place
// editor.
bool Tdump8View::EditKey(QKeyEvent* event) {
  if (!Editing() || logic_.editdata) return false;
  // Digits from the numeric keypad carry this modifier and would otherwise fail the comparisons
  // below.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->matches(QKeySequence::Undo)) {
    entryElement_ = -1;
    if (editing_.undo) editing_.undo();
    return true;
  }
  // The platform's own redo shortcut may be just one of these combinations, so both common ones
  // are accepted everywhere.
  if (event->matches(QKeySequence::Redo) ||
      (mods == Qt::ControlModifier && event->key() == Qt::Key_Y) ||
      (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Z)) {
    entryElement_ = -1;
    if (editing_.redo) editing_.redo();
    return true;
  }
  if (event->matches(QKeySequence::Paste)) {
    Paste(QGuiApplication::clipboard()->text().toStdString());
    return true;
  }
  if (mods == Qt::NoModifier && event->key() == Qt::Key_Delete) {
    entryElement_ = -1;
    OpenFill();
    return true;
  }
  const QString typed = event->text();
  // Arrow keys and the like carry no text and leave here. Shift is allowed, since capital A to F
  // need it.
  if (typed.size() != 1 || (mods & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  const int32_t col = current.column(), row = current.row();
  const QChar ch = typed[0];
  if (col >= 1 && col <= 8) {
    // Letters count from 10 in either case: 'b' becomes 'B' - 'A' + 10 = 11. Other characters give
    // -1 and are not consumed.
    const int digit = ch.isDigit() ? ch.digitValue()
                      : (ch.toUpper() >= QLatin1Char('A') && ch.toUpper() <= QLatin1Char('F'))
                          ? ch.toUpper().unicode() - 'A' + 10
                          : -1;
    if (digit < 0) return false;
    const uint32_t element = Tdump8::ElementIndex(col, row);
    // Typing in a different cell than the last digit's starts the count over, so digits never
    // carry over from one cell to another.
    if (entryElement_ != static_cast<int64_t>(element)) {
      entryElement_ = element;
      entryDigits_ = 0;
    }
    // The callback receives the digit's position, 0 for the first, and answers whether the cell is
    // now full; only then does the current cell advance.
    const bool complete = editing_.typeDigit(element, digit, entryDigits_++);
    if (complete) {
      entryElement_ = -1;
      MoveOn(col + 1, row);
    }
    return true;
  }
  if (col == Tdump8::kCharCol && editing_.typeByte) {
    uint8_t byte = 0;
    if (!CharColumnByte(ch, cyrillic_, byte)) return false;
    const size_t rowBytes = 8 * logic_.CellSize();
    // Typing begins at the row's first byte and continues from there. Another row, or a mouse
    // press, which sets the offset to -1, starts at a row's beginning again.
    if (charRow_ != row || charOffset_ < 0) {
      charRow_ = row;
      charOffset_ = static_cast<int64_t>(rowBytes * static_cast<size_t>(row));
    }
    editing_.typeByte(static_cast<size_t>(charOffset_), byte);
    ++charOffset_;
    // With 16-byte rows, row 2 holds offsets 32 to 47. After 47 the offset is 48 and the current
    // cell moves to row 3; setting charRow_ as well keeps the next character from being taken for
    // a fresh start.
    if (static_cast<size_t>(charOffset_) >= rowBytes * static_cast<size_t>(row + 1) &&
        row + 1 < logic_.RowCount()) {
      setCurrentIndex(model_->index(row + 1, Tdump8::kCharCol));
      charRow_ = row + 1;
    }
    return true;
  }
  return false;
}

void Tdump8View::SetCyrillic(bool cyrillic) {
  if (cyrillic_ == cyrillic) return;
  cyrillic_ = cyrillic;
  model_->SetCyrillic(cyrillic);
  model_->Reset();
}

// Marks are painted by the delegate straight from the logic, so repainting the viewport is enough
// and no data change is announced.
void Tdump8View::SetMarks(const std::vector<size_t>& offsets,
                          const std::vector<uint8_t>& otherBytes, const std::string& tipPattern) {
  model_->SetMarkTip(tipPattern);
  logic_.SetMarks(offsets, otherBytes);
  viewport()->update();
}

// The anchor moves too, so a Shift move after a jump or a search selects from the cell just
// reached.
void Tdump8View::MakeCurrent(int32_t col, int32_t row) {
  const QModelIndex at = model_->index(row, col);
  selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
  scrollTo(at, QAbstractItemView::EnsureVisible);
  anchorElement_ = Tdump8::ElementIndex(col, row);
}

void Tdump8View::OpenGoTo() { ShowPrompt(PromptKind::GoTo, texts_.goToPrompt, ""); }

void Tdump8View::OpenFind() {
  // A grid of words takes words, as its cells show them.
  ShowPrompt(PromptKind::Find, logic_.CellSize() > 1 ? texts_.findWordsPrompt : texts_.findPrompt,
             lastPatternText_);
}

void Tdump8View::PromptDone() {
  // The text has to be read first, because ClosePrompt clears prompt_.
  const std::string text = prompt_->text().toStdString();
  ClosePrompt();
  if (promptKind_ == PromptKind::GoTo) {
    GoTo(text);
  } else if (promptKind_ == PromptKind::Fill) {
    uint32_t value = 0;
    std::vector<uint8_t> bytes;
    std::string digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.erase(digits.begin());
    while (!digits.empty() && digits.back() == ' ') digits.pop_back();
    // Two hex digits per byte are the limit: a two-byte cell takes up to four, so "12345" is
    // refused before it is parsed.
    bool bad = digits.empty() || digits.size() > 2 * logic_.CellSize();
    if (!bad) value = Tdump8::ParseHex(digits, bad);
    if (bad) {
      std::string note = texts_.badFill;
      const size_t at = note.find("%1");
      if (at != std::string::npos) note.replace(at, 2, text);
      noteShown_ = true;
      // The local string hides the signal of the same name, hence the explicit this.
      emit this->note(QString::fromStdString(note));
      return;
    }
    editing_.fill(fillFirst_, fillLast_, value);
  } else {
    FindPattern(text, true);
  }
}

bool Tdump8View::Seek(const TSeek& seek) {
  // A failure leaves the current cell where it is; a success clears a note shown before.
  if (seek.found) MakeCurrent(seek.col, seek.row);
  // A note can come with a found cell as well as with a failure. The empty note is sent only if
  // one is showing, so ordinary searches do not clear the receiver's text each time.
  if (!seek.note.empty()) {
    emit note(QString::fromStdString(seek.note));
    noteShown_ = true;
  } else if (noteShown_) {
    emit note(QString());
    noteShown_ = false;
  }
  return seek.found;
}

bool Tdump8View::GoTo(const std::string& text) { return Seek(logic_.SeekAddress(text, texts_)); }

// Only text that parses is remembered for FindNext, so a mistyped pattern does not displace the
// last usable one. It is still passed to the logic, which supplies the note. Without a current
// cell the search gets column 0 and row -1.
bool Tdump8View::FindPattern(const std::string& text, bool fromCurrent) {
  std::vector<uint8_t> pattern;
  bool cells = true;
  if (logic_.ParseCellPattern(text, pattern, cells)) {
    lastPattern_ = pattern;
    lastPatternText_ = text;
  }
  const QModelIndex current = currentIndex();
  const int32_t col = current.isValid() ? current.column() : 0;
  const int32_t row = current.isValid() ? current.row() : -1;
  return Seek(logic_.SeekPattern(text, col, row, fromCurrent, texts_));
}

// With no pattern remembered yet, F3 opens the find prompt and reports nothing found.
bool Tdump8View::FindNext() {
  if (lastPattern_.empty()) {
    OpenFind();
    return false;
  }
  return FindPattern(lastPatternText_, false);
}

// Picks its range by the same rules as SelectionRange but passes the ends on unsorted, from anchor
// to current or end cell.
std::string Tdump8View::SelectionText() const {
  const QModelIndex current = currentIndex();
  uint32_t first = 0, last = 0;
  if (logic_.editdata &&
      !(logic_.AnchorCol == logic_.EndCol && logic_.AnchorRow == logic_.EndRow)) {
    first = Tdump8::ElementIndex(logic_.AnchorCol, logic_.AnchorRow);
    last = Tdump8::ElementIndex(logic_.EndCol, logic_.EndRow);
  } else if (current.isValid()) {
    last = Tdump8::ElementIndex(current.column(), current.row());
    first = anchorElement_ >= 0 && !logic_.editdata ? static_cast<uint32_t>(anchorElement_) : last;
  } else {
    return {};
  }
  return logic_.CopyText(first, last);
}

void Tdump8View::CopySelection() {
  const std::string text = SelectionText();
  // An empty selection leaves the clipboard's contents alone.
  if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// Outside edit mode a Shift-click or Shift-arrow extends the selection from the anchor to the
// current cell like a text selection; any other move makes the current cell the anchor.
void Tdump8View::ExtendSelection(bool shift) {
  if (logic_.editdata) return;
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  const uint32_t element = Tdump8::ElementIndex(current.column(), current.row());
  if (!shift || anchorElement_ < 0) {
    anchorElement_ = element;
    return;
  }
  uint32_t first = static_cast<uint32_t>(anchorElement_);
  uint32_t last = element;
  if (first > last) std::swap(first, last);
  QItemSelection range;
  // Selects like running text, with partial first and last rows. Elements 6 to 17 become columns 7
  // to 8 of row 0, all eight of row 1 and columns 1 to 2 of row 2.
  for (uint32_t row = first / 8; row <= last / 8; ++row) {
    const int c0 = row == first / 8 ? static_cast<int>(first % 8) + 1 : 1;
    const int c1 = row == last / 8 ? static_cast<int>(last % 8) + 1 : 8;
    range.select(model_->index(static_cast<int>(row), c0),
                 model_->index(static_cast<int>(row), c1));
  }
  // The view's single-selection mode limits only what the user's own clicks select; a range set
  // through the selection model is accepted, and the current cell stays put.
  selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

void Tdump8View::ShowText(const std::string& text) {
  if (dialogs_) {
    dialogs_->ShowMessage(text);
  } else {
    qWarning("%s", text.c_str());
  }
}

// The model's flags consult goEditing too, but Qt does not watch it, so this is called after each
// event that may have switched it.
void Tdump8View::UpdateEditTriggers() {
  if (logic_.goEditing) {
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  } else {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
}

void Tdump8View::mousePressEvent(QMouseEvent* event) {
  // A click ends the digits being typed: the next digit starts a cell anew.
  entryElement_ = -1;
  charOffset_ = -1;
  // The base class goes first so that the pressed cell is already current when ExtendSelection
  // reads it.
  QTableView::mousePressEvent(event);
  QModelIndex at = indexAt(event->position().toPoint());
  // A press beside the cells counts for the current one; without a current cell the logic receives
  // -1 for both column and row.
  if (!at.isValid()) at = currentIndex();
  logic_.MousePress(at.column(), at.row(), event->modifiers().testFlag(Qt::ShiftModifier),
                    event->button() == Qt::LeftButton);
  UpdateEditTriggers();
  if (event->button() == Qt::LeftButton) {
    ExtendSelection(event->modifiers().testFlag(Qt::ShiftModifier));
  }
}

void Tdump8View::mouseMoveEvent(QMouseEvent* event) {
  QTableView::mouseMoveEvent(event);
  if (logic_.Selecting) {
    // The drag moves the current cell, which is the end of the selection being drawn.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at != currentIndex()) {
      selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    }
  }
  // The logic is given the current cell, not the one under the pointer, so a drag that leaves the
  // cells keeps its last end.
  const QModelIndex current = currentIndex();
  logic_.MouseMove(event->modifiers().testFlag(Qt::ShiftModifier), current.column(), current.row());
}

void Tdump8View::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  QModelIndex at = indexAt(event->position().toPoint());
  if (!at.isValid()) at = currentIndex();
  logic_.MouseRelease(at.column(), at.row(), event->button() == Qt::LeftButton);
  UpdateEditTriggers();
}

// Shortcuts come first, then typed entries, and only keys neither has used reach the logic and the
// table's navigation.
void Tdump8View::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_G) {
    OpenGoTo();
    return;
  }
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_F) {
    OpenFind();
    return;
  }
  if (mods == Qt::NoModifier && event->key() == Qt::Key_F3) {
    FindNext();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  if (EditKey(event)) return;
  // The logic learns the Shift state before the base class moves the current cell.
  logic_.KeyDown(mods.testFlag(Qt::ShiftModifier));
  UpdateEditTriggers();
  keyMove_ = true;
  const QModelIndex before = currentIndex();
  QTableView::keyPressEvent(event);
  keyMove_ = false;
  // Keys that move nothing, such as a modifier alone, must not touch the anchor; a call without
  // Shift would reset it.
  if (currentIndex() != before) ExtendSelection(mods.testFlag(Qt::ShiftModifier));
}

bool Tdump8View::eventFilter(QObject* watched, QEvent* event) {
  if (prompt_ && watched == prompt_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    ClosePrompt();
    // Escape is consumed here, so it closes the prompt without also reaching a surrounding window.
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace veldrix
