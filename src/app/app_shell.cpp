// The core's shell: start-up, the error boundary, status and progress, the timed pause, the
// tool-bar operation frame, the error report, port discovery and Test link.
#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "app/app_core.h"
#include "app/port_doctor.h"
#include "link/exh_error.h"
#include "link/link_probe.h"
#include "link/operation_stopped.h"
#include "platform/file_error.h"
#include "platform/file_io.h"

namespace veldrix {

namespace {

// Keeps a running flag set for the lifetime of the scope, also when an exception leaves it.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};

constexpr int kFoundMessage = 22;
constexpr int kNotFoundMessage = 23;

std::string CurrentDirectory() {
  std::string path(4096, '\0');
  if (!getcwd(path.data(), path.size())) return ".";
  path.resize(path.find('\0'));
  return path;
}

}  // namespace

// ProgressBar1, the view's message pump and the core's pause, as the link sees them.
class CoreProgressBar final : public ProgressBar {
 public:
  explicit CoreProgressBar(AppCore& core) : core_(core) {}
  void SetMaximum(int32_t maximum) override { core_.SetProgress(maximum, core_.progressPos_); }
  void SetPosition(int32_t position) override { core_.SetProgress(core_.progressMax_, position); }
  void ProcessMessages() override { core_.ProcessEvents(); }
  void Delay(int ms) override { core_.Delay(ms); }
  void TransferProgress(int32_t done, int32_t total) override {
    const int64_t now = core_.clock().NowUs();
    if (total <= 0) core_.figures_.End();
    else if (done == 0) core_.figures_.Begin(total, now);
    else core_.figures_.Advance(done, now);
    core_.Notify(ViewPart::Progress);
  }

