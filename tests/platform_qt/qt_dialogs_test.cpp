/*
 * Tests the Qt dialogs by letting them run modally and answering them from a timer. A test first
 * arms an action through WhenModalShows and only then calls the dialog method, which blocks until
 * the action has pressed a button or chosen a file. The action copies what the window showed into
 * a struct owned by the test, and the assertions run after the call has returned. The conversions
 * of filter strings and default extensions need no window and are checked with tables.
 */
#include "platform/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

#include <fstream>

#include "modal_helper.h"
#include "support/qt_print.h"

using namespace veldrix;

namespace {

struct FilterCase {
  const char* filter;
  QStringList expected;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.filter << '"'; }

class FilterConversion : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterConversion, GivesQtNameFilters) {
  EXPECT_EQ(ToQtNameFilters(GetParam().filter), GetParam().expected);
}

// A filter string is a row of label|patterns pairs. Semicolons between patterns become blanks, *.*
// becomes *, an empty label is replaced by its pattern, and a label without a pattern gets *. An
// empty string gives no filters at all.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterConversion,
    ::testing::Values(
        FilterCase{"prg|*.prg", {"prg (*.prg)"}}, FilterCase{"PRG|*.prg", {"PRG (*.prg)"}},
        FilterCase{"hex|*.hex", {"hex (*.hex)"}},
        FilterCase{"Intel HEX|*.hex|Binary|*.bin", {"Intel HEX (*.hex)", "Binary (*.bin)"}},
        FilterCase{"Images|*.hex;*.bin; *.eep", {"Images (*.hex *.bin *.eep)"}},
        FilterCase{"All files|*.*", {"All files (*)"}}, FilterCase{"|*.bin", {"*.bin (*.bin)"}},
        FilterCase{"Everything", {"Everything (*)"}}, FilterCase{"", {}}));

struct SuffixCase {
  const char* filter;
  const char* defaultExt;
  const char* expected;
};
void PrintTo(const SuffixCase& c, std::ostream* os) {
  *os << '"' << c.filter << "\" " << c.defaultExt;
}

class DialogSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(DialogSuffix, IsTheFiltersOnlyExtensionElseTheDefault) {
  FileDialogState dialog{GetParam().filter, GetParam().defaultExt, "", ""};
  EXPECT_EQ(DefaultSuffix(dialog), GetParam().expected);
}

// An extension is taken from the filter only when it is the single one there: hex|*.hex gives hex
// although the default is prg. With *.hex;*.bin the choice is open, and *.* names no extension, so
// the default is used.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogSuffix,
    ::testing::Values(SuffixCase{"prg|*.prg", "prg", "prg"},
                      SuffixCase{"hex|*.hex", "prg", "hex"},  // the export's borrowed dialog
                      SuffixCase{"Images|*.hex;*.bin", "prg", "prg"},
                      SuffixCase{"Intel HEX|*.hex|Binary|*.bin", "hex", "hex"},
                      SuffixCase{"All files|*.*", "prg", "prg"}, SuffixCase{"", "", ""}));

// Runs the box, answers it with the given button and hands back what the box showed.
struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Only arms the answer, so call it before the dialog method that blocks. The results arrive in
// seen, which must live until the box has closed; the returned copy is made before the box has
// been shown.
BoxSeen AnswerBox(QMessageBox::StandardButton answer, BoxSeen& seen) {
  WhenModalShows([answer, &seen](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // The unexpected window is closed as well as reported, because otherwise its event loop would
    // keep the test waiting.
    if (!box) {
      ADD_FAILURE() << "the modal window is not a message box";
      w->close();
      return;
    }
    // Everything is read before the click, since the click ends the box.
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    box->button(answer)->click();
  });
  return seen;
}

TEST(QtDialogs, MessageBoxHasTheTextAndOk) {
  QtDialogs dialogs;
  BoxSeen seen;
  AnswerBox(QMessageBox::Ok, seen);
  dialogs.ShowMessage("Programmer is find successfully on COM3");
  EXPECT_EQ(seen.title, "Veldrix");
  EXPECT_EQ(seen.text, "Programmer is find successfully on COM3");
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(QtDialogs, QuestionAnswersYesOrNo) {
  QtDialogs dialogs;
  BoxSeen seen;
  AnswerBox(QMessageBox::Yes, seen);
  EXPECT_TRUE(dialogs.AskYesNo("Code protection is enabled", "Read?"));
  EXPECT_EQ(seen.title, "Code protection is enabled");
  EXPECT_EQ(seen.text, "Read?");
  EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
  // The same seen is passed again, and the second box overwrites what the first one left there.
  AnswerBox(QMessageBox::No, seen);
  EXPECT_FALSE(dialogs.AskYesNo("Code protection is enabled", "Read?"));
}

TEST(QtDialogs, ErrorBoxIsCriticalAndDecodesLegacyText) {
  QtDialogs dialogs;
  BoxSeen seen;
  AnswerBox(QMessageBox::Ok, seen);
  // These bytes are not valid UTF-8, so they have to be decoded as windows-1251 to give the
  // Russian word expected below.
  dialogs.ShowError("\xCE\xF8\xE8\xE1\xEA\xE0");  // windows-1251
  EXPECT_EQ(seen.title, "Veldrix");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.text, QString::fromUtf8("Ошибка"));
}

class QtFileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test programs that run at the same time out of each
    // other's files.
    ASSERT_TRUE(
        dir_.mkpath(QStringLiteral("veldrix-dialogs-%1").arg(QCoreApplication::applicationPid())));
    // From here on dir_ names the subfolder. TearDown deletes whatever dir_ names, with its
    // contents.
    dir_.cd(QStringLiteral("veldrix-dialogs-%1").arg(QCoreApplication::applicationPid()));
    path_ = dir_.absolutePath().toStdString();
  }
  void TearDown() override { dir_.removeRecursively(); }

  QDir dir_ = QDir::temp();
  std::string path_;
};

struct FileDialogSeen {
  QStringList filters;
  QString suffix, directory;
  // This and mode start with the opposite of what the save test expects, so that test cannot pass
  // on values that were never filled in.
  bool confirmsOverwrite = true;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

// An empty name stands for Cancel. As with AnswerBox, arm this before opening the dialog and keep
// seen alive until it has closed.
void AnswerFileDialog(const QString& name, FileDialogSeen& seen) {
  WhenModalShows([name, &seen](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (!fd) {
      ADD_FAILURE() << "the modal window is not a file dialog";
      w->close();
      return;
    }
    seen.filters = fd->nameFilters();
    seen.suffix = fd->defaultSuffix();
    seen.directory = fd->directory().absolutePath();
    // The option is a negative one, so it is inverted here: set means that no question is asked.
    seen.confirmsOverwrite = !fd->testOption(QFileDialog::DontConfirmOverwrite);
    seen.mode = fd->acceptMode();
    if (name.isEmpty()) {
      fd->reject();
    } else {
      fd->selectFile(name);
      // A refused name shows a warning box over the dialog from inside accept(): report it and
      // close both. The check does nothing once the dialog is gone.
      QTimer::singleShot(200, [guard = QPointer<QFileDialog>(fd)] {
        if (!guard) return;
        ADD_FAILURE() << "the file dialog did not accept the name";
        while (QWidget* m = QApplication::activeModalWidget()) m->close();
      });
      // Called through the QDialog base, where accept is public; being virtual, it still runs the
      // QFileDialog version.
      static_cast<QDialog*>(fd)->accept();  // QFileDialog::accept is protected
    }
  });
}

TEST_F(QtFileDialogs, SaveAddsTheDefaultExtensionAndReplacesWithoutAsking) {
  // The existing file is what would bring up an overwrite question. The temporary stream is closed
  // at the end of this statement, so the file is on disk before the dialog opens.
  std::ofstream(path_ + "/proj.prg") << "old";
  QtDialogs dialogs;
  FileDialogState state{"prg|*.prg", "prg", path_, ""};
  FileDialogSeen seen;
  AnswerFileDialog("proj", seen);
  auto chosen = dialogs.SaveFile(state);
  // The name typed was proj; the suffix prg from the filter completes it. The full path is both
  // returned and stored in the state.
  EXPECT_EQ(chosen, std::optional<std::string>(path_ + "/proj.prg"));
  EXPECT_EQ(state.fileName, path_ + "/proj.prg");
  EXPECT_EQ(seen.filters, QStringList{"prg (*.prg)"});
  EXPECT_EQ(seen.suffix, "prg");
  EXPECT_EQ(seen.directory, QString::fromStdString(path_));
  EXPECT_FALSE(seen.confirmsOverwrite);
  EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
}

TEST_F(QtFileDialogs, OpenReturnsTheChosenFile) {
  std::ofstream(path_ + "/prog.hex") << ":00000001FF\r\n";
  QtDialogs dialogs;
  // The default extension differs from the filter's on purpose: opening a .hex file must work
  // while the state still says prg.
  FileDialogState state{"hex|*.hex", "prg", path_, ""};
  FileDialogSeen seen;
  AnswerFileDialog("prog.hex", seen);
  EXPECT_EQ(dialogs.OpenFile(state), std::optional<std::string>(path_ + "/prog.hex"));
  EXPECT_EQ(state.fileName, path_ + "/prog.hex");
  EXPECT_EQ(seen.filters, QStringList{"hex (*.hex)"});
  EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
}

TEST_F(QtFileDialogs, CancelLeavesTheFileName) {
  QtDialogs dialogs;
  FileDialogState state{"PRG|*.prg", "prg", path_, "before.prg"};
  FileDialogSeen seen;
  AnswerFileDialog("", seen);
  // Cancel is told apart from a choice by the empty optional, and the earlier name in the state
  // has to survive it.
  EXPECT_EQ(dialogs.OpenFile(state), std::nullopt);
  EXPECT_EQ(state.fileName, "before.prg");
}

}  // namespace

namespace {

// Enter presses a box's default button: the question whose Yes must not come from habit has No
// there, the plain question Yes.
TEST(QtDialogs, EnterAnswersNoWhereNoIsTheDefault) {
  QtDialogs dialogs;
  for (bool defaultNo : {true, false}) {
    SCOPED_TRACE(defaultNo ? "default no" : "default yes");
    QString defaultText;
    // AnswerBox presses a button named by the test, but here the box itself must say which one is
    // its default, so this test brings its own action.
    WhenModalShows([&defaultText](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->defaultButton()) {
        ADD_FAILURE() << "no message box with a default button";
        w->close();
        return;
      }
      defaultText = box->standardButton(box->defaultButton()) == QMessageBox::No ? "no" : "yes";
      box->defaultButton()->click();
    });
    const bool answer = defaultNo ? dialogs.AskYesNoDefaultNo("Production run", "Again?")
                                  : dialogs.AskYesNo("Production run", "Again?");
    // Clicking the default in the box with No as default gives false, in the other one true.
    EXPECT_EQ(answer, !defaultNo);
    EXPECT_EQ(defaultText, defaultNo ? "no" : "yes");
  }
}

}  // namespace
