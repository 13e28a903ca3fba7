#pragma once
// The application core: what the program is, without any toolkit. It owns the four images with
// their file sources, the chosen processor and EEPROM (rows of the device catalogue), the
// configuration word and the panel's choices, the recent-file lists and the projects, the texts
// of the loaded language, the menu rules (which command is available now, and why not) and every
// command: files, projects, device operations, compare, test link, production runs, language.
// Its views (the main window, script mode, the tests) render its state and forward the user's
// clicks; it speaks to them through AppView and Dialogs.
//
// One source file per subsystem:
//   app_shell.cpp      start-up, the error boundary, status, the pause, the operation frame, the
//                      error report, port discovery and Test link
//   app_language.cpp   the language file's texts and the captions
//   app_selection.cpp  processor and EEPROM selection, the grids' contents, the configuration panel
//   app_device.cpp     READ/WRITE DEVICE, READ/WRITE BUFFER and the card preparation
//   app_files.cpp      loading, saving, All Files, MPLAB, recent files, compare
//   app_menus.cpp      the menu rules and the design captions
//   app_projects.cpp   the project list
//   app_production.cpp production runs
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UDump8/tdump8.h"
#include "app/app_view.h"
#include "app/app_workbench.h"
#include "catalogue/device_catalogue.h"
#include "configbits/tconf.h"
#include "images/diff_report.h"
#include "images/image_diff.h"
#include "images/image_files.h"
#include "images/image_history.h"
#include "images/memory_image.h"
#include "images/read_shortfall.h"
#include "link/progress_bar.h"
#include "link/teeprom.h"
#include "link/transfer_figures.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/port_info.h"
#include "platform/profile_file.h"
#include "platform/serial_port.h"
#include "production/production_run.h"
#include "production/serial_number.h"

namespace veldrix {

class DeviceOperations;
struct DeviceJob;

// Each image's file: its name, whether the image counts as loaded, and its last device read.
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
  // The last device read of the configuration area (PIC): WRITE DEVICE and WRITE BUFFER send
  // its identification and configuration words.
  ReadShortfall ConfigRead{};
  // Bytes the file last loaded into each image holds beyond the chip's memory (0 after a device
  // read of the image or its emptying): a device write asks before leaving them out.
  size_t ProgramBeyond = 0;
  size_t DataBeyond = 0;
  size_t FlashBeyond = 0;
  // What each file held when the program last read or wrote it, by the file's name: a save that
  // would leave out part of it asks first.
  std::vector<std::pair<std::string, FileContent>> Contents{};
};

// Texts shown beside the 24 message texts, each under a key of its own in the language file.
enum class ExtraText {
  IncompleteCaption,
  IncompleteQuestion,
  CardErased,
  CloseWaits,
  ReadBackShown,   // status panel 0 while a grid shows the device's read-back
  ConfigAreaName,  // the configuration area in the incomplete-image question
  DropsCaption,    // the question before a save that leaves out part of its file
  DropsQuestion,
  BeyondCaption,  // the question before a device write of an image larger than the chip
  BeyondQuestion,
  MonitorWideWord,
  MonitorSlot,
  CardRestoreCaption,  // WRITE DEVICE after a card read failed with the card's processor erased
  CardRestoreQuestion,
  StopTimeLeft,  // "%1 left" beside the percent of a transfer
  StopStopped,   // status panel 1 after the user's Stop
  StopRestored,  // the same when the card's processor was given its memories back first
  MonitorMissing,  // a working directory without Monit.bin: where the shipped one is
  EepromReadStep,     // READ DEVICE's direct EEPROM step
  ProgramBufferStep,  // WRITE BUFFER's program step
  StepDone,           // ": OK" after a finished direct EEPROM step
  NoCardRead,         // READ DEVICE finds no smart card
  UnknownError,
  ProgramNotLoaded,  // the texts of "All Files"
  AllSaved,
  NothingToSave,
  SaveError,
  ConfigRange,  // a protected range of the configuration panel: "%1 to %2"
  MonitorShort,  // the card preparation: Monit.bin missing or too short
  MonitorDemo,
  EditCaption,   // the question before edited images are replaced or the window closes
  EditQuestion,  // %1 the file (or the page's caption when it has none)
  EditOutside,   // an edit or fill past the memory
  EditBadHex,    // a paste or an edit that is not hex text
  Count
};
// Texts of file refusals and notes (keys "sfile0".. in the language file); "%1" stands for the
// file's name.
enum class FileText {
  NotListed,
  ReadOnly,
  NotRegular,
  TooLarge,
  ProjectLineBreak,
  BeyondImage,
  BeyondMemory,
  GrowsTooLarge,  // a settings write refused: the file would grow past what is read back
  Count
};

// A run or an export that names a database in a build without the PostgreSQL client.
inline constexpr const char* kNoDatabaseText =
    "this build keeps the production log in a CSV file only: it has no PostgreSQL client";
