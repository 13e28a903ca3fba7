/*
 * Assembles the window's environment from the bench's doubles and the recording help viewer, then
 * constructs the window on it. The work folder is filled first because construction already runs
 * the start-up code.
 */
#include "support/qt_window_fixture.h"

#include <QComboBox>

namespace veldrix {

// Destroys the window while the help viewer, port and dialogs it points to still exist.
QtWindowFixture::~QtWindowFixture() { window_.reset(); }

// The type is written veldrix::Clock because the inherited Clock() accessor hides the plain name
// here.
TForm1Env QtWindowFixture::EnvOn(SerialPort& port, veldrix::Clock* clock,
                                 const WindowOptions& options) {
  TForm1Env env;
  env.port = &port;
  env.dialogs = &Dialogs();
  env.clock = clock;
  env.help = &help_;
  env.workDir = WorkDir();
  env.onStatusChanged = options.onStatusChanged;
  env.onErrorReported = options.onErrorReported;
  env.describePort = options.describePort;
  return env;
}

TForm1& QtWindowFixture::CreateWindow(const WindowOptions& options) {
  PrepareWorkDir(options);
  AttachUnits(options);
  window_ = std::make_unique<TForm1>(EnvOn(Port(), &Clock(), options));
  return *window_;
}

// Attaches no simulated units, as the caller brings the port.
TForm1& QtWindowFixture::CreateWindowOn(SerialPort& port, veldrix::Clock* clock,
                                        const WindowOptions& options) {
  PrepareWorkDir(options);
  window_ = std::make_unique<TForm1>(EnvOn(port, clock, options));
  return *window_;
}

void QtWindowFixture::SelectProcessor(int index) {
  Window().CB_proc->setCurrentIndex(index);
  Window().CB_procChange();
}

void QtWindowFixture::SelectFlash(int index) {
  Window().CB_FLASH->setCurrentIndex(index);
  Window().CB_FLASHChange();
}

}  // namespace veldrix
