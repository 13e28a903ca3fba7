#pragma once
// The monitor programs of the smart-card processors ("Monit.bin") and the patching that tells a
// monitor which EEPROM it serves and in which direction. Pure byte work on a memory image.
//
// Layout of "Monit.bin" (16-bit words, low byte first):
//   bytes    0 ..  511   monitor for PIC processors, 256 words; word 255 (offset  510) = slot
//   bytes  512 .. 1023   monitor for the other processors;  word 511 (offset 1022) = slot
// Before every upload the slots are overwritten:
//   offset 1022 := parameter
//   offset  510 := 0x3400 + parameter   (on a PIC: the instruction that returns the constant)
// The parameter: 0x80 for EEPROMs of 12 address bits or more, 0x40 when reading, plus the
// block size of the EEPROM (8 up to 8 address bits, 16 above).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "images/memory_image.h"

namespace veldrix {

constexpr size_t kMonitorMinSize = 1024;  // two halves of 256 words
constexpr size_t kMonitorHalfBytes = 512;
constexpr size_t kPicSlotOffset = 510;
constexpr size_t kAvrSlotOffset = 1022;
constexpr uint16_t kPicReturnConstant = 0x3400;  // RETLW k

// Carried by the demonstration file data/demo/Monit.bin, which holds no monitor code: it lets
// the simulator run a card path, and it must never be uploaded to a card on a real line.
constexpr std::string_view kDemoMonitorMarker = "VELDRIX-DEMO-MONITOR";

// 8 for EEPROMs of up to 8 address bits ("24C00" to "24C02"), 16 for the larger ones.
int MonitorBlockSize(uint8_t addressBits);
uint16_t MonitorParameter(uint8_t eepromAddressBits, bool reading);
// Writes the parameter at offset 1022 and 0x3400 + parameter at offset 510.
void PatchMonitor(MemoryImage& image, uint16_t parameter);
// The monitor of the non-PIC processors replaces the first half: word 256 + i goes to word i
// for i = 0..255, so the slot at offset 510 receives the plain parameter.
void CopyAvrHalf(MemoryImage& image);
// True when the bytes carry kDemoMonitorMarker anywhere.
bool IsDemoMonitor(const MemoryImage& image);

// What can be told about a monitor file without knowing the monitor's code, before a card is
// erased for it. The file must be at least kMonitorMinSize bytes (checked by the caller).
struct MonitorFault {
  enum Kind {
    None,
    WideWord,  // a word of the PIC half wider than the 14 bits of a PIC program word
    Slot,      // a parameter slot holding neither an erased word nor a parameter
  };
  Kind kind = None;
  size_t offset = 0;  // the word's byte offset in the file
  uint16_t word = 0;
};
// For a PIC card: every word of the first half fits in 14 bits, and the slot at offset 510
// holds an erased word (3FFF) or a RETLW (34xx..37xx), the instruction the parameter becomes.
// For the other processors: the slot at offset 1022 holds an erased word (FFFF) or a parameter
// byte (00xx); their instructions are 16 bits wide, so the words themselves say nothing. The
// words that carry kDemoMonitorMarker are text, not code, and are left out of the word check.
MonitorFault CheckMonitor(const MemoryImage& image, bool pic);

}  // namespace veldrix
