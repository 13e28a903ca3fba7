/*
 * Plays the programmer unit's side of the serial protocol against memories held as byte vectors.
 * Receive is a state machine that takes one host byte at a time and queues the answers, which the
 * caller collects with TakeOutput. A select command sets the memory type that later reads and
 * writes use; those carry only a byte count and start at offset 0. The card's EEPROM answers only
 * after a fitting monitor program has been written to the processor's program memory. Faults from
 * the setup are applied along the way, and SaveState and LoadState carry the memories between runs
 * as text.
 */
#include "sim/programmer_unit.h"

#include <cstdio>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace veldrix {

namespace {

// The unit's own copy of the wire numbers, on purpose: the simulator is the independent oracle
// of the link tests, so it does not share link/protocol.h, where a wrong number would make both
// sides agree.
constexpr uint8_t kConfirm = 0xAA;
constexpr uint8_t kSelect = 0xBB;
constexpr uint8_t kBeginWrite = 0xAB;
constexpr uint8_t kBeginRead = 0xBA;
constexpr uint8_t kControl = 0xCC;
// Type 9 shares its store with type 1, but transfers on it go through the card's processor and so
// depend on monitorOk_.
constexpr uint8_t kCardEeprom = 9;
constexpr int kMonitorSlot = 510;  // byte offset of word 255 of a monitor upload

// Two upper-case digits with a leading zero, so 0x0A gives "0A". SaveState relies on the fixed
// width, because LoadState splits the text into pairs.
std::string Hex2(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

bool IsCommand(uint8_t b) {
  return b == kSelect || b == kBeginWrite || b == kBeginRead || b == kControl;
}

// An empty chip name matches neither family. MonitorParameter therefore tests for the empty name
// itself and then tries both.
bool IsPicChip(const UnitSetup& s) { return s.chip.rfind("PIC", 0) == 0; }
bool IsAvrChip(const UnitSetup& s) { return s.chip.rfind("AT", 0) == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// UnitEvent

std::string UnitEvent::ToString() const {
  // For reads and writes the number is the count announced by the command, which can be larger
  // than the number of data bytes that actually moved.
  switch (kind) {
    case UnitEventKind::Select:
      return "select " + std::to_string(memType) + " bits " + std::to_string(addressBits);
    case UnitEventKind::BeginWrite:
      return "write " + std::to_string(count);
    case UnitEventKind::BeginRead:
      return "read " + std::to_string(count);
    case UnitEventKind::Control:
      return "control " + std::to_string(subCode) + " -> " + (reply ? Hex2(*reply) : "none");
    case UnitEventKind::Stray:
      return "stray " + (bytes.empty() ? std::string("?") : Hex2(bytes[0]));
  }
  return "?";
}

std::string UnitEvent::ToStringWithData() const {
  std::string s = ToString();
  if (kind == UnitEventKind::BeginWrite || kind == UnitEventKind::BeginRead) {
    s += ":";
    for (uint8_t b : bytes) s += " " + Hex2(b);
  }
  return s;
}

UnitEvent UnitEvent::Select(uint8_t memType, uint8_t addressBits) {
  UnitEvent e;
  e.kind = UnitEventKind::Select;
  e.memType = memType;
  e.addressBits = addressBits;
  return e;
}

UnitEvent UnitEvent::Write(uint8_t memType, uint16_t count, std::vector<uint8_t> data) {
  UnitEvent e;
  e.kind = UnitEventKind::BeginWrite;
  e.memType = memType;
  e.count = count;
  e.bytes = std::move(data);
  return e;
}

// Built through Write, since the two differ only in kind. The kind must be set after the call.
UnitEvent UnitEvent::Read(uint8_t memType, uint16_t count, std::vector<uint8_t> data) {
  UnitEvent e = Write(memType, count, std::move(data));
  e.kind = UnitEventKind::BeginRead;
  return e;
}

UnitEvent UnitEvent::Ctrl(uint8_t subCode, std::optional<uint8_t> reply) {
  UnitEvent e;
  e.kind = UnitEventKind::Control;
  e.subCode = subCode;
  e.reply = reply;
  return e;
}

UnitEvent UnitEvent::StrayByte(uint8_t b) {
  UnitEvent e;
  e.kind = UnitEventKind::Stray;
  e.bytes = {b};
  return e;
}

std::vector<std::string> EventStrings(const std::vector<UnitEvent>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (const UnitEvent& e : events) out.push_back(e.ToString());
  return out;
}

// These are only names for display. HandleControl has an effect of its own for 3, 4, 5 and 16; the
// other codes just get their reply. A code without a name gives an empty string.
std::string ControlName(uint8_t subCode) {
  switch (subCode) {
    case 0:
      return "pic variant off";
    case 1:
      return "pic variant on";
    case 2:
      return "finish off";
    case 3:
      return "finish";
    case 4:
      return "erase PIC";
    case 5:
      return "erase";
    case 6:
      return "probe off";
    case 7:
      return "probe";
    case 8:
      return "direct EEPROM";
    case 9:
      return "direct EEPROM off";
    case 16:
      return "card present";
    default:
      return "";
  }
}

void PrintTo(const UnitEvent& event, std::ostream* os) { *os << event.ToStringWithData(); }

// ---------------------------------------------------------------------------------------------
// ProgrammerUnit: wire

ProgrammerUnit::ProgrammerUnit(UnitSetup setup) : setup_(std::move(setup)) {
  // Receive tests dropAfter only once a byte has been handled, so a limit of 0 would still let the
  // first byte be answered. Dropping here makes the line dead from the start.
  if (setup_.faults.dropAfter == 0) dropped_ = true;
  if (setup_.faults.eepromFill) {
    // The fill covers the whole capacity: 11 address bits give 1 << 11 = 2048 cells, and an EEPROM
    // of unstated size gets 32768.
    const int cells = setup_.eepromAddressBits > 0 ? 1 << setup_.eepromAddressBits : 32768;
    eeprom_.bytes.assign(static_cast<size_t>(cells), *setup_.faults.eepromFill);
  }
}

void ProgrammerUnit::Receive(const uint8_t* data, int n) {
  for (int i = 0; i < n; ++i) Receive(data[i]);
}

void ProgrammerUnit::Receive(uint8_t b) {
  if (dropped_) return;
  ++received_;
  const UnitFaults& f = setup_.faults;
  // The byte is counted but neither handled nor answered. With silentAfter 5, bytes 1 to 5 work as
  // usual and byte 6 is the first one ignored; a negative value turns the fault off.
  if (f.silentAfter >= 0 && received_ > f.silentAfter) return;

  switch (state_) {
    case State::Idle:
      break;
    // Each argument is confirmed before the command acts, so the confirmation goes out ahead of
    // any control reply or read data. A control command has one argument, the others two.
    case State::Args: {
      args_.push_back(b);
      Confirm();
      if (command_ == kControl) {
        state_ = State::Idle;
        HandleControl(args_[0]);
      } else if (args_.size() == 2) {
        FinishCommand();
      }
      if (f.dropAfter >= 0 && received_ >= f.dropAfter) dropped_ = true;
      return;
    }
    case State::WriteData: {
      // A broken transfer stores nothing and echoes the complement, so 0x5A comes back as 0xA5.
      // monitorOk_ was settled when the command was complete and holds for all its data bytes.
      bool broken = selectedType_ == kCardEeprom &&
                    (!monitorOk_ || setup_.faults.badCard == cardNumber_);
      // Here the right byte is still stored and only the echo is inverted, unlike the broken case.
      // Memory type 0 in the fault means whichever type is selected.
      bool wrong = f.wrongEchoAt == dataIndex_ &&
                   (f.wrongEchoMemType == 0 || f.wrongEchoMemType == selectedType_);
      if (!broken) WriteByteAt(selectedType_, dataIndex_, b);
      // The event of this command was recorded before its data, so the bytes collect on the last
      // event. The list can be empty, and back() would then be undefined.
      if (!events_.empty()) events_.back().bytes.push_back(b);
      Send(broken || wrong ? static_cast<uint8_t>(~b) : b);
      if (++dataIndex_ == dataCount_) {
        // Only an upload of at least 512 bytes reaches both bytes of word 255, offsets 510 and
        // 511. The flag is set after the last byte, so a half-sent monitor does not count.
        if (dataCount_ >= kMonitorSlot + 2) {
          if (selectedType_ == 2) picMonitorWritten_ = true;
          if (selectedType_ == 6) avrMonitorWritten_ = true;
        }
        state_ = State::Idle;
      }
      if (f.dropAfter >= 0 && received_ >= f.dropAfter) dropped_ = true;
      return;
    }
    case State::ReadWaitAck:
    case State::ReadTrailingAck:
      if (b == kConfirm) {
        // A trailing acknowledgement comes after the last data byte and merely ends the read; any
        // other lets the next block go out.
        if (state_ == State::ReadTrailingAck) state_ = State::Idle;
        else SendReadBytes();
        if (f.dropAfter >= 0 && received_ >= f.dropAfter) dropped_ = true;
        return;
      }
      // The host gave the read up: take the byte as the start of whatever comes next.
      log_.push_back("read abandoned at data byte " + std::to_string(dataIndex_) + " by byte " +
                     Hex2(b));
      state_ = State::Idle;
      // Leaves the switch instead of returning, so that the same byte is examined below as a
      // possible command.
      break;
  }

  // Idle: a command byte is expected.
  if (IsCommand(b)) {
    command_ = b;
    args_.clear();
    state_ = State::Args;
    Confirm();
  } else {
    Record(UnitEvent::StrayByte(b));
    log_.push_back("unexpected byte " + Hex2(b) + " where a command was expected");
    if (f.unknownReply) Send(*f.unknownReply);
  }
  if (f.dropAfter >= 0 && received_ >= f.dropAfter) dropped_ = true;
}

// Drops the command in progress and the answers not yet collected. The memories, the selected type
// and the byte and confirmation counters stay, so faults placed by count keep their position.
void ProgrammerUnit::ResetProtocol() {
  if (state_ != State::Idle) log_.push_back("protocol reset inside a command");
  state_ = State::Idle;
  args_.clear();
  output_.clear();
}

// Hands over at most n bytes, oldest first, and returns 0 once the queue is empty, so callers can
// repeat the call until then.
int ProgrammerUnit::TakeOutput(uint8_t* buffer, int n) {
  int taken = 0;
  while (taken < n && !output_.empty()) {
    buffer[taken++] = output_.front();
    output_.pop_front();
  }
  return taken;
}

void ProgrammerUnit::Confirm() {
  ++confirmations_;
  const UnitFaults& f = setup_.faults;
  // Confirmations are counted from 1 over the whole run. A select uses three of them: one for the
  // command byte and one for each argument. Control replies and data echoes are not counted.
  Send(f.badConfirmAt == confirmations_ ? f.badConfirmByte : kConfirm);
}

void ProgrammerUnit::Send(uint8_t b) { output_.push_back(b); }

void ProgrammerUnit::FinishCommand() {
  state_ = State::Idle;
  if (command_ == kSelect) {
    selectedBits_ = args_[0];
    selectedType_ = args_[1];
    Record(UnitEvent::Select(selectedType_, selectedBits_));
    return;
  }
  // The count arrives low byte first: 0x40 then 0x01 means 0x0140, or 320 bytes. A count of 0 is
  // recorded and leaves the unit idle, as no data follows.
  auto count = static_cast<uint16_t>(args_[0] | (args_[1] << 8));
  dataIndex_ = 0;
  dataCount_ = count;
  bool reading = command_ == kBeginRead;
  monitorOk_ = selectedType_ == kCardEeprom && MonitorServes(reading, count);
  if (selectedType_ == kCardEeprom && !monitorOk_)
    log_.push_back(std::string("card EEPROM ") + (reading ? "read" : "write") + " of " +
                   std::to_string(count) + " bytes without a fitting monitor");
  if (reading) {
    // Recorded before any data is sent, because SendReadBytes appends its bytes to the last event.
    Record(UnitEvent::Read(selectedType_, count));
    if (count > 0) SendReadBytes();
  } else {
    Record(UnitEvent::Write(selectedType_, count));
    if (count > 0) state_ = State::WriteData;
  }
}

void ProgrammerUnit::SendReadBytes() {
  // Idle is the state left behind when the loop runs out or a fault stops it; only a pause for an
  // acknowledgement changes it. A read of 18 bytes sends bytes 0 and 1, waits, sends 2 to 17 and
  // waits once more. A read of 16 sends 2 to 15 after its single wait and ends without another.
  state_ = State::Idle;
  const UnitFaults& f = setup_.faults;
  while (dataIndex_ < dataCount_) {
    if (f.readStopAt == dataIndex_ &&
        (f.readStopMemType == 0 || f.readStopMemType == selectedType_)) {
      log_.push_back("read stopped at data byte " + std::to_string(dataIndex_));
      return;
    }
    uint8_t b;
    // Without a fitting monitor the card EEPROM reads as 0xFF, and a protected PIC program reads
    // as zeros. This masking applies only on the wire: MonitorParameter and MemoryBytes use
    // ReadByteAt and still see the stored program.
    if (selectedType_ == kCardEeprom && !monitorOk_) b = 0xFF;
    else if (selectedType_ == 2 && IsProtected()) b = 0x00;
    else b = ReadByteAt(selectedType_, dataIndex_);
    Send(b);
    if (!events_.empty()) events_.back().bytes.push_back(b);
    int sent = dataIndex_++;
    // The host acknowledges data bytes 1, 17, 33, ...: wait for that 0xAA before going on.
    if (sent % 16 == 1) {
      state_ = dataIndex_ == dataCount_ ? State::ReadTrailingAck : State::ReadWaitAck;
      return;
    }
  }
}

void ProgrammerUnit::HandleControl(uint8_t subCode) {
  std::optional<uint8_t> reply = kConfirm;
  // Each presence poll brings the next card closer. With cardSwapPolls 2, the first two polls
  // after removal only count down and the third inserts the new card. This has to come before the
  // reply is worked out, so that the same poll can report it.
  if (subCode == 16 && cardOut_) {
    if (absentPolls_ > 0) {
      --absentPolls_;
    } else {
      InsertNewCard();
    }
  }
  if (subCode == 16) reply = CardIn() ? 1 : 0;
  if (subCode == 3 && setup_.cardSwapPolls >= 0 && CardIn()) TakeCardOut();
  if (subCode == 4 || subCode == 5) EraseProcessor();
  // A configured reply replaces only the answer; the erase or card change above has already
  // happened. An entry without a value makes the unit send nothing.
  auto it = setup_.faults.controlReplies.find(subCode);
  if (it != setup_.faults.controlReplies.end()) reply = it->second;
  if (reply) Send(*reply);
  Record(UnitEvent::Ctrl(subCode, reply));
}

void ProgrammerUnit::TakeCardOut() {
  cardOut_ = true;
  absentPolls_ = setup_.cardSwapPolls;
  // Keeps a copy of the finished card's EEPROM, as InsertNewCard clears the live one.
  cardsTakenOut_.push_back(eeprom_.bytes);
}

void ProgrammerUnit::InsertNewCard() {
  // Nothing written on it yet.
  cardOut_ = false;
  // The badCard fault is compared with this number, so it affects one card of a run and not its
  // successors.
  ++cardNumber_;
  eeprom_.bytes.clear();
  ClearProcessor();
}

void ProgrammerUnit::ReplaceCard() {
  TakeCardOut();
  InsertNewCard();
}

// Counts only erases asked for by command. Inserting a card calls ClearProcessor directly and
// leaves the count alone.
void ProgrammerUnit::EraseProcessor() {
  ++eraseCount_;
  ClearProcessor();
}

void ProgrammerUnit::ClearProcessor() {
  // An empty store means erased memory, since ReadByteAt supplies the erased value beyond its end.
  // The monitor flags must go too, because the program they vouch for is gone. The EEPROM and the
  // buffers are untouched.
  for (Store* s : {&picProgram_, &picConfig_, &picData_, &avrProgram_, &avrLock_, &avrData_})
    s->bytes.clear();
  picMonitorWritten_ = false;
  avrMonitorWritten_ = false;
}

// Returns the constant that an uploaded monitor holds in word 255, which tells MonitorServes the
// direction and block size it was built for. With no chip named, the PIC program is tried first
// and then the AVR one.
std::optional<uint8_t> ProgrammerUnit::MonitorParameter() const {
  if (!setup_.chipPresent) return std::nullopt;
  bool pic = setup_.chip.empty() || IsPicChip(setup_);
  bool avr = setup_.chip.empty() || IsAvrChip(setup_);
  if (pic && picMonitorWritten_) {
    uint8_t lo = ReadByteAt(2, kMonitorSlot);
    uint8_t hi = ReadByteAt(2, kMonitorSlot + 1);
    // 0x34kk: the PIC instruction that returns the constant kk.
    if (hi == 0x34) return lo;
  }
  if (avr && avrMonitorWritten_) {
    uint8_t lo = ReadByteAt(6, kMonitorSlot);
    uint8_t hi = ReadByteAt(6, kMonitorSlot + 1);
    if (hi == 0) return lo;
  }
  return std::nullopt;
}

bool ProgrammerUnit::MonitorServes(bool reading, uint16_t count) const {
  if (!CardIn() || !setup_.eepromPresent) return false;
  std::optional<uint8_t> param = MonitorParameter();
  if (!param) return false;
  if (setup_.eepromAddressBits > 0) {
    int bits = setup_.eepromAddressBits;
    // For 11 address bits a read needs 0x40 + 16 = 0x50 and a write 0x10; for 12 bits a read needs
    // 0x80 + 0x40 + 16 = 0xD0. The count is not checked on this path.
    int expected = (bits >= 12 ? 0x80 : 0) + (reading ? 0x40 : 0) + (bits <= 8 ? 8 : 16);
    return *param == expected;
  }
  // Universal socket: any EEPROM whose size class fits the count.
  if (((*param & 0x40) != 0) != reading) return false;
  int block = *param & 0x3F;
  bool large = (*param & 0x80) != 0;
  int minSize, maxSize;
  if (block == 8 && !large) minSize = 16, maxSize = 256;
  else if (block == 16 && !large) minSize = 512, maxSize = 2048;
  else if (block == 16 && large) minSize = 4096, maxSize = 32768;
  else return false;
  if (count > maxSize) return false;
  // Only reads have a lower limit. Parameter 0x50 refuses a read of 256 bytes because its class
  // starts at 512, while a write with 0x10 may be as short as the host likes.
  return !reading || count >= minSize;
}

// ---------------------------------------------------------------------------------------------
// ProgrammerUnit: memories

bool ProgrammerUnit::ProcessorType(uint8_t memType) const {
  return memType == 2 || memType == 3 || memType == 4 || memType == 6 || memType == 7 ||
         memType == 8;
}

ProgrammerUnit::Store* ProgrammerUnit::StoreOf(uint8_t memType) {
  return const_cast<Store*>(static_cast<const ProgrammerUnit*>(this)->StoreOf(memType));
}

// Types 1 and 9 lead to the same store, so data written one way is read the other way. An unknown
// type gives a null pointer, which callers must check.
const ProgrammerUnit::Store* ProgrammerUnit::StoreOf(uint8_t memType) const {
  switch (memType) {
    case 1:
    case 9:
      return &eeprom_;
    case 2:
      return &picProgram_;
    case 3:
      return &picConfig_;
    case 4:
      return &picData_;
    case 6:
      return &avrProgram_;
    case 7:
      return &avrLock_;
    case 8:
      return &avrData_;
    case 17:
      return &buffer17_;
    case 18:
      return &buffer18_;
    case 19:
      return &buffer19_;
    case 20:
      return &buffer20_;
    case 22:
      return &buffer22_;
    default:
      return nullptr;
  }
}

uint8_t ProgrammerUnit::ErasedByte(uint8_t memType, int offset) {
  // PIC program and configuration words are 14 bits wide: erased 0x3FFF, low byte first.
  if ((memType == 2 || memType == 3) && offset % 2 == 1) return 0x3F;
  return 0xFF;
}

// Absent parts read as 0xFF before anything else is considered. The EEPROM offset is wrapped
// before the stuck-cell test: with 11 bits, offset 2053 is cell 5 and meets a fault set at 5.
uint8_t ProgrammerUnit::ReadByteAt(uint8_t memType, int offset) const {
  if (ProcessorType(memType) && !setup_.chipPresent) return 0xFF;
  if ((memType == 1 || memType == kCardEeprom) && !setup_.eepromPresent) return 0xFF;
  const Store* s = StoreOf(memType);
  if (!s) return 0xFF;
  if ((memType == 1 || memType == kCardEeprom) && setup_.eepromAddressBits > 0)
    offset %= (1 << setup_.eepromAddressBits);
  const UnitFaults& f = setup_.faults;
  const bool stuckHere = f.stuckMemType == 0 ? memType == 1 || memType == kCardEeprom
                                             : memType == f.stuckMemType;
  if (stuckHere && offset == f.stuckAt) return f.stuckByte;
  if (offset < static_cast<int>(s->bytes.size())) return s->bytes[offset];
  return ErasedByte(memType, offset);
}

void ProgrammerUnit::WriteByteAt(uint8_t memType, int offset, uint8_t b) {
  if (ProcessorType(memType) && !setup_.chipPresent) return;
  const bool eeprom = memType == 1 || memType == kCardEeprom;
  // The write is dropped without a sign here, and the wire code still echoes the byte, so the loss
  // shows only when the memory is read back.
  if (eeprom && (!setup_.eepromPresent || setup_.faults.eepromWriteProtected)) return;
  // Bits can go from 1 to 0 but not back: writing 0x3C over 0xF0 leaves 0x30.
  if (eeprom && setup_.faults.eepromClearOnly) b &= ReadByteAt(memType, offset);
  Store* s = StoreOf(memType);
  if (!s) {
    log_.push_back("write to memory type " + std::to_string(memType) + " that has no store");
    return;
  }
  // The card's EEPROM and the directly reached EEPROM are one chip; its addresses wrap at
  // its capacity when the setup names it.
  if ((memType == 1 || memType == kCardEeprom) && setup_.eepromAddressBits > 0)
    offset %= (1 << setup_.eepromAddressBits);
  // A store is only as long as its highest written offset. Writing offset 5 of an empty store
  // first adds five erased bytes, so the gap reads the same as before.
  while (static_cast<int>(s->bytes.size()) < offset)
    s->bytes.push_back(ErasedByte(memType, static_cast<int>(s->bytes.size())));
  if (offset == static_cast<int>(s->bytes.size())) s->bytes.push_back(b);
  else s->bytes[offset] = b;
}

// Gives the raw store, which may be shorter than the memory it stands for. MemoryBytes instead
// reads cell by cell, with erased values, wrapping and stuck cells applied.
const std::vector<uint8_t>& ProgrammerUnit::Memory(uint8_t memType) const {
  const Store* s = StoreOf(memType);
  if (!s) throw std::out_of_range("no memory of type " + std::to_string(memType));
  return s->bytes;
}

void ProgrammerUnit::SetMemory(uint8_t memType, std::vector<uint8_t> bytes) {
  Store* s = StoreOf(memType);
  if (!s) throw std::out_of_range("no memory of type " + std::to_string(memType));
  s->bytes = std::move(bytes);
}

std::vector<uint8_t> ProgrammerUnit::MemoryBytes(uint8_t memType, int offset, int count) const {
  std::vector<uint8_t> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.push_back(ReadByteAt(memType, offset + i));
  return out;
}

// The configuration word is word 7 of its memory, bytes 14 and 15 with the low byte first. If
// never written it reads as 0x3FFF.
uint16_t ProgrammerUnit::ConfigWord() const {
  return static_cast<uint16_t>(ReadByteAt(3, 14) | (ReadByteAt(3, 15) << 8));
}

void ProgrammerUnit::SetConfigWord(uint16_t word) {
  Store& s = picConfig_;
  while (s.bytes.size() < 16) s.bytes.push_back(ErasedByte(3, static_cast<int>(s.bytes.size())));
  s.bytes[14] = static_cast<uint8_t>(word & 0xFF);
  s.bytes[15] = static_cast<uint8_t>(word >> 8);
}

bool ProgrammerUnit::IsProtected() const {
  uint16_t mask = setup_.protectionMask;
  if (mask == 0 || !setup_.chipPresent || IsAvrChip(setup_)) return false;
  // Protection is on when at least one mask bit is 0 in the configuration word. With mask 0x0010,
  // the erased 0x3FFF is unprotected and 0x3FEF is protected.
  return (mask & static_cast<uint16_t>(~ConfigWord())) != 0;
}

std::string ProgrammerUnit::SaveState() const {
  std::ostringstream out;
  // Type 9 is left out because it is the same store as type 1. LoadState copies by the same list,
  // so a new store has to be added to both.
  for (uint8_t t : {1, 2, 3, 4, 6, 7, 8, 17, 18, 19, 20, 22}) {
    const Store* s = StoreOf(t);
    if (s->bytes.empty()) continue;
    out << "mem " << int(t) << " ";
    for (uint8_t b : s->bytes) out << Hex2(b);
    out << "\n";
  }
  if (picMonitorWritten_) out << "monitor 2\n";
  if (avrMonitorWritten_) out << "monitor 6\n";
  return out.str();
}

void ProgrammerUnit::LoadState(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // The text is parsed into a separate unit, so a malformed line throws before this one has
  // changed. A memory the text does not mention ends up as a newly built unit has it, including
  // any EEPROM fill.
  ProgrammerUnit fresh(setup_);
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string word;
    int type = -1;
    std::string hex;
    ls >> word >> type >> hex;
    // Throws and so never returns, which is why the code after each call can rely on its check,
    // such as the store pointer not being null.
    auto bad = [&] {
      throw std::runtime_error("state line " + std::to_string(lineNo) + " malformed: " + line);
    };
    if (word == "monitor") {
      if (type == 2) fresh.picMonitorWritten_ = true;
      else if (type == 6) fresh.avrMonitorWritten_ = true;
      else bad();
      continue;
    }
    if (word != "mem" || type < 0 || type > 255 || type == 9) bad();
    Store* s = fresh.StoreOf(static_cast<uint8_t>(type));
    if (!s || hex.size() % 2 != 0) bad();
    // If a type appears twice, the later line replaces the earlier one.
    s->bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
      auto nibble = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        bad();
        return 0;
      };
      s->bytes.push_back(static_cast<uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
  }
  // Only the memories and monitor flags are taken over; the counters, events, log and protocol
  // state of this unit stay as they were.
  for (uint8_t t : {1, 2, 3, 4, 6, 7, 8, 17, 18, 19, 20, 22})
    StoreOf(t)->bytes = fresh.StoreOf(t)->bytes;
  picMonitorWritten_ = fresh.picMonitorWritten_;
  avrMonitorWritten_ = fresh.avrMonitorWritten_;
}

}  // namespace veldrix
