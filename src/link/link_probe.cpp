/*
 * Times probe exchanges, reduces them to a summary and words that as one report line.
 * MeasureProbes fills the caller's vector, SummarizeProbes derives the median and the block time
 * estimates from it, and FormatLinkLine compares the number of probes with the number asked to
 * choose its wording. Times stay in whole microseconds until the estimates, which are in seconds.
 */
#include "link/link_probe.h"

#include <algorithm>
#include <cstdio>

namespace veldrix {

namespace {

constexpr int kBlockBytes = 32768;

std::string Ms(int64_t us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(us) / 1000.0);
  return buf;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.1f" : "%.0f", s);
  return buf;
}

}  // namespace

void MeasureProbes(tPRO16& processor, SerialPort& port, Clock& clock, int n,
                   const std::string& notFoundText, std::vector<int64_t>& trips) {
  trips.clear();
  trips.reserve(static_cast<size_t>(std::max(0, n)));
  for (int i = 0; i < n; ++i) {
    const int64_t start = clock.NowUs();
    const uint8_t reply = processor.Control(kControl, kSubProbeOn, port);
    // Stored before the reply is checked, so that the time excludes the check; an exception from
    // Control skips this line and leaves the earlier trips in place.
    trips.push_back(clock.NowUs() - start);
    if (reply != ConfirmCommand) {
      trips.pop_back();  // a wrong reply measured nothing about the unit
      processor.Fail(notFoundText, notFoundText);
    }
  }
}

LinkSummary SummarizeProbes(const std::vector<int64_t>& roundTripsUs) {
  LinkSummary s;
  s.probes = static_cast<int>(roundTripsUs.size());
  // With no trips the figures stay 0; front, back and the median below need at least one element.
  if (roundTripsUs.empty()) return s;
  std::vector<int64_t> sorted = roundTripsUs;
  std::sort(sorted.begin(), sorted.end());
  s.minUs = sorted.front();
  s.maxUs = sorted.back();
  const size_t mid = sorted.size() / 2;
  // An even count takes the mean of the two middle values, rounded down to a whole microsecond.
  s.medianUs = sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  // A median of 4600 us less 5 * 520 us on the wire leaves 2000, so 1000 us for each of the two
  // exchanges. A median below the wire time counts as 0.
  s.turnAroundUs = std::max<int64_t>(0, (s.medianUs - kProbeWireBytes * kLineByteUs) / 2);
  const double byteS = static_cast<double>(kLineByteUs) / 1e6;
  const double turnS = static_cast<double>(s.turnAroundUs) / 1e6;
  s.writeSeconds = kBlockBytes * (2 * byteS + turnS);
  // With a turn-around of 1000 us this gives about 20 s, against about 67 s for the write, which
  // pays the turn-around on every byte instead of every sixteenth.
  s.readSeconds = kBlockBytes * byteS + (kBlockBytes / 16.0) * (byteS + turnS);
  return s;
}

std::string FormatLinkLine(const std::string& label, const LinkSummary& s,
                           const LineLatency& latency, const std::string& lowerHint, int asked,
                           const PortTexts& texts) {
  const std::string count =
      s.probes < asked
          ? FillIn(texts("doctorLinkPartial"), {std::to_string(s.probes), std::to_string(asked)}) +
                ";"
          : FillIn(texts("doctorLinkCount"), {std::to_string(s.probes)}) + ",";
  const std::string figures =
      FillIn(texts("doctorLinkFigures"),
             {Ms(s.minUs), Ms(s.medianUs), Ms(s.maxUs),
              latency.lowLatency ? (*latency.lowLatency ? "on" : "off") : "n/a",
              latency.latencyTimerMs ? std::to_string(*latency.latencyTimerMs) + " ms"
                                     : std::string("n/a"),
              Seconds(s.readSeconds), Seconds(s.writeSeconds)});
  std::string line = "link: " + label + " " + count + " " + figures;
  // An unknown low latency state counts as refused too, so the hint depends on the timer value and
  // a non-empty text.
  const bool refused = !latency.lowLatency || !*latency.lowLatency;
  if (latency.latencyTimerMs && *latency.latencyTimerMs > 1 && refused && !lowerHint.empty()) {
    std::string hint = lowerHint;
    const auto at = hint.find("%1");
    if (at != std::string::npos) hint.replace(at, 2, latency.latencyTimerFile);
    line += "; " + hint;
  }
  return line;
}

}  // namespace veldrix
