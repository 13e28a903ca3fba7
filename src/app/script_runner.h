#pragma once
// Script mode: the application core driven by a text of commands, one per line, the way a user's
// clicks drive the window, with no window and no toolkit. Every box, every change of a status
// panel and every answer is printed as one line, so that a run can be compared whole.
//
// Commands (blank lines and lines starting with # are skipped; a FILE or ITEM argument is the
// rest of the line, so names may contain spaces):
//   com COMn                        the "Choice COM" item of that port (COM1 .. COM4)
//   processor ITEM, flash ITEM      choose that item of CB_proc / CB_FLASH by its text
//   read-device, write-device, read-buffer, write-buffer      the four tool-bar buttons
//   load-program FILE, load-data FILE, load-flash FILE         "Load Files", confirmed with FILE
//   save-program, save-data, save-flash, save-all              "Save Files"
//   save-program-as FILE, save-data-as FILE, save-flash-as FILE "Save Files as...", with FILE
//   import FILE, export FILE        MPLAB import / export, confirmed with FILE
//   reload NAME                     the recent-file item NAME (fl0 .. fl7, fd0 .., ff0 .., fi0 ..)
//   language N                      the Language item LN (0 .. 7)
//   check N on|off                  set check item N of ConfBox (0 .. 15), as a click does
//   protect N, osc N                choose item N (from 0) of CPbox / OSCbox (0 .. 7)
//   answer yes|no                   the answer to the next Yes/No question (default: no)
//   show-config                     prints "config: WWWW checksum: CCCC id: IIII"
//   page N                          make page N (0 .. 2) of PageControl1 active
//   compare-program FILE, compare-data FILE, compare-flash FILE
//                                   that page made active, then "Compare..." with FILE; prints
//                                   "compare: identical" or "compare: N bytes differ, ..."
//   test-link [N]                   "Test link" with N probes (1 .. 999, default 50); prints
//                                   "link: ..." instead of the box
//   serial MEMORY ADDRESS WIDTH FORMAT START STEP [le|be]   the serial number of the next
//                                   production run (MEMORY program, data or flash; FORMAT bin,
//                                   bcd, dec or hex; checked with the script)
//   production-log FILE             the run's log (default production.csv in WorkDir)
//   production COUNT                a production run of up to COUNT devices ("serial" first);
//                                   a failed device ends it
//   serial-list FILE                the runs after it take their numbers from the list
//   production-job FILE             opens a saved job (devices, images, settings) and runs it
//   edit-program|edit-data|edit-flash ADDRESS HEX...   the cells from ADDRESS (hex, as the grid
//                                   shows it: words on the program page) take the hex values
//   fill-program|fill-data|fill-flash START END VALUE  cells START..END take VALUE (hex)
//   undo, redo                      one step back or forward in the page shown; a question
//                                   "Save changes to ...?" takes the answer before it, and
//                                   without one it is cancelled and the run stops there
//   next-device                     after "production": the Enter at "Insert the next device
//                                   and press Enter", one per device after the first; a run
//                                   that finds no more of them ends
//
// Output lines, in order:
//   status: TEXT        status panel 1 changed        file: TEXT      status panel 0 changed,
//                                                     or the file a save-*-as or export wrote
//   message: TEXT       a message box                 error: TEXT     the standard error box
//   question: CAPTION | TEXT -> yes|no                the Yes/No box and the script's answer
//   script: line N: REASON                            a bad line, or a command refused now
//   verify: memory: NAME                              the memory, with "Verify after write"
//   verify: N bytes differ, first at 0xAAAA (device DD, image II); bits set S, cleared C
//   verify: N words differ, first at 0xAAAA (device DDDD, image IIII); ...   (program words)
//   verify: hint: TEXT                                a failed verify of WRITE DEVICE
//   compare: ...                                      the result of a compare command
//   link: COMn (DEVICE) N probes, round trip ...      the outcome of test-link
//   prompt: TEXT        the production run waits for next-device
//   produced: FIELDS    a device of a production run, its log line's fields
// A box or error of several lines prints one such line per line of its text, and a panel text of
// several lines prints them on one line; a verify or compare report prints only its first line,
// the verify: or compare: lines stand for the rest. A panel set to the text it already shows
// prints nothing.
//
// The whole script is checked before the core starts: a bad line prints its reason and the
// run ends with status 2 before a byte is sent. A FILE is the answer of the file dialog the
// command opens; a relative name is taken in the dialog's initial directory (WorkDir), as a
// name typed into the dialog would be. A dialog that opens without a FILE is cancelled.
//
// The run stops at the first error: after an "error:" line, a report of ReportError or "Save
// Error" in status panel 1, the remaining lines are not run and the run prints
// "script: line N: stopped after an error" for the line that failed (an error during start-up,
// before the first line: "script: stopped after an error at start-up"). With keep-going every
// line runs all the same.
//
// A command runs only when the user could give it now: its menu items (by the rules the menus
// apply when they open), its button or its list must be visible and enabled, and the item it
// names must exist. Otherwise the run prints
// "script: line N: WHAT is not available now: WHY" and stops with status 1: later lines were
// written for the state this one would have made. WHAT is what the user would reach for, as the
// window shows it (a menu path of captions, "Files → Save Files as → FLASH", a button's caption,
// a list); WHY says what holds it back ("the EEPROM image is empty") and is left out, with its
// colon, when no rule of the window explains it.
//
// An interrupt (SIGINT, Ctrl+C) stops the running command as the window's Stop button does (a
// device command after the current block, a card's processor restored first; a production run
// after the current device), prints "script: line N: interrupted" and ends the run with status
// 130; a second interrupt ends the process at once.
//
// Exit status: 0 when every command ran and no error was reported; 3 when a verify found
// differences or a compare found the image and the file different, and nothing else failed; 1
// when ReportError ran for any other error, the standard error box showed, "Save Error"
// appeared in status panel 1, or a command was refused (also with keep-going); 2 for a bad
// script.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "platform/dialogs.h"
#include "script/script_parse.h"