// What ReportError shows when no descriptor holds a text.
inline constexpr const char* kUnknownErrorText = "Unknown Error! Stop All Operation!";
// Texts of "All Files" in status panel 1; fixed, never translated.
inline constexpr const char* kSaveErrorText = "Save Error";

// Where a COM name leads ("/dev/ttyUSB0 — FT232R USB UART, serial A9XYZ") in the words of texts;
// empty: no device.
using DescribePort = std::function<std::string(const std::string& comName, const PortTexts& texts)>;

// What the core is given from outside.
struct AppEnv {
  SerialPort* port = nullptr;  // ComPort1
  Dialogs* dialogs = nullptr;
  Clock* clock = nullptr;     // null: the steady clock
  std::string workDir;        // empty: the process's current directory
  DescribePort describePort;  // null: the Choice COM items get no tips
  // The Monit.bin that comes with the program (the demonstration stand-in), named when the
  // working directory has none; empty: not named.
  std::string shippedMonitor;
};

// A menu item or sub-menu as the user would find it now.
struct ItemState {
  bool visible = true;
  bool enabled = true;
  bool Usable() const { return visible && enabled; }
};

// What the grid of a page shows.
struct GridState {
  bool visible = false;
  bool loaded = false;  // false: empty
  uint8_t width = 8;    // the bits of a cell
  int32_t showLimit = 256;
  bool readBack = false;  // the device's bytes after a failed verify, not the image
  std::vector<size_t> markOffsets;
  std::vector<uint8_t> markBytes;  // the other side's byte at each marked offset
  bool markFromFile = false;       // marks of a compare (the file's bytes), else of a verify
  // Marks of a verify on the image: each with the device's byte (else, on the read-back, each
  // with the image's byte).
  bool markFromDevice = false;
  // The byte range of the image an edit or an undo changed (GridChange::Edit).
  size_t changedFrom = 0;
  size_t changedTo = 0;
};

// The configuration panel: the check items, the two option lists, the word, checksum and ID.
struct ConfigPanelState {
  struct Check {
    std::string text;
    bool checked = false;
  };
  std::vector<Check> checks;                // enabled when there are any
  std::vector<std::string> protectOptions;  // "Code Protection" list; enabled when not empty
  int protect = -1;                         // the option shown (-1: none)
  std::vector<std::string> oscOptions;      // "Oscillator Configuration" list
  int osc = -1;
  bool pic = false;  // the word's label, the checksum caption and the checksum shown
  std::string wordLabel = "Config word:";
  std::string checksum;  // four hex digits (PIC)
  bool idShown = false;  // the ID field and its caption (a PIC family)
  std::string idText = "FFFF";
};

// The production texts prod0 .. prod<N-1>.
constexpr size_t kProductionTextCount = 50;

// A production run as the dialog or the script sets it.
struct ProductionSettings {
  SerialSetting serial;
  std::string logPath;   // relative: in WorkDir
  std::string listPath;  // a list of serial numbers instead of the sequence; relative: in WorkDir
  int count = 1;
  bool verify = true;  // "Verify each device": every device written with "Verify after write"
  // A PostgreSQL connection string: the database gives out the numbers and keeps the log (the
  // CSV log is then written only when logPath is given as well). Empty: the CSV log alone.
  std::string database;
  std::string series;  // the series the numbers are counted under; empty: the log's base name
};

// What a production run has done so far, for the window to show while it runs.
struct ProductionProgress {
  int good = 0;
  int failed = 0;
  uint64_t lastSerial = 0;
  bool any = false;  // a device is done
};

class AppCore {
 public:
  // The design-time state; Start() then runs the start-up (FormCreate).
  AppCore(const AppEnv& env, AppView& view);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // ---- start-up and the error boundary (app_shell.cpp) ------------------------------------
  // The start-up inside the error boundary: an error shows the standard error box and skips the
  // remaining steps.
  void Start();
  // Runs a command; an escaped exception shows the standard error box. While a command or an
  // operation runs only harmless ones (page switch, grid click, help, menu opening) run: false
  // when refused.
  bool RunCommand(const std::function<void()>& command, bool harmless = false);
  bool CommandRunning() const { return commandRunning_; }
  bool OperationRunning() const { return operationRunning_; }
  // What the standard error box shows for an error: the refusals the program words itself in
  // the chosen language, any other error's own text.
  std::string ErrorText(const std::exception& error) const;

  // ---- status, pause, operation frame, reports ---------------------------------------------
  const std::string& Status(int panel) const { return status_[panel == 0 ? 0 : 1]; }
  void SetStatus(int panel, const std::string& text);
  // Status panel 1 shows a text made of the language's texts: text() is asked again when
  // another language is chosen, so that the panel shows it in the new words.
  void ShowStatusText(std::function<std::string()> text);
  // A step text of the device operations in the current language (StepText numbers).
  std::string StepText(int step) const;
  // Status panel 0: the file of the page shown.
  void RefreshFileStatus();
  void Delay(int ms);
  ProgressBar& Bar();
  int32_t ProgressMaximum() const { return progressMax_; }
  int32_t ProgressPosition() const { return progressPos_; }
  // The tool-bar operation frame around one of the device commands.
  void RunOperation(const std::function<void()>& operation);
  bool OperationPanelShown() const { return operationPanel_; }
  void ReportError();
  // How many reports ReportError has shown, and the last text (a production run logs it).
  int ReportCount() const { return reportCount_; }
  const std::string& LastReport() const { return lastReport_; }

