// The Qt view of the hex dump grid: the model shows the logic's cells, the character column is
// drawn as windows-1251 with placeholders, selected cells are painted aqua, the in-place editor
// and the mouse hooks reach the logic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <optional>
#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "platform/dialogs.h"
#include "support/find_image.h"
#include "support/qt_print.h"

using namespace veldrix;

namespace {

// Drives a Tdump8View through Qt events and compares what it shows with its Tdump8 logic. The
// tests build a view, usually load a MemoryImage, act on it, and then check model texts, the
// logic's copy, recorded events or pixels of the grabbed viewport. Mouse events go to the viewport
// and key events to the view or its editor; positions and pixels are taken only once the view is
// shown and laid out. The dialog double keeps messages in order and answers questions with no.
// BigGrid shares one large loaded view among the go-to, find and copy tests.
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

// Takes row before column, as the model does. A role with no value turns into an empty string,
// which the tool tip checks rely on.
QString Text(Tdump8View& view, int row, int col, int role = Qt::DisplayRole) {
  return view.Model().data(view.Model().index(row, col), role).toString();
}

// Columns 0 to 8 must be the logic's texts unchanged; column 9 is checked twice, as decoded text
// and as raw bytes. A failed ASSERT leaves only this helper, and the calling test goes on.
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

// sendEvent delivers at once, so the handlers have run when this returns. The argument buttons is
// the state after the event: a press has LeftButton in both, a move has NoButton with LeftButton
// still held, a release has LeftButton with NoButton left.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(target, &event);
}

// Takes column before row, the reverse of Text. The point is in viewport coordinates, so it fits
// only events sent to the viewport, and the row has to be in view for a hit.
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
  // A grid with no image still shows addresses at 8 bytes a row: row 15 starts at 15 * 8 = 120,
  // which is 78 in hex.
  EXPECT_EQ(Text(view, 15, 0), "00000078");
}

