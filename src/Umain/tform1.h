#pragma once
// TForm1, the main window: the shared state of the program and the handlers of every control.
// One source file per subsystem:
//   tform1_build.cpp     design-time window: controls, menus and their connections
//   tform1_shell.cpp     start-up (FormCreate), help, about, port discovery, status, Delay,
//                        the operation frame, ReportError, the error boundary
//   tform1_language.cpp  ApplyLanguage and the Language menu
//   tform1_grids.cpp     grid views of the images
//   tform1_selection.cpp processor and EEPROM selection, configuration panel
//   tform1_device.cpp    READ/WRITE DEVICE, READ/WRITE BUFFER, card preparation: the window as
//                        host of the sequences in devops/device_operations.h
//   tform1_files.cpp     File menu: load, save, save as, All Files, MPLAB, recent files
//   tform1_projects.cpp  Project menu
//   tform1_production.cpp production runs (File menu "Production run...", Stop button)
// Handlers are public so that tests and script mode drive the window the way a click does.
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "configbits/tconf.h"
#include "images/diff_report.h"
#include "images/memory_image.h"
#include "images/read_shortfall.h"
#include "link/progress_bar.h"
#include "link/teeprom.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/help_viewer.h"
#include "platform/profile_file.h"
#include "platform/serial_port.h"
#include "production/production_run.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class Tdump8View;
class TForm2;
class DeviceOperations;
struct DeviceJob;

struct tfilesource {
  std::string ProgramFile;
  bool ProgramLoaded = false;
  std::string DataFile;
  bool DataLoaded = false;
  std::string FlashFile;
  bool FlashLoaded = false;
  // The last device read of each image; incomplete when it stopped part-way.
  ReadShortfall ProgramRead;
  ReadShortfall DataRead;
  ReadShortfall FlashRead;
  // The combined file of the last MPLAB import or export (empty: none since the processor was
  // chosen). A quick save whose target is this file writes it whole, as the combined file.
  std::string CombinedFile;
};

// Texts shown beside the 24 message texts, each under a key of its own in the language file
// (keys and English defaults in tform1_language.cpp).
enum class ExtraText { IncompleteCaption, IncompleteQuestion, CardErased, CloseWaits, Count };

// What ReportError shows when no descriptor holds a text.
inline constexpr const char* kUnknownErrorText = "Unknown Error! Stop All Operation!";