 private:
  AppCore& core_;
};

AppCore::AppCore(const AppEnv& env, AppView& view) : env_(env), view_(view) {
  if (!env_.port || !env_.dialogs) throw std::invalid_argument("the core needs a port and dialogs");
  clock_ = env_.clock ? env_.clock : &SteadyClock::Instance();
  bar_ = std::make_unique<CoreProgressBar>(*this);
  // The texts a port choice shows are there even when start-up stops before the language step.
  SetDefaultTexts();
  openDialog1_ = FileDialogState{};
  saveDialog1_ = FileDialogState{};
  saveDialog2_ = FileDialogState{"prg|*.prg", "prg", "", ""};
  openDialog2_ = FileDialogState{"PRG|*.prg", "prg", "", ""};
  processor_ = std::make_unique<tPRO16>();
  eeprom_ = std::make_unique<tEEPROM>();
  ComPort1().SetName("COM2");
}

AppCore::~AppCore() = default;

ProgressBar& AppCore::Bar() { return *bar_; }

void AppCore::SetProgress(int32_t maximum, int32_t position) {
  progressMax_ = maximum;
  progressPos_ = position;
  Notify(ViewPart::Progress);
}

// ---- error boundary --------------------------------------------------------------------------

bool AppCore::RunCommand(const std::function<void()>& command, bool harmless) {
  // While an operation waits inside Delay or a progress step, the view processes its events; no
  // command may start then, or the link would see two operations interleaved. The same holds
  // while any other command runs: a device selection or a file command also lets the view
  // process events part-way, and a click queued by then must not start in the middle of it.
  if ((operationRunning_ || commandRunning_) && !harmless) return false;
  std::optional<RunningFlag> running;
  if (!harmless) running.emplace(commandRunning_);
  try {
    command();
  } catch (const std::exception& e) {
    dialogs().ShowError(ErrorText(e));
  } catch (...) {
    dialogs().ShowError("Unknown exception");
  }
  ReportTraceFailure();
  return true;
}

void AppCore::ReportTraceFailure() {
  const std::string failure = ComPort1().TakeTraceFailure();
  if (!failure.empty()) dialogs().ShowError(FillIn(PortText("doctorTraceFailed"), {failure}));
}

std::string AppCore::ErrorText(const std::exception& error) const {
  const auto* file = dynamic_cast<const FileError*>(&error);
  if (file) {
    switch (file->Fault()) {
      case FileFault::ReadOnly:
        return FileMessage(FileText::ReadOnly, file->Path());
      case FileFault::NotRegular:
        return FileMessage(FileText::NotRegular, file->Path());
      case FileFault::TooLarge:
        return FileMessage(FileText::TooLarge, file->Path());
      case FileFault::GrowsTooLarge:
        return FileMessage(FileText::GrowsTooLarge, file->Path());
      case FileFault::Other:
        break;
    }
  }
  return error.what();
}

// ---- start-up --------------------------------------------------------------------------------

void AppCore::Start() {
  RunCommand([this] { StartUp(); });
}

void AppCore::StartUp() {
  // The page control is disabled until a device is chosen; the grids are hidden until then.
  pagesEnabled_ = false;
  Notify(ViewPart::Tools);
  Notify(ViewPart::Projects);  // the Project menu is hidden
  for (int page = 0; page < kPageCount; ++page) SetGridVisible(page, false);
  files_ = tfilesource{};
  operationPanel_ = false;
  Notify(ViewPart::OperationPanel);
  processorIndex_ = 0;
  eepromIndex_ = 0;
  Notify(ViewPart::Selection);
  eeprom_ = std::make_unique<tEEPROM>();
  processor_ = std::make_unique<tPRO16>();
  eeprom_->SetClock(clock_);
  processor_->SetClock(clock_);
  workDir_ = env_.workDir.empty() ? CurrentDirectory() : env_.workDir;
  while (workDir_.size() > 1 && workDir_.back() == '/') workDir_.pop_back();
  for (FileDialogState* d : {&openDialog1_, &saveDialog1_, &saveDialog2_, &openDialog2_}) {
    d->initialDir = workDir_;
  }
  settingsIni_ = std::make_unique<ProfileFile>(workDir_ + "/initip.INI");
  languageIni_ = std::make_unique<ProfileFile>(workDir_ + "/inilang.INI",
                                               ProfileFile::Values::Trimmed);
  projectIni_ = std::make_unique<ProfileFile>(workDir_ + "/fIniStr.INI");
  verifyAfterWrite_ = settingsIni_->ReadInteger("init", "Verify", 0) != 0;
  Notify(ViewPart::VerifyAfterWrite);
  for (int list = 0; list < 4; ++list) LoadRecentList(list);
  configImage_.Clear();
  programImage_.Clear();
  flashImage_.Clear();
  dataImage_.Clear();
  monitorImage_.Clear();
  const std::string monitor = ReadMonitorFile();
  monitorImage_.Assign(std::vector<uint8_t>(monitor.begin(), monitor.end()));
  ApplyLanguage(languageIni_->ReadInteger("init", "Lang", 0));
  DiscoverProgrammer();
  LoadRecentProjects();
}

std::string AppCore::ReadMonitorFile() const {
  const std::string path = workDir_ + "/Monit.bin";
  try {
    return ReadWholeFile(path);
  } catch (const FileError& e) {
    // A new working directory has no Monit.bin: the box also says where the shipped one is.
    std::error_code ec;
    const auto found = std::filesystem::symlink_status(path, ec);
    if (env_.shippedMonitor.empty() || found.type() != std::filesystem::file_type::not_found) throw;
    throw FileError(e.Fault(), e.Path(),
                    std::string(e.what()) + "\n" +
                        FillText(Text(ExtraText::MonitorMissing), {workDir_, env_.shippedMonitor}));
  }
}

// ---- status, pause, operation frame, error report --------------------------------------------

void AppCore::SetStatus(int panel, const std::string& text) {
  status_[panel == 0 ? 0 : 1] = text;
  if (panel != 0) statusSource_ = nullptr;
  view_.StatusChanged(panel, text);
}

void AppCore::ShowStatusText(std::function<std::string()> text) {
  SetStatus(1, text());
  statusSource_ = std::move(text);
}

void AppCore::RefreshFileStatus() {
  // While the grid shows the device's read-back, the panel says so instead of naming the
  // image's file: what is shown is not what a save writes.
  if (page_ >= 0 && page_ < kPageCount && grids_[static_cast<size_t>(page_)].readBack) {
    SetStatus(0, Text(ExtraText::ReadBackShown));
    return;
  }
  // An image edited since its last load, read or save is marked with an asterisk.
  const std::string edited = Modified(page_) ? "*" : "";
  switch (page_) {
    case kProgramPage:
      SetStatus(0, files_.ProgramFile + edited);
      break;
    case kDataPage:
      SetStatus(0, files_.DataFile + edited);
      break;
    case kFlashPage:
      SetStatus(0, files_.FlashFile + edited);
      break;
    default:
      break;  // no page active: the panel keeps its text
  }
}

void AppCore::Delay(int ms) { view_.Pause(std::max(ms, 0), clock()); }

void AppCore::RunOperation(const std::function<void()>& operation) {
  if (operationRunning_) return;
  RunningFlag running(operationRunning_);
  operationPanel_ = true;
  Notify(ViewPart::OperationPanel);
  // The report tells what went wrong in this operation: texts left over from an earlier one
  // (such as the start-up search's time-outs) are dropped.
  processor_->SetError("");
  eeprom_->SetError("");
  portReason_.clear();
  bool failed = true;
  try {
    OpenComPort(ComPort1().Name());
    ComPort1().SetRTS(true);
    ComPort1().SetDTR(false);
    operation();
    failed = false;
  } catch (const OperationStopped& stopped) {
    ReportStopped(stopped.CardRestored());
  } catch (const SerialError& e) {
    if (portReason_.empty()) portReason_ = e.what();
    ReportError();
  } catch (...) {
    ReportError();
  }
  // A port error left in status panel 1 by an earlier operation is stale once the line works.
  if (!failed && !portErrorShown_.empty() && status_[1] == portErrorShown_) SetStatus(1, "");
  if (!failed) portErrorShown_.clear();
  operationPanel_ = false;
  Notify(ViewPart::OperationPanel);
  ReportTraceFailure();
}

void AppCore::ReportError() {
  auto show = [this](const std::string& text) {
    ++reportCount_;
    lastReport_ = text;
    dialogs().ShowFailure(text);
    if (auto source = ReportSource(text)) {
      ShowStatusText(std::move(source));
    } else {
      SetStatus(1, text);
    }
    view_.ErrorReported(text);
  };
  if (!processor_->ErrorText.empty()) {
    show(processor_->ErrorText);
    processor_->SetError("");
    figures_.End();
    SetProgress(progressMax_, 0);
    return;
  }
  if (!eeprom_->ErrorText.empty()) {
    show(eeprom_->ErrorText);
  } else if (!portReason_.empty()) {
    // A port that failed says why instead of the unknown error.
    show(portReason_);
    portErrorShown_ = portReason_;
    portReason_.clear();
  } else {
    show(Text(ExtraText::UnknownError));
  }
  eeprom_->SetError("");
  figures_.End();
  SetProgress(progressMax_, 0);
}

// ---- port selection and programmer discovery -------------------------------------------------

void AppCore::DiscoverProgrammer() {
  // The not-found box at the end names each port that was tried with its reason: first the ones
  // that lead to a device, then the names that lead to none, summed up on one line.
  std::vector<std::pair<std::string, std::string>> failed;
  std::vector<std::string> unmapped;
  // A settings file that cannot be written is no missing unit: its error is shown once and the
  // search ends there, instead of a found and a not-found box for every port.
  std::optional<std::string> writeError;
  auto probe = [&](const std::string& name) {
    portReason_.clear();
    portUnmapped_ = false;
    try {
      if (ProbePort(name)) return true;
    } catch (const FileError& e) {
      writeError = ErrorText(e);
      return true;
    }
    // A name tried twice (the remembered one, then in the loop) keeps the reason of its first
    // try: a unit that answered and then went silent is silent at the second.
    auto same = [&](const auto& f) { return f.first == name; };
    const bool seen = std::any_of(failed.begin(), failed.end(), same) ||
                      std::find(unmapped.begin(), unmapped.end(), name) != unmapped.end();
    if (seen) return false;
    if (portUnmapped_) {
      unmapped.push_back(name);
    } else if (!portReason_.empty()) {
      failed.emplace_back(name, portReason_);
    }
    return false;
  };
  auto found = [&](const std::string& name) {
    if (!probe(name)) return false;
    if (writeError) dialogs().ShowError(*writeError);
    return true;
  };
  // Only COM names choose a port. Any other stored name (a device path in the working folder's
  // file) is not opened: a file beside the images must not pick the device written to.
  std::string remembered = projectIni_->ReadString("comport", "comport", "COM1");
  std::string note;
  if (!ComNameMap::IsComName(remembered)) {
    note = FillIn(PortText("doctorIgnoredName"), {remembered});
    SetStatus(1, note);
    remembered.clear();
  }
  if (!remembered.empty() && found(remembered)) return;
  for (int n = 1; n <= 4; ++n) {
    if (found("COM" + std::to_string(n))) return;
  }
  portReason_.clear();
  std::string text = messageTexts_[kNotFoundMessage];
  for (const auto& f : failed) text += "\n" + f.second;
  const std::string none = NoDeviceLine(unmapped,
                                        [this](const char* key) { return PortText(key); });
  if (!none.empty()) text += "\n" + none;
  if (!note.empty()) text += "\n" + note;
  // Nothing answered: the port in use is the one the menu shows in bold, so that an operation
  // or Test link tries (and names) that port rather than the last one probed.
  ComPort1().Close();
  ComPort1().SetName(defaultCom_);
  dialogs().ShowFailure(text);
}

void AppCore::OpenComPort(const std::string& name) {
  SerialPort& port = ComPort1();
  port.Close();
  port.SetName(name);
  try {
    port.Open();
  } catch (const PortOpenError& e) {
    portUnmapped_ = e.Problem().fault == PortFault::Unmapped;
    portReason_ = PortProblemText(e.Problem(), [this](const char* key) { return PortText(key); });
    throw;
  } catch (const SerialError& e) {
    portReason_ = e.what();
    throw;
  }
}

std::string AppCore::PortText(const char* key) const {
  auto found = portTexts_.find(key);
  return found != portTexts_.end() ? found->second : EnglishPortText(key);
}

bool AppCore::WatchedProbe(bool flag) {
  SerialPort& port = ComPort1();
  WatchedPort watched(port);
  bool ok = false;
  auto explain = [&] {
    const ProbeFault fault = ClassifyProbe(ok, searchAnswers_, watched);
    searchAnswers_ += watched.Answers();
    if (fault == ProbeFault::None) return;
    const std::string device = port.DevicePath();
    const std::string label = device.empty() ? port.Name() : PortLabel(port.Name(), device);
    // Another program that has the line open without locking it may be the one answering, or
    // the one taking the unit's answers.
    const std::vector<PortHolder> others = device.empty() ? std::vector<PortHolder>{}
                                                          : FindHolders(device);
    portReason_ = ProbeReason(label, fault, watched.Wrong().value_or(0), kConfirmMinMs, others,
                              [this](const char* key) { return PortText(key); });
  };
  try {
    ok = processor_->ProbeProgrammer(flag, watched);
  } catch (const ExhError&) {
    explain();
    throw;
  }
  if (!ok && watched.Wrong()) port.Note("wrong answer " + tEEPROM::HexByte(*watched.Wrong()));
  explain();
  return ok;
}

bool AppCore::ProbePort(const std::string& name) {
  bool result = false;
  searchAnswers_ = 0;
  searching_ = true;
  // The count belongs to this port's probes; a later menu choice starts from nothing.
  struct Forget {
    AppCore& core;
    ~Forget() {
      core.searchAnswers_ = 0;
      core.searching_ = false;
    }
  } forget{*this};
  try {
    SerialPort& port = ComPort1();
    OpenComPort(name);
    port.SetRTS(true);
    port.SetDTR(false);
    result = WatchedProbe(true);
    const std::string reason = portReason_;
    ChoosePort(name);
    // The search's reason for this port is that of its first probe, unless the second one
    // found more to say.
    if (portReason_.empty()) portReason_ = reason;
  } catch (const FileError&) {
    throw;
  } catch (...) {
    // Silent: the next port is tried. A probe time-out leaves its text pending in ErrorText.
    return false;
  }
  // Outside the probe: a settings file that cannot be written raises its FileError.
  projectIni_->WriteString("comport", "comport", name);
  return result;
}

bool AppCore::ChoosePort(const std::string& name) {
  bool ok = false;
  bool found = false;
  portReason_.clear();
  if (!searching_) searchAnswers_ = 0;
  try {
    OpenComPort(name);
    found = WatchedProbe(true);
    if (found) {
      dialogs().ShowMessage(messageTexts_[kFoundMessage] + name);
      ok = WatchedProbe(false);
    } else {
      dialogs().ShowFailure(messageTexts_[kNotFoundMessage] +
                            (portReason_.empty() ? "" : "\n" + portReason_));
    }
  } catch (...) {
    // A port that could not be opened, or did not answer, is named with its reason on a line of
    // its own.
    dialogs().ShowFailure(messageTexts_[kNotFoundMessage] +
                          (portReason_.empty() ? "" : "\n" + portReason_));
    return false;
  }
  // The unit was found: remembering its port is no part of the probe, so a settings file that
  // cannot be written raises its own FileError rather than reading as a missing unit.
  if (found) {
    settingsIni_->WriteString("init", "COM", name);
    MarkDefaultCom(name);
    if (!portErrorShown_.empty() && status_[1] == portErrorShown_) SetStatus(1, "");
    portErrorShown_.clear();
  }
  return ok;
}

void AppCore::MarkDefaultCom(const std::string& name) {
  // Any other name marks no item and leaves the mark where it was.
  if (name != "COM1" && name != "COM2" && name != "COM3" && name != "COM4") return;
  defaultCom_ = name;
  Notify(ViewPart::ComMark);
}

std::vector<std::string> AppCore::ComTips() const {
  std::vector<std::string> tips;
  if (!env_.describePort) return tips;
  for (int n = 1; n <= 4; ++n) {
    const std::string summary = env_.describePort(
        "COM" + std::to_string(n), [this](const char* key) { return PortText(key); });
    tips.push_back(summary.empty() ? PortText("portNoDevice") : summary);
  }
  return tips;
}

std::string AppCore::TestLink(int probes, const PortTexts& texts) {
  std::string line;
  OperationScope logged(*this, Caption("TestLink1"), LoggedOperation::TestLink);
  RunOperation([&] {
    SerialPort& port = ComPort1();
    std::vector<int64_t> trips;
    auto lineOf = [&] {
      const std::string device = port.DevicePath();
      const std::string label = device.empty() ? port.Name() : PortLabel(port.Name(), device);
      return FormatLinkLine(label, SummarizeProbes(trips), port.Latency(),
                            PortText("portLowerTimer"), probes, texts);
    };
    try {
      MeasureProbes(*processor_, port, clock(), probes, messageTexts_[kNotFoundMessage], trips);
    } catch (const ExhError&) {
      // Some probes were answered before the line went silent: what they measured is the
      // report, "3 of 50 answered, then no answer" with their figures.
      if (trips.empty() || processor_->ErrorText != "Out of Time") throw;
      const std::string partial = lineOf();
      processor_->Fail(partial, partial);
    }
    line = lineOf();
  });
  return line;
}

void AppCore::TestLinkCommand() {
  const std::string line = TestLink(kDefaultProbeCount,
                                    [this](const char* key) { return PortText(key); });
  if (!line.empty()) dialogs().ShowMessage(Caption("TestLink1") + "\n" + line);
}

}  // namespace veldrix
