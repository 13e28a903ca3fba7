#pragma once
// Wire trace: every byte on the line with its direction and time, and the commands decoded
// from the host's side of the conversation.
//
//   TX = host -> unit, RX = unit -> host. Lines look like
//      12.345 ms  TX  CC
//      12.870 ms  RX  AA
//   # control 7 (probe) -> AA
//   # select 2 bits 10
//   # read 2048
//   # open COM1            (port actions: open, close, purge, DTR, RTS)
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/programmer_unit.h"

namespace veldrix {

enum class WireDirection { Tx, Rx };

// Formats trace lines onto a stream; times are measured from construction (or Restart).
class WireTraceWriter {
 public:
  WireTraceWriter(std::ostream& out, const Clock& clock);
  void Restart();
  void Byte(WireDirection dir, uint8_t b);
  // A "# text" line.
  void Note(const std::string& text);
  std::ostream& Stream() { return out_; }
  // A line could not be written (a full disk, /dev/full): nothing more is written.
  bool Failed() const { return failed_; }
  const std::string& Failure() const { return failure_; }

  // "%9.3f ms  TX  CC" for a time in microseconds since the start.
  static std::string FormatByte(int64_t sinceStartUs, WireDirection dir, uint8_t b);

 private:
  void Line(const std::string& line);

  std::ostream& out_;
  const Clock& clock_;
  int64_t start_;
  bool failed_ = false;
  std::string failure_;
};

// Decodes the protocol from both directions of the line, as the host sees it, into UnitEvents
// (the same events ProgrammerUnit records, so both views can be compared with ==). Every
// completed or begun command also gives a note line (NoteOf).
class HostDecoder {
 public:
  // A byte the host wrote / read. Returns the note lines this byte completed (often none).
  std::vector<std::string> Tx(uint8_t b);
  std::vector<std::string> Rx(uint8_t b);
  // The host purged its buffers: answers still pending are forgotten, an unfinished command is
  // closed (a control without its reply gets reply std::nullopt). Returns the notes.
  std::vector<std::string> Purge();
  // The decoded commands in order; without keeping (SetKeepEvents(false)) only the latest one,
  // which the decoding of its data and echoes needs, so that a long run holds one command's
  // bytes at most.
  const std::vector<UnitEvent>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }
  void SetKeepEvents(bool keep) {
    keepEvents_ = keep;
    if (!keep && events_.size() > 1) events_.erase(events_.begin(), events_.end() - 1);
  }
  // "select 2 bits 10", "write 16", "read 2048", "control 7 (probe) -> AA", "stray 5A".
  static std::string NoteOf(const UnitEvent& event);

 private:
  enum class State { Idle, Args, ControlReply, WriteData, ReadData, ReadTrailingAck };
  std::vector<std::string> Begin();
  std::vector<std::string> Idle(uint8_t b);
  std::vector<std::string> CloseControl();
  // Adds event as the latest (dropping the others when they are not kept) and gives its note.
  std::vector<std::string> Push(UnitEvent event);

  std::vector<UnitEvent> events_;
  bool keepEvents_ = true;
  State state_ = State::Idle;
  uint8_t command_ = 0;
  std::vector<uint8_t> args_;
  int pendingConfirms_ = 0;  // confirmations the unit still owes for sent command bytes
  uint8_t selectedType_ = 0;
  int dataDone_ = 0;    // data bytes of the block so far
  int dataCount_ = 0;   // count of the block
  int echoesOwed_ = 0;  // echoes the unit still owes for written data bytes
  int echoIndex_ = 0;   // data index of the next echo
};

// A SerialPort decorator that passes everything to the wrapped port and writes the trace of
// it: each byte written (TX) and read (RX), the decoded commands, and the port actions.
class TracingPort : public SerialPort {
 public:
  // The trace goes to out; times come from clock (the steady clock unless given).
  TracingPort(SerialPort& inner, std::ostream& out, const Clock& clock = SteadyClock::Instance());
  // The trace goes to the file at path (created, truncated); throws SerialError when it
  // cannot be created.
  TracingPort(SerialPort& inner, const std::string& path,
              const Clock& clock = SteadyClock::Instance());
  ~TracingPort() override;

  // The decoded commands (see HostDecoder); the program's trace keeps only the latest, the lines
  // in the trace are all it needs.
  const std::vector<UnitEvent>& Events() const { return decoder_.Events(); }
  void ClearEvents() { decoder_.ClearEvents(); }
  void SetKeepEvents(bool keep) { decoder_.SetKeepEvents(keep); }
  // Shows (default) or hides the per-byte lines; the notes are always written.
  void SetShowBytes(bool show) { showBytes_ = show; }

  void SetName(const std::string& name) override { inner_.SetName(name); }
  std::string Name() const override { return inner_.Name(); }
  void Open() override;
  void Close() override;
  bool IsOpen() const override { return inner_.IsOpen(); }
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  void Purge() override;
  int Write(const uint8_t* data, int n) override;
  int Read(uint8_t* buffer, int n) override;
  bool WaitForInput(int timeoutMs) override { return inner_.WaitForInput(timeoutMs); }
  bool IsRealLine() const override { return inner_.IsRealLine(); }
  LineLatency Latency() const override { return inner_.Latency(); }
  std::string DevicePath() const override { return inner_.DevicePath(); }
  void Note(const std::string& text) override;
  // "PATH: No space left on device" once after a line could not be written.
  std::string TakeTraceFailure() override;

 private:
  void Notes(const std::vector<std::string>& notes);
  // Runs a port action; a failure gets a "# WHAT failed: REASON" line before it passes on.
  template <typename Action>
  void Noted(const std::string& what, Action action);

  SerialPort& inner_;
  std::unique_ptr<std::ostream> file_;
  WireTraceWriter writer_;
  HostDecoder decoder_;
  std::string path_;
  bool failureTold_ = false;
  bool showBytes_ = true;
};

}  // namespace veldrix
