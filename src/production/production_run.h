#pragma once
// A production run: the loaded images written to one device after another, each with its own
// serial number, each device logged. The run decides the order of things; the host (the main
// window) waits for the devices, writes them and asks the user.
//
// For each device, in this order:
//   1. a stop asked for ends the run (before the next device, never in the middle of one);
//   2. the host waits until the device is in place (AwaitDevice); false ends the run;
//   3. the number is taken and its line reserved in the log; a number that does not fit its
//      field ends the run before anything is written;
//   4. the host shows the number, then writes the device with the number in copies of the
//      images (WriteDevice) and the line is completed with the result;
//   5. after a failure the host is asked whether to go on (false ends the run) and then whether
//      the failed device's number is to be written again on the next device (by default it is
//      not: the next device takes the next number).
// A list's values are taken the same way, each line once across every process of the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "production/production_log.h"
#include "production/serial_number.h"

namespace veldrix {

struct DeviceOutcome {
  bool ok = false;
  std::string result;                  // "ok", "verify failed" or the error text
  std::optional<VerifyCounts> verify;  // when the device had a verify
  bool verified = false;               // some memory was read back
  // SHA-256 of what was sent to each memory (empty: nothing), and of what the verify read back
  // of the memory holding the number (empty: not read back).
  std::string programSha, dataSha, flashSha, readbackSha;
};

class ProductionHost {
 public:
  virtual ~ProductionHost() = default;
  // Waits until device `index` (0 = the first of the run) is ready to be written.
  virtual bool AwaitDevice(int index) = 0;
  virtual void ShowSerial(uint64_t serial) = 0;
  virtual DeviceOutcome WriteDevice(const std::vector<uint8_t>& field) = 0;
  // After the device's line is in the log.
  virtual void Produced(const LogEntry& entry) = 0;
  virtual bool GoOnAfterFailure(const LogEntry& entry) = 0;
  virtual bool ReuseFailedNumber(const LogEntry& entry) = 0;
  virtual bool StopRequested() = 0;
};

enum class RunEnd {
  Done,         // every device of the count was written
  Stopped,      // a stop was asked for, or AwaitDevice gave up
  Failed,       // a device failed and the run did not go on
  NumberTooBig,  // the next number did not fit its field
  ListUsedUp     // the list has no unused value left
};

struct RunSummary {
  RunEnd end = RunEnd::Done;
  int devices = 0;  // lines logged
  int failed = 0;   // of them, the devices that failed
  uint64_t lastSerial = 0;
  uint64_t run = 0;     // the run's number in the log (0 when no line was written)
  uint64_t tooBig = 0;  // the number that did not fit (RunEnd::NumberTooBig)
};

// The fields of a run that every line carries.
struct RunSettings {
  SerialSetting serial;
  std::optional<SerialList> list;  // numbers from a list instead of the sequence
  int count = 1;
  std::string processor;  // device names as the lists show them
  std::string eeprom;
  std::string station, port, unit, operatorName, version;
};

// Runs up to settings.count devices. Throws LogError when the log cannot be written (the
// device being written then has its line reserved only).
RunSummary RunProduction(const RunSettings& settings, RunLog& log, ProductionHost& host);

}  // namespace veldrix