  // ---- ports (app_shell.cpp) --------------------------------------------------------------
  void DiscoverProgrammer();
  bool ProbePort(const std::string& name);
  // "Choice COM": selects and probes the port, with the found or not-found box.
  bool ChoosePort(const std::string& name);
  // The COM item shown in bold (the port last found).
  const std::string& DefaultCom() const { return defaultCom_; }
  // A port text of the current language (the English default when the file has none).
  std::string PortText(const char* key) const;
  // The tips of the Choice COM items COM1..COM4 (empty without a way to describe ports).
  std::vector<std::string> ComTips() const;
  // Runs probes inside the operation frame; returns the "link: ..." line, or "" when the link
  // failed (ReportError has shown why).
  // texts: the words of the line (script mode keeps the English ones). A unit that answers some
  // probes and then goes silent is an error whose report is the line of the probes answered.
  std::string TestLink(int probes, const PortTexts& texts = EnglishPortText);
  // "Test link" of the menu: the default probe count, the line in a box.
  void TestLinkCommand();

  // ---- language (app_language.cpp) ----------------------------------------------------------
  void ApplyLanguage(int number);
  // The Language menu's items: the names of the languages the file holds (at most 8).
  const std::vector<std::string>& LanguageNames() const { return languageNames_; }
  // The caption of a control or menu item by its name, as the language (or the design) has it.
  std::string Caption(const std::string& name) const;
  // The caption of a combo list shown while no item is chosen (CB_proc, CB_FLASH).
  const std::string& MessageText(int k) const { return messageTexts_[static_cast<size_t>(k)]; }
  const std::array<std::string, 24>& MessageTexts() const { return messageTexts_; }
  const std::array<std::string, static_cast<size_t>(ExtraText::Count)>& ExtraTexts() const {
    return extraTexts_;
  }
  const std::array<std::string, static_cast<size_t>(FileText::Count)>& FileTexts() const {
    return fileTexts_;
  }
  const std::string& Text(ExtraText which) const { return extraTexts_[static_cast<size_t>(which)]; }
  std::string FileMessage(FileText which, const std::string& fileName = "") const;
  const DiffTexts& ReportTexts() const { return reportTexts_; }
  const Tdump8Texts& GridTexts() const { return gridTexts_; }
  bool Cyrillic() const { return cyrillic_; }
  // A text of the configuration panel (a caption, a check item's or an option's text) in the
  // current language; texts the language does not replace (RC, XT, ...) come back as they are.
  std::string ConfigText(const std::string& english) const;
  const std::string& ProductionText(int k) const {
    return productionTexts_[static_cast<size_t>(k)];
  }

  // ---- selection, grids, configuration panel (app_selection.cpp) --------------------------
  // The lists' items (from the device catalogue) and the chosen ones (0: none).
  static std::vector<std::string> ProcessorItems();
  static std::vector<std::string> EepromItems();
  int ProcessorIndex() const { return processorIndex_; }
  int EepromIndex() const { return eepromIndex_; }
  bool ProcessorChosen() const { return processorIndex_ > 0; }
  bool EepromChosen() const { return eepromIndex_ > 0; }
  std::string ProcessorItem() const;
  std::string EepromItem() const;
  // The user's choice of a list item: the images are emptied and the panel set up anew.
  void ChooseProcessor(int index);
  void ChooseEeprom(int index);
  bool IsPic() const;
  // A smart card: a processor and an EEPROM chosen, the processor not the AT90S2323.
  bool IsCardPath() const;
  tPRO16& Processor() { return *processor_; }
  tEEPROM& Eeprom() { return *eeprom_; }
  const tPRO16& Processor() const { return *processor_; }
  const tEEPROM& Eeprom() const { return *eeprom_; }

  bool PagesEnabled() const { return pagesEnabled_; }
  bool DeviceToolsEnabled() const { return deviceTools_; }
  // The three pages' tabs: enabled until a selection enables or disables them with the tools.
  bool TabsEnabled() const { return tabsEnabled_; }
  int ActivePage() const { return page_; }
  // Makes a page the one shown (the user's tab click or a command); the file status follows.
  void ShowPage(int page);
  const GridState& Grid(int page) const { return grids_[static_cast<size_t>(page)]; }
  // The bytes the grid of a page shows: its image, or the device's read-back after a failed
  // verify (GridState::readBack).
  const MemoryImage& GridImage(int page) const;
  // The grid's own note (go-to and find results) for status panel 1. An empty note (the next
  // go-to or find that succeeded) clears the panel when it still shows the grid's last note.
  void GridNote(const std::string& text);

