#pragma once
// Every message box and file dialog of the program goes through this interface, so that tests
// can script the answers (a modal box would block them). The Qt implementation is QtDialogs
// (platform/qt); tests use FakeDialogs (tests/support).
#include <optional>
#include <string>

namespace veldrix {

// The settings a file dialog of the main window carries between uses (OpenDialog1, SaveDialog2...).
struct FileDialogState {
  std::string filter;      // "prg|*.prg": description and pattern pairs separated by '|'
  std::string defaultExt;  // "prg", appended by the dialog to a name given without extension
  std::string initialDir;
  std::string fileName;  // the name last chosen
  std::string title = {};  // what the dialog loads or saves; empty: the toolkit's own title
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Modal box with the text and one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // Modal box with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // The standard error box, for an error that escaped a command.
  virtual void ShowError(const std::string& text) = 0;
  // File dialogs: the chosen path, or nothing when cancelled. On confirmation the dialog's
  // fileName is set to the path.
  virtual std::optional<std::string> OpenFile(FileDialogState& dialog) = 0;
  virtual std::optional<std::string> SaveFile(FileDialogState& dialog) = 0;
};

}  // namespace veldrix
