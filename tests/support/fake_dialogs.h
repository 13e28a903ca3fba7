#pragma once
// A scripted stand-in for the program's message boxes and file dialogs, for tests.
//
// Every call is recorded in order in Log() as one text line:
//   ShowMessage(T)       -> "message: T"
//   AskYesNo(C, T)       -> "question: C | T -> yes"   (or "-> no")
//   ShowError(T)         -> "error: T"
//   OpenFile(dialog)     -> "open: <dialog.filter>"
//   SaveFile(dialog)     -> "save: <dialog.filter>"
// Messages() and Errors() hold the texts of ShowMessage and ShowError calls alone.
//
// Answers are queued before the code under test runs:
//   QueueYesNo(true/false): the next AskYesNo answers; with none queued it answers no.
//   QueueFile(path) / QueueFileCancel(): the next OpenFile or SaveFile (one shared queue) returns
//   the path (and, as the real dialog does, stores it in dialog.fileName) or nothing. With none
//   queued the dialog counts as cancelled.
// The fake checks nothing else; a test asserts on the log and on what is left in the queues.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace veldrix {

class FakeDialogs : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::optional<std::string> OpenFile(FileDialogState& dialog) override;
  std::optional<std::string> SaveFile(FileDialogState& dialog) override;

  void QueueYesNo(bool yes) { yesNo_.push_back(yes); }
  // Answers of Yes / No / Cancel boxes; with none queued such a box is cancelled.
  YesNoCancel AskYesNoCancel(const std::string& caption, const std::string& text) override;
  void QueueYesNoCancel(YesNoCancel answer) { yesNoCancel_.push_back(answer); }
  // Runs while a Yes/No box is open, before it is answered (what the user does meanwhile).
  void SetQuestionHook(std::function<void()> hook) { questionHook_ = std::move(hook); }
  void QueueFile(const std::string& path) { files_.push_back(path); }
  void QueueFileCancel() { files_.push_back(std::nullopt); }

  const std::vector<std::string>& Log() const { return log_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  // Answers queued but not asked for yet.
  size_t PendingYesNo() const { return yesNo_.size(); }
  size_t PendingFiles() const { return files_.size(); }
  void ClearLog() {
    log_.clear();
    messages_.clear();
    errors_.clear();
  }

 private:
  std::optional<std::string> NextFile(FileDialogState& dialog);

  std::vector<std::string> log_;
  std::vector<std::string> messages_;
  std::vector<std::string> errors_;
  std::deque<bool> yesNo_;
  std::deque<YesNoCancel> yesNoCancel_;
  std::deque<std::optional<std::string>> files_;
  std::function<void()> questionHook_;
};

}  // namespace veldrix
