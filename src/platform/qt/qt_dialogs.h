#pragma once
// The program's message boxes and file dialogs as Qt widgets.
#include <QStringList>
#include <string>

#include "platform/dialogs.h"

class QWidget;

namespace veldrix {

// A file dialog filter of the form "description|pattern|description|pattern..." as Qt name
// filters: "prg|*.prg" -> "prg (*.prg)". Patterns separated by ';' become blank-separated, the
// Windows "*.*" (every file) becomes "*"; an empty filter gives no filter (every file shown).
QStringList ToQtNameFilters(const std::string& filter);

// The extension a file dialog adds to a name typed without one: the filter's own extension when
// the filter shows files of exactly one extension, else the dialog's default extension. The MPLAB
// export borrows the project dialog (default "prg") with the filter "hex|*.hex": a name typed as
// "job" must become job.hex, not job.prg (which the export would then turn into job.prg.hex).
std::string DefaultSuffix(const FileDialogState& dialog);

class QtDialogs final : public Dialogs {
 public:
  // parent: the window the boxes are centred on and modal to (may be set later).
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  // A box titled "Veldrix" with the text and OK.
  void ShowMessage(const std::string& text) override;
  // A question box titled with the caption, Yes and No.
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  bool AskYesNoDefaultNo(const std::string& caption, const std::string& text) override;
  // A question box with Yes, No and Cancel; Escape and closing the box are Cancel.
  YesNoCancel AskYesNoCancel(const std::string& caption, const std::string& text) override;
  // The standard error box: a critical box titled "Veldrix".
  void ShowError(const std::string& text) override;
  // Open: an existing file. Save: any name; an existing file is replaced without asking.
  // Both start in initialDir with fileName filled in, and add DefaultSuffix to a name given
  // without extension.
  std::optional<std::string> OpenFile(FileDialogState& dialog) override;
  std::optional<std::string> SaveFile(FileDialogState& dialog) override;

 private:
  std::optional<std::string> RunFileDialog(FileDialogState& dialog, bool save);

  QWidget* parent_;
};

}  // namespace veldrix
