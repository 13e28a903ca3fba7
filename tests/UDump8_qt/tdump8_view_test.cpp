// The Qt view of the hex dump grid: the model shows the logic's cells, the character column is
// drawn as windows-1251 with placeholders, selected cells are painted aqua, the in-place editor
// and the mouse hooks reach the logic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <optional>
#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "platform/dialogs.h"

void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

class RecordingDialogs : public Dialogs {
 public:
  std::vector<std::string> messages;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowError(const std::string& text) override { messages.push_back("error: " + text); }
  std::optional<std::string> OpenFile(FileDialogState&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(FileDialogState&) override { return std::nullopt; }
};

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + 5);
  return v;
}

QString Text(Tdump8View& view, int row, int col, int role = Qt::DisplayRole) {
  return view.Model().data(view.Model().index(row, col), role).toString();
}

void ExpectModelMatchesLogic(Tdump8View& view) {
  Tdump8& logic = view.Logic();
  ASSERT_EQ(view.Model().rowCount(), logic.RowCount());
  ASSERT_EQ(view.Model().columnCount(), 10);
  for (int r = 0; r < logic.RowCount(); ++r) {
    for (int c = 0; c < 9; ++c) {
      ASSERT_EQ(Text(view, r, c), QString::fromStdString(logic.Cell(c, r))) << r << "," << c;
    }
    const std::string& raw = logic.Cell(9, r);
    ASSERT_EQ(Text(view, r, 9), CharColumnText(raw)) << r;
    ASSERT_EQ(view.Model().data(view.Model().index(r, 9), Tdump8Model::kRawBytesRole).toByteArray(),
              QByteArray(raw.data(), static_cast<qsizetype>(raw.size())));
  }
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(target, &event);
}

QPoint CellCenter(Tdump8View& view, int col, int row) {
  return view.visualRect(view.Model().index(row, col)).center();
}

TEST(Tdump8View, CreationLayout) {
  Tdump8View view(nullptr);
  EXPECT_TRUE(view.horizontalHeader()->isHidden());
  EXPECT_TRUE(view.verticalHeader()->isHidden());
  EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(view.Model().rowCount(), 16);
  EXPECT_EQ(view.rowHeight(0), 18);
  EXPECT_EQ(view.rowHeight(15), 18);
  EXPECT_EQ(view.columnWidth(0), 60);
  for (int c = 1; c < 10; ++c) EXPECT_EQ(view.columnWidth(c), 32) << c;
  EXPECT_EQ(Text(view, 15, 0), "00000078");
}

TEST(Tdump8View, ModelTextsFollowTheLogicAcrossLoads) {
  Tdump8View view(nullptr);
  view.setColumnWidth(9, 132);
  view.SetShowLimit(4096);
  MemoryImage image(Ramp(1000));
  view.LoadImage(image, 16);
  EXPECT_EQ(view.Model().rowCount(), 63);
  ExpectModelMatchesLogic(view);
  EXPECT_EQ(view.rowHeight(62), 18);
  MemoryImage small(Ramp(130));
  view.LoadImage(small, 8);
  EXPECT_EQ(view.Model().rowCount(), 17);
  ExpectModelMatchesLogic(view);
  view.Logic().SetAddrHex(false);
  ExpectModelMatchesLogic(view);
  view.ClearImage();
  EXPECT_EQ(view.Model().rowCount(), 16);
  ExpectModelMatchesLogic(view);
  EXPECT_EQ(view.columnWidth(9), 132) << "loads keep the window's column widths";
}

TEST(Tdump8View, CharacterColumnShowsPlaceholdersAndCyrillic) {
  EXPECT_EQ(CharColumnText(std::string("\x00\x1F\x41\x7F\xC0\xFF\xA8\x20", 8)),
            QString::fromUtf16(u"\u00B7\u00B7A\u00B7\u0410\u044F\u0401 "));
  Tdump8View view(nullptr);
  MemoryImage image(std::vector<uint8_t>{0xCF, 0xE8, 0xEA, 0x0A, 0x0D, 0x00, 0x31, 0x98});
  view.LoadImage(image, 8);
  EXPECT_EQ(Text(view, 0, 9), QString::fromUtf16(u"\u041F\u0438\u043A\u00B7\u00B7\u00B71\uFFFD"));
  EXPECT_EQ(Text(view, 0, 9).size(), 8) << "one glyph per byte";
}

