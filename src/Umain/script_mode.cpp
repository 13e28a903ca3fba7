// Script mode: the script's boxes and dialogs, and the runner that gives each parsed command
// (script/script_parse.h) to the window the way the user's click would.
#include "Umain/script_mode.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "configbits/tconf.h"

namespace {

// Texts fixed in the program, never translated.
constexpr const char* kSaveError = "Save Error";

// Exit statuses of a run.
constexpr int kExitError = 1;
constexpr int kExitMismatch = 3;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Usable(const QAction* a) { return a->isVisible() && a->isEnabled(); }

// The first line of a verify report, which the link stores as the error text of a mismatch.
constexpr const char* kVerifyErrorLine = "Verify Error. Stop All Operation!";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
// A caption as the user reads it.
std::string Caption(const QString& text) { return text.trimmed().remove('&').toStdString(); }

// How a refused command names what the user would reach for.
const char* const kArrow = " \u2192 ";
const char* const kNoDevice = "no processor or EEPROM is chosen";

std::string NoProcessor(const TForm1& w) {
  return w.CB_proc->currentIndex() > 0 ? "" : "no processor is chosen";
}

std::string ItemCountReason(int count) {
  return "the list has " + std::to_string(count) + " items (0 to " + std::to_string(count - 1) +
         ")";
}

}  // namespace

// ---- the script's boxes and dialogs ------------------------------------------------------

void ScriptDialogs::Line(const std::string& line) {
  // One line per event: a panel text of several lines (an error text with a note below it) is
  // printed on one.
  std::string flat = line;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  out_ << flat << '\n' << std::flush;
}

void ScriptDialogs::Lines(const std::string& prefix, const std::string& text) {
  std::istringstream lines(Shown(text));
  std::string line;
  while (std::getline(lines, line)) Line(prefix + line);
  if (text.empty()) Line(prefix);
}

void ScriptDialogs::ShowMessage(const std::string& text) { Lines("message: ", text); }

std::string ScriptDialogs::Shown(const std::string& text) const {
  return reportLines_ ? FirstLine(text) : text;
}

bool ScriptDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  const bool yes = answer_;
  answer_ = false;
  Line("question: " + caption + " | " + text + " -> " + (yes ? "yes" : "no"));
  return yes;
}

void ScriptDialogs::ShowError(const std::string& text) {
  errorShown_ = true;
  ++errorCount_;
  Lines("error: ", text);
}

std::optional<std::string> ScriptDialogs::NextFile(FileDialogState& dialog) {
  std::optional<std::string> file = std::move(file_);
  file_.reset();
  if (!file) return std::nullopt;
  std::string path = *file;
  if (!path.empty() && path[0] != '/' && !dialog.initialDir.empty()) {
    path = dialog.initialDir + (dialog.initialDir.back() == '/' ? "" : "/") + path;
  }
  dialog.fileName = path;
  return path;
}

std::optional<std::string> ScriptDialogs::OpenFile(FileDialogState& dialog) {
  return NextFile(dialog);
}

std::optional<std::string> ScriptDialogs::SaveFile(FileDialogState& dialog) {
  return NextFile(dialog);
}

// ---- the runner ------------------------------------------------------------------------------

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, std::ostream& out, bool keepGoing)
    : commands_(std::move(commands)), keepGoing_(keepGoing), dialogs_(out) {}

void ScriptRunner::Prepare(TForm1Env& env) {
  env.dialogs = &dialogs_;
  env.onStatusChanged = [this](int panel, const std::string& text) { StatusChanged(panel, text); };
  env.onErrorReported = [this](const std::string& text) {
    errorReported_ = true;
    // The report of a verify mismatch starts with this line; every other report is an error.
    if (!(mismatch_ && FirstLine(text) == kVerifyErrorLine)) otherError_ = true;
  };
  env.onVerifyFailed = [this](const ImageDiff& diff) {
    mismatch_ = true;
    dialogs_.SetReportLines(true);
    for (const std::string& line : VerifyScriptLines(diff, 1)) dialogs_.Line(line);
  };
}

void ScriptRunner::StatusChanged(int panel, const std::string& text) {
  if (panel != 0 && panel != 1) return;
  if (panel == 1 && text == kSaveError) errorReported_ = otherError_ = true;
  if (panelText_[panel] == text) return;
  panelText_[panel] = text;
  if (panel == 0) fileShown_ = text;
  dialogs_.Line((panel == 0 ? "file: " : "status: ") + dialogs_.Shown(text));
}

