/*
 * Prepares a monitor image for one EEPROM and direction, and checks such an image before use.
 * MonitorParameter computes the value that PatchMonitor puts in both slots, one per half.
 * CopyAvrHalf carries the second half's slot along with its words, so patching has to come first
 * for offset 510 to receive the plain parameter.
 */
#include "link/monitor.h"

#include <algorithm>

namespace veldrix {

int MonitorBlockSize(uint8_t addressBits) { return addressBits <= 8 ? 8 : 16; }

uint16_t MonitorParameter(uint8_t eepromAddressBits, bool reading) {
  // Reading an EEPROM of 16 address bits gives 0x80 + 0x40 + 16 = 0xD0, and the PIC slot then
  // holds 0x34D0.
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

MonitorFault CheckMonitor(const MemoryImage& image, bool pic) {
  const auto& bytes = image.Bytes();
  // The byte range of the demonstration marker in the PIC half, if it is there.
  size_t markBegin = 0;
  size_t markEnd = 0;
  // Clamped to the image size, so a short image does not push the iterator past its end.
  const auto half = bytes.begin() +
                    static_cast<std::ptrdiff_t>(std::min(bytes.size(), kMonitorHalfBytes));
  const auto mark = std::search(bytes.begin(), half, kDemoMonitorMarker.begin(),
                                kDemoMonitorMarker.end());
  if (mark != half) {
    markBegin = static_cast<size_t>(mark - bytes.begin());
    markEnd = markBegin + kDemoMonitorMarker.size();
  }
  if (pic) {
    for (size_t offset = 0; offset + 1 < kMonitorHalfBytes; offset += 2) {
      if (offset == kPicSlotOffset) continue;
      // Skips each word that shares at least one byte with the marker, even at an odd start.
      // Without a marker both bounds are 0 and nothing is skipped.
      if (offset + 2 > markBegin && offset < markEnd) continue;
      // The fallback has its top bits set, so a word missing from the image is reported as too
      // wide.
      const uint16_t word = image.WordAt(offset, 0xFFFF);
      if ((word & 0xC000) != 0) return {MonitorFault::WideWord, offset, word};
    }
    const uint16_t slot = image.WordAt(kPicSlotOffset, 0xFFFF);
    // The mask ignores the low ten bits, which lets 0x3400 to 0x37FF through.
    if (slot != 0x3FFF && (slot & 0xFC00) != kPicReturnConstant) {
      return {MonitorFault::Slot, kPicSlotOffset, slot};
    }
    return {};
  }
  const uint16_t slot = image.WordAt(kAvrSlotOffset, 0xFFFF);
  if (slot != 0xFFFF && slot > 0x00FF) return {MonitorFault::Slot, kAvrSlotOffset, slot};
  return {};
}

}  // namespace veldrix
