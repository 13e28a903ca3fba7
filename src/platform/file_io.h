#pragma once
// Whole-file reads and safe replacement of files. Errors raise FileError naming the file and
// the reason.
#include <cstddef>
#include <string>

#include "platform/file_error.h"

namespace veldrix {

// The most bytes a whole-file read takes: far more than any image, HEX text, INI or project
// file of the program needs, and little enough to refuse /dev/zero-like files before memory runs
// out.
constexpr size_t kMaxReadBytes = size_t{16} << 20;  // 16 MiB

// Only regular files are read: anything else (FIFO, device, socket) is refused before it is
// opened for reading, and opening never blocks. A file larger than kMaxReadBytes is refused
// before it is read (FileFault::TooLarge), also one that grows past it while being read.
std::string ReadWholeFile(const std::string& path);
// True when the path names an existing file (of any kind).
bool FileExists(const std::string& path);
// True when both names are the same text, or name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// Writes a temporary file beside the target, flushes it to disk and renames it over the target,
// so that a write that fails half-way (full disk, file-size limit) leaves the old file as it was
// and no temporary file behind. The temporary file has no name while it is written where the
// system allows (Linux O_TMPFILE; it gets a name ".veldrix-XXXXXX" just before the rename), so
// that a save killed part-way leaves nothing; elsewhere such files of our own older than a day
// are removed by the next save beside them. The replacement gets the owner, group and mode of
// the file it replaces (as far as the process may give them). A symbolic link is followed to its
// final target, which is replaced, so the link stays a link.
// Two kinds of target are written in place instead (the old bytes are read first and written
// back when the write fails, so a failed save still leaves the file as it was; only a save
// killed while writing can leave it part new): a file with several hard links, so that every
// name sees the new bytes, and a writable file in a folder where no new file can be made.
// An existing target that is marked read-only (no write permission for this process, or no
// write bit at all, which also holds for root) is refused (FileFault::ReadOnly), as is one that
// is not a regular file (FileFault::NotRegular).
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace veldrix
