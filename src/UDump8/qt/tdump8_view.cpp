#include "UDump8/qt/tdump8_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/dialogs.h"
#include "platform/text_codec.h"

QString CharColumnText(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out += QChar(kControlPlaceholder);
    } else if (b < 0x80) {
      out += QChar(static_cast<char16_t>(b));
    } else {
      out += QString::fromUtf8(Cp1251CharToUtf8(b));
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
      if (col == Tdump8::kCharCol) return CharColumnText(text);
      return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::EditRole:
      return QString();  // the in-place editor starts empty
    case kRawBytesRole: {
      const std::string& text = logic_.Cell(col, row);
      return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::FontRole:
      if (col < Tdump8::kCharCol) return HexFont();
      return {};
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
  if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

void Tdump8Model::CellUpdated(int col, int row) {
  if (row < 0 || row >= rows_) return;
  const QModelIndex i = index(row, col);
  emit dataChanged(i, i);
}

// ---------------------------------------------------------------- delegate

class Tdump8Delegate : public QStyledItemDelegate {
 public:
  explicit Tdump8Delegate(Tdump8View* view) : QStyledItemDelegate(view), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The style draws the cell's background and focus; the text goes at (left + 2, top + 2)
    // like the grid's own cells, since a 33-pixel word cell has no room for the style's margins.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                          : QPalette::Text));
    painter->drawText(opt.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
    const QModelIndex current = view_->currentIndex();
    if (index.column() >= 1 && index.column() <= Tdump8::kCharCol &&
        view_->logic_.IsSelected(index.column(), index.row(), current.column(), current.row())) {
      painter->save();
      painter->fillRect(option.rect, QColor(0, 255, 255));
      painter->setPen(Qt::black);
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
    editor->setProperty("veldrixOpened", true);
    auto* line = static_cast<QLineEdit*>(editor);
    const std::string start = view_->logic_.BeginEdit(index.column(), index.row());
    QSignalBlocker block(line);
    line->setText(QString::fromStdString(start));
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    view_->logic_.SetEditText(index.column(), index.row(), line->text().toStdString());
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // A message box opened from inside an entry takes the focus; that must not close the
    // editor under the entry being checked.
    if (event->type() == QEvent::FocusOut && QApplication::activeModalWidget() != nullptr) {
      return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  Tdump8View* view_;
};

// ---------------------------------------------------------------- view

Tdump8View::Tdump8View(QWidget* parent) : QTableView(parent) {
  logic_.ShowMessage = [this](const std::string& text) { ShowText(text); };
  logic_.OnClick = [this] { emit clicked(); };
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

  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(18);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setDefaultSectionSize(32);
  setColumnWidth(0, 60);

  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { logic_.Click(); });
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

void Tdump8View::SetEditData(bool on) {
  logic_.SetEditData(on);
  UpdateEditTriggers();
  viewport()->update();
}

void Tdump8View::ScrollToLeft() { horizontalScrollBar()->setValue(0); }

void Tdump8View::ShowText(const std::string& text) {
  if (dialogs_) {
    dialogs_->ShowMessage(text);
  } else {
    qWarning("%s", text.c_str());
  }
}

void Tdump8View::UpdateEditTriggers() {
  if (logic_.goEditing) {
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  } else {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
}

void Tdump8View::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  QModelIndex at = indexAt(event->position().toPoint());
  if (!at.isValid()) at = currentIndex();
  logic_.MousePress(at.column(), at.row(), event->modifiers().testFlag(Qt::ShiftModifier),
                    event->button() == Qt::LeftButton);
  UpdateEditTriggers();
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

void Tdump8View::keyPressEvent(QKeyEvent* event) {
  logic_.KeyDown(event->modifiers().testFlag(Qt::ShiftModifier));
  UpdateEditTriggers();
  keyMove_ = true;
  QTableView::keyPressEvent(event);
  keyMove_ = false;
}
