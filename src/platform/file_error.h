#pragma once
#include <stdexcept>
#include <string>

namespace veldrix {

// What kind of refusal a FileError is, for the faults the program words itself (the window
// shows those in the user's language); Other carries the operating system's reason.
enum class FileFault {
  Other,
  ReadOnly,    // the file to be replaced is marked read-only
  NotRegular,  // a FIFO, a device, a socket: not a file whose contents can be loaded
  TooLarge,    // larger than any file the program reads (kMaxReadBytes)
  // a settings write that would make the file larger than what is read back (kMaxReadBytes)
  GrowsTooLarge,
};

// A file that cannot be opened, read, created or written; the text names the file and the
// reason. Path() is the file's name as given.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  FileError(FileFault fault, std::string path, const std::string& text)
      : std::runtime_error(text), fault_(fault), path_(std::move(path)) {}

  FileFault Fault() const { return fault_; }
  const std::string& Path() const { return path_; }

 private:
  FileFault fault_ = FileFault::Other;
  std::string path_;
};

}  // namespace veldrix
