// Program entry: the splash window, the main window (whose creation searches the programmer),
// the about box, then the message loop.
#include <QApplication>
#include <QCursor>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Umain/command_line.h"
#include "Umain/tform1.h"
#include "Unit3/tform3.h"
#include "platform/posix_serial_port.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_help_viewer.h"

int main(int argc, char** argv) {
  // The options are read before the toolkit starts, so that a bad command line or --help
  // needs no display.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLineResult parsed = ParseCommandLine(args);
  if (!parsed.options) {
    std::fprintf(stderr, "veldrix: %s\n%s", parsed.error.c_str(), CommandLineUsage().c_str());
    return 2;
  }
  const CommandLine& options = *parsed.options;
  if (options.help) {
    std::fputs(CommandLineUsage().c_str(), stdout);
    return 0;
  }

  // 1.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  ComNameMap names;
  for (const auto& [com, device] : options.ports) names.SetOverride(com, device);
  PosixSerialPort port(names);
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
  env.port = &port;
  env.dialogs = &dialogs;
  env.help = &help;
  env.workDir = options.workDir;
  TForm1 window(env);
  dialogs.SetParent(&window);

  // 4.
  splash->hide();
  splash.reset();

  // 5.
  window.CreateAboutBox();

  // 6.
  window.show();
  return app.exec();
}
