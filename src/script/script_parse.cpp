// Script texts read into commands: the table of command words, the check of each argument and
// the reason given for a bad line.
#include "script/script_parse.h"

#include <cctype>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>

#include "catalogue/device_catalogue.h"
#include "link/link_probe.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "script/item_names.h"

namespace veldrix {

namespace {

// What a command word takes after it.
// Probes: an optional count (test-link's probes); Count: a count that must be given.
enum class Argument {
  None,
  File,
  Item,
  ComName,
  RecentName,
  Number,
  CheckState,
  YesNo,
  OnOff,
  Serial,
  Probes,
  Count,
  GridSource,
  Text,  // the rest of the line as it stands (a connection string keeps its own quotes)
  Edit,  // ADDRESS HEX...
  Fill,  // START END VALUE
};

// One command word and how its argument is read. maxNumber also bounds the counts of Probes and
// Count; where the argument has no number it is 0 and unread.
struct VerbRow {
  const char* word;
  ScriptVerb verb;
  Argument argument;
  int maxNumber;  // the largest N for Argument::Number and CheckState
};

// ParseScript looks words up here and ScriptCommandWords lists them in this order. Numbers read
// through SmallNumber have at most three digits, so a larger maximum needs another kind, as
// production has with Count.
constexpr VerbRow kVerbs[] = {
    {"com", ScriptVerb::Com, Argument::ComName, 0},
    {"processor", ScriptVerb::Processor, Argument::Item, 0},
    {"flash", ScriptVerb::Flash, Argument::Item, 0},
    {"read-device", ScriptVerb::ReadDevice, Argument::None, 0},
    {"write-device", ScriptVerb::WriteDevice, Argument::None, 0},
    {"read-buffer", ScriptVerb::ReadBuffer, Argument::None, 0},
    {"write-buffer", ScriptVerb::WriteBuffer, Argument::None, 0},
    {"load-program", ScriptVerb::LoadProgram, Argument::File, 0},
    {"load-data", ScriptVerb::LoadData, Argument::File, 0},
    {"load-flash", ScriptVerb::LoadFlash, Argument::File, 0},
    {"save-program", ScriptVerb::SaveProgram, Argument::None, 0},
    {"save-data", ScriptVerb::SaveData, Argument::None, 0},
    {"save-flash", ScriptVerb::SaveFlash, Argument::None, 0},
    {"save-all", ScriptVerb::SaveAll, Argument::None, 0},
    {"save-program-as", ScriptVerb::SaveProgramAs, Argument::File, 0},
    {"save-data-as", ScriptVerb::SaveDataAs, Argument::File, 0},
    {"save-flash-as", ScriptVerb::SaveFlashAs, Argument::File, 0},
    {"import", ScriptVerb::Import, Argument::File, 0},
    {"export", ScriptVerb::Export, Argument::File, 0},
    {"reload", ScriptVerb::Reload, Argument::RecentName, 0},
    {"language", ScriptVerb::Language, Argument::Number, 7},
    {"check", ScriptVerb::Check, Argument::CheckState, 15},
    {"protect", ScriptVerb::Protect, Argument::Number, 7},
    {"osc", ScriptVerb::Osc, Argument::Number, 7},
    {"answer", ScriptVerb::Answer, Argument::YesNo, 0},
    {"show-config", ScriptVerb::ShowConfig, Argument::None, 0},
    {"page", ScriptVerb::Page, Argument::Number, 2},
    {"compare-program", ScriptVerb::CompareProgram, Argument::File, 0},
    {"compare-data", ScriptVerb::CompareData, Argument::File, 0},
    {"compare-flash", ScriptVerb::CompareFlash, Argument::File, 0},
    {"test-link", ScriptVerb::TestLink, Argument::Probes, 999},
    {"serial", ScriptVerb::Serial, Argument::Serial, 0},
    {"production-log", ScriptVerb::ProductionLog, Argument::File, 0},
    {"production", ScriptVerb::Production, Argument::Count, 100000},
    {"next-device", ScriptVerb::NextDevice, Argument::None, 0},
    {"show", ScriptVerb::Show, Argument::GridSource, 0},
    {"save-read-back-as", ScriptVerb::SaveReadBackAs, Argument::File, 0},
    {"verify-after-write", ScriptVerb::VerifyAfterWrite, Argument::OnOff, 0},
    {"production-verify", ScriptVerb::ProductionVerify, Argument::OnOff, 0},
    {"production-db", ScriptVerb::ProductionDb, Argument::Text, 0},
    {"production-series", ScriptVerb::ProductionSeries, Argument::Text, 0},
    {"serial-list", ScriptVerb::SerialList, Argument::File, 0},
    {"production-job", ScriptVerb::ProductionJob, Argument::File, 0},
    {"edit-program", ScriptVerb::EditProgram, Argument::Edit, 0},
    {"edit-data", ScriptVerb::EditData, Argument::Edit, 0},
    {"edit-flash", ScriptVerb::EditFlash, Argument::Edit, 0},
    {"fill-program", ScriptVerb::FillProgram, Argument::Fill, 0},
    {"fill-data", ScriptVerb::FillData, Argument::Fill, 0},
    {"fill-flash", ScriptVerb::FillFlash, Argument::Fill, 0},
    {"undo", ScriptVerb::Undo, Argument::None, 0},
    {"redo", ScriptVerb::Redo, Argument::None, 0},
};

// Spelled out so that it does not depend on the locale and takes negative char values, which
// std::isspace does not.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A decimal number of at most three digits, nothing else.
std::optional<int> SmallNumber(const std::string& s) {
  // Three digits keep n at 999 or less. Leading zeros count: "007" is 7, "0007" is refused.
  if (s.empty() || s.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Hexadecimal digits (an optional "0x" before them), at most digits of them.
std::optional<uint32_t> HexNumber(std::string s, size_t digits = 8) {
  // A bare "0x" keeps both characters and then fails on the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
  if (s.empty() || s.size() > digits) return std::nullopt;
  uint32_t n = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int d = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    // Eight digits fill the 32 bits. With a larger limit the upper digits are shifted out, so such
    // a call tells only whether the text is hex.
    n = (n << 4) | static_cast<uint32_t>(d);
  }
  return n;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& item : list) {
    if (item == text) return true;
  }
  return false;
}

// Parses the argument of one line into c; returns the reason when it does not fit.
std::optional<std::string> TakeArgument(const VerbRow& row, const std::string& arg,
                                        ScriptCommand& c) {
  const std::string word = row.word;
  // Each case either fills its fields of c and returns nothing, or returns the reason, to which
  // ParseScript adds the line number. arg comes in trimmed, and is empty when nothing follows the
  // word.
  switch (row.argument) {
    case Argument::None:
      if (!arg.empty()) return word + " takes no argument";
      return std::nullopt;
    case Argument::Text:
      if (arg.empty()) {
        // Two verbs take Text, production-db and production-series, so the other message is for
        // the series name.
        return word + (row.verb == ScriptVerb::ProductionDb ? " needs a connection string"
                                                            : " needs a name");
      }
      c.text = arg;
      return std::nullopt;
    case Argument::File:
      if (arg.empty()) return word + " needs a file name";
      // A name in double quotes keeps every character between them, blanks at its ends too;
      // the closing quote ends the line. A name without a leading quote is taken as it is.
      if (arg.front() == '"') {
        // The search starts after the opening quote. In "a b.hex" with its quotes, 9 characters,
        // close is 8 and close + 1 equals the size; anything more is text after the name. A quote
        // cannot be part of a quoted name.
        const size_t close = arg.find('"', 1);
        if (close == std::string::npos) return word + ": the file name has no closing '\"'";
        if (close + 1 != arg.size()) {
          return word + ": text after the closing '\"' of the file name";
        }
        // Two quotes with nothing between them count as no name.
        if (close == 1) return word + " needs a file name";
        c.text = arg.substr(1, close - 1);
        return std::nullopt;
      }
      c.text = arg;
      return std::nullopt;
    case Argument::Item: {
      // Item serves the processor and flash lines only, so one test picks the list and its name in
      // the messages.
      const bool processor = row.verb == ScriptVerb::Processor;
      const char* list = processor ? "the processor list" : "the EEPROM list";
      if (arg.empty()) return word + " needs an item of " + list;
      const std::vector<std::string>& items = processor ? ScriptProcessorItems()
                                                        : ScriptFlashItems();
      // The exact text goes first: where two items differ only in case, ItemIgnoringCase finds no
      // single one, yet each can still be named exactly.
      if (Contains(items, arg)) {
        c.text = arg;
        return std::nullopt;
      }
      // A slip of case names the one item all the same; otherwise the nearest items are named,
      // or every item when none is near.
      if (const auto item = ItemIgnoringCase(arg, items)) {
        // The list's own spelling is stored, not the typed one, so later lookups by exact text
        // find the item.
        c.text = *item;
        return std::nullopt;
      }
      const std::vector<std::string> nearest = NearestItems(arg, items);
      const std::string reason = std::string(list) + " has no item '" + arg + "'";
      if (!nearest.empty()) return reason + "; did you mean " + QuotedChoice(nearest) + "?";
      return reason + "; its items are " + QuotedChoice(items);
    }
    case Argument::ComName: {
      const std::string name = Upper(arg);
      // The length is tested first, which makes name[3] valid. "com2" is accepted and stored as
      // "COM2".
      if (name.size() != 4 || name.compare(0, 3, "COM") != 0 || name[3] < '1' || name[3] > '4') {
        return "com needs COM1, COM2, COM3 or COM4, not '" + arg + "'";
      }
      c.text = name;
      return std::nullopt;
    }
    case Argument::RecentName: {
      static const char* const kPrefixes[] = {"fl", "fd", "ff", "fi"};
      bool known = false;
      // A prefix of two letters and a digit from 0 to 7, in lower case only: "fd3" passes, "FD3"
      // and "fl8" do not.
      if (arg.size() == 3 && arg[2] >= '0' && arg[2] <= '7') {
        for (const char* prefix : kPrefixes) known = known || arg.compare(0, 2, prefix) == 0;
      }
      if (!known) return "no recent-file item is named '" + arg + "' (fl0 .. fi7)";
      c.text = arg;
      return std::nullopt;
    }
    case Argument::Number: {
      const auto n = SmallNumber(arg);
      // An empty argument gives no number and fails here too; the message then leaves out the
      // quoted text.
      if (!n || *n > row.maxNumber) {
        return word + " needs a number from 0 to " + std::to_string(row.maxNumber) +
               (arg.empty() ? std::string() : ", not '" + arg + "'");
      }
      c.number = *n;
      return std::nullopt;
    }
    case Argument::CheckState: {
      std::istringstream parts(arg);
      std::string number, state, extra;
      // Missing parts stay empty and fail the tests below, and anything after the state lands in
      // extra. "3 on" gives number 3 and flag true; "3 on now" is refused.
      parts >> number >> state >> extra;
      const auto n = SmallNumber(number);
      if (!n || *n > row.maxNumber || (state != "on" && state != "off") || !extra.empty()) {
        return "check needs an item number from 0 to " + std::to_string(row.maxNumber) +
               " and on or off, not '" + arg + "'";
      }
      c.number = *n;
      c.flag = state == "on";
      return std::nullopt;
    }
    case Argument::Probes: {
      // A missing count is valid here and stands for the default; a count that is given must be at
      // least 1.
      if (arg.empty()) {
        c.number = kDefaultProbeCount;
        return std::nullopt;
      }
      const auto n = SmallNumber(arg);
      if (!n || *n < 1 || *n > row.maxNumber) {
        return word + " needs a count from 1 to " + std::to_string(row.maxNumber) + ", not '" +
               arg + "'";
      }
      c.number = *n;
      return std::nullopt;
    }
    case Argument::GridSource:
      if (arg != "image" && arg != "read-back") {
        return "show needs image or read-back, not '" + arg + "'";
      }
      c.flag = arg == "read-back";
      return std::nullopt;
    case Argument::YesNo:
      if (arg != "yes" && arg != "no") return "answer needs yes or no, not '" + arg + "'";
      c.flag = arg == "yes";
      return std::nullopt;
    case Argument::OnOff:
      if (arg != "on" && arg != "off") return word + " needs on or off, not '" + arg + "'";
      c.flag = arg == "on";
      return std::nullopt;
    case Argument::Serial:
      // The setting's own error becomes the reason of this line, so a bad serial line is reported
      // like any other and ParseScript does not throw for it.
      try {
        c.serial = ParseSerialSetting(arg);
      } catch (const SerialNumberError& e) {
        return e.what();
      }
      return std::nullopt;
    case Argument::Edit: {
      // The address and at least one group of hex digits; the groups are read into cells when
      // the line runs (a word of the program page is four digits, a byte two).
      std::istringstream parts(arg);
      std::string address, group;
      parts >> address;
      // The address is hex with or without "0x": "10" is 16.
      const auto at = HexNumber(address);
      std::string values;
      bool sound = at.has_value();
      while (parts >> group) {
        // The value is thrown away; only the digits are checked, hence the long limit, which lets
        // a group run over many cells. After one bad group sound stays false.
        sound = sound && HexNumber(group, 4096).has_value();
        // The groups are joined by single blanks whatever stood between them, and keep an "0x" if
        // they have one.
        values += (values.empty() ? "" : " ") + group;
      }
      if (!sound || values.empty()) {
        return word + " needs a hex address and hex values, not '" + arg + "'";
      }
      c.address = *at;
      c.text = values;
      return std::nullopt;
    }
    case Argument::Fill: {
      std::istringstream parts(arg);
      std::string start, end, value, extra;
      parts >> start >> end >> value >> extra;
      // The value has at most four digits, one 16-bit word; start and end may have eight.
      const auto s = HexNumber(start), e = HexNumber(end), v = HexNumber(value, 4);
      if (!s || !e || !v || !extra.empty()) {
        return word + " needs a hex start, end and value, not '" + arg + "'";
      }
      // An equal start and end pass.
      if (*s > *e) return word + ": the start " + start + " lies after the end " + end;
      c.address = *s;
      c.end = *e;
      c.value = *v;
      return std::nullopt;
    }
    case Argument::Count: {
      int n = 0;
      // Six digits are enough for the maximum of 100000 and keep n below one million, so it cannot
      // overflow. A longer argument leaves digits false and n at 0.
      bool digits = !arg.empty() && arg.size() <= 6;
      for (char ch : arg) {
        digits = digits && ch >= '0' && ch <= '9';
        if (digits) n = n * 10 + (ch - '0');
      }
      if (!digits || n < 1 || n > row.maxNumber) {
        return word + " needs a count of devices from 1 to " + std::to_string(row.maxNumber) +
               (arg.empty() ? std::string() : ", not '" + arg + "'");
      }
      c.number = n;
      return std::nullopt;
    }
  }
  // Every Argument value returns above; this line is reached only by a value outside the enum.
  return "unreadable argument";
}

// The item texts of one of the device catalogue's lists, in list order.
template <typename Row>
std::vector<std::string> ListTexts(std::span<const Row> rows) {
  std::vector<std::string> texts;
  for (const Row& row : rows) texts.emplace_back(row.listText);
  return texts;
}

// Looks through the commands accepted so far; ParseScript asks before it adds the current one.
bool HasVerb(const std::vector<ScriptCommand>& commands, ScriptVerb verb) {
  for (const ScriptCommand& c : commands) {
    if (c.verb == verb) return true;
  }
  return false;
}

}  // namespace

// ---- parsing ---------------------------------------------------------------------------------

const std::vector<std::string>& ScriptProcessorItems() {
  // Built on the first call and kept until the program ends, so the reference stays valid for
  // callers.
  static const std::vector<std::string> items = ListTexts(veldrix::Processors());
  return items;
}

const std::vector<std::string>& ScriptFlashItems() {
  static const std::vector<std::string> items = ListTexts(veldrix::Eeproms());
  return items;
}

// Reads the script line by line and stops at the first bad line. The result holds either every
// command of the script or an error and no commands, so a script with a mistake near its end does
// not start to run.
ScriptParse ParseScript(const std::string& text) {
  ScriptParse result;
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the line
    // in the file.
    ++lineNumber;
    const std::string line = Trim(raw);
    // A # starts a comment only as the first character that is not blank; later in a line it
    // belongs to the argument. Trim has also removed the carriage return of a line that ends in CR
    // LF.
    if (line.empty() || line[0] == '#') continue;
    size_t end = 0;
    while (end < line.size() && !IsSpace(line[end])) ++end;
    const std::string word = line.substr(0, end);
    const std::string arg = Trim(line.substr(end));
    const VerbRow* row = nullptr;
    // The loop runs to the end of the table, so a word entered twice would take its last row.
    // Words match in exact case.
    for (const VerbRow& r : kVerbs) {
      if (word == r.word) row = &r;
    }
    auto fail = [&](const std::string& reason) {
      // The commands already read are dropped, and with them any chance of running half a script.
      result.commands.clear();
      result.error = "script: line " + std::to_string(lineNumber) + ": " + reason;
      return result;
    };
    if (!row) return fail("unknown command '" + word + "'");
    ScriptCommand c;
    c.line = lineNumber;
    c.verb = row->verb;
    if (auto reason = TakeArgument(*row, arg, c)) return fail(*reason);
    // A production run needs its serial number first; next-device lines belong to one.
    if (c.verb == ScriptVerb::Production && !HasVerb(result.commands, ScriptVerb::Serial)) {
      // The serial line may stand anywhere earlier in the script. A serial-list line is a
      // different verb and does not count, and production-job is not held to this rule.
      return fail("production needs a serial line before it");
    }
    // The emptiness test comes first because back() needs an element. Blank and comment lines add
    // no command, so they may stand between a production line and its next-device lines.
    if (c.verb == ScriptVerb::NextDevice &&
        (result.commands.empty() || (result.commands.back().verb != ScriptVerb::Production &&
                                     result.commands.back().verb != ScriptVerb::ProductionJob &&
                                     result.commands.back().verb != ScriptVerb::NextDevice))) {
      return fail(
          "next-device belongs right after a production or production-job line or another "
          "next-device");
    }
    result.commands.push_back(std::move(c));
  }
  return result;
}

// The words in table order, taken from the table the parser uses, so the two cannot differ.
std::vector<std::string> ScriptCommandWords() {
  std::vector<std::string> words;
  for (const VerbRow& row : kVerbs) words.emplace_back(row.word);
  return words;
}

// Fills text and returns true, or fills error and returns false; the other string is left as it
// was. The source "-" is standard input, read to its end.
bool ReadScriptSource(const std::string& source, std::string& text, std::string& error) {
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  try {
    text = ReadWholeFile(source);
    return true;
  } catch (const FileError& e) {
    // The error names the file and ends in the system's reason, which is what the user needs.
    const std::string what = e.what();
    // The last colon is taken because a file name may hold one itself. From "x: a.txt: No such
    // file" the reason is "No such file"; without any colon the whole message is used.
    const size_t colon = what.rfind(": ");
    error = "cannot read the script " + source + ": " +
            (colon == std::string::npos ? what : what.substr(colon + 2));
    return false;
  }
}

}  // namespace veldrix
