/*
 * Writes serial traffic as text lines and rebuilds the protocol's commands from it. TracingPort
 * passes each call to the wrapped port first, then gives the bytes that really passed to
 * HostDecoder one at a time, and the notes that come back go to the same WireTraceWriter as the
 * byte lines. The decoder holds one state for the command in progress, plus separate counts of
 * owed confirmations and echoes, because the host may send several bytes before it reads the
 * answers. It therefore needs the bytes in the order in which the host wrote and read them.
 */
#include "sim/wire_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace veldrix {

namespace {

// Not shared with link/protocol.h, on purpose: the trace decodes the wire as the simulator
// knows it (see programmer_unit.cpp).
constexpr uint8_t kConfirm = 0xAA;

std::string Hex2(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

bool IsCommand(uint8_t b) { return b == 0xBB || b == 0xAB || b == 0xBA || b == 0xCC; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// WireTraceWriter

WireTraceWriter::WireTraceWriter(std::ostream& out, const Clock& clock)
    : out_(out), clock_(clock), start_(clock.NowUs()) {}

void WireTraceWriter::Restart() { start_ = clock_.NowUs(); }

std::string WireTraceWriter::FormatByte(int64_t sinceStartUs, WireDirection dir, uint8_t b) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%9.3f ms  %s  %02X", static_cast<double>(sinceStartUs) / 1000.0,
                dir == WireDirection::Tx ? "TX" : "RX", b);
  return buf;
}

void WireTraceWriter::Byte(WireDirection dir, uint8_t b) {
  Line(FormatByte(clock_.NowUs() - start_, dir, b));
}

void WireTraceWriter::Note(const std::string& text) { Line("# " + text); }

void WireTraceWriter::Line(const std::string& line) {
  if (failed_) return;
  // Each line reaches the file as it happens: a box that waits for the user, a kill or a crash
  // leaves the trace whole up to that moment.
  errno = 0;
  out_ << line << '\n';
  out_.flush();
  if (!out_) {
    failed_ = true;
    // errno was cleared before the write, so a nonzero value here is no leftover from an earlier
    // call. Streams need not set it, hence the fallback text.
    failure_ = errno ? std::strerror(errno) : "the write failed";
  }
}

// ---------------------------------------------------------------------------------------------
// HostDecoder

std::string HostDecoder::NoteOf(const UnitEvent& event) {
  if (event.kind != UnitEventKind::Control) return event.ToString();
  std::string name = ControlName(event.subCode);
  return "control " + std::to_string(event.subCode) + (name.empty() ? "" : " (" + name + ")") +
         " -> " + (event.reply ? Hex2(*event.reply) : "none");
}

std::vector<std::string> HostDecoder::Push(UnitEvent event) {
  // Older events go before the new one is added, so events_.back() is the current command and can
  // collect its data bytes.
  if (!keepEvents_) events_.clear();
  events_.push_back(std::move(event));
  return {NoteOf(events_.back())};
}

std::vector<std::string> HostDecoder::Idle(uint8_t b) {
  // Tx also comes here from a read or a control that the host abandoned, so the old state is
  // dropped before the byte is judged.
  state_ = State::Idle;
  if (IsCommand(b)) {
    command_ = b;
    args_.clear();
    state_ = State::Args;
    // The command byte is confirmed like each argument after it: a select with two arguments owes
    // three confirmations, a control two.
    pendingConfirms_ = 1;
    return {};
  }
  return Push(UnitEvent::StrayByte(b));
}

std::vector<std::string> HostDecoder::Begin() {
  // Idle is the result unless a data phase follows, so a select or a block with count 0 ends here.
  state_ = State::Idle;
  if (command_ == 0xBB) {
    selectedType_ = args_[1];
    return Push(UnitEvent::Select(args_[1], args_[0]));
  }
  // The count comes low byte first: arguments 00 08 give 0x0800, that is 2048.
  auto count = static_cast<uint16_t>(args_[0] | (args_[1] << 8));
  dataDone_ = 0;
  dataCount_ = count;
  if (command_ == 0xAB) {
    echoIndex_ = 0;
    if (count > 0) state_ = State::WriteData;
    return Push(UnitEvent::Write(selectedType_, count));
  }
  if (count > 0) state_ = State::ReadData;
  return Push(UnitEvent::Read(selectedType_, count));
}

// Needs args_ to hold the sub-code still, so Tx calls this before Idle, which clears args_ when a
// new command starts.
std::vector<std::string> HostDecoder::CloseControl() {
  state_ = State::Idle;
  return Push(UnitEvent::Ctrl(args_[0], std::nullopt));
}

std::vector<std::string> HostDecoder::Tx(uint8_t b) {
  switch (state_) {
    case State::Idle:
      return Idle(b);
    case State::Args:
      args_.push_back(b);
      ++pendingConfirms_;
      if (command_ == 0xCC) {
        state_ = State::ControlReply;
        return {};
      }
      if (args_.size() == 2) return Begin();
      return {};
    case State::ControlReply: {
      // The host went on without the reply.
      std::vector<std::string> notes = CloseControl();
      for (std::string& n : Idle(b)) notes.push_back(std::move(n));
      return notes;
    }
    case State::WriteData:
      if (!events_.empty()) events_.back().bytes.push_back(b);
      ++echoesOwed_;
      // Only the count ends the block, so a data byte equal to a command code stays data. Echoes
      // may still be owed after the state returns to Idle; Rx settles them without looking at the
      // state.
      if (++dataDone_ == dataCount_) state_ = State::Idle;
      return {};
    case State::ReadData:
      // The host's acknowledgements of data bytes 1, 17, 33, ...
      if (b == kConfirm) return {};
      // Any other byte means that the host gave up the read: it starts a new command or is noted
      // as stray.
      return Idle(b);
    case State::ReadTrailingAck:
      if (b == kConfirm) {
        state_ = State::Idle;
        return {};
      }
      return Idle(b);
  }
  return {};
}

std::vector<std::string> HostDecoder::Rx(uint8_t b) {
  // Confirmations are settled before echoes and replies. After a control the first two bytes
  // received are used up here and the third is the reply. A wrong byte still counts as the
  // confirmation, which keeps the count in step.
  if (pendingConfirms_ > 0) {
    --pendingConfirms_;
    if (b != kConfirm) return {"confirmation " + Hex2(b) + " instead of AA"};
    return {};
  }
  if (echoesOwed_ > 0) {
    --echoesOwed_;
    // Echoes have their own index because the host may be ahead: with 16 bytes sent and none read,
    // the first echo is compared with byte 0.
    int index = echoIndex_++;
    // The event may have been cleared or followed by another since the byte was sent; then the
    // echo is consumed without a comparison.
    if (!events_.empty() && events_.back().kind == UnitEventKind::BeginWrite &&
        index < static_cast<int>(events_.back().bytes.size()) && events_.back().bytes[index] != b)
      return {"wrong echo " + Hex2(b) + " for " + Hex2(events_.back().bytes[index]) +
              " at data byte " + std::to_string(index)};
    return {};
  }
  switch (state_) {
    case State::ControlReply: {
      state_ = State::Idle;
      return Push(UnitEvent::Ctrl(args_[0], b));
    }
    case State::ReadData: {
      if (!events_.empty()) events_.back().bytes.push_back(b);
      int index = dataDone_++;
      // If the last byte is one that the host acknowledges, its AA is still to come and would
      // otherwise be noted as stray. A count of 18 ends at index 17, and 17 % 16 is 1, so one AA
      // is awaited; a count of 16 ends at index 15 and goes straight to Idle.
      if (dataDone_ == dataCount_) state_ = index % 16 == 1 ? State::ReadTrailingAck : State::Idle;
      return {};
    }
    default:
      return {"unexpected " + Hex2(b) + " from the unit"};
  }
}

std::vector<std::string> HostDecoder::Purge() {
  std::vector<std::string> notes;
  pendingConfirms_ = 0;
  echoesOwed_ = 0;
  // Only a control needs closing, as its event waits for the reply. Reads and writes were recorded
  // when they began, and a command with arguments missing disappears without a note.
  if (state_ == State::ControlReply) notes = CloseControl();
  state_ = State::Idle;
  return notes;
}

// ---------------------------------------------------------------------------------------------
// TracingPort

TracingPort::TracingPort(SerialPort& inner, std::ostream& out, const Clock& clock)
    : inner_(inner), writer_(out, clock) {}

namespace {
std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path) {
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*file) throw SerialError("cannot create the trace file " + path);
  return file;
}
}  // namespace

