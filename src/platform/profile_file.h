#pragma once
// An INI file with the Windows profile semantics the program relies on: sections and keys
// compared without regard to case, the first match wins, values trimmed of blanks. Reads see the
// file as it is on disk; every write goes to disk at once and changes only the one value (or adds
// the key at the end of its section, or the section at the end of the file), keeping every other
// byte: comments, blank lines, line endings, duplicate sections, bytes in any code page.
// A missing file reads as empty; the first write creates it. A failed write raises FileError and
// leaves the old file as it was. A write that would make the file larger than a read takes
// (kMaxReadBytes) is refused (FileFault::GrowsTooLarge) and writes nothing: the file would no
// longer be read back, and every setting in it would be lost at the next start. Values are the
// file's bytes, undecoded.
//
// Quoted values (the default): a value that begins or ends with a blank or a double quote is
// written inside a pair of double quotes, and a read strips one pair of double quotes around a
// value (as Windows profile reads do), so every value without a line break reads back exactly.
// Trimmed values (the language file): read as the trimmed text, quotes and all, written as given.
// A value holding CR or LF is never written (std::invalid_argument): it would put lines of its
// own into the file. Sections and keys are the program's own names.
//
// A run of reads (the language switch reads some 150 keys in a row) takes a Snapshot: the file
// is read and split once, and every read of the snapshot answers from the file as it was when
// the snapshot was taken. A single ReadString is a snapshot of its own, so it sees the file as
// it is on disk at that moment.
//
// Several processes of the program may share one working folder and so one INI file. Every write
// reads the file, changes it and replaces it while holding an exclusive lock (flock) on a lock
// file beside it, named as the file with ".lock" added (the INI itself is replaced by a rename,
// so it cannot carry the lock). Update runs a change computed from what the file holds under that
// same lock, so that two processes changing one list one after the other merge their changes
// instead of one overwriting the other.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_error.h"

namespace veldrix {

class ProfileSnapshot;

class ProfileFile {
 public:
  enum class Values { Quoted, Trimmed };
  explicit ProfileFile(std::string path, Values values = Values::Quoted);

  const std::string& Path() const { return path_; }
  // False for a text an INI file cannot hold as a value: one with CR or LF.
  static bool CanHold(const std::string& value);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // The default when the key is missing or its value is not a whole number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // Raises std::invalid_argument for a value with a line break (nothing written).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  // Several values of one section in one write: the file is exactly as after the same
  // WriteString calls in order, but goes to disk once.
  void WriteStrings(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);
  // Under the file's lock: change gets the file as it is now and returns the values of section
  // to write, in order (none: nothing is written); written as by WriteStrings.
  using Change = std::function<std::vector<std::pair<std::string, std::string>>(
      const ProfileSnapshot& current)>;
  void Update(const std::string& section, const Change& change);
  // Section names in file order (duplicates listed as often as they appear).
  std::vector<std::string> Sections() const;
  // The file as it is on disk now, read and split once for the reads that follow.
  ProfileSnapshot Snapshot() const;

 private:
  // value as it goes into the file
  std::string Stored(const std::string& value) const;
  // The values written into text, which is the file's contents; writes the result to disk
  // unless nothing changes.
  void WriteInto(const std::string& text, const std::string& section,
                 const std::vector<std::pair<std::string, std::string>>& values);

  std::string path_;
  Values values_;
};

// The reads of ProfileFile on the file as it was when the snapshot was taken.
class ProfileSnapshot {
 public:
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  std::vector<std::string> Sections() const;

 private:
  friend class ProfileFile;
  struct Parsed;
  ProfileSnapshot(std::shared_ptr<const Parsed> parsed, ProfileFile::Values values)
      : parsed_(std::move(parsed)), values_(values) {}
  // a trimmed value of the file as it is read back
  std::string Unquoted(std::string text) const;

  std::shared_ptr<const Parsed> parsed_;
  ProfileFile::Values values_;
};

}  // namespace veldrix
