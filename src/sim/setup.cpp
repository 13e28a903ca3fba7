/*
 * Converts between the comma-separated option text that describes a simulated programmer and the
 * UnitSetup structure. Parsing strips white space, splits at commas and hands each key and value
 * to one branch of a chain, which fills the setup or its faults; the small helpers convert numbers
 * and pairs and throw SetupError quoting the offending option. Two constant tables supply the
 * protection mask of a chip and the address bits of an EEPROM. ToString goes the other way and
 * prints just what differs from the defaults, in a form that ParseSetup reads back. A new option
 * therefore needs a parse branch, a ToString line and a usage entry that agree.
 */
#include "sim/setup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace veldrix {

namespace {

struct ChipRow {
  const char* name;
  uint16_t mask;
};

// Protection masks of the families (AVRs have no PIC protection bits).
constexpr ChipRow kChips[] = {
    {"PIC16F83", 0x3FF0},  {"PIC16F(C)83", 0x3FF0}, {"PIC16F84", 0x3FF0},  {"PIC16F(C)84", 0x3FF0},
    {"PIC16F84A", 0x3FF0}, {"PIC16F627", 0x3C00},   {"PIC16F628", 0x3C00}, {"PIC16F876", 0x3030},
    {"AT90S2323", 0},      {"AT90S2343", 0},        {"AT90S8515", 0},
};

// The capacity follows from bits as 2^bits bytes: 8 bits give 256 bytes, 15 bits give 32768.
struct EepromRow {
  const char* name;
  int bits;
};

// Names here and in kChips must be upper case, because the lookups upper-case the user's text and
// then compare exactly.
constexpr EepromRow kEeproms[] = {
    {"24C00", 4},  {"24C01", 7},  {"24C02", 8},  {"24C04", 9},   {"24C08", 10},
    {"24C16", 11}, {"24C32", 12}, {"24C64", 13}, {"24C128", 14}, {"24C256", 15},
};

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which bytes above 0x7F can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Hex2(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// Reads the whole text as an unsigned number from 0 to maxValue. Leading zeros count towards the
// limit of eight digits, so the largest decimal that gets through is 99999999.
long ParseNumber(const std::string& text, int base, long maxValue, const std::string& option) {
  if (text.empty()) throw SetupError("missing number in '" + option + "'");
  std::string digits = text;
  // A hex prefix is dropped, so "0x1F" and "1F" both give 31. A bare "0x" is left as it is and
  // then fails on its x in the digit check.
  if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  // Checking every character first matters because stol would accept a leading sign or blank and
  // ignore trailing rubbish: "-1" and "12z" must be refused.
  for (char c : digits) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                         : std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!ok) throw SetupError("bad number '" + text + "' in '" + option + "'");
  }
  if (digits.empty() || digits.size() > 8)
    throw SetupError("bad number '" + text + "' in '" + option + "'");
  long v = std::stol(digits, nullptr, base);
  if (v > maxValue) throw SetupError("number '" + text + "' too large in '" + option + "'");
  return v;
}

// Bytes are read as hex even without a prefix: "55" is 0x55 (85), and "100" is refused as too
// large.
uint8_t ParseByte(const std::string& text, const std::string& option) {
  return static_cast<uint8_t>(ParseNumber(text, 16, 0xFF, option));
}

int ParseCount(const std::string& text, const std::string& option) {
  return static_cast<int>(ParseNumber(text, 10, 100000000, option));
}

// "K" or "K@T".
void ParseIndexAt(const std::string& value, const std::string& option, int& index,
                  uint8_t& memType) {
  // Without an '@', at is npos and substr takes the whole value. "5@1" gives index 5 and memType
  // 1; plain "5" gives memType 0.
  auto at = value.find('@');
  index = ParseCount(value.substr(0, at), option);
  memType = 0;
  if (at != std::string::npos) {
    long t = ParseNumber(value.substr(at + 1), 10, 255, option);
    // Zero already stands for "no type given", so a typed 0 would silently lose its restriction.
    if (t == 0) throw SetupError("memory type 0 in '" + option + "'");
    memType = static_cast<uint8_t>(t);
  }
}

