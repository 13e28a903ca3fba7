// Script mode: parsing the command lines, the script's boxes and dialogs, and the runner that
// gives each command to the window the way the user's click would.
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
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "configbits/tconf.h"

namespace {

// Texts fixed in the program, never translated.
constexpr const char* kSaveError = "Save Error";

// What a command word takes after it.
enum class Argument { None, File, Item, ComName, RecentName, Number, CheckState, YesNo, Serial, Count };

struct VerbRow {
  const char* word;
  ScriptVerb verb;
  Argument argument;
  int maxNumber;  // the largest N for Argument::Number and CheckState
};

constexpr VerbRow kVerbs[] = {
    {"com", ScriptVerb::Com, Argument::ComName, 0},
    {"processor", ScriptVerb::Processor, Argument::Item, 0},
    {"flash", ScriptVerb::Flash, Argument::Item, 0},
    {"read-device", ScriptVerb::ReadDevice, Argument::None, 0},
    {"write-device", ScriptVerb::WriteDevice, Argument::None, 0},
    {"read-buffer", ScriptVerb::ReadBuffer, Argument::None, 0},
    {"write-buffer", ScriptVerb::WriteBuffer, Argument::None, 0},
    {"load-program", ScriptVerb::LoadProgram, Argument::File, 0},
    {"load-data", ScriptVerb::LoadData, Argument::File, 0},
    {"load-flash", ScriptVerb::LoadFlash, Argument::File, 0},
    {"save-program", ScriptVerb::SaveProgram, Argument::None, 0},
    {"save-data", ScriptVerb::SaveData, Argument::None, 0},
    {"save-flash", ScriptVerb::SaveFlash, Argument::None, 0},
    {"save-all", ScriptVerb::SaveAll, Argument::None, 0},
    {"save-program-as", ScriptVerb::SaveProgramAs, Argument::File, 0},
    {"save-data-as", ScriptVerb::SaveDataAs, Argument::File, 0},
    {"save-flash-as", ScriptVerb::SaveFlashAs, Argument::File, 0},
    {"import", ScriptVerb::Import, Argument::File, 0},
    {"export", ScriptVerb::Export, Argument::File, 0},
    {"reload", ScriptVerb::Reload, Argument::RecentName, 0},
    {"language", ScriptVerb::Language, Argument::Number, 7},
    {"check", ScriptVerb::Check, Argument::CheckState, 15},
    {"protect", ScriptVerb::Protect, Argument::Number, 7},
    {"osc", ScriptVerb::Osc, Argument::Number, 7},
    {"answer", ScriptVerb::Answer, Argument::YesNo, 0},
    {"show-config", ScriptVerb::ShowConfig, Argument::None, 0},
    {"page", ScriptVerb::Page, Argument::Number, 2},
    {"serial", ScriptVerb::Serial, Argument::Serial, 0},
    {"production-log", ScriptVerb::ProductionLog, Argument::File, 0},
    {"production", ScriptVerb::Production, Argument::Count, 100000},
    {"next-device", ScriptVerb::NextDevice, Argument::None, 0},
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A decimal number of at most three digits, nothing else.
std::optional<int> SmallNumber(const std::string& s) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& item : list) {
    if (item == text) return true;
  }
  return false;
}

