#include "production/production_run.h"

#include <chrono>
#include <limits>

namespace veldrix {

RunSummary RunProduction(const RunSettings& settings, RunLog& log, ProductionHost& host) {
  RunSummary summary;
  const SerialSetting& setting = settings.serial;
  uint64_t lowest = setting.start;
  std::optional<uint64_t> reuse;
  for (int index = 0; index < settings.count; ++index) {
    if (host.StopRequested() || !host.AwaitDevice(index) || host.StopRequested()) {
      summary.end = RunEnd::Stopped;
      return summary;
    }
    LogEntry entry;
    entry.run = summary.run;
    entry.processor = settings.processor;
    entry.eeprom = settings.eeprom;
    entry.programSha = settings.programSha;
    entry.dataSha = settings.dataSha;
    entry.flashSha = settings.flashSha;
    const RunLog::Reservation r = log.Reserve(entry, setting, lowest, reuse);
    if (!r.fits) {
      summary.end = RunEnd::NumberTooBig;
      summary.tooBig = r.serial;
      return summary;
    }
    summary.run = r.entry.run;
    reuse.reset();
    // Numbers of this run only grow; the next one is searched from the one after this.
    lowest = r.serial > std::numeric_limits<uint64_t>::max() - setting.step
                 ? std::numeric_limits<uint64_t>::max()
                 : r.serial + setting.step;

    host.ShowSerial(r.serial);
    const DeviceOutcome outcome = host.WriteDevice(EncodeSerial(r.serial, setting));
    LogEntry done = r.entry;
    done.time = IsoTimeUtc(std::chrono::system_clock::now());
    done.result = outcome.result;
    done.verify = outcome.verify;
    log.Complete(r, done);
    ++summary.devices;
    host.Produced(done);
    if (!outcome.ok) {
      ++summary.failed;
      if (!host.GoOnAfterFailure(done)) {
        summary.end = RunEnd::Failed;
        return summary;
      }
      if (host.ReuseFailedNumber(done)) reuse = r.serial;
    }
  }
  summary.end = RunEnd::Done;
  return summary;
}

}  // namespace veldrix
