// Project menu of the main window: seven-line project files and the list of the eight most
// recent projects in ProjectIni (sections f0..f7, keys s0..s6).
//
// The current project (ProjectName, what a save writes to) is always the file the user opened,
// created or chose, never a path taken from a file's contents: the seventh line of a project
// file is kept as the record's s6 text and shown in the menu, while the real path of each slot
// lives in ProjectPaths and is kept in ProjectIni under the key "path" beside s0..s6, so a list
// choice after a restart still saves to the file that was opened.
#include <QAction>
#include <QCoreApplication>
#include <QString>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "Umain/tform1.h"
#include "images/intel_hex.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "recent/recent_list.h"

namespace {

constexpr int kSlots = 8;
constexpr int kStrings = 7;  // s0..s6; s6 is the project's path as recorded
constexpr int kPathString = 6;
constexpr const char* kRealPathKey = "path";

std::string SlotSection(int slot) { return "f" + std::to_string(slot); }
std::string StringKey(int j) { return "s" + std::to_string(j); }

QString LiteralCaption(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// "Veldrix  [" + project + "]": the window title while a project is current. Qt takes "[*]" in
// a title for the place of its "modified" mark and drops it; doubled, it shows literally.
QString ProjectTitle(const std::string& project) {
  return QString::fromStdString("Veldrix  [" + project + "]")
      .replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

// Slot n, string j of the table.
std::string& Cell(std::array<std::string, 56>& table, int slot, int j) {
  return table[static_cast<size_t>(kStrings * slot + j)];
}

// One slot of the list: its seven strings and its real path.
struct Slot {
  std::array<std::string, kStrings> strings;
  std::string path;
};

// Brings slot `from` to the top of the list; kSlots moves every slot one place down for a new
// record: slot 7 is lost, slot 0 keeps its record (now also in 1).
void MoveSlots(std::array<std::string, 56>& table, std::array<std::string, 8>& paths, size_t from) {
  std::array<Slot, kSlots> rows;
  for (int n = 0; n < kSlots; ++n) {
    Slot& slot = rows[static_cast<size_t>(n)];
    for (int j = 0; j < kStrings; ++j) slot.strings[static_cast<size_t>(j)] = Cell(table, n, j);
    slot.path = paths[static_cast<size_t>(n)];
  }
  BringToTop(std::span<Slot>(rows), from);
  for (int n = 0; n < kSlots; ++n) {
    const Slot& slot = rows[static_cast<size_t>(n)];
    for (int j = 0; j < kStrings; ++j) Cell(table, n, j) = slot.strings[static_cast<size_t>(j)];
    paths[static_cast<size_t>(n)] = slot.path;
  }
}

}  // namespace

void TForm1::LoadRecentProjects() {
  ProjectTable.fill("");
  ProjectPaths.fill("");
  const ProfileSnapshot ini = ProjectIni->Snapshot();
  for (int n = 0; n < kSlots; ++n) {
    const std::string section = SlotSection(n);
    bool empty = true;
    for (int j = 0; j < kStrings; ++j) {
      Cell(ProjectTable, n, j) = ini.ReadString(section, StringKey(j), "");
      if (!Cell(ProjectTable, n, j).empty()) empty = false;
    }
    // A slot written without a real path (a list from elsewhere) was recorded by its s6.
    std::string path = ini.ReadString(section, kRealPathKey, "");
    ProjectPaths[static_cast<size_t>(n)] = path.empty() ? Cell(ProjectTable, n, kPathString) : path;
    QAction* item = Item("f" + std::to_string(n) + "1");
    if (empty) {
      item->setVisible(false);
      if (n == 0) Item("N1")->setVisible(false);
    } else {
      item->setText(LiteralCaption(Cell(ProjectTable, n, kPathString)));
      item->setVisible(true);
      Item("N1")->setVisible(true);
    }
  }
}

void TForm1::WriteRecentProjects() {
  for (int n = 0; n < kSlots; ++n) {
    // Every value of the slot, the empty ones too, in one write of the file per slot.
    std::vector<std::pair<std::string, std::string>> values;
    for (int j = 0; j < kStrings; ++j) values.emplace_back(StringKey(j), Cell(ProjectTable, n, j));
    values.emplace_back(kRealPathKey, ProjectPaths[static_cast<size_t>(n)]);
    ProjectIni->WriteStrings(SlotSection(n), values);
  }
}

void TForm1::SaveProjectFile(const std::string& path, int slot) {
  std::string text;
  for (int j = 0; j < kStrings; ++j) {
    text += Cell(ProjectTable, slot, j);
    text += "\r\n";
  }
  WriteFileAtomically(path, text);
}

void TForm1::OpenProjectFile(const std::string& path) {
  const std::vector<std::string> lines = SplitTextLines(ReadWholeFile(path));
  // Checked before the list moves, so a short file leaves the list and ProjectIni as they were.
  if (lines.size() < static_cast<size_t>(kStrings)) {
    throw FileError(path + ": not a project file: it holds " + std::to_string(lines.size()) +
                    " lines, a project file holds seven");
  }
  MoveSlots(ProjectTable, ProjectPaths, kSlots);
  for (int j = 0; j < kStrings; ++j) Cell(ProjectTable, 0, j) = lines[static_cast<size_t>(j)];
  ProjectPaths[0] = path;
  ProjectName = path;
  WriteRecentProjects();
  QCoreApplication::processEvents();
}

void TForm1::AddProjectRecord(const std::string& path) {
  MoveSlots(ProjectTable, ProjectPaths, kSlots);
  // s0..s5 keep the values of the record that was at the top before.
  Cell(ProjectTable, 0, kPathString) = path;
  ProjectPaths[0] = path;
  ProjectName = path;
  WriteRecentProjects();
  QCoreApplication::processEvents();
  LoadRecentProjects();
}

namespace {

// The path is the project file's seventh line and a value in ProjectIni: one with a line break
// fits in neither, so the command does nothing and says why.
bool ProjectPathRefused(TForm1& form, const std::string& path) {
  if (ProfileFile::CanHold(path)) return false;
  form.dialogs().ShowError(form.FileMessage(TForm1::FileText::ProjectLineBreak));
  return true;
}

}  // namespace

void TForm1::CreateProject1Click() {
  if (auto path = dialogs().SaveFile(SaveDialog2)) {
    if (ProjectPathRefused(*this, *path)) return;
    AddProjectRecord(*path);
    SaveProjectFile(*path, 0);
    Item("SaveProject1")->setEnabled(true);
    setWindowTitle(ProjectTitle(ProjectName));
  }
}

void TForm1::LoadProject1Click() {
  if (auto path = dialogs().OpenFile(OpenDialog2)) {
    if (ProjectPathRefused(*this, *path)) return;
    OpenProjectFile(*path);
    LoadRecentProjects();
    setWindowTitle(ProjectTitle(ProjectName));
  }
}

void TForm1::SaveProject1Click() {
  // The title is set also when the save fails; the error still reaches the error box.
  try {
    SaveProjectFile(ProjectName, 0);
    WriteRecentProjects();
  } catch (...) {
    setWindowTitle(ProjectTitle(ProjectName));
    throw;
  }
  setWindowTitle(ProjectTitle(ProjectName));
}

void TForm1::f01Click(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  MoveSlots(ProjectTable, ProjectPaths, static_cast<size_t>(slot));
  ProjectName = ProjectPaths[0];
  WriteRecentProjects();
  LoadRecentProjects();
  Item("SaveProject1")->setEnabled(true);
  setWindowTitle(ProjectTitle(ProjectName));
}