int ScriptRunner::Run(TForm1& window) {
  // The panels may already show texts the hooks did not see (set before they were installed).
  panelText_[0] = window.StatusText(0);
  panelText_[1] = window.StatusText(1);
  // A production run prints each device and takes the next-device lines that follow it; a
  // failed device ends it (the error was reported, so the script ends with 1).
  window.ProductionStopsOnFailure = true;
  window.OnProduced = [this](const std::string& fields) { dialogs_.Line("produced: " + fields); };
  window.NextDevicePressed = [this, &window] {
    dialogs_.Line("prompt: " + window.ProductionTexts[1]);
    if (next_ >= commands_.size() || commands_[next_].verb != ScriptVerb::NextDevice) return false;
    ++next_;
    return true;
  };
  // Later lines were written for the state the failed one would have made: a read that failed
  // must not be followed by the write of what it left in the images.
  if (ErrorSeen() && !keepGoing_) {
    dialogs_.Line("script: stopped after an error at start-up");
    return kExitError;
  }
  for (next_ = 0; next_ < commands_.size();) {
    const ScriptCommand& c = commands_[next_++];
    const bool done = Execute(window, c);
    dialogs_.SetNextFile(std::nullopt);
    dialogs_.SetReportLines(false);
    QCoreApplication::processEvents();
    if (!done) return kExitError;
    // A verify mismatch is an error report too: the lines after it are not run either.
    if (ErrorSeen() && !keepGoing_) {
      dialogs_.Line("script: line " + std::to_string(c.line) + ": stopped after an error");
      return ExitStatus();
    }
  }
  return ExitStatus();
}

int ScriptRunner::ExitStatus() const {
  if (otherError_ || dialogs_.ErrorShown()) return kExitError;
  return mismatch_ ? kExitMismatch : 0;
}

bool ScriptRunner::Compare(TForm1& w, const ScriptCommand& c, int page) {
  if (!w.PageControl1->isEnabled() || !w.PageControl1->isTabEnabled(page)) {
    return Refuse(c, "the page " + Caption(w.PageControl1->tabText(page)),
                  w.PageControl1->isEnabled() ? "" : kNoDevice);
  }
  w.PageControl1->setCurrentIndex(page);
  // A file that cannot be read shows the standard error box and prints no result.
  const bool errorBefore = dialogs_.ErrorShown();
  dialogs_.SetNextFile(c.text);
  dialogs_.SetReportLines(true);
  if (!MenuItem(w, c, {"Loadfiles1"}, "Compare1")) return false;
  if (dialogs_.ErrorShown() && !errorBefore) return true;
  dialogs_.Line(CompareScriptLine(w.LastCompare, page == 0 ? 2 : 1));
  if (!w.LastCompare.Identical()) mismatch_ = true;
  return true;
}

bool ScriptRunner::Refuse(const ScriptCommand& c, const std::string& what,
                          const std::string& reason) {
  dialogs_.Line("script: line " + std::to_string(c.line) + ": " + what + " is not available now" +
                (reason.empty() ? "" : ": " + reason));
  return false;
}

bool ScriptRunner::MenuItem(TForm1& w, const ScriptCommand& c,
                            const std::vector<std::string>& menus, const std::string& item,
                            const Missing& missing) {
  // The refusal names the menu path by the captions the window shows now.
  std::string path;
  auto step = [&path](const QAction* a) {
    path += (path.empty() ? "" : kArrow) + Caption(a->text());
  };
  // Opening each menu on the way runs its opening handler, which shows, hides and enables the
  // items below it; only then is it known whether the user could reach the item.
  for (const std::string& name : menus) {
    QMenu* menu = w.Menu(name);
    step(menu->menuAction());
    if (!Usable(menu->menuAction())) return Refuse(c, path, w.WhyUnavailable(name));
    emit menu->aboutToShow();
  }
  QAction* action = w.Item(item);
  if (!Usable(action)) {
    // A hidden item of a numbered family has no caption to show: the script's words stand in.
    if (!missing.label.empty() && !action->isVisible()) {
      return Refuse(c, path + kArrow + missing.label, missing.reason);
    }
    step(action);
    return Refuse(c, path, w.WhyUnavailable(item));
  }
  action->trigger();
  return true;
}

bool ScriptRunner::Button(TForm1& w, const ScriptCommand& c, QToolButton* button) {
  // The tool bar lays its buttons out (and shows them) only once it is shown, which a window in
  // script mode never is: the enabled state alone tells whether a click would reach them.
  if (!w.ToolBar1->isEnabled() || !button->isEnabled()) {
    return Refuse(c, Caption(button->text()), w.ToolBar1->isEnabled() ? "" : kNoDevice);
  }
  button->click();
  return true;
}

