#pragma once
// What the device tests of the core and of the window share: recognisable byte patterns, the item
// indexes of the two lists, texts the reports hold, and a fixture layer over either bench that
// keeps the unit's decoded events and the pauses of one command (DeviceLogOf).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "sim/programmer_unit.h"
#include "sim/setup.h"

namespace veldrix {

// n bytes counting up from start (wrapping at 256), so that every position is recognisable.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + i);
  return bytes;
}

// n program words (low byte first) that fit in 14 bits.
inline std::vector<uint8_t> WordPattern(size_t words, uint16_t start = 0x0100) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < words; ++i) {
    const uint16_t w = static_cast<uint16_t>((start + 3 * i) & 0x3FFF);
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// Eight configuration words, low byte first.
inline std::vector<uint8_t> ConfigArea(std::vector<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// Item indexes of the two lists.
namespace items {
constexpr int kNoProcessor = 0, kPic83 = 1, kPic84 = 2, kPic84A = 3, kPic627 = 4, kPic628 = 5,
              kPic876 = 6, kAt2323 = 7, kAt8515 = 8;
constexpr int kNoFlash = 0, k24C00 = 1, k24C01 = 2, k24C02 = 3, k24C04 = 4, k24C08 = 5, k24C16 = 6,
              k24C32 = 7, k24C64 = 8, k24C128 = 9, k24C256 = 10;
}  // namespace items

// The line below the error text of a card read that failed once the card's processor was erased.
inline const std::string kCardErasedNote =
    "\nThe card's processor has been erased. Its program and data read before are in the "
    "Programm Memory and Data Memory pages; WRITE DEVICE offers to write them back alone, leaving "
    "the card's EEPROM as it is.";

// Status panel 1 before a command runs, to tell "unchanged" from "emptied".
constexpr const char* kStatusBefore = "(before)";

// The four tool-bar commands.
enum class Command { ReadDevice, WriteDevice, ReadBuffer, WriteBuffer };

// The unit's events and the pauses of one command, over a bench (CoreFixture or QtWindowFixture)
// whose core BenchCore gives.
template <class Bench>
class DeviceLogOf : public Bench {
 protected:
  virtual AppCore& BenchCore() = 0;

  // Forgets what happened so far (the start-up probes, the selection).
  void Reset() {
    confirmationsBefore_ += Confirmations(this->Unit().Events());
    this->Unit().ClearEvents();
    this->Clock().ClearSleeps();
    this->Dialogs().ClearLog();
    BenchCore().SetStatus(1, kStatusBefore);
  }

  // Restarts the unit on COM1 with another setup (typically without a fault), keeping its
  // memories: a unit left inside a broken command would take the next command's bytes as the
  // rest of that one. The core needs nothing reset. The new unit stays until the next call.
  ProgrammerUnit& RestartUnit(const std::string& setup) {
    auto unit = std::make_unique<ProgrammerUnit>(ParseSetup(setup));
    unit->LoadState((restarted_ ? *restarted_ : this->Unit()).SaveState());
    this->Port().Attach("COM1", *unit);
    restarted_ = std::move(unit);
    return *restarted_;
  }

  std::vector<std::string> Events() { return EventStrings(this->Unit().Events()); }
  // The pauses requested since the last Reset, in milliseconds.
  std::vector<int64_t> PausesMs() {
    std::vector<int64_t> ms;
    for (int64_t us : this->Clock().Sleeps()) ms.push_back(us / 1000);
    return ms;
  }
  // Command confirmations the unit has given over the whole run (the numbering of the
  // confirm=K fault).
  int ConfirmationsSoFar() { return confirmationsBefore_ + Confirmations(this->Unit().Events()); }

  std::string Status() { return BenchCore().Status(1); }

  // The n-th event (0-based) since the last Reset whose text is the given one.
  const UnitEvent* FindEvent(const std::string& text, int n = 0) {
    for (const UnitEvent& e : this->Unit().Events()) {
      if (e.ToString() == text && n-- == 0) return &e;
    }
    return nullptr;
  }

  static std::vector<uint8_t> Bytes(const MemoryImage& image) { return image.Bytes(); }

 private:
  static int Confirmations(const std::vector<UnitEvent>& events) {
    int n = 0;
    for (const UnitEvent& e : events) {
      switch (e.kind) {
        case UnitEventKind::Select:
        case UnitEventKind::BeginWrite:
        case UnitEventKind::BeginRead:
          n += 3;
          break;
        case UnitEventKind::Control:
          n += 2;
          break;
        case UnitEventKind::Stray:
          break;
      }
    }
    return n;
  }

  int confirmationsBefore_ = 0;
  std::unique_ptr<ProgrammerUnit> restarted_;
};

}  // namespace veldrix