// file_ must stay declared before writer_ in the class: members are initialized in that order, and
// writer_ binds to the stream file_ owns.
TracingPort::TracingPort(SerialPort& inner, const std::string& path, const Clock& clock)
    : inner_(inner), file_(OpenTraceFile(path)), writer_(*file_, clock), path_(path) {}

std::string TracingPort::TakeTraceFailure() {
  // The empty string means either no failure or one already reported.
  if (!writer_.Failed() || failureTold_) return "";
  failureTold_ = true;
  return (path_.empty() ? std::string("(stream)") : path_) + ": " + writer_.Failure();
}

void TracingPort::Note(const std::string& text) { writer_.Note(text); }

TracingPort::~TracingPort() { writer_.Stream().flush(); }

void TracingPort::Notes(const std::vector<std::string>& notes) {
  for (const std::string& n : notes) writer_.Note(n);
}

void TracingPort::Open() {
  // Asked beforehand, so that opening a port that is already open adds no line.
  bool wasOpen = inner_.IsOpen();
  try {
    inner_.Open();
  } catch (const std::exception& e) {
    writer_.Note("open " + inner_.Name() + " failed: " + e.what());
    throw;
  }
  if (!wasOpen) writer_.Note("open " + inner_.Name());
}

void TracingPort::Close() {
  bool wasOpen = inner_.IsOpen();
  inner_.Close();
  if (wasOpen) {
    writer_.Note("close");
  }
}