  // The device's read-back of a page after a failed verify: kept per page until the page's
  // image is loaded anew or emptied, so that the grid can switch between the two and a user can
  // save what the device holds. ShowReadBack keeps it and shows it in the page's grid, each
  // marked cell with the image's value; the image keeps what a save or a write uses.
  void ShowReadBack(int page, const MemoryImage& shown, const ImageDiff& diff);
  bool HasReadBack(int page) const { return readBacks_[static_cast<size_t>(page)].present; }
  const MemoryImage& ReadBack(int page) const {
    return readBacks_[static_cast<size_t>(page)].bytes;
  }
  // The page's grid shows the read-back (true) or the image with the device's bytes marked
  // (false); false when asked for a read-back the page does not have.
  bool ShowGridSource(int page, bool readBack);
  // "Save read-back as...": the active page's read-back into a file of the user's choice; the
  // image, its file name and the recent list stay as they are.
  void SaveReadBackAsCommand();
  void SaveReadBackAs(const std::string& name);

  const ConfigPanelState& Panel() const { return panel_; }
  uint16_t ConfigWord() const { return configWord_; }
  // Stores a word without showing it (the panel keeps what it shows).
  void SetConfigWord(uint16_t word) { configWord_ = word; }
  const tconf& ConfTable() const { return confTable_; }
  // The user's changes in the panel; each composes the word anew.
  void SetCheck(int item, bool on);
  void ChooseProtection(int option);
  void ChooseOscillator(int option);
  // The ID field's text (four hex digits) written to the ID words.
  void EditId(const std::string& text);
  // The panel shows a word (its choices, the label, the checksum and the ID digits).
  void ShowConfigWord(uint16_t word);
  // The word of the panel's choices, stored in the configuration image and shown.
  uint16_t ComposeConfigWord();

  // ---- images ---------------------------------------------------------------------------
  MemoryImage& ProgramImage() { return programImage_; }
  MemoryImage& DataImage() { return dataImage_; }
  MemoryImage& FlashImage() { return flashImage_; }
  MemoryImage& ConfigImage() { return configImage_; }
  MemoryImage& MonitorImage() { return monitorImage_; }
  const MemoryImage& ProgramImage() const { return programImage_; }
  const MemoryImage& DataImage() const { return dataImage_; }
  const MemoryImage& FlashImage() const { return flashImage_; }
  const MemoryImage& ConfigImage() const { return configImage_; }
  tfilesource& FileSources() { return files_; }
  const tfilesource& FileSources() const { return files_; }

  // ---- editing and undo (app_edit.cpp) --------------------------------------------------
  // Every change goes into the page's image itself (what WRITE DEVICE, a save and compare use)
  // and is one step of the page's undo history; loads and reads are steps too. Addresses are
  // element addresses as the grid shows them: words on the program page (kept to 14 bits on a
  // PIC), bytes elsewhere. An address past the memory of the chosen device is refused with
  // std::invalid_argument (the image is not touched).
  // Cells from element on take the values.
  void EditCells(int page, uint32_t element, const std::vector<uint32_t>& values);
  // A hex digit typed into the cell at element, the digitIndex-th digit typed into it: the first
  // replaces the cell's value, each further one shifts in from the right (one undo step per
  // cell). True when the cell has all its digits (the cursor moves on).
  bool TypeHexDigit(int page, uint32_t element, int digit, int digitIndex);
  // A character typed into the character column: the byte at offset of the page's image.
  void TypeByte(int page, size_t offset, uint8_t byte);
  // Elements first..last (either order) all take value.
  void FillCells(int page, uint32_t first, uint32_t last, uint32_t value);
  // Hex text (what the grid's copy gives: cells separated by blanks and line breaks) written
  // from element on; the count of cells written.
  size_t PasteHexText(int page, uint32_t element, const std::string& text);
  bool Undo(int page);
  bool Redo(int page);
  bool CanUndo(int page) const;
  bool CanRedo(int page) const;
  // The image differs from what it held at its last load, read or save.
  bool Modified(int page) const;
  // The byte differs from what the image held at its last load, read, save or device write.
  bool ByteEdited(int page, size_t offset) const;
  // Before the images of pages are replaced (a load, a read, another device): each edited one
  // is named in "Save changes to ...?"; Yes saves it, No lets it go, Cancel (or a save that did
  // not happen) keeps everything: false then.
  bool MayReplaceEdited(const std::vector<int>& pages);
  // The same for every page, before the window closes.
  bool MayClose();

