// The main window's shell: the design-time window, start-up, the error boundary, status and
// progress, the timed pause, the tool-bar operation frame, the error report, port discovery,
// help and about.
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
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "Uabout/tform2.h"
#include "UDump8/qt/tdump8_view.h"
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

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
}

// ---- the design-time window ----------------------------------------------------------------

void TForm1::BuildWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Veldrix"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(640, 375);
  // The controls' design sizes fit an 8-point interface font; the desktop's larger default
  // would clip the captions of the tool buttons and the panel's labels.
  QFont designFont = client->font();
  designFont.setPointSize(8);
  client->setFont(designFont);
  setCentralWidget(client);

  PageControl1 = new QTabWidget(client);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(0, 0, 481, 307);
  const char* pageNames[3] = {"TabSheet1", "TabSheet2", "TabSheet3"};
  const char* pageCaptions[3] = {"Programm Memory", "Data Memory", "Ext. FLASH"};
  const char* gridNames[3] = {"dump81", "dump82", "dump83"};
  QWidget** pages[3] = {&TabSheet1, &TabSheet2, &TabSheet3};
  Tdump8View** grids[3] = {&dump81, &dump82, &dump83};
  for (int i = 0; i < 3; ++i) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(pageNames[i]));
    auto* grid = new Tdump8View(page);
    grid->setObjectName(QString::fromLatin1(gridNames[i]));
    grid->SetDialogs(env_.dialogs);
    // The grid fills its page.
    grid->setGeometry(0, 0, 473, 279);
    PageControl1->addTab(page, QString::fromLatin1(pageCaptions[i]));
    *pages[i] = page;
    *grids[i] = grid;
  }
  PageControl1->setCurrentIndex(0);

  ToolBar1 = new QToolBar(client);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->setGeometry(0, 309, 481, 25);
  ToolBar1->setEnabled(false);
  const char* buttonNames[4] = {"Tload", "TbPan", "TBver", "TBeraze"};
  const char* buttonCaptions[4] = {"  READ DEVICE  ", "WRITE DEVICE", "  READ BUFFER  ",
                                   "WRITE BUFFER"};
  QToolButton** buttons[4] = {&Tload, &TbPan, &TBver, &TBeraze};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(buttonNames[i]));
    button->setText(QString::fromLatin1(buttonCaptions[i]));
    button->setFixedSize(94, 21);
    button->setAutoRaise(true);  // flat
    ToolBar1->addWidget(button);
    *buttons[i] = button;
  }
  connect(Tload, &QToolButton::clicked, this, [this] { Guarded([this] { TloadClick(); }); });
  connect(TbPan, &QToolButton::clicked, this, [this] { Guarded([this] { TbPanClick(); }); });
  connect(TBver, &QToolButton::clicked, this, [this] { Guarded([this] { TBverClick(); }); });
  connect(TBeraze, &QToolButton::clicked, this, [this] { Guarded([this] { TBerazeClick(); }); });
  // Shown only while a production run goes on; a click only asks the run to stop, so it is
  // taken while the run's command is busy.
  TbStop = new QToolButton(ToolBar1);
  TbStop->setObjectName(QStringLiteral("TbStop"));
  TbStop->setText(QStringLiteral("STOP"));
  TbStop->setFixedSize(60, 21);
  TbStop->setAutoRaise(true);
  ToolBar1->addWidget(TbStop)->setVisible(false);
  connect(TbStop, &QToolButton::clicked, this, [this] { TbStopClick(); });

  ProgressBar1 = new QProgressBar(client);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(2, 336, 477, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  auto* statusBar = new QStatusBar(client);
  statusBar->setObjectName(QStringLiteral("StatusBar1"));
  statusBar->setSizeGripEnabled(false);
  statusBar->setGeometry(0, 356, 640, 19);
  StatusPanel0 = new QLabel(statusBar);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setFixedWidth(300);
  StatusPanel1 = new QLabel(statusBar);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setMinimumWidth(50);
  statusBar->addWidget(StatusPanel0);
  statusBar->addWidget(StatusPanel1, 1);

  CB_proc = new QComboBox(client);
  CB_proc->setObjectName(QStringLiteral("CB_proc"));
  CB_proc->setGeometry(492, 4, 138, 21);
  CB_proc->addItems({"NO PROCESSOR", "PIC16F(C)83", "PIC16F(C)84", "PIC16F84A", "PIC16F627",
                     "PIC16F628", "PIC16F876", "AT90S2323[2343]", "AT90S8515"});
  CB_FLASH = new QComboBox(client);
  CB_FLASH->setObjectName(QStringLiteral("CB_FLASH"));
  CB_FLASH->setGeometry(492, 30, 138, 21);
  CB_FLASH->addItems({"NO FLASH", "24C00", "24C01", "24C02", "24C04", "24C08", "24C16", "24C32",
                      "24C64[65]", "24C128", "24C256"});
  ConnectCombo(CB_proc, [this] { CB_procChange(); });
  ConnectCombo(CB_FLASH, [this] { CB_FLASHChange(); });

  GroupBox1 = new QGroupBox(QStringLiteral("Configuration"), client);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(486, 56, 150, 296);

  ConfBox = new QListWidget(GroupBox1);
  ConfBox->setObjectName(QStringLiteral("ConfBox"));
  ConfBox->setGeometry(14, 18, 121, 110);
  ConfBox->setEnabled(false);
  // A user's check or uncheck runs the handler. While the panel is refilled the handler leaves
  // the word alone by itself; a user's change refused during an operation is taken back.
  connect(ConfBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!ConfigPanelReady) {
      RunHandler([this] { ConfBoxClickCheck(); }, true);
      return;
    }
    if (!RunHandler([this] { ConfBoxClickCheck(); }, false)) {
      const QSignalBlocker block(ConfBox);
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  });

  CPlb = new QLabel(QStringLiteral("Code Protection"), GroupBox1);
  CPlb->setObjectName(QStringLiteral("CPlb"));
  CPlb->setGeometry(14, 130, 121, 13);
  CPlb->setEnabled(false);
  CPbox = new QComboBox(GroupBox1);
  CPbox->setObjectName(QStringLiteral("CPbox"));
  CPbox->setGeometry(14, 144, 121, 21);
  CPbox->addItem(QStringLiteral("Code Protection"));
  CPbox->setEnabled(false);
  ConnectCombo(CPbox, [this] { CPboxChange(); });

  OSClb = new QLabel(QStringLiteral("Oscillator Configuration"), GroupBox1);
  OSClb->setObjectName(QStringLiteral("OSClb"));
  OSClb->setGeometry(14, 167, 130, 13);
  OSClb->setEnabled(false);
  OSCbox = new QComboBox(GroupBox1);
  OSCbox->setObjectName(QStringLiteral("OSCbox"));
  OSCbox->setGeometry(14, 181, 121, 21);
  OSCbox->setEnabled(false);
  ConnectCombo(OSCbox, [this] { OSCboxChange(); });

  Label5 = new QLabel(QStringLiteral("Checsum"), GroupBox1);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setGeometry(14, 208, 60, 13);
  Label5->setEnabled(false);
  Edit2 = new QLineEdit(GroupBox1);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(86, 204, 49, 21);
  Edit2->setReadOnly(true);
  Edit2->hide();

  IDlb = new QLabel(QStringLiteral("ID Value"), GroupBox1);
  IDlb->setObjectName(QStringLiteral("IDlb"));
  IDlb->setGeometry(14, 234, 60, 13);
  IDlb->setEnabled(false);
  MaskEdit1 = new QLineEdit(GroupBox1);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  MaskEdit1->setGeometry(86, 230, 49, 21);
  // Four upper-case alphanumeric characters (a Qt mask's "A" would refuse the digits).
  MaskEdit1->setInputMask(QStringLiteral(">NNNN"));
  MaskEdit1->setMaxLength(4);
  MaskEdit1->setText(QStringLiteral("FFFF"));
  MaskEdit1->setEnabled(false);
  MaskEdit1->hide();
  // The field only displays what the panel puts into it; its change writes the ID words, also
  // while an operation refreshes the panel.
  connect(MaskEdit1, &QLineEdit::textChanged, this,
          [this] { RunHandler([this] { MaskEdit1Change(); }, true); });

  Labconf = new QLabel(QStringLiteral("Config word:"), GroupBox1);
  Labconf->setObjectName(QStringLiteral("Labconf"));
  Labconf->setGeometry(14, 262, 130, 13);
  Labconf->setEnabled(false);

  Panel1 = new QLabel(QStringLiteral("Don't extract device from panel"), client);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(140, 128, 200, 50);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setWordWrap(true);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAutoFillBackground(true);
  Panel1->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  Panel1->hide();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(400);
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }, true); });

  OpenDialog1 = FileDialogState{};
  SaveDialog1 = FileDialogState{};
  SaveDialog2 = FileDialogState{"prg|*.prg", "prg", "", ""};
  OpenDialog2 = FileDialogState{"PRG|*.prg", "prg", "", ""};

  BuildMenus();

  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this] { RunHandler([this] { PageControl1Change(); }, true); });
  connect(dump81, &Tdump8View::clicked, this, [this] { RunHandler([this] { dump81Click(); }, true); });
  connect(dump82, &Tdump8View::clicked, this, [this] { RunHandler([this] { dump82Click(); }, true); });
  connect(dump83, &Tdump8View::clicked, this, [this] { RunHandler([this] { dump83Click(); }, true); });
  for (Tdump8View* grid : {dump81, dump82, dump83}) {
    connect(grid, &Tdump8View::note, this, [this](const QString& text) {
      RunHandler([this, text] { SetStatusText(1, text.toStdString()); }, true);
    });
  }

  // Key preview: the window sees F1 before the control that has the focus.
  qApp->installEventFilter(this);

  ComPort1().SetName("COM2");

  setFixedSize(640, 375 + menuBar()->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }
}