namespace veldrix {

// The boxes and file dialogs of script mode: boxes print their line, the Yes/No box takes the
// script's answer (no unless "answer yes" came before it; an answer serves one question), a file
// dialog returns the FILE of the running command once.
class ScriptDialogs final : public Dialogs {
 public:
  explicit ScriptDialogs(std::ostream& out) : out_(out) {}

  void ShowMessage(const std::string& text) override;
  // A failure the window shows in its box prints as error lines; whether it stops the script
  // is the error report's business, not the box's.
  void ShowFailure(const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  // The answer the script gave before it ("answer yes|no"); with none the box is cancelled and
  // the run stops there as after an error.
  YesNoCancel AskYesNoCancel(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::optional<std::string> OpenFile(FileDialogState& dialog) override;
  std::optional<std::string> SaveFile(FileDialogState& dialog) override;

  void SetNextAnswer(bool yes) {
    answer_ = yes;
    answered_ = true;
  }
  // A Yes / No / Cancel box was cancelled for want of an answer.
  bool Cancelled() const { return cancelled_; }
  // The answer of the next file dialog (std::nullopt: it is cancelled).
  void SetNextFile(std::optional<std::string> file) { file_ = std::move(file); }
  bool ErrorShown() const { return errorShown_; }
  int ErrorCount() const { return errorCount_; }
  void Line(const std::string& line);
  // One line per line of text, each after prefix.
  void Lines(const std::string& prefix, const std::string& text);
  // While a report's own lines stand for it (a verify or compare report), its boxes and panel
  // texts print only their first line.
  void SetReportLines(bool on) { reportLines_ = on; }
  std::string Shown(const std::string& text) const;

 private:
  std::optional<std::string> NextFile(FileDialogState& dialog);

  std::ostream& out_;
  bool answer_ = false;
  bool answered_ = false;  // an answer was given for the next question
  bool cancelled_ = false;
  std::optional<std::string> file_;
  bool errorShown_ = false;
  bool reportLines_ = false;
  int errorCount_ = 0;
};

// Runs parsed commands on the core and prints what a window would show: the core's view in
// script mode.
class ScriptRunner final : public AppView {
 public:
  // keepGoing: run every line, also after an error.
  ScriptRunner(std::vector<ScriptCommand> commands, std::ostream& out, bool keepGoing = false);

  // The dialogs the core is to be given, so that the start-up's boxes are printed too.
  Dialogs& ScriptDialogBoxes() { return dialogs_; }
  // Runs the commands in order on a started core; returns the exit status (0, 1 or 3).
  int Run(AppCore& core);

  bool ErrorSeen() const { return errorReported_ || dialogs_.ErrorShown() || dialogs_.Cancelled(); }
  int ExitStatus() const;  // 1, 3 or 0 for what has been seen so far

  // AppView
  void StatusChanged(int panel, const std::string& text) override;
  void ErrorReported(const std::string& text) override;
  void VerifyFailedIn(const std::string& memory, const ImageDiff& diff) override;

 private:
  // False when the command is refused now (the line is printed).
  bool Execute(AppCore& core, const ScriptCommand& c);
  bool Refuse(const ScriptCommand& c, const std::string& what, const std::string& reason);
  // How a hidden item of a numbered family (L0 .., fl0 ..) is named in a refusal, and why.
  struct Missing {
    std::string label;
    std::string reason;
  };
  bool MenuItem(AppCore& core, const ScriptCommand& c, const std::vector<std::string>& menus,
                const std::string& item, const Missing& missing = {});
  bool Button(AppCore& core, const ScriptCommand& c, const std::string& button,
              void (AppCore::*command)());
  bool CheckItem(AppCore& core, const ScriptCommand& c);
  bool OptionItem(AppCore& core, const ScriptCommand& c, const std::vector<std::string>& options,
                  const std::string& what, void (AppCore::*choose)(int));
  void ShowConfig(AppCore& core);
  bool Compare(AppCore& core, const ScriptCommand& c, int page);
  bool Production(AppCore& core, const ScriptCommand& c);
  // edit-*, fill-*, undo and redo on the page they name (undo, redo: the page shown).
  bool Edit(AppCore& core, const ScriptCommand& c);

  std::vector<ScriptCommand> commands_;
  const AppCore* core_ = nullptr;  // the core Run runs the commands on
  bool keepGoing_ = false;
  size_t next_ = 0;  // the command after the running one
  SerialSetting serial_;
  std::string productionLog_ = "production.csv";
  std::string serialList_;  // serial-list: the file of values ("" the sequence)
  bool productionVerify_ = true;  // production-verify: every device read back
  bool productionLogNamed_ = false;  // a production-log line was given
  std::string productionDb_;      // production-db: the database's connection string
  std::string productionSeries_;  // production-series
  ScriptDialogs dialogs_;
  std::string panelText_[2];
  // A language switch shows the panels anew in its words; that is no line of the script's.
  bool switchingLanguage_ = false;
  std::string fileShown_;  // status panel 0's last new text during the running command
  bool errorReported_ = false;
  bool mismatch_ = false;    // a verify or a compare found differences
  bool otherError_ = false;  // an error other than a verify mismatch was reported
  bool refused_ = false;     // a command was not available when its line came
};

// Script mode as a whole: parses the script (a bad one prints its line and gives 2), starts the
// core on env with the script's dialogs, runs the commands (all of them with keepGoing, else up
// to the first error) and returns the exit status.
int RunScriptMode(const std::string& scriptText, AppEnv env, std::ostream& out,
                  bool keepGoing = false);

}  // namespace veldrix
