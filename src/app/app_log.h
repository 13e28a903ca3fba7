#pragma once
// The workbench's record of what was done: one line per operation (the time of day, the port,
// the devices, the operation, its result and how long it took), and the live copy of the wire
// trace, the same lines a --trace file gets. Both are kept while the program runs; the log
// window shows them and saves them.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace veldrix {

class AppCore;
class TracingPort;

struct OperationEntry {
  std::string time;    // "HH:MM:SS", local time of day when the operation began
  std::string port;    // "COM1" or "COM1 (/dev/ttyUSB0)"
  std::string device;  // "PIC16F84 + 24C02", "-" when none is chosen
  std::string what;    // the command's caption: "READ DEVICE", "Compare"
  std::string result;  // "OK", "OK, verified", the error text the user was shown, ...
  int64_t durationUs = 0;
};

class OperationLog {
 public:
  void Add(OperationEntry entry);
  const std::vector<OperationEntry>& Entries() const { return entries_; }
  // "12:03:45  COM1  PIC16F84 + 24C02  READ DEVICE  OK  3.2 s": the fields apart by two spaces,
  // line breaks in a result as spaces, so each entry stays one line.
  static std::string Line(const OperationEntry& entry);
  // Every line, each with a line end.
  std::string Text() const;

 private:
  std::vector<OperationEntry> entries_;
};

// The lines written onto a stream, kept as whole lines; each byte is passed on to a second
// stream too when one is given (the --trace file). Only the latest lines are kept (a long
// production run writes millions; the --trace file keeps them all): line numbers count every
// line ever written, those of dropped lines are skipped.
class TraceCapture : public std::streambuf {
 public:
  static constexpr size_t kKeptLines = 200000;
  explicit TraceCapture(std::ostream* alsoTo = nullptr, size_t keep = kKeptLines)
      : alsoTo_(alsoTo), keep_(keep == 0 ? 1 : keep) {}
  // Lines written so far, the dropped ones included.
  size_t LineCount() const { return dropped_ + lines_.size(); }
  size_t Dropped() const { return dropped_; }
  // The kept lines from line number `from` on, each with its line end.
  std::string TextFrom(size_t from) const;

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream* alsoTo_;
  size_t keep_;
  std::deque<std::string> lines_;
  size_t dropped_ = 0;
  std::string partial_;
};

// The program's line with its wire trace: a TracingPort over line whose trace goes to capture,
// and to the file at traceFile as well unless that is empty. Throws SerialError when the file
// cannot be created.
class TracedLine {
 public:
  TracedLine(SerialPort& line, const std::string& traceFile);
  ~TracedLine();
  TracedLine(const TracedLine&) = delete;
  TracedLine& operator=(const TracedLine&) = delete;
  SerialPort& Port();
  const TraceCapture& Capture() const { return *capture_; }
  // The trace file gets what is still buffered.
  void Flush() { stream_->flush(); }

 private:
  std::unique_ptr<std::ostream> file_;
  std::unique_ptr<TraceCapture> capture_;
  std::unique_ptr<std::ostream> stream_;
  std::unique_ptr<TracingPort> port_;
};

// What a logged command is: it decides the result's words.
enum class LoggedOperation { Device, WriteDevice, TestLink, Compare };

// Logs one command of the core: constructed as it begins, it writes the entry when it ends
// (also when an error leaves it). The result is the report the command showed, when it showed
// one.
class OperationScope {
 public:
  OperationScope(AppCore& core, std::string what, LoggedOperation kind = LoggedOperation::Device);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
  // Nothing is logged: the command did not run (a dialog was cancelled, a question said No).
  void Drop() { dropped_ = true; }

 private:
  AppCore& core_;
  OperationEntry entry_;
  LoggedOperation kind_;
  int reportsBefore_;
  int64_t startUs_;
  int exceptionsBefore_;
  bool dropped_ = false;
};

// "HH:MM:SS" of now, local time.
std::string TimeOfDay();

}  // namespace veldrix