// Parses the argument of one line into c; returns the reason when it does not fit.
std::optional<std::string> TakeArgument(const VerbRow& row, const std::string& arg,
                                        ScriptCommand& c) {
  const std::string word = row.word;
  switch (row.argument) {
    case Argument::None:
      if (!arg.empty()) return word + " takes no argument";
      return std::nullopt;
    case Argument::File:
      if (arg.empty()) return word + " needs a file name";
      c.text = arg;
      return std::nullopt;
    case Argument::Item: {
      const bool processor = row.verb == ScriptVerb::Processor;
      const char* list = processor ? "CB_proc" : "CB_FLASH";
      if (arg.empty()) return word + " needs an item of " + list;
      if (!Contains(processor ? ScriptProcessorItems() : ScriptFlashItems(), arg)) {
        return std::string(list) + " has no item '" + arg + "'";
      }
      c.text = arg;
      return std::nullopt;
    }
    case Argument::ComName: {
      const std::string name = Upper(arg);
      if (name.size() != 4 || name.compare(0, 3, "COM") != 0 || name[3] < '1' || name[3] > '4') {
        return "com needs COM1, COM2, COM3 or COM4, not '" + arg + "'";
      }
      c.text = name;
      return std::nullopt;
    }
    case Argument::RecentName: {
      static const char* const kPrefixes[] = {"fl", "fd", "ff", "fi"};
      bool known = false;
      if (arg.size() == 3 && arg[2] >= '0' && arg[2] <= '7') {
        for (const char* prefix : kPrefixes) known = known || arg.compare(0, 2, prefix) == 0;
      }
      if (!known) return "no recent-file item is named '" + arg + "' (fl0 .. fi7)";
      c.text = arg;
      return std::nullopt;
    }
    case Argument::Number: {
      const auto n = SmallNumber(arg);
      if (!n || *n > row.maxNumber) {
        return word + " needs a number from 0 to " + std::to_string(row.maxNumber) +
               (arg.empty() ? std::string() : ", not '" + arg + "'");
      }
      c.number = *n;
      return std::nullopt;
    }
    case Argument::CheckState: {
      std::istringstream parts(arg);
      std::string number, state, extra;
      parts >> number >> state >> extra;
      const auto n = SmallNumber(number);
      if (!n || *n > row.maxNumber || (state != "on" && state != "off") || !extra.empty()) {
        return "check needs an item number from 0 to " + std::to_string(row.maxNumber) +
               " and on or off, not '" + arg + "'";
      }
      c.number = *n;
      c.flag = state == "on";
      return std::nullopt;
    }
    case Argument::YesNo:
      if (arg != "yes" && arg != "no") return "answer needs yes or no, not '" + arg + "'";
      c.flag = arg == "yes";
      return std::nullopt;
    case Argument::Serial:
      try {
        c.serial = ParseSerialSetting(arg);
      } catch (const SerialNumberError& e) {
        return e.what();
      }
      return std::nullopt;
    case Argument::Count: {
      int n = 0;
      bool digits = !arg.empty() && arg.size() <= 6;
      for (char ch : arg) {
        digits = digits && ch >= '0' && ch <= '9';
        if (digits) n = n * 10 + (ch - '0');
      }
      if (!digits || n < 1 || n > row.maxNumber) {
        return word + " needs a count of devices from 1 to " + std::to_string(row.maxNumber) +
               (arg.empty() ? std::string() : ", not '" + arg + "'");
      }
      c.number = n;
      return std::nullopt;
    }
  }
  return "unreadable argument";
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Usable(const QAction* a) { return a->isVisible() && a->isEnabled(); }

bool Contains(const std::vector<ScriptCommand>& commands, ScriptVerb verb) {
  for (const ScriptCommand& c : commands)
    if (c.verb == verb) return true;
  return false;
}

}  // namespace

// ---- parsing ---------------------------------------------------------------------------------

const std::vector<std::string>& ScriptProcessorItems() {
  static const std::vector<std::string> items = {
      "NO PROCESSOR", "PIC16F(C)83", "PIC16F(C)84",     "PIC16F84A", "PIC16F627",
      "PIC16F628",    "PIC16F876",   "AT90S2323[2343]", "AT90S8515"};
  return items;
}

const std::vector<std::string>& ScriptFlashItems() {
  static const std::vector<std::string> items = {"NO FLASH", "24C00", "24C01",     "24C02",
                                                 "24C04",    "24C08", "24C16",     "24C32",
                                                 "24C64[65]", "24C128", "24C256"};
  return items;
}