TEST(Tdump8View, ModelTextsFollowTheLogicAcrossLoads) {
  Tdump8View view(nullptr);
  view.setColumnWidth(9, 132);
  view.SetShowLimit(4096);
  MemoryImage image(Ramp(1000));
  view.LoadImage(image, 16);
  // A row holds 8 words of 2 bytes, so 1000 bytes need 62.5 rows, and the half-filled last one
  // counts: 63.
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
  // The length 8 is needed because the text starts with a zero byte. 0x00, 0x1F and 0x7F are
  // controls and become the middle dot, 0x20 stays a space, and 0xC0, 0xFF and 0xA8 are Cyrillic
  // letters in windows-1251.
  EXPECT_EQ(CharColumnText(std::string("\x00\x1F\x41\x7F\xC0\xFF\xA8\x20", 8)),
            QString::fromUtf16(u"\u00B7\u00B7A\u00B7\u0410\u044F\u0401 "));
  Tdump8View view(nullptr);
  // 0x0A, 0x0D and 0x00 must not break or shorten the text, so they become dots. 0x98 has no
  // character in windows-1251 and shows as U+FFFD, which keeps it apart from a control.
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
  // The range runs like text from its anchor to its end: column 7 of row 1 is offset 8 + 6 = 14,
  // column 2 of row 2 is 16 + 1 = 17, so bytes 14 to 17 are selected.
  logic.AnchorCol = 7;
  logic.AnchorRow = 1;
  logic.EndCol = 2;
  logic.EndRow = 2;
  view.show();
  QApplication::processEvents();
  // The viewport is grabbed, not the whole view, so that the rectangles from visualRect match the
  // picture's pixels.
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

  // setText emits textChanged as typing does, so the check runs without Enter. 1ff is 511, above
  // the 255 a byte can hold: one message comes, the cell keeps 11 and the editor keeps the text
  // for correcting.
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
  // Qt's item delegates commit and close on Return through a queued call, so the event loop has to
  // run before the result can be checked.
  QApplication::processEvents();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(view.Logic().ImageCopy.Bytes(), (std::vector<uint8_t>{0xAB, 0x22}));
  EXPECT_EQ(image.Bytes(), (std::vector<uint8_t>{0x11, 0x22})) << "the source is never written";
  // A closed editor is removed with deleteLater, and processEvents alone does not carry out such
  // deletions; without this line findChild could still return it.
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
  // With edit mode on, only the kind of column can keep the editor from opening. Columns 0 and 9
  // are both tried before the one check, as either would leave a QLineEdit behind.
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
  view.Logic().OnChange = [&](Tdump8&, TOutInf& info) {
    changes.emplace_back(info.First, info.Last);
  };
  QWidget* vp = view.viewport();
  const auto shift = Qt::ShiftModifier;
  SendMouse(vp, QEvent::MouseButtonPress, CellCenter(view, 3, 2), Qt::LeftButton, Qt::LeftButton,
            shift);
  EXPECT_TRUE(view.Logic().Selecting);
  EXPECT_FALSE(view.Logic().goEditing);
  SendMouse(vp, QEvent::MouseMove, CellCenter(view, 4, 1), Qt::NoButton, Qt::LeftButton, shift);
  SendMouse(vp, QEvent::MouseMove, CellCenter(view, 5, 0), Qt::NoButton, Qt::LeftButton, shift);
  EXPECT_EQ(view.currentIndex(), view.Model().index(0, 5));
  EXPECT_TRUE(view.Logic().IsSelected(4, 1, 5, 0));
  SendMouse(vp, QEvent::MouseButtonRelease, CellCenter(view, 5, 0), Qt::LeftButton, Qt::NoButton,
            shift);
  ASSERT_EQ(changes.size(), 1u);
  // The drag goes upwards, from row 2, column 3, offset 16 + 2 = 18, to row 0, column 5, offset 4.
  // The report still gives the lower offset first.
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
  QObject::connect(&view, &Tdump8View::gridClicked, [&] { events.push_back("clicked"); });
  view.Logic().OnChange = [&](Tdump8&, TOutInf&) { events.push_back("change"); };
  const QPoint at = CellCenter(view, 2, 3);
  SendMouse(view.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
  SendMouse(view.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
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
  QObject::connect(&view, &Tdump8View::gridClicked, [&] { ++clicks; });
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

// The window's grid: 473 wide, columns 2a, 8 x a and 4a for a = 33, which add up a little wider
// than the view beside its vertical scroll bar.
void SizeLikeTheWindow(Tdump8View& view) {
  // The columns add up to 66 + 8 * 33 + 132 = 462, so they are wider than the view once frame and
  // scroll bar take more than 11 of the 473 pixels.
  view.resize(473, 279);
  view.setColumnWidth(0, 66);
  for (int c = 1; c <= 8; ++c) view.setColumnWidth(c, 33);
  view.setColumnWidth(9, 132);
}

TEST(Tdump8View, NeverScrollsSidewaysWhateverIsClickedOrKeyed) {
  Tdump8View view(nullptr);
  MemoryImage image(Ramp(2048));
  view.SetShowLimit(2048);
  view.LoadImage(image, 8);
  SizeLikeTheWindow(view);
  view.show();
  QApplication::processEvents();
  // Were the columns to fit, nothing could scroll sideways and the checks below would pass without
  // proving anything.
  ASSERT_GT(view.horizontalHeader()->length(), view.viewport()->width())
      << "the columns are wider than the view";
  auto addressColumnInPlace = [&](const std::string& what) {
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0) << what;
    EXPECT_EQ(view.columnViewportPosition(0), 0) << what;
  };
  for (int col = 0; col < 10; ++col) {
    const QPoint at = CellCenter(view, col, 3);
    SendMouse(view.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
              Qt::NoModifier);
    SendMouse(view.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
              Qt::NoModifier);
    QApplication::processEvents();
    addressColumnInPlace("click on column " + std::to_string(col));
  }
  // End and Right lead towards the character column, whose right edge is cut off, the place where
  // an item view would normally scroll sideways.
  for (Qt::Key key : {Qt::Key_End, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Home}) {
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
      QKeyEvent press(QEvent::KeyPress, key, mods);
      QApplication::sendEvent(&view, &press);
      QApplication::processEvents();
      addressColumnInPlace("key " + std::to_string(key));
    }
  }
  view.scrollTo(view.Model().index(100, 9));
  addressColumnInPlace("scrollTo the character column");
  EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(view.Model().index(100, 9))))
      << "rows still scroll into view";
  view.ScrollToLeft();
  addressColumnInPlace("ScrollToLeft");
}

