#pragma once
// Tdump8View: the Qt face of the hex dump grid. A QTableView over a model that asks the Tdump8
// logic for every cell text; the view stores no cell of its own. No header row or column is
// shown (the grid has no fixed row or column), only a vertical scroll bar, rows 18 high,
// columns 32 wide by default and column 0 60 wide at creation (the window resizes them with
// QTableView::setColumnWidth).
// The character column shows the bytes as windows-1251 characters, with a placeholder glyph
// for control characters so that a row keeps its width. In edit mode the selected cells are
// painted aqua and a QLineEdit opens on value cells.
#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <string>

#include "UDump8/tdump8.h"
#include "images/memory_image.h"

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

 private:
  Tdump8& logic_;
  int rows_ = 0;  // the row count the attached views know
};

// The character column as shown: windows-1251 characters, control characters (below 0x20 and
// 0x7F) as the placeholder.
QString CharColumnText(const std::string& bytes);
constexpr char16_t kControlPlaceholder = u'\u00B7';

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

 signals:
  // The grid's click (a mouse click on a cell, or a keyboard move of the current cell).
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class Tdump8Delegate;
  void UpdateEditTriggers();
  void ShowText(const std::string& text);

  Tdump8 logic_;
  Tdump8Model* model_ = nullptr;
  Tdump8Delegate* delegate_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  bool keyMove_ = false;
};
