/*
 * Records what the application core tells its view and builds that core on the bench's parts or on
 * a given port. Both ways of creating it prepare the work folder, fill an environment with
 * pointers to port, dialogs and clock, then construct and start the core with the recording view.
 * The selection and click helpers go through RunCommand on the stored core, so one must be created
 * first.
 */
#include "support/core_fixture.h"

namespace veldrix {

namespace {

const char* ChangeName(GridChange change) {
  switch (change) {
    case GridChange::Load:
      return "load";
    case GridChange::Clear:
      return "clear";
    case GridChange::Limit:
      return "limit";
    case GridChange::Marks:
      return "marks";
    case GridChange::Edit:
      return "edit";
    case GridChange::Visible:
      return "visible";
  }
  return "?";
}

}  // namespace

void RecordingView::StatusChanged(int panel, const std::string& text) {
  events.push_back("status " + std::to_string(panel) + ": " + text);
  if (onStatusChanged) onStatusChanged(panel, text);
}

void RecordingView::PartChanged(ViewPart part) {
  events.push_back("part " + std::to_string(static_cast<int>(part)));
}

void RecordingView::GridChanged(int page, GridChange change) {
  events.push_back("grid " + std::to_string(page) + ": " + ChangeName(change));
}

void RecordingView::ErrorReported(const std::string& text) {
  events.push_back("error: " + text);
  if (onErrorReported) onErrorReported(text);
}

void RecordingView::VerifyFailed(const ImageDiff& diff) {
  events.push_back("verify failed");
  if (onVerifyFailed) onVerifyFailed(diff);
}

void RecordingView::Pause(int ms, Clock& clock) {
  events.push_back("pause " + std::to_string(ms));
  // Widened before multiplying, since 2147484 ms already makes 2147484000 us, more than a 32-bit
  // int holds. The event hook runs after the sleep.
  clock.SleepUs(static_cast<int64_t>(ms) * 1000);
  if (onEvents) onEvents();
}

// The core goes first, while the view and the bench objects it was given still exist.
CoreFixture::~CoreFixture() { core_.reset(); }

AppEnv CoreFixture::EnvOn(SerialPort& port, veldrix::Clock* clock, const CoreOptions& options) {
  // Each creation replaces these two hooks, so an empty option removes an earlier one.
  view_.onStatusChanged = options.onStatusChanged;
  view_.onErrorReported = options.onErrorReported;
  AppEnv env;
  env.port = &port;
  env.dialogs = &Dialogs();
  env.clock = clock;
  env.workDir = WorkDir();
  env.describePort = options.describePort;
  return env;
}

AppCore& CoreFixture::CreateCore(const CoreOptions& options) {
  PrepareWorkDir(options);
  // Units must be on the port before Start, which searches for them.
  AttachUnits(options);
  core_ = std::make_unique<AppCore>(EnvOn(Port(), &Clock(), options), view_);
  core_->Start();
  return *core_;
}

AppCore& CoreFixture::CreateCoreOn(SerialPort& port, veldrix::Clock* clock,
                                   const CoreOptions& options) {
  PrepareWorkDir(options);
  core_ = std::make_unique<AppCore>(EnvOn(port, clock, options), view_);
  core_->Start();
  return *core_;
}

void CoreFixture::SelectProcessor(int index) {
  Core().RunCommand([&] { Core().ChooseProcessor(index); });
}

void CoreFixture::SelectFlash(int index) {
  Core().RunCommand([&] { Core().ChooseEeprom(index); });
}

void CoreFixture::ClickItem(const std::string& item) {
  Core().RunCommand([&] { Core().RunMenuItem(item); });
}

void CoreFixture::Click(const std::function<void()>& command) { Core().RunCommand(command); }

}  // namespace veldrix