  // ---- device commands (app_device.cpp) -----------------------------------------------------
  void ReadDeviceCommand();
  void WriteDeviceCommand();
  void ReadBufferCommand();
  void WriteBufferCommand();
  // The card preparation alone (erase, variant, monitor upload for the direction), as the
  // device commands run it.
  void PrepareCard(bool writing);
  // "Verify after write" (File menu): WRITE DEVICE reads back every memory it writes that the
  // unit can read. Saved in initip.INI ([init] Verify=0/1); off by default.
  bool VerifyAfterWrite() const { return verifyAfterWrite_; }
  void SetVerifyAfterWrite(bool on);
  // What the read-backs of the last WRITE DEVICE found: whether any memory was read back, and
  // the comparison that differed (empty when all agreed).
  bool LastWriteVerified() const { return lastWriteVerified_; }
  const ImageDiff& LastWriteVerify() const { return lastWriteVerify_; }
  // ---- the Stop button (app_device_stop.cpp) ----
  // TbStop: a device command ends after the current block (a card's processor restored first);
  // a production run ends after the current device. Nothing to stop: nothing happens.
  void RequestStop();
  // TbStop is shown: a device command or a production run goes on.
  bool StopAvailable() const { return stoppable_ || productionRunning_; }
  // The last device command was ended by a Stop.
  bool LastOperationStopped() const { return lastStopped_; }
  // An outside request to stop, polled at the stop points (script mode: an interrupt).
  std::function<bool()> StopSignalled;
  // The figures of the transfer running: "42% · 0:13 left" (the percent alone until a pace is
  // known); empty when no transfer runs.
  std::string ProgressText() const;
  const TransferFigures& Figures() const { return figures_; }
  // What the last WRITE DEVICE read back of the program, data and EEPROM memories.
  const std::optional<std::vector<uint8_t>>& LastWriteReadBack(size_t memory) const {
    return lastWriteReadBack_[memory];
  }

  // ---- files (app_files.cpp) ----------------------------------------------------------------
  // Load Files, Save Files, Save Files as: the page's file dialog, then the file.
  void LoadFileCommand(int page);
  void SaveFileCommand(int page);
  void SaveFileAsCommand(int page);
  void SaveAllFiles();
  void LoadProgramFile(const std::string& name);
  void LoadDataFile(const std::string& name);
  void LoadFlashFile(const std::string& name);
  // MPLAB import and export of the combined file.
  void ImportCombined();
  void ExportCombined();
  // A recent-file item (fl0 .. fl7, fd0 .., ff0 .., fi0 ..).
  void ReloadRecentCommand(const std::string& itemName);
  void AddRecentFile(const std::string& name, int list);
  // Entry p of recent list n (program, data, EEPROM, MPLAB import); empty: none.
  const std::string& RecentFile(int list, int entry) const {
    return recentFiles_[static_cast<size_t>(8 * list + entry)];
  }
  // All four lists: list n, entry p at index 8 * n + p.
  const std::array<std::string, 32>& RecentFiles() const { return recentFiles_; }
  // "Compare...": the active page's image against a file read as its load reads it; the box
  // shows the report (or that they are identical), the page's grid marks the differing cells.
  void CompareCommand();
  // The comparison behind it (kept in LastCompare), in the grid's units (words on the program
  // page); false when the active page's device is not chosen.
  bool CompareWithFile(const std::string& name, CompareReport& report);
  const CompareReport& LastCompare() const { return lastCompare_; }
  // True when a quick save to target would land in FileSources().CombinedFile.
  bool IsCombinedTarget(const std::string& target) const;
  // The file dialogs: OpenDialog1, SaveDialog1 (images), SaveDialog2, OpenDialog2 (projects,
  // MPLAB with the HEX filter for their duration).
  FileDialogState& OpenDialog1() { return openDialog1_; }
  FileDialogState& SaveDialog1() { return saveDialog1_; }
  FileDialogState& SaveDialog2() { return saveDialog2_; }
  FileDialogState& OpenDialog2() { return openDialog2_; }

  // ---- menus (app_menus.cpp) ----------------------------------------------------------------
  // The state of a menu item or sub-menu by its name, by the rules of the menus' opening
  // handlers (as the user finds them when the menu opens).
  ItemState MenuItem(const std::string& name) const;
  // Why a File menu item (or sub-menu) is hidden or disabled now, in the user's words; empty
  // when no rule holds it back.
  std::string WhyUnavailable(const std::string& name) const;
  // What a click on a menu item does, by the item's name (File, Project, Choice COM and
  // Language items and the numbered families); other names do nothing.
  void RunMenuItem(const std::string& item);
  // The window title.
  const std::string& Title() const { return title_; }

  // ---- projects (app_projects.cpp) ----------------------------------------------------------
  void CreateProjectCommand();
  void SaveProjectCommand();
  void LoadProjectCommand();
  void OpenProjectSlot(int slot);
  void OpenProjectFile(const std::string& path);
  // Slot n, string j of the project list (s0..s6); the real path of each slot's file.
  const std::string& ProjectString(int slot, int j) const {
    return projectTable_[static_cast<size_t>(7 * slot + j)];
  }
  const std::string& ProjectPath(int slot) const {
    return projectPaths_[static_cast<size_t>(slot)];
  }
  const std::string& ProjectName() const { return projectName_; }
  // The whole list: slot n, string j at index 7 * n + j.
  const std::array<std::string, 56>& ProjectTable() const { return projectTable_; }
  // Reads the list from ProjectIni anew (as a start-up does).
  void LoadRecentProjects();
  bool SaveProjectEnabled() const { return saveProjectEnabled_; }