TEST(Tdump8View, CharacterColumnFollowsTheCodePage) {
  struct Case {
    uint8_t byte;
    char16_t cyrillic;
    char16_t western;
  };
  // Expected by byte, for windows-1251 and windows-1252. A byte that windows-1252 leaves undefined
  // takes the control placeholder, unlike 0x98 of windows-1251, which is expected as U+FFFD above.
  // 0xA0, the no-break space, stays itself in both.
  const Case cases[] = {
      {0xFF, u'\u044F', u'\u00FF'},  // erased: "я" / "ÿ"
      {0xC0, u'\u0410', u'\u00C0'},
      {0x80, u'\u0402', u'\u20AC'},
      {0x81, u'\u0403', kControlPlaceholder},  // not defined in windows-1252
      {0x9F, u'\u045F', u'\u0178'},
      {0xA0, u'\u00A0', u'\u00A0'},
      {0x41, u'A', u'A'},
      {0x07, kControlPlaceholder, kControlPlaceholder},
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(CharColumnText(byte, true), QString(QChar(c.cyrillic))) << int(c.byte);
    EXPECT_EQ(CharColumnText(byte, false), QString(QChar(c.western))) << int(c.byte);
  }
  Tdump8View view(nullptr);
  MemoryImage image(std::vector<uint8_t>(8, 0xFF));
  view.LoadImage(image, 8);
  view.SetCyrillic(false);
  EXPECT_EQ(Text(view, 0, 9), QString(8, QChar(u'\u00FF')));
  view.SetCyrillic(true);
  EXPECT_EQ(Text(view, 0, 9), QString(8, QChar(u'\u044F')));
}

TEST(Tdump8View, MarkedCellsArePaintedWithTheOtherValueAsTip) {
  Tdump8View view(nullptr);
  MemoryImage image(Ramp(64));
  view.LoadImage(image, 8);
  SizeLikeTheWindow(view);
  view.show();
  // Offsets and other values are paired by position: 3 is row 0, column 4, with AA; 17 = 2 * 8 + 1
  // is row 2, column 2, with BB. %1 in the tip is replaced by the value in hex. Edit mode is not
  // switched on, so marks do not need it.
  view.SetMarks({3, 17}, {0xAA, 0xBB}, "Image: %1");
  QApplication::processEvents();
  const QImage shot = view.viewport()->grab().toImage();
  auto pixel = [&](int col, int row) {
    const QRect r = view.visualRect(view.Model().index(row, col));
    return QColor(shot.pixel(r.right() - 2, r.bottom() - 2));
  };
  EXPECT_EQ(pixel(4, 0), Tdump8View::MarkColor());
  EXPECT_EQ(pixel(2, 2), Tdump8View::MarkColor());
  EXPECT_NE(pixel(5, 0), Tdump8View::MarkColor());
  EXPECT_NE(pixel(1, 1), Tdump8View::MarkColor());
  EXPECT_EQ(Text(view, 0, 4, Qt::ToolTipRole), "Image: AA");
  EXPECT_EQ(Text(view, 2, 2, Qt::ToolTipRole), "Image: BB");
  EXPECT_EQ(Text(view, 0, 5, Qt::ToolTipRole), "");
  EXPECT_EQ(Text(view, 0, 4), QString::fromStdString(view.Logic().Cell(4, 0)))
      << "the cell keeps its own value";
  view.LoadImage(image, 8);
  EXPECT_EQ(view.Logic().MarkCount(), 0u) << "a load removes the marks";
  EXPECT_EQ(Text(view, 0, 4, Qt::ToolTipRole), "");
}

// 32768 bytes at 8 a row give 4096 rows, the last address being 7FFF. The note signal is connected
// after the load, so notes from loading are not kept.
struct BigGrid : ::testing::Test {
  void SetUp() override {
    view.SetShowLimit(32768);
    view.LoadImage(image, 8);
    SizeLikeTheWindow(view);
    view.show();
    QObject::connect(&view, &Tdump8View::note,
                     [this](const QString& t) { notes.push_back(t.toStdString()); });
    QApplication::processEvents();
  }
  std::pair<int, int> Current() {
    return {view.currentIndex().row(), view.currentIndex().column()};
  }
  // The whole cell has to be inside, so this suits the byte columns and not the cut-off character
  // column.
  bool CurrentVisible() {
    return view.viewport()->rect().contains(view.visualRect(view.currentIndex()));
  }
  MemoryImage image{FindTestImage()};
  Tdump8View view{nullptr};
  std::vector<std::string> notes;
};

