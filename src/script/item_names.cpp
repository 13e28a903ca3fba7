// Matching a typed device name against the item texts of a list (see item_names.h).
#include "script/item_names.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace veldrix {

namespace {

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 0x7F may have, hence the
  // cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Edit distance with insertions, deletions, substitutions and swaps of two neighbours, one each
// (the optimal string alignment distance): "24C265" is one slip from "24C256".
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t width = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * width);
  // at(i, j) is the distance between the first i characters of a and the first j of b. Row 0 and
  // column 0 are pure insertions or deletions.
  auto at = [&](size_t i, size_t j) -> size_t& { return d[i * width + j]; };
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t best = std::min(
          {at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The last two characters are the same pair crossed over, so one swap replaces two
      // substitutions. The guards keep the i - 2 and j - 2 indices from wrapping.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, at(i - 2, j - 2) + 1);
      }
      at(i, j) = best;
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

std::vector<std::string> ItemSpellings(const std::string& item) {
  std::vector<std::string> spellings = {item};
  // The text with every alternative left out, and with each one taken in turn.
  std::string plain;
  struct Alternative {
    size_t at;  // where in plain the replaced characters end
    std::string text;
  };
  std::vector<Alternative> alternatives;
  for (size_t i = 0; i < item.size(); ++i) {
    const char open = item[i];
    const char close = open == '(' ? ')' : open == '[' ? ']' : '\0';
    const size_t end = close ? item.find(close, i + 1) : std::string::npos;
    // An ordinary character, or an opening bracket that is never closed, which stays in the text
    // as it is.
    if (end == std::string::npos) {
      plain += item[i];
      continue;
    }
    alternatives.push_back({plain.size(), item.substr(i + 1, end - i - 1)});
    i = end;
  }
  if (alternatives.empty()) return spellings;
  spellings.push_back(plain);
  for (const Alternative& a : alternatives) {
    // An alternative that is empty or longer than the text before it has nothing it could replace.
    if (a.text.empty() || a.text.size() > a.at) continue;
    std::string s = plain;
    // "PIC16F(C)84" has plain "PIC16F84" and at 6, so the one character at 5 becomes C:
    // "PIC16C84". Each alternative starts from plain again; two are not combined.
    s.replace(a.at - a.text.size(), a.text.size(), a.text);
    if (std::find(spellings.begin(), spellings.end(), s) == spellings.end()) spellings.push_back(s);
  }
  return spellings;
}

std::optional<std::string> ItemIgnoringCase(const std::string& typed,
                                            const std::vector<std::string>& items) {
  std::optional<std::string> found;
  for (const std::string& item : items) {
    if (Upper(item) != Upper(typed)) continue;
    // A second match makes the name ambiguous, and no choice is made between them.
    if (found) return std::nullopt;
    found = item;
  }
  return found;
}

std::vector<std::string> NearestItems(const std::string& typed,
                                      const std::vector<std::string>& items) {
  const std::string name = Upper(typed);
  struct Measure {
    size_t distance = SIZE_MAX;
    bool continues = false;  // a spelling starts with the typed name
  };
  // Kept in step with items, since the limit for nearness is known only after the whole list has
  // been measured.
  std::vector<Measure> measures;
  size_t best = SIZE_MAX;
  for (const std::string& item : items) {
    Measure m;
    for (const std::string& spelling : ItemSpellings(Upper(item))) {
      m.distance = std::min(m.distance, EditDistance(name, spelling));
      m.continues = m.continues || (spelling.size() > name.size() && spelling.starts_with(name));
    }
    best = std::min(best, m.distance);
    measures.push_back(m);
  }
  std::vector<std::string> nearest;
  // A name of up to 7 characters may be one edit off, one of 8 two. An empty list leaves best at
  // SIZE_MAX and ends here as well.
  if (name.empty() || best > std::max<size_t>(1, name.size() / 4)) return nearest;
  for (size_t i = 0; i < items.size(); ++i) {
    const Measure& m = measures[i];
    // For "24C1" with best 1 from "24C2", "24C128" at distance 2 is named too because it continues
    // the typed name; "24C65", also at 2, is not.
    if (m.distance == best || (m.continues && m.distance == best + 1)) nearest.push_back(items[i]);
  }
  return nearest;
}

std::string QuotedChoice(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "'" + names[i] + "'";
  }
  return text;
}

}  // namespace veldrix
