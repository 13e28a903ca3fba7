// F1 in a dialog opens the help section of that dialog: the about box, the production dialog,
// the message and question boxes and the file dialogs (the project dialogs have a section of
// their own). Each dialog runs modally as in the program; F1 goes to the widget that has the
// focus inside it.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/qt/qt_dialogs.h"
#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

class DialogHelp : public QtWindowFixture {};

std::string ShippedHelp() {
  std::ifstream in(std::string(VELDRIX_DATA) + "/VeldrixHlp.html", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(DialogHelp, F1InEveryDialogOpensItsSection) {
  TForm1& w = CreateWindow();
  w.show();
  SelectFlash(3);  // the production run needs a device
  QtDialogs boxes(&w);
  struct Case {
    const char* dialog;
    std::function<void()> open;  // runs the dialog modally until it is closed
    const char* topic;
  };
  FileDialogState files;
  FileDialogState project{"prg|*.prg", "prg", WorkDir(), ""};
  const std::vector<Case> cases = {
      {"about box", [&] { w.Item("About1")->trigger(); }, "Cont"},
      {"production dialog", [&] { w.Item("Production1")->trigger(); }, "production"},
      {"message box", [&] { boxes.ShowMessage("Programmer is find successfully on COM1"); },
       "errors"},
      {"error box", [&] { boxes.ShowError("Cannot open file x"); }, "errors"},
      {"question box", [&] { boxes.AskYesNo("Incomplete image", "Write it anyway?"); }, "errors"},
      {"open dialog", [&] { boxes.OpenFile(files); }, "files"},
      {"save dialog", [&] { boxes.SaveFile(files); }, "files"},
      {"project dialog", [&] { boxes.SaveFile(project); }, "projects"},
  };
  const std::string help = ShippedHelp();
  ASSERT_FALSE(help.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    Help().calls.clear();
    bool pressed = false;
    QTimer::singleShot(0, &w, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      ASSERT_NE(modal, &w);
      QWidget* target = QApplication::focusWidget();
      if (!target || target->window() != modal) target = modal;
      QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
      QApplication::sendEvent(target, &f1);
      pressed = true;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    c.open();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(Help().calls,
              std::vector<std::string>{"topic " + WorkDir() + "/VeldrixHlp.html " + c.topic});
    EXPECT_NE(help.find(std::string("<a name=\"") + c.topic + "\"></a>"), std::string::npos)
        << "the help file has no section " << c.topic;
  }
}

}  // namespace
