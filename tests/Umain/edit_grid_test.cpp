// The main window as a view of editing: the grid's keys (hex digits, the character column,
// Delete with its fill prompt, Ctrl+V, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z) reach the core and change
// the image; edited cells are drawn as edited until the image is written; the page's tab carries
// the asterisk while the image is edited; closing asks about the edited image. The editing
// itself is tested on the core (tests/app/edit_undo_test.cpp).
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UDump8/qt/tdump8_view.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

constexpr int kPic16F84 = 2;  // CB_proc item "PIC16F(C)84"
constexpr int k24C02 = 3;     // CB_FLASH item "24C02"

using Bytes = std::vector<uint8_t>;

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
}

void Type(QWidget* target, const std::string& text) {
  for (char c : text) {
    const QChar ch = QLatin1Char(c);
    const int key = ch.isDigit()    ? Qt::Key_0 + (c - '0')
                    : ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A')
                                    : static_cast<int>(c);
    Key(target, key, Qt::NoModifier, QString(ch));
  }
}

// A click on a cell, as the user makes it (the selection's anchor follows it).
void ClickCell(Tdump8View* grid, int col, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
    QApplication::sendEvent(grid->viewport(), &event);
  }
}

class EditGridTest : public QtWindowFixture {
 protected:
  // The 24C02 read from the unit (256 bytes of 0x00..0xFF) with its grid focused at cell 0.
  TForm1& EepromRead() {
    TForm1& w = CreateWindow();
    Bytes ramp(256);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
    Unit().SetMemory(1, ramp);
    SelectFlash(k24C02);
    w.Core().RunCommand([&] { w.Core().ReadDeviceCommand(); });
    w.show();
    w.dump83->setFocus();
    ClickCell(w.dump83, 1, 0);
    return w;
  }
};

TEST_F(EditGridTest, KeysEditTheImageAndUndoRedoIt) {
  TForm1& w = EepromRead();
  AppCore& core = w.Core();
  Tdump8View* grid = w.dump83;
  const Bytes read = core.FlashImage().Bytes();
  const QString caption = w.PageControl1->tabText(kFlashPage);
  EXPECT_FALSE(caption.endsWith(QLatin1Char('*')));

  Type(grid, "a5c3");
  Bytes expected = read;
  expected[0] = 0xA5;
  expected[1] = 0xC3;
  EXPECT_EQ(core.FlashImage().Bytes(), expected);
  // The cursor moved on after each complete cell; the grid shows the new values.
  EXPECT_EQ(grid->currentIndex().column(), 3);
  EXPECT_EQ(grid->Logic().Cell(1, 0), "A5");
  EXPECT_EQ(grid->Logic().Cell(2, 0), "C3");
  EXPECT_TRUE(grid->CellEdited(1, 0));
  EXPECT_FALSE(grid->CellEdited(3, 0));
  EXPECT_EQ(w.PageControl1->tabText(kFlashPage), caption + "*");

  // The character column takes the character's byte.
  ClickCell(grid, Tdump8::kCharCol, 1);
  Type(grid, "Hi");
  expected[8] = 'H';
  expected[9] = 'i';
  EXPECT_EQ(core.FlashImage().Bytes(), expected);

  // Delete asks the fill value for the selection (Shift+Right from the current cell).
  ClickCell(grid, 1, 2);
  Key(grid, Qt::Key_Right, Qt::ShiftModifier);
  Key(grid, Qt::Key_Right, Qt::ShiftModifier);
  Key(grid, Qt::Key_Delete);
  ASSERT_NE(grid->PromptLine(), nullptr);
  EXPECT_EQ(grid->PromptLine()->text(), "FF");
  grid->PromptLine()->setText("7");
  Key(grid->PromptLine(), Qt::Key_Return);
  for (size_t i = 16; i <= 18; ++i) expected[i] = 0x07;
  EXPECT_EQ(core.FlashImage().Bytes(), expected);

  // Ctrl+V pastes hex text at the current cell.
  QGuiApplication::clipboard()->setText("11 22\n33\n");
  ClickCell(grid, 1, 3);
  Key(grid, Qt::Key_V, Qt::ControlModifier);
  expected[24] = 0x11;
  expected[25] = 0x22;
  expected[26] = 0x33;
  EXPECT_EQ(core.FlashImage().Bytes(), expected);
  EXPECT_EQ(grid->Logic().Cell(3, 3), "33");

  const Bytes pasted = expected;
  Key(grid, Qt::Key_Z, Qt::ControlModifier);  // the paste
  Key(grid, Qt::Key_Z, Qt::ControlModifier);  // the fill
  for (size_t i = 16; i <= 18; ++i) expected[i] = read[i];
  for (size_t i = 24; i <= 26; ++i) expected[i] = read[i];
  EXPECT_EQ(core.FlashImage().Bytes(), expected);
  EXPECT_EQ(grid->Logic().Cell(3, 3), "1A");
  Key(grid, Qt::Key_Y, Qt::ControlModifier);
  Key(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(core.FlashImage().Bytes(), pasted);
  EXPECT_TRUE(Dialogs().Errors().empty());

  // Written: the cells are no longer drawn as edited; the asterisk stays until a save.
  core.RunCommand([&] { core.WriteDeviceCommand(); });
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), pasted);
  EXPECT_FALSE(grid->CellEdited(1, 0));
  EXPECT_EQ(w.PageControl1->tabText(kFlashPage), caption + "*");
}

TEST_F(EditGridTest, ProgramWordsTakeFourDigitsAndKeepFourteenBits) {
  TForm1& w = CreateWindow();
  SelectProcessor(kPic16F84);
  Unit().SetMemory(2, Bytes(2048, 0x00));
  w.Core().RunCommand([&] { w.Core().ReadDeviceCommand(); });
  Tdump8View* grid = w.dump81;
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  const std::string checksum = w.Core().Panel().checksum;
  Type(grid, "fff");
  EXPECT_EQ(grid->currentIndex().column(), 1);  // three digits: still in the cell
  Type(grid, "f1");
  EXPECT_EQ(w.Core().ProgramImage().WordAt(0, 0), 0x3FFF);
  EXPECT_EQ(w.Core().ProgramImage().WordAt(2, 0), 0x0001);
  EXPECT_EQ(grid->currentIndex().column(), 2);
  EXPECT_NE(w.Core().Panel().checksum, checksum);
  // A key that is no hex digit moves nothing into the image.
  Type(grid, "g");
  EXPECT_EQ(w.Core().ProgramImage().WordAt(2, 0), 0x0001);
}

TEST_F(EditGridTest, ClosingAsksAboutTheEditedImageAndCancelKeepsTheWindow) {
  TForm1& w = EepromRead();
  Type(w.dump83, "7f");
  Dialogs().QueueYesNoCancel(YesNoCancel::Cancel);
  EXPECT_FALSE(w.close());
  ASSERT_FALSE(Dialogs().Log().empty());
  EXPECT_EQ(Dialogs().Log().back().substr(0, 43), "question: Unsaved changes | Save changes to");
  EXPECT_TRUE(w.Core().Modified(kFlashPage));
  Dialogs().QueueYesNoCancel(YesNoCancel::No);
  EXPECT_TRUE(w.close());
}

}  // namespace
