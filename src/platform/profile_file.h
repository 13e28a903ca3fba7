#pragma once
// An INI file with the Windows profile semantics the program relies on: sections and keys
// compared without regard to case, the first match wins, values trimmed of blanks. Reads see the
// file as it is on disk; every write goes to disk at once and changes only the one value (or adds
// the key at the end of its section, or the section at the end of the file), keeping every other
// byte: comments, blank lines, line endings, duplicate sections, bytes in any code page.
// A missing file reads as empty; the first write creates it. A failed write raises FileError and
// leaves the old file as it was. Values are the file's bytes, undecoded.
#include <string>
#include <utility>
#include <vector>

#include "platform/file_error.h"

class ProfileFile {
 public:
  explicit ProfileFile(std::string path);

  const std::string& Path() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // The default when the key is missing or its value is not a whole number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  // Several values of one section in one write: the file is exactly as after the same
  // WriteString calls in order, but goes to disk once.
  void WriteStrings(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);
  // Section names in file order (duplicates listed as often as they appear).
  std::vector<std::string> Sections() const;

 private:
  std::string path_;
};