// What the window is given from outside: the serial port (ComPort1), the dialogs, the clock of
// pauses and link waits, the help viewer, and the working directory.
struct TForm1Env {
  SerialPort* port = nullptr;
  Dialogs* dialogs = nullptr;
  Clock* clock = nullptr;      // null: the steady clock
  HelpViewer* help = nullptr;  // null: no help viewer
  std::string workDir;         // empty: the process's current directory
  // Set before construction so that start-up is seen too: every change of a status panel
  // (becomes TForm1::OnStatusChanged), and every report of ReportError with the text shown.
  std::function<void(int panel, const std::string& text)> onStatusChanged;
  std::function<void(const std::string& text)> onErrorReported;
  // A verify of WRITE DEVICE found differences (called before the error is reported).
  std::function<void(const ImageDiff& diff)> onVerifyFailed;
  // Where a COM name leads, for the tool tips of the Choice COM items ("/dev/ttyUSB0 — FT232R
  // USB UART, serial A9XYZ"), in the words of texts (key -> text of the current language); empty:
  // no device. Null: the items get no tips.
  std::function<std::string(const std::string& comName,
                            const std::function<std::string(const char* key)>& texts)>
      describePort;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the design-time window, then runs FormCreate inside the creation guard: an error
  // shows the standard error box, skips the remaining steps, and the window still opens.
  explicit TForm1(const TForm1Env& env, QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- error boundary --------------------------------------------------------------------
  // Runs a handler; an escaped exception shows the standard error box (Dialogs::ShowError).
  // Every signal of every control is connected through it.
  void Guarded(const std::function<void()>& handler);
  // True while a tool-bar operation runs; other commands then start nothing.
  bool OperationRunning() const { return operationRunning_; }

  // ---- shell (tform1_shell.cpp) ----------------------------------------------------------
  void FormCreate();
  void Help1Click();
  void About1Click();
  void PageControl1Change();
  void Timer1Timer();
  void COM11Click();
  void COM21Click();
  void COM31Click();
  void COM41Click();
  // "Test link": probes the programmer on the selected port and shows the line of TestLink.
  void TestLink1Click();
  // Runs probes inside the operation frame; returns the "link: ..." line, or "" when the link
  // failed (ReportError has shown why).
  std::string TestLink(int probes);
  // The status and tool tips of the Choice COM items, from env.describePort.
  void RefreshComTips();
  // A port text of the current language (the English default when the file has none).
  std::string PortText(const char* key) const;
  void DiscoverProgrammer();
  bool ProbePort(const std::string& name);
  bool SelectPort(const std::string& name);
  void Delay(int ms);
  void ReportError();
  // How many reports ReportError has shown, and the last text (a production run logs it).
  int ReportCount() const { return reportCount_; }
  const std::string& LastReport() const { return lastReport_; }
  void RefreshFileStatus();
  // The tool-bar operation frame around one of ReadDevice/WriteDevice/ReadBuffer/WriteBuffer.
  void RunOperation(const std::function<void()>& operation);
  std::string StatusText(int panel) const;
  void SetStatusText(int panel, const std::string& text);
  // Creates the about box (the start sequence does it after the splash is gone); About1Click
  // creates it when it is not there yet.
  void CreateAboutBox();
  TForm2* AboutBox() const { return aboutBox_.get(); }
  // Called whenever a status panel changes (script mode prints it).
  std::function<void(int panel, const std::string& text)> OnStatusChanged;

  // ---- language (tform1_language.cpp) ----------------------------------------------------
  void ApplyLanguage(int number);
  void LClick(int number);  // L0Click .. L7Click
  // Texts of file refusals and notes, beside the 24 message texts (keys "sfile0".. in the
  // language file); "%1" in them stands for the file's name.
  enum class FileText { NotListed, ReadOnly, NotRegular, TooLarge, ProjectLineBreak, Count };
  std::string FileMessage(FileText which, const std::string& fileName = "") const;
  // What the standard error box shows for an error: the refusals the program words itself in
  // the chosen language, any other error's own text.
  std::string ErrorText(const std::exception& error) const;

  // ---- grid views (tform1_grids.cpp) -----------------------------------------------------
  void SizeGridColumns(Tdump8View* grid);
  void ClearImages(int kind);
  void SelectProcessorDevice();
  void SelectFlashDevice();
  void dump81Click();
  void dump82Click();
  void dump83Click();

  // ---- selection and configuration panel (tform1_selection.cpp) --------------------------
  void CB_procChange();
  void CB_FLASHChange();
  void EnableDeviceTools(bool on);
  void ShowConfigWord(uint16_t word);
  uint16_t ComposeConfigWord();
  void LoadConfTable(const std::string& family);
  void ConfBoxClickCheck();
  void CPboxChange();
  void OSCboxChange();
  void MaskEdit1Change();
  void ApplyIdText(const std::string& text);
  bool IsPic() const;

  // ---- device operations (tform1_device.cpp) ---------------------------------------------
  void TloadClick();
  void ReadDevice();
  bool AskYesNo(const std::string& caption, const std::string& text);
  void TbPanClick();
  void WriteDevice();
  void TBverClick();
  void ReadBuffer();
  void TBerazeClick();
  void WriteBuffer();
  void PrepareCard(bool writing);
  // A smart card: a processor and an EEPROM chosen, the processor not the AT90S2323.
  bool IsCardPath() const;
  void RestoreConfig();
  // VerifyFlash of the EEPROM; on differences the pending error text gets the report lines and
  // dump83 shows what the device holds with the differing cells marked.
  void VerifyEeprom(uint16_t count);

  // ---- files (tform1_files.cpp) ----------------------------------------------------------
  void Loadfiles1Click();
  void SaveFiles2Click();
  void SaveFilesas1Click();
  // Why the File menu item (or sub-menu) named name is hidden or disabled now, in the user's
  // words, by the rules of the three handlers above; empty when those rules do not hold it back.
  std::string WhyUnavailable(const std::string& name) const;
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
  void LoadProgramFile(const std::string& name);
  void LoadDataFile(const std::string& name);
  void LoadFlashFile(const std::string& name);
  void TakeConfigWords();
  void SaveAllFiles();
  void ClipProgramImage();
  void LoadRecentList(int list);
  void StoreRecentList(int list);
  void AddRecentFile(const std::string& name, int list);
  void ReloadRecentFile(const std::string& itemName);
  void fl0Click(const std::string& itemName);
  void ReloadFilesClick();
  void SplitCombinedImage(const std::string& fileName);
  void MPLAB1Click();
  void MPLAB2Click();
  // "Compare...": the active page's image against a file read as its load reads it; the box
  // shows the report (or that they are identical), the page's grid marks the differing cells.
  void Compare1Click();
  // The comparison behind it (also kept in LastCompare); false when the active page's device is
  // not selected. unitBytes: 2 for the program page, else 1.
  bool CompareWithFile(const std::string& name, ImageDiff& diff, size_t& unitBytes);
  ImageDiff LastCompare;
  // True when a quick save to target would land in FileSources.CombinedFile.
  bool IsCombinedTarget(const std::string& target) const;
  // The combined file of the current images, written to name (as an export of them writes it).
  void SaveCombinedFile(const std::string& name);

  // ---- projects (tform1_projects.cpp) ----------------------------------------------------
  void LoadRecentProjects();
  void WriteRecentProjects();
  void OpenProjectFile(const std::string& path);
  void AddProjectRecord(const std::string& path);
  void SaveProjectFile(const std::string& path, int slot);
  void CreateProject1Click();
  void SaveProject1Click();
  void LoadProject1Click();
  void f01Click(int slot);
  // ---- production runs (tform1_production.cpp) ------------------------------------------
  struct ProductionSettings {
    SerialSetting serial;
    std::string logPath;  // relative: in WorkDir
    int count = 1;
  };
  void Production1Click();  // the dialog, then the run
  // Writes up to settings.count devices, each with its number, and logs them. Settings that
  // cannot work (a memory the chosen devices lack, a number outside it, a log that cannot be
  // opened, a number too big for its field) throw std::runtime_error with the reason.
  RunSummary RunProductionSeries(const ProductionSettings& settings);
  void TbStopClick();  // ends the run after the current device
  // Stands for the Enter at "Insert the next device and press Enter" (script mode: a next-device
  // line); unset: the question box. False ends the run.
  std::function<bool()> NextDevicePressed;
  bool ProductionStopsOnFailure = false;  // script mode: a failed device ends the run, no question
  std::function<void(const std::string& fields)> OnProduced;  // each device's log fields
  std::array<std::string, 32> ProductionTexts;  // keys prod0 .. prod31 of the language file
  ProductionSettings LastProduction;
  void ApplyProductionTexts(
      const std::function<std::string(const std::string& key, const char* defaultText)>& read);

  // The real path of each slot's project file: the file the user opened, created or chose.
  // Saves go there; the seventh line of a project file (s6) is only shown and carried.
  std::array<std::string, 8> ProjectPaths;

  // ---- shared state ----------------------------------------------------------------------
  std::string WorkDir;
  std::unique_ptr<ProfileFile> SettingsIni;
  std::unique_ptr<ProfileFile> LanguageIni;
  std::unique_ptr<ProfileFile> ProjectIni;
  std::unique_ptr<tEEPROM> EepromDevice;
  std::unique_ptr<tPRO16> ProcessorDevice;
  MemoryImage ProgramImage;
  MemoryImage DataImage;
  MemoryImage FlashImage;
  MemoryImage ConfigImage;
  MemoryImage MonitorImage;
  tfilesource FileSources;
  uint16_t ConfigWord = 0;
  bool ConfigPanelReady = true;
  tconf ConfTable;
  std::array<std::string, 24> MessageTexts;
  DiffTexts ReportTexts;  // the verify and compare reports' texts in the current language
  std::array<std::string, static_cast<size_t>(ExtraText::Count)> ExtraTexts;
  const std::string& Text(ExtraText which) const { return ExtraTexts[static_cast<size_t>(which)]; }
  std::array<std::string, static_cast<size_t>(FileText::Count)> FileTexts;
  std::array<std::string, 32> RecentFiles;   // list n, entry p at index 8 * n + p
  std::array<std::string, 56> ProjectTable;  // slot n, string j at index 7 * n + j
  std::string ProjectName;
  FileDialogState OpenDialog1, SaveDialog1, SaveDialog2, OpenDialog2;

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
  QToolButton* TbStop = nullptr;  // production run: stop after the current device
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

  SerialPort& ComPort1() const { return *env_.port; }
  Dialogs& dialogs() const { return *env_.dialogs; }
  Clock& clock() const { return *clock_; }
  ProgressBar& Bar() { return *bar_; }

 protected:
  void keyPressEvent(class QKeyEvent* event) override;
  // A close asked while a command runs waits for its end (status panel 1 says so); the window
  // then closes by itself.
  void closeEvent(class QCloseEvent* event) override;

 private:
  void BuildWindow();  // the design-time controls and menus (tform1_shell.cpp)
  // ---- shell internals (tform1_shell.cpp) ----
  void BuildMenus();
  // Runs a handler through the error boundary. While an operation runs only harmless handlers
  // (page switch, grid click, help, about, timer, menu opening) run; false when refused.
  bool RunHandler(const std::function<void()>& handler, bool harmless);
  void ConnectAction(QAction* action, std::function<void()> handler, bool harmless = false);
  void ConnectMenuOpening(QMenu* menu, std::function<void()> handler);
  // A user change of a drop-down list runs the handler; a change refused during an operation
  // puts the list back on its previous item.
  void ConnectCombo(QComboBox* combo, std::function<void()> handler);
  void MarkDefaultComItem(const std::string& name);
  // Closes ComPort1, names it and opens it; when the open fails its reason is kept in
  // portReason_ (in the words of the current language) and the error passes on.
  void OpenComPort(const std::string& name);
  std::string portReason_;  // why the last open failed, or a port failure of an operation
  std::map<std::string, std::string> portTexts_;  // the language file's port texts
  // MessageTexts := the built-in English texts (tform1_language.cpp).
  void SetDefaultMessageTexts();
  void ShowContextHelp(int context);
  bool OverToolBar() const;
  bool eventFilter(QObject* watched, class QEvent* event) override;
  std::string helpFile_;

  TForm1Env env_;
  Clock* clock_ = nullptr;
  std::unique_ptr<ProgressBar> bar_;
  bool operationRunning_ = false;
  bool commandRunning_ = false;  // a command handler (not a harmless one) is running
  bool closePending_ = false;    // the window was asked to close while a command ran
  void CloseIfPending();
  int reportCount_ = 0;
  std::string lastReport_;
  bool productionStop_ = false;
  friend class WindowProductionHost;
  // ---- device operations (tform1_device.cpp) ----
  DeviceJob DeviceJobOfWindow();
  // Runs one step of devops/DeviceOperations with the window as host, on the window's state.
  void RunDeviceOperation(const std::function<void(DeviceOperations&)>& step);
  std::unique_ptr<class TForm2> aboutBox_;
  // The panels' whole texts as set: panel 0 may show an elided path, panel 1 the closing note.
  std::string statusTexts_[2];
};
