#pragma once
// A model of the programmer unit: a byte-in/byte-out state machine with the memories of what
// sits in its socket. No I/O and no time: feed it the bytes the host writes (Receive), take the
// bytes it answers (TakeOutput).
//
// Protocol, as the unit sees it (every byte of a command is confirmed with 0xAA):
//   BB bits type     select memory `type`, addressed with `bits` address bits
//   AB lo hi         begin write of lo+256*hi bytes; each following data byte is echoed
//   BA lo hi         begin read; the unit sends the data and, after each data byte whose index
//                    leaves 1 when divided by 16 (1, 17, 33, ...), waits for the host's 0xAA
//   CC sub           control; after the confirmation of `sub` one reply byte follows
// Control replies: 0/1 pic variant, 2/3 finish operation, 4/5 erase (PIC/other), 6/7 probe,
// 8/9 direct EEPROM: 0xAA. 16 card present: 1 with a card inserted, else 0. Other sub-codes: AA.
// With a swap schedule (setup swap=N) control 3 takes the card out; control 16 then answers 0
// N times, and the next one finds a new blank card (the cards taken out are kept, CardsTakenOut).
//
// Memories (one store per memory type, grown as transfers need; unwritten bytes read erased):
//   1 external EEPROM (also the card's EEPROM reached by type 9: one chip)   erased 0xFF
//   2 PIC program memory   erased word 0x3FFF (bytes FF 3F)
//   3 PIC configuration area, 16 bytes (configuration word at offset 14)    erased words 0x3FFF
//   4 PIC data EEPROM      0xFF        6 AVR program memory   erased word 0xFFFF
//   7 lock/configuration byte 0xFF     8 AVR data EEPROM      0xFF
//   17, 18, 19, 20, 22 the programmer's own buffer, five separate stores, 0xFF
// Erase (control 4 or 5) returns the processor's memories (2, 3, 4, 6, 7, 8) to erased state and
// forgets any monitor. A PIC whose configuration word has a protection bit cleared
// ((mask & ~word) != 0) reads its program memory (type 2) as zeros.
//
// Type 9 reaches the card's EEPROM only after a monitor was written into the card's processor
// since its latest erase, and only while that monitor's parameter slot (word 255 of the upload:
// 0x3400 + parameter for a PIC, type 2; the parameter itself for an AVR, type 6) carries the
// parameter for the EEPROM and the direction:
//   parameter = (0x80 if AddressBits >= 12) + (0x40 when reading) + (8 if AddressBits <= 8 else 16)
// The EEPROM's AddressBits come from the setup; in the universal socket any EEPROM size whose
// class fits the count is accepted (a read's count is the capacity; a write may be shorter).
// Otherwise the unit behaves like a broken monitor: wrong (complemented) echoes on a write,
// 0xFF data on a read.
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "sim/setup.h"

namespace veldrix {

// One decoded command, as the unit (or a host-side decoder) saw it.
enum class UnitEventKind {
  Select,      // memType, addressBits
  BeginWrite,  // memType (of the latest select), count, bytes = data received
  BeginRead,   // memType (of the latest select), count, bytes = data sent
  Control,     // subCode, reply (std::nullopt: no reply)
  Stray,       // bytes = one byte where a command byte was expected
};

struct UnitEvent {
  UnitEventKind kind = UnitEventKind::Stray;
  uint8_t memType = 0;
  uint8_t addressBits = 0;
  uint16_t count = 0;
  uint8_t subCode = 0;
  std::optional<uint8_t> reply;
  std::vector<uint8_t> bytes;

  bool operator==(const UnitEvent&) const = default;
  // "select 1 bits 8", "write 256", "read 16", "control 16 -> 01", "control 7 -> none",
  // "stray 5A". Data bytes are not shown (compare events with == for them).
  std::string ToString() const;
  // ToString plus the data bytes in hex: "write 3: 01 02 03".
  std::string ToStringWithData() const;

  static UnitEvent Select(uint8_t memType, uint8_t addressBits);
  static UnitEvent Write(uint8_t memType, uint16_t count, std::vector<uint8_t> data = {});
  static UnitEvent Read(uint8_t memType, uint16_t count, std::vector<uint8_t> data = {});
  static UnitEvent Ctrl(uint8_t subCode, std::optional<uint8_t> reply);
  static UnitEvent StrayByte(uint8_t b);
};

// ToString of every event, for comparing sequences without the data.
std::vector<std::string> EventStrings(const std::vector<UnitEvent>& events);
// Human name of a control sub-code: "probe", "card present", "erase PIC", ... ("" if none).
std::string ControlName(uint8_t subCode);
// gtest prints events through this.
void PrintTo(const UnitEvent& event, std::ostream* os);

class ProgrammerUnit {
 public:
  explicit ProgrammerUnit(UnitSetup setup = UnitSetup{});

  const UnitSetup& Setup() const { return setup_; }
  // Replaces the faults (the memories and the protocol state are kept).
  void SetFaults(const UnitFaults& faults) { setup_.faults = faults; }
  void SetCardPresent(bool present) { setup_.cardPresent = present; }

