// The Project menu's commands: seven-line project files and the list of the eight most recent
// projects in ProjectIni (sections f0..f7, keys s0..s6).
//
// The current project (ProjectName, what a save writes to) is always the file the user opened,
// created or chose, never a path taken from a file's contents: the seventh line of a project
// file is kept as the record's s6 text and shown in the menu, while the real path of each slot
// lives in projectPaths_ and is kept in ProjectIni under the key "path" beside s0..s6, so a list
// choice after a restart still saves to the file that was opened.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "images/intel_hex.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "recent/recent_list.h"

namespace veldrix {

namespace {

constexpr int kSlots = 8;
constexpr int kStrings = 7;  // s0..s6; s6 is the project's path as recorded
constexpr int kPathString = 6;
constexpr const char* kRealPathKey = "path";

std::string SlotSection(int slot) { return "f" + std::to_string(slot); }
std::string StringKey(int j) { return "s" + std::to_string(j); }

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

void AppCore::LoadRecentProjects() {
  projectTable_.fill("");
  projectPaths_.fill("");
  const ProfileSnapshot ini = projectIni_->Snapshot();
  for (int n = 0; n < kSlots; ++n) {
    const std::string section = SlotSection(n);
    for (int j = 0; j < kStrings; ++j) {
      Cell(projectTable_, n, j) = ini.ReadString(section, StringKey(j), "");
    }
    // A slot written without a real path (a list from elsewhere) was recorded by its s6.
    std::string path = ini.ReadString(section, kRealPathKey, "");
    projectPaths_[static_cast<size_t>(n)] =
        path.empty() ? Cell(projectTable_, n, kPathString) : path;
  }
  Notify(ViewPart::Projects);
}

void AppCore::WriteRecentProjects() {
  for (int n = 0; n < kSlots; ++n) {
    // Every value of the slot, the empty ones too, in one write of the file per slot.
    std::vector<std::pair<std::string, std::string>> values;
    for (int j = 0; j < kStrings; ++j) values.emplace_back(StringKey(j), Cell(projectTable_, n, j));
    values.emplace_back(kRealPathKey, projectPaths_[static_cast<size_t>(n)]);
    projectIni_->WriteStrings(SlotSection(n), values);
  }
}

void AppCore::SaveProjectFile(const std::string& path, int slot) {
  std::string text;
  for (int j = 0; j < kStrings; ++j) {
    text += Cell(projectTable_, slot, j);
    text += "\r\n";
  }
  WriteFileAtomically(path, text);
}

void AppCore::OpenProjectFile(const std::string& path) {
  const std::vector<std::string> lines = SplitTextLines(ReadWholeFile(path));
  // Checked before the list moves, so a short file leaves the list and ProjectIni as they were.
  if (lines.size() < static_cast<size_t>(kStrings)) {
    throw FileError(path + ": not a project file: it holds " + std::to_string(lines.size()) +
                    " lines, a project file holds seven");
  }
  MoveSlots(projectTable_, projectPaths_, kSlots);
  for (int j = 0; j < kStrings; ++j) Cell(projectTable_, 0, j) = lines[static_cast<size_t>(j)];
  projectPaths_[0] = path;
  projectName_ = path;
  WriteRecentProjects();
  ProcessEvents();
}

void AppCore::AddProjectRecord(const std::string& path) {
  MoveSlots(projectTable_, projectPaths_, kSlots);
  // s0..s5 keep the values of the record that was at the top before.
  Cell(projectTable_, 0, kPathString) = path;
  projectPaths_[0] = path;
  projectName_ = path;
  WriteRecentProjects();
  ProcessEvents();
  LoadRecentProjects();
}

// The path is the project file's seventh line and a value in ProjectIni: one with a line break
// fits in neither, so the command does nothing and says why.
bool AppCore::ProjectPathRefused(const std::string& path) {
  if (ProfileFile::CanHold(path)) return false;
  dialogs().ShowError(FileMessage(FileText::ProjectLineBreak));
  return true;
}

// "Veldrix  [" + project + "]": the window title while a project is current.
void AppCore::ProjectTitle() { SetTitle("Veldrix  [" + projectName_ + "]"); }

void AppCore::CreateProjectCommand() {
  if (auto path = dialogs().SaveFile(saveDialog2_)) {
    if (ProjectPathRefused(*path)) return;
    AddProjectRecord(*path);
    SaveProjectFile(*path, 0);
    saveProjectEnabled_ = true;
    Notify(ViewPart::Projects);
    ProjectTitle();
  }
}

void AppCore::LoadProjectCommand() {
  if (auto path = dialogs().OpenFile(openDialog2_)) {
    if (ProjectPathRefused(*path)) return;
    OpenProjectFile(*path);
    LoadRecentProjects();
    ProjectTitle();
  }
}

void AppCore::SaveProjectCommand() {
  // The title is set also when the save fails; the error still reaches the error box.
  try {
    SaveProjectFile(projectName_, 0);
    WriteRecentProjects();
  } catch (...) {
    ProjectTitle();
    throw;
  }
  ProjectTitle();
}

void AppCore::OpenProjectSlot(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  MoveSlots(projectTable_, projectPaths_, static_cast<size_t>(slot));
  projectName_ = projectPaths_[0];
  WriteRecentProjects();
  LoadRecentProjects();
  saveProjectEnabled_ = true;
  Notify(ViewPart::Projects);
  ProjectTitle();
}

}  // namespace veldrix
