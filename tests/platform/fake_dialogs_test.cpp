/*
 * Checks the scripted dialogs that stand in for a user: answers are queued beforehand, and each
 * call takes the next one and adds a line to a common log. Yes-no answers and file answers wait in
 * separate queues.
 */
#include "support/fake_dialogs.h"

#include <gtest/gtest.h>

using namespace veldrix;

namespace {

TEST(FakeDialogs, LogsEveryCallInOrderWithItsAnswer) {
  FakeDialogs dialogs;
  dialogs.QueueYesNo(true);
  dialogs.QueueFile("/w/a.prg");
  dialogs.QueueFileCancel();
  FileDialogState save{"prg|*.prg", "prg", "/w", ""};
  FileDialogState open{"PRG|*.prg", "prg", "/w", "old.prg"};

  dialogs.ShowMessage("Programmer is find successfully on COM3");
  EXPECT_TRUE(dialogs.AskYesNo("Code protection is enabled", "Read?"));
  // The single queued answer is used up, and an empty queue answers no.
  EXPECT_FALSE(dialogs.AskYesNo("Code protection is enabled", "Read?"));
  dialogs.ShowError("Out of Time");
  EXPECT_EQ(dialogs.SaveFile(save), std::optional<std::string>("/w/a.prg"));
  EXPECT_EQ(dialogs.OpenFile(open), std::nullopt);
  // The first open took the queued cancel; this one finds the queue empty, which also counts as a
  // cancel.
  EXPECT_EQ(dialogs.OpenFile(open), std::nullopt);

  EXPECT_EQ(dialogs.Log(), (std::vector<std::string>{
                               "message: Programmer is find successfully on COM3",
                               "question: Code protection is enabled | Read? -> yes",
                               "question: Code protection is enabled | Read? -> no",
                               "error: Out of Time",
                               "save: prg|*.prg",
                               "open: PRG|*.prg",
                               "open: PRG|*.prg",
                           }));
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Programmer is find successfully on COM3"});
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{"Out of Time"});
  // An answered dialog stores the chosen name in its state; a cancelled one leaves the old name
  // there.
  EXPECT_EQ(save.fileName, "/w/a.prg");
  EXPECT_EQ(open.fileName, "old.prg");
  EXPECT_EQ(dialogs.PendingYesNo(), 0u);
  EXPECT_EQ(dialogs.PendingFiles(), 0u);
}

}  // namespace
