// Editing the images and undoing it: typed digits, fills, pastes, undo and redo on a 24C02 and
// on a PIC's program page, with the image's bytes after each step and what WRITE DEVICE then
// sends to the simulated unit; the question before edited images are replaced or the window
// closes; the same edits in script mode.
#include <functional>
#include <stdexcept>

#include "device_bench.h"

using namespace veldrix;

namespace {

using namespace items;
using ByteVec = std::vector<uint8_t>;

std::string Text(const ByteVec& bytes) { return std::string(bytes.begin(), bytes.end()); }

class EditUndoTest : public DeviceFixture {
 protected:
  // The 24C02 with a.bin (256 bytes of a pattern) loaded by "Load Files".
  AppCore& EepromLoaded() {
    AppCore& core = Start();
    ChooseDevices(kNoProcessor, k24C02);
    WriteFile("a.bin", Text(Pattern(256, 0x40)));
    Dialogs().QueueFile(PathOf("a.bin"));
    Click([&] { core.LoadFileCommand(kFlashPage); });
    Reset();
    return core;
  }
};

// One step of a table: what the user does and the image it leaves (by name).
struct Step {
  const char* what;
  std::function<bool(AppCore&)> action;  // false: the step had nothing to do
  const char* state;
  bool modified;
};

TEST_F(EditUndoTest, EepromEditsFillsPastesUndoRedoThenWriteDevice) {
  AppCore& core = EepromLoaded();
  std::map<std::string, ByteVec> states;
  states["empty"] = {};
  states["loaded"] = Pattern(256, 0x40);
  states["typed"] = states["loaded"];
  states["typed"][0x10] = 0x0A;
  states["cell"] = states["loaded"];
  states["cell"][0x10] = 0xA5;
  states["filled"] = states["cell"];
  for (size_t i = 0x20; i <= 0x2F; ++i) states["filled"][i] = 0x00;
  states["pasted"] = states["filled"];
  for (uint8_t i = 0; i < 4; ++i) states["pasted"][0x40 + i] = ByteVec{0xDE, 0xAD, 0xBE, 0xEF}[i];
  states["branch"] = states["cell"];
  states["branch"][0xFF] = 0x7E;  // "~" typed into the character column

  const int page = kFlashPage;
  const std::vector<Step> steps = {
      {"first digit", [&](AppCore& c) { return !c.TypeHexDigit(page, 0x10, 0xA, 0); }, "typed",
       true},
      {"second digit", [&](AppCore& c) { return c.TypeHexDigit(page, 0x10, 0x5, 1); }, "cell",
       true},
      {"fill",
       [&](AppCore& c) {
         c.FillCells(page, 0x2F, 0x20, 0x00);
         return true;
       },
       "filled", true},
      {"paste", [&](AppCore& c) { return c.PasteHexText(page, 0x40, "DE AD\nBE EF\n") == 4; },
       "pasted", true},
      {"undo paste", [&](AppCore& c) { return c.Undo(page); }, "filled", true},
      {"undo fill", [&](AppCore& c) { return c.Undo(page); }, "cell", true},
      {"redo fill", [&](AppCore& c) { return c.Redo(page); }, "filled", true},
      {"undo fill again", [&](AppCore& c) { return c.Undo(page); }, "cell", true},
      // Both digits of the cell are one step: the image is the file's again, not edited.
      {"undo cell", [&](AppCore& c) { return c.Undo(page); }, "loaded", false},
      // The load itself is undone: the bytes before it are no file's.
      {"undo load", [&](AppCore& c) { return c.Undo(page); }, "empty", true},
      {"nothing left to undo", [&](AppCore& c) { return !c.Undo(page); }, "empty", true},
      {"redo load", [&](AppCore& c) { return c.Redo(page); }, "loaded", false},
      {"redo cell", [&](AppCore& c) { return c.Redo(page); }, "cell", true},
      // A new edit after an undo drops what could have been redone.
      {"character",
       [&](AppCore& c) {
         c.TypeByte(page, 0xFF, '~');
         return !c.CanRedo(page);
       },
       "branch", true},
      {"nothing to redo", [&](AppCore& c) { return !c.Redo(page); }, "branch", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    bool done = false;
    EXPECT_TRUE(core.RunCommand([&] { done = step.action(core); }));
    EXPECT_TRUE(done);
    EXPECT_EQ(core.FlashImage().Bytes(), states[step.state]);
    EXPECT_EQ(core.Modified(page), step.modified);
    // The grid follows the image: it shows the same bytes.
    EXPECT_EQ(core.GridImage(page).Bytes(), states[step.state]);
  }
  EXPECT_TRUE(Dialogs().Errors().empty());
  // Status panel 0 names the file with the asterisk of an edited image.
  EXPECT_EQ(core.Status(0), PathOf("a.bin") + "*");
  EXPECT_TRUE(core.ByteEdited(page, 0x10));
  EXPECT_TRUE(core.ByteEdited(page, 0xFF));
  EXPECT_FALSE(core.ByteEdited(page, 0x11));

  Reset();
  Click(core, Command::WriteDevice);
  // The edited image goes out whole and is read back.
  EXPECT_EQ(Events(), (std::vector<std::string>{"select 1 bits 8", "write 256", "select 1 bits 8",
                                                "read 256"}));
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), states["branch"]);
  EXPECT_EQ(Status(), "Writing EXP FLASH: OK");
  // Written: the cells are no longer shown as edited, but no file holds them yet.
  EXPECT_FALSE(core.ByteEdited(page, 0x10));
  EXPECT_TRUE(core.Modified(page));
}

