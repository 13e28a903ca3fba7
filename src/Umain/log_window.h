#pragma once
// The log window: the operation log (one line per device command, test link and compare) and
// the wire trace as it happens, in the words of a --trace file. Both are kept while the program
// runs; the text can be copied and saved.
#include <QDialog>
#include <cstddef>

#include "platform/dialogs.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace veldrix {

class AppCore;
class TraceCapture;

class LogWindow : public QDialog {
  Q_OBJECT

 public:
  LogWindow(AppCore& core, QWidget* parent);
  void SetTrace(const TraceCapture* trace);
  // Shows the lines the log and the trace gained since the last look.
  void Refresh();
  void ShowTexts();
  // The text of the tab shown: what Copy copies (unless part is selected) and Save saves.
  QString ShownText() const;
  void CopyClick();
  void SaveClick();

  QTabWidget* Tabs = nullptr;
  QPlainTextEdit* Operations = nullptr;
  QPlainTextEdit* Trace = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CloseButton = nullptr;

 private:
  AppCore& core_;
  const TraceCapture* trace_ = nullptr;
  size_t operationsShown_ = 0;
  size_t traceShown_ = 0;
  QTimer* timer_ = nullptr;
  FileDialogState saveDialog_;
};

}  // namespace veldrix
