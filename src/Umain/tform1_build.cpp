// The main window as designed: its controls with their names, places and design captions, the
// menus with their items, and the connections of every control to its handler.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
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

#include "UDump8/qt/tdump8_view.h"
#include "Umain/eliding_label.h"
#include "Umain/tform1.h"
#include "Umain/production_dialog.h"
#include "Umain/workbench.h"

namespace veldrix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A control of the window, created on parent with its name and design place.
template <typename Control>
Control* Placed(QWidget* parent, const char* name, const QRect& place) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(place);
  return control;
}

// A caption of the configuration panel: disabled until a device's panel is shown.
QLabel* PanelCaption(QWidget* parent, const char* name, const char* caption, const QRect& place) {
  auto* label = Placed<QLabel>(parent, name, place);
  label->setText(QString::fromLatin1(caption));
  label->setEnabled(false);
  return label;
}

}  // namespace

// ---- the design-time window ----------------------------------------------------------------

void TForm1::BuildWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Veldrix"));  // a fixed text: no language replaces it
  // The design size is the smallest; a larger window shows more of the grids.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setMinimumSize(640, 375);
  // The controls' design sizes fit an 8-point interface font; the desktop's larger default
  // would clip the captions of the tool buttons and the panel's labels.
  QFont designFont = client->font();
  designFont.setPointSize(8);
  client->setFont(designFont);
  setCentralWidget(client);

  PageControl1 = Placed<QTabWidget>(client, "PageControl1", {0, 0, 481, 307});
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
  // Shown only while a device command or a production run goes on; a click only asks it to
  // stop, so it is taken while the command is busy.
  TbStop = new QToolButton(ToolBar1);
  TbStop->setObjectName(QStringLiteral("TbStop"));
  TbStop->setText(QStringLiteral("STOP"));
  TbStop->setFixedSize(60, 21);
  TbStop->setAutoRaise(true);
  ToolBar1->addWidget(TbStop)->setVisible(false);
  connect(TbStop, &QToolButton::clicked, this, [this] { TbStopClick(); });
  // Beside it during a run: the good and failed devices so far and the last serial number.
  ProductionCounts = NewProductionCounts(ToolBar1);
  ToolBar1->addWidget(ProductionCounts)->setVisible(false);

  ProgressBar1 = Placed<QProgressBar>(client, "ProgressBar1", {2, 336, 477, 17});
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
  // A long status (a verify report) loses its middle; the tool tip holds it whole.
  StatusPanel1 = new ElidingLabel(statusBar);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setMinimumWidth(50);
  statusBar->addWidget(StatusPanel0);
  statusBar->addWidget(StatusPanel1, 1);

  CB_proc = Placed<QComboBox>(client, "CB_proc", {492, 4, 138, 21});
  for (const std::string& item : AppCore::ProcessorItems()) CB_proc->addItem(Q(item));
  CB_FLASH = Placed<QComboBox>(client, "CB_FLASH", {492, 30, 138, 21});
  for (const std::string& item : AppCore::EepromItems()) CB_FLASH->addItem(Q(item));
  ConnectCombo(CB_proc, [this] { CB_procChange(); });
  ConnectCombo(CB_FLASH, [this] { CB_FLASHChange(); });

  GroupBox1 = new QGroupBox(QStringLiteral("Configuration"), client);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(486, 56, 150, 296);

  ConfBox = Placed<QListWidget>(GroupBox1, "ConfBox", {14, 18, 121, 110});
  ConfBox->setEnabled(false);
  // A user's check or uncheck runs the handler (the panel is refilled with its signals
  // blocked); a change refused during an operation is taken back.
  connect(ConfBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = ConfBox->row(item);
    if (!Guarded([this, row] { ConfBoxClickCheck(row); })) ShowConfigPanel();
  });

  CPlb = PanelCaption(GroupBox1, "CPlb", "Code Protection", {14, 130, 121, 13});
  CPbox = Placed<QComboBox>(GroupBox1, "CPbox", {14, 144, 121, 21});
  // Shown while the list has no options, as the caption above it.
  CPbox->setPlaceholderText(QStringLiteral("Code Protection"));
  CPbox->setEnabled(false);
  ConnectCombo(CPbox, [this] { CPboxChange(); });

  // The caption takes the group's whole width beside its left margin, so that a longer wording
  // stays inside the group (a caption longer still is cut, and whole in its tool tip).
  OSClb = PanelCaption(GroupBox1, "OSClb", "Oscillator Configuration", {14, 167, 132, 13});
  OSCbox = Placed<QComboBox>(GroupBox1, "OSCbox", {14, 181, 121, 21});
  OSCbox->setEnabled(false);
  ConnectCombo(OSCbox, [this] { OSCboxChange(); });

  Label5 = PanelCaption(GroupBox1, "Label5", "Checsum", {14, 208, 70, 13});
  Edit2 = Placed<QLineEdit>(GroupBox1, "Edit2", {86, 204, 49, 21});
  Edit2->setReadOnly(true);
  Edit2->hide();

  IDlb = PanelCaption(GroupBox1, "IDlb", "ID Value", {14, 234, 70, 13});
  MaskEdit1 = Placed<QLineEdit>(GroupBox1, "MaskEdit1", {86, 230, 49, 21});
  // Four upper-case alphanumeric characters (a Qt mask's "A" would refuse the digits).
  MaskEdit1->setInputMask(QStringLiteral(">NNNN"));
  MaskEdit1->setMaxLength(4);
  MaskEdit1->setText(QStringLiteral("FFFF"));
  MaskEdit1->setEnabled(false);
  MaskEdit1->hide();
  // The user's change writes the ID words (the panel sets the field with its signals blocked).
  connect(MaskEdit1, &QLineEdit::textChanged, this,
          [this] { Guarded([this] { MaskEdit1Change(); }, true); });

  Labconf = PanelCaption(GroupBox1, "Labconf", "Config word:", {14, 262, 132, 13});

  Panel1 = Placed<QLabel>(client, "Panel1", {140, 128, 200, 50});
  Panel1->setText(QStringLiteral("Don't extract device from panel"));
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
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }, true); });

  BuildMenus();

  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this] { Guarded([this] { PageControl1Change(); }, true); });
  connect(dump81, &Tdump8View::gridClicked, this,
          [this] { Guarded([this] { dump81Click(); }, true); });
  connect(dump82, &Tdump8View::gridClicked, this,
          [this] { Guarded([this] { dump82Click(); }, true); });
  connect(dump83, &Tdump8View::gridClicked, this,
          [this] { Guarded([this] { dump83Click(); }, true); });
  for (Tdump8View* grid : {dump81, dump82, dump83}) {
    connect(grid, &Tdump8View::note, this, [this](const QString& text) {
      Guarded([this, text] { core_->GridNote(text.toStdString()); }, true);
    });
  }
  ConnectGridEditing();

  // Key preview: the window sees F1 before the control that has the focus.
  qApp->installEventFilter(this);

  setMinimumSize(640, 375 + menuBar()->sizeHint().height());
  resize(minimumSize());
  workbench_ = new Workbench(*this, client);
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
  ConnectAction(item(load, "ProgrammMemory3", "Programm Memory"),
                [this] { ProgrammMemory3Click(); });
  ConnectAction(item(load, "DataMemory3", "DataMemory"), [this] { DataMemory3Click(); });
  ConnectAction(item(load, "FLASH3", "FLASH"), [this] { FLASH3Click(); });

  QMenu* save = menu(file, "SaveFiles2", "Save Files");
  ConnectMenuOpening(save, [this] { SaveFiles2Click(); });
  ConnectAction(item(save, "ProgrammMemory2", "Programm Memory"),
                [this] { ProgrammMemory2Click(); });
  ConnectAction(item(save, "DataMemory2", "Data Memory"), [this] { DataMemory2Click(); });
  ConnectAction(item(save, "FLASH2", "FLASH"), [this] { FLASH2Click(); });
  ConnectAction(item(save, "AllFiles1", "All Files"), [this] { AllFiles1Click(); });

  QMenu* saveAs = menu(file, "SaveFilesas1", "Save Files as...");
  ConnectMenuOpening(saveAs, [this] { SaveFilesas1Click(); });
  ConnectAction(item(saveAs, "ProgrammMemory4", "Programm Memory"),
                [this] { ProgrammMemory4Click(); });
  ConnectAction(item(saveAs, "DataMemory4", "Data Memory"), [this] { DataMemory4Click(); });
  ConnectAction(item(saveAs, "FLASH4", "FLASH"), [this] { FLASH4Click(); });

  ConnectAction(item(file, "Compare1", "Compare..."), [this] { Compare1Click(); });
  QAction* showReadBack = item(file, "ShowReadBack1", "Show read-back");
  showReadBack->setCheckable(true);
  ConnectAction(showReadBack, [this] {
    core_->RunMenuItem("ShowReadBack1");
    ShowFileMenu();
  });
  ConnectAction(item(file, "SaveReadBack1", "Save read-back as..."),
                [this] { core_->RunMenuItem("SaveReadBack1"); });

  QMenu* import = menu(file, "Importfile1", "Import file");
  ConnectAction(item(import, "MPLAB1", "MPLAB"), [this] { MPLAB1Click(); });
  QMenu* reloadCombined = menu(import, "SMP1", "Reload");

  QMenu* exportMenu = menu(file, "Exportfile1", "Export file");
  ConnectAction(item(exportMenu, "MPLAB2", "MPLAB"), [this] { MPLAB2Click(); });
  item(exportMenu, "SMP2", ".SMP");
  ConnectAction(item(file, "Production1", "Production run..."), [this] { Production1Click(); });
  // A check item whose state is the core's: the click asks the core, which the item then shows
  // (also when the click was refused while a command ran).
  QAction* verify = item(file, "VerifyAfterWrite1", "Verify after write");
  verify->setCheckable(true);
  ConnectAction(verify, [this] { core_->RunMenuItem("VerifyAfterWrite1"); });
  connect(verify, &QAction::triggered, this, [this] { ShowVerifyItem(); });

  // The four recent-file lists: the design caption of each item is its name. The "FLASH",
  // "MPLAB" and ".SMP" items above, like these, keep their fixed captions in every language.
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
  ConnectAction(item(project, "CreateProject1", "Create Project"),
                [this] { CreateProject1Click(); });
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

  // Choice COM: the port items keep their fixed captions in every language.
  QMenu* com = menu(bar, "ChoiceCOM1", "Choice COM");
  ConnectAction(item(com, "COM11", "COM1"), [this] { COM11Click(); });
  ConnectAction(item(com, "COM21", "COM2"), [this] { COM21Click(); });
  ConnectAction(item(com, "COM31", "COM3"), [this] { COM31Click(); });
  ConnectAction(item(com, "COM41", "COM4"), [this] { COM41Click(); });
  com->addSeparator()->setObjectName(QStringLiteral("N2"));
  ConnectAction(item(com, "TestLink1", "Test link"), [this] { TestLink1Click(); });
  ShowComMark();
  com->setToolTipsVisible(true);
  ConnectMenuOpening(com, [this] { ShowComTips(); });

  // Language: the captions come from the language file.
  QMenu* language = menu(bar, "Language1", "Language");
  for (int n = 0; n < 8; ++n) {
    QAction* a = item(language, "L" + std::to_string(n), "");
    a->setData(n);
    ConnectAction(a, [this, n] { LClick(n); });
  }

  QAction* help = bar->addAction(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  ConnectAction(
      help, [this] { Help1Click(); }, true);
  QAction* about = bar->addAction(QStringLiteral("About"));
  about->setObjectName(QStringLiteral("About1"));
  ConnectAction(
      about, [this] { About1Click(); }, true);
}

