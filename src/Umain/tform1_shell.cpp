// The main window's shell: start-up, the error boundary, status and progress, the timed pause,
// the tool-bar operation frame, the error report, port discovery, help and about. The
// design-time window itself is built in tform1_build.cpp.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "UDump8/qt/tdump8_view.h"
#include "Uabout/tform2.h"
#include "Umain/tform1.h"
#include "link/link_probe.h"
#include "platform/file_io.h"
#include "platform/port_info.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// ProgressBar1 and the window's message pump and pause, as the link sees them.
class WindowProgressBar final : public ProgressBar {
 public:
  explicit WindowProgressBar(TForm1& form) : form_(form) {}
  void SetMaximum(int32_t maximum) override { form_.ProgressBar1->setMaximum(maximum); }
  void SetPosition(int32_t position) override { form_.ProgressBar1->setValue(position); }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  void Delay(int ms) override { form_.Delay(ms); }

 private:
  TForm1& form_;
};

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

}  // namespace

TForm1::TForm1(const TForm1Env& env, QWidget* parent) : QMainWindow(parent), env_(env) {
  if (!env_.port || !env_.dialogs) throw std::invalid_argument("TForm1 needs a port and dialogs");
  clock_ = env_.clock ? env_.clock : &SteadyClock::Instance();
  bar_ = std::make_unique<WindowProgressBar>(*this);
  OnStatusChanged = env_.onStatusChanged;
  // The texts a port choice shows are there even when start-up stops before the language step.
  SetDefaultMessageTexts();
  BuildWindow();
  RunHandler([this] { FormCreate(); }, false);
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

QAction* TForm1::Item(const std::string& name) const {
  auto* a = findChild<QAction*>(Q(name));
  if (!a) throw std::logic_error("no menu item named " + name);
  return a;
}

QMenu* TForm1::Menu(const std::string& name) const {
  auto* m = findChild<QMenu*>(Q(name));
  if (!m) throw std::logic_error("no menu named " + name);
  return m;
}

// ---- error boundary --------------------------------------------------------------------------

void TForm1::Guarded(const std::function<void()>& handler) { RunHandler(handler, false); }

bool TForm1::RunHandler(const std::function<void()>& handler, bool harmless) {
  // While an operation waits inside Delay or a progress step, the window processes messages;
  // no command may start then, or the link would see two operations interleaved.
  // The same holds while any other command runs: a device selection or a file command also
  // lets the window process messages part-way, and a click queued by then must not start in the
  // middle of it.
  if ((operationRunning_ || commandRunning_) && !harmless) return false;
  {
    std::optional<RunningFlag> running;
    if (!harmless) running.emplace(commandRunning_);
    try {
      handler();
    } catch (const std::exception& e) {
      dialogs().ShowError(ErrorText(e));
    } catch (...) {
      dialogs().ShowError("Unknown exception");
    }
  }
  CloseIfPending();
  return true;
}

void TForm1::ConnectAction(QAction* action, std::function<void()> handler, bool harmless) {
  connect(action, &QAction::triggered, this,
          [this, handler = std::move(handler), harmless] { RunHandler(handler, harmless); });
}

void TForm1::ConnectMenuOpening(QMenu* menu, std::function<void()> handler) {
  // Opening a menu only shows, hides and enables its items.
  connect(menu, &QMenu::aboutToShow, this,
          [this, handler = std::move(handler)] { RunHandler(handler, true); });
}

void TForm1::ConnectCombo(QComboBox* combo, std::function<void()> handler) {
  // The item shown before the latest change, to go back to when the user's change is refused.
  struct Track {
    int last = -1;
    int before = -1;
    bool changed = false;
  };
  auto track = std::make_shared<Track>();
  track->last = combo->currentIndex();
  connect(combo, &QComboBox::currentIndexChanged, this, [this, track](int index) {
    track->before = track->last;
    track->last = index;
    // A selection made while the configuration panel is refilled is the program's: it must
    // not count as the user's when the user later picks the option already shown.
    track->changed = ConfigPanelReady;
  });
  // activated comes only from the user, so a programmatic selection runs no handler.
  connect(combo, &QComboBox::activated, this,
          [this, combo, track, handler = std::move(handler)](int) {
            const bool changed = track->changed;
            track->changed = false;
            if (RunHandler(handler, false)) return;
            if (changed) {
              const QSignalBlocker block(combo);
              combo->setCurrentIndex(track->before);
              track->last = track->before;
            }
          });
}

// ---- start-up --------------------------------------------------------------------------------

void TForm1::FormCreate() {
  // 1.
  PageControl1->setEnabled(false);
  Menu("Savefiles1")->menuAction()->setVisible(false);
  // 2.
  ToolBar1->setGeometry(PageControl1->x(), ToolBar1->y(), PageControl1->width(),
                        ToolBar1->height());
  // 3.
  SizeGridColumns(dump81);
  QCoreApplication::processEvents();
  SizeGridColumns(dump82);
  QCoreApplication::processEvents();
  SizeGridColumns(dump83);
  // 4.
  FileSources = tfilesource{};
  ConfigPanelReady = true;
  Panel1->hide();
  // 5. activated is not raised by a programmatic selection.
  CB_FLASH->setCurrentIndex(0);
  CB_proc->setCurrentIndex(0);
  // 6.
  EepromDevice = std::make_unique<tEEPROM>();
  ProcessorDevice = std::make_unique<tPRO16>();
  EepromDevice->SetClock(clock_);
  ProcessorDevice->SetClock(clock_);
  // 7.
  WorkDir = env_.workDir.empty() ? QDir::currentPath().toStdString() : env_.workDir;
  while (WorkDir.size() > 1 && WorkDir.back() == '/') WorkDir.pop_back();
  for (FileDialogState* d : {&OpenDialog1, &SaveDialog1, &SaveDialog2, &OpenDialog2}) {
    d->initialDir = WorkDir;
  }
  helpFile_ = WorkDir + "/VeldrixHlp.html";
  // 8.
  SettingsIni = std::make_unique<ProfileFile>(WorkDir + "/initip.INI");
  LanguageIni = std::make_unique<ProfileFile>(WorkDir + "/inilang.INI",
                                              ProfileFile::Values::Trimmed);
  ProjectIni = std::make_unique<ProfileFile>(WorkDir + "/fIniStr.INI");
  // 9.
  for (int list = 0; list < 4; ++list) LoadRecentList(list);
  // 10.
  ConfigImage.Clear();
  ProgramImage.Clear();
  FlashImage.Clear();
  DataImage.Clear();
  MonitorImage.Clear();
  const std::string monitor = ReadWholeFile(WorkDir + "/Monit.bin");
  MonitorImage.Assign(std::vector<uint8_t>(monitor.begin(), monitor.end()));
  // 11.
  ApplyLanguage(LanguageIni->ReadInteger("init", "Lang", 0));
  // 12.
  DiscoverProgrammer();
  // 13. The tool bar keeps the page control's width and takes the height of its buttons.
  ToolBar1->resize(ToolBar1->width(), ToolBar1->sizeHint().height());
  // 14.
  LoadRecentProjects();
}

void TForm1::CreateAboutBox() {
  if (!aboutBox_) aboutBox_ = std::make_unique<TForm2>(this);
}

void TForm1::About1Click() {
  CreateAboutBox();
  aboutBox_->exec();
}

// ---- help ------------------------------------------------------------------------------------

void TForm1::Help1Click() {
  if (env_.help) env_.help->ShowTopic(helpFile_, "Cont");
}

void TForm1::ShowContextHelp(int context) {
  if (env_.help) env_.help->ShowContext(helpFile_, context);
}

bool TForm1::OverToolBar() const {
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == ToolBar1 || ToolBar1->isAncestorOf(focus))) return true;
  return ToolBar1->isVisible() &&
         ToolBar1->rect().contains(ToolBar1->mapFromGlobal(QCursor::pos()));
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    RunHandler([this] { ShowContextHelp(OverToolBar() ? 7 : 1); }, true);
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing in the middle of a transfer would leave the device half written and the images half
  // read, out of sight; the window stays until the command has ended. Nothing is saved.
  if (operationRunning_ || commandRunning_) {
    event->ignore();
    closePending_ = true;
    SetStatusText(1, StatusText(1));
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::CloseIfPending() {
  if (!closePending_ || operationRunning_ || commandRunning_) return;
  // Queued, so that the handler that ran the command has returned when the window closes.
  QTimer::singleShot(0, this, [this] {
    if (operationRunning_ || commandRunning_) return;
    closePending_ = false;
    close();
  });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched != this) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_F1 && widget && widget->window() == this) {
      keyPressEvent(key);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- status, pause, operation frame, error report --------------------------------------------

std::string TForm1::StatusText(int panel) const { return statusTexts_[panel == 0 ? 0 : 1]; }

void TForm1::SetStatusText(int panel, const std::string& text) {
  const int index = panel == 0 ? 0 : 1;
  QLabel* label = index == 0 ? StatusPanel0 : StatusPanel1;
  statusTexts_[index] = text;
  QString shown = Q(text);
  if (index == 0) {
    // A long path loses its middle, so that the file name stays in sight; the tool tip holds it
    // whole.
    const int room = label->width() - 2 * label->margin() - 4;
    shown = label->fontMetrics().elidedText(shown, Qt::ElideMiddle, room);
    label->setToolTip(shown == Q(text) ? QString() : Q(text));
  } else {
    // A text of several lines (a verify report, an error text with a note below it) shows its
    // lines side by side in the one-line panel and whole in the tool tip. While a close waits,
    // the panel says so first, before each step's text.
    label->setToolTip(text.find('\n') != std::string::npos ? Q(text) : QString());
    shown.replace(QLatin1Char('\n'), QLatin1String("  "));
    if (closePending_) {
      const QString note = Q(Text(ExtraText::CloseWaits));
      shown = shown.isEmpty() ? note : note + QStringLiteral("  -  ") + shown;
    }
  }
  label->setText(shown);
  if (OnStatusChanged) OnStatusChanged(panel, text);
}

void TForm1::RefreshFileStatus() {
  switch (PageControl1->currentIndex()) {
    case 0:
      SetStatusText(0, FileSources.ProgramFile);
      break;
    case 1:
      SetStatusText(0, FileSources.DataFile);
      break;
    case 2:
      SetStatusText(0, FileSources.FlashFile);
      break;
    default:
      break;  // no page active: the panel keeps its text
  }
}

void TForm1::PageControl1Change() { RefreshFileStatus(); }

void TForm1::Timer1Timer() { Timer1->stop(); }

void TForm1::Delay(int ms) {
  if (ms < 0) ms = 0;
  Timer1->setInterval(ms);
  Timer1->start();
  if (clock().IsVirtual()) {
    // The pause passes on the test's clock (which may act during it); the window then handles
    // what is pending once.
    clock().SleepUs(static_cast<int64_t>(ms) * 1000);
    QCoreApplication::processEvents();
    Timer1->stop();
    return;
  }
  // Wait in an event loop: the window repaints and handles input meanwhile, without spinning.
  // The timer's first tick ends the pause; a tick that came early is followed by the rest.
  QElapsedTimer elapsed;
  elapsed.start();
  QEventLoop loop;
  const auto quit = connect(Timer1, &QTimer::timeout, &loop, &QEventLoop::quit);
  loop.exec();
  disconnect(quit);
  if (elapsed.elapsed() < ms) {
    QEventLoop rest;
    QTimer::singleShot(static_cast<int>(ms - elapsed.elapsed()) + 1, Qt::PreciseTimer, &rest,
                       &QEventLoop::quit);
    rest.exec();
  }
  // Once the application has been told to quit (the session ends during an operation), event
  // loops return at once: sleep out what is left of the pause instead of spinning.
  if (elapsed.elapsed() < ms) clock().SleepUs((ms - elapsed.elapsed()) * 1000);
  Timer1->stop();
}

void TForm1::RunOperation(const std::function<void()>& operation) {
  if (operationRunning_) return;
  {
    RunningFlag running(operationRunning_);
    Panel1->show();
    // The report tells what went wrong in this operation: texts left over from an earlier one
    // (such as the start-up search's time-outs) are dropped.
    if (ProcessorDevice) ProcessorDevice->SetError("");
    if (EepromDevice) EepromDevice->SetError("");
    portReason_.clear();
    try {
      OpenComPort(ComPort1().Name());
      ComPort1().SetRTS(true);
      ComPort1().SetDTR(false);
      operation();
    } catch (const SerialError& e) {
      if (portReason_.empty()) portReason_ = e.what();
      ReportError();
    } catch (...) {
      ReportError();
    }
    Panel1->hide();
  }
  CloseIfPending();
}

void TForm1::ReportError() {
  auto show = [this](const std::string& text) {
    ++reportCount_;
    lastReport_ = text;
    dialogs().ShowMessage(text);
    SetStatusText(1, text);
    if (env_.onErrorReported) env_.onErrorReported(text);
  };
  if (ProcessorDevice && !ProcessorDevice->ErrorText.empty()) {
    show(ProcessorDevice->ErrorText);
    ProcessorDevice->SetError("");
    ProgressBar1->setValue(0);
    return;
  }
  if (EepromDevice && !EepromDevice->ErrorText.empty()) {
    show(EepromDevice->ErrorText);
  } else if (!portReason_.empty()) {
    // A port that failed says why instead of the unknown error.
    show(portReason_);
    portReason_.clear();
  } else {
    show(kUnknownErrorText);
  }
  if (EepromDevice) EepromDevice->SetError("");
  ProgressBar1->setValue(0);
}

// ---- port selection and programmer discovery -------------------------------------------------

void TForm1::DiscoverProgrammer() {
  // The not-found box at the end names each port that could not be opened, with its reason.
  std::vector<std::pair<std::string, std::string>> failed;
  auto probe = [&](const std::string& name) {
    portReason_.clear();
    if (ProbePort(name)) return true;
    if (!portReason_.empty()) {
      auto same = [&](const auto& f) { return f.first == name; };
      failed.erase(std::remove_if(failed.begin(), failed.end(), same), failed.end());
      failed.emplace_back(name, portReason_);
    }
    return false;
  };
  const std::string remembered = ProjectIni->ReadString("comport", "comport", "COM1");
  if (probe(remembered)) return;
  for (int n = 1; n <= 4; ++n) {
    if (probe("COM" + std::to_string(n))) return;
  }
  portReason_.clear();
  std::string text = MessageTexts[kNotFoundMessage];
  for (const auto& f : failed) text += "\n" + f.second;
  dialogs().ShowMessage(text);
}

void TForm1::OpenComPort(const std::string& name) {
  SerialPort& port = ComPort1();
  port.Close();
  port.SetName(name);
  try {
    port.Open();
  } catch (const PortOpenError& e) {
    portReason_ = PortProblemText(e.Problem(), [this](const char* key) { return PortText(key); });
    throw;
  } catch (const SerialError& e) {
    portReason_ = e.what();
    throw;
  }
}

std::string TForm1::PortText(const char* key) const {
  auto found = portTexts_.find(key);
  return found != portTexts_.end() ? found->second : EnglishPortText(key);
}

bool TForm1::ProbePort(const std::string& name) {
  bool result = false;
  try {
    if (!ProcessorDevice) throw std::logic_error("no processor descriptor");
    SerialPort& port = ComPort1();
    OpenComPort(name);
    port.SetRTS(true);
    port.SetDTR(false);
    result = ProcessorDevice->ProbeProgrammer(true, port);
    SelectPort(name);
    ProjectIni->WriteString("comport", "comport", name);
  } catch (...) {
    // Silent: the next port is tried. A probe time-out leaves its text pending in ErrorText.
    result = false;
  }
  return result;
}

bool TForm1::SelectPort(const std::string& name) {
  bool ok = false;
  portReason_.clear();
  try {
    if (!ProcessorDevice) throw std::logic_error("no processor descriptor");
    SerialPort& port = ComPort1();
    OpenComPort(name);
    ok = ProcessorDevice->ProbeProgrammer(true, port);
    if (ok) {
      dialogs().ShowMessage(MessageTexts[kFoundMessage] + name);
      ok = ProcessorDevice->ProbeProgrammer(false, port);
      SettingsIni->WriteString("init", "COM", name);
      MarkDefaultComItem(name);
    } else {
      dialogs().ShowMessage(MessageTexts[kNotFoundMessage]);
    }
  } catch (...) {
    // A port that could not be opened is named with its reason on a line of its own.
    dialogs().ShowMessage(MessageTexts[kNotFoundMessage] +
                          (portReason_.empty() ? "" : "\n" + portReason_));
  }
  return ok;
}

void TForm1::MarkDefaultComItem(const std::string& name) {
  static const char* const kItems[4][2] = {
      {"COM1", "COM11"}, {"COM2", "COM21"}, {"COM3", "COM31"}, {"COM4", "COM41"}};
  QAction* chosen = nullptr;
  for (const auto& entry : kItems) {
    if (name == entry[0]) chosen = Item(entry[1]);
  }
  // Any other name marks no item and leaves the mark where it was.
  if (!chosen) return;
  QMenu* com = Menu("ChoiceCOM1");
  for (QAction* a : com->actions()) {
    QFont f = a->font();
    f.setBold(a == chosen);
    a->setFont(f);
  }
  com->setDefaultAction(chosen);
}

void TForm1::COM11Click() { SelectPort("COM1"); }
void TForm1::COM21Click() { SelectPort("COM2"); }
void TForm1::COM31Click() { SelectPort("COM3"); }
void TForm1::COM41Click() { SelectPort("COM4"); }

void TForm1::RefreshComTips() {
  if (!env_.describePort) return;
  for (int n = 1; n <= 4; ++n) {
    const std::string summary = env_.describePort(
        "COM" + std::to_string(n), [this](const char* key) { return PortText(key); });
    const QString tip = Q(summary.empty() ? PortText("portNoDevice") : summary);
    QAction* item = Item("COM" + std::to_string(n) + "1");
    item->setToolTip(tip);
    item->setStatusTip(tip);
  }
}

std::string TForm1::TestLink(int probes) {
  std::string line;
  RunOperation([&] {
    if (!ProcessorDevice) throw std::logic_error("no processor descriptor");
    SerialPort& port = ComPort1();
    const std::vector<int64_t> trips = MeasureProbes(*ProcessorDevice, port, clock(), probes,
                                                     MessageTexts[kNotFoundMessage]);
    const std::string device = port.DevicePath();
    const std::string label = device.empty() ? port.Name() : PortLabel(port.Name(), device);
    line = FormatLinkLine(label, SummarizeProbes(trips), port.Latency(),
                          PortText("portLowerTimer"));
  });
  return line;
}

void TForm1::TestLink1Click() {
  const std::string line = TestLink(kDefaultProbeCount);
  if (!line.empty()) dialogs().ShowMessage(Item("TestLink1")->text().toStdString() + "\n" + line);
}
