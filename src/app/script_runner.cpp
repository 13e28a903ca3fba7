// Script mode: the script's boxes and dialogs, and the runner that gives each parsed command
// (script/script_parse.h) to the core the way the user's click on the window would.
#include "app/script_runner.h"

#include "app/script_interrupt.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "configbits/tconf.h"

namespace veldrix {

namespace {

// Exit statuses of a run.
constexpr int kExitError = 1;
constexpr int kExitMismatch = 3;

// The first line of a verify report, which the link stores as the error text of a mismatch.
constexpr const char* kVerifyErrorLine = "Verify Error. Stop All Operation!";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A caption as the user reads it: without the blanks around it and the mnemonic marks.
std::string ShownCaption(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch != '&') out += ch;
  }
  const size_t first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = out.find_last_not_of(" \t\r\n");
  return out.substr(first, last - first + 1);
}

// How a refused command names what the user would reach for.
const char* const kArrow = " \u2192 ";
const char* const kNoDevice = "no processor or EEPROM is chosen";

std::string NoProcessor(const AppCore& core) {
  return core.ProcessorChosen() ? "" : "no processor is chosen";
}

std::string ItemCountReason(size_t count) {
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

void ScriptDialogs::ShowFailure(const std::string& text) { Lines("error: ", text); }

std::string ScriptDialogs::Shown(const std::string& text) const {
  return reportLines_ ? FirstLine(text) : text;
}

bool ScriptDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  const bool yes = answer_;
  answer_ = false;
  answered_ = false;
  Line("question: " + caption + " | " + text + " -> " + (yes ? "yes" : "no"));
  return yes;
}