TEST(Tdump8View, SelectedCellsArePaintedAqua) {
  Tdump8View view(nullptr);
  view.resize(500, 400);
  MemoryImage image(Ramp(64));
  view.LoadImage(image, 8);
  view.SetEditData(true);
  Tdump8& logic = view.Logic();
  logic.AnchorCol = 7;
  logic.AnchorRow = 1;
  logic.EndCol = 2;
  logic.EndRow = 2;
  view.show();
  QApplication::processEvents();
  const QImage shot = view.viewport()->grab().toImage();
  auto pixel = [&](int col, int row) {
    const QRect rect = view.visualRect(view.Model().index(row, col));
    return QColor(shot.pixel(rect.right() - 3, rect.bottom() - 3));
  };
  const QColor aqua(0, 255, 255);
  for (auto [col, row] : std::vector<std::pair<int, int>>{{7, 1}, {8, 1}, {9, 1}, {1, 2}, {2, 2}}) {
    EXPECT_EQ(pixel(col, row), aqua) << col << "," << row;
  }
  for (auto [col, row] : std::vector<std::pair<int, int>>{{6, 1}, {0, 1}, {0, 2}, {3, 2}, {5, 0}}) {
    EXPECT_NE(pixel(col, row), aqua) << col << "," << row;
  }
  view.SetEditData(false);
  QApplication::processEvents();
  const QImage plain = view.viewport()->grab().toImage();
  const QRect rect = view.visualRect(view.Model().index(1, 8));
  EXPECT_NE(QColor(plain.pixel(rect.right() - 3, rect.bottom() - 3)), aqua)
      << "no highlight outside edit mode";
}

TEST(Tdump8View, EditorChecksEveryChangeAndWritesTheCopy) {
  RecordingDialogs dialogs;
  Tdump8View view(nullptr);
  view.SetDialogs(&dialogs);
  MemoryImage image(std::vector<uint8_t>{0x11, 0x22});
  view.LoadImage(image, 8);
  view.resize(500, 400);
  view.show();
  view.SetEditData(true);
  const QModelIndex cell = view.Model().index(0, 1);
  view.setCurrentIndex(cell);
  view.edit(cell);
  auto* editor = view.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "") << "the editor starts empty";
  EXPECT_EQ(view.Logic().OldText, "11");

  editor->setText("1ff");
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{Tdump8::kRangeText});
  EXPECT_EQ(Text(view, 0, 1), "11");
  EXPECT_EQ(editor->text(), "1ff");
  editor->setText("ab");
  EXPECT_EQ(Text(view, 0, 1), "ab");
  EXPECT_EQ(editor->text(), "ab") << "a data change of the cell does not reset the editor";
  EXPECT_EQ(view.Logic().ImageCopy.Bytes(), (std::vector<uint8_t>{0xAB, 0x22}));

  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  QApplication::processEvents();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(view.Logic().ImageCopy.Bytes(), (std::vector<uint8_t>{0xAB, 0x22}));
  EXPECT_EQ(image.Bytes(), (std::vector<uint8_t>{0x11, 0x22})) << "the source is never written";
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view.findChild<QLineEdit*>(), nullptr) << "Enter closes the editor";
}

TEST(Tdump8View, NoEditorOutsideEditModeOrOnTheCharacterColumn) {
  Tdump8View view(nullptr);
  MemoryImage image(std::vector<uint8_t>{0x11, 0x22});
  view.LoadImage(image, 8);
  view.resize(500, 400);
  view.show();
  view.edit(view.Model().index(0, 1));
  EXPECT_EQ(view.findChild<QLineEdit*>(), nullptr);
  view.SetEditData(true);
  view.edit(view.Model().index(0, 9));
  view.edit(view.Model().index(0, 0));
  EXPECT_EQ(view.findChild<QLineEdit*>(), nullptr);
}

