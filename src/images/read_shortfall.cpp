/*
 * Builds user texts by copying a pattern once from left to right, so a "%1" inside an inserted
 * value is not expanded again.
 */
#include "images/read_shortfall.h"

namespace veldrix {

std::string FillPlaceholders(const std::string& pattern, const std::string* values, size_t count) {
  std::string out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
      // An index beyond count falls through: with three values, "%4" has its '%' copied here and
      // its '4' on the next pass.
      if (index < count) {
        out += values[index];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string ShortfallQuestion(const std::string& pattern, const std::string& memory,
                              const ReadShortfall& read) {
  const std::string values[3] = {memory, std::to_string(read.received),
                                 std::to_string(read.expected)};
  return FillPlaceholders(pattern, values, 3);
}

}  // namespace veldrix