// Callers write the plain note only after this returns, so an action leaves either its failure
// line or its normal line, not both.
template <typename Action>
void TracingPort::Noted(const std::string& what, Action action) {
  try {
    action();
  } catch (const std::exception& e) {
    writer_.Note(what + " failed: " + e.what());
    throw;
  }
}

void TracingPort::SetDTR(bool on) {
  const std::string what = on ? "DTR on" : "DTR off";
  Noted(what, [&] { inner_.SetDTR(on); });
  writer_.Note(what);
}

void TracingPort::SetRTS(bool on) {
  const std::string what = on ? "RTS on" : "RTS off";
  Noted(what, [&] { inner_.SetRTS(on); });
  writer_.Note(what);
}

void TracingPort::Purge() {
  Noted("purge", [&] { inner_.Purge(); });
  // Reached only if the inner purge succeeded; a control closed by it is noted ahead of the purge
  // line.
  Notes(decoder_.Purge());
  writer_.Note("purge");
}

int TracingPort::Write(const uint8_t* data, int n) {
  int written = inner_.Write(data, n);
  // Only accepted bytes are traced and decoded: if the port takes 5 of 8, the decoder sees 5. Each
  // byte line comes before the notes that the byte completes.
  for (int i = 0; i < written; ++i) {
    if (showBytes_) writer_.Byte(WireDirection::Tx, data[i]);
    Notes(decoder_.Tx(data[i]));
  }
  if (written < n)
    writer_.Note("port wrote " + std::to_string(written) + " of " + std::to_string(n) + " bytes");
  return written;
}

int TracingPort::Read(uint8_t* buffer, int n) {
  int got = inner_.Read(buffer, n);
  for (int i = 0; i < got; ++i) {
    if (showBytes_) writer_.Byte(WireDirection::Rx, buffer[i]);
    Notes(decoder_.Rx(buffer[i]));
  }
  return got;
}

}  // namespace veldrix
