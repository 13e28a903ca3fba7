#pragma once
// The most-recent-first lists of the File and Project menus (eight recent files per image kind,
// eight recent projects), as plain arrays of entries, entry 0 the most recent.
#include <algorithm>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

namespace veldrix {

// Brings entry `from` to the top: the entries above it move one place down and it takes place
// 0; the entries below it stay. `from` == entries.size() stands for a newcomer: every entry
// moves one place down, the last one falls out, and place 0 keeps its old entry (now also in
// place 1) for the caller to overwrite. `from` == 0 changes nothing.
template <typename Entry>
void BringToTop(std::span<Entry> entries, size_t from) {
  if (from > entries.size()) throw std::out_of_range("BringToTop: no such entry");
  if (entries.empty()) return;
  if (from == entries.size()) {
    std::copy_backward(entries.begin(), entries.end() - 1, entries.end());
    return;
  }
  std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(from),
              entries.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

// Puts name at the top of a recent-file list: a name already on the list moves up from its
// last place, a new one pushes the last entry out. False when the list stays as it was (the
// name is at the top already and nowhere below it).
bool AddRecent(std::span<std::string> entries, const std::string& name);

}  // namespace veldrix
