#pragma once
// Monitor files for tests that are not the demonstration file: recognisable bytes made into a
// file the card preparation accepts (a PIC half of 14-bit words, erased parameter slots).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

inline std::vector<uint8_t> AcceptedMonitor(std::vector<uint8_t> bytes) {
  if (bytes.size() < 1024) bytes.resize(1024, 0xFF);
  for (size_t i = 1; i < 512; i += 2) bytes[i] &= 0x3F;
  bytes[510] = 0xFF;
  bytes[511] = 0x3F;
  bytes[1022] = 0xFF;
  bytes[1023] = 0xFF;
  return bytes;
}

inline std::string AcceptedMonitor(const std::string& bytes) {
  const std::vector<uint8_t> accepted =
      AcceptedMonitor(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return std::string(accepted.begin(), accepted.end());
}

// The erased monitor: erased PIC words (3FFF) in the first half, erased bytes in the second.
inline std::string ErasedMonitor() { return AcceptedMonitor(std::string(1024, '\xff')); }

}  // namespace veldrix