  // --- wire ---
  // One byte written by the host. Answers are queued for TakeOutput.
  void Receive(uint8_t b);
  void Receive(const uint8_t* data, int n);
  // Takes up to n queued answer bytes; returns how many.
  int TakeOutput(uint8_t* buffer, int n);
  // Queued answer bytes not yet taken.
  int PendingOutput() const { return static_cast<int>(output_.size()); }
  // Drops what is queued (the host purged its input buffer).
  void DiscardOutput() { output_.clear(); }
  // The line dropped (fault drop=N): nothing more is received or answered.
  bool LineDropped() const { return dropped_; }
  // Bytes received so far.
  int64_t ReceivedCount() const { return received_; }
  // True while a command or a data phase is incomplete. Like the real unit, the model stays
  // inside an unfinished block (e.g. after the host gave a write up on a wrong echo) and takes
  // the next bytes as its data.
  bool InCommand() const { return state_ != State::Idle; }
  // Leaves any unfinished command and waits for a command byte (memories are kept); drops
  // queued answers.
  void ResetProtocol();

  // --- decoded events ---
  // Every command the unit served, with its data bytes, in order: kept unless the owner says
  // otherwise. A long run of the programs (veldrix --simulate, veldrix-sim) keeps none, since the
  // log grows by every byte on the line (some 64 KB per 24C256 write); the tests keep it.
  const std::vector<UnitEvent>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }
  // false: no events are recorded from now on (and those recorded are dropped).
  void SetKeepEvents(bool keep) {
    keepEvents_ = keep;
    if (!keep) events_ = {};
  }
  bool KeepsEvents() const { return keepEvents_; }
  // Lines about things the unit did not expect ("unexpected byte 5A while ...").
  const std::vector<std::string>& Log() const { return log_; }

  // --- memories ---
  // The store that memType reaches (9 reaches the EEPROM store of type 1). Unwritten bytes past
  // its end read erased. Throws std::out_of_range for a type without a store.
  const std::vector<uint8_t>& Memory(uint8_t memType) const;
  void SetMemory(uint8_t memType, std::vector<uint8_t> bytes);
  // count bytes of memType from offset, erased where nothing was written (no protection rule).
  std::vector<uint8_t> MemoryBytes(uint8_t memType, int offset, int count) const;
  // The erased value of the byte at offset of memType.
  static uint8_t ErasedByte(uint8_t memType, int offset);
  // The PIC configuration word (offset 14 of type 3).
  uint16_t ConfigWord() const;
  void SetConfigWord(uint16_t word);
  // True when the PIC reads its program memory as zeros.
  bool IsProtected() const;
  // Number of erase commands (control 4 or 5) served.
  int EraseCount() const { return eraseCount_; }
  // The parameter of a monitor uploaded since the latest erase (std::nullopt: none).
  std::optional<uint8_t> MonitorParameter() const;
  // Swap schedule: the EEPROM contents of every card taken out so far, in order, and the
  // 1-based number of the card in the socket now (counting the one in at the start as 1).
  const std::vector<std::vector<uint8_t>>& CardsTakenOut() const { return cardsTakenOut_; }
  int CardNumber() const { return cardNumber_; }
  // A test's hand: the card taken out (with a swap schedule a new one is found after the
  // schedule's polls), or taken out and a new blank one put in at once.
  void TakeCardOut();
  void ReplaceCard();

  // Memories as text (one line per store: "mem TYPE HEX...") for keeping them between runs.
  std::string SaveState() const;
  // Loads what SaveState wrote; throws std::runtime_error on a malformed text.
  void LoadState(const std::string& text);

 private:
  enum class State { Idle, Args, WriteData, ReadWaitAck, ReadTrailingAck };
  struct Store {
    std::vector<uint8_t> bytes;
  };

  void Confirm();
  void Send(uint8_t b);
  void FinishCommand();
  void SendReadBytes();
  void HandleControl(uint8_t subCode);
  void EraseProcessor();
  void ClearProcessor();  // memories erased, monitor forgotten (not counted as an erase)
  bool MonitorServes(bool reading, uint16_t count) const;
  bool CardIn() const { return setup_.cardPresent && !cardOut_; }
  void InsertNewCard();
  bool ProcessorType(uint8_t memType) const;
  Store* StoreOf(uint8_t memType);
  const Store* StoreOf(uint8_t memType) const;
  uint8_t ReadByteAt(uint8_t memType, int offset) const;
  void WriteByteAt(uint8_t memType, int offset, uint8_t b);

  UnitSetup setup_;
  std::deque<uint8_t> output_;
  // An event for the log (when it is kept).
  void Record(UnitEvent event) {
    if (keepEvents_) events_.push_back(std::move(event));
  }

  std::vector<UnitEvent> events_;
  bool keepEvents_ = true;
  std::vector<std::string> log_;
  int64_t received_ = 0;
  int confirmations_ = 0;
  bool dropped_ = false;

  State state_ = State::Idle;
  uint8_t command_ = 0;
  std::vector<uint8_t> args_;
  uint8_t selectedType_ = 0;
  uint8_t selectedBits_ = 0;
  int dataIndex_ = 0;  // next data byte of the block
  int dataCount_ = 0;
  bool monitorOk_ = false;  // a type-9 block is served by a good monitor

  Store eeprom_, picProgram_, picConfig_, picData_, avrProgram_, avrLock_, avrData_;
  Store buffer17_, buffer18_, buffer19_, buffer20_, buffer22_;
  int eraseCount_ = 0;
  // Program-memory types (2 or 6) written over word 255 since the latest erase.
  bool picMonitorWritten_ = false;
  bool avrMonitorWritten_ = false;
  // Swap schedule.
  bool cardOut_ = false;
  int absentPolls_ = 0;
  int cardNumber_ = 1;
  std::vector<std::vector<uint8_t>> cardsTakenOut_;
};

}  // namespace veldrix
