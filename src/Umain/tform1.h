#pragma once
// TForm1, the main window: a view of the application core (app/app_core.h). It renders the
// core's state into its controls and forwards the user's clicks to the core's commands; it keeps
// the design's controls, object names and handler names (one-line forwards) and nothing of the
// program's logic.
//   tform1_build.cpp     design-time window: controls, menus and their connections
//   tform1_view.cpp      the core's view: status, grids, panel, menus, texts, the pause
//   tform1_shell.cpp     start-up (FormCreate), the handlers, help, about, keys and closing
//   production_dialog.*  the dialog of "Production run..."
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/app_core.h"
#include "platform/help_viewer.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace veldrix {

class Tdump8View;
class TForm2;
class Workbench;

// What the window is given from outside: the serial port (ComPort1), the dialogs, the clock of
// pauses and link waits, the help viewer, and the working directory.
struct TForm1Env {
  SerialPort* port = nullptr;
  Dialogs* dialogs = nullptr;
  Clock* clock = nullptr;      // null: the steady clock
  HelpViewer* help = nullptr;  // null: no help viewer
  std::string workDir;         // empty: the process's current directory
  // Set before construction so that start-up is seen too: every change of a status panel, and
  // every report of ReportError with the text shown.
  std::function<void(int panel, const std::string& text)> onStatusChanged;
  std::function<void(const std::string& text)> onErrorReported;
  // A verify of WRITE DEVICE found differences (called before the error is reported).
  std::function<void(const ImageDiff& diff)> onVerifyFailed;
  DescribePort describePort;   // null: the Choice COM items get no tips
  std::string shippedMonitor;  // the Monit.bin that comes with the program (AppEnv)
};

class TForm1 : public QMainWindow, private AppView {
  Q_OBJECT

 public:
  // Builds the design-time window, then runs FormCreate: the core's start-up inside its error
  // boundary (an error shows the standard error box, skips the remaining steps, and the window
  // still opens).
  explicit TForm1(const TForm1Env& env, QWidget* parent = nullptr);
  ~TForm1() override;

  AppCore& Core() { return *core_; }
  const AppCore& Core() const { return *core_; }

  // ---- error boundary --------------------------------------------------------------------
  // Runs a handler through the core's error boundary; while a command or an operation runs only
  // harmless handlers run (false when refused). Every signal of every control is connected
  // through it.
  bool Guarded(const std::function<void()>& handler, bool harmless = false);

  // ---- the design's handlers: each forwards to the core (tform1_shell.cpp) ------------------
  void FormCreate();
  void Help1Click();
  void About1Click();
  void PageControl1Change();
  void Timer1Timer();
  void COM11Click();
  void COM21Click();
  void COM31Click();
  void COM41Click();
  void TestLink1Click();
  void LClick(int number);
  void dump81Click();
  void dump82Click();
  void dump83Click();
  void CB_procChange();
  void CB_FLASHChange();
  void ConfBoxClickCheck(int row);
  void CPboxChange();
  void OSCboxChange();
  void MaskEdit1Change();
  void TloadClick();
  void TbPanClick();
  void TBverClick();
  void TBerazeClick();
  void Loadfiles1Click();
  void SaveFiles2Click();
  void SaveFilesas1Click();
  void ReloadFilesClick();
  void ProgrammMemory3Click();
  void DataMemory3Click();
  void FLASH3Click();
  void ProgrammMemory2Click();
  void DataMemory2Click();
  void FLASH2Click();
  void AllFiles1Click();
  void ProgrammMemory4Click();
  void DataMemory4Click();
  void FLASH4Click();
  void fl0Click(const std::string& itemName);
  void MPLAB1Click();
  void MPLAB2Click();
  void Compare1Click();
  void CreateProject1Click();
  void SaveProject1Click();
  void LoadProject1Click();
  void f01Click(int slot);
  void Production1Click();  // the dialog, then the run
  void ShowVerifyItem();    // "Verify after write" checked as the core has it
  void TbStopClick();       // a device command after the current block, a run after its device