  // ---- production runs (app_production.cpp) -----------------------------------------------
  // Writes up to settings.count devices, each with its number, and logs them. Settings that
  // cannot work (a memory the chosen devices lack, a number outside it, a log that cannot be
  // opened, a number too big for its field) throw std::runtime_error with the reason.
  RunSummary RunProductionSeries(const ProductionSettings& settings);
  // The Stop button: the run ends after the current device.
  void StopProduction() { productionStop_ = true; }
  bool ProductionRunning() const { return productionRunning_; }
  const ProductionProgress& ProductionSoFar() const { return productionProgress_; }
  // A saved job: the run's settings, the devices and the image files with their SHA-256, as
  // "key=value" lines. Open chooses the devices, loads the files and gives the settings; a file
  // whose digest is not the job's is named at the start of the run. Both throw
  // std::runtime_error with the reason (a file error as FileError).
  void SaveProductionJob(const std::string& path, const ProductionSettings& settings);
  ProductionSettings OpenProductionJob(const std::string& path);
  // Who runs the production (the log's operator column), kept in the settings file.
  std::string OperatorName() const;
  void SetOperatorName(const std::string& name);
  // Why "Production run..." cannot start now ("" when it can).
  std::string ProductionUnavailable() const;
  // The settings of the last run started from the dialog.
  ProductionSettings LastProduction;
  // Stands for the Enter at "Insert the next device and press Enter" (script mode); unset: the
  // question box. False ends the run.
  std::function<bool()> NextDevicePressed;
  bool ProductionStopsOnFailure = false;  // script mode: a failed device ends the run
  std::function<void(const std::string& fields)> OnProduced;  // each device's log fields

  // ---- the workbench (app_log.cpp, app_watch.cpp) -------------------------------------------
  const std::string& WorkbenchText(WbText which) const;
  // One line per device command, test link and compare, as the log window shows them.
  const OperationLog& Log() const;
  void AddLogEntry(OperationEntry entry);
  // Files dropped on the window or named on the command line: the first into page's image,
  // each next one into the next page's; a combined MPLAB file on the program page is imported.
  void OpenFiles(int page, const std::vector<std::string>& names);
  // What Load Files does after its dialog, and the MPLAB import after its dialog.
  void LoadPageFile(int page, const std::string& name);
  void ImportCombinedFile(const std::string& name);
  // Looks at the loaded files on disk (the view calls it now and then): a file changed by
  // another program, once the change has been seen twice in a row, is offered for reload, or
  // reloaded at once when "Reload changed files" is on and its images are unedited.
  void CheckChangedFiles();
  const std::vector<int>& ChangedPages() const;
  std::string ReloadOffer() const;  // the status bar's offer; empty: none
  void ReloadChangedFiles();        // the offer taken (a click or F5)
  bool ReloadChanged() const;       // "Reload changed files" (initip.INI [init] ReloadChanged)
  void SetReloadChanged(bool on);
  // The chosen processor and EEPROM, remembered in initip.INI; the window's start-up chooses
  // them again and reads "Reload changed files".
  void RememberChosenDevices();
  void ChooseRememberedDevices();
  std::optional<WindowPlace> RememberedWindowPlace() const;
  void RememberWindowPlace(const WindowPlace& place);
  // Gives a file dialog its title and filters for what it is opened for (page: whose image).
  void PrepareFileDialog(FileDialogState& dialog, DialogPurpose purpose, int page = -1);

  // ---- what the core was given ---------------------------------------------------------
  const std::string& WorkDir() const { return workDir_; }
  SerialPort& ComPort1() const { return *env_.port; }
  Dialogs& dialogs() const { return *env_.dialogs; }
  Clock& clock() const { return *clock_; }
  ProfileFile& SettingsIni() { return *settingsIni_; }
  ProfileFile& LanguageIni() { return *languageIni_; }
  ProfileFile& ProjectIni() { return *projectIni_; }

 private:
  friend class CoreDeviceHost;
  friend class CoreProductionHost;
  friend class CoreProgressBar;

  void StartUp();
  // The whole Monit.bin of the working directory (FileError when it cannot be read).
  std::string ReadMonitorFile() const;
  void Notify(ViewPart part) { view_.PartChanged(part); }
  void ProcessEvents() { view_.ProcessEvents(); }
  void SetProgress(int32_t maximum, int32_t position);
  // Closes ComPort1, names it and opens it; when the open fails its reason is kept in
  // portReason_ (in the words of the current language) and the error passes on.
  void OpenComPort(const std::string& name);
  // One probe (sub-code 7 or 6) on ComPort1 that keeps what the unit did: on a failure
  // portReason_ says why (no answer, a wrong answer, an answer and then silence). Errors pass on.
  bool WatchedProbe(bool flag);
  // The trace's write failure, when there is one, in the standard error box.
  void ReportTraceFailure();
  void MarkDefaultCom(const std::string& name);
  void SetDefaultTexts();
  // The digest of an image file just loaded, for the check at the start of a production run.
  void RememberLoadedDigest(const std::string& name);
  void ApplyProductionTexts(
      const std::function<std::string(const std::string& key, const char* defaultText)>& read);
  void SetTitle(const std::string& title);

