#pragma once
// Whole-file reads and safe replacement of files. Errors raise FileError naming the file and
// the operating system's reason.
#include <string>

#include "platform/file_error.h"

std::string ReadWholeFile(const std::string& path);
// True when the path names an existing file (of any kind).
bool FileExists(const std::string& path);
// Writes a temporary file in the same directory, flushes it to disk and renames it over path,
// so that a write that fails half-way leaves the old file as it was.
void WriteFileAtomically(const std::string& path, const std::string& bytes);