bool ScriptRunner::ComboItem(const ScriptCommand& c, QComboBox* combo, int index,
                             const std::string& what, const std::string& whyNot) {
  if (!combo->isEnabled() || combo->isHidden()) return Refuse(c, what, whyNot);
  if (index < 0 || index >= combo->count()) {
    return Refuse(c, what + " item " + (c.text.empty() ? std::to_string(index) : c.text),
                  ItemCountReason(combo->count()));
  }
  // A user's choice: the list shows the item, then reports the choice.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
  return true;
}

bool ScriptRunner::CheckItem(TForm1& w, const ScriptCommand& c) {
  QListWidget* box = w.ConfBox;
  const std::string what = std::string("Configuration") + kArrow + "check item";
  if (!box->isEnabled() || box->isHidden()) return Refuse(c, what, NoProcessor(w));
  const std::string itemName = what + " " + std::to_string(c.number);
  if (c.number >= box->count()) return Refuse(c, itemName, ItemCountReason(box->count()));
  QListWidgetItem* item = box->item(c.number);
  if (!(item->flags() & Qt::ItemIsEnabled) || !(item->flags() & Qt::ItemIsUserCheckable)) {
    return Refuse(c, itemName, "");
  }
  // A click on an item that already shows the wanted mark changes nothing.
  item->setCheckState(c.flag ? Qt::Checked : Qt::Unchecked);
  return true;
}

void ScriptRunner::ShowConfig(TForm1& w) {
  const std::string checksum = w.Edit2->isHidden() ? "----" : w.Edit2->text().toStdString();
  dialogs_.Line("config: " + Hex4(w.ConfigWord) + " checksum: " + checksum +
                " id: " + w.MaskEdit1->text().toStdString());
}

