#pragma once
#include <stdexcept>
#include <string>

// A file that cannot be opened, read, created or written; the text names the file and the
// operating system's reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
