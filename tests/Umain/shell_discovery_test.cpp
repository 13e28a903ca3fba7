// The Choice COM menu shows the core's port mark: the item of the port last found is bold.
#include <QAction>
#include <QFont>

#include <string>
#include <vector>

#include "support/qt_window_fixture.h"

using namespace veldrix;

namespace {

// Puts simulated programmers behind COM1 and COM4, clicks port items and reads back after each
// click which of them are bold. BoldComItems collects the names in menu order, so a comparison
// with a one-name vector also proves that the other three items are plain. The saved port, COM1,
// is the starting mark.
std::vector<std::string> BoldComItems(TForm1& w) {
  std::vector<std::string> bold;
  for (const char* name : {"COM11", "COM21", "COM31", "COM41"}) {
    if (w.Item(name)->font().bold()) bold.push_back(name);
  }
  return bold;
}

class ShellDiscoveryWindow : public QtWindowFixture {};

TEST_F(ShellDiscoveryWindow, BoldItemFollowsThePortTheCoreFound) {
  WindowOptions o;
  o.programmerOn = {"COM1", "COM4"};
  o.files["fIniStr.INI"] = "[comport]\r\ncomport=COM1\r\n";
  TForm1& w = CreateWindow(o);
  ASSERT_EQ(w.Core().DefaultCom(), "COM1");
  EXPECT_EQ(BoldComItems(w), std::vector<std::string>{"COM11"});
  // Start-up has logged its own messages, and the comparison below must see just those of the
  // click.
  Dialogs().ClearLog();

  w.Item("COM21")->trigger();  // nothing answers there: the mark stays
  EXPECT_EQ(Dialogs().Log(),
            std::vector<std::string>{"message: Programmer was not found. Connect programmer and "
                                     "choice COM port again.\nCOM2: no answer in 1.0 s: is the "
                                     "unit powered, cabled to this port, set to 19200 baud?"});
  EXPECT_EQ(BoldComItems(w), std::vector<std::string>{"COM11"});

  w.Item("COM41")->trigger();
  EXPECT_EQ(w.Core().DefaultCom(), "COM4");
  EXPECT_EQ(BoldComItems(w), std::vector<std::string>{"COM41"});
}

}  // namespace