YesNoCancel ScriptDialogs::AskYesNoCancel(const std::string& caption, const std::string& text) {
  const bool given = answered_;
  const bool yes = answer_;
  answer_ = answered_ = false;
  // Unsaved edits are never dropped by a default: no answer is Cancel.
  if (!given) cancelled_ = true;
  Line("question: " + caption + " | " + text + " -> " + (!given ? "cancel" : yes ? "yes" : "no"));
  return !given ? YesNoCancel::Cancel : yes ? YesNoCancel::Yes : YesNoCancel::No;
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

void ScriptRunner::ErrorReported(const std::string& text) {
  errorReported_ = true;
  // The report of a verify mismatch starts with this line; every other report is an error.
  if (!(mismatch_ && FirstLine(text) == kVerifyErrorLine)) otherError_ = true;
}

void ScriptRunner::VerifyFailedIn(const std::string& memory, const ImageDiff& diff) {
  mismatch_ = true;
  dialogs_.SetReportLines(true);
  if (!memory.empty()) dialogs_.Line(VerifyMemoryScriptLine(memory));
  for (const std::string& line : VerifyScriptLines(diff, 1)) dialogs_.Line(line);
}

void ScriptRunner::StatusChanged(int panel, const std::string& text) {
  if (panel != 0 && panel != 1) return;
  // Which of image and read-back a grid shows means nothing without a grid: status panel 0's
  // note of it is not printed (nor taken as the panel's text).
  if (panel == 0 && core_ && core_->Grid(core_->ActivePage()).readBack) return;
  if (panel == 1 && core_ && text == core_->Text(ExtraText::SaveError)) errorReported_ = otherError_ = true;
  if (panelText_[panel] == text) return;
  panelText_[panel] = text;
  if (switchingLanguage_) return;
  if (panel == 0) fileShown_ = text;
  dialogs_.Line((panel == 0 ? "file: " : "status: ") + dialogs_.Shown(text));
}

int ScriptRunner::Run(AppCore& core) {
  core_ = &core;
  // A production run prints each device and takes the next-device lines that follow it; a
  // failed device ends it (the error was reported, so the script ends with 1).
  core.ProductionStopsOnFailure = true;
  core.OnProduced = [this](const std::string& fields) { dialogs_.Line("produced: " + fields); };
  core.NextDevicePressed = [this, &core] {
    dialogs_.Line("prompt: " + core.ProductionText(1));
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
  // An interrupt stops the running command as TbStop does, then ends the script (keep-going or
  // not: the user asked it to end).
  core.StopSignalled = [] { return ScriptInterrupt::Requested(); };
  for (next_ = 0; next_ < commands_.size();) {
    const ScriptCommand& c = commands_[next_++];
    const bool done = Execute(core, c);
    dialogs_.SetNextFile(std::nullopt);
    dialogs_.SetReportLines(false);
    if (ScriptInterrupt::Requested()) {
      dialogs_.Line("script: line " + std::to_string(c.line) + ": interrupted");
      return kExitInterrupted;
    }
    // A command the window does not offer now is refused; --keep-going goes on after it as
    // after any other error, and the exit status says 1.
    if (!done) {
      refused_ = true;
      if (!keepGoing_) return kExitError;
      continue;
    }
    // A verify mismatch is an error report too: the lines after it are not run either.
    if (ErrorSeen() && !keepGoing_) {
      dialogs_.Line("script: line " + std::to_string(c.line) + ": stopped after an error");
      return ExitStatus();
    }
  }
  return ExitStatus();
}

int ScriptRunner::ExitStatus() const {
  if (otherError_ || refused_ || dialogs_.ErrorShown() || dialogs_.Cancelled()) return kExitError;
  return mismatch_ ? kExitMismatch : 0;
}

bool ScriptRunner::Compare(AppCore& core, const ScriptCommand& c, int page) {
  if (!core.PagesEnabled() || !core.TabsEnabled()) {
    return Refuse(c,
                  "the page " + ShownCaption(core.Caption("TabSheet" + std::to_string(page + 1))),
                  core.PagesEnabled() ? "" : kNoDevice);
  }
  core.RunCommand([&] { core.ShowPage(page); }, true);
  // A file that cannot be read shows the standard error box and prints no result.
  const bool errorBefore = dialogs_.ErrorShown();
  dialogs_.SetNextFile(c.text);
  dialogs_.SetReportLines(true);
  if (!MenuItem(core, c, {"Loadfiles1"}, "Compare1")) return false;
  if (dialogs_.ErrorShown() && !errorBefore) return true;
  for (const std::string& line : CompareScriptLines(core.LastCompare())) dialogs_.Line(line);
  if (!core.LastCompare().Identical()) mismatch_ = true;
  return true;
}

bool ScriptRunner::Refuse(const ScriptCommand& c, const std::string& what,
                          const std::string& reason) {
  dialogs_.Line("script: line " + std::to_string(c.line) + ": " + what + " is not available now" +
                (reason.empty() ? "" : ": " + reason));
  return false;
}

bool ScriptRunner::MenuItem(AppCore& core, const ScriptCommand& c,
                            const std::vector<std::string>& menus, const std::string& item,
                            const Missing& missing) {
  // The refusal names the menu path by the captions the window shows now.
  std::string path;
  auto step = [&](const std::string& name) {
    path += (path.empty() ? "" : kArrow) + ShownCaption(core.Caption(name));
  };
  for (const std::string& name : menus) {
    step(name);
    if (!core.MenuItem(name).Usable()) return Refuse(c, path, core.WhyUnavailable(name));
  }
  const ItemState state = core.MenuItem(item);
  if (!state.Usable()) {
    // A hidden item of a numbered family has no caption to show: the script's words stand in.
    if (!missing.label.empty() && !state.visible) {
      return Refuse(c, path + kArrow + missing.label, missing.reason);
    }
    step(item);
    return Refuse(c, path, core.WhyUnavailable(item));
  }
  core.RunCommand([&] { core.RunMenuItem(item); });
  return true;
}

bool ScriptRunner::Button(AppCore& core, const ScriptCommand& c, const std::string& button,
                          void (AppCore::*command)()) {
  if (!core.DeviceToolsEnabled()) return Refuse(c, ShownCaption(core.Caption(button)), kNoDevice);
  core.RunCommand([&] { (core.*command)(); });
  return true;
}

bool ScriptRunner::OptionItem(AppCore& core, const ScriptCommand& c,
                              const std::vector<std::string>& options, const std::string& what,
                              void (AppCore::*choose)(int)) {
  if (options.empty()) return Refuse(c, what, NoProcessor(core));
  if (c.number < 0 || static_cast<size_t>(c.number) >= options.size()) {
    return Refuse(c, what + " item " + std::to_string(c.number), ItemCountReason(options.size()));
  }
  core.RunCommand([&] { (core.*choose)(c.number); });
  return true;
}

bool ScriptRunner::CheckItem(AppCore& core, const ScriptCommand& c) {
  const std::string what = std::string("Configuration") + kArrow + "check item";
  const size_t count = core.Panel().checks.size();
  if (count == 0) return Refuse(c, what, NoProcessor(core));
  const std::string itemName = what + " " + std::to_string(c.number);
  if (static_cast<size_t>(c.number) >= count) return Refuse(c, itemName, ItemCountReason(count));
  core.RunCommand([&] { core.SetCheck(c.number, c.flag); });
  return true;
}

void ScriptRunner::ShowConfig(AppCore& core) {
  const ConfigPanelState& panel = core.Panel();
  const std::string checksum = panel.pic ? panel.checksum : "----";
  dialogs_.Line("config: " + Hex4(core.ConfigWord()) + " checksum: " + checksum +
                " id: " + panel.idText);
}

bool ScriptRunner::Execute(AppCore& core, const ScriptCommand& c) {
  static const std::vector<std::string> kLoad = {"Loadfiles1", "LoadFiles"};
  static const std::vector<std::string> kSave = {"Loadfiles1", "SaveFiles2"};
  static const std::vector<std::string> kSaveAs = {"Loadfiles1", "SaveFilesas1"};
  auto withFile = [&](const std::vector<std::string>& menus, const char* item) {
    dialogs_.SetNextFile(c.text);
    return MenuItem(core, c, menus, item);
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
  // A list choice: the item must be one of the list's.
  auto choose = [&](const std::vector<std::string>& items, const std::string& what,
                    void (AppCore::*chooseItem)(int)) {
    const auto found = std::find(items.begin(), items.end(), c.text);
    if (found == items.end()) {
      return Refuse(c, what + " item " + c.text, ItemCountReason(items.size()));
    }
    const int index = static_cast<int>(found - items.begin());
    core.RunCommand([&] { (core.*chooseItem)(index); });
    return true;
  };
  switch (c.verb) {
    case ScriptVerb::Com:
      return MenuItem(core, c, {"ChoiceCOM1"}, c.text + "1");
    case ScriptVerb::Processor:
      return choose(AppCore::ProcessorItems(), "the processor list", &AppCore::ChooseProcessor);
    case ScriptVerb::Flash:
      return choose(AppCore::EepromItems(), "the EEPROM list", &AppCore::ChooseEeprom);
    case ScriptVerb::ReadDevice:
      return Button(core, c, "Tload", &AppCore::ReadDeviceCommand);
    case ScriptVerb::WriteDevice:
      return Button(core, c, "TbPan", &AppCore::WriteDeviceCommand);
    case ScriptVerb::ReadBuffer:
      return Button(core, c, "TBver", &AppCore::ReadBufferCommand);
    case ScriptVerb::WriteBuffer:
      return Button(core, c, "TBeraze", &AppCore::WriteBufferCommand);
    case ScriptVerb::LoadProgram:
      return withFile(kLoad, "ProgrammMemory3");
    case ScriptVerb::LoadData:
      return withFile(kLoad, "DataMemory3");
    case ScriptVerb::LoadFlash:
      return withFile(kLoad, "FLASH3");
    case ScriptVerb::SaveProgram:
      return MenuItem(core, c, kSave, "ProgrammMemory2");
    case ScriptVerb::SaveData:
      return MenuItem(core, c, kSave, "DataMemory2");
    case ScriptVerb::SaveFlash:
      return MenuItem(core, c, kSave, "FLASH2");
    case ScriptVerb::SaveAll:
      return MenuItem(core, c, kSave, "AllFiles1");
    case ScriptVerb::SaveProgramAs:
      return saving(kSaveAs, "ProgrammMemory4", core.SaveDialog1());
    case ScriptVerb::SaveDataAs:
      return saving(kSaveAs, "DataMemory4", core.SaveDialog1());
    case ScriptVerb::SaveFlashAs:
      return saving(kSaveAs, "FLASH4", core.SaveDialog1());
    case ScriptVerb::Import:
      return withFile({"Loadfiles1", "Importfile1"}, "MPLAB1");
    case ScriptVerb::Export:
      return saving({"Loadfiles1", "Exportfile1"}, "MPLAB2", core.SaveDialog2());
    case ScriptVerb::Reload: {
      static const std::map<std::string, std::vector<std::string>> kMenus = {
          {"fl", {"Loadfiles1", "ReloadFiles", "ProgrammMemory1"}},
          {"fd", {"Loadfiles1", "ReloadFiles", "DataMemory1"}},
          {"ff", {"Loadfiles1", "ReloadFiles", "FLASH1"}},
          {"fi", {"Loadfiles1", "Importfile1", "SMP1"}}};
      const std::string place = std::to_string(c.text[2] - '0' + 1);
      return MenuItem(core, c, kMenus.at(c.text.substr(0, 2)), c.text,
                      {"file " + place, "the recent-file list has no file " + place});
    }
    case ScriptVerb::Language: {
      switchingLanguage_ = true;
      const bool done = MenuItem(core, c, {"Language1"}, "L" + std::to_string(c.number),
                                 {"language " + std::to_string(c.number),
                                  "the language file has no language " + std::to_string(c.number)});
      switchingLanguage_ = false;
      return done;
    }
    case ScriptVerb::Check:
      return CheckItem(core, c);
    case ScriptVerb::Protect:
      return OptionItem(core, c, core.Panel().protectOptions,
                        std::string("Configuration") + kArrow + "Code Protection",
                        &AppCore::ChooseProtection);
    case ScriptVerb::Osc:
      return OptionItem(core, c, core.Panel().oscOptions,
                        std::string("Configuration") + kArrow + "Oscillator Configuration",
                        &AppCore::ChooseOscillator);
    case ScriptVerb::Answer:
      dialogs_.SetNextAnswer(c.flag);
      return true;
    case ScriptVerb::ShowConfig:
      ShowConfig(core);
      return true;
    case ScriptVerb::TestLink: {
      // As the menu item would: the Choice COM menu opens, the item must be usable.
      const std::string path = ShownCaption(core.Caption("ChoiceCOM1"));
      if (!core.MenuItem("ChoiceCOM1").Usable()) {
        return Refuse(c, path, core.WhyUnavailable("ChoiceCOM1"));
      }
      const std::string itemPath = path + kArrow + ShownCaption(core.Caption("TestLink1"));
      if (!core.MenuItem("TestLink1").Usable()) {
        return Refuse(c, itemPath, core.WhyUnavailable("TestLink1"));
      }
      if (core.OperationRunning()) return Refuse(c, itemPath, "an operation is running");
      const std::string line = core.TestLink(c.number);
      if (!line.empty()) dialogs_.Line(line);
      return true;
    }
    case ScriptVerb::Page:
      if (!core.PagesEnabled() || !core.TabsEnabled()) {
        return Refuse(
            c, "the page " + ShownCaption(core.Caption("TabSheet" + std::to_string(c.number + 1))),
            core.PagesEnabled() ? "" : kNoDevice);
      }
      core.RunCommand([&] { core.ShowPage(c.number); }, true);
      return true;
    case ScriptVerb::CompareProgram:
      return Compare(core, c, 0);
    case ScriptVerb::CompareData:
      return Compare(core, c, 1);
    case ScriptVerb::CompareFlash:
      return Compare(core, c, 2);
    case ScriptVerb::Serial:
      serial_ = c.serial;
      return true;
    case ScriptVerb::ProductionLog:
      productionLog_ = c.text;
      productionLogNamed_ = true;
      return true;
    case ScriptVerb::Production:
      return Production(core, c);
    case ScriptVerb::Show:
      // The image is always there to show; the read-back only after a verify left one.
      if (!c.flag) {
        core.RunCommand([&] { core.ShowGridSource(core.ActivePage(), false); }, true);
        return true;
      }
      if (core.Grid(core.ActivePage()).readBack) return true;
      return MenuItem(core, c, {"Loadfiles1"}, "ShowReadBack1");
    case ScriptVerb::SaveReadBackAs:
      return saving({"Loadfiles1"}, "SaveReadBack1", core.SaveDialog1());
    case ScriptVerb::NextDevice:
      // Only the run takes these; one left over means the run ended before it.
      return Refuse(c, "next-device", "no production run waits for the next device");
    case ScriptVerb::VerifyAfterWrite:
      // The File menu's check item, set to the state asked for (a click only when it differs).
      if (core.VerifyAfterWrite() == c.flag) return true;
      return MenuItem(core, c, {"Loadfiles1"}, "VerifyAfterWrite1");
    case ScriptVerb::ProductionVerify:
      productionVerify_ = c.flag;
      return true;
    case ScriptVerb::ProductionDb:
      productionDb_ = c.text;
      return true;
    case ScriptVerb::ProductionSeries:
      productionSeries_ = c.text;
      return true;
    case ScriptVerb::SerialList:
      serialList_ = c.text;
      return true;
    case ScriptVerb::ProductionJob:
      return Production(core, c);
    case ScriptVerb::EditProgram:
    case ScriptVerb::EditData:
    case ScriptVerb::EditFlash:
    case ScriptVerb::FillProgram:
    case ScriptVerb::FillData:
    case ScriptVerb::FillFlash:
    case ScriptVerb::Undo:
    case ScriptVerb::Redo:
      return Edit(core, c);
  }
  return true;
}

bool ScriptRunner::Edit(AppCore& core, const ScriptCommand& c) {
  const bool undo = c.verb == ScriptVerb::Undo || c.verb == ScriptVerb::Redo;
  const int page = undo ? core.ActivePage()
                   : c.verb == ScriptVerb::EditProgram || c.verb == ScriptVerb::FillProgram
                       ? kProgramPage
                   : c.verb == ScriptVerb::EditData || c.verb == ScriptVerb::FillData ? kDataPage
                                                                                      : kFlashPage;
  const std::string pageName = "the page " +
                               ShownCaption(core.Caption("TabSheet" + std::to_string(page + 1)));
  const bool chosen = page == kFlashPage ? core.EepromChosen() : core.ProcessorChosen();
  if (!chosen) {
    return Refuse(c, pageName, page == kFlashPage ? "no EEPROM is chosen" : NoProcessor(core));
  }
  // The edit is made where the user would make it: in the page's grid, shown.
  core.RunCommand([&] { core.ShowPage(page); }, true);
  switch (c.verb) {
    case ScriptVerb::Undo:
      if (!core.CanUndo(page)) return Refuse(c, "undo", "nothing to undo in " + pageName);
      core.RunCommand([&] { core.Undo(page); });
      return true;
    case ScriptVerb::Redo:
      if (!core.CanRedo(page)) return Refuse(c, "redo", "nothing to redo in " + pageName);
      core.RunCommand([&] { core.Redo(page); });
      return true;
    case ScriptVerb::FillProgram:
    case ScriptVerb::FillData:
    case ScriptVerb::FillFlash:
      core.RunCommand([&] { core.FillCells(page, c.address, c.end, c.value); });
      return true;
    default:
      core.RunCommand([&] { core.PasteHexText(page, c.address, c.text); });
      return true;
  }
}

bool ScriptRunner::Production(AppCore& core, const ScriptCommand& c) {
  if (c.verb == ScriptVerb::Production && !core.DeviceToolsEnabled()) {
    return Refuse(c, "Files" + std::string(kArrow) + ShownCaption(core.Caption("Production1")),
                  kNoDevice);
  }
  ProductionSettings settings;
  settings.serial = serial_;
  // With a database the CSV log is a copy, written only when the script names one.
  if (productionDb_.empty() || productionLogNamed_) settings.logPath = productionLog_;
  settings.listPath = serialList_;
  settings.count = c.number;
  settings.verify = productionVerify_;
  settings.database = productionDb_;
  settings.series = productionSeries_;
  // A failed device, or a run that could not start, is an error: the script stops after it. A
  // device whose verify differed counts as a failed device here (status 1, not 3).
  RunSummary summary;
  core.RunCommand([&] {
    // A saved job brings its devices, images and settings.
    if (c.verb == ScriptVerb::ProductionJob) settings = core.OpenProductionJob(c.text);
    summary = core.RunProductionSeries(settings);
  });
  if (summary.failed > 0) otherError_ = true;
  return true;
}

int RunScriptMode(const std::string& scriptText, AppEnv env, std::ostream& out, bool keepGoing) {
  const ScriptParse parse = ParseScript(scriptText);
  if (!parse.Ok()) {
    out << parse.error << '\n' << std::flush;
    return 2;
  }
  ScriptRunner runner(parse.commands, out, keepGoing);
  const ScriptInterrupt interrupt;
  env.dialogs = &runner.ScriptDialogBoxes();
  AppCore core(env, runner);
  core.Start();
  return runner.Run(core);
}

}  // namespace veldrix
