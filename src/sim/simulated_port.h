#pragma once
// An in-process serial port wired to ProgrammerUnit models. Deterministic: Write feeds the unit
// at once, Read returns what the unit has answered so far, WaitForInput never sleeps.
//
// Which unit answers depends on the port name at Open:
//   - a name given to Attach: that unit;
//   - a name given to AddEmptyPort: the port opens, nothing answers (no programmer attached);
//   - a unit given to the constructor: answers on every other name;
//   - any other name: Open throws SerialError ("no such port"), or, after
//     SetUnlistedSilent(true), opens with nothing attached.
// Example, the programmer on COM3 only:
//   ProgrammerUnit unit;  SimulatedPort port;
//   port.AddEmptyPort("COM1"); port.AddEmptyPort("COM2"); port.Attach("COM3", unit);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "sim/programmer_unit.h"

namespace veldrix {

class SimulatedPort : public SerialPort {
 public:
  SimulatedPort() = default;
  explicit SimulatedPort(ProgrammerUnit& unit) : everywhere_(&unit) {}

  void Attach(const std::string& name, ProgrammerUnit& unit) { ports_[name] = &unit; }
  void AddEmptyPort(const std::string& name) { ports_[name] = nullptr; }
  // Names neither attached nor listed open as empty ports (true) or fail (false, the default).
  void SetUnlistedSilent(bool silent) { unlistedSilent_ = silent; }
  // The unit of the open port (nullptr when closed or nothing attached).
  ProgrammerUnit* Unit() const { return unit_; }

  // SerialPort
  void SetName(const std::string& name) override { name_ = name; }
  std::string Name() const override { return name_; }
  void Open() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  void Purge() override;
  int Write(const uint8_t* data, int n) override;
  int Read(uint8_t* buffer, int n) override;
  bool WaitForInput(int timeoutMs) override;
  bool IsRealLine() const override { return false; }

  // --- test controls ---
  // The port accepts only this many more bytes; afterwards Write returns 0 ("wrote no byte").
  // -1 (default) = no limit.
  void SetWriteBudget(int bytes) { writeBudget_ = bytes; }
  // Every answer byte becomes readable only after this many empty reads (default 0).
  void SetReadLatency(int emptyReads) { readLatency_ = latencyLeft_ = emptyReads; }
  // Open of the named port throws SerialError (e.g. busy), even if a unit is attached.
  void SetOpenFails(const std::string& name, bool fails = true) { openFails_[name] = fails; }

  // --- observations ---
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  // Port actions in order: "open COM3", "close", "DTR on", "RTS off", "purge".
  // Open/close calls that do nothing (already open / not open) are not listed.
  const std::vector<std::string>& Actions() const { return actions_; }
  void ClearActions() { actions_.clear(); }
  int64_t ReadCalls() const { return readCalls_; }
  int64_t EmptyReads() const { return emptyReads_; }
  int64_t BytesWritten() const { return bytesWritten_; }
  void ResetCounters() { readCalls_ = emptyReads_ = bytesWritten_ = 0; }

 private:
  void CheckLine(const char* what) const;

  std::string name_ = "COM1";
  std::map<std::string, ProgrammerUnit*> ports_;
  std::map<std::string, bool> openFails_;
  ProgrammerUnit* everywhere_ = nullptr;
  bool unlistedSilent_ = false;
  ProgrammerUnit* unit_ = nullptr;
  bool open_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  int writeBudget_ = -1;
  int readLatency_ = 0;
  int latencyLeft_ = 0;
  std::vector<std::string> actions_;
  int64_t readCalls_ = 0;
  int64_t emptyReads_ = 0;
  int64_t bytesWritten_ = 0;
};

}  // namespace veldrix
