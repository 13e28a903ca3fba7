#include "Umain/window_main.h"

#include <QApplication>
#include <QCursor>
#include <memory>

#include "Umain/tform1.h"
#include "Umain/workbench.h"
#include "Unit3/tform3.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_help_viewer.h"

namespace veldrix {

int RunWindow(const WindowStart& start) {
  // 1.
  int qtArgc = 1;
  QApplication app(qtArgc, start.argv);
  QtDialogs dialogs;
  QtHelpViewer help;

  // 2. The splash keeps its design size in pixels and is painted before the long start-up.
  auto splash = std::make_unique<TForm3>();
  splash->show();
  splash->setCursor(Qt::WaitCursor);
  splash->repaint();
  QApplication::processEvents();

  // 3. FormCreate runs inside the constructor, while the splash is up.
  TForm1Env env;
  env.port = start.port;
  env.dialogs = &dialogs;
  env.help = &help;
  env.workDir = start.workDir;
  env.describePort = start.describePort;
  env.shippedMonitor = start.shippedMonitor;
  TForm1 window(env);
  dialogs.SetParent(&window);

  // 4.
  splash->hide();
  splash.reset();

  // 5.
  window.CreateAboutBox();

  // The workbench: the live trace for the log window, the remembered place and devices, and
  // the files named on the command line.
  if (auto* workbench = window.findChild<Workbench*>()) {
    workbench->SetTrace(start.trace);
    workbench->AfterStart(start.files);
  }

  // 6.
  window.show();
  return app.exec();
}

}  // namespace veldrix