TEST_F(EditUndoTest, PicProgramWordsKeepFourteenBitsAndTheChecksumFollows) {
  AppCore& core = Start();
  ChooseDevices(kPic84A, kNoFlash);
  Unit().SetMemory(2, WordPattern(1024, 0x0100));
  Click(core, Command::ReadDevice);
  ASSERT_EQ(core.ProgramImage().Bytes(), WordPattern(1024, 0x0100));
  EXPECT_FALSE(core.Modified(kProgramPage));
  const std::string checksumRead = core.Panel().checksum;

  ByteVec expected = WordPattern(1024, 0x0100);
  auto word = [&](size_t at, uint16_t w) {
    expected[2 * at] = static_cast<uint8_t>(w);
    expected[2 * at + 1] = static_cast<uint8_t>(w >> 8);
  };
  // "FFFF" typed into word 5: four digits, one cell, 14 bits kept.
  for (int i = 0; i < 4; ++i) {
    bool complete = false;
    Click([&] { complete = core.TypeHexDigit(kProgramPage, 5, 0xF, i); });
    EXPECT_EQ(complete, i == 3);
  }
  word(5, 0x3FFF);
  EXPECT_EQ(core.ProgramImage().Bytes(), expected);
  EXPECT_NE(core.Panel().checksum, checksumRead);

  Click([&] { core.FillCells(kProgramPage, 0x20, 0x27, 0x0000); });
  for (size_t at = 0x20; at <= 0x27; ++at) word(at, 0x0000);
  EXPECT_EQ(core.ProgramImage().Bytes(), expected);
  // What the grid's copy gives is pasted as words; a word past 14 bits keeps its low 14.
  Click([&] { core.PasteHexText(kProgramPage, 0x3FE, "3040 FFFF"); });
  word(0x3FE, 0x3040);
  word(0x3FF, 0x3FFF);
  EXPECT_EQ(core.ProgramImage().Bytes(), expected);
  const ByteVec edited = expected;
  const std::string checksumEdited = core.Panel().checksum;

  // Past the memory (1024 words): refused with a message, nothing changed.
  Click([&] { core.PasteHexText(kProgramPage, 0x3FF, "0001 0002"); });
  Click([&] { core.EditCells(kProgramPage, 0x400, {0}); });
  Click([&] { core.PasteHexText(kProgramPage, 0, "12G4"); });
  ASSERT_EQ(Dialogs().Errors().size(), 3u);
  EXPECT_EQ(Dialogs().Errors()[0],
            "Address 400 is outside the memory (1024 cells); nothing was changed");
  EXPECT_EQ(Dialogs().Errors()[2], "Not hex values: 12G4; nothing was changed");
  EXPECT_EQ(core.ProgramImage().Bytes(), edited);

  // Three undos give the read back, a fourth the image before the read; then all again.
  for (int i = 0; i < 3; ++i) Click([&] { core.Undo(kProgramPage); });
  EXPECT_EQ(core.ProgramImage().Bytes(), WordPattern(1024, 0x0100));
  EXPECT_EQ(core.Panel().checksum, checksumRead);
  EXPECT_FALSE(core.Modified(kProgramPage));
  Click([&] { core.Undo(kProgramPage); });
  EXPECT_TRUE(core.ProgramImage().Bytes().empty());
  for (int i = 0; i < 4; ++i) Click([&] { core.Redo(kProgramPage); });
  EXPECT_EQ(core.ProgramImage().Bytes(), edited);
  EXPECT_EQ(core.Panel().checksum, checksumEdited);

  Reset();
  Click(core, Command::WriteDevice);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"control 4 -> AA", "select 4 bits 10", "write 64",
                                      "select 2 bits 10", "write 2048", "select 3 bits 10",
                                      "write 16", "control 3 -> AA"}));
  EXPECT_EQ(Unit().MemoryBytes(2, 0, 2048), edited);
}