bool ScriptRunner::Execute(TForm1& w, const ScriptCommand& c) {
  static const std::vector<std::string> kLoad = {"Loadfiles1", "LoadFiles"};
  static const std::vector<std::string> kSave = {"Loadfiles1", "SaveFiles2"};
  static const std::vector<std::string> kSaveAs = {"Loadfiles1", "SaveFilesas1"};
  auto withFile = [&](const std::vector<std::string>& menus, const char* item) {
    dialogs_.SetNextFile(c.text);
    return MenuItem(w, c, menus, item);
  };
  // A save names the file it wrote (the dialog's name, with the extension the command added),
  // unless the status bar just showed it or the save failed.
  auto saving = [&](const std::vector<std::string>& menus, const char* item,
                    const FileDialogState& dialog) {
    const int errors = dialogs_.ErrorCount();
    fileShown_.clear();
    if (!withFile(menus, item)) return false;
    if (dialogs_.ErrorCount() == errors && fileShown_ != dialog.fileName) {
      dialogs_.Line("file: " + dialog.fileName);
    }
    return true;
  };
  switch (c.verb) {
    case ScriptVerb::Com:
      return MenuItem(w, c, {"ChoiceCOM1"}, c.text + "1");
    case ScriptVerb::Processor:
      return ComboItem(c, w.CB_proc, w.CB_proc->findText(Q(c.text), Qt::MatchExactly),
                       "the processor list", "");
    case ScriptVerb::Flash:
      return ComboItem(c, w.CB_FLASH, w.CB_FLASH->findText(Q(c.text), Qt::MatchExactly),
                       "the EEPROM list", "");
    case ScriptVerb::ReadDevice:
      return Button(w, c, w.Tload);
    case ScriptVerb::WriteDevice:
      return Button(w, c, w.TbPan);
    case ScriptVerb::ReadBuffer:
      return Button(w, c, w.TBver);
    case ScriptVerb::WriteBuffer:
      return Button(w, c, w.TBeraze);
    case ScriptVerb::LoadProgram:
      return withFile(kLoad, "ProgrammMemory3");
    case ScriptVerb::LoadData:
      return withFile(kLoad, "DataMemory3");
    case ScriptVerb::LoadFlash:
      return withFile(kLoad, "FLASH3");
    case ScriptVerb::SaveProgram:
      return MenuItem(w, c, kSave, "ProgrammMemory2");
    case ScriptVerb::SaveData:
      return MenuItem(w, c, kSave, "DataMemory2");
    case ScriptVerb::SaveFlash:
      return MenuItem(w, c, kSave, "FLASH2");
    case ScriptVerb::SaveAll:
      return MenuItem(w, c, kSave, "AllFiles1");
    case ScriptVerb::SaveProgramAs:
      return saving(kSaveAs, "ProgrammMemory4", w.SaveDialog1);
    case ScriptVerb::SaveDataAs:
      return saving(kSaveAs, "DataMemory4", w.SaveDialog1);
    case ScriptVerb::SaveFlashAs:
      return saving(kSaveAs, "FLASH4", w.SaveDialog1);
    case ScriptVerb::Import:
      return withFile({"Loadfiles1", "Importfile1"}, "MPLAB1");
    case ScriptVerb::Export:
      return saving({"Loadfiles1", "Exportfile1"}, "MPLAB2", w.SaveDialog2);
    case ScriptVerb::Reload: {
      static const std::map<std::string, std::vector<std::string>> kMenus = {
          {"fl", {"Loadfiles1", "ReloadFiles", "ProgrammMemory1"}},
          {"fd", {"Loadfiles1", "ReloadFiles", "DataMemory1"}},
          {"ff", {"Loadfiles1", "ReloadFiles", "FLASH1"}},
          {"fi", {"Loadfiles1", "Importfile1", "SMP1"}}};
      const std::string place = std::to_string(c.text[2] - '0' + 1);
      return MenuItem(w, c, kMenus.at(c.text.substr(0, 2)), c.text,
                      {"file " + place, "the recent-file list has no file " + place});
    }
    case ScriptVerb::Language:
      return MenuItem(w, c, {"Language1"}, "L" + std::to_string(c.number),
                      {"language " + std::to_string(c.number),
                       "the language file has no language " + std::to_string(c.number)});
    case ScriptVerb::Check:
      return CheckItem(w, c);
    case ScriptVerb::Protect:
      return ComboItem(c, w.CPbox, c.number,
                       std::string("Configuration") + kArrow + "Code Protection", NoProcessor(w));
    case ScriptVerb::Osc:
      return ComboItem(c, w.OSCbox, c.number,
                       std::string("Configuration") + kArrow + "Oscillator Configuration",
                       NoProcessor(w));
    case ScriptVerb::Answer:
      dialogs_.SetNextAnswer(c.flag);
      return true;
    case ScriptVerb::ShowConfig:
      ShowConfig(w);
      return true;
    case ScriptVerb::TestLink: {
      // As the menu item would: the Choice COM menu opens, the item must be usable.
      QMenu* menu = w.Menu("ChoiceCOM1");
      const std::string path = Caption(menu->menuAction()->text());
      if (!Usable(menu->menuAction())) return Refuse(c, path, w.WhyUnavailable("ChoiceCOM1"));
      emit menu->aboutToShow();
      QAction* item = w.Item("TestLink1");
      const std::string itemPath = path + kArrow + Caption(item->text());
      if (!Usable(item)) return Refuse(c, itemPath, w.WhyUnavailable("TestLink1"));
      if (w.OperationRunning()) return Refuse(c, itemPath, "an operation is running");
      const std::string line = w.TestLink(c.number);
      if (!line.empty()) dialogs_.Line(line);
      return true;
    }
    case ScriptVerb::Page:
      if (!w.PageControl1->isEnabled() || !w.PageControl1->isTabEnabled(c.number)) {
        return Refuse(c, "the page " + Caption(w.PageControl1->tabText(c.number)),
                      w.PageControl1->isEnabled() ? "" : kNoDevice);
      }
      w.PageControl1->setCurrentIndex(c.number);
      return true;
    case ScriptVerb::CompareProgram:
      return Compare(w, c, 0);
    case ScriptVerb::CompareData:
      return Compare(w, c, 1);
    case ScriptVerb::CompareFlash:
      return Compare(w, c, 2);
    case ScriptVerb::Serial:
      serial_ = c.serial;
      return true;
    case ScriptVerb::ProductionLog:
      productionLog_ = c.text;
      return true;
    case ScriptVerb::Production:
      return Production(w, c);
    case ScriptVerb::NextDevice:
      // Only the run takes these; one left over means the run ended before it.
      return Refuse(c, "next-device", "no production run waits for the next device");
  }
  return true;
}

bool ScriptRunner::Production(TForm1& w, const ScriptCommand& c) {
  if (!w.ToolBar1->isEnabled()) {
    return Refuse(c, "Files" + std::string(kArrow) + Caption(w.Item("Production1")->text()),
                  kNoDevice);
  }
  TForm1::ProductionSettings settings;
  settings.serial = serial_;
  settings.logPath = productionLog_;
  settings.count = c.number;
  // A failed device, or a run that could not start, is an error: the script stops after it. A
  // device whose verify differed counts as a failed device here (status 1, not 3).
  RunSummary summary;
  w.Guarded([&] { summary = w.RunProductionSeries(settings); });
  if (summary.failed > 0) otherError_ = true;
  return true;
}

int RunScriptMode(const std::string& scriptText, TForm1Env env, std::ostream& out, bool keepGoing) {
  const ScriptParse parse = ParseScript(scriptText);
  if (!parse.Ok()) {
    out << parse.error << '\n' << std::flush;
    return 2;
  }
  ScriptRunner runner(parse.commands, out, keepGoing);
  runner.Prepare(env);
  TForm1 window(env);
  return runner.Run(window);
}