// "A:B" split at the colon; throws when there is none.
std::pair<std::string, std::string> SplitPair(const std::string& value, const std::string& option) {
  // Splits at the first colon. A second one stays in the right half, where the callers' byte
  // parsing rejects it.
  auto colon = value.find(':');
  if (colon == std::string::npos)
    throw SetupError("expected two values separated by ':' in '" + option + "'");
  return {value.substr(0, colon), value.substr(colon + 1)};
}

// Looks the name up without regard to case. The pointer refers to the constant table, so it stays
// valid; nullptr means unknown, and each caller words its own error.
const ChipRow* FindChip(const std::string& name) {
  std::string u = Upper(name);
  for (const ChipRow& row : kChips)
    if (u == row.name) return &row;
  return nullptr;
}

}  // namespace

// Throws for "none" too, since that is not in the table; callers must deal with an absent chip
// first.
uint16_t ProtectionMaskOfChip(const std::string& chip) {
  const ChipRow* row = FindChip(chip);
  if (!row) throw SetupError("unknown chip '" + chip + "'");
  return row->mask;
}

int AddressBitsOfEeprom(const std::string& eeprom) {
  std::string u = Upper(eeprom);
  for (const EepromRow& row : kEeproms)
    if (u == row.name) return row.bits;
  throw SetupError("unknown EEPROM '" + eeprom + "'");
}

const std::vector<SetupOptionUsage>& SetupOptionUsages() {
  // Each line of the usage: 4 + 20 + the text, within 80 columns.
  static const std::vector<SetupOptionUsage> usages = {
      {"universal", "every chip and EEPROM answers, a card is in (default)", "universal"},
      {"chip=NAME", "the processor: PIC16F84, AT90S8515, ... or none", "chip=PIC16F84"},
      {"eeprom=NAME", "the EEPROM: 24C00 ... 24C256 or none", "eeprom=24C02"},
      {"card=yes|no", "a smart card is inserted or not", "card=no"},
      {"mask=HEX", "protection mask of the PIC configuration word", "mask=3FF0"},
      {"swap=N", "cards out for N polls after each write, then a new one", "swap=2"},
      {"confirm=K:BB", "the K-th command confirmation is BB, not AA", "confirm=3:55"},
      {"silent=N", "no answer after the first N bytes received", "silent=0"},
      {"echo=K[@T]", "a write echoes data byte K wrongly (@T: in type T)", "echo=5@1"},
      {"stop=K[@T]", "a read stops after K data bytes (@T: in type T)", "stop=10"},
      {"control=S:BB|none", "control sub-code S answers BB, or nothing", "control=7:00"},
      {"unknown=BB", "answer BB to a byte that is no command", "unknown=EE"},
      {"drop=N", "the line drops after N bytes received", "drop=4"},
      {"badcard=K", "the K-th card of a swap has a broken EEPROM", "badcard=2"},
      {"wp=yes", "EEPROM write-protected: writes echoed, cells kept", "wp=yes"},
      {"clearonly=yes", "EEPROM cells never erased: a write only clears bits", "clearonly=yes"},
      {"fill=BB", "every EEPROM cell holds BB at start", "fill=0F"},
      {"stuck=ADDR:BB[@T]", "the cell at hex ADDR reads BB (@T: processor type T)", "stuck=10:00"},
  };
  return usages;
}

