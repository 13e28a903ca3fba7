#pragma once
// The line check behind "Test link": a run of probes (control sub-code 7) timed one by one, and
// what their round trips say about the time of a whole block transfer.
//
// One probe is two confirmed exchanges, TX CC / RX AA and TX 07 / RX AA, then the reply byte:
// five bytes on the wire, each 10 bits at 19200 baud (0.521 ms), so a perfect line answers in
// 2.6 ms. What the median takes beyond that is the line's turn-around: the time each of the two
// waits adds before an answer reaches the program (UART FIFO, USB latency timer, scheduling).
// A block write echoes every byte (two byte times and one turn-around per byte); a block read
// streams its bytes and waits for one acknowledgement per 16 (one byte time per byte, one more
// byte and one turn-around per 16).
#include <cstdint>
#include <string>
#include <vector>

#include "link/teeprom.h"
#include "platform/clock.h"
#include "platform/port_info.h"
#include "platform/serial_port.h"

namespace veldrix {

constexpr int64_t kLineByteUs = 10LL * 1000000 / 19200;  // 520 us per 8N1 byte
constexpr int kProbeWireBytes = 5;
constexpr int kDefaultProbeCount = 50;

// The round trip of each of n probes in microseconds, from the first byte written to the reply.
// A probe that is not answered raises the link's ExhError ("Out of Time"); one answered with a
// byte other than 0xAA stores notFoundText on the processor and raises ExhError.
// trips receives each round trip as it is measured, so that the probes answered before a
// failure are kept.
void MeasureProbes(tPRO16& processor, SerialPort& port, Clock& clock, int n,
                   const std::string& notFoundText, std::vector<int64_t>& trips);

struct LinkSummary {
  int probes = 0;
  int64_t minUs = 0, medianUs = 0, maxUs = 0;
  int64_t turnAroundUs = 0;  // per exchange, from the median
  double readSeconds = 0;    // 32 KB block read
  double writeSeconds = 0;   // 32 KB block write
};
LinkSummary SummarizeProbes(const std::vector<int64_t>& roundTripsUs);

// "link: COM1 (/dev/ttyUSB0) 50 probes, round trip min A ms, median B ms, max C ms; low latency
//  on|off|n/a; latency timer T ms|n/a; 32 KB read about R s, write about W s", followed, when
// the adapter's latency timer is above 1 ms and low latency was refused, by "; " + the advice
// lowerHint with %1 = the timer's file. When fewer probes were answered than asked:
// "link: COM1 (/dev/ttyUSB0) 3 of 50 answered, then no answer; round trip min ...". The words
// come from texts (doctorLinkCount, doctorLinkFigures, doctorLinkPartial).
std::string FormatLinkLine(const std::string& label, const LinkSummary& s,
                           const LineLatency& latency, const std::string& lowerHint, int asked,
                           const PortTexts& texts = EnglishPortText);

}  // namespace veldrix
