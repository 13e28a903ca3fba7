#pragma once
// What sits in the simulated programmer's socket, and which faults the unit shows.
//
// Setup notation (veldrix-sim --setup SETUP, veldrix --simulate=SETUP): a comma-separated list of
// options, case-insensitive, spaces ignored. An empty text or "universal" is the universal socket.
//
//   universal          a socket that answers for every processor, every EEPROM and a smart card
//                      (card present; EEPROM size taken from the count of each type-9 transfer).
//                      Not knowing the family, it treats a PIC as protected when bit 13 or 12 of
//                      the configuration word is clear (mask 0x3000): every protection option of
//                      every family clears one of them, and every "CP off" word has both set.
//   chip=NAME          the processor in the socket: PIC16F83, PIC16F(C)83, PIC16F84, PIC16F(C)84,
//                      PIC16F84A, PIC16F627, PIC16F628, PIC16F876, AT90S2323, AT90S2343,
//                      AT90S8515, or none. Sets the protection mask of the family (0x3FF0 for the
//                      PIC16F8x, 0x3030 for the PIC16F876, 0x3C00 for the PIC16F62x; none for
//                      the AVRs). With chip=none the processor memories read 0xFF, writes to
//                      them are echoed but lost, and an erase does nothing.
//   eeprom=NAME        the EEPROM: 24C00 ... 24C256, or none (reads 0xFF, writes are lost).
//                      Its AddressBits decide which monitor parameter the card's EEPROM needs.
//   card=yes|no        a smart card is inserted (control 16 answers 1) or not (answers 0; the
//                      card's EEPROM, type 9, is not reachable)
//   mask=HEX           protection mask of the PIC configuration word (overrides the chip's)
//   swap=N             cards come and go: after each finished write (control 3) the card is
//                      taken out, control 16 answers 0 for the next N polls, and the poll after
//                      them finds a new, blank card (its EEPROM and processor erased)
// Faults (any number, each at most once):
//   confirm=K:BB       the K-th command confirmation (1-based, counted over the whole run) is the
//                      byte BB (hex) instead of AA
//   silent=N           the unit answers the first N bytes it receives, then nothing at all
//                      (silent=0: nothing attached)
//   echo=K[@T]         a write echoes data byte K (0-based index within the block) wrongly
//                      (complemented); @T: only in blocks of memory type T
//   stop=K[@T]         a read sends data bytes 0..K-1, then nothing more; @T as above
//   control=S:BB       control sub-code S is answered with BB (hex); control=S:none gives no
//                      reply at all after the confirmation of the sub-code
//   unknown=BB         answer BB (hex) to a byte that is not a command (default: no answer)
//   drop=N             the line drops after the N-th byte received (veldrix-sim closes the pty
//                      and ends; SimulatedPort then fails every read and write)
//   badcard=K          the K-th card of a swap schedule (1 = the card in at the start) has a
//                      broken EEPROM: writes through the monitor (type 9) echo every byte wrongly
// Faults of the EEPROM's cells (memory types 1 and 9, one chip):
//   wp=yes             write-protected: written bytes are echoed but the cells keep their value
//   clearonly=yes      cells that are never erased before a write: a write only clears bits
//                      (the cell becomes old AND written)
//   fill=BB            every cell holds BB (hex) at start instead of the erased 0xFF
//   stuck=ADDR:BB[@T]  the cell at ADDR (hex, below the capacity) always reads BB, whatever is
//                      written; @T: the byte at ADDR of processor memory type T (2, 3, 4, 6 or
//                      8) instead of the EEPROM's cell
// Examples: "chip=PIC16F84,eeprom=24C02,card=yes"   "universal,confirm=3:55"
//           "chip=AT90S8515,card=no"                "eeprom=24C16,echo=5@1"
//           "eeprom=24C02,wp=yes"                   "eeprom=24C02,fill=0F,clearonly=yes"
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldrix {

// A setup text that cannot be understood; the message names the option and what is wrong.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UnitFaults {
  int badConfirmAt = 0;  // 1-based index of the spoiled confirmation; 0 = none
  uint8_t badConfirmByte = 0x55;
  int silentAfter = -1;          // answer only the first N received bytes; -1 = always answer
  int wrongEchoAt = -1;          // 0-based data index within a write block; -1 = none
  uint8_t wrongEchoMemType = 0;  // 0 = every memory type
  int readStopAt = -1;           // 0-based data index at which a read stops; -1 = none
  uint8_t readStopMemType = 0;   // 0 = every memory type
  // Sub-code -> reply byte; std::nullopt = no reply at all.
  std::map<uint8_t, std::optional<uint8_t>> controlReplies;
  std::optional<uint8_t> unknownReply;  // answer to a byte that is not a command
  int dropAfter = -1;                   // line drops after this many received bytes; -1 = never
  bool eepromWriteProtected = false;    // wp=yes
  bool eepromClearOnly = false;         // clearonly=yes
  std::optional<uint8_t> eepromFill;    // fill=BB: the cells' value at start
  int stuckAt = -1;                     // stuck=ADDR:BB: EEPROM offset that always reads stuckByte
  uint8_t stuckByte = 0;
  uint8_t stuckMemType = 0;  // stuck=...@T: the processor memory type; 0 = the EEPROM (1 and 9)
  int badCard = 0;           // 1-based number of the card with a broken EEPROM; 0 = none

  bool operator==(const UnitFaults&) const = default;
};

// The protection bits that the PIC families share (13 and 12), used by the universal socket.
constexpr uint16_t kUniversalProtectionMask = 0x3000;

struct UnitSetup {
  // The chip's name as given ("" = universal: every processor answers, mask 0x3000).
  std::string chip;
  bool chipPresent = true;  // false for chip=none
  // The EEPROM's name as given ("" = universal: size from each type-9 count).
  std::string eeprom;
  bool eepromPresent = true;  // false for eeprom=none
  int eepromAddressBits = 0;  // 0 = universal
  bool cardPresent = true;
  uint16_t protectionMask = kUniversalProtectionMask;  // 0 = no protection bits (AVRs)
  int cardSwapPolls = -1;  // swap=N: polls that find no card after each write; -1 = no swap
  UnitFaults faults;

  bool IsUniversal() const { return chip.empty() && eeprom.empty(); }
  // The setup in the notation above (ParseSetup(s.ToString()) == s).
  std::string ToString() const;
  bool operator==(const UnitSetup&) const = default;
};

// One option of the notation as the usage of veldrix-sim lists it: its form, what it does in a
// few words, and an example that ParseSetup takes.
struct SetupOptionUsage {
  const char* form;  // "wp=yes"
  const char* text;
  const char* example;
};
// Every option of the notation, in the order of the list above.
const std::vector<SetupOptionUsage>& SetupOptionUsages();

// Parses the notation above; throws SetupError with a message such as
// "unknown chip 'PIC99' in 'chip=PIC99'" or "bad number 'x' in 'silent=x'".
UnitSetup ParseSetup(const std::string& text);

// Protection mask of a chip name as accepted by chip= (0 for the AVRs); throws SetupError for
// a name it does not know.
uint16_t ProtectionMaskOfChip(const std::string& chip);
// AddressBits of a 24Cxx name (24C00 -> 4 ... 24C256 -> 15); throws SetupError otherwise.
int AddressBitsOfEeprom(const std::string& eeprom);

}  // namespace veldrix
