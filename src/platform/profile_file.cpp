#include "platform/profile_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/file_lock.h"

namespace veldrix {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s, size_t begin, size_t end) {
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

enum class Kind { Blank, Comment, Section, Key, Other };

// One line of the file: [begin, contentEnd) is its text, [contentEnd, end) its line break
// (LF, CR LF, or nothing on a last line without one).
struct Line {
  size_t begin = 0;
  size_t contentEnd = 0;
  size_t end = 0;
  Kind kind = Kind::Other;
  std::string name;       // section name or key, trimmed
  size_t valueBegin = 0;  // for a key: where the value starts (after '=' and blanks)
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    size_t nl = text.find('\n', pos);
    line.end = nl == std::string::npos ? text.size() : nl + 1;
    line.contentEnd = nl == std::string::npos ? text.size() : nl;
    if (line.contentEnd > line.begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    size_t first = line.begin;
    // A UTF-8 byte order mark in front of the first line is not part of it.
    if (first == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) first = 3;
    while (first < line.contentEnd && IsBlank(text[first])) ++first;
    if (first == line.contentEnd) {
      line.kind = Kind::Blank;
    } else if (text[first] == ';') {
      line.kind = Kind::Comment;
    } else if (text[first] == '[') {
      line.kind = Kind::Section;
      // Every search stays within its own line, so that lines without ']' or '=' cost no look
      // through the rest of the file.
      const std::string_view content(text.data() + first, line.contentEnd - first);
      const size_t close = content.find(']');
      const size_t nameEnd = close == std::string_view::npos ? line.contentEnd : first + close;
      line.name = Trim(text, first + 1, nameEnd);
    } else {
      const std::string_view content(text.data() + first, line.contentEnd - first);
      const size_t at = content.find('=');
      if (at != std::string_view::npos) {
        const size_t eq = first + at;
        line.kind = Kind::Key;
        line.name = Trim(text, first, eq);
        line.valueBegin = eq + 1;
        while (line.valueBegin < line.contentEnd && IsBlank(text[line.valueBegin]))
          ++line.valueBegin;
      }
    }
    pos = line.end;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The first key line of that name in any section of that name (duplicate sections are searched
// in file order), or -1.
int FindKey(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.kind == Kind::Section) inSection = SameText(l.name, section);
    else if (inSection && l.kind == Kind::Key && SameText(l.name, key)) return static_cast<int>(i);
  }
  return -1;
}

std::string LineBreakOf(const std::string& text) {
  if (text.find("\r\n") != std::string::npos) return "\r\n";
  if (text.find('\n') != std::string::npos) return "\n";
  return "\r\n";
}

// Windows-like whole-number reading: optional sign, then decimal digits or 0x / $ and hex digits.
bool ParseInteger(const std::string& s, int& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= s.size()) return false;
  long long value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * base + d;
    if (value > 0x1'0000'0000LL) return false;
  }
  if (negative) value = -value;
  // Hex values up to 0xFFFFFFFF wrap to a negative number, as a 32-bit read does.
  if (base == 16 && !negative && value > INT_MAX && value <= 0xFFFFFFFFLL) value -= 0x1'0000'0000LL;
  if (value < INT_MIN || value > INT_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

// The file as it is on disk; a missing file is empty. A file that exists but cannot be read is
// empty for a read and an error for a write (writing would lose its contents).
std::string Load(const std::string& path, bool forWrite) {
  if (!FileExists(path)) return "";
  try {
    return ReadWholeFile(path);
  } catch (const FileError&) {
    if (forWrite) throw;
    return "";
  }
}

}  // namespace

bool ProfileFile::CanHold(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos;
}

ProfileFile::ProfileFile(std::string path, Values values)
    : path_(std::move(path)), values_(values) {}

std::string ProfileFile::Stored(const std::string& value) const {
  if (values_ == Values::Trimmed || value.empty()) return value;
  const char first = value.front(), last = value.back();
  if (IsBlank(first) || IsBlank(last) || first == '"' || last == '"') return '"' + value + '"';
  return value;
}

struct ProfileSnapshot::Parsed {
  std::string text;
  std::vector<Line> lines;
};

ProfileSnapshot ProfileFile::Snapshot() const {
  auto parsed = std::make_shared<ProfileSnapshot::Parsed>();
  parsed->text = Load(path_, false);
  parsed->lines = SplitLines(parsed->text);
  return ProfileSnapshot(std::move(parsed), values_);
}

std::string ProfileSnapshot::Unquoted(std::string text) const {
  if (values_ == ProfileFile::Values::Quoted && text.size() >= 2 && text.front() == '"' &&
      text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

std::string ProfileSnapshot::ReadString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const {
  int i = FindKey(parsed_->lines, section, key);
  if (i < 0) return defaultValue;
  const Line& l = parsed_->lines[static_cast<size_t>(i)];
  return Unquoted(Trim(parsed_->text, l.valueBegin, l.contentEnd));
}

int ProfileSnapshot::ReadInteger(const std::string& section, const std::string& key,
                                 int defaultValue) const {
  std::string s = ReadString(section, key, "");
  int value;
  return ParseInteger(s, value) ? value : defaultValue;
}

std::vector<std::string> ProfileSnapshot::Sections() const {
  std::vector<std::string> names;
  for (const auto& l : parsed_->lines)
    if (l.kind == Kind::Section) names.push_back(l.name);
  return names;
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  return Snapshot().ReadString(section, key, defaultValue);
}

int ProfileFile::ReadInteger(const std::string& section, const std::string& key,
                             int defaultValue) const {
  return Snapshot().ReadInteger(section, key, defaultValue);
}

std::vector<std::string> ProfileFile::Sections() const { return Snapshot().Sections(); }

namespace {

// The exclusive lock on "<path>.lock" for one read-modify-write of the file (file_lock.h).
using WriteLock = FileWriteLock;

// What ends the last line of text when a line is added after it: a last line that stops at a lone
// CR gets the LF that makes it CR LF (else the new line would be glued onto it); one without any
// break gets the file's usual one.
std::string CompleteLineBreak(const std::string& text, const std::string& eol) {
  return !text.empty() && text.back() == '\r' ? "\n" : eol;
}

// The text of the file with one value (already in its stored form) written into it.
std::string WithValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
  if (!ProfileFile::CanHold(value))
    throw std::invalid_argument("A line break cannot be written into the INI file: [" + section +
                                "] " + key);
  auto lines = SplitLines(text);
  const std::string eol = LineBreakOf(text);
  std::string out;
  int found = FindKey(lines, section, key);
  if (found >= 0) {
    // Keep everything up to the value (key spelling, blanks around '=') and the line break.
    const Line& l = lines[static_cast<size_t>(found)];
    out = text.substr(0, l.valueBegin) + value + text.substr(l.contentEnd);
  } else {
    int sectionLine = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Kind::Section && SameText(lines[i].name, section)) {
        sectionLine = static_cast<int>(i);
        break;
      }
    if (sectionLine >= 0) {
      // After the last non-blank line of the first section of that name.
      size_t last = static_cast<size_t>(sectionLine);
      for (size_t i = last + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i)
        if (lines[i].kind != Kind::Blank) last = i;
      const Line& l = lines[last];
      std::string before = text.substr(0, l.end);
      if (before.empty() || before.back() != '\n') before += CompleteLineBreak(before, eol);
      out = before + key + "=" + value + eol + text.substr(l.end);
    } else {
      out = text;
      if (!out.empty() && out.back() != '\n') out += CompleteLineBreak(out, eol);
      out += "[" + section + "]" + eol + key + "=" + value + eol;
    }
  }
  return out;
}

}  // namespace

void ProfileFile::WriteInto(const std::string& text, const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out = text;
  for (const auto& [key, value] : values) out = WithValue(out, section, key, Stored(value));
  if (out == text && FileExists(path_)) return;
  if (out.size() > kMaxReadBytes)
    throw FileError(FileFault::GrowsTooLarge, path_,
                    "Cannot write file " + path_ +
                        ": the settings would grow past 16 MiB (16777216 bytes), more than is "
                        "read back at the next start, so nothing was written");
  WriteFileAtomically(path_, out);
}

void ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  WriteStrings(section, {{key, value}});
}

void ProfileFile::WriteStrings(const std::string& section,
                               const std::vector<std::pair<std::string, std::string>>& values) {
  const WriteLock lock(path_);
  WriteInto(Load(path_, true), section, values);
}

void ProfileFile::Update(const std::string& section, const Change& change) {
  const WriteLock lock(path_);
  auto parsed = std::make_shared<ProfileSnapshot::Parsed>();
  parsed->text = Load(path_, true);
  parsed->lines = SplitLines(parsed->text);
  const auto values = change(ProfileSnapshot(parsed, values_));
  if (!values.empty()) WriteInto(parsed->text, section, values);
}

void ProfileFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace veldrix
