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

// The answer of a Yes / No / Cancel box.
enum class YesNoCancel { Yes, No, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Modal box with the text and one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The same box for a text that tells of a failure (an error report, a port that did not
  // answer); script mode prints it as an error.
  virtual void ShowFailure(const std::string& text) { ShowMessage(text); }
  // Modal box with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // The same with No as the default button (Enter answers No): for a question whose Yes does
  // something that must not happen by a key pressed out of habit.
  virtual bool AskYesNoDefaultNo(const std::string& caption, const std::string& text) {
    return AskYesNo(caption, text);
  }
  // Modal box with Yes, No and Cancel. A box that cannot be answered counts as Cancel, which
  // changes nothing.
  virtual YesNoCancel AskYesNoCancel(const std::string& /*caption*/, const std::string& /*text*/) {
    return YesNoCancel::Cancel;
  }
  // The standard error box, for an error that escaped a command.
  virtual void ShowError(const std::string& text) = 0;
  // File dialogs: the chosen path, or nothing when cancelled. On confirmation the dialog's
  // fileName is set to the path.
  virtual std::optional<std::string> OpenFile(FileDialogState& dialog) = 0;
  virtual std::optional<std::string> SaveFile(FileDialogState& dialog) = 0;
};

}  // namespace veldrix