TEST_F(BigGrid, GoToMakesTheCellCurrentAndScrollsItsRowIntoView) {
  struct Case {
    const char* text;
    bool ok;
    std::pair<int, int> cell;
    const char* note;
  };
  // Row is the address divided by 8 and column the rest plus 1: 4e21 is 20001 = 2500 * 8 + 1, so
  // row 2500, column 2. Prefixes 0x and $, blanks around and small letters are taken. The order
  // counts: the refused inputs expect the cell that the input 0 left current.
  const Case cases[] = {
      {"7FFF", true, {4095, 8}, nullptr},
      {"0x10", true, {2, 1}, nullptr},
      {" $4e21 ", true, {2500, 2}, nullptr},
      {"0", true, {0, 1}, nullptr},
      {"8000", false, {0, 1}, "Address 8000 is not in the grid"},
      {"12G", false, {0, 1}, "Not an address: 12G"},
      {"", false, {0, 1}, "Not an address: "},
  };
  for (const Case& c : cases) {
    notes.clear();
    EXPECT_EQ(view.GoTo(c.text), c.ok) << c.text;
    EXPECT_EQ(Current(), c.cell) << c.text;
    EXPECT_TRUE(CurrentVisible()) << c.text;
    EXPECT_EQ(notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{})
        << c.text;
    EXPECT_EQ(view.columnViewportPosition(0), 0);
  }
}

TEST_F(BigGrid, FindFirstNextWrapAndNotFound) {
  // Through the prompt, as Ctrl+F and Enter give it.
  QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  QApplication::sendEvent(&view, &ctrlF);
  ASSERT_NE(view.PromptLine(), nullptr);
  view.PromptLine()->setText("3F FF");
  emit view.PromptLine()->returnPressed();
  EXPECT_EQ(Current(), std::make_pair(12, 5)) << "offset 100";
  EXPECT_TRUE(notes.empty());
  QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
  // F3 repeats the pattern from the prompt, beginning after the current cell.
  QApplication::sendEvent(&view, &f3);
  EXPECT_EQ(Current(), std::make_pair(2500, 2)) << "offset 20001";
  EXPECT_TRUE(CurrentVisible());
  EXPECT_TRUE(notes.empty());
  QApplication::sendEvent(&view, &f3);
  EXPECT_EQ(Current(), std::make_pair(12, 5)) << "wrapped to offset 100";
  EXPECT_EQ(notes, std::vector<std::string>{"Find wrapped to the start: 3F FF"});

  notes.clear();
  EXPECT_FALSE(view.FindPattern("\"never\"", true));
  EXPECT_EQ(Current(), std::make_pair(12, 5)) << "not found: the current cell stays";
  EXPECT_EQ(notes, std::vector<std::string>{"Not found: \"never\""});
  notes.clear();
  EXPECT_FALSE(view.FindPattern("3G FF", true));
  EXPECT_EQ(notes, std::vector<std::string>{"Not hex bytes or \"text\": 3G FF"});
  // Text in quotes: bytes 0x41 'A' 0x42 'B' follow each other every 128 bytes from 65 on.
  EXPECT_TRUE(view.FindPattern("\"AB\"", true));
  // The match at 65 lies before the current offset 100, so the next one is taken: 193 = 24 * 8 +
  // 1.
  EXPECT_EQ(Current(), std::make_pair(24, 2)) << "offset 0x80 + 0x41 = 193 after the current cell";
}

TEST_F(BigGrid, CopyGivesTheSelectionOneGridRowPerLine) {
  view.setCurrentIndex(view.Model().index(0, 6));
  // A plain click sets the anchor at offset 5, and the click with Shift below extends to row 2,
  // column 2, offset 17. The first bytes of the image equal their offsets, so the text reads 05 to
  // 11 in hex.
  const QPoint start = CellCenter(view, 6, 0);
  SendMouse(view.viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
  SendMouse(view.viewport(), QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
  const QPoint end = CellCenter(view, 2, 2);
  SendMouse(view.viewport(), QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton,
            Qt::ShiftModifier);
  SendMouse(view.viewport(), QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton,
            Qt::ShiftModifier);
  const std::string expected = "05 06 07\n08 09 0A 0B 0C 0D 0E 0F\n10 11\n";
  EXPECT_EQ(view.SelectionText(), expected);
  // The selection is drawn as the text-like range it copies.
  EXPECT_TRUE(view.selectionModel()->isSelected(view.Model().index(1, 1)));
  EXPECT_TRUE(view.selectionModel()->isSelected(view.Model().index(0, 8)));
  EXPECT_FALSE(view.selectionModel()->isSelected(view.Model().index(0, 5)));
  EXPECT_FALSE(view.selectionModel()->isSelected(view.Model().index(2, 3)));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(&view, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
  // A move without Shift starts again from the new cell.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // From column 2 to column 3 of row 2, offset 18, which is 12 in hex; the old range is dropped.
  QApplication::sendEvent(&view, &right);
  EXPECT_EQ(view.SelectionText(), "12\n");
}
}  // namespace