ScriptParse ParseScript(const std::string& text) {
  ScriptParse result;
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t end = 0;
    while (end < line.size() && !IsSpace(line[end])) ++end;
    const std::string word = line.substr(0, end);
    const std::string arg = Trim(line.substr(end));
    const VerbRow* row = nullptr;
    for (const VerbRow& r : kVerbs) {
      if (word == r.word) row = &r;
    }
    auto fail = [&](const std::string& reason) {
      result.commands.clear();
      result.error = "script: line " + std::to_string(lineNumber) + ": " + reason;
      return result;
    };
    if (!row) return fail("unknown command '" + word + "'");
    ScriptCommand c;
    c.line = lineNumber;
    c.verb = row->verb;
    if (auto reason = TakeArgument(*row, arg, c)) return fail(*reason);
    // A production run needs its serial number first; next-device lines belong to one.
    if (c.verb == ScriptVerb::Production && !Contains(result.commands, ScriptVerb::Serial))
      return fail("production needs a serial line before it");
    if (c.verb == ScriptVerb::NextDevice &&
        (result.commands.empty() || (result.commands.back().verb != ScriptVerb::Production &&
                                     result.commands.back().verb != ScriptVerb::NextDevice)))
      return fail("next-device belongs right after a production line or another next-device");
    result.commands.push_back(std::move(c));
  }
  return result;
}

bool ReadScriptSource(const std::string& source, std::string& text, std::string& error) {
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream file(source, std::ios::binary);
  if (!file) {
    error = "cannot read the script " + source;
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "cannot read the script " + source;
    return false;
  }
  return true;
}

// ---- the script's boxes and dialogs ------------------------------------------------------

void ScriptDialogs::Line(const std::string& line) { out_ << line << '\n' << std::flush; }

void ScriptDialogs::ShowMessage(const std::string& text) { Line("message: " + text); }

bool ScriptDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  const bool yes = answer_;
  answer_ = false;
  Line("question: " + caption + " | " + text + " -> " + (yes ? "yes" : "no"));
  return yes;
}

void ScriptDialogs::ShowError(const std::string& text) {
  errorShown_ = true;
  Line("error: " + text);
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

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, std::ostream& out)
    : commands_(std::move(commands)), dialogs_(out) {}

void ScriptRunner::Prepare(TForm1Env& env) {
  env.dialogs = &dialogs_;
  env.onStatusChanged = [this](int panel, const std::string& text) { StatusChanged(panel, text); };
  env.onErrorReported = [this](const std::string&) { errorReported_ = true; };
}

void ScriptRunner::StatusChanged(int panel, const std::string& text) {
  if (panel != 0 && panel != 1) return;
  if (panel == 1 && text == kSaveError) errorReported_ = true;
  if (panelText_[panel] == text) return;
  panelText_[panel] = text;
  dialogs_.Line((panel == 0 ? "file: " : "status: ") + text);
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
  for (next_ = 0; next_ < commands_.size();) {
    const ScriptCommand& c = commands_[next_++];
    const bool done = Execute(window, c);
    dialogs_.SetNextFile(std::nullopt);
    QCoreApplication::processEvents();
    if (!done) return 1;
  }
  return ErrorSeen() ? 1 : 0;
}

bool ScriptRunner::Refuse(const ScriptCommand& c, const std::string& name) {
  dialogs_.Line("script: line " + std::to_string(c.line) + ": " + name + " is not available now");
  return false;
}

bool ScriptRunner::MenuItem(TForm1& w, const ScriptCommand& c,
                            const std::vector<std::string>& menus, const std::string& item) {
  // Opening each menu on the way runs its opening handler, which shows, hides and enables the
  // items below it; only then is it known whether the user could reach the item.
  for (const std::string& name : menus) {
    QMenu* menu = w.Menu(name);
    if (!Usable(menu->menuAction())) return Refuse(c, name);
    emit menu->aboutToShow();
  }
  QAction* action = w.Item(item);
  if (!Usable(action)) return Refuse(c, item);
  action->trigger();
  return true;
}

bool ScriptRunner::Button(TForm1& w, const ScriptCommand& c, QToolButton* button) {
  // The tool bar lays its buttons out (and shows them) only once it is shown, which a window in
  // script mode never is: the enabled state alone tells whether a click would reach them.
  if (!w.ToolBar1->isEnabled() || !button->isEnabled()) {
    return Refuse(c, button->objectName().toStdString());
  }
  button->click();
  return true;
}

