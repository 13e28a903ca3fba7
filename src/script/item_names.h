#pragma once
// Matching a device name typed in a script against the item texts of a list: a name that
// differs from one item only in case is that item, and for a name that is no item the nearest
// items are named, so that the message says what the user most likely meant.
//
// An item text may carry alternatives after the part they replace: "PIC16F(C)84" stands for
// PIC16F84 and PIC16C84, "AT90S2323[2343]" for AT90S2323 and AT90S2343, "24C64[65]" for 24C64 and
// 24C65. A typed name is measured against each spelling of an item and against its whole text.
#include <optional>
#include <string>
#include <vector>

namespace veldrix {

// The spellings an item text stands for: the text itself, then each one with an alternative
// put in place of the characters before it (as many as the alternative has).
std::vector<std::string> ItemSpellings(const std::string& item);

// The one item that equals typed when case is ignored; nullopt when none or several do.
std::optional<std::string> ItemIgnoringCase(const std::string& typed,
                                            const std::vector<std::string>& items);

// The items nearest to typed, in list order: those at the smallest edit distance (case ignored,
// the best spelling of each), and those a spelling of which continues typed and lies one edit
// further. Empty when even the nearest is too far to be a slip (more than a quarter of typed,
// at least one edit allowed).
std::vector<std::string> NearestItems(const std::string& typed,
                                      const std::vector<std::string>& items);

// "'A'", "'A' or 'B'", "'A', 'B' or 'C'".
std::string QuotedChoice(const std::vector<std::string>& names);

}  // namespace veldrix
