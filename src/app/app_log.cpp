// The operation log, the live wire trace and the logging of the core's commands.
#include "app/app_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>

#include "app/app_core.h"
#include "app/app_workbench.h"
#include "sim/wire_trace.h"

namespace veldrix {

// ---- the operation log ---------------------------------------------------------------------

void OperationLog::Add(OperationEntry entry) { entries_.push_back(std::move(entry)); }

std::string OperationLog::Line(const OperationEntry& entry) {
  // The breaks are replaced in a copy, one space for each character, so "\r\n" becomes two spaces
  // and the stored entry keeps its own text.
  std::string result = entry.result;
  for (char& c : result) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  char seconds[32];
  // The duration is held in microseconds: 3240000 / 1e6 is 3.24, printed as "3.2 s".
  std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(entry.durationUs) / 1e6);
  return entry.time + "  " + entry.port + "  " + entry.device + "  " + entry.what + "  " + result +
         "  " + seconds;
}

std::string OperationLog::Text() const {
  std::string text;
  for (const OperationEntry& e : entries_) text += Line(e) + "\n";
  return text;
}

std::string TimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// ---- the live trace --------------------------------------------------------------------------

int TraceCapture::overflow(int c) {
  // eof carries no character to store. Returning eof would tell the stream that the write failed,
  // so not_eof supplies some other value.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char ch = static_cast<char>(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize TraceCapture::xsputn(const char* s, std::streamsize n) {
  // The second stream gets the block before it is cut into lines, so text of an unfinished or
  // later dropped line reaches it too.
  if (alsoTo_) alsoTo_->write(s, n);
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] == '\n') {
      lines_.push_back(std::move(partial_));
      // A moved-from string has an unspecified value, so it is cleared before the next line
      // gathers in it.
      partial_.clear();
      // Lines come in one at a time, so dropping one is enough to hold the limit.
      if (lines_.size() > keep_) {
        lines_.pop_front();
        ++dropped_;
      }
    } else {
      partial_ += s[i];
    }
  }
  return n;
}

int TraceCapture::sync() {
  if (alsoTo_) alsoTo_->flush();
  return 0;
}

std::string TraceCapture::TextFrom(size_t from) const {
  std::string text;
  for (size_t i = std::max(from, dropped_) - dropped_; i < lines_.size(); ++i) {
    text += lines_[i] + "\n";
  }
  return text;
}

TracedLine::TracedLine(SerialPort& line, const std::string& traceFile) {
  if (!traceFile.empty()) {
    auto file = std::make_unique<std::ofstream>(traceFile, std::ios::out | std::ios::trunc);
    if (!*file) throw SerialError("cannot create the trace file " + traceFile);
    file_ = std::move(file);
  }
  // Each part writes into the one made before it: port_ into stream_, stream_ into capture_,
  // capture_ into file_. With no trace file get() is null and the capture just keeps the lines.
  capture_ = std::make_unique<TraceCapture>(file_.get());
  stream_ = std::make_unique<std::ostream>(capture_.get());
  port_ = std::make_unique<TracingPort>(line, *stream_);
  port_->SetKeepEvents(false);  // the lines are all that is kept
}

TracedLine::~TracedLine() {
  port_.reset();  // its last lines reach the file before the file closes
  if (stream_) stream_->flush();
}

SerialPort& TracedLine::Port() { return *port_; }

// ---- logging the core's commands -------------------------------------------------------------

namespace {

std::string PortField(const SerialPort& port) {
  const std::string device = port.DevicePath();
  return device.empty() ? port.Name() : port.Name() + " (" + device + ")";
}

std::string DeviceField(const AppCore& core) {
  std::string devices;
  if (core.ProcessorChosen()) devices = core.ProcessorItem();
  if (core.EepromChosen()) devices += (devices.empty() ? "" : " + ") + core.EepromItem();
  return devices.empty() ? "-" : devices;
}

}  // namespace

OperationScope::OperationScope(AppCore& core, std::string what, LoggedOperation kind)
    : core_(core),
      kind_(kind),
      reportsBefore_(core.ReportCount()),
      startUs_(core.clock().NowUs()),
      exceptionsBefore_(std::uncaught_exceptions()) {
  entry_.time = TimeOfDay();
  // Port and devices are read as the command begins, so one that changes them is logged under the
  // earlier choice.
  entry_.port = PortField(core.ComPort1());
  entry_.device = DeviceField(core);
  entry_.what = std::move(what);
}

OperationScope::~OperationScope() {
  if (dropped_) return;
  entry_.durationUs = core_.clock().NowUs() - startUs_;
  // A changed count means a report was shown during this command, and its text goes before every
  // other outcome, an exception included.
  if (core_.ReportCount() != reportsBefore_) {
    entry_.result = core_.LastReport();
  } else if (std::uncaught_exceptions() > exceptionsBefore_) {
    // The count is compared with the one at the start, so an exception already unwinding when the
    // scope was opened is not taken for this command's.
    entry_.result = core_.WorkbenchText(WbText::Failed);
  } else if (kind_ == LoggedOperation::WriteDevice && core_.LastWriteVerified()) {
    entry_.result = core_.WorkbenchText(WbText::VerifiedOk);
  } else if (kind_ == LoggedOperation::Compare) {
    const CompareReport& report = core_.LastCompare();
    entry_.result = report.Identical() ? core_.WorkbenchText(WbText::CompareSame)
                                       : FillText(core_.WorkbenchText(WbText::CompareDiffer),
                                                  {std::to_string(report.differing)});
  } else {
    entry_.result = "OK";
  }
  // A destructor is noexcept by default: an exception leaving it would terminate the program.
  try {
    core_.AddLogEntry(std::move(entry_));
  } catch (...) {
    // The log is a record beside the command: it never turns a finished command into a failure.
  }
}

}  // namespace veldrix