// Builds a setup from defaults plus the options given; empty text yields the plain defaults. Any
// bad option throws, so no half-filled setup is returned.
UnitSetup ParseSetup(const std::string& text) {
  UnitSetup setup;
  std::string cleaned;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) cleaned += c;
  std::vector<std::string> options;
  size_t start = 0;
  // The condition is <= so that the last piece, which has no comma after it, goes through the same
  // path; start then becomes size + 1 and ends the loop. Empty pieces are skipped: "a,,b" yields
  // "a" and "b".
  while (start <= cleaned.size()) {
    size_t comma = cleaned.find(',', start);
    if (comma == std::string::npos) comma = cleaned.size();
    if (comma > start) options.push_back(cleaned.substr(start, comma - start));
    start = comma + 1;
  }
  std::vector<std::string> seen;
  bool maskGiven = false;
  for (const std::string& option : options) {
    auto eq = option.find('=');
    std::string key = Lower(option.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : option.substr(eq + 1);
    // Handled before the duplicate check, so it may be repeated or combined with other options. It
    // resets nothing that was set earlier.
    if (key == "universal") {
      if (eq != std::string::npos) throw SetupError("'universal' takes no value");
      continue;
    }
    if (eq == std::string::npos) throw SetupError("unknown option '" + option + "'");
    // The control option may appear several times, once per sub-code; its own branch checks for a
    // repeated sub-code.
    if (std::find(seen.begin(), seen.end(), key) != seen.end() && key != "control")
      throw SetupError("option '" + key + "' given twice");
    seen.push_back(key);
    if (value.empty()) throw SetupError("missing value in '" + option + "'");
    UnitFaults& f = setup.faults;
    if (key == "chip") {
      if (Lower(value) == "none") {
        setup.chip = "none";
        setup.chipPresent = false;
        // The chip's mask is taken over only if no mask option came earlier.
        // "mask=3000,chip=PIC16F84" thus keeps 0x3000, the same result as with the two options
        // swapped.
        if (!maskGiven) setup.protectionMask = 0;
      } else {
        const ChipRow* row = FindChip(value);
        if (!row) throw SetupError("unknown chip '" + value + "' in '" + option + "'");
        setup.chip = row->name;
        if (!maskGiven) setup.protectionMask = row->mask;
      }
    } else if (key == "eeprom") {
      if (Lower(value) == "none") {
        setup.eeprom = "none";
        setup.eepromPresent = false;
        setup.eepromAddressBits = 0;
      } else {
        // The error is caught and thrown again so that its message also quotes the full option.
        try {
          setup.eepromAddressBits = AddressBitsOfEeprom(value);
        } catch (const SetupError&) {
          throw SetupError("unknown EEPROM '" + value + "' in '" + option + "'");
        }
        setup.eeprom = Upper(value);
      }
    } else if (key == "card") {
      std::string v = Lower(value);
      if (v == "yes") setup.cardPresent = true;
      else if (v == "no") setup.cardPresent = false;
      else throw SetupError("expected yes or no in '" + option + "'");
    } else if (key == "mask") {
      setup.protectionMask = static_cast<uint16_t>(ParseNumber(value, 16, 0xFFFF, option));
      maskGiven = true;
    } else if (key == "confirm") {
      auto [k, b] = SplitPair(value, option);
      f.badConfirmAt = ParseCount(k, option);
      // Zero means "no such fault" in badConfirmAt, as ToString's test for > 0 shows, so it cannot
      // be accepted as a position. The card number in badcard follows the same rule.
      if (f.badConfirmAt == 0) throw SetupError("confirmations count from 1 in '" + option + "'");
      f.badConfirmByte = ParseByte(b, option);
    } else if (key == "silent") {
      // Here 0 is a real setting (silent from the start), so "off" is a negative value, unlike the
      // options that count from 1.
      f.silentAfter = ParseCount(value, option);
    } else if (key == "echo") {
      ParseIndexAt(value, option, f.wrongEchoAt, f.wrongEchoMemType);
    } else if (key == "stop") {
      ParseIndexAt(value, option, f.readStopAt, f.readStopMemType);
    } else if (key == "control") {
      auto [s, b] = SplitPair(value, option);
      auto sub = static_cast<uint8_t>(ParseNumber(s, 10, 255, option));
      if (f.controlReplies.count(sub))
        throw SetupError("sub-code " + s + " given twice in 'control'");
      // An entry holding nullopt means the sub-code gets no answer, which differs from having no
      // entry at all.
      if (Lower(b) == "none") f.controlReplies[sub] = std::nullopt;
      else f.controlReplies[sub] = ParseByte(b, option);
    } else if (key == "unknown") {
      f.unknownReply = ParseByte(value, option);
    } else if (key == "drop") {
      f.dropAfter = ParseCount(value, option);
    } else if (key == "wp" || key == "clearonly") {
      const std::string v = Lower(value);
      if (v != "yes" && v != "no") throw SetupError("expected yes or no in '" + option + "'");
      (key == "wp" ? f.eepromWriteProtected : f.eepromClearOnly) = v == "yes";
    } else if (key == "fill") {
      f.eepromFill = ParseByte(value, option);
    } else if (key == "stuck") {
      std::string cell = value;
      // The '@' part is cut off first so that the pair split sees only address and byte: "10:00@3"
      // becomes cell "10:00" and type 3.
      if (const size_t at = value.find('@'); at != std::string::npos) {
        cell = value.substr(0, at);
        const auto type = static_cast<uint8_t>(ParseNumber(value.substr(at + 1), 10, 255, option));
        if (type != 2 && type != 3 && type != 4 && type != 6 && type != 8)
          throw SetupError("a processor memory type (2, 3, 4, 6 or 8) after @ in '" + option + "'");
        f.stuckMemType = type;
      }
      auto [a, b] = SplitPair(cell, option);
      // The address is hex, so "10" is cell 16. The limit 0x7FFF is the last cell of a 15-bit
      // EEPROM, the largest in the table.
      f.stuckAt = static_cast<int>(ParseNumber(a, 16, 0x7FFF, option));
      f.stuckByte = ParseByte(b, option);
    } else if (key == "swap") {
      setup.cardSwapPolls = ParseCount(value, option);
    } else if (key == "badcard") {
      f.badCard = ParseCount(value, option);
      if (f.badCard == 0) throw SetupError("cards count from 1 in '" + option + "'");
    } else {
      throw SetupError("unknown option '" + key + "' in '" + option + "'");
    }
  }
  return setup;
}

