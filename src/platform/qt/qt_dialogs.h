#pragma once
// The program's message boxes and file dialogs as Qt widgets.
#include <QStringList>
#include <string>

#include "platform/dialogs.h"

class QWidget;

// A file dialog filter of the form "description|pattern|description|pattern..." as Qt name
// filters: "prg|*.prg" -> "prg (*.prg)". Patterns separated by ';' become blank-separated, the
// Windows "*.*" (every file) becomes "*"; an empty filter gives no filter (every file shown).
QStringList ToQtNameFilters(const std::string& filter);

class QtDialogs final : public Dialogs {
 public:
  // parent: the window the boxes are centred on and modal to (may be set later).
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  // A box titled "Veldrix" with the text and OK.
  void ShowMessage(const std::string& text) override;
  // A question box titled with the caption, Yes and No.
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  // The standard error box: a critical box titled "Veldrix".
  void ShowError(const std::string& text) override;
  // Open: an existing file. Save: any name; an existing file is replaced without asking.
  // Both start in initialDir with fileName filled in, and add defaultExt to a name given
  // without extension.
  std::optional<std::string> OpenFile(FileDialogState& dialog) override;
  std::optional<std::string> SaveFile(FileDialogState& dialog) override;

 private:
  std::optional<std::string> RunFileDialog(FileDialogState& dialog, bool save);

  QWidget* parent_;
};