  // Creates the about box (the start sequence does it after the splash is gone); About1Click
  // creates it when it is not there yet.
  void CreateAboutBox();
  TForm2* AboutBox() const { return aboutBox_.get(); }
  // The text status panel 1 or 0 shows (with the closing note while a close waits).
  QString ShownStatus(int panel) const;

  // ---- controls (objectName = the name used here) -----------------------------------------
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  Tdump8View* dump81 = nullptr;
  Tdump8View* dump82 = nullptr;
  Tdump8View* dump83 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* Tload = nullptr;
  QToolButton* TbPan = nullptr;
  QToolButton* TBver = nullptr;
  QToolButton* TBeraze = nullptr;
  QToolButton* TbStop = nullptr;  // shown while a device command or a production run goes on
  QLabel* ProductionCounts = nullptr;  // production run: good, failed, last serial number
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;  // StatusBar1 panel 0 (300 px)
  QLabel* StatusPanel1 = nullptr;  // StatusBar1 panel 1 (the rest)
  QComboBox* CB_proc = nullptr;
  QComboBox* CB_FLASH = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QListWidget* ConfBox = nullptr;
  QLabel* CPlb = nullptr;
  QComboBox* CPbox = nullptr;
  QLabel* OSClb = nullptr;
  QComboBox* OSCbox = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLabel* IDlb = nullptr;
  QLineEdit* MaskEdit1 = nullptr;
  QLabel* Labconf = nullptr;
  QLabel* Panel1 = nullptr;
  QTimer* Timer1 = nullptr;

  // Menus and items: found by name, as the numbered families are built by name.
  QAction* Item(const std::string& name) const;  // findChild<QAction*>(name), never null
  QMenu* Menu(const std::string& name) const;    // findChild<QMenu*>(name), never null
  Tdump8View* Grid(int page) const;

 protected:
  void keyPressEvent(class QKeyEvent* event) override;
  // A close asked while a command runs waits for its end (status panel 1 says so); the window
  // then closes by itself.
  void closeEvent(class QCloseEvent* event) override;

 private:
  // ---- the core's view (tform1_view.cpp) ----
  void StatusChanged(int panel, const std::string& text) override;
  void PartChanged(ViewPart part) override;
  void GridChanged(int page, GridChange change) override;
  void ProcessEvents() override;
  void Pause(int ms, Clock& clock) override;
  void ErrorReported(const std::string& text) override;
  void VerifyFailed(const ImageDiff& diff) override;
  void ShowSelection();
  void ShowTools();
  void ShowConfigPanel();
  void ShowTexts();
  void ShowRecentFiles();
  void ShowProjects();
  void ShowComMark();
  void ShowComTips();
  void ShowProduction();
  void ShowProgressFigures();  // percent and time left on ProgressBar1
  // The File menu's items shown and enabled by the core's rules (when a menu opens).
  void ShowFileMenu();

  // ---- build (tform1_build.cpp) ----
  void BuildWindow();
  void BuildMenus();
  void SizeGridColumns(Tdump8View* grid);
  void ConnectAction(QAction* action, std::function<void()> handler, bool harmless = false);
  void ConnectMenuOpening(QMenu* menu, std::function<void()> handler);
  // A user change of a drop-down list runs the handler; a change refused during an operation
  // puts the list back on what the core shows.
  void ConnectCombo(QComboBox* combo, std::function<void()> handler);

  // ---- editing in the grids (tform1_edit.cpp) ----
  // The grids' edit keys call the core; the edited images' captions carry an asterisk.
  void ConnectGridEditing();
  void ShowEditedPages();
  void ShowEditedCells(int page);

  // ---- shell (tform1_shell.cpp) ----
  void ShowContextHelp(int context);
  bool OverToolBar() const;
  bool eventFilter(QObject* watched, class QEvent* event) override;
  // Shows the status tips of menu items (the Choice COM devices) in StatusBar1.
  bool event(class QEvent* event) override;
  void CloseIfPending();
  std::string HelpFile() const;

  TForm1Env env_;
  std::unique_ptr<AppCore> core_;
  bool closePending_ = false;  // the window was asked to close while a command ran
  std::unique_ptr<TForm2> aboutBox_;
  Workbench* workbench_ = nullptr;  // drops, reload offer, keys, log, growth (a child object)
};

}  // namespace veldrix
