#pragma once
// How much of an image its last device read brought. A block read that stops part-way leaves
// filler (0xFF) where the bytes never came, and the image still counts as loaded; such an image
// is incomplete until a file load, a complete read or the emptying of the image replaces its
// contents, and a device write asks before it puts the filler on a chip.
#include <cstddef>
#include <string>

namespace veldrix {

struct ReadShortfall {
  size_t received = 0;  // bytes that came
  size_t expected = 0;  // bytes the read asked for
  bool Incomplete() const { return received < expected; }
  void Forget() { *this = ReadShortfall{}; }
};

// A language text with its placeholders filled: "%1" becomes the first value, "%2" the second
// and so on (up to %9); a placeholder without a value, and any other '%', stay as they are.
std::string FillPlaceholders(const std::string& pattern, const std::string* values, size_t count);

// The question before writing an incomplete image: "%1" the memory's name, "%2" the bytes
// received, "%3" the bytes asked for.
std::string ShortfallQuestion(const std::string& pattern, const std::string& memory,
                              const ReadShortfall& read);

}  // namespace veldrix