// ---- the question before edited images are replaced -----------------------------------------

enum class Trigger { Close, Load, Read, DeviceChange };

struct QuestionCase {
  const char* name;
  Trigger trigger;
  YesNoCancel answer;
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class EditQuestionTest : public EditUndoTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(EditQuestionTest, YesSavesNoDiscardsCancelKeepsEverything) {
  const QuestionCase& c = GetParam();
  AppCore& core = EepromLoaded();
  Click([&] { core.FillCells(kFlashPage, 0, 0xF, 0x11); });
  const ByteVec edited = core.FlashImage().Bytes();
  const ByteVec file = Pattern(256, 0x40);
  const ByteVec other = Pattern(256, 0x90);
  WriteFile("b.bin", Text(other));
  Unit().SetMemory(1, other);
  Dialogs().QueueYesNoCancel(c.answer);

  bool closes = false;
  switch (c.trigger) {
    case Trigger::Close:
      Click([&] { closes = core.MayClose(); });
      break;
    case Trigger::Load:
      Dialogs().QueueFile(PathOf("b.bin"));
      Click([&] { core.LoadFileCommand(kFlashPage); });
      break;
    case Trigger::Read:
      Click(core, Command::ReadDevice);
      break;
    case Trigger::DeviceChange:
      SelectFlash(k24C04);
      break;
  }
  ASSERT_EQ(Dialogs().Log().size(), c.trigger == Trigger::Load ? 2u : 1u);
  const std::string& question = Dialogs().Log()[c.trigger == Trigger::Load ? 1 : 0];
  EXPECT_EQ(question.substr(0, question.find(" -> ")),
            "question: Unsaved changes | Save changes to " + PathOf("a.bin") + "?");
  // Yes saves the edited image into its file; No and Cancel leave the file alone.
  EXPECT_EQ(ReadFile("a.bin"), Text(c.answer == YesNoCancel::Yes ? edited : file));
  if (c.answer == YesNoCancel::Cancel) {
    EXPECT_FALSE(closes);
    EXPECT_EQ(core.FlashImage().Bytes(), edited);
    EXPECT_TRUE(core.Modified(kFlashPage));
    EXPECT_EQ(core.EepromIndex(), k24C02);
    EXPECT_EQ(core.FileSources().FlashFile, PathOf("a.bin"));
    EXPECT_TRUE(Events().empty());  // nothing was read
    return;
  }
  const ByteVec after = c.trigger == Trigger::Close          ? edited
                        : c.trigger == Trigger::DeviceChange ? ByteVec{}
                                                             : other;
  EXPECT_EQ(core.FlashImage().Bytes(), after);
  if (c.trigger == Trigger::Close) {
    EXPECT_TRUE(closes);
    EXPECT_EQ(core.Modified(kFlashPage), c.answer == YesNoCancel::No);
  } else {
    EXPECT_FALSE(core.Modified(kFlashPage));
  }
  if (c.trigger == Trigger::DeviceChange) {
    EXPECT_EQ(core.EepromIndex(), k24C04);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EditQuestionTest,
    ::testing::Values(QuestionCase{"CloseYes", Trigger::Close, YesNoCancel::Yes},
                      QuestionCase{"CloseNo", Trigger::Close, YesNoCancel::No},
                      QuestionCase{"CloseCancel", Trigger::Close, YesNoCancel::Cancel},
                      QuestionCase{"LoadYes", Trigger::Load, YesNoCancel::Yes},
                      QuestionCase{"LoadNo", Trigger::Load, YesNoCancel::No},
                      QuestionCase{"LoadCancel", Trigger::Load, YesNoCancel::Cancel},
                      QuestionCase{"ReadYes", Trigger::Read, YesNoCancel::Yes},
                      QuestionCase{"ReadNo", Trigger::Read, YesNoCancel::No},
                      QuestionCase{"ReadCancel", Trigger::Read, YesNoCancel::Cancel},
                      QuestionCase{"DeviceYes", Trigger::DeviceChange, YesNoCancel::Yes},
                      QuestionCase{"DeviceNo", Trigger::DeviceChange, YesNoCancel::No},
                      QuestionCase{"DeviceCancel", Trigger::DeviceChange, YesNoCancel::Cancel}),
    [](const ::testing::TestParamInfo<QuestionCase>& param) { return param.param.name; });

TEST_F(EditUndoTest, UneditedImagesAreReplacedWithoutAQuestion) {
  AppCore& core = EepromLoaded();
  Unit().SetMemory(1, Pattern(256, 0x90));
  Click(core, Command::ReadDevice);
  EXPECT_TRUE(Dialogs().Log().empty());
  EXPECT_EQ(core.FlashImage().Bytes(), Pattern(256, 0x90));
}

// ---- script mode ---------------------------------------------------------------------------

TEST_F(EditUndoTest, ScriptEditsUndoesAndStopsAtAnUnansweredQuestion) {
  Start();
  Unit().SetMemory(1, ByteVec(256, 0xFF));
  int status = -1;
  const std::string out = RunScriptOn(Port(),
                                      "flash 24C02\n"
                                      "read-device\n"
                                      "edit-flash 10 01 0203\n"
                                      "fill-flash 20 23 AA\n"
                                      "undo\n"
                                      "redo\n"
                                      "undo\n"
                                      "write-device\n"
                                      "read-device\n"
                                      "write-device\n",
                                      &status);
  ByteVec expected(256, 0xFF);
  expected[0x10] = 0x01;
  expected[0x11] = 0x02;
  expected[0x12] = 0x03;
  EXPECT_EQ(Unit().MemoryBytes(1, 0, 256), expected) << out;
  EXPECT_NE(out.find("file: *\n"), std::string::npos) << out;
  // The second read would replace the edited image: without an answer it is cancelled and the
  // run stops there; the last write is not made.
  EXPECT_NE(out.find("question: Unsaved changes | Save changes to Ext.FLASH? -> cancel\n"
                     "script: line 9: stopped after an error\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(status, 1);
}

}  // namespace