void TForm1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  auto menu = [this](QWidget* parentMenu, const char* name, const char* caption) {
    auto* m = new QMenu(QString::fromUtf8(caption), parentMenu);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    if (auto* pm = qobject_cast<QMenu*>(parentMenu)) {
      pm->addMenu(m);
    } else {
      menuBar()->addMenu(m);
    }
    return m;
  };
  auto item = [](QMenu* parentMenu, const std::string& name, const std::string& caption) {
    QAction* a = parentMenu->addAction(Q(caption));
    a->setObjectName(Q(name));
    return a;
  };

  // File.
  QMenu* file = menu(bar, "Loadfiles1", "File");
  ConnectMenuOpening(file, [this] { Loadfiles1Click(); });
  QMenu* reload = menu(file, "ReloadFiles", "Reload Files");
  ConnectMenuOpening(reload, [this] { ReloadFilesClick(); });
  QMenu* reloadProgram = menu(reload, "ProgrammMemory1", "Programm Memory");
  QMenu* reloadData = menu(reload, "DataMemory1", "Data Memory");
  QMenu* reloadFlash = menu(reload, "FLASH1", "FLASH");

  QMenu* load = menu(file, "LoadFiles", "Load Files");
  ConnectAction(item(load, "ProgrammMemory3", "Programm Memory"), [this] { ProgrammMemory3Click(); });
  ConnectAction(item(load, "DataMemory3", "DataMemory"), [this] { DataMemory3Click(); });
  ConnectAction(item(load, "FLASH3", "FLASH"), [this] { FLASH3Click(); });

  QMenu* save = menu(file, "SaveFiles2", "Save Files");
  ConnectMenuOpening(save, [this] { SaveFiles2Click(); });
  ConnectAction(item(save, "ProgrammMemory2", "Programm Memory"), [this] { ProgrammMemory2Click(); });
  ConnectAction(item(save, "DataMemory2", "Data Memory"), [this] { DataMemory2Click(); });
  ConnectAction(item(save, "FLASH2", "FLASH"), [this] { FLASH2Click(); });
  ConnectAction(item(save, "AllFiles1", "All Files"), [this] { AllFiles1Click(); });

  QMenu* saveAs = menu(file, "SaveFilesas1", "Save Files as...");
  ConnectMenuOpening(saveAs, [this] { SaveFilesas1Click(); });
  ConnectAction(item(saveAs, "ProgrammMemory4", "Programm Memory"), [this] { ProgrammMemory4Click(); });
  ConnectAction(item(saveAs, "DataMemory4", "Data Memory"), [this] { DataMemory4Click(); });
  ConnectAction(item(saveAs, "FLASH4", "FLASH"), [this] { FLASH4Click(); });

  ConnectAction(item(file, "Compare1", "Compare..."), [this] { Compare1Click(); });

  QMenu* import = menu(file, "Importfile1", "Import file");
  ConnectAction(item(import, "MPLAB1", "MPLAB"), [this] { MPLAB1Click(); });
  QMenu* reloadCombined = menu(import, "SMP1", "Reload");

  QMenu* exportMenu = menu(file, "Exportfile1", "Export file");
  ConnectAction(item(exportMenu, "MPLAB2", "MPLAB"), [this] { MPLAB2Click(); });
  item(exportMenu, "SMP2", ".SMP");
  ConnectAction(item(file, "Production1", "Production run..."), [this] { Production1Click(); });

  // The four recent-file lists: the design caption of each item is its name.
  const std::pair<QMenu*, const char*> lists[4] = {
      {reloadProgram, "fl"}, {reloadData, "fd"}, {reloadFlash, "ff"}, {reloadCombined, "fi"}};
  for (const auto& [parentMenu, prefix] : lists) {
    for (int p = 0; p < 8; ++p) {
      const std::string name = std::string(prefix) + std::to_string(p);
      ConnectAction(item(parentMenu, name, name), [this, name] { fl0Click(name); });
    }
  }

  // Project.
  QMenu* project = menu(bar, "Savefiles1", "Project");
  ConnectAction(item(project, "CreateProject1", "Create Project"), [this] { CreateProject1Click(); });
  QAction* saveProject = item(project, "SaveProject1", "Save Project");
  saveProject->setEnabled(false);
  ConnectAction(saveProject, [this] { SaveProject1Click(); });
  ConnectAction(item(project, "LoadProject1", "Load Project"), [this] { LoadProject1Click(); });
  QAction* separator = project->addSeparator();
  separator->setObjectName(QStringLiteral("N1"));
  for (int slot = 0; slot < 8; ++slot) {
    QAction* a = item(project, "f" + std::to_string(slot) + "1", "f" + std::to_string(slot));
    a->setData(slot);
    ConnectAction(a, [this, slot] { f01Click(slot); });
  }

  // Choice COM.
  QMenu* com = menu(bar, "ChoiceCOM1", "Choice COM");
  ConnectAction(item(com, "COM11", "COM1"), [this] { COM11Click(); });
  ConnectAction(item(com, "COM21", "COM2"), [this] { COM21Click(); });
  ConnectAction(item(com, "COM31", "COM3"), [this] { COM31Click(); });
  ConnectAction(item(com, "COM41", "COM4"), [this] { COM41Click(); });
  com->addSeparator()->setObjectName(QStringLiteral("N2"));
  ConnectAction(item(com, "TestLink1", "Test link"), [this] { TestLink1Click(); });
  MarkDefaultComItem("COM1");
  com->setToolTipsVisible(true);
  ConnectMenuOpening(com, [this] { RefreshComTips(); });

  // Language: the captions come from the language file.
  QMenu* language = menu(bar, "Language1", "Language");
  for (int n = 0; n < 8; ++n) {
    QAction* a = item(language, "L" + std::to_string(n), "");
    a->setData(n);
    ConnectAction(a, [this, n] { LClick(n); });
  }

  QAction* help = bar->addAction(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  ConnectAction(help, [this] { Help1Click(); }, true);
  QAction* about = bar->addAction(QStringLiteral("About"));
  about->setObjectName(QStringLiteral("About1"));
  ConnectAction(about, [this] { About1Click(); }, true);
}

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
  ToolBar1->setGeometry(PageControl1->x(), ToolBar1->y(), PageControl1->width(), ToolBar1->height());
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
  LanguageIni =
      std::make_unique<ProfileFile>(WorkDir + "/inilang.INI", ProfileFile::Values::Trimmed);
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
  return ToolBar1->isVisible() && ToolBar1->rect().contains(ToolBar1->mapFromGlobal(QCursor::pos()));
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
    const std::vector<int64_t> trips =
        MeasureProbes(*ProcessorDevice, port, clock(), probes, MessageTexts[kNotFoundMessage]);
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
