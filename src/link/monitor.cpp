#include "link/monitor.h"

#include <algorithm>

namespace veldrix {

int MonitorBlockSize(uint8_t addressBits) { return addressBits <= 8 ? 8 : 16; }

uint16_t MonitorParameter(uint8_t eepromAddressBits, bool reading) {
  uint16_t parameter = 0;
  if (eepromAddressBits >= 12) parameter += 0x80;
  if (reading) parameter += 0x40;
  parameter += static_cast<uint16_t>(MonitorBlockSize(eepromAddressBits));
  return parameter;
}

void PatchMonitor(MemoryImage& image, uint16_t parameter) {
  image.PutWord(kAvrSlotOffset, parameter);
  image.PutWord(kPicSlotOffset, static_cast<uint16_t>(kPicReturnConstant + parameter));
}

void CopyAvrHalf(MemoryImage& image) {
  for (size_t i = 0; i < 256; ++i) {
    image.PutWord(2 * i, image.WordAt(kMonitorHalfBytes + 2 * i, 0));
  }
}

bool IsDemoMonitor(const MemoryImage& image) {
  const auto& bytes = image.Bytes();
  return std::search(bytes.begin(), bytes.end(), kDemoMonitorMarker.begin(),
                     kDemoMonitorMarker.end()) != bytes.end();
}

}  // namespace veldrix