  // grids
  void LoadGrid(int page, uint8_t width);
  void ClearGrid(int page);
  void SetGridLimit(int page, int32_t bytes);
  void SetGridVisible(int page, bool visible);
  void MarkGrid(int page, const std::vector<size_t>& offsets, const std::vector<uint8_t>& bytes,
                bool fromFile);
  void ShowReadImages();
  MemoryImage& PageImage(int page);
  // The configuration panel's checksum computed anew from the images (PIC processors only); the
  // program image changed.
  void ShowChecksum();
  // The panel's check items, options and word label in the words of the current language.
  void ShowPanelTexts();

  // editing (app_edit.cpp)
  struct EditState {
    ImageHistory history;
    std::vector<uint8_t> saved;    // the image at its last load, read or save
    std::vector<uint8_t> written;  // ... or device write: the cells shown as edited differ
    // An edit, fill, paste, undo or redo changed the image since its last load or read; a
    // change the program makes itself (an export's combined layout) is no edit.
    bool edited = false;
  };
  // A new image of the page (a load, a read, another device): one undo step, nothing edited.
  void ImageReplaced(int page);
  // The page's image was saved (or, written: only the edited cells' marks go).
  void ImageSaved(int page, bool written = false);
  void EditDone(int page, bool sizeChanged);
  size_t PageMemoryBytes(int page) const;
  std::array<EditState, kPageCount> edits_;

  // selection
  void ClearImages(int kind);
  void SelectProcessorDevice();
  void SelectFlashDevice();
  void EnableDeviceTools(bool on);
  void LoadConfTable(ConfigFamily family);
  void SelectionTitle();

  // devices
  DeviceJob JobOfCore();
  // A device command inside the operation frame, stoppable by TbStop while it runs.
  void RunStoppable(const std::function<void()>& operation);
  bool StopAsked() const;
  // A stopped command in status panel 1 (instead of an error report).
  void ReportStopped(bool cardRestored);
  void RunDeviceOperation(const std::function<void(DeviceOperations&)>& step);

  // files
  void TakeConfigWords();
  // LoadImageFile, and status panel 1 tells of the bytes a HEX file holds past the largest image.
  FileContent LoadImageReported(const std::string& name, MemoryImage& image);
  // The bytes of a loaded file outside memory (the chip's part of its image, the first range
  // the chip's memory itself); status panel 1 tells of them unless it tells of bytes past the
  // largest image.
  size_t ReportBeyond(const std::string& name, const FileContent& content,
                      const ByteRanges& memory);
  // The parts of the program image a device write sends or the combined layout places: the
  // program words, and on a PIC the configuration words and the data words.
  ByteRanges ProgramMemoryRanges() const;
  // What the program knows a file to hold (nullptr: nothing), and what it now holds.
  const FileContent* KnownContent(const std::string& name) const;
  void RememberContent(const std::string& name, const FileContent& content);
  // One file write of a save: the file, what it will hold, and the write.
  struct PlannedWrite {
    std::string name;
    FileContent content;
    std::function<void()> write;
  };
  // The quick save of the program image to target: the combined file when target is the
  // combined file of an import or export, or holds the combined layout the image still has.
  PlannedWrite PlanProgramSave(const std::string& target);
  PlannedWrite PlanDataSave(const std::string& target);
  // Before the writes: each that would leave out bytes its file held (as known, or as an
  // earlier write of the same save leaves it) is named in a Yes/No question; false on a No.
  bool MayReplaceFiles(const std::vector<PlannedWrite>& plan);
  // Before Save Files as and Export: each of the images (and, with the program, the
  // configuration area) whose last read stopped part-way is named in the question WRITE DEVICE
  // asks; false on a No.
  bool MaySaveIncomplete(const std::vector<int>& pages);
  // Before WRITE DEVICE and WRITE BUFFER: each image holding bytes beyond the chip's memory is
  // named in a Yes/No question; false on a No.
  bool MayWriteBeyond();
  void ClipProgramImage();
  void LoadRecentList(int list);
  // Puts name on top of the list as the settings file holds it now, and writes the list back.
  void StoreRecentList(int list, const std::string& name);
  void SplitCombinedImage(const std::string& fileName);
  void SaveCombinedFile(const std::string& name);
  void SaveImageAs(int page, const std::string& name);

  // projects
  void WriteRecentProjects();
  void AddProjectRecord(const std::string& path);
  void SaveProjectFile(const std::string& path, int slot);
  bool ProjectPathRefused(const std::string& path);
  void ProjectTitle();