// ---- connections -----------------------------------------------------------------------------

void TForm1::ConnectAction(QAction* action, std::function<void()> handler, bool harmless) {
  connect(action, &QAction::triggered, this,
          [this, handler = std::move(handler), harmless] { Guarded(handler, harmless); });
}

void TForm1::ConnectMenuOpening(QMenu* menu, std::function<void()> handler) {
  // Opening a menu only shows, hides and enables its items.
  connect(menu, &QMenu::aboutToShow, this,
          [this, handler = std::move(handler)] { Guarded(handler, true); });
}

void TForm1::ConnectCombo(QComboBox* combo, std::function<void()> handler) {
  // activated comes only from the user, so the lists set from the core run no handler; a
  // refused change shows the core's choice again.
  connect(combo, &QComboBox::activated, this, [this, handler = std::move(handler)](int) {
    if (Guarded(handler)) return;
    ShowSelection();
    ShowConfigPanel();
  });
}

void TForm1::SizeGridColumns(Tdump8View* grid) {
  // The grid's width in the fixed-size window; a grid that was never laid out reports the width
  // of a fresh widget instead, so the design width stands in for it.
  constexpr int kDesignGridWidth = 473;
  const int width = grid->testAttribute(Qt::WA_Resized) ? grid->width() : kDesignGridWidth;
  const int a = width / 14;
  grid->setColumnWidth(0, 2 * a);
  for (int col = 1; col <= 8; ++col) grid->setColumnWidth(col, a);
  grid->setColumnWidth(Tdump8::kCharCol, 4 * a);
  grid->hide();
}

}  // namespace veldrix