std::string UnitSetup::ToString() const {
  std::vector<std::string> parts;
  if (!chip.empty()) parts.push_back("chip=" + chip);
  if (!eeprom.empty()) parts.push_back("eeprom=" + eeprom);
  if (!cardPresent) parts.push_back("card=no");
  // Works out the mask that parsing would choose by itself from the chip, and prints the mask only
  // if it differs. With PIC16F84, 0x3FF0 prints nothing while 0x3000 prints "mask=3000".
  uint16_t chipMask = kUniversalProtectionMask;
  // Must come before the table lookup, which would throw for the chip name "none".
  if (!chipPresent) chipMask = 0;
  else if (!chip.empty()) chipMask = ProtectionMaskOfChip(chip);
  if (protectionMask != chipMask) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "mask=%04X", protectionMask);
    parts.push_back(buf);
  }
  if (cardSwapPolls >= 0) parts.push_back("swap=" + std::to_string(cardSwapPolls));
  const UnitFaults& f = faults;
  if (f.badConfirmAt > 0)
    parts.push_back("confirm=" + std::to_string(f.badConfirmAt) + ":" + Hex2(f.badConfirmByte));
  if (f.silentAfter >= 0) parts.push_back("silent=" + std::to_string(f.silentAfter));
  if (f.wrongEchoAt >= 0)
    parts.push_back("echo=" + std::to_string(f.wrongEchoAt) +
                    (f.wrongEchoMemType ? "@" + std::to_string(f.wrongEchoMemType) : ""));
  if (f.readStopAt >= 0)
    parts.push_back("stop=" + std::to_string(f.readStopAt) +
                    (f.readStopMemType ? "@" + std::to_string(f.readStopMemType) : ""));
  // Each sub-code becomes its own control option, matching the repetition that ParseSetup allows.
  for (const auto& [sub, reply] : f.controlReplies)
    parts.push_back("control=" + std::to_string(sub) + ":" + (reply ? Hex2(*reply) : "none"));
  if (f.unknownReply) parts.push_back("unknown=" + Hex2(*f.unknownReply));
  if (f.dropAfter >= 0) parts.push_back("drop=" + std::to_string(f.dropAfter));
  if (f.eepromWriteProtected) parts.push_back("wp=yes");
  if (f.eepromClearOnly) parts.push_back("clearonly=yes");
  if (f.eepromFill) parts.push_back("fill=" + Hex2(*f.eepromFill));
  // The address is printed in hex because ParseSetup reads it as hex; a decimal 16 would come back
  // as cell 22.
  if (f.stuckAt >= 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", f.stuckAt);
    parts.push_back(std::string("stuck=") + buf + ":" + Hex2(f.stuckByte) +
                    (f.stuckMemType ? "@" + std::to_string(f.stuckMemType) : ""));
  }
  if (f.badCard > 0) parts.push_back("badcard=" + std::to_string(f.badCard));
  // A setup equal to the defaults would print as empty text; this word parses back to the same
  // defaults.
  if (parts.empty()) return "universal";
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

}  // namespace veldrix
