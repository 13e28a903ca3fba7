/*
 * Drives a run device by device: it reserves a number in the log, has the host write the device,
 * then completes the reserved line with the outcome. The loop keeps two things between devices,
 * the lower bound for the next sequence number and an optional number or list line to take again.
 * Every way out returns the summary filled so far, with the reason in its end field.
 */
#include "production/production_run.h"

#include <chrono>
#include <limits>

namespace veldrix {

RunSummary RunProduction(const RunSettings& settings, RunLog& log, ProductionHost& host) {
  RunSummary summary;
  const SerialSetting& setting = settings.serial;
  uint64_t lowest = setting.start;
  std::optional<uint64_t> reuse;  // a number, or with a list its line
  for (int index = 0; index < settings.count; ++index) {
    // The stop is asked for again after the wait because AwaitDevice can take long; both checks
    // come before the reservation, so a stopped run leaves no reserved line behind.
    if (host.StopRequested() || !host.AwaitDevice(index) || host.StopRequested()) {
      summary.end = RunEnd::Stopped;
      return summary;
    }
    LogEntry entry;
    entry.run = summary.run;
    entry.processor = settings.processor;
    entry.eeprom = settings.eeprom;
    entry.station = settings.station;
    entry.port = settings.port;
    entry.unit = settings.unit;
    entry.operatorName = settings.operatorName;
    entry.version = settings.version;
    const RunLog::Reservation r =
        settings.list ? log.ReserveFromList(entry, setting, *settings.list, reuse)
                      : log.Reserve(entry, setting, lowest, reuse);
    if (r.exhausted) {
      summary.end = RunEnd::ListUsedUp;
      return summary;
    }
    if (!r.fits) {
      summary.end = RunEnd::NumberTooBig;
      summary.tooBig = r.serial;
      return summary;
    }
    // The first reservation gets run 0 and so draws a new run number; passing it back in keeps
    // later devices under the same one.
    summary.run = r.entry.run;
    reuse.reset();
    // Numbers of this run only grow; the next one is searched from the one after this.
    lowest = r.serial > std::numeric_limits<uint64_t>::max() - setting.step
                 ? std::numeric_limits<uint64_t>::max()
                 : r.serial + setting.step;

    host.ShowSerial(r.serial);
    const DeviceOutcome outcome = host.WriteDevice(r.field);
    // Starting from the reserved entry keeps its run, serial and list line.
    LogEntry done = r.entry;
    done.time = IsoTimeUtc(std::chrono::system_clock::now());
    done.result = outcome.result;
    done.verify = outcome.verify;
    done.verified = outcome.verified;
    done.programSha = outcome.programSha;
    done.dataSha = outcome.dataSha;
    done.flashSha = outcome.flashSha;
    done.readbackSha = outcome.readbackSha;
    summary.lastSerial = r.serial;
    log.Complete(r, done);
    ++summary.devices;
    host.Produced(done);
    if (!outcome.ok) {
      ++summary.failed;
      if (!host.GoOnAfterFailure(done)) {
        summary.end = RunEnd::Failed;
        return summary;
      }
      // Holds for the next reservation only, which clears it.
      if (host.ReuseFailedNumber(done)) reuse = settings.list ? r.entry.listLine : r.serial;
    }
  }
  summary.end = RunEnd::Done;
  return summary;
}

}  // namespace veldrix