  AppEnv env_;
  AppView& view_;
  Clock* clock_ = nullptr;
  std::unique_ptr<ProgressBar> bar_;
  int32_t progressMax_ = 100;
  int32_t progressPos_ = 0;
  bool operationRunning_ = false;
  bool commandRunning_ = false;
  bool operationPanel_ = false;
  std::string status_[2];
  int reportCount_ = 0;
  std::string lastReport_;
  std::string portReason_;      // why the last open failed, or a port failure of an operation
  bool portUnmapped_ = false;   // the last open failed: no device is mapped to the name
  int searchAnswers_ = 0;       // answers of the unit on the port the search is probing
  bool searching_ = false;      // ProbePort runs (its ChoosePort continues its count)
  std::string portErrorShown_;  // a port error status panel 1 shows, until an operation succeeds
  std::string defaultCom_ = "COM1";

  std::string workDir_;
  std::unique_ptr<ProfileFile> settingsIni_;
  std::unique_ptr<ProfileFile> languageIni_;
  std::unique_ptr<ProfileFile> projectIni_;

  std::unique_ptr<tEEPROM> eeprom_;
  std::unique_ptr<tPRO16> processor_;
  int processorIndex_ = 0;
  int eepromIndex_ = 0;
  MemoryImage programImage_;
  MemoryImage dataImage_;
  MemoryImage flashImage_;
  MemoryImage configImage_;
  MemoryImage monitorImage_;
  tfilesource files_;
  uint16_t configWord_ = 0;
  tconf confTable_;
  ConfigPanelState panel_;

  bool pagesEnabled_ = true;
  bool deviceTools_ = false;
  bool tabsEnabled_ = true;
  int page_ = kProgramPage;
  std::array<GridState, kPageCount> grids_;
  struct ReadBackState {
    bool present = false;
    MemoryImage bytes;  // what the device held after the verify
    ImageDiff diff;     // found = the device, expected = the image
  };
  std::array<ReadBackState, kPageCount> readBacks_;
  std::string gridNote_;  // the grid's last note in status panel 1
  CompareReport lastCompare_;
  size_t lastLoadDropped_ = 0;  // bytes the last file load left out past the largest image

  // language
  std::array<std::string, 24> messageTexts_;
  std::array<std::string, static_cast<size_t>(ExtraText::Count)> extraTexts_;
  std::array<std::string, static_cast<size_t>(FileText::Count)> fileTexts_;
  std::array<std::string, kProductionTextCount> productionTexts_;
  DiffTexts reportTexts_;
  Tdump8Texts gridTexts_;
  bool cyrillic_ = true;
  std::map<std::string, std::string> captions_;  // the language's captions by control name
  std::map<std::string, std::string> portTexts_;
  std::map<std::string, std::string> configTexts_;  // the panel's texts by their English ones
  std::function<std::string()> statusSource_;       // what status panel 1 shows, when known
  uint16_t panelWord_ = 0;                          // the word the panel's label shows
  // The last failed verify's report, to show it anew in another language: its page (-1: the
  // configuration area), whether it names the memory, the comparison and the text.
  struct VerifyReport {
    int page = -1;
    bool named = false;
    ImageDiff diff;
    std::string text;
  };
  VerifyReport lastVerifyReport_;
  // The text of a report in the current language, when it is one of the language's texts.
  std::function<std::string()> ReportSource(const std::string& text) const;
  std::vector<std::string> languageNames_;

  std::array<std::string, 32> recentFiles_;   // list n, entry p at index 8 * n + p
  std::array<std::string, 56> projectTable_;  // slot n, string j at index 7 * n + j
  std::array<std::string, 8> projectPaths_;
  std::string projectName_;
  bool saveProjectEnabled_ = false;
  std::string title_ = "Veldrix";
  FileDialogState openDialog1_, saveDialog1_, saveDialog2_, openDialog2_;

  bool productionStop_ = false;
  bool productionRunning_ = false;
  ProductionProgress productionProgress_;
  // SHA-256 of each image file as it was loaded (or as a job names it), by file name.
  std::map<std::string, std::string> loadedDigests_;

  // The program read or wrote the file name: the watch takes its stamp.
  void StampFile(const std::string& name);
  std::unique_ptr<WorkbenchState, void (*)(WorkbenchState*)> workbench_{NewWorkbenchState(),
                                                                        &DeleteWorkbenchState};

  bool verifyAfterWrite_ = false;
  // A card read failed after the card's processor was erased; cleared once it is restored.
  bool cardAwaitsRestore_ = false;
  bool lastWriteVerified_ = false;
  ImageDiff lastWriteVerify_;

  bool stoppable_ = false;      // a device command runs that TbStop ends
  bool stopRequested_ = false;  // TbStop was clicked during it
  bool lastStopped_ = false;
  TransferFigures figures_;
  std::array<std::optional<std::vector<uint8_t>>, 3> lastWriteReadBack_;
};

// A production text with %1, %2, ... replaced by the arguments in order.
std::string FillText(std::string text, const std::vector<std::string>& args);

}  // namespace veldrix
