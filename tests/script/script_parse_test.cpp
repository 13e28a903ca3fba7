// Reading a script into commands, and the line that rejects a bad one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "script/script_parse.h"
#include "support/escaped.h"

using namespace veldrix;

// gtest shows a command through this.
void PrintTo(const ScriptCommand& c, std::ostream* os) {
  *os << "{line " << c.line << ", verb " << static_cast<int>(c.verb) << ", '" << c.text << "', "
      << c.number << ", " << c.flag << "}";
}

namespace {

// Builds an expected command from the fields the simple verbs use. The address, end and value of
// the edit and fill verbs are not set here, so those verbs are tested field by field further down.
ScriptCommand Cmd(int line, ScriptVerb verb, std::string text = "", int number = 0,
                  bool flag = false) {
  ScriptCommand c;
  c.line = line;
  c.verb = verb;
  c.text = std::move(text);
  c.number = number;
  c.flag = flag;
  return c;
}

TEST(ScriptParse, EveryCommandForm) {
  // The script also mixes in the layouts that must not matter: a CRLF line end after the flash
  // item, blanks before and after p.hex, a tab before page and an indented comment. The blanks
  // inside "my files/prog one.hex" do matter and stay.
  const std::string script =
      "# a comment\n"
      "\n"
      "com com3\n"
      "processor AT90S2323[2343]\n"
      "flash 24C64[65]\r\n"
      "read-device\n"
      "write-device\n"
      "read-buffer\n"
      "write-buffer\n"
      "load-program my files/prog one.hex\n"
      "load-data d.bin\n"
      "load-flash /tmp/e.bin\n"
      "save-program\n"
      "save-data\n"
      "save-flash\n"
      "save-all\n"
      "save-program-as  p.hex  \n"
      "save-data-as d2.bin\n"
      "save-flash-as e2.bin\n"
      "import c.hex\n"
      "export c2.hex\n"
      "reload fd7\n"
      "language 7\n"
      "   # indented comment\n"
      "check 15 on\n"
      "check 0 off\n"
      "protect 2\n"
      "osc 7\n"
      "answer yes\n"
      "answer no\n"
      "show-config\n"
      "\tpage 2\n";
  const ScriptParse parse = ParseScript(script);
  ASSERT_TRUE(parse.Ok()) << parse.error;
  const std::vector<ScriptCommand> expected = {
      Cmd(3, ScriptVerb::Com, "COM3"),
      Cmd(4, ScriptVerb::Processor, "AT90S2323[2343]"),
      Cmd(5, ScriptVerb::Flash, "24C64[65]"),
      Cmd(6, ScriptVerb::ReadDevice),
      Cmd(7, ScriptVerb::WriteDevice),
      Cmd(8, ScriptVerb::ReadBuffer),
      Cmd(9, ScriptVerb::WriteBuffer),
      Cmd(10, ScriptVerb::LoadProgram, "my files/prog one.hex"),
      Cmd(11, ScriptVerb::LoadData, "d.bin"),
      Cmd(12, ScriptVerb::LoadFlash, "/tmp/e.bin"),
      Cmd(13, ScriptVerb::SaveProgram),
      Cmd(14, ScriptVerb::SaveData),
      Cmd(15, ScriptVerb::SaveFlash),
      Cmd(16, ScriptVerb::SaveAll),
      Cmd(17, ScriptVerb::SaveProgramAs, "p.hex"),
      Cmd(18, ScriptVerb::SaveDataAs, "d2.bin"),
      Cmd(19, ScriptVerb::SaveFlashAs, "e2.bin"),
      Cmd(20, ScriptVerb::Import, "c.hex"),
      Cmd(21, ScriptVerb::Export, "c2.hex"),
      Cmd(22, ScriptVerb::Reload, "fd7"),
      Cmd(23, ScriptVerb::Language, "", 7),
      Cmd(25, ScriptVerb::Check, "", 15, true),
      Cmd(26, ScriptVerb::Check, "", 0, false),
      Cmd(27, ScriptVerb::Protect, "", 2),
      Cmd(28, ScriptVerb::Osc, "", 7),
      Cmd(29, ScriptVerb::Answer, "", 0, true),
      Cmd(30, ScriptVerb::Answer, "", 0, false),
      Cmd(31, ScriptVerb::ShowConfig),
      Cmd(32, ScriptVerb::Page, "", 2),
  };
  EXPECT_EQ(parse.commands, expected);
}

// The items a script may name are the two lists' texts, in list order.
TEST(ScriptParse, DeviceItemsAreTheListTexts) {
  // Order and spelling both count here. The same texts are quoted in the refusals of ParseScript,
  // so a changed item also changes expected messages in the tables of refused lines.
  EXPECT_EQ(ScriptProcessorItems(),
            (std::vector<std::string>{"NO PROCESSOR", "PIC16F(C)83", "PIC16F(C)84", "PIC16F84A",
                                      "PIC16F627", "PIC16F628", "PIC16F876", "AT90S2323[2343]",
                                      "AT90S8515"}));
  EXPECT_EQ(ScriptFlashItems(),
            (std::vector<std::string>{"NO FLASH", "24C00", "24C01", "24C02", "24C04", "24C08",
                                      "24C16", "24C32", "24C64[65]", "24C128", "24C256"}));
}

// A script that must be refused, with the complete message including the "script: line N: " in
// front.
struct BadLine {
  const char* script;
  const char* error;
};
// The scripts contain line breaks, so they pass through Escaped before gtest prints them.
void PrintTo(const BadLine& c, std::ostream* os) { *os << '"' << Escaped(c.script) << '"'; }

class ScriptParseBad : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptParseBad, FirstBadLineIsNamed) {
  const ScriptParse parse = ParseScript(GetParam().script);
  EXPECT_EQ(parse.error, GetParam().error);
  EXPECT_TRUE(parse.commands.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptParseBad,
    ::testing::Values(
        BadLine{"read-device\nfrobnicate 3\n", "script: line 2: unknown command 'frobnicate'"},
        BadLine{"Read-Device\n", "script: line 1: unknown command 'Read-Device'"},
        BadLine{"read-device now\n", "script: line 1: read-device takes no argument"},
        BadLine{"load-program\n", "script: line 1: load-program needs a file name"},
        BadLine{"save-flash-as   \n", "script: line 1: save-flash-as needs a file name"},
        BadLine{"processor\n", "script: line 1: processor needs an item of the processor list"},
        // A descriptor name cut from an item is not an item (item_names_test.cpp has the
        // names a refusal suggests).
        BadLine{"processor AT90S2323\n",
                "script: line 1: the processor list has no item 'AT90S2323'; did you mean "
                "'AT90S2323[2343]'?"},
        BadLine{"flash 24C64\n",
                "script: line 1: the EEPROM list has no item '24C64'; did you mean '24C64[65]'?"},
        BadLine{"com COM5\n", "script: line 1: com needs COM1, COM2, COM3 or COM4, not 'COM5'"},
        BadLine{"com /dev/ttyS0\n",
                "script: line 1: com needs COM1, COM2, COM3 or COM4, not '/dev/ttyS0'"},
        BadLine{"reload fl8\n", "script: line 1: no recent-file item is named 'fl8' (fl0 .. fi7)"},
        BadLine{"reload fx0\n", "script: line 1: no recent-file item is named 'fx0' (fl0 .. fi7)"},
        BadLine{"language 8\n", "script: line 1: language needs a number from 0 to 7, not '8'"},
        BadLine{"language\n", "script: line 1: language needs a number from 0 to 7"},
        BadLine{"page 3\n", "script: line 1: page needs a number from 0 to 2, not '3'"},
        BadLine{"page -1\n", "script: line 1: page needs a number from 0 to 2, not '-1'"},
        BadLine{"protect x\n", "script: line 1: protect needs a number from 0 to 7, not 'x'"},
        BadLine{"osc 1 2\n", "script: line 1: osc needs a number from 0 to 7, not '1 2'"},
        BadLine{"check 1\n",
                "script: line 1: check needs an item number from 0 to 15 and on or off, not '1'"},
        BadLine{"check 16 on\n",
                "script: line 1: check needs an item number from 0 to 15 and on or off, not "
                "'16 on'"},
        BadLine{"check 2 yes\n",
                "script: line 1: check needs an item number from 0 to 15 and on or off, not "
                "'2 yes'"},
        BadLine{"answer maybe\n", "script: line 1: answer needs yes or no, not 'maybe'"},
        BadLine{"\n\n# fine\nshow-config 1\n", "script: line 4: show-config takes no argument"},
        BadLine{"edit-flash 10\n",
                "script: line 1: edit-flash needs a hex address and hex values, not '10'"},
        BadLine{"edit-program 1G 3FFF\n",
                "script: line 1: edit-program needs a hex address and hex values, not '1G 3FFF'"},
        BadLine{"edit-data 0 12 xy\n",
                "script: line 1: edit-data needs a hex address and hex values, not '0 12 xy'"},
        BadLine{"fill-flash 0 FF\n",
                "script: line 1: fill-flash needs a hex start, end and value, not '0 FF'"},
        BadLine{"fill-data 0 F 1 2\n",
                "script: line 1: fill-data needs a hex start, end and value, not '0 F 1 2'"},
        BadLine{"fill-program 0 F 12345\n",
                "script: line 1: fill-program needs a hex start, end and value, not '0 F 12345'"},
        BadLine{"fill-flash 20 1F 00\n",
                "script: line 1: fill-flash: the start 20 lies after the end 1F"},
        BadLine{"undo 2\n", "script: line 1: undo takes no argument"}));

// Addresses are hex with or without 0x, and digits may be of either case. For an edit only the
// address is turned into a number; the values after it stay in text as written, "3040 ffff". A
// fill has exactly three numbers, which go to address, end and value.
TEST(ScriptParse, EditAndFillTakeHexAddressesAndValues) {
  const ScriptParse parse =
      ParseScript("edit-program 0x3FE 3040 ffff\nfill-flash 0 0x1F ff\nundo\nredo\n");
  ASSERT_TRUE(parse.Ok()) << parse.error;
  // An assertion rather than an expectation, since the lines below index the commands.
  ASSERT_EQ(parse.commands.size(), 4u);
  EXPECT_EQ(parse.commands[0].verb, ScriptVerb::EditProgram);
  EXPECT_EQ(parse.commands[0].address, 0x3FEu);
  EXPECT_EQ(parse.commands[0].text, "3040 ffff");
  EXPECT_EQ(parse.commands[1].verb, ScriptVerb::FillFlash);
  EXPECT_EQ(parse.commands[1].address, 0u);
  EXPECT_EQ(parse.commands[1].end, 0x1Fu);
  EXPECT_EQ(parse.commands[1].value, 0xFFu);
  EXPECT_EQ(parse.commands[2].verb, ScriptVerb::Undo);
  EXPECT_EQ(parse.commands[3].verb, ScriptVerb::Redo);
}

// A file that can't be opened gives an empty string and no error, so callers must check for that
// themselves.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ties the parser's own word list to the two documents: a command added to ScriptCommandWords
// fails here until both describe it. VELDRIX_DATA is the data directory, and the README is looked
// up one level above it.
TEST(ScriptParse, EveryCommandIsDocumentedInTheReadmeAndTheManPage) {
  const std::string readme = ReadText(std::string(VELDRIX_DATA) + "/../README.md");
  std::vector<std::string> page;
  std::istringstream lines(ReadText(std::string(VELDRIX_DATA) + "/desktop/veldrix.1.in"));
  for (std::string line; std::getline(lines, line);) page.push_back(line);
  // Without these two checks a wrong path would show up as one failure for each command word
  // instead of a single clear one.
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(page.empty());
  const std::vector<std::string> words = ScriptCommandWords();
  // Keeps the loop below from passing on an empty or badly shortened word list.
  EXPECT_GE(words.size(), 27u);
  for (const std::string& word : words) {
    // The blank or backquote after the word is needed because some commands begin with another
    // one: `save-flash-as` must not count as the description of save-flash.
    EXPECT_TRUE(std::regex_search(readme, std::regex("`" + word + "[\\s`]"))) << word;
    // In the page the word is set in bold at a line's start or after a font change, with roff's
    // "\-" for each minus.
    const std::string roff = std::regex_replace(word, std::regex("-"), "\\\\-");
    // Each minus of the word has become two backslashes and a minus, which the expression reads as
    // one literal backslash and a minus. The ending of blank, quote or end of line again keeps
    // save-flash from matching inside save-flash-as.
    const std::regex item("(^\\.B[IR]? |\\\\fP|\" )" + roff + "([ \"]|$)");
    bool found = false;
    // Once found is true the search is skipped for the remaining lines.
    for (const std::string& line : page) found = found || std::regex_search(line, item);
    EXPECT_TRUE(found) << word << " is not described in the man page";
  }
}

// A script of blank lines and comments is sound. No commands therefore does not mean a refusal;
// Ok() has to be asked to tell the two apart.
TEST(ScriptParse, EmptyScriptHasNoCommands) {
  const ScriptParse parse = ParseScript("\n# nothing to do\n\n");
  EXPECT_TRUE(parse.Ok());
  EXPECT_TRUE(parse.commands.empty());
}

}  // namespace
