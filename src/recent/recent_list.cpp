#include "recent/recent_list.h"

namespace veldrix {

bool AddRecent(std::span<std::string> entries, const std::string& name) {
  // The last place the name holds counts: an earlier duplicate moves down with the others.
  size_t from = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == name) from = i;
  }
  if (from == 0) return false;
  BringToTop(entries, from);
  entries[0] = name;
  return true;
}

}  // namespace veldrix
