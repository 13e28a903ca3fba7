// The Stop button of the device commands (TbStop, which a production run shows too) and the
// figures of the progress bar: the request goes to the device operations as their host's
// StopRequested, a stopped command ends in status panel 1 without an error report.
#include "app/app_core.h"

namespace veldrix {

namespace {

// The middle dot between the percent and the time left.
constexpr const char* kFigureSeparator = " \u00B7 ";

}  // namespace

void AppCore::RequestStop() {
  // A production run keeps its own Stop: the run ends after the device being written, which
  // is never left half-written.
  if (productionRunning_) {
    productionStop_ = true;
    return;
  }
  if (stoppable_) stopRequested_ = true;
}

bool AppCore::StopAsked() const {
  if (productionRunning_) return false;
  return stopRequested_ || (StopSignalled && StopSignalled());
}

void AppCore::RunStoppable(const std::function<void()>& operation) {
  // Shows TbStop for the command's duration, also when the command ends with an exception.
  class Scope {
   public:
    explicit Scope(AppCore& core) : core_(core) {
      core_.stopRequested_ = false;
      core_.lastStopped_ = false;
      core_.stoppable_ = true;
      core_.Notify(ViewPart::Production);
    }
    ~Scope() {
      core_.stoppable_ = false;
      core_.stopRequested_ = false;
      core_.Notify(ViewPart::Production);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    AppCore& core_;
  };
  const Scope scope(*this);
  operation();
}

void AppCore::ReportStopped(bool cardRestored) {
  lastStopped_ = true;
  figures_.End();
  SetProgress(progressMax_, 0);
  SetStatus(1, Text(cardRestored ? ExtraText::StopRestored : ExtraText::StopStopped));
}

std::string AppCore::ProgressText() const {
  if (!figures_.Active()) return "";
  std::string text = std::to_string(figures_.Percent()) + "%";
  if (const auto left = figures_.SecondsLeft()) {
    text += kFigureSeparator + FillText(Text(ExtraText::StopTimeLeft), {DurationText(*left)});
  }
  return text;
}

}  // namespace veldrix
