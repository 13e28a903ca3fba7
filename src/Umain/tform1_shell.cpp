// The main window's shell: construction and start-up, the error boundary, the design's handlers
// (each a forward to the core), help, about, keys and closing. The design-time window itself is
// built in tform1_build.cpp, the rendering of the core's state is in tform1_view.cpp.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <stdexcept>

#include "UDump8/qt/tdump8_view.h"
#include "Uabout/tform2.h"
#include "Umain/production_dialog.h"
#include "Umain/tform1.h"
#include "platform/qt/help_topic.h"

namespace veldrix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

AppEnv CoreEnv(const TForm1Env& env) {
  AppEnv core;
  core.port = env.port;
  core.dialogs = env.dialogs;
  core.clock = env.clock;
  core.workDir = env.workDir;
  core.describePort = env.describePort;
  core.shippedMonitor = env.shippedMonitor;
  return core;
}

}  // namespace

TForm1::TForm1(const TForm1Env& env, QWidget* parent) : QMainWindow(parent), env_(env) {
  if (!env_.port || !env_.dialogs) throw std::invalid_argument("TForm1 needs a port and dialogs");
  AppView& view = *this;
  core_ = std::make_unique<AppCore>(CoreEnv(env_), view);
  BuildWindow();
  FormCreate();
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

Tdump8View* TForm1::Grid(int page) const {
  return page == kProgramPage ? dump81 : page == kDataPage ? dump82 : dump83;
}

bool TForm1::Guarded(const std::function<void()>& handler, bool harmless) {
  const bool ran = core_->RunCommand(handler, harmless);
  CloseIfPending();
  return ran;
}

// ---- start-up --------------------------------------------------------------------------------

void TForm1::FormCreate() {
  // The tool bar keeps the page control's width; the grids get their column widths.
  ToolBar1->setGeometry(PageControl1->x(), ToolBar1->y(), PageControl1->width(),
                        ToolBar1->height());
  for (Tdump8View* grid : {dump81, dump82, dump83}) {
    SizeGridColumns(grid);
    QCoreApplication::processEvents();
  }
  core_->Start();
  // The tool bar takes the height of its buttons.
  ToolBar1->resize(ToolBar1->width(), ToolBar1->sizeHint().height());
}

void TForm1::CreateAboutBox() {
  if (!aboutBox_) {
    aboutBox_ = std::make_unique<TForm2>(this);
    SetHelpTopic(aboutBox_.get(), "Cont");
  }
}

void TForm1::About1Click() {
  CreateAboutBox();
  aboutBox_->exec();
}

// ---- help ------------------------------------------------------------------------------------

std::string TForm1::HelpFile() const { return core_->WorkDir() + "/VeldrixHlp.html"; }

void TForm1::Help1Click() {
  if (env_.help) env_.help->ShowTopic(HelpFile(), "Cont");
}

void TForm1::ShowContextHelp(int context) {
  if (env_.help) env_.help->ShowContext(HelpFile(), context);
}

bool TForm1::OverToolBar() const {
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == ToolBar1 || ToolBar1->isAncestorOf(focus))) return true;
  return ToolBar1->isVisible() &&
         ToolBar1->rect().contains(ToolBar1->mapFromGlobal(QCursor::pos()));
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    Guarded([this] { ShowContextHelp(OverToolBar() ? 7 : 1); }, true);
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing in the middle of a transfer would leave the device half written and the images half
  // read, out of sight; the window stays until the command has ended. Nothing is saved.
  if (core_->OperationRunning() || core_->CommandRunning()) {
    event->ignore();
    closePending_ = true;
    core_->SetStatus(1, core_->Status(1));
    return;
  }
  // Edited images are saved or let go only by the user's answer; Cancel keeps the window.
  bool mayClose = false;
  Guarded([this, &mayClose] { mayClose = core_->MayClose(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::CloseIfPending() {
  if (!closePending_ || core_->OperationRunning() || core_->CommandRunning()) return;
  // Queued, so that the handler that ran the command has returned when the window closes.
  QTimer::singleShot(0, this, [this] {
    if (core_->OperationRunning() || core_->CommandRunning()) return;
    closePending_ = false;
    close();
  });
}

bool TForm1::event(QEvent* event) {
  // StatusBar1 sits in the client area where the form places it, so it is not the main window's
  // own status bar, which is where the toolkit would show a status tip. The window shows the
  // tip there itself; an empty tip (the menu closed) brings the panels back.
  if (event->type() == QEvent::StatusTip) {
    if (auto* bar = findChild<QStatusBar*>(QStringLiteral("StatusBar1"))) {
      const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
      if (tip.isEmpty()) {
        bar->clearMessage();
      } else {
        bar->showMessage(tip);
      }
    }
    return true;
  }
  return QMainWindow::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched != this) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_F1 && widget && widget->window() == this) {
      keyPressEvent(key);
      return true;
    }
    // F1 in a dialog opens the help section that dialog names.
    const std::string topic = HelpTopicOf(widget);
    if (key->key() == Qt::Key_F1 && !topic.empty()) {
      Guarded(
          [this, &topic] {
            if (env_.help) env_.help->ShowTopic(HelpFile(), topic);
          },
          true);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- the design's handlers ------------------------------------------------------------------

void TForm1::PageControl1Change() { core_->ShowPage(PageControl1->currentIndex()); }
void TForm1::Timer1Timer() { Timer1->stop(); }
void TForm1::COM11Click() { core_->ChoosePort("COM1"); }
void TForm1::COM21Click() { core_->ChoosePort("COM2"); }
void TForm1::COM31Click() { core_->ChoosePort("COM3"); }
void TForm1::COM41Click() { core_->ChoosePort("COM4"); }
void TForm1::TestLink1Click() { core_->TestLinkCommand(); }
void TForm1::LClick(int number) { core_->ApplyLanguage(number); }
void TForm1::dump81Click() { dump81->ScrollToLeft(); }
void TForm1::dump82Click() { dump82->ScrollToLeft(); }
void TForm1::dump83Click() { dump83->ScrollToLeft(); }
void TForm1::CB_procChange() { core_->ChooseProcessor(CB_proc->currentIndex()); }
void TForm1::CB_FLASHChange() { core_->ChooseEeprom(CB_FLASH->currentIndex()); }
void TForm1::ConfBoxClickCheck(int row) {
  core_->SetCheck(row, ConfBox->item(row)->checkState() == Qt::Checked);
}
void TForm1::CPboxChange() { core_->ChooseProtection(CPbox->currentIndex()); }
void TForm1::OSCboxChange() { core_->ChooseOscillator(OSCbox->currentIndex()); }
void TForm1::MaskEdit1Change() { core_->EditId(MaskEdit1->text().toStdString()); }
void TForm1::TloadClick() { core_->ReadDeviceCommand(); }
void TForm1::TbPanClick() { core_->WriteDeviceCommand(); }
void TForm1::TBverClick() { core_->ReadBufferCommand(); }
void TForm1::TBerazeClick() { core_->WriteBufferCommand(); }
void TForm1::Loadfiles1Click() { ShowFileMenu(); }
void TForm1::SaveFiles2Click() { ShowFileMenu(); }
void TForm1::SaveFilesas1Click() { ShowFileMenu(); }
// "Reload Files" only opens its sub-menus; the items below it do the work.
void TForm1::ReloadFilesClick() {}
void TForm1::ProgrammMemory3Click() { core_->LoadFileCommand(kProgramPage); }
void TForm1::DataMemory3Click() { core_->LoadFileCommand(kDataPage); }
void TForm1::FLASH3Click() { core_->LoadFileCommand(kFlashPage); }
void TForm1::ProgrammMemory2Click() { core_->SaveFileCommand(kProgramPage); }
void TForm1::DataMemory2Click() { core_->SaveFileCommand(kDataPage); }
void TForm1::FLASH2Click() { core_->SaveFileCommand(kFlashPage); }
void TForm1::AllFiles1Click() { core_->SaveAllFiles(); }
void TForm1::ProgrammMemory4Click() { core_->SaveFileAsCommand(kProgramPage); }
void TForm1::DataMemory4Click() { core_->SaveFileAsCommand(kDataPage); }
void TForm1::FLASH4Click() { core_->SaveFileAsCommand(kFlashPage); }
void TForm1::fl0Click(const std::string& itemName) { core_->ReloadRecentCommand(itemName); }
void TForm1::MPLAB1Click() { core_->ImportCombined(); }
void TForm1::MPLAB2Click() { core_->ExportCombined(); }
void TForm1::Compare1Click() { core_->CompareCommand(); }
void TForm1::CreateProject1Click() { core_->CreateProjectCommand(); }
void TForm1::SaveProject1Click() { core_->SaveProjectCommand(); }
void TForm1::LoadProject1Click() { core_->LoadProjectCommand(); }
void TForm1::f01Click(int slot) { core_->OpenProjectSlot(slot); }
void TForm1::TbStopClick() { core_->RequestStop(); }

void TForm1::Production1Click() {
  if (const std::string why = core_->ProductionUnavailable(); !why.empty()) {
    core_->dialogs().ShowMessage(why);
    return;
  }
  if (!core_->DeviceToolsEnabled()) return;
  ProductionDialog dialog(*this);
  if (!dialog.Run()) return;
  core_->LastProduction = dialog.Settings();
  core_->RunProductionSeries(core_->LastProduction);
}

}  // namespace veldrix