bool ScriptRunner::ComboItem(const ScriptCommand& c, QComboBox* combo, int index) {
  const std::string name = combo->objectName().toStdString();
  if (!combo->isEnabled() || combo->isHidden()) return Refuse(c, name);
  if (index < 0 || index >= combo->count()) {
    return Refuse(c, name + " item " + (c.text.empty() ? std::to_string(index) : c.text));
  }
  // A user's choice: the list shows the item, then reports the choice.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
  return true;
}

bool ScriptRunner::CheckItem(TForm1& w, const ScriptCommand& c) {
  QListWidget* box = w.ConfBox;
  if (!box->isEnabled() || box->isHidden()) return Refuse(c, "ConfBox");
  const std::string itemName = "ConfBox item " + std::to_string(c.number);
  if (c.number >= box->count()) return Refuse(c, itemName);
  QListWidgetItem* item = box->item(c.number);
  if (!(item->flags() & Qt::ItemIsEnabled) || !(item->flags() & Qt::ItemIsUserCheckable)) {
    return Refuse(c, itemName);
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
  switch (c.verb) {
    case ScriptVerb::Com:
      return MenuItem(w, c, {"ChoiceCOM1"}, c.text + "1");
    case ScriptVerb::Processor:
      return ComboItem(c, w.CB_proc, w.CB_proc->findText(Q(c.text), Qt::MatchExactly));
    case ScriptVerb::Flash:
      return ComboItem(c, w.CB_FLASH, w.CB_FLASH->findText(Q(c.text), Qt::MatchExactly));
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
      return withFile(kSaveAs, "ProgrammMemory4");
    case ScriptVerb::SaveDataAs:
      return withFile(kSaveAs, "DataMemory4");
    case ScriptVerb::SaveFlashAs:
      return withFile(kSaveAs, "FLASH4");
    case ScriptVerb::Import:
      return withFile({"Loadfiles1", "Importfile1"}, "MPLAB1");
    case ScriptVerb::Export:
      return withFile({"Loadfiles1", "Exportfile1"}, "MPLAB2");
    case ScriptVerb::Reload: {
      static const std::map<std::string, std::vector<std::string>> kMenus = {
          {"fl", {"Loadfiles1", "ReloadFiles", "ProgrammMemory1"}},
          {"fd", {"Loadfiles1", "ReloadFiles", "DataMemory1"}},
          {"ff", {"Loadfiles1", "ReloadFiles", "FLASH1"}},
          {"fi", {"Loadfiles1", "Importfile1", "SMP1"}}};
      return MenuItem(w, c, kMenus.at(c.text.substr(0, 2)), c.text);
    }
    case ScriptVerb::Language:
      return MenuItem(w, c, {"Language1"}, "L" + std::to_string(c.number));
    case ScriptVerb::Check:
      return CheckItem(w, c);
    case ScriptVerb::Protect:
      return ComboItem(c, w.CPbox, c.number);
    case ScriptVerb::Osc:
      return ComboItem(c, w.OSCbox, c.number);
    case ScriptVerb::Answer:
      dialogs_.SetNextAnswer(c.flag);
      return true;
    case ScriptVerb::ShowConfig:
      ShowConfig(w);
      return true;
    case ScriptVerb::Page:
      if (!w.PageControl1->isEnabled() || !w.PageControl1->isTabEnabled(c.number)) {
        return Refuse(c, "PageControl1");
      }
      w.PageControl1->setCurrentIndex(c.number);
      return true;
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
      return Refuse(c, "next-device");
  }
  return true;
}

bool ScriptRunner::Production(TForm1& w, const ScriptCommand& c) {
  if (!w.ToolBar1->isEnabled()) return Refuse(c, "Production1");
  TForm1::ProductionSettings settings;
  settings.serial = serial_;
  settings.logPath = productionLog_;
  settings.count = c.number;
  w.Guarded([&] { w.RunProductionSeries(settings); });
  // A failed device, or a run that could not start, ends the script.
  return !ErrorSeen();
}

int RunScriptMode(const std::string& scriptText, TForm1Env env, std::ostream& out) {
  const ScriptParse parse = ParseScript(scriptText);
  if (!parse.Ok()) {
    out << parse.error << '\n' << std::flush;
    return 2;
  }
  ScriptRunner runner(parse.commands, out);
  runner.Prepare(env);
  TForm1 window(env);
  return runner.Run(window);
}
