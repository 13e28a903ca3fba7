/*
 * Answers the program's dialogs from queues filled beforehand and logs each call as one line of
 * text. Each question takes the front answer of its queue, while open and save dialogs share one
 * queue through NextFile.
 */
#include "support/fake_dialogs.h"

namespace veldrix {

void FakeDialogs::ShowMessage(const std::string& text) {
  log_.push_back("message: " + text);
  messages_.push_back(text);
}

bool FakeDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  // The hook runs before the queue is looked at, so it can still queue the answer to this very
  // question.
  if (questionHook_) questionHook_();
  bool yes = false;
  if (!yesNo_.empty()) {
    yes = yesNo_.front();
    yesNo_.pop_front();
  }
  log_.push_back("question: " + caption + " | " + text + (yes ? " -> yes" : " -> no"));
  return yes;
}

YesNoCancel FakeDialogs::AskYesNoCancel(const std::string& caption, const std::string& text) {
  YesNoCancel answer = YesNoCancel::Cancel;
  if (!yesNoCancel_.empty()) {
    answer = yesNoCancel_.front();
    yesNoCancel_.pop_front();
  }
  const char* shown = answer == YesNoCancel::Yes  ? "yes"
                      : answer == YesNoCancel::No ? "no"
                                                  : "cancel";
  log_.push_back("question: " + caption + " | " + text + " -> " + shown);
  return answer;
}

void FakeDialogs::ShowError(const std::string& text) {
  log_.push_back("error: " + text);
  errors_.push_back(text);
}

std::optional<std::string> FakeDialogs::NextFile(FileDialogState& dialog) {
  if (files_.empty()) return std::nullopt;
  // A queued nullopt is a cancel: it is used up like a path but leaves dialog.fileName as it was.
  std::optional<std::string> answer = files_.front();
  files_.pop_front();
  if (answer) dialog.fileName = *answer;
  return answer;
}

std::optional<std::string> FakeDialogs::OpenFile(FileDialogState& dialog) {
  log_.push_back("open: " + dialog.filter);
  return NextFile(dialog);
}

std::optional<std::string> FakeDialogs::SaveFile(FileDialogState& dialog) {
  log_.push_back("save: " + dialog.filter);
  return NextFile(dialog);
}

}  // namespace veldrix
