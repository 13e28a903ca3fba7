#pragma once
// Raw-byte helpers for driving a ProgrammerUnit through a SimulatedPort, the way the host
// does: write one byte, then take whatever the unit answered.
#include <cstdint>
#include <numeric>
#include <vector>

#include "sim/simulated_port.h"

using namespace veldrix;

using Bytes = std::vector<uint8_t>;

// Writes each byte in turn and collects every answer byte that became readable.
inline Bytes Exchange(SerialPort& port, const Bytes& out) {
  Bytes in;
  for (uint8_t b : out) {
    port.Write(&b, 1);
    uint8_t buf[64];
    int n;
    while ((n = port.Read(buf, sizeof buf)) > 0) in.insert(in.end(), buf, buf + n);
  }
  return in;
}

// Takes what is waiting without writing anything.
inline Bytes Drain(SerialPort& port) {
  Bytes in;
  uint8_t buf[64];
  int n;
  while ((n = port.Read(buf, sizeof buf)) > 0) in.insert(in.end(), buf, buf + n);
  return in;
}

inline Bytes Iota(int n, uint8_t first = 0) {
  Bytes v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Repeat(uint8_t b, int n) { return Bytes(n, b); }

// Select + begin-write + data, as the host sends them (confirmation and echo expected).
inline Bytes WriteCommand(uint8_t memType, uint8_t bits, const Bytes& data) {
  auto n = static_cast<uint16_t>(data.size());
  return Concat(
      {{0xBB, bits, memType, 0xAB, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)},
       data});
}

// Select + begin-read, without the acknowledgements.
inline Bytes ReadCommand(uint8_t memType, uint8_t bits, uint16_t count) {
  return {0xBB,
          bits,
          memType,
          0xBA,
          static_cast<uint8_t>(count & 0xFF),
          static_cast<uint8_t>(count >> 8)};
}

// A whole read as the host does it: the command, then an 0xAA after data bytes 1, 17, 33, ...
// Returns the data bytes (the six confirmations are checked to be 0xAA and removed).
inline Bytes HostRead(SerialPort& port, uint8_t memType, uint8_t bits, uint16_t count) {
  Bytes in = Exchange(port, ReadCommand(memType, bits, count));
  Bytes conf(in.begin(), in.begin() + std::min<size_t>(6, in.size()));
  Bytes data(in.begin() + conf.size(), in.end());
  if (conf != Repeat(0xAA, 6)) return {};
  size_t acked = 0;
  while (true) {
    // Acknowledge every received index i with i % 16 == 1 not yet acknowledged.
    size_t need = 0;
    for (size_t i = 0; i < data.size(); ++i)
      if (i % 16 == 1) ++need;
    if (need == acked) break;
    for (; acked < need; ++acked) {
      Bytes more = Exchange(port, {0xAA});
      data.insert(data.end(), more.begin(), more.end());
    }
  }
  return data;
}

// The 512-byte PIC monitor upload with the given parameter in word 255.
inline Bytes PicMonitor(uint8_t parameter) {
  Bytes m(512, 0x00);
  for (int i = 0; i < 510; i += 2) m[i] = 0x8C, m[i + 1] = 0x01;
  m[510] = parameter;
  m[511] = 0x34;
  return m;
}

inline Bytes AvrMonitor(uint8_t parameter) {
  Bytes m(512, 0x11);
  m[510] = parameter;
  m[511] = 0x00;
  return m;
}