TEST(Tdump8View, ShiftDragWithTheMouseReportsTheSelection) {
  Tdump8View view(nullptr);
  MemoryImage image(Ramp(64));
  view.LoadImage(image, 8);
  view.resize(500, 400);
  view.show();
  QApplication::processEvents();
  view.SetEditData(true);
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  view.Logic().OnChange = [&](Tdump8&, TOutInf& info) { changes.emplace_back(info.First, info.Last); };
  QWidget* vp = view.viewport();
  const auto shift = Qt::ShiftModifier;
  SendMouse(vp, QEvent::MouseButtonPress, CellCenter(view, 3, 2), Qt::LeftButton, Qt::LeftButton, shift);
  EXPECT_TRUE(view.Logic().Selecting);
  EXPECT_FALSE(view.Logic().goEditing);
  SendMouse(vp, QEvent::MouseMove, CellCenter(view, 4, 1), Qt::NoButton, Qt::LeftButton, shift);
  SendMouse(vp, QEvent::MouseMove, CellCenter(view, 5, 0), Qt::NoButton, Qt::LeftButton, shift);
  EXPECT_EQ(view.currentIndex(), view.Model().index(0, 5));
  EXPECT_TRUE(view.Logic().IsSelected(4, 1, 5, 0));
  SendMouse(vp, QEvent::MouseButtonRelease, CellCenter(view, 5, 0), Qt::LeftButton, Qt::NoButton, shift);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (std::pair<uint32_t, uint32_t>{4, 18}));
  EXPECT_FALSE(view.Logic().Selecting);
  EXPECT_TRUE(view.Logic().goEditing);
}

TEST(Tdump8View, ClickEmitsClickedThenReportsTheLastSelection) {
  Tdump8View view(nullptr);
  view.resize(500, 400);
  view.show();
  QApplication::processEvents();
  std::vector<std::string> events;
  QObject::connect(&view, &Tdump8View::clicked, [&] { events.push_back("clicked"); });
  view.Logic().OnChange = [&](Tdump8&, TOutInf&) { events.push_back("change"); };
  const QPoint at = CellCenter(view, 2, 3);
  SendMouse(view.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  SendMouse(view.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(events, (std::vector<std::string>{"clicked", "change"}));
  EXPECT_EQ(view.currentIndex(), view.Model().index(3, 2));
}

TEST(Tdump8View, KeyboardMoveOfTheCurrentCellIsAClick) {
  Tdump8View view(nullptr);
  view.resize(500, 400);
  view.show();
  QApplication::processEvents();
  view.setCurrentIndex(view.Model().index(1, 1));
  int clicks = 0;
  QObject::connect(&view, &Tdump8View::clicked, [&] { ++clicks; });
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&view, &down);
  EXPECT_EQ(view.currentIndex(), view.Model().index(2, 1));
  EXPECT_EQ(clicks, 1);
  view.setCurrentIndex(view.Model().index(5, 5));
  EXPECT_EQ(clicks, 1) << "a move by the program is no click";
}

TEST(Tdump8View, MessagesGoToTheDialogs) {
  RecordingDialogs dialogs;
  Tdump8View view(nullptr);
  view.SetDialogs(&dialogs);
  MemoryImage image(Ramp(8));
  view.LoadImage(image, 40);
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{Tdump8::kBadLoadWidthText, Tdump8::kBadWidthText}));
}

TEST(Tdump8View, ScrollToLeftShowsColumnZero) {
  Tdump8View view(nullptr);
  view.resize(200, 300);
  for (int c = 0; c < 10; ++c) view.setColumnWidth(c, 80);
  view.show();
  QApplication::processEvents();
  view.scrollTo(view.Model().index(0, 9));
  ASSERT_GT(view.horizontalScrollBar()->value(), 0);
  view.ScrollToLeft();
  EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
  EXPECT_EQ(view.columnAt(0), 0);
}

}  // namespace
